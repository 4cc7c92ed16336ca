// Writes 50,000 catalog rows into a new database file and reads them back; prints rows per
// second. Usage: catalog_bench [rows] [folder]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

#include "await_task.h"
#include "db/app_db.h"

// Exits 0 only when both reads return exactly n rows, so a lost or doubled row fails the run.
// Without a folder argument the database lives in the temporary folder, which is deleted at exit.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int n = argc > 1 ? std::atoi(argv[1]) : 50'000;
  QTemporaryDir tmp;
  const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : tmp.path();
  auto db = AppDb::overFile(folder + "/bench.sqlite");
  awaitTask(db->getSetting("open"));  // open and create the file before timing

  QList<ProductsCompanion> products;
  QList<VariationsCompanion> variations;
  products.reserve(n);
  variations.reserve(n);
  for (int i = 0; i < n; ++i) {
    // The same id keys a product and its one variation, so both lists hold n distinct ids; row 0
    // is 100000.
    const QString id = QString::number(100000 + i);
    products << ProductsCompanion::insert(id, QString("Product %1").arg(i), QString("Group %1").arg(i % 40),
                                          QString("p%1.webp").arg(i), std::nullopt);
    variations << VariationsCompanion::insert(id, id, QString("Size %1").arg(i % 3), 1000.0 + i,
                                              QString("893%1").arg(i), std::nullopt);
  }
  const auto report = [](const char* what, int rows, qint64 ns) {
    // 50,000 rows in 250 ms print as 200,000 rows/s.
    std::printf("%-26s %7d rows %9.1f ms %12.0f rows/s\n", what, rows, ns / 1e6, rows / (ns / 1e9));
  };
  QElapsedTimer t;
  t.start();
  awaitTask(db->ghiSanPham(products));
  report("write products", n, t.nsecsElapsed());
  t.restart();
  awaitTask(db->ghiBienThe(variations));
  report("write variations", n, t.nsecsElapsed());
  t.restart();
  // Every id is already stored by now, so this times replacing rows, and the table must still hold
  // n of them for the check at the end.
  awaitTask(db->ghiSanPham(products));
  report("rewrite products (upsert)", n, t.nsecsElapsed());
  t.restart();
  const auto ps = awaitTask(db->tatCaSanPham());
  // The rate counts the rows that came back, not the n asked for.
  report("read products", int(ps.size()), t.nsecsElapsed());
  t.restart();
  const auto vs = awaitTask(db->tatCaBienThe());
  report("read variations", int(vs.size()), t.nsecsElapsed());
  awaitTask(db->close());
  return ps.size() == n && vs.size() == n ? 0 : 1;
}
