/*
 * Opens addresses in the default browser and supplies what is needed to run a browser as an
 * application window: its path, a profile folder and the commands that close windows by title or
 * show the on-screen keyboard. mo starts a process itself, while the functions returning Lenh only
 * describe a command for the caller to run. Text is UTF-8 outside and UTF-16 towards Windows.
 */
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

std::string hep(const std::wstring& w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

// A folder of the same name does not count as a file.
bool coTep(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}
}  // namespace

void mo(const std::string& address) {
  // rundll32 url.dll,FileProtocolHandler <address>; the address is quoted as one argument.
  std::wstring cmd = L"rundll32 url.dll,FileProtocolHandler \"" + rong(address) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into the command line, hence the mutable cmd.data(). Closing both
  // handles does not end the child.
  if (CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &si, &pi)) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
}

Lenh lenhMo(const std::string& address) { return {"rundll32", {"url.dll,FileProtocolHandler", address}}; }

// Returns the first browser found, or an empty string. The order decides: Edge is taken before
// Chrome when both are installed, and a per-user Chrome comes last.
std::string timUngDung() {
  const wchar_t* coDinh[] = {L"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe",
                             L"C:\\Program Files\\Microsoft\\Edge\\Application\\msedge.exe",
                             L"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe",
                             L"C:\\Program Files (x86)\\Google\\Chrome\\Application\\chrome.exe"};
  for (const wchar_t* f : coDinh)
    if (coTep(f)) return hep(f);
  wchar_t buf[MAX_PATH];
  const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", buf, MAX_PATH);
  // A result of MAX_PATH or more is the size needed, and buf then holds no usable path.
  if (n > 0 && n < MAX_PATH) {
    const std::wstring f = std::wstring(buf, n) + L"\\Google\\Chrome\\Application\\chrome.exe";
    if (coTep(f)) return hep(f);
  }
  return {};
}

std::string thuMucHoSo() {
  wchar_t buf[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, buf);
  if (n == 0 || n > MAX_PATH) return {};
  std::wstring d(buf, n);
  if (!d.empty() && d.back() != L'\\') d += L'\\';
  return hep(d + L"vantiro_man_hinh_khach");
}

// The trailing asterisk makes this a prefix match: a title "Screen" also closes "Screen 2". /F
// ends the processes without asking them.
std::vector<Lenh> lenhDongTheoTieuDe(const std::string& tieuDe) {
  return {{"taskkill", {"/F", "/FI", "WINDOWTITLE eq " + tieuDe + "*"}}};
}

std::vector<Lenh> lenhBanPhim() { return {{"osk.exe", {}}, {"cmd", {"/c", "start", "osk.exe"}}}; }

}  // namespace trinh_duyet
