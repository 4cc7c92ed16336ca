// Pays 10,000 tables through the checkout (number, record, journal, outbox with the table's
// close), then uploads the outbox to the devserver; prints both times and the invoices the
// devserver accepted.
// Usage: checkout_bench [invoices] [devserver binary]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>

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
    clock.restart();
    const KetQuaDay r = awaitTask(sync->pushOutbox());
    const qint64 msUp = clock.elapsed();
    const int lines = awaitTask(den.soDong());
    std::printf("invoices paid            %10d\n", paid);
    std::printf("journal lines            %10d\n", lines);
    std::printf("accepted / not accepted  %10d / %d\n", r.done, r.failed);
    std::printf("checkout                 %10lld ms\n", static_cast<long long>(msPay));
    std::printf("upload                   %10lld ms\n", static_cast<long long>(msUp));
    std::printf("queue and upload         %10lld ms (limit 5000)\n", static_cast<long long>(msPay + msUp));
    if (paid != invoices || r.done != invoices) rc = 1;
    awaitTask(db->close());
    Config::setPrefs(nullptr);
  }
  server.kill();
  server.waitForFinished(5000);
  return rc;
}
