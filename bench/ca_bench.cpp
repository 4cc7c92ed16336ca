// The sign-in after a long day: the store file keeps an open shift of N sales (each with its
// summary as the checkout writes it) over 5,000 products; the same cashier signs in again. A
// 1 ms timer on the UI loop notes the longest stretch the UI thread was busy from the sign-in
// until the screen is whole (the first frame with the catalog, and the shift taken up, so that
// End Session shows the day), on the wall clock and in the UI thread's CPU time; then the heap
// the process holds, and the shift's figures (orders and revenue, to check they are the day's).
// The same cashier signs in twice: the first sign-in reads the day as the store file holds it,
// the next one (after a lock) what the first left there.
// Usage: ca_bench [sales]   (QT_QPA_PLATFORM=offscreen)
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <malloc.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "await_task.h"
#include "bench_man_hinh.h"
#include "base/notifier.h"
#include "db/app_db.h"
#include "pos_app.h"
#include "pos_screen_thu.h"
#include "services/tai_nguyen.h"
#include "services/toan_cuc.h"

namespace {

// The shift kept on disk is taken up: the screen says so where it can, else its summaries are
// all in (a build that keeps them as a list).
template <typename T>
bool caXong(T& t, qint64 n) {
  if constexpr (requires { t.daNapCa(); }) return t.daNapCa();
  else return qint64(t.hoaDonTrongCa().size()) >= n;
}

qint64 heapDangGiu() {
  malloc_trim(0);
  const struct mallinfo2 m = mallinfo2();
  return qint64(m.uordblks + m.hblkhd);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  const qint64 n = argc > 1 ? std::atoll(argv[1]) : 100'000;
  const int products = 5'000;
  QTemporaryDir tmp;
  qputenv("APPDATA", tmp.path().toUtf8());
  tai_nguyen::datThuMuc(QCoreApplication::applicationDirPath() + "/data/assets");
  tai_nguyen::napFont();

  // The store file, written before anything is timed: the catalog, then the open shift of the
  // cashier (user 1) with its n sales, one part each, as the checkout appends them.
  const QString file = tmp.path() + "/store.sqlite";
  auto db = AppDb::overFile(file);
  ghiMonBench(*db, products);
  awaitTask(db->close());
  double doanhThu = 0;
  {
    SQLite::Database conn(file.toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Transaction tx(conn);
    const qint64 batDau = QDateTime::currentMSecsSinceEpoch() - 8 * 3600 * 1000;
    SQLite::Statement phien(conn, "INSERT INTO app_settings (key, value) VALUES ('ca.phien', ?)");
    phien.bind(1, Json{{"nv", 1}, {"bat_dau", batDau}, {"mo_ca", true}, {"tien_dau_ca", 500000.0}}.dump());
    phien.exec();
    SQLite::Statement them(conn, "INSERT INTO setting_parts (key, value) VALUES ('ca.hd', ?)");
    const char* cach[] = {"cash", "bank_transfer", "cash", "card"};
    for (qint64 i = 0; i < n; ++i) {
      const double total = 35000.0 + double(i % 97) * 500.0;
      const double nhan = i % 4 == 0 ? total + 5000.0 : total;
      Json e = Json::object();
      e["code"] = QString("BL.260105.1.1.%1").arg(i + 1, 6, 10, QLatin1Char('0')).toStdString();
      e["total"] = total;
      e["method"] = cach[i % 4];
      e["currency"] = "VND";
      e["surcharge"] = 0.0;
      e["reduction"] = i % 5 == 0 ? 2500.0 : 0.0;
      e["vat"] = 0.0;
      e["cash"] = nhan;
      e["change"] = nhan - total;
      e["at"] = "14:30";
      doanhThu += total;
      them.bind(1, e.dump() + "\n");
      them.exec();
      them.reset();
    }
    tx.commit();
    conn.exec("PRAGMA wal_checkpoint(TRUNCATE)");
  }
  db = AppDb::overFile(file);
  app::setDb(db);
  BenchQuay quay(tmp.path());
  QCoreApplication::processEvents();
  const qint64 heapTruoc = heapDangGiu();

  // Twice: the first sign-in over the day as the store file holds it, then the next one (a lock
  // and a sign-in again), which finds what the first left.
  bool du = true;
  for (const char* lan : {"first sign-in", "next sign-in"}) {
    DoKhung probe;
    DoKet ket;
    qapp.installEventFilter(&probe);
    ket.batDau();
    probe.clock.start();
    quay.dangNhap();
    QElapsedTimer guard;
    guard.start();
    qint64 caLuc = -1;
    QTimer wake;
    wake.start(50);
    while ((probe.coMon < 0 || caLuc < 0) && guard.elapsed() < 120'000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
      PosScreen* screen = BenchQuay::manHinh();
      if (caLuc < 0 && screen) {
        PosScreenThu t(screen);
        if (caXong(t, n)) caLuc = probe.clock.nsecsElapsed();
      }
    }
    // The screen's own work after it is whole (its first pulls, the sums kept) settles first.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    const auto [ketWall, ketCpu] = ket.dung();
    qapp.removeEventFilter(&probe);
    PosScreen* screen = BenchQuay::manHinh();
    if (!screen || probe.coMon < 0 || caLuc < 0) {
      std::fprintf(stderr, "the screen was not whole within 120 s\n");
      return 1;
    }
    PosScreenThu t(screen);
    const SoLieuCa s = t.soLieuCa();
    const qint64 heapSau = heapDangGiu();
    std::printf("%s, %lld sales in the open shift\n", lan, static_cast<long long>(n));
    std::printf("  UI thread longest busy stretch    %9.1f ms wall, %.1f ms CPU (sign-in to whole screen, and 1 s on)\n", ketWall,
                ketCpu);
    std::printf("  sign-in to frame with catalog     %9.1f ms\n", probe.coMon / 1e6);
    std::printf("  sign-in to shift taken up         %9.1f ms\n", caLuc / 1e6);
    std::printf("  sign-in to whole screen           %9.1f ms\n", std::max(probe.coMon, caLuc) / 1e6);
    std::printf("  heap held before / after sign-in  %9.1f MB / %.1f MB (grown %.1f MB)\n", heapTruoc / 1048576.0,
                heapSau / 1048576.0, (heapSau - heapTruoc) / 1048576.0);
    std::printf("  shift's orders / revenue          %9lld / %.2f (written: %lld / %.2f)\n", static_cast<long long>(s.soDon), s.doanhThu,
                static_cast<long long>(n), doanhThu);
    du = du && s.soDon == n;
  }
  app::setDb(nullptr);
  return du ? 0 : 1;
}
