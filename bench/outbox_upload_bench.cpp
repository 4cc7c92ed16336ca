// Uploads an outbox of invoices to the devserver and prints the time of the upload, the rows
// accepted and the rows still pending afterwards.
// Usage: outbox_upload_bench [invoices] [devserver binary]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <cstdio>

#include "api/api_client.h"
#include "api/config.h"
#include "api/pos_api.h"
#include "await_task.h"
#include "base/pref_store.h"
#include "db/app_db.h"
#include "services/session.h"
#include "sync/sync_service.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int invoices = argc > 1 ? std::atoi(argv[1]) : 10'000;
  const QString bin = argc > 2 ? QString::fromLocal8Bit(argv[2])
                               : qEnvironmentVariable("VP_BIN_DIR", QStringLiteral(VP_BIN_DIR)) + "/vantiro-devserver";
  QTemporaryDir tmp;
  qputenv("APPDATA", (tmp.path() + "/appdata").toUtf8());
  QProcess server;
  server.setProgram(bin);
  server.setArguments({"--port", "0", "--data", tmp.path() + "/server"});
  server.start();
  if (!server.waitForStarted(5000)) {
    std::fprintf(stderr, "cannot start %s\n", qPrintable(bin));
    return 2;
  }
  static const QRegularExpression re("listening on (http://127\\.0\\.0\\.1:\\d+)");
  QByteArray said;
  QElapsedTimer t;
  t.start();
  while (!re.match(QString::fromUtf8(said)).hasMatch() && server.state() == QProcess::Running && t.elapsed() < 60'000) {
    server.waitForReadyRead(200);
    said += server.readAllStandardOutput();
  }
  const auto m = re.match(QString::fromUtf8(said));
  if (!m.hasMatch()) {
    std::fprintf(stderr, "the devserver did not start: %s\n", said.constData());
    return 2;
  }
  const QString url = m.captured(1);
  int rc = 0;
  {
    PrefStore prefs(tmp.path() + "/prefs.json");
    Config::setPrefs(&prefs);
    awaitTask(Config::dat(url, QString()));
    QString token;
    ApiClient client([] {}, [&token] { return std::optional<QString>(token); });
    PosApi api(client);
    const Json signIn = awaitTask(api.dangNhap("cashier", "demo1234", "demo"));
    token = QString::fromStdString(signIn["token"].get<std::string>());
    const qint64 location = signIn["device"]["location_id"].get<qint64>();
    Session session(prefs);
    awaitTask(session.save(signIn["device"]["business_id"].get<qint64>(), std::nullopt, location, 1,
                           QString("Bench"), token, 1));
    const QString file = tmp.path() + "/store.sqlite";
    auto db = AppDb::overFile(file);
    awaitTask(db->getSetting("open"));  // the file and its tables exist
    // The outbox, written in one transaction before the measure.
    awaitTask(db->enqueue("bench-first", "invoice", R"({"invoice_no":"B0","total":10})", location));
    {
      SQLite::Database raw(file.toStdString(), SQLite::OPEN_READWRITE);
      raw.setBusyTimeout(5000);
      SQLite::Transaction tx(raw);
      SQLite::Statement q(raw,
                          "INSERT INTO sync_queue (uuid, sync_type, payload, location_id, created_at) VALUES (?, 'invoice', ?, ?, 0)");
      for (int i = 1; i < invoices; ++i) {
        q.bind(1, "bench-" + std::to_string(i));
        q.bind(2, R"({"invoice_no":"B)" + std::to_string(i) + R"(","total":10})");
        q.bind(3, static_cast<int64_t>(location));
        q.exec();
        q.reset();
      }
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
  server.kill();
  server.waitForFinished(5000);
  return rc;
}
