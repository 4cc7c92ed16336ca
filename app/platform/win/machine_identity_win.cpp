/*
 * Runs an encoded PowerShell script through win_process and reads the user's name from the
 * environment. ran becomes true only when the script ended in time; otherwise failure holds the
 * reason.
 */
#include "platform/machine_identity.h"

#include <windows.h>

#include "platform/win/win_process.h"

namespace machine_identity {

InventoryRun runInventory(const std::string& encodedScript, int timeoutMs, const std::string&) {
  InventoryRun out;
  const auto r = win_process::run(
      win_process::systemProgram(L"WindowsPowerShell\\v1.0\\powershell.exe"),
      {L"-NoProfile", L"-NonInteractive", L"-ExecutionPolicy", L"Bypass", L"-EncodedCommand",
       win_process::widen(encodedScript)},
      static_cast<unsigned long>(timeoutMs));
  if (!r.started) {
    out.failure = r.failure;
    return out;
  }
  if (r.timedOut) {
    out.failure = "powershell timed out after " + std::to_string(timeoutMs / 1000) + " s";
    return out;
  }
  out.ran = true;
  out.exitCode = static_cast<int>(r.exitCode);
  out.out = r.out;
  out.err = r.err;
  return out;
}

std::string userName() {
  wchar_t buf[512];
  const DWORD n = GetEnvironmentVariableW(L"USERNAME", buf, 512);
  // On success n excludes the terminator; a value too long for the buffer returns the size needed,
  // so 512 or more means buf is unusable.
  if (n == 0 || n >= 512) return {};
  return win_process::narrow(std::wstring(buf, n));
}

}  // namespace machine_identity
