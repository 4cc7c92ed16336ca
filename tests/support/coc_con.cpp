// A terminal that takes or refunds a table deposit and prints its slip, for the test that kills
// it:
//   coc_con <database file> <prefs file> <server address> <token> nhan <table> <amount>
//   coc_con <database file> <prefs file> <server address> <token> dong <table> <deposit id> <amount>
// It settles what the last run left first ("G <settled>"), then sends the take or the refund
// through ViecCoc ("S" just before), says its outcome ("X xong", "X tuChoi" or "X chuaRo"), prints
// the slip on the bill printer of the database ("P" just before) and ends with "E".
#include <cstdio>

#include <QCoreApplication>
#include <QTimer>

#include "api/api_client.h"
#include "api/config.h"
#include "api/pos_api.h"
#include "base/pref_store.h"
#include "db/app_db.h"
#include "payment/viec_coc.h"
#include "services/toan_cuc.h"

namespace {

void in(const QString& line) {
  std::fputs(qPrintable(line + '\n'), stdout);
  std::fflush(stdout);
}

const char* ten(ViecCoc::Ket k) {
  switch (k) {
    case ViecCoc::Ket::xong: return "xong";
    case ViecCoc::Ket::tuChoi: return "tuChoi";
    case ViecCoc::Ket::chuaRo: return "chuaRo";
  }
  return "?";
}

QCoro::Task<> chay(std::shared_ptr<AppDb> db, PosApi* api, QStringList a) {
  ViecCoc viec({[db] { return db; }, [api] { return api; }});
  viec.hanMs = 120'000;
  const QList<ViecCoc::KetQua> truoc = co_await viec.giaiQuyet();
  in(QStringLiteral("G %1").arg(truoc.size()));
  const qint64 micro = QDateTime::currentMSecsSinceEpoch() * 1000;
  in(QStringLiteral("S"));
  ViecCoc::KetQua kq;
  if (a[0] == QLatin1String("nhan")) {
    coc_ban::YeuCauCoc y;
    y.ban = a[1].toLongLong();
    y.tien = a[2].toDouble();
    y.cach = QStringLiteral("cash");
    y.tenKhach = QStringLiteral("Hoa");
    y.hen = QDateTime(QDate::currentDate().addDays(1), QTime(19, 0));
    y.soKhach = 2;
    y.nhanVien = QStringLiteral("Demo");
    y.posNo = 1;
    y.micro = micro;
    kq = co_await viec.nhan(y, QStringLiteral("Q001 Riverside Café"), QStringLiteral("Demo"));
  } else {
    CocBan c{QStringLiteral("cash"), a[2].toLongLong(), QString(), a[3].toDouble()};
    kq = co_await viec.dong(a[1].toLongLong(), c, true, QStringLiteral("Demo"), QStringLiteral("Nguyen An"),
                            QStringLiteral("Q001 Riverside Café"), QStringLiteral("Demo"), micro, 1);
  }
  in(QStringLiteral("X ") + QLatin1String(ten(kq.ket)));
  if (kq.ket == ViecCoc::Ket::xong) {
    in(QStringLiteral("P"));
    const std::optional<QString> loi = co_await viec.inPhieu(kq.viec.req);
    if (loi) in(QStringLiteral("L ") + *loi);
  }
  in(QStringLiteral("E"));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 8) return 2;
  const QString file = QString::fromLocal8Bit(argv[1]);
  PrefStore prefs(QString::fromLocal8Bit(argv[2]));
  Config::setPrefs(&prefs);
  const QString url = QString::fromLocal8Bit(argv[3]);
  const QString token = QString::fromLocal8Bit(argv[4]);
  QStringList a;
  for (int i = 5; i < argc; ++i) a << QString::fromLocal8Bit(argv[i]);
  std::shared_ptr<AppDb> db = AppDb::overFile(file);
  app::setDb(db);
  ApiClient client([] {}, [token] { return std::optional<QString>(token); });
  PosApi api(client);
  QTimer::singleShot(0, &app, [&] {
    auto run = [](std::shared_ptr<AppDb> db, PosApi* api, QString url, QStringList a) -> QCoro::Task<> {
      co_await Config::dat(url, QString());
      co_await chay(db, api, a);
      QCoreApplication::quit();
    };
    static QCoro::Task<> task = run(db, &api, url, a);
  });
  const int rc = app.exec();
  app::setDb(nullptr);
  return rc;
}
