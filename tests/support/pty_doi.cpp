/*
 * Opens a pseudo-terminal pair, drains the master side whenever the notifier reports data, and
 * cuts the bytes into frames that are both listed and signalled. If the pair cannot be set up,
 * master_ stays -1 and no notifier is made.
 */
#include "pty_doi.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include <QSocketNotifier>

PtyDoi::PtyDoi(QObject* parent) : QObject(parent) {
  const int m = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (m < 0) return;
  const char* ten = nullptr;
  if (::grantpt(m) != 0 || ::unlockpt(m) != 0 || !(ten = ::ptsname(m))) {
    ::close(m);
    return;
  }
  duongDan_ = QString::fromLocal8Bit(ten);
  slave_ = ::open(ten, O_RDWR | O_NOCTTY);
  if (slave_ >= 0) {
    // Bytes pass as they are written: no line discipline on the way.
    termios t{};
    if (::tcgetattr(slave_, &t) == 0) {
      ::cfmakeraw(&t);
      ::tcsetattr(slave_, TCSANOW, &t);
    }
  }
  ::fcntl(m, F_SETFL, ::fcntl(m, F_GETFL) | O_NONBLOCK);
  master_ = m;
  nghe_ = new QSocketNotifier(master_, QSocketNotifier::Read, this);
  connect(nghe_, &QSocketNotifier::activated, this, [this] { doc(); });
}

PtyDoi::~PtyDoi() {
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
}

void PtyDoi::doc() {
  char buf[4096];
  // Reads until the non-blocking master has nothing more to give.
  for (;;) {
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) break;
    nhan_.append(buf, n);
    for (ssize_t i = 0; i < n; ++i) {
      const char c = buf[i];
      // A form feed in mid-frame drops the unfinished frame and starts a new one.
      if (c == '\x0c') {
        dangDoc_ = QByteArray(1, c);
        continue;
      }
      if (dangDoc_.isEmpty()) continue;
      dangDoc_.append(c);
      // Byte 0 is the form feed, 1 to 20 the first line, 21 to 40 the second. A frame may arrive
      // over several reads.
      if (dangDoc_.size() == 41) {
        const Khung k{QString::fromLatin1(dangDoc_.mid(1, 20)), QString::fromLatin1(dangDoc_.mid(21, 20))};
        dangDoc_.clear();
        khung_ << k;
        emit coKhung(k);
      }
    }
  }
}

bool PtyDoi::conCho() const {
  int n = 0;
  return master_ >= 0 && ::ioctl(master_, FIONREAD, &n) == 0 && n > 0;
}
