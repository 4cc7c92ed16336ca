#pragma once
// The web browser of the system: opening a link in the default browser, the browser that can
// show a page as a bare application window, its own profile folder, and closing windows by
// their title. Each operation gives the program and its arguments, started directly (never
// through a shell) by the caller, which waits for it without blocking.
// Windows: rundll32 url.dll, Edge or Chrome, the temporary folder, taskkill. Linux: xdg-open,
// Chromium or Chrome from PATH, a per-user folder of mode 0700, xdotool.
// Standard library only, so the Windows form compiles without Qt.
#include <string>
#include <vector>

namespace trinh_duyet {

struct Lenh {
  std::string chuongTrinh;
  std::vector<std::string> thamSo;
};

// Opens a web address in the default browser, without waiting; failures are ignored. The
// address as UTF-8 text, already checked and normalised by the caller.
void mo(const std::string& address);

// The program that opens the address in the default browser; the caller waits for it to end.
Lenh lenhMo(const std::string& address);

// The path of an installed browser with an application mode ("--app="), or empty.
std::string timUngDung();

// The folder of the customer display's browser profile, kept between runs, readable by this
// user alone; empty when it cannot be made.
std::string thuMucHoSo();

// The programs that close every window whose title begins with the text (run one after the
// other; their failures mean nothing is left to close).
std::vector<Lenh> lenhDongTheoTieuDe(const std::string& tieuDe);

// The on-screen keyboard: the programs to try in turn until one starts.
std::vector<Lenh> lenhBanPhim();

}  // namespace trinh_duyet
