// Times the sales screen from the end of a sign-in to its first drawn frame, and to the first
// frame that shows the catalog, over a store file that already holds 50,000 products.
// Usage: pos_screen_bench [products]   (run with QT_QPA_PLATFORM=offscreen; VP_BENCH_NAP=1 also
// times the catalog load and its search index alone, three times, before the screen)
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "await_task.h"
#include "bench_man_hinh.h"
#include "base/notifier.h"
#include "db/app_db.h"
#include "order/tim_mon.h"
#include "pos_app.h"
#include "pos_screen_thu.h"
#include "services/tai_nguyen.h"
#include "services/toan_cuc.h"

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  const int n = argc > 1 ? std::atoi(argv[1]) : 50'000;
  QTemporaryDir tmp;
  qputenv("APPDATA", tmp.path().toUtf8());
  tai_nguyen::datThuMuc(QCoreApplication::applicationDirPath() + "/data/assets");
  tai_nguyen::napFont();

  // The store file, written before anything is timed.
  auto db = AppDb::overFile(tmp.path() + "/store.sqlite");
  ghiMonBench(*db, n);
  // On disk as a previous run left it: closed, then opened again by this run.
  awaitTask(db->close());
  db = AppDb::overFile(tmp.path() + "/store.sqlite");
  app::setDb(db);
  if (qEnvironmentVariableIsSet("VP_BENCH_NAP")) {
    awaitTask(db->getSetting("open"));
    for (int i = 0; i < 3; ++i) {
      QElapsedTimer t;
      t.start();
      auto c = awaitTask(Catalog::nap(db, nullptr, 1, 1));
      std::printf("catalog load alone             %9.1f ms\n", t.nsecsElapsed() / 1e6);
      t.restart();
      const auto index = ChiMucTim::tao(c->catalog);
      std::printf("search index alone (off the UI thread) %9.1f ms\n", t.nsecsElapsed() / 1e6);
    }
  }
  // The sign-in page is up; the sign-in ends and the root rebuilds into the sales screen.
  BenchQuay quay(tmp.path());
  QCoreApplication::processEvents();

  DoKhung probe;
  qapp.installEventFilter(&probe);
  probe.clock.start();
  quay.dangNhap();
  QElapsedTimer guard;
  guard.start();
  qint64 napXong = -1;
  // The loop sleeps between events as the application's own loop does (a busy loop here would
  // take a core from the database worker); the timer wakes it for the guard.
  QTimer wake;
  wake.start(50);
  while ((probe.dauTien < 0 || probe.coMon < 0) && guard.elapsed() < 20'000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    PosScreen* screen = BenchQuay::manHinh();
    if (napXong < 0 && screen && !PosScreenThu(screen).dangTaiMon()) napXong = probe.clock.nsecsElapsed();
  }
  qapp.removeEventFilter(&probe);

  std::printf("products in the store file     %9d\n", n);
  std::printf("sign-in to first frame         %9.1f ms\n", probe.dauTien / 1e6);
  std::printf("sign-in to catalog in the state %9.1f ms\n", napXong / 1e6);
  std::printf("sign-in to frame with catalog  %9.1f ms  (goal: under 300 ms)\n", probe.coMon / 1e6);
  app::setDb(nullptr);
  return probe.dauTien >= 0 && probe.coMon >= 0 ? 0 : 1;
}
