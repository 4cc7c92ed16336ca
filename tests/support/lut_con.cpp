// A flood from many hosts in a process of its own, so that its sockets are not the test's own
// handles: lut_con PORT HOSTS EACH opens EACH idle sockets from each of HOSTS loopback addresses
// (127.0.3.1, 127.0.3.2, ...) to 127.0.0.1:PORT, reads nothing, and opens a new one for each that
// the server closes, until it is killed or its parent ends. It raises its own handle limit first
// and prints "lut" once its sockets are asked for.
#include <sys/prctl.h>

#include <csignal>
#include <cstdio>

#include <QCoreApplication>

#include "lut_ket_noi.h"
#include "platform/tep_mo.h"

int main(int argc, char** argv) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  QCoreApplication app(argc, argv);
  const QStringList a = app.arguments();
  if (a.size() != 4) {
    std::fprintf(stderr, "usage: lut_con PORT HOSTS EACH\n");
    return 2;
  }
  tep_mo::nangGioiHan();
  LutKetNoi lut(quint16(a[1].toUInt()), a[2].toInt(), a[3].toInt(), 20, false);
  std::printf("lut\n");
  std::fflush(stdout);
  return app.exec();
}
