// Prints a room-service kitchen ticket as the room bill panel does, for the test that kills it:
//   bep_phong_con <database file>
// binds the store's failed room items to the file, prints two "Club sandwich" of stay 501
// (room 101) to the kitchen printers of the file's settings, prints "I" once the ticket's job is
// on disk (its bytes on their way) and "P" when the print ended.
#include <cstdio>

#include <QCoreApplication>
#include <QTimer>

#include "db/app_db.h"
#include "hotel/bep_phong.h"
#include "print/print_service.h"

namespace {

void in(const char* line) {
  std::fputs(line, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

QCoro::Task<> chay(PrintService& service, std::shared_ptr<AppDb> db) {
  auto bind = bep_phong::theoCsdl(db);
  co_await bind;
  bep_phong::ThamSo ts;
  ts.in = &service;
  ts.db = [db] { return db; };
  ts.mau = MauHoaDon::bepMacDinh();
  ts.mau.cheDo = QStringLiteral("chu");  // text tickets: no fonts needed
  ts.nhanVien = QStringLiteral("Anna");
  Folio f;
  f.id = 501;
  f.phong = QStringLiteral("101");
  auto print = bep_phong::inBepPhong(ts, f, {MonBepPhong{810, QStringLiteral("Food"), 31, 2, QStringLiteral("Club sandwich")}});
  for (;;) {
    QTimer t;
    t.setSingleShot(true);
    t.start(5);
    co_await t;
    auto read = db->getSetting(QStringLiteral("bep.loi_phong"));
    const std::optional<QString> v = co_await read;
    if (v && v->contains(QLatin1String("\"in:"))) break;
  }
  in("I");
  co_await print;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) return 2;
  std::shared_ptr<AppDb> db = AppDb::overFile(QString::fromLocal8Bit(argv[1]));
  PrintService service([db] { return db; });
  service.hen.ketNoi = 1000;
  QTimer::singleShot(0, &app, [&] {
    auto run = [](PrintService& service, std::shared_ptr<AppDb> db) -> QCoro::Task<> {
      auto job = chay(service, db);
      co_await job;
      in("P");
      co_await db->close();
      QCoreApplication::quit();
    };
    static QCoro::Task<> task = run(service, db);
  });
  return app.exec();
}
