// A terminal that moves an open table to a free one the way the sales screen does without a store
// server, against a back end, for the test that kills it:
//   ban_mo_con <database file> <server address> <token> <location id> chuyen <from> <to>
//     restores the open tables ("R <tables restored>"), moves <from> to <to> and prints "D" once
//     the move is on disk and its draft push has started; then waits to be killed.
//   ban_mo_con <database file> <server address> <token> <location id> xoa <table> <line uid> [luu]
//     restores the open tables, removes the line from the table the way the sales screen removes
//     one the kitchen was told of (the table written at once, before the debounced save) and
//     prints "D"; with "luu", then saves the table as the debounced save does (its draft push
//     started) and prints "S"; then waits to be killed.
//   ban_mo_con <database file> <server address> <token> <location id> nhip
//     restores the open tables, runs one push tick and prints "E".
#include <cstdio>
#include <memory>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

#include "api/api_client.h"
#include "api/config.h"
#include "api/pos_api.h"
#include "base/pref_store.h"
#include "db/app_db.h"
#include "order/ban_mo.h"
#include "order/doi_ban.h"

namespace {

void in(const QString& line) {
  std::fputs(qPrintable(line + '\n'), stdout);
  std::fflush(stdout);
}

QCoro::Task<> chay(std::shared_ptr<AppDb> db, PosApi* api, qint64 viTri, QStringList lenh) {
  BanMo::PhuThuoc pt;
  pt.db = [db] { return db; };
  pt.api = [api] { return api; };
  pt.phien = [viTri] { return PhienBan{viTri, 1, 5}; };
  auto b = std::make_unique<BanMo>(pt);
  const BanMo::KetQuaNap kq = co_await b->napBanDangMo();
  in(QStringLiteral("R %1").arg(kq.soBan));
  if (lenh.value(0) == QLatin1String("chuyen")) {
    const qint64 tu = lenh.value(1).toLongLong(), den = lenh.value(2).toLongLong();
    if (!doi_ban::chuyen(b->cac, tu, den).xong()) {
      in(QStringLiteral("X"));
      QCoreApplication::exit(3);
      co_return;
    }
    co_await b->luuDoiBan(den, tu);
    in(QStringLiteral("D"));
    b.release();  // lives until the kill
    co_return;
  }
  if (lenh.value(0) == QLatin1String("xoa")) {
    const qint64 so = lenh.value(1).toLongLong();
    const QString uid = lenh.value(2);
    if (!b->cac.tim(so) || b->cac.cua(so).lines.removeIf([&](const CartLine& l) { return l.uid == uid; }) != 1) {
      in(QStringLiteral("X"));
      QCoreApplication::exit(3);
      co_return;
    }
    co_await b->ghiBanCanDay(so);
    in(QStringLiteral("D"));
    if (lenh.value(3) == QLatin1String("luu")) {
      co_await b->luuBan(so);
      in(QStringLiteral("S"));
    }
    b.release();  // lives until the kill
    co_return;
  }
  co_await b->nhipDaySau();
  in(QStringLiteral("E"));
  QCoreApplication::quit();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 6) return 2;
  const QString file = args[1];
  PrefStore prefs(QFileInfo(file).absolutePath() + QStringLiteral("/con_prefs.json"));
  Config::setPrefs(&prefs);
  const QString token = args[3];
  ApiClient client([] {}, [token] { return std::optional<QString>(token); });
  PosApi api(client);
  std::shared_ptr<AppDb> db = AppDb::overFile(file);
  const QString url = args[2];
  const qint64 viTri = args[4].toLongLong();
  const QStringList lenh = args.mid(5);
  QTimer::singleShot(0, &app, [&] {
    auto run = [](QString url, std::shared_ptr<AppDb> db, PosApi* api, qint64 viTri, QStringList lenh) -> QCoro::Task<> {
      co_await Config::dat(url, QString());
      co_await chay(db, api, viTri, lenh);
    };
    static QCoro::Task<> task = run(url, db, &api, viTri, lenh);
  });
  return app.exec();
}
