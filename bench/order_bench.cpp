// Builds the catalog model from a database of 50,000 products (goal: under 200 ms) and computes
// the totals of a 200-line order (goal: under 1 ms). Usage: order_bench [products] [lines]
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

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int n = argc > 1 ? std::atoi(argv[1]) : 50'000;
  const int soDong = argc > 2 ? std::atoi(argv[2]) : 200;
  QTemporaryDir tmp;
  auto db = AppDb::overFile(tmp.path() + "/order_bench.sqlite");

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

  NhomYeuThich yeuThich;
  for (int g = 0; g < 12; ++g) {
    NhomMon nhom{QString("Group %1").arg(g), {}};  // names that clash with categories
    for (int k = 0; k < 60; ++k) nhom.mon.them(QString::number(100000 + (g * 977 + k * 131) % n));
    yeuThich.nhom << nhom;
  }

  // The load as the screen runs it: read both tables, build, apply the favourite groups.
  constexpr int kLan = 5;
  qint64 napTot = std::numeric_limits<qint64>::max(), dungTot = napTot;
  int soMon = 0;
  for (int lan = 0; lan < kLan; ++lan) {
    QElapsedTimer t;
    t.start();
    std::optional<Catalog> c = awaitTask(Catalog::nap(db, nullptr, std::nullopt, std::nullopt));
    if (!c) return 1;
    c->apDungYeuThich(yeuThich);
    napTot = std::min(napTot, t.nsecsElapsed());
    soMon = int(c->dsMonTatCa().size());
  }
  const QList<Variation> bienThe = awaitTask(db->tatCaBienThe());
  const QList<Product> sanPham = awaitTask(db->tatCaSanPham());
  qint64 yeuThichTot = napTot;
  for (int lan = 0; lan < kLan; ++lan) {
    QElapsedTimer t;
    t.start();
    Catalog c = Catalog::tuBang(bienThe, sanPham);
    dungTot = std::min(dungTot, t.nsecsElapsed());
    t.restart();
    c.apDungYeuThich(yeuThich);
    yeuThichTot = std::min(yeuThichTot, t.nsecsElapsed());
  }
  std::printf("catalog load (read + build + favourites) %7d items %9.1f ms  (goal < 200 ms)\n", soMon, napTot / 1e6);
  std::printf("  of which the build from rows           %7d items %9.1f ms\n", soMon, dungTot / 1e6);
  std::printf("  and the 12 favourite groups            %7d items %9.1f ms\n", soMon, yeuThichTot / 1e6);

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
  awaitTask(db->close());
  return 0;
}
