#include "platform/installer.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/win/win_process.h"

#ifndef ERROR_ELEVATION_REQUIRED
#define ERROR_ELEVATION_REQUIRED 740L
#endif

namespace installer {

std::vector<std::string> silentSwitches() { return {"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/NOCANCEL"}; }

// Windows starts the installer itself; there is no installer command to configure.
std::vector<std::string> command() { return {}; }
void setCommand(std::vector<std::string>) {}

bool startDetached(const std::string& fileUtf8) {
  const std::wstring file = win_process::widen(fileUtf8);
  std::vector<std::wstring> args;
  for (const auto& s : silentSwitches()) args.push_back(win_process::widen(s));
  std::wstring line = win_process::commandLine(file, args);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (CreateProcessW(file.c_str(), line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP,
                     nullptr, nullptr, &si, &pi)) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
  }
  if (GetLastError() != ERROR_ELEVATION_REQUIRED) return false;
  // An installer that asks for administrator rights: start it elevated, still with its own
  // argument list (no command shell).
  std::wstring params;
  for (const auto& a : args) params += (params.empty() ? L"" : L" ") + win_process::quote(a);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"runas";
  info.lpFile = file.c_str();
  info.lpParameters = params.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) return false;
  if (info.hProcess) CloseHandle(info.hProcess);
  return true;
}

}  // namespace installer
