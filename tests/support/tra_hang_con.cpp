// A terminal that records a customer return, for the test that kills it:
//   tra_hang_con <database file> <prefs file> <server> <token> ghi <body JSON> | giai
// "ghi" records the return of the body through the returns kept on disk and prints "R <kind>";
// "giai" finds out the returns kept, as a start does, and prints "K <return number>" for each
// recorded one, then "R <count>".
#include <cstdio>

#include <QCoreApplication>
#include <QTimer>

#include "api/api_client.h"
#include "api/config.h"
#include "api/pos_api.h"
#include "base/pref_store.h"
#include "db/app_db.h"
#include "payment/tra_hang_cho.h"

namespace {

void in(const QString& line) {
  std::fputs(qPrintable(line + '\n'), stdout);
  std::fflush(stdout);
}

QCoro::Task<int> chay(std::shared_ptr<AppDb> db, PosApi& api, QStringList args) {
  TraHangCho cho(db);
  if (args.value(0) == QLatin1String("ghi")) {
    const std::optional<Json> body = doc_json::phanTich(args.value(1).toUtf8());
    if (!body) co_return 2;
    auto job = cho.ghi(&api, *body);
    const TraHangCho::KetQua kq = co_await job;
    in(QStringLiteral("R %1").arg(int(kq.kieu)));
  } else if (args.value(0) == QLatin1String("giai")) {
    auto job = cho.giaiQuyet(&api);
    const QList<TraHangCho::Muc> ds = co_await job;
    for (const TraHangCho::Muc& m : ds) in(QStringLiteral("K ") + QString::fromStdString(m.ketQua->value("so", std::string())));
    in(QStringLiteral("R %1").arg(ds.size()));
  } else {
    co_return 2;
  }
  co_return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList a = app.arguments();
  if (a.size() < 6) return 2;
  PrefStore prefs(a[2]);
  Config::setPrefs(&prefs);
  const QString token = a[4];
  ApiClient client([] {}, [token] { return std::optional<QString>(token); });
  PosApi api(client);
  std::shared_ptr<AppDb> db = AppDb::overFile(a[1]);
  QTimer::singleShot(0, &app, [&] {
    auto run = [](std::shared_ptr<AppDb> db, PosApi& api, QString server, QStringList args) -> QCoro::Task<> {
      co_await Config::dat(server, QString());
      const int rc = co_await chay(db, api, args);
      co_await db->close();
      QCoreApplication::exit(rc);
    };
    static QCoro::Task<> task = run(db, api, a[3], a.mid(5));
  });
  return app.exec();
}
