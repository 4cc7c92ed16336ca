// The store file's check at start against the sign-in and the sales, over a store file of about
// 100 MB (a store's outbox of past sales). Prints, each as the median of the runs (min to max):
// - SQLite's integrity check of the file alone;
// - the sign-in's work on the store file (a new database over it, its opening and the owner
//   mark written, then the settings the sales screen reads first): once the check that start-up
//   began has ended (in a tree without the check: with none), and at the moment the check begins
//   (the opening then waits for it at most its bound, and the check goes on beside the sales);
// - a sale's write (one synced transaction) while the check runs, and without it;
// - the rebuild of the file once a page in its middle is damaged (what a sign-in waits then).
// Built without the check (a tree before it), only the lines of the sign-in with no check and of
// the sale without it are printed, so that the two trees run the same program.
// Usage: store_file_check_bench [megabytes] [runs]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "await_task.h"
#include "db/app_db.h"
#if __has_include("db/csdl_hong.h")
#include "db/csdl_hong.h"
#define VP_CO_KIEM 1
#endif

namespace {

// A sale record of about a kilobyte and a half.
std::string banGhi(int i) {
  Json lines = Json::array();
  for (int k = 0; k < 8; ++k)
    lines.push_back({{"product_id", std::to_string(100 + k)}, {"variation_id", std::to_string(1000 + k)},
                     {"name", "Product number " + std::to_string(k)}, {"qty", 1 + k % 3}, {"price", 25000.0},
                     {"discount_amount", 0.0}, {"note", ""}});
  return Json{{"invoice_code", "BL.250305.5.2." + std::to_string(100000 + i)},
              {"location_id", 77},
              {"table_name", "Table " + std::to_string(1 + i % 40)},
              {"final_total", 300000.0},
              {"lines", lines}}
      .dump();
}

void lamTep(const QString& file, qint64 megabytes) {
  {
    auto db = AppDb::overFile(file);
    awaitTask(db->setSetting("ca.phien", R"({"nv":1,"bat_dau":1,"mo_ca":true,"tien_dau_ca":0})"));
    awaitTask(db->close());
  }
  SQLite::Database raw(file.toStdString(), SQLite::OPEN_READWRITE);
  SQLite::Transaction tx(raw);
  SQLite::Statement q(raw,
                      "INSERT INTO sync_queue (uuid, sync_type, payload, location_id, created_at, status) "
                      "VALUES (?, 'invoice', ?, 77, 0, 'DONE')");
  for (int i = 0; QFileInfo(file).size() + QFileInfo(file + "-wal").size() < megabytes * 1'000'000 || i % 1000; ++i) {
    q.bind(1, "sale-" + std::to_string(i));
    q.bind(2, banGhi(i));
    q.exec();
    q.reset();
  }
  tx.commit();
  raw.exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

struct Hang {
  std::vector<double> ms;
  void them(double x) { ms.push_back(x); }
  void in(const char* what) const {
    if (ms.empty()) return;
    std::vector<double> s = ms;
    std::sort(s.begin(), s.end());
    std::printf("%-58s median %8.1f ms  (%.1f to %.1f, %zu runs)\n", what, s[s.size() / 2], s.front(), s.back(), s.size());
  }
};

double msTu(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// The sign-in's work on the store file: the database made over it, the owner mark (its first
// statement opens it), and the settings the sales screen reads first.
double dangNhap(const QString& file) {
  QElapsedTimer t;
  t.start();
  auto db = AppDb::overFile(file);
  awaitTask(db->datChuQuan(3, 5));
  for (const char* k : {"ca.phien", "lan.vai", "so_do_ban", "mau_hoa_don", "sync_interval"}) awaitTask(db->getSetting(k));
  const double ms = msTu(t);
  awaitTask(db->close());
  return ms;
}

// n synced writes of one sale each (its counter step and its outbox row in one transaction) on
// an open database; each one's time.
std::vector<double> banHang(AppDb& db, int n) {
  std::vector<double> out;
  const std::string payload = banGhi(1);
  for (int i = 0; i < n; ++i) {
    QElapsedTimer t;
    t.start();
    AppDb::GhiThu g;
    g.uuid = QStringLiteral("bench-%1-%2").arg(QCoreApplication::applicationPid()).arg(i);
    g.locationId = 77;
    g.stem = "BL.250305.5.2.";
    g.maSo = [](qint64 n) { return QStringLiteral("BL.250305.5.2.%1").arg(n, 5, 10, QLatin1Char('0')); };
    g.noiDung = [payload](const QString&) { return payload; };
    awaitTask(db.ghiThu(g));
    out.push_back(msTu(t));
  }
  return out;
}

void inBan(const char* what, std::vector<double> v) {
  if (v.empty()) return;
  std::sort(v.begin(), v.end());
  std::printf("%-58s median %8.2f ms  (worst %.2f, %zu sales)\n", what, v[v.size() / 2], v.back(), v.size());
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const qint64 mb = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  QTemporaryDir tmp;
  const QString file = tmp.path() + "/kelvari_3_5.sqlite";
  lamTep(file, mb);
  std::printf("store file %.1f MB\n", double(QFileInfo(file).size()) / 1e6);

#ifdef VP_CO_KIEM
  // The check that start-up began has ended before the sign-in (a tree without it has none).
  csdl_hong::batDauKiem(file);
  csdl_hong::ketQua(file, 600'000);
#endif
  Hang khongKiem;
  for (int i = 0; i < runs; ++i) khongKiem.them(dangNhap(file));
  khongKiem.in("sign-in's work on the store file (its check done or none)");
  {
    auto db = AppDb::overFile(file);
    inBan("a sale's write, no check running", banHang(*db, 200));
    awaitTask(db->close());
  }

#ifdef VP_CO_KIEM
  Hang kiem, lucKiem;
  for (int i = 0; i < runs; ++i) {
    kiem.them(double(csdl_hong::kiemTraTep(file, csdl_hong::gioiHanMs.load()).ms));
    // The sign-in at the moment the check begins: the opening waits for it at most its bound.
    csdl_hong::quenHet();
    csdl_hong::batDauKiem(file);
    lucKiem.them(dangNhap(file));
    csdl_hong::ketQua(file, 600'000);
  }
  kiem.in("SQLite's integrity check of the file");
  lucKiem.in("sign-in's work at the moment its check begins");
  std::printf("%-58s %8d ms\n", "the opening waits for the check at most", csdl_hong::choMoMs.load());
  // Sales on the open store file while a check of it runs.
  {
    auto db = AppDb::overFile(file);
    awaitTask(db->getSetting("open"));
    csdl_hong::quenHet();
    csdl_hong::batDauKiem(file);
    std::vector<double> during;
    while (!csdl_hong::ketQua(file, 0)) {
      const std::vector<double> one = banHang(*db, 10);
      during.insert(during.end(), one.begin(), one.end());
    }
    inBan("a sale's write while the check runs", during);
    awaitTask(db->close());
  }
  // The file damaged in its middle: found by the check at the opening and made anew.
  {
    QFile f(file);
    if (f.open(QIODevice::ReadWrite) && f.seek((f.size() / 4096 / 2) * 4096)) f.write(QByteArray(4096, '\x5a'));
    f.close();
    csdl_hong::quenHet();
    csdl_hong::batDauKiem(file);
    csdl_hong::ketQua(file, 600'000);
    QElapsedTimer t;
    t.start();
    auto db = AppDb::overFile(file);
    awaitTask(db->datChuQuan(3, 5));
    const double ms = msTu(t);
    const std::optional<csdl_hong::DungLai> dl = csdl_hong::DungLai::tuJson(awaitTask(db->getSetting(csdl_hong::kKhoa)));
    std::printf("%-58s %8.1f ms  (%lld outbox rows kept)\n", "sign-in's work on a file found damaged (made anew)", ms,
                static_cast<long long>(dl ? dl->cuu.value(QStringLiteral("sync_queue")) : -1));
    awaitTask(db->close());
  }
#endif
  return 0;
}
