#include "platform/trinh_duyet.h"

#include <windows.h>

#include <string>

namespace trinh_duyet {

namespace {
std::wstring rong(const std::string& s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
  std::wstring w(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), w.data(), n);
  return w;
}
}  // namespace

void mo(const std::string& address) {
  // rundll32 url.dll,FileProtocolHandler <address>; the address is quoted as one argument.
  std::wstring cmd = L"rundll32 url.dll,FileProtocolHandler \"" + rong(address) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &si, &pi)) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
}

}  // namespace trinh_duyet
