// Uploads an outbox of invoices to the devserver and prints the time of the upload, the rows
// accepted and the rows still pending afterwards.
// Usage: outbox_upload_bench [invoices] [devserver binary]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <cstdio>

#include "await_task.h"
#include "bench_dev.h"
#include "db/app_db.h"
#include "sync/sync_service.h"

// Fills a new store file with invoice rows, pushes them to a local devserver through the sync
// service and compares the accepted count with the requested one. The API, session and location
// come from one client object, and one database handle serves the setup, the push and the count of
// what is left. Only the push lies between the clock's start and its reading. Exit code 2 means
// the devserver did not start, 1 that the counts differ, 0 that they match.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int invoices = argc > 1 ? std::atoi(argv[1]) : 10'000;
  const QString bin = argc > 2 ? QString::fromLocal8Bit(argv[2])
                               : qEnvironmentVariable("VP_BIN_DIR", QStringLiteral(VP_BIN_DIR)) + "/vantiro-devserver";
  QTemporaryDir tmp;
  qputenv("APPDATA", (tmp.path() + "/appdata").toUtf8());
  BenchDev dev;
  if (!dev.start(bin, tmp.path() + "/server")) return 2;
  const QString url = dev.url();
  int rc = 0;
  {
    BenchKhach k(tmp.path(), url);
    PosApi& api = k.api;
    Session& session = k.session;
    const qint64 location = k.location;
    const QString file = tmp.path() + "/store.sqlite";
    auto db = AppDb::overFile(file);
    awaitTask(db->getSetting("open"));  // the file and its tables exist
    // The outbox, written in one transaction before the measure.
    awaitTask(db->enqueue("bench-first", "invoice", R"({"invoice_no":"B0","total":10})", location));
    {
      SQLite::Database raw(file.toStdString(), SQLite::OPEN_READWRITE);
      // db may still have the file open, so a lock is waited for up to 5 seconds instead of
      // failing the insert at once.
      raw.setBusyTimeout(5000);
      SQLite::Transaction tx(raw);
      SQLite::Statement q(raw,
                          "INSERT INTO sync_queue (uuid, sync_type, payload, location_id, created_at) VALUES (?, 'invoice', ?, ?, 0)");
      // Starts at 1 because bench-first is already one of the invoices: 10,000 asked for means
      // 9,999 rows here.
      for (int i = 1; i < invoices; ++i) {
        q.bind(1, "bench-" + std::to_string(i));
        q.bind(2, R"({"invoice_no":"B)" + std::to_string(i) + R"(","total":10})");
        q.bind(3, static_cast<int64_t>(location));
        q.exec();
        // SQLite takes new bindings only once the finished statement is reset.
        q.reset();
      }
      // Without the commit, the destructor of tx would roll the inserted rows back.
      tx.commit();
    }
    auto sync = std::make_shared<SyncService>(api, db, session, nullptr);
    QElapsedTimer clock;
    clock.start();
    const KetQuaDay r = awaitTask(sync->pushOutbox());
    const qint64 ms = clock.elapsed();
    const qsizetype left = awaitTask(db->pendingBatch(invoices + 1)).size();
    std::printf("invoices                 %10d\n", invoices);
    std::printf("accepted / not accepted  %10d / %d\n", r.done, r.failed);
    std::printf("still pending            %10lld\n", static_cast<long long>(left));
    std::printf("upload                   %10lld ms\n", static_cast<long long>(ms));
    if (r.done != invoices) rc = 1;
    Config::setPrefs(nullptr);
  }
  return rc;
}
