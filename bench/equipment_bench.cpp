// The daily equipment report's printer check: 20 configured printers on the loopback, half of
// them silent (their connection is never taken, so each check waits out its 3 s limit). The
// checks run side by side, so the whole check ends in about one limit (goal: under 4 s).
// Usage: equipment_bench [printers] [silent]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "await_task.h"
#include "db/app_db.h"
#include "print/kiem_thiet_bi.h"
#include "print/print_service.h"
#include "print/printer_config.h"

namespace {

// A loopback port whose listener never accepts and whose queue is full: a connection to it
// neither opens nor fails until the caller gives up.
struct CongCam {
  int fd = -1;
  std::vector<int> day;
  quint16 port = 0;
  CongCam() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 0);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    for (int i = 0; i < 2; ++i) {
      const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
      day.push_back(c);
    }
  }
  ~CongCam() {
    for (int c : day) ::close(c);
    ::close(fd);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int soMay = argc > 1 ? std::max(2, std::atoi(argv[1])) : 20;
  const int soCam = argc > 2 ? std::min(soMay - 1, std::max(0, std::atoi(argv[2]))) : soMay / 2;
  QTemporaryDir dir;
  std::shared_ptr<AppDb> db = AppDb::overFile(dir.path() + "/bench.sqlite");

  std::vector<std::unique_ptr<QTcpServer>> song;
  std::vector<std::unique_ptr<CongCam>> cam;
  QList<KitchenPrinter> ds;
  for (int i = 0; i < soMay - 1; ++i) {
    quint16 port = 0;
    if (i < soCam) {
      cam.push_back(std::make_unique<CongCam>());
      port = cam.back()->port;
    } else {
      song.push_back(std::make_unique<QTcpServer>());
      song.back()->listen(QHostAddress::LocalHost, 0);
      port = song.back()->serverPort();
    }
    ds << KitchenPrinter{QString("K%1").arg(i + 1), "127.0.0.1", port, {}, true};
  }
  song.push_back(std::make_unique<QTcpServer>());
  song.back()->listen(QHostAddress::LocalHost, 0);
  awaitTask(PrinterConfig::saveBill(db, Json{{"ip", "127.0.0.1"}, {"port", song.back()->serverPort()}}));
  awaitTask(PrinterConfig::saveKitchen(db, ds));

  PrintService svc([db] { return db; });
  KiemThietBi::PhuThuoc p;
  p.db = [db] { return db; };
  p.gui = [](Json) -> QCoro::Task<> { co_return; };
  p.inAn = [&svc]() -> PrintService& { return svc; };
  p.mayTinh = []() -> QCoro::Task<Json> { co_return Json::object(); };
  p.ipMay = [] { return QStringList(); };
  p.docWin = []() -> QCoro::Task<std::optional<QList<MayInWin>>> { co_return std::nullopt; };
  KiemThietBi k(std::move(p));

  QElapsedTimer t;
  t.start();
  const QList<Json> out = awaitTask(k.dsMayIn());
  const qint64 ms = t.elapsed();
  int reachable = 0, silent = 0;
  for (const Json& e : out) (e.value("reachable", false) ? reachable : silent)++;
  std::printf("printers %d (silent %d): %lld ms for the whole check (limit per printer %d ms); reachable %d, not %d; %s\n",
              soMay, soCam, static_cast<long long>(ms), k.ketNoiMs, reachable, silent, ms < 4000 ? "under 4 s" : "OVER 4 s");
  awaitTask(db->close());
  return ms < 4000 ? 0 : 1;
}
