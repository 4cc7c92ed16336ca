// The serial ports on Windows: the COM names of the serial-port map in the registry.
#include <windows.h>

#include "platform/cong_noi_tiep.h"

namespace cong_noi_tiep {

namespace {

// "COM" and digits only, as "mode" takes a port name.
bool laCom(const std::wstring& v) {
  if (v.size() < 4 || v.compare(0, 3, L"COM") != 0) return false;
  for (size_t i = 3; i < v.size(); ++i)
    if (v[i] < L'0' || v[i] > L'9') return false;
  return true;
}

}  // namespace

std::vector<std::string> dsCong() {
  std::vector<std::string> ds;
  HKEY khoa = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &khoa) != ERROR_SUCCESS)
    return ds;
  for (DWORD i = 0; i < 1024; ++i) {
    wchar_t ten[256];
    DWORD soTen = 256;
    wchar_t giaTri[128] = {};
    DWORD soByte = sizeof giaTri - sizeof(wchar_t);  // room for a closing zero
    DWORD kieu = 0;
    const LONG r = ::RegEnumValueW(khoa, i, ten, &soTen, nullptr, &kieu, reinterpret_cast<LPBYTE>(giaTri), &soByte);
    if (r == ERROR_NO_MORE_ITEMS) break;
    if (r != ERROR_SUCCESS || kieu != REG_SZ) continue;
    std::wstring v(giaTri, soByte / sizeof(wchar_t));
    while (!v.empty() && (v.back() == L'\0' || v.back() == L' ' || v.back() == L'\t')) v.pop_back();
    while (!v.empty() && (v.front() == L' ' || v.front() == L'\t')) v.erase(v.begin());
    if (laCom(v)) ds.emplace_back(v.begin(), v.end());  // ASCII: one byte each
  }
  ::RegCloseKey(khoa);
  return ds;
}

}  // namespace cong_noi_tiep
