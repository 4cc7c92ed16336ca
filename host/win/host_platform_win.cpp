// Windows form of the host's operating-system steps: Win32 and the standard library only.
#include "../host_platform.h"

#include <windows.h>
#include <dwmapi.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <io.h>
#include <iostream>

namespace host_platform {

namespace {

// Converts in two passes, first to learn the byte count and then to fill the string. The length is
// passed explicitly, so no terminator is counted: "é" is one unit in and two bytes out. Invalid
// UTF-16, such as a lone surrogate, gives an empty string instead of a replacement character.
std::string WideToUtf8(const wchar_t* text) {
  if (!text) return {};
  int length = 0;
  while (length < 32767 && text[length] != L'\0') ++length;
  if (length == 0) return {};
  const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, nullptr, 0, nullptr, nullptr);
  if (size == 0) return {};
  std::string out(size, '\0');
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, out.data(), size, nullptr, nullptr) == 0)
    return {};
  return out;
}

void OpenDebugConsole() {
  // Fails when the process already has a console; the streams are then left as they are.
  if (!AllocConsole()) return;
  FILE* unused = nullptr;
  if (freopen_s(&unused, "CONOUT$", "w", stdout)) _dup2(_fileno(stdout), 1);
  if (freopen_s(&unused, "CONOUT$", "w", stderr)) _dup2(_fileno(stdout), 2);
  std::ios::sync_with_stdio();
}

}  // namespace

void tatKetXuatLoi() {
  // Adds to the current mode, so flags set earlier stay on.
  SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  // WerSetFlags(WER_FAULT_REPORTING_FLAG_NOHEAP), looked up: the toolchain's header for it does
  // not compile.
  using SetFlags = HRESULT(WINAPI*)(DWORD);
  if (HMODULE k = GetModuleHandleW(L"kernel32.dll"))
    if (const auto f = reinterpret_cast<SetFlags>(reinterpret_cast<void*>(GetProcAddress(k, "WerSetFlags")))) f(1);
  SetUnhandledExceptionFilter([](EXCEPTION_POINTERS*) -> LONG {
    // Ends the process with exit code 3 inside the filter, before the system's own crash handling;
    // the return only satisfies the signature.
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
  });
}

void attachConsole() {
  // A new console opens only when attaching fails and a debugger is present. Started from the
  // desktop without one, the program runs with no console.
  if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) OpenDebugConsole();
}

// Qt initialises OLE on this thread for the clipboard and drag and drop, which needs a
// single-threaded apartment; a multithreaded one would make that fail.
void initComApartment() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
void uninitComApartment() { CoUninitialize(); }

// Reads the wide command line because the narrow argv is in the ANSI code page and can lose
// characters. An argument that fails to convert stays as "", so later ones keep their positions.
std::vector<std::string> commandLineArgumentsUtf8(int, char**) {
  std::vector<std::string> out;
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!argv) return out;
  for (int i = 1; i < count; ++i) out.push_back(WideToUtf8(argv[i]));
  LocalFree(argv);
  return out;
}

std::optional<bool> appsUseLightTheme() {
  DWORD value = 0;
  DWORD size = sizeof(value);
  const LSTATUS rc = RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                  L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
  // A missing value or one that is not a DWORD ends here as unknown, not as dark.
  if (rc != ERROR_SUCCESS) return std::nullopt;
  return value != 0;
}

void setDarkTitleBar(void* nativeWindow, bool dark) {
  const BOOL on = dark ? TRUE : FALSE;
  // The result is ignored: a Windows release that does not know the attribute returns an error and
  // keeps its usual title bar.
  DwmSetWindowAttribute(static_cast<HWND>(nativeWindow), 20 /* immersive dark mode */, &on, sizeof(on));
}

void disableTransitions(void* nativeWindow) {
  const BOOL on = TRUE;
  DwmSetWindowAttribute(static_cast<HWND>(nativeWindow), 3 /* force-disable transitions */, &on, sizeof(on));
}

}  // namespace host_platform
