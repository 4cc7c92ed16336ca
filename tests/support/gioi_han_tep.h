#pragma once
// A file-size limit on the whole test process while it lives: a write that would make a file
// larger than the limit writes what fits and fails with EFBIG (SIGXFSZ is ignored meanwhile),
// as a write to a full disk does. Files already larger take no more bytes. The limit and the
// signal's handler are restored at the end. POSIX only; elsewhere it does nothing.
#include <QtGlobal>

#ifndef Q_OS_WIN
#include <csignal>
#include <sys/resource.h>
#endif

class GioiHanTep {
 public:
  explicit GioiHanTep(qint64 bytes) {
#ifndef Q_OS_WIN
    getrlimit(RLIMIT_FSIZE, &truoc_);
    tinHieu_ = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit r = truoc_;
    r.rlim_cur = rlim_t(bytes);
    setrlimit(RLIMIT_FSIZE, &r);
#else
    Q_UNUSED(bytes);
#endif
  }
  ~GioiHanTep() {
#ifndef Q_OS_WIN
    setrlimit(RLIMIT_FSIZE, &truoc_);
    std::signal(SIGXFSZ, tinHieu_);
#endif
  }
  GioiHanTep(const GioiHanTep&) = delete;
  GioiHanTep& operator=(const GioiHanTep&) = delete;

 private:
#ifndef Q_OS_WIN
  struct rlimit truoc_ {};
  void (*tinHieu_)(int) = nullptr;
#endif
};
