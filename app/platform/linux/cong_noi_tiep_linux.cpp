// The serial ports on Linux: the driver-held ttys of sysfs and the writable pseudo-terminals.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/cong_noi_tiep.h"

namespace cong_noi_tiep {

namespace {

namespace fs = std::filesystem;

// The first line of a small sysfs file, or none.
std::string dongDau(const fs::path& p) {
  std::ifstream f(p);
  std::string s;
  if (f) std::getline(f, s);
  return s;
}

bool toanSo(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::vector<std::string> dsCong(const std::string& sys, const std::string& dev) {
  std::vector<std::string> ds;
  std::error_code ec;
  for (fs::directory_iterator it(fs::path(sys) / "class" / "tty", ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path p = it->path();
    const std::string ten = p.filename().string();
    std::error_code e2;
    // Consoles and virtual terminals have no driver behind them.
    if (!fs::exists(p / "device" / "driver", e2)) continue;
    // The legacy UART driver keeps a tty for every possible port: type 0 is none there.
    if (ten.rfind("ttyS", 0) == 0 && fs::exists(p / "type", e2) && dongDau(p / "type") == "0") continue;
    if (!fs::exists(fs::path(dev) / ten, e2)) continue;
    ds.push_back(ten);
  }
  ec.clear();
  for (fs::directory_iterator it(fs::path(dev) / "pts", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string ten = it->path().filename().string();
    if (!toanSo(ten)) continue;  // "ptmx" opens a new pair: not a port
    const std::string duong = (fs::path(dev) / "pts" / ten).string();
    if (::access(duong.c_str(), W_OK) == 0) ds.push_back(duong);
  }
  return ds;
}

std::vector<std::string> dsCong() { return dsCong("/sys", "/dev"); }

}  // namespace cong_noi_tiep
