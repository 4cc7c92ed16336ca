// Pays 10,000 tables through the checkout (number, record, journal, outbox with the table's
// close, the sale's lines of the shift kept on disk), then uploads the outbox to the devserver,
// in as many rounds as it takes; prints both times, the invoices the devserver accepted and,
// beside them, the floor the disk sets: as many synced SQLite commits of one outbox row of the
// same size into a file made as the store file is, in the same folder, and the ratios. The
// floor and the checkout run in alternating chunks, so that both meet the disk as it is at that
// moment (on a shared machine its flush time moves by several times within a minute) and the
// ratio of one run means something. A second floor, one synced transaction of what a sale writes
// together, runs beside them. The sizes of the three files' WALs at the end show that each is
// checkpointed as it goes.
// Usage: checkout_bench [invoices] [devserver binary]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>
#include <cstdint>
#include <cstdio>
#include <ctime>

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
#include "payment/so_lieu_ca.h"
#include "payment/thu_ban.h"
#include "services/session.h"
#include "sync/sync_service.h"

namespace {

QCoro::Task<std::optional<KetQuaTra>> traDu(VaoHopThanhToan v) {
  co_return KetQuaTra{.cach = "cash", .tienTe = "USD", .tienNhan = v.tong, .tienThoi = 0};
}

// Pays the tables [from, to).
QCoro::Task<int> banHet(ThuBan& thu, int from, int to) {
  ManHinhThu mh;
  mh.hopThanhToan = traDu;
  int n = 0;
  for (int i = from; i < to; ++i) {
    BanThu b;
    b.soBan = 1 + i % 30;
    b.code = QStringLiteral("DH.B.%1").arg(i);
    b.vao.lines = {CartLine("1", "1", "Pho", 1 + i % 3, 4.5), CartLine("2", "1", "Tea", 2, 1.25)};
    auto pay = thu.pay(b, CaiDatQuan(), mh);
    if ((co_await pay).daGhi) ++n;
  }
  co_return n;
}

// The mean payload length of the outbox rows after the n first in the store file (read beside
// its open connection).
int coDong(const QString& file, int n = 0) {
  SQLite::Database db(file.toStdString(), SQLite::OPEN_READONLY);
  SQLite::Statement q(db, "SELECT CAST(COALESCE(AVG(LENGTH(payload)), 0) AS INTEGER) FROM sync_queue WHERE id > ?");
  q.bind(1, n);
  return q.executeStep() ? q.getColumn(0).getInt() : 0;
}

// A floor: synced commits into a file made as the store file is (its tables and indexes, and the
// settings the store file is opened with: WAL, the default synced commit, the memory map). One
// commit writes either one outbox row (the row floor) or what a sale writes together (the floor
// of a sale: the invoice counter read and raised, the outbox row under a random id, the shift's
// line, the table's row deleted). Every statement is reset once stepped, as the store's own are,
// so that no read stays open across commits and the WAL is checkpointed as the store file's is.
class NenDia {
 public:
  NenDia(const QString& file, bool ban) : db_(file.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, 5000), ban_(ban) {}
  // The time of n such commits with a payload of a given length (and a shift line of lineBytes);
  // milliseconds.
  qint64 chay(int n, int payloadBytes, int lineBytes = 0) {
    const std::string payload(size_t(std::max(0, payloadBytes)), 'x');
    const std::string line(size_t(std::max(0, lineBytes)), 'y');
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i, ++dem_) {
      SQLite::Transaction tx(db_);
      if (ban_) {
        const int64_t so = doc_.executeStep() ? doc_.getColumn(0).getInt64() : 0;
        doc_.reset();
        chayLenh(dem2_, so + 1);
      }
      ins_.bind(1, ban_ ? QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString() : "floor-" + std::to_string(dem_));
      ins_.bind(2, payload);
      chayLenh(ins_, static_cast<int64_t>(dem_), 3);
      if (ban_) {
        ca_.bind(1, line);
        ca_.exec();
        ca_.reset();
        chayLenh(xoa_, static_cast<int64_t>(1 + dem_ % 30));
      }
      tx.commit();
    }
    return t.elapsed();
  }

 private:
  static void chayLenh(SQLite::Statement& q, int64_t v, int at = 1) {
    q.bind(at, v);
    q.exec();
    q.reset();
  }
  // What the store file's opening runs (AppDb's connection), before the statements are prepared.
  static bool prepare(SQLite::Database& db) {
    db.exec("PRAGMA mmap_size = 268435456");
    AppDb::migration(db);
    return true;
  }
  SQLite::Database db_;
  bool made_ = prepare(db_);
  bool ban_;
  SQLite::Statement doc_{db_, "SELECT max_no FROM invoice_codes WHERE prefix = 'F' AND location_id = 1"};
  SQLite::Statement dem2_{db_,
                          "INSERT INTO invoice_codes (prefix, location_id, max_no) VALUES ('F', 1, ?) "
                          "ON CONFLICT(prefix, location_id) DO UPDATE SET max_no = excluded.max_no"};
  SQLite::Statement ins_{db_,
                         "INSERT INTO sync_queue (uuid, sync_type, payload, location_id, created_at) VALUES (?, 'invoice', ?, 1, ?) "
                         "ON CONFLICT(uuid) DO NOTHING"};
  SQLite::Statement ca_{db_, "INSERT INTO setting_parts (key, value) VALUES ('ca.hd', ?)"};
  SQLite::Statement xoa_{db_, "DELETE FROM open_orders WHERE table_no = ?"};
  qint64 dem_ = 0;
};

// The mean length of the shift's lines in the store file.
int coDongCa(const QString& file) {
  SQLite::Database db(file.toStdString(), SQLite::OPEN_READONLY);
  SQLite::Statement q(db, "SELECT CAST(COALESCE(AVG(LENGTH(value)), 0) AS INTEGER) FROM setting_parts");
  return q.executeStep() ? q.getColumn(0).getInt() : 0;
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
    thu.khoaCa = QString::fromLatin1(so_lieu_ca::kKhoaHoaDon);  // the shift kept on disk, as the sales screen sets it
    awaitTask(db->duongDan());  // the store file opened and prepared before the clock starts
    NenDia floor(tmp.path() + "/floor.sqlite", false);
    NenDia floorSale(tmp.path() + "/floor-sale.sqlite", true);
    // Checkout and floor in alternating chunks of about 100, each floor chunk with the mean row
    // size of the checkout's chunk before it: the disk's flush time moves within a second here.
    const int chunks = std::clamp(invoices / 100, 1, 200);
    QElapsedTimer clock;
    int paid = 0, payloadBytes = 0, lineBytes = 0;
    qint64 msPay = 0, msFloor = 0, msSale = 0;
    std::clock_t cpuPay = 0, cpuFloor = 0, cpuSale = 0;  // processor time of this process, all its threads
    double lowest = 1e9, highest = 0, lowestSale = 1e9, highestSale = 0;
    for (int c = 0; c < chunks; ++c) {
      const int from = int(qint64(invoices) * c / chunks), to = int(qint64(invoices) * (c + 1) / chunks);
      const std::clock_t c0 = std::clock();
      clock.start();
      paid += awaitTask(banHet(thu, from, to));
      const qint64 a = clock.elapsed();
      const std::clock_t c1 = std::clock();
      payloadBytes = coDong(file, from);
      const std::clock_t c2 = std::clock();
      const qint64 b = floor.chay(to - from, payloadBytes);
      const std::clock_t c3 = std::clock();
      if (c == 0) lineBytes = coDongCa(file);
      const std::clock_t c4 = std::clock();
      const qint64 e = floorSale.chay(to - from, payloadBytes, lineBytes);
      cpuPay += c1 - c0;
      cpuFloor += c3 - c2;
      cpuSale += std::clock() - c4;
      msPay += a;
      msFloor += b;
      msSale += e;
      lowest = std::min(lowest, double(a) / double(std::max<qint64>(1, b)));
      highest = std::max(highest, double(a) / double(std::max<qint64>(1, b)));
      lowestSale = std::min(lowestSale, double(a) / double(std::max<qint64>(1, e)));
      highestSale = std::max(highestSale, double(a) / double(std::max<qint64>(1, e)));
    }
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
    // Before the store file is closed, which checkpoints and removes its WAL.
    const auto walKb = [&tmp](const char* name) { return QFileInfo(tmp.path() + "/" + name + "-wal").size() / 1024; };
    const qint64 walStore = walKb("store.sqlite");
    awaitTask(db->close());
    payloadBytes = coDong(file);  // the mean of all
    const double floorMs = double(std::max<qint64>(1, msFloor));
    std::printf("invoices paid            %10d\n", paid);
    std::printf("journal lines            %10d\n", lines);
    std::printf("accepted / not accepted  %10d / %d\n", r.done, r.failed);
    std::printf("checkout                 %10lld ms\n", static_cast<long long>(msPay));
    std::printf("upload                   %10lld ms (%d rounds)\n", static_cast<long long>(msUp), rounds);
    std::printf("queue and upload         %10lld ms (limit 5000)\n", static_cast<long long>(msPay + msUp));
    std::printf("floor: %d synced commits of a %d-byte outbox row %10lld ms\n", invoices, payloadBytes,
                static_cast<long long>(msFloor));
    std::printf("floor of a sale: %d synced transactions (counter, outbox row, a %d-byte shift line, table row) %10lld ms\n",
                invoices, lineBytes, static_cast<long long>(msSale));
    std::printf("sale floor / row floor   %10.2f x\n", double(msSale) / floorMs);
    const auto cpuMs = [](std::clock_t c) { return static_cast<long long>(c * 1000 / CLOCKS_PER_SEC); };
    std::printf("processor time           %10lld ms checkout, %lld ms floor, %lld ms floor of a sale\n", cpuMs(cpuPay), cpuMs(cpuFloor),
                cpuMs(cpuSale));
    std::printf("checkout / floor         %10.2f x (goal 1.10; %d chunks each way, %.2f to %.2f)\n", double(msPay) / floorMs,
                chunks, lowest, highest);
    std::printf("with upload / floor      %10.2f x (goal 1.30)\n", double(msPay + msUp) / floorMs);
    std::printf("checkout / sale floor    %10.2f x (goal 1.25; %.2f to %.2f)\n", double(msPay) / double(std::max<qint64>(1, msSale)),
                lowestSale, highestSale);
    std::printf("WAL at the end           %10lld KB store file, %lld KB floor, %lld KB floor of a sale\n", walStore,
                walKb("floor.sqlite"), walKb("floor-sale.sqlite"));
    if (paid != invoices || r.done != invoices) rc = 1;
    Config::setPrefs(nullptr);
  }
  server.kill();
  server.waitForFinished(5000);
  return rc;
}
