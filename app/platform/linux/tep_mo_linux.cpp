// RLIMIT_NOFILE: the soft limit raised to the hard one. An unlimited hard limit is not a value
// the soft one can take for open files: the kernel's own ceiling (fs.nr_open) is used then.
#include <sys/resource.h>

#include <fstream>

#include "platform/tep_mo.h"

namespace tep_mo {

namespace {

std::optional<std::int64_t> dangCo(const rlimit& r) {
  if (r.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return std::int64_t(r.rlim_cur);
}

rlim_t tranKernel() {
  std::ifstream f("/proc/sys/fs/nr_open");
  long long n = 0;
  if (f >> n && n > 0) return rlim_t(n);
  return 1'048'576;
}

}  // namespace

std::optional<std::int64_t> gioiHan() {
  rlimit r{};
  if (::getrlimit(RLIMIT_NOFILE, &r) != 0) return std::nullopt;
  return dangCo(r);
}

std::optional<std::int64_t> nangGioiHan() {
  rlimit r{};
  if (::getrlimit(RLIMIT_NOFILE, &r) != 0) return std::nullopt;
  const rlim_t muon = r.rlim_max == RLIM_INFINITY ? tranKernel() : r.rlim_max;
  if (r.rlim_cur != RLIM_INFINITY && r.rlim_cur < muon) {
    rlimit moi = r;
    moi.rlim_cur = muon;
    if (::setrlimit(RLIMIT_NOFILE, &moi) == 0) r = moi;
  }
  return dangCo(r);
}

}  // namespace tep_mo
