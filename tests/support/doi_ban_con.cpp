// Moves and merges open tables the way the sales screen does without a store server, for the
// test that kills it:
//   doi_ban_con <database file> <first operation> <end operation> <seed>
// restores the tables of the file ("R <tables restored>"), then runs the operations first .. end-1:
// each moves an open table to a free one or merges one open table into another (drawn from the
// seed and the operation's number), writes the result with AppDb::ghiVaXoaBan and prints
// "D <operation>" once the write completed. "E" at the end.
#include <cstdio>

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTimer>

#include "db/app_db.h"
#include "order/ban_mo.h"
#include "order/doi_ban.h"

namespace {

constexpr qint64 kSoBan = 40;

void in(const QString& line) {
  std::fputs(qPrintable(line + '\n'), stdout);
  std::fflush(stdout);
}

QCoro::Task<> chay(std::shared_ptr<AppDb> db, qint64 dau, qint64 cuoi, quint32 seed) {
  BanMo::PhuThuoc pt;
  pt.db = [db] { return db; };
  BanMo b(pt);
  const BanMo::KetQuaNap kq = co_await b.napBanDangMo();
  in(QStringLiteral("R %1").arg(kq.soBan));
  for (qint64 k = dau; k < cuoi; ++k) {
    QRandomGenerator rng(seed + quint32(k));
    QList<qint64> mo, trong;
    for (qint64 so = 1; so <= kSoBan; ++so) (b.cac.banCoMo(so) ? mo : trong) << so;
    if (mo.isEmpty()) break;
    const qint64 tu = mo[rng.bounded(int(mo.size()))];
    qint64 den = 0;
    doi_ban::KetQua r;
    if (mo.size() >= 2 && rng.bounded(3) == 0) {
      do den = mo[rng.bounded(int(mo.size()))];
      while (den == tu);
      r = doi_ban::gop(b.cac, tu, den);
    } else {
      den = trong[rng.bounded(int(trong.size()))];
      r = doi_ban::chuyen(b.cac, tu, den);
    }
    if (!r.xong()) continue;
    co_await db->ghiVaXoaBan(den, ban_json::goiBan(b.cac, den), tu);
    in(QStringLiteral("D %1").arg(k));
  }
  in(QStringLiteral("E"));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 5) return 2;
  const QString file = QString::fromLocal8Bit(argv[1]);
  const qint64 dau = QByteArray(argv[2]).toLongLong();
  const qint64 cuoi = QByteArray(argv[3]).toLongLong();
  const quint32 seed = QByteArray(argv[4]).toUInt();
  std::shared_ptr<AppDb> db = AppDb::overFile(file);
  QTimer::singleShot(0, &app, [&] {
    auto run = [](std::shared_ptr<AppDb> db, qint64 dau, qint64 cuoi, quint32 seed) -> QCoro::Task<> {
      co_await chay(db, dau, cuoi, seed);
      QCoreApplication::quit();
    };
    static QCoro::Task<> task = run(db, dau, cuoi, seed);
  });
  return app.exec();
}
