// Windows entry point.
#include <windows.h>

#include "../host_run.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return host_run(0, nullptr); }
