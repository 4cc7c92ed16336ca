// The alert chime on Windows: winmm PlaySoundW on the file beside the executable.
#include <windows.h>

#include <string>

#include "platform/am_thanh.h"

namespace {

using PlaySoundFn = BOOL(WINAPI*)(LPCWSTR, HMODULE, DWORD);

// SND_FILENAME | SND_ASYNC | SND_NODEFAULT
constexpr DWORD kCo = 0x20003;

PlaySoundFn gPlay = nullptr;
bool gDaTim = false;
std::wstring gDuongDan;  // kept for the life of the process

bool chuanBi() {
  if (gDaTim) return gPlay && !gDuongDan.empty();
  gDaTim = true;
  HMODULE winmm = LoadLibraryW(L"winmm.dll");
  if (!winmm) return false;
  gPlay = reinterpret_cast<PlaySoundFn>(reinterpret_cast<void*>(GetProcAddress(winmm, "PlaySoundW")));
  std::wstring exe(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, exe.data(), DWORD(exe.size()));
    if (n == 0) return false;
    if (n < exe.size()) {
      exe.resize(n);
      break;
    }
    exe.resize(exe.size() * 2);
  }
  const std::wstring::size_type cut = exe.find_last_of(L"\\/");
  if (cut == std::wstring::npos) return false;
  gDuongDan = exe.substr(0, cut) + L"\\data\\assets\\chuong.wav";
  return gPlay != nullptr;
}

}  // namespace

namespace am_thanh {

bool phatChuong() {
  if (!chuanBi()) return false;
  return gPlay(gDuongDan.c_str(), nullptr, kCo) != 0;
}

}  // namespace am_thanh
