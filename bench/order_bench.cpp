// Builds the catalog model from a database of 50,000 products (goal: under 200 ms) and from one of
// a quarter as many, printing the growth (goal: linear), and computes the totals of a 200-line
// order (goal: under 1 ms). Usage: order_bench [products] [lines]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <limits>

#include "await_task.h"
#include "db/app_db.h"
#include "order/catalog.h"
#include "order/tong_don.h"

namespace {

KhuyenMai km(const char* json) { return KhuyenMai::tuJson(*doc_json::phanTich(std::string_view(json))); }

struct Do {
  qint64 nap = std::numeric_limits<qint64>::max();  // best read + build + favourites
  qint64 dung = nap;                                 // best build from rows
  qint64 yeuThich = nap;                             // best favourites
  int soMon = 0;
};

// The catalog of n products in a store file of its own, loaded as the screen loads it; best of 5.
std::optional<Do> doCatalog(const QString& thuMuc, int n) {
  auto db = AppDb::overFile(thuMuc + QStringLiteral("/order_bench_%1.sqlite").arg(n));
  QList<ProductsCompanion> products;
  QList<VariationsCompanion> variations;
  products.reserve(n);
  variations.reserve(n);
  for (int i = 0; i < n; ++i) {
    const QString id = QString::number(100000 + i);
    products << ProductsCompanion::insert(id, QString("Product %1").arg((i * 7919) % n), QString("Group %1").arg(i % 40),
                                          QString("p%1.webp").arg(i), std::nullopt);
    variations << VariationsCompanion::insert(id, id, QString("Size %1").arg(i % 3), 1000.0 + i,
                                              QString(" 893%1 ").arg(i), std::nullopt);
  }
  awaitTask(db->ghiSanPham(products));
  awaitTask(db->ghiBienThe(variations));
  products.clear();
  variations.clear();

  NhomYeuThich yeuThich;
  for (int g = 0; g < 12; ++g) {
    NhomMon nhom{QString("Group %1").arg(g), {}};  // names that clash with categories
    for (int k = 0; k < 60; ++k) nhom.mon.them(QString::number(100000 + (g * 977 + k * 131) % n));
    yeuThich.nhom << nhom;
  }

  // The load as the screen runs it: read both tables, build, apply the favourite groups. The
  // catalog of the round before is freed outside the timing (the screen frees it on a pool thread).
  constexpr int kLan = 5;
  Do d;
  for (int lan = 0; lan < kLan; ++lan) {
    QElapsedTimer t;
    t.start();
    std::optional<Catalog> c = awaitTask(Catalog::nap(db, nullptr, std::nullopt, std::nullopt));
    if (!c) return std::nullopt;
    c->apDungYeuThich(yeuThich);
    d.nap = std::min(d.nap, t.nsecsElapsed());
    d.soMon = int(c->dsMonTatCa().size());
  }
  const QList<Variation> bienThe = awaitTask(db->tatCaBienThe());
  const QList<Product> sanPham = awaitTask(db->tatCaSanPham());
  for (int lan = 0; lan < kLan; ++lan) {
    QElapsedTimer t;
    t.start();
    Catalog c = Catalog::tuBang(bienThe, sanPham);
    d.dung = std::min(d.dung, t.nsecsElapsed());
    t.restart();
    c.apDungYeuThich(yeuThich);
    d.yeuThich = std::min(d.yeuThich, t.nsecsElapsed());
  }
  awaitTask(db->close());
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int n = std::clamp(argc > 1 ? std::atoi(argv[1]) : 50'000, 1, 10'000'000);
  const int soDong = std::clamp(argc > 2 ? std::atoi(argv[2]) : 200, 1, 100'000);
  QTemporaryDir tmp;

  // A quarter of the products first: the load's growth with its data (goal: linear).
  const int phanTu = std::max(1, n / 4);
  const std::optional<Do> nho = doCatalog(tmp.path(), phanTu);
  const std::optional<Do> lon = nho ? doCatalog(tmp.path(), n) : std::nullopt;
  if (!lon) return 1;
  std::printf("catalog load (read + build + favourites) %7d items %9.1f ms  (goal < 200 ms at 50,000)\n", lon->soMon,
              lon->nap / 1e6);
  std::printf("  of which the build from rows           %7d items %9.1f ms\n", lon->soMon, lon->dung / 1e6);
  std::printf("  and the 12 favourite groups            %7d items %9.1f ms\n", lon->soMon, lon->yeuThich / 1e6);
  std::printf("catalog load of a quarter                %7d items %9.1f ms\n", nho->soMon, nho->nap / 1e6);
  std::printf("  of which the build from rows           %7d items %9.1f ms\n", nho->soMon, nho->dung / 1e6);
  std::printf("growth for %.1fx the items: load %.2fx, build %.2fx  (goal: linear, load at most 4.4x for 4x)\n",
              double(lon->soMon) / std::max(1, nho->soMon), double(lon->nap) / double(nho->nap),
              double(lon->dung) / double(nho->dung));

  DauVaoTong v;
  for (int i = 0; i < soDong; ++i) {
    CartLine::Them them;
    if (i % 3 == 0) them.giamPt = 5 + i % 20;
    if (i % 3 == 1) them.reduction = 0.25 * (i % 7);
    v.lines << CartLine(QString::number(1 + i % 12), QString::number(i), QString("Line %1").arg(i), 1 + i % 5,
                        1.5 + 0.0125 * i, them);
  }
  v.discPct = 3;
  v.surcharge = 2.5;
  v.vatQuan = 8;
  v.bayGio = QDateTime(QDate(2025, 3, 28), QTime(23, 0));
  v.dsKhuyenMai = {km(R"({"id":1,"value":10})"),
                   km(R"({"id":2,"value":20,"discount_type":"amount","time_from":"22:00","time_to":"02:00","min_invoice":100})"),
                   km(R"({"id":3,"value":0.5,"apply_to":"product","discount_type":"amount","product_ids":["1","2","3"]})"),
                   km(R"({"id":4,"value":50,"apply_to":"product","product_ids":["4","5"],"weekdays":[5]})"),
                   km(R"({"id":5,"value":15,"customer_group_id":3})")};
  constexpr int kTinh = 2000;
  double tong = 0;
  QElapsedTimer t;
  t.start();
  for (int i = 0; i < kTinh; ++i) tong += TongDon::tinh(v).value().total;
  const double moiLan = t.nsecsElapsed() / 1e6 / kTinh;
  std::printf("order totals                             %7d lines %8.4f ms  (goal < 1 ms; total %.4f)\n", soDong,
              moiLan, tong / kTinh);
  return 0;
}
