// A terminal with jobs kept on disk until their outcome is known, for the tests that kill it:
//   viec_con <database file> <prefs file> <server address> <token> khach <name> <phone>
//   viec_con <database file> <prefs file> <server address> <token> mon <name> <price>
//   viec_con <database file> <prefs file> <server address> <token> nhan <table> <amount>
//   viec_con <database file> <prefs file> <server address> <token> dong <table> <deposit id> <amount>
// khach and mon quick-add a customer or a product through ViecTao; nhan and dong take or refund a
// table deposit through ViecCoc and print its slip on the bill printer of the database ("P" just
// before). It settles what the last run left first ("G <settled>"), then sends the job ("S" just
// before), says its outcome ("X xong", "X tuChoi" or "X chuaRo") and ends with "E".
#include <cstdio>

#include <QCoreApplication>
#include <QTimer>

#include "api/api_client.h"
#include "api/config.h"
#include "api/pos_api.h"
#include "base/pref_store.h"
#include "db/app_db.h"
#include "order/viec_tao.h"
#include "payment/viec_coc.h"
#include "services/toan_cuc.h"

namespace {

void in(const QString& line) {
  std::fputs(qPrintable(line + '\n'), stdout);
  std::fflush(stdout);
}

// The outcome's name; both job kinds name theirs alike.
template <class Ket>
const char* ten(Ket k) {
  switch (k) {
    case Ket::xong: return "xong";
    case Ket::tuChoi: return "tuChoi";
    case Ket::chuaRo: return "chuaRo";
  }
  return "?";
}

QCoro::Task<> taoMot(std::shared_ptr<AppDb> db, PosApi* api, QStringList a) {
  ViecTao viec({[db] { return db; }, [api] { return api; }});
  const QList<ViecTao::KetQua> truoc = co_await viec.giaiQuyet();
  in(QStringLiteral("G %1").arg(truoc.size()));
  ViecTao::Viec v;
  if (a[0] == QLatin1String("khach")) {
    KhachMoi k;
    k.name = a[1];
    k.mobile = a[2];
    v = ViecTao::khach(k);
  } else {
    mon_moi::GiaTri g;
    g.ten = a[1];
    g.gia = a[2];
    v = ViecTao::mon(g, {});
  }
  in(QStringLiteral("S"));
  const ViecTao::KetQua kq = co_await viec.tao(v);
  in(QStringLiteral("X ") + QLatin1String(ten(kq.ket)));
  in(QStringLiteral("E"));
}

QCoro::Task<> cocMot(std::shared_ptr<AppDb> db, PosApi* api, QStringList a) {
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

// The number of words each command takes after its name.
int soTu(const QString& lenh) {
  if (lenh == QLatin1String("khach") || lenh == QLatin1String("mon") || lenh == QLatin1String("nhan")) return 2;
  if (lenh == QLatin1String("dong")) return 3;
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 6) return 2;
  const QString file = QString::fromLocal8Bit(argv[1]);
  PrefStore prefs(QString::fromLocal8Bit(argv[2]));
  Config::setPrefs(&prefs);
  const QString url = QString::fromLocal8Bit(argv[3]);
  const QString token = QString::fromLocal8Bit(argv[4]);
  QStringList a;
  for (int i = 5; i < argc; ++i) a << QString::fromLocal8Bit(argv[i]);
  if (a.size() < 1 + soTu(a[0]) || soTu(a[0]) < 0) return 2;
  std::shared_ptr<AppDb> db = AppDb::overFile(file);
  app::setDb(db);
  ApiClient client([] {}, [token] { return std::optional<QString>(token); });
  PosApi api(client);
  QTimer::singleShot(0, &app, [&] {
    auto run = [](std::shared_ptr<AppDb> db, PosApi* api, QString url, QStringList a) -> QCoro::Task<> {
      co_await Config::dat(url, QString());
      const bool tao = a[0] == QLatin1String("khach") || a[0] == QLatin1String("mon");
      auto job = tao ? taoMot(db, api, a) : cocMot(db, api, a);
      co_await job;
      QCoreApplication::quit();
    };
    static QCoro::Task<> task = run(db, &api, url, a);
  });
  const int rc = app.exec();
  app::setDb(nullptr);
  return rc;
}
