// A terminal that quick-adds a customer or a product, for the test that kills it:
//   viec_tao_con <database file> <server address> <token> khach <name> <phone>
//   viec_tao_con <database file> <server address> <token> mon <name> <price>
// It settles what the last run left first ("G <settled>"), then sends the create through
// ViecTao ("S" just before), says its outcome ("X xong", "X tuChoi" or "X chuaRo") and ends with
// "E".
#include <cstdio>

#include <QCoreApplication>
#include <QTimer>

#include "api/api_client.h"
#include "api/config.h"
#include "api/pos_api.h"
#include "base/pref_store.h"
#include "db/app_db.h"
#include "order/viec_tao.h"

namespace {

void in(const QString& line) {
  std::fputs(qPrintable(line + '\n'), stdout);
  std::fflush(stdout);
}

const char* ten(ViecTao::Ket k) {
  switch (k) {
    case ViecTao::Ket::xong: return "xong";
    case ViecTao::Ket::tuChoi: return "tuChoi";
    case ViecTao::Ket::chuaRo: return "chuaRo";
  }
  return "?";
}

QCoro::Task<> chay(std::shared_ptr<AppDb> db, PosApi* api, QStringList a) {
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

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 7) return 2;
  const QString file = QString::fromLocal8Bit(argv[1]);
  PrefStore prefs(file + QStringLiteral(".prefs.json"));
  Config::setPrefs(&prefs);
  const QString url = QString::fromLocal8Bit(argv[2]);
  const QString token = QString::fromLocal8Bit(argv[3]);
  QStringList a;
  for (int i = 4; i < argc; ++i) a << QString::fromLocal8Bit(argv[i]);
  std::shared_ptr<AppDb> db = AppDb::overFile(file);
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
  return app.exec();
}
