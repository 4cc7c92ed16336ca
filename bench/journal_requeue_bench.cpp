// The start-up re-queue from the bill backup journal over a store with many past sales: every
// sale journaled and already in the outbox. Prints the time of the first re-queue (no mark yet:
// the whole journal read), of the next start (nothing new) and of a start after one more sale.
// Usage: journal_requeue_bench [sales]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <cstdio>

#include "await_task.h"
#include "db/app_db.h"
#include "payment/so_den.h"

namespace {

// A sale record of about a kilobyte and a half: eight lines and two payments.
std::string banGhi(int i) {
  Json lines = Json::array();
  for (int k = 0; k < 8; ++k)
    lines.push_back({{"product_id", std::to_string(100 + k)}, {"variation_id", std::to_string(1000 + k)},
                     {"name", "Product number " + std::to_string(k)}, {"qty", 1 + k % 3}, {"price", 25000.0},
                     {"discount_amount", 0.0}, {"note", ""}});
  const Json record{{"invoice_code", "BL.250305.5.2." + std::to_string(100000 + i)},
                    {"order_code", "DH.250305.5.2." + std::to_string(100000 + i)},
                    {"location_id", 77},
                    {"table_name", "Table " + std::to_string(1 + i % 40)},
                    {"final_total", 300000.0},
                    {"lines", lines},
                    {"payments", Json::array({{{"method", "cash"}, {"amount", 200000.0}}, {{"method", "bank"}, {"amount", 100000.0}}})}};
  return record.dump();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int sales = argc > 1 ? std::atoi(argv[1]) : 100'000;
  QTemporaryDir tmp;
  const QString file = tmp.path() + "/store.sqlite";
  auto db = AppDb::overFile(file);
  awaitTask(db->getSetting("open"));  // the file and its tables exist
  SoDen den(tmp.path() + "/journal.jsonl");
  // The journal and the outbox of the past sales, written before the measure.
  {
    SQLite::Database raw(file.toStdString(), SQLite::OPEN_READWRITE);
    raw.setBusyTimeout(5000);
    SQLite::Transaction tx(raw);
    SQLite::Statement q(raw,
                        "INSERT INTO sync_queue (uuid, sync_type, payload, location_id, created_at, status) "
                        "VALUES (?, 'invoice', ?, 77, 0, 'DONE')");
    const QString luc = den.bayGio();
    for (int i = 0; i < sales; ++i) {
      const std::string uuid = "sale-" + std::to_string(i);
      const std::string payload = banGhi(i);
      den.ghiDong(luc, QString::fromStdString("BL.250305.5.2." + std::to_string(100000 + i)), QString::fromStdString(uuid), payload);
      q.bind(1, uuid);
      q.bind(2, payload);
      q.exec();
      q.reset();
    }
    tx.commit();
  }
  auto run = [&](const char* what) {
    QElapsedTimer clock;
    clock.start();
    const int n = awaitTask(so_den::xepLai(den, db));
    std::printf("%-36s %8lld ms  (%d queued)\n", what, static_cast<long long>(clock.elapsed()), n);
  };
  std::printf("past sales in the journal %10d (%.1f MB)\n", sales, double(QFileInfo(den.duongDan()).size()) / 1e6);
  run("first start (whole journal read)");
  run("next start (nothing new)");
  den.ghiDong(den.bayGio(), "BL.250306.5.2.00001", "sale-new", banGhi(sales));
  run("start after one more sale");
  awaitTask(db->close());
  return 0;
}
