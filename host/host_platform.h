#pragma once
// Operating-system steps of the host program. Standard types only: the Windows form
// uses Win32 alone, the Linux form does the nearest real thing.
#include <optional>
#include <string>
#include <vector>

namespace host_platform {

// No copy of the process's memory is written when it crashes (a core file, an error report):
// the memory holds the session token, the store LAN key and the password typed at sign-in.
// Called first, before anything is read. Linux: a core size limit of 0 that cannot be raised
// again, and the process not dumpable. Windows: no error box, no report of the heap, and an
// unhandled exception ends the process without the error reporting that writes the dump.
void tatKetXuatLoi();
// Follow the parent's console (Windows: attach, or open one under a debugger).
void attachConsole();
// COM for the UI thread (Windows); nothing elsewhere.
void initComApartment();
void uninitComApartment();
// The arguments after the program name, each as UTF-8 ("" when one cannot be converted).
std::vector<std::string> commandLineArgumentsUtf8(int argc, char** argv);
// The desktop's choice of light apps: true light, false dark, none when unknown.
std::optional<bool> appsUseLightTheme();
// Dark or light title bar for a native window handle (no effect where the desktop draws it).
void setDarkTitleBar(void* nativeWindow, bool dark);
// Turn off the desktop's window transitions for the native window.
void disableTransitions(void* nativeWindow);

}  // namespace host_platform
