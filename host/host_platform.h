#pragma once
// Operating-system steps of the host program. Standard types only: the Windows form
// uses Win32 alone, the Linux form does the nearest real thing.
#include <optional>
#include <string>
#include <vector>

namespace host_platform {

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
