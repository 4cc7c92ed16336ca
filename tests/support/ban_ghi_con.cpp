// Changes and saves open tables the way the sales screen does, for the test that kills it:
//   ban_ghi_con <database file> <first change> <end change>
// restores the tables of the file ("R <tables restored>"), then makes the changes first .. end-1
// one by one: each changes a table or closes it ("S <table> <change> <table JSON>" or
// "X <table> <change>", printed before its save is asked for) and saves it ("D <table> <change>"
// once the save completed); at most four saves are outstanding. "E" at the end.
#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QTimer>

#include "db/app_db.h"
#include "order/ban_mo.h"

namespace {

void in(const QString& line) {
  std::fputs(qPrintable(line + '\n'), stdout);
  std::fflush(stdout);
}

QCoro::Task<> xong(QCoro::Task<> save, qint64 so, qint64 k) {
  co_await save;
  in(QStringLiteral("D %1 %2").arg(so).arg(k));
}

QCoro::Task<> chay(std::shared_ptr<AppDb> db, qint64 dau, qint64 cuoi) {
  BanMo::PhuThuoc pt;
  pt.db = [db] { return db; };
  BanMo b(pt);
  const BanMo::KetQuaNap kq = co_await b.napBanDangMo();
  in(QStringLiteral("R %1").arg(kq.soBan));
  std::vector<QCoro::Task<>> dang;
  for (qint64 k = dau; k < cuoi; ++k) {
    const qint64 so = 1 + k % 7;
    if (k % 13 == 12) {
      b.cac.xoaBanKhoiMay(so);
      in(QStringLiteral("X %1 %2").arg(so).arg(k));
    } else {
      b.moBanLuc(so);
      DonBan& d = b.cac.cua(so);
      d.note = QStringLiteral("change %1").arg(k);
      d.guests = k;
      if (d.lines.size() < 3) d.lines << CartLine(QString::number(k), "1", QStringLiteral("Item %1").arg(k), 1, 1.5);
      else d.lines[k % 3].qty = k;
      in(QStringLiteral("S %1 %2 ").arg(so).arg(k) + ban_json::goiBan(b.cac, so));
    }
    dang.push_back(xong(b.luuBan(so), so, k));
    if (dang.size() == 4) {
      for (auto& t : dang) co_await t;
      dang.clear();
    }
  }
  for (auto& t : dang) co_await t;
  in(QStringLiteral("E"));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 4) return 2;
  const QString file = QString::fromLocal8Bit(argv[1]);
  const qint64 dau = QByteArray(argv[2]).toLongLong();
  const qint64 cuoi = QByteArray(argv[3]).toLongLong();
  std::shared_ptr<AppDb> db = AppDb::overFile(file);
  QTimer::singleShot(0, &app, [&] {
    auto run = [](std::shared_ptr<AppDb> db, qint64 dau, qint64 cuoi) -> QCoro::Task<> {
      co_await chay(db, dau, cuoi);
      QCoreApplication::quit();
    };
    static QCoro::Task<> task = run(db, dau, cuoi);
  });
  return app.exec();
}
