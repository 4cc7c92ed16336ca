/*
 * Limits a folder to one user by running whoami and icacls as child processes. userSid supplies
 * the SID that restrictFolder grants; resetContents makes what is inside inherit from the folder,
 * and undo returns the folder itself to inherited rights too.
 */
#include "platform/folder_permissions.h"

#include <windows.h>

#include "platform/win/win_process.h"

namespace folder_permissions {

namespace {
constexpr unsigned long kTimeoutMs = 120000;

std::wstring icacls() { return win_process::systemProgram(L"icacls.exe"); }

std::wstring trimmedFolder(const std::string& folderUtf8) {
  std::wstring f = win_process::widen(folderUtf8);
  // "C:/data/" becomes "C:\data", while "C:\" keeps its three characters, since a bare "C:" means
  // the drive's current directory.
  for (auto& c : f)
    if (c == L'/') c = L'\\';
  while (f.size() > 3 && f.back() == L'\\') f.pop_back();
  return f;
}
}  // namespace

std::optional<std::string> userSid() {
  const auto r = win_process::run(win_process::systemProgram(L"whoami.exe"), {L"/user", L"/fo", L"csv", L"/nh"},
                                  kTimeoutMs);
  if (!r.started || r.timedOut || r.exitCode != 0) return std::nullopt;
  return findSid(r.out);
}

bool restrictFolder(const std::string& folderUtf8, const std::string& sid) {
  const std::wstring folder = trimmedFolder(folderUtf8);
  // The asterisk marks a SID instead of an account name, and (OI)(CI) passes the grant on to files
  // and subfolders.
  const auto r = win_process::run(icacls(),
                                  {folder, L"/inheritance:r", L"/grant:r", L"*" + win_process::widen(sid) + L":(OI)(CI)F",
                                   L"/grant:r", L"*S-1-5-18:(OI)(CI)F", L"/grant:r", L"*S-1-5-32-544:(OI)(CI)F", L"/Q"},
                                  kTimeoutMs);
  return r.started && !r.timedOut && r.exitCode == 0;
}

void resetContents(const std::string& folderUtf8) {
  // The \* leaves the folder's own access list alone; /C carries on past entries that fail.
  win_process::run(icacls(), {trimmedFolder(folderUtf8) + L"\\*", L"/reset", L"/T", L"/C", L"/Q"}, kTimeoutMs);
}

void undo(const std::string& folderUtf8) {
  win_process::run(icacls(), {trimmedFolder(folderUtf8), L"/reset", L"/T", L"/C", L"/Q"}, kTimeoutMs);
}

}  // namespace folder_permissions
