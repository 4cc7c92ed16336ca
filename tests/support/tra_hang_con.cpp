// A terminal that records a customer return, for the test that kills it:
//   tra_hang_con <database file> <prefs file> <server> <token> ghi <body JSON> | giai
// "ghi" records the return of the body through the returns kept on disk and prints "R <kind>";
// "giai" finds out the returns kept, as a start does, and prints "K <return number>" for each
// recorded one, then "R <count>".
#include "api/pos_api.h"
#include "con_quay.h"
#include "db/app_db.h"
#include "payment/tra_hang_cho.h"

namespace {

using con_quay::in;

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

int main(int argc, char** argv) { return con_quay::chayCon(argc, argv, chay); }
