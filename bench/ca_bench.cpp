// The sign-in after a long day: a terminal over 5,000 products sells N sales in one shift, then
// starts again and the same cashier signs in. The day is sold by a run of its own with the
// sales screen open (the program started again with --ngay): each sale writes what the
// checkout writes with it (its summaries as a part of the shift's, its outbox row, its line of
// the bill backup journal), then the screen records it as the checkout's caller does, so that
// the screen keeps the shift's sums on disk as it does over a day. "none" as the second
// argument writes the same day with no sums kept (a day left by a build that kept none).
// A 1 ms timer on the UI loop notes the longest stretch the UI thread was busy from the sign-in
// until the screen is whole (the first frame with the catalog, and the shift taken up, so that
// End Session shows the day), on the wall clock and in the UI thread's CPU time; then the heap
// the process holds, and the shift's figures (orders and revenue, to check they are the day's).
// The same cashier signs in twice: the first sign-in after the start reads the day as the store
// file holds it, the next one (after a lock) what the first left there.
// Usage: ca_bench [sales] [none]   (QT_QPA_PLATFORM=offscreen)
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <cstdio>
#include <malloc.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "await_task.h"
#include "bench_man_hinh.h"
#include "base/notifier.h"
#include "db/app_db.h"
#include "payment/so_den.h"
#include "payment/so_lieu_ca.h"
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

// A sale's summary as the checkout writes it, and its invoice record (about the outbox row's
// mean size).
Json mucBan(qint64 i) {
  static const char* cach[] = {"cash", "bank_transfer", "cash", "card"};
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
  return e;
}
std::string banGhi(qint64 i, const Json& muc) {
  Json r = Json::object();
  r["invoice_no"] = muc["code"];
  r["location_id"] = 1;
  r["table_name"] = "Table " + std::to_string(1 + i % 30);
  r["total"] = muc["total"];
  r["method"] = muc["method"];
  Json lines = Json::array();
  for (int k = 0; k < 3; ++k)
    lines.push_back(Json{{"product_id", 1 + (i * 7 + k) % 5000}, {"variation_id", 1}, {"name", "Product " + std::to_string(k)},
                         {"quantity", 1 + k}, {"unit_price", 12500.0}, {"discount", 0.0}, {"note", ""}});
  r["lines"] = lines;
  r["created_at"] = "2026-01-05 14:30:00";
  r["staff_id"] = 1;
  return r.dump();
}
double doanhThuNgay(qint64 n) {
  double d = 0;
  for (qint64 i = 0; i < n; ++i) d += 35000.0 + double(i % 97) * 500.0;
  return d;
}

// The sales [from, to) as the checkout writes them: the shift's part, the outbox row (sent
// since), and the journal's line; in one transaction.
constexpr qint64 kMotLo = 256;
void banLo(SQLite::Database& conn, SoDen& soDen, qint64 from, qint64 to) {
  SQLite::Transaction tx(conn);
  SQLite::Statement phan(conn, "INSERT INTO setting_parts (key, value) VALUES ('ca.hd', ?)");
  SQLite::Statement hang(conn,
                         "INSERT INTO sync_queue (uuid, sync_type, payload, status, location_id, created_at, synced_at) "
                         "VALUES (?, 'sell', ?, 'SYNCED', 1, ?, ?)");
  const int64_t now = QDateTime::currentMSecsSinceEpoch();
  for (qint64 i = from; i < to; ++i) {
    const Json e = mucBan(i);
    const std::string rec = banGhi(i, e);
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const std::string ca = Json::array({e}).dump();
    soDen.ghiDong(soDen.bayGio(), QString::fromStdString(e["code"].get<std::string>()), uuid, rec, ca);
    phan.bind(1, so_lieu_ca::dongHoaDon({e}));
    phan.exec();
    phan.reset();
    hang.bind(1, uuid.toStdString());
    hang.bind(2, rec);
    hang.bind(3, now);
    hang.bind(4, now);
    hang.exec();
    hang.reset();
  }
  tx.commit();
}

void conn0Checkpoint(const QString& file) {
  SQLite::Database conn(file.toStdString(), SQLite::OPEN_READWRITE);
  conn.exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

// The screen records a sale as the checkout's caller does (a build without it kept no sums).
template <typename T>
constexpr bool coGiuTong() {
  return requires(T& t, QList<Json> m) { t.themBanCa(m); };
}

// The day, sold in a run of its own: the cashier signs in (a new shift), then every sale is
// written and recorded by the screen; the screen keeps the sums as it goes.
template <typename T>
int banNgay(const QString& dir, qint64 n) {
  if constexpr (coGiuTong<T>()) {
    const QString file = dir + "/store.sqlite";
    auto db = AppDb::overFile(file);
    app::setDb(db);
    BenchQuay quay(dir);
    quay.dangNhap();
    QElapsedTimer guard;
    guard.start();
    const auto cho = [&guard](auto&& xong) {
      while (!xong() && guard.elapsed() < 60'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      return xong();
    };
    if (!cho([] { return BenchQuay::manHinh() && T(BenchQuay::manHinh()).daNapCa(); })) {
      std::fprintf(stderr, "the shift was not taken up\n");
      return 1;
    }
    SQLite::Database conn(file.toStdString(), SQLite::OPEN_READWRITE);
    conn.setBusyTimeout(10'000);
    SoDen soDen(app_db::thuMucDuLieu() + "/" + SoDen::tenTep(1, 1));
    for (qint64 i = 0; i < n; i += kMotLo) {
      const qint64 to = std::min(n, i + kMotLo);
      banLo(conn, soDen, i, to);
      PosScreen* screen = BenchQuay::manHinh();
      if (!screen) return 1;
      T t(screen);
      for (qint64 k = i; k < to; ++k) t.themBanCa({mucBan(k)});
      // The sums the screen keeps brought up to date and written before the next sales (a day
      // gives it the time between sales).
      const qint64 den = conn.execAndGet("SELECT MAX(id) FROM setting_parts WHERE key = 'ca.hd'").getInt64();
      if (to - i == kMotLo && !cho([&] { return T(BenchQuay::manHinh()).caDen() >= den && !T(BenchQuay::manHinh()).dangGopCa(); })) {
        std::fprintf(stderr, "the sums were not kept (%lld of %lld)\n", static_cast<long long>(T(BenchQuay::manHinh()).caDen()),
                     static_cast<long long>(den));
        return 1;
      }
    }
    QCoreApplication::processEvents();
    app::setDb(nullptr);
    return 0;
  } else {
    (void)dir;
    (void)n;
    return 1;
  }
}

qint64 heapDangGiu() {
  malloc_trim(0);
  const struct mallinfo2 m = mallinfo2();
  return qint64(m.uordblks + m.hblkhd);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  if (argc > 3 && QByteArray(argv[1]) == "--ngay") {
    qputenv("APPDATA", QByteArray(argv[2]));
    tai_nguyen::datThuMuc(QCoreApplication::applicationDirPath() + "/data/assets");
    tai_nguyen::napFont();
    return banNgay<PosScreenThu>(QString::fromLocal8Bit(argv[2]), std::atoll(argv[3]));
  }
  const qint64 n = argc > 1 ? std::atoll(argv[1]) : 100'000;
  const int products = 5'000;
  QTemporaryDir tmp;
  qputenv("APPDATA", tmp.path().toUtf8());
  tai_nguyen::datThuMuc(QCoreApplication::applicationDirPath() + "/data/assets");
  tai_nguyen::napFont();

  // The store file, written before anything is timed: the catalog, then the cashier's (user 1)
  // day of n sales in one shift.
  const QString file = tmp.path() + "/store.sqlite";
  auto db = AppDb::overFile(file);
  ghiMonBench(*db, products);
  awaitTask(db->close());
  db.reset();
  const bool giu = !(argc > 2 && QByteArray(argv[2]) == "none");
  if (giu && coGiuTong<PosScreenThu>()) {
    QProcess ngay;
    ngay.setProcessChannelMode(QProcess::ForwardedChannels);
    ngay.start(QCoreApplication::applicationFilePath(), {"--ngay", tmp.path(), QString::number(n)});
    if (!ngay.waitForFinished(600'000) || ngay.exitCode() != 0) {
      std::fprintf(stderr, "the day was not sold\n");
      return 1;
    }
  } else {
    // No screen keeps the sums: the shift and its sales written as they would be.
    SQLite::Database conn(file.toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Statement phien(conn, "INSERT OR REPLACE INTO app_settings (key, value) VALUES ('ca.phien', ?)");
    phien.bind(1, Json{{"nv", 1}, {"bat_dau", QDateTime::currentMSecsSinceEpoch() - 8 * 3600 * 1000}, {"mo_ca", true}, {"tien_dau_ca", 500000.0}}.dump());
    phien.exec();
    SoDen soDen(app_db::thuMucDuLieu() + "/" + SoDen::tenTep(1, 1));
    for (qint64 i = 0; i < n; i += kMotLo) banLo(conn, soDen, i, std::min(n, i + kMotLo));
  }
  conn0Checkpoint(file);
  const double doanhThu = doanhThuNgay(n);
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
