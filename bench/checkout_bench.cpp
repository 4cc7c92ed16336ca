// Pays 10,000 tables through the checkout (number, record, journal, outbox with the table's
// close), then uploads the outbox to the devserver, in as many rounds as it takes; prints both
// times, the invoices the devserver accepted and, beside them, the floor the disk sets: as many
// synced SQLite commits of one outbox row of the same size, in the same folder, and the ratios.
// Usage: checkout_bench [invoices] [devserver binary]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "api/api_client.h"
#include "api/config.h"
#include "api/pos_api.h"
#include "await_task.h"
#include "base/pref_store.h"
#include "db/app_db.h"
#include "payment/so_den.h"
#include "payment/so_hoa_don.h"
#include "payment/thu_ban.h"
#include "services/session.h"
#include "sync/sync_service.h"

namespace {

QCoro::Task<std::optional<KetQuaTra>> traDu(VaoHopThanhToan v) {
  co_return KetQuaTra{.cach = "cash", .tienTe = "USD", .tienNhan = v.tong, .tienThoi = 0};
}

QCoro::Task<int> banHet(ThuBan& thu, int invoices) {
  ManHinhThu mh;
  mh.hopThanhToan = traDu;
  int n = 0;
  for (int i = 0; i < invoices; ++i) {
    BanThu b;
    b.soBan = 1 + i % 30;
    b.code = QStringLiteral("DH.B.%1").arg(i);
    b.vao.lines = {CartLine("1", "1", "Pho", 1 + i % 3, 4.5), CartLine("2", "1", "Tea", 2, 1.25)};
    auto pay = thu.pay(b, CaiDatQuan(), mh);
    if ((co_await pay).daGhi) ++n;
  }
  co_return n;
}

// The mean payload length of the outbox rows in the store file.
int coDong(const QString& file) {
  SQLite::Database db(file.toStdString(), SQLite::OPEN_READONLY);
  return db.execAndGet("SELECT CAST(COALESCE(AVG(LENGTH(payload)), 0) AS INTEGER) FROM sync_queue").getInt();
}

// The time of n commits, each of one outbox row with a payload of that many bytes, into a new
// file set as the store file is (WAL, the default synced commit); milliseconds.
qint64 nenDia(const QString& file, int n, int payloadBytes) {
  SQLite::Database db(file.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  db.exec("PRAGMA auto_vacuum = INCREMENTAL");
  db.exec("PRAGMA mmap_size = 268435456");
  db.exec(
      "CREATE TABLE sync_queue (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, uuid TEXT NOT NULL UNIQUE, "
      "sync_type TEXT NOT NULL, payload TEXT NOT NULL, status TEXT NOT NULL DEFAULT 'PENDING', "
      "attempts INTEGER NOT NULL DEFAULT 0, last_error TEXT NULL, location_id INTEGER NOT NULL, "
      "created_at INTEGER NOT NULL, synced_at INTEGER NULL, next_try_at INTEGER NOT NULL DEFAULT 0)");
  db.exec("CREATE INDEX ix_sq_status_id ON sync_queue (status, id)");
  db.exec("PRAGMA journal_mode = WAL");
  SQLite::Statement ins(db, "INSERT INTO sync_queue (uuid, sync_type, payload, location_id, created_at) VALUES (?, 'sale', ?, 1, ?)");
  const std::string payload(size_t(std::max(0, payloadBytes)), 'x');
  QElapsedTimer t;
  t.start();
  for (int i = 0; i < n; ++i) {
    SQLite::Transaction tx(db);
    ins.reset();
    ins.bind(1, "floor-" + std::to_string(i));
    ins.bind(2, payload);
    ins.bind(3, static_cast<int64_t>(i));
    ins.exec();
    tx.commit();
  }
  return t.elapsed();
}

}  // namespace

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
    SoHoaDon so(db, &session);
    SoDen den(tmp.path() + "/" + SoDen::tenTep(3, 5));
    ThuBan thu(so, &den, [db] { return db; }, &session);
    QElapsedTimer clock;
    clock.start();
    const int paid = awaitTask(banHet(thu, invoices));
    const qint64 msPay = clock.elapsed();
    auto sync = std::make_shared<SyncService>(api, db, session, nullptr);
    // One upload sends a bounded number of rows: rounds follow until all are in or one sends none.
    clock.restart();
    KetQuaDay r;
    int rounds = 0;
    while (r.done + r.failed < paid) {
      const KetQuaDay round = awaitTask(sync->pushOutbox());
      ++rounds;
      if (round.done + round.failed == 0) break;
      r.done += round.done;
      r.failed += round.failed;
    }
    const qint64 msUp = clock.elapsed();
    const int lines = awaitTask(den.soDong());
    awaitTask(db->close());
    const int payloadBytes = coDong(file);
    const qint64 msFloor = nenDia(tmp.path() + "/floor.sqlite", invoices, payloadBytes);
    const double floorMs = double(std::max<qint64>(1, msFloor));
    std::printf("invoices paid            %10d\n", paid);
    std::printf("journal lines            %10d\n", lines);
    std::printf("accepted / not accepted  %10d / %d\n", r.done, r.failed);
    std::printf("checkout                 %10lld ms\n", static_cast<long long>(msPay));
    std::printf("upload                   %10lld ms (%d rounds)\n", static_cast<long long>(msUp), rounds);
    std::printf("queue and upload         %10lld ms (limit 5000)\n", static_cast<long long>(msPay + msUp));
    std::printf("floor: %d synced commits of a %d-byte outbox row %10lld ms\n", invoices, payloadBytes,
                static_cast<long long>(msFloor));
    std::printf("checkout / floor         %10.2f x (goal 1.10)\n", double(msPay) / floorMs);
    std::printf("with upload / floor      %10.2f x (goal 1.30)\n", double(msPay + msUp) / floorMs);
    if (paid != invoices || r.done != invoices) rc = 1;
    Config::setPrefs(nullptr);
  }
  server.kill();
  server.waitForFinished(5000);
  return rc;
}
