// Notes a cancellation the way the sales screen does when a unit already sent to the kitchen is
// removed, for the test that kills it:
//   huy_bep_con <database file>
// makes a kitchen over the file (its kitchen printers from the file's settings), prints what an
// earlier run left, then notes one unit of "Soup" (Food, sent 3, uid "soup") removed from table 4
// and prints "N"; the ticket prints after the kitchen's delay ("P" once the file holds no
// cancellation any more).
//   huy_bep_con <database file> in
// prints the 8 unsent soups of table 4 to the kitchen and prints "I" once that print is on disk
// (its bytes on their way), "P" when it ended.
#include <cstdio>

#include <QCoreApplication>
#include <QTimer>

#include "base/hen_gio.h"
#include "chu_bep_thu.h"
#include "db/app_db.h"
#include "print/print_service.h"

namespace {

void in(const char* line) {
  std::fputs(line, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

QCoro::Task<> chay(BepBan& bep, std::shared_ptr<AppDb> db) {
  auto earlier = bep.inHuyBepDaLuu();
  co_await earlier;
  const CartLine soup("7", "", "Soup", 3, 2.0, {.category = "Food", .sentQty = 3, .uid = "soup"});
  bep.baoHuyBep(4, soup, 1);
  in("N");
  // Until the store holds nothing: the delay ran and every batch is out.
  for (;;) {
    QTimer t;
    t.setSingleShot(true);
    t.start(20);
    co_await t;
    if (!bep.huyBepTheoBan().isEmpty()) continue;
    auto read = db->getSetting(QString::fromLatin1(BepBan::kHuyCho));
    const std::optional<QString> v = co_await read;
    if (v && !v->contains(QLatin1String("\"mon\""))) break;
  }
}

// The print of table 4, "I" once it is on disk.
QCoro::Task<> inBan(BepBan& bep, std::shared_ptr<AppDb> db) {
  auto print = bep.printKitchen(4);
  for (;;) {
    QTimer t;
    t.setSingleShot(true);
    t.start(5);
    co_await t;
    auto read = db->getSetting(QString::fromLatin1(BepBan::kDangIn));
    const std::optional<QString> v = co_await read;
    if (v && v->contains(QLatin1String("\"uids\""))) break;
  }
  in("I");
  co_await print;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2 && argc != 3) return 2;
  const bool inBep = argc == 3 && QByteArray(argv[2]) == "in";
  std::shared_ptr<AppDb> db = AppDb::overFile(QString::fromLocal8Bit(argv[1]));
  PrintService service([db] { return db; });
  service.hen.ketNoi = 1000;
  HenGio hen;
  ChuBepThu chu;
  BepBan::PhuThuoc pt;
  pt.in = &service;
  pt.db = [db] { return db; };
  pt.hen = &hen;
  pt.keu = [] {};
  chu.ban = 1;
  if (inBep) chu.lines[4] = {CartLine("7", "", "Soup", 8, 2.0, {.category = "Food", .uid = "soup"})};
  BepBan bep(chu, pt);
  QTimer::singleShot(0, &app, [&] {
    auto run = [inBep](BepBan& bep, std::shared_ptr<AppDb> db) -> QCoro::Task<> {
      auto job = inBep ? inBan(bep, db) : chay(bep, db);
      co_await job;
      in("P");
      QCoreApplication::quit();
    };
    static QCoro::Task<> task = run(bep, db);
  });
  return app.exec();
}
