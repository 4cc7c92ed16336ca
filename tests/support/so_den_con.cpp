// Writes sales to the bill backup journal, for the test that kills it while its file cannot grow:
//   so_den_con <journal> <from> <to> [room]
// writes the sales from..to ("OK <n>" once each line is written, "LOI <n>" once when it is not).
// With room, after the first line the process's file-size limit is set that many bytes above
// the journal (SIGXFSZ ignored, so a write past it is cut short and fails as on a full disk);
// the next sale is then tried again and again, "CHO" printed after its second try, until the
// process is killed. Without, it exits once the last line is written.
#include <cstdio>
#include <string>

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include "payment/so_den.h"

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

void in(const QString& line) {
  std::fputs(qPrintable(line + '\n'), stdout);
  std::fflush(stdout);
}

bool ghi(SoDen& den, qint64 n) {
  const std::string payload = "{\"invoice_code\":\"BL." + std::to_string(n) + "\",\"note\":\"" + std::string(200, 'n') + "\"}";
  return den.ghiDong(den.bayGio(), QStringLiteral("BL.%1").arg(n), QStringLiteral("u%1").arg(n), payload);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 4) return 2;
  const QString path = QString::fromLocal8Bit(argv[1]);
  const qint64 from = QByteArray(argv[2]).toLongLong();
  const qint64 to = QByteArray(argv[3]).toLongLong();
  const qint64 room = argc > 4 ? QByteArray(argv[4]).toLongLong() : -1;
  SoDen den(path);
  for (qint64 n = from; n <= to; ++n) {
    if (ghi(den, n)) {
      in(QStringLiteral("OK %1").arg(n));
    } else {
      in(QStringLiteral("LOI %1").arg(n));
      return 1;
    }
    if (room < 0 || n != from) continue;
#ifndef _WIN32
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit r {};
    getrlimit(RLIMIT_FSIZE, &r);
    r.rlim_cur = rlim_t(QFileInfo(path).size() + room);
    setrlimit(RLIMIT_FSIZE, &r);
#endif
    for (int lan = 1;; ++lan) {
      if (ghi(den, n + 1)) {
        in(QStringLiteral("OK %1").arg(n + 1));
        return 1;  // the limit did not hold
      }
      if (lan == 1) in(QStringLiteral("LOI %1").arg(n + 1));
      if (lan == 2) in(QStringLiteral("CHO"));
      QThread::msleep(5);
    }
  }
  return 0;
}
