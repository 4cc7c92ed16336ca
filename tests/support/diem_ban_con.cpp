// A terminal that redeems or gives back the points of its table 1, for the test that kills it:
//   diem_ban_con <database file> <prefs file> <server> <token> doi <points> | hoan | giai
// The table is the open_orders row of table 1. "doi" redeems the points for its customer,
// "hoan" gives its redemption back, "giai" resolves an unsettled one as a start does. Every
// save of the table prints "G <state>" once it is on disk ("-" when settled, "none" when it
// holds no points); "R <result>" ends the run.
#include "api/pos_api.h"
#include "con_quay.h"
#include "db/app_db.h"
#include "order/ban_json.h"
#include "order/tong_don.h"
#include "payment/diem_khach.h"

namespace {

using con_quay::in;

QCoro::Task<int> chay(std::shared_ptr<AppDb> db, PosApi& api, QStringList args) {
  CacBan cac;
  {
    auto open = db->banDangMo();
    for (const OpenOrder& o : co_await open)
      if (const std::optional<Json> j = doc_json::phanTich(o.payload.toUtf8())) ban_json::dungBan(cac, o.tableNo, *j);
  }
  if (!cac.tim(1)) co_return 3;
  diem_khach::BanDiem ban;
  ban.doc = [&cac] { return cac.cua(1).diem; };
  ban.ghi = [&cac, db](std::optional<DiemDoi> d) -> QCoro::Task<bool> {
    cac.cua(1).diem = d;
    auto save = db->luuBan(1, ban_json::goiBan(cac, 1));
    co_await save;
    in(QStringLiteral("G ") + (!d ? QStringLiteral("none") : d->cho.isEmpty() ? QStringLiteral("-") : d->cho));
    co_return true;
  };
  const QString viec = args.value(0);
  if (viec == QLatin1String("doi")) {
    const DonBan& d = cac.cua(1);
    DauVaoTong v;
    v.lines = d.lines;
    const Json body = diem_khach::thanDoi(d.khachId.value_or(QString()), args.value(1).toLongLong(), TongDon::tinh(v).value().tongTruocDiem,
                                          diem_khach::maYeuCau(QDateTime::currentMSecsSinceEpoch() * 1000, 2), 1);
    auto job = diem_khach::doi(&api, ban, body, 30'000);
    const diem_khach::KetQuaDoi kq = co_await job;
    in(QStringLiteral("R %1").arg(int(kq.kieu)));
  } else if (viec == QLatin1String("hoan")) {
    auto job = diem_khach::hoan(&api, ban, 30'000);
    const auto r = co_await job;
    in(QStringLiteral("R %1").arg(int(r.first)));
  } else if (viec == QLatin1String("giai")) {
    auto job = diem_khach::giaiQuyet(&api, ban, 30'000);
    in(QStringLiteral("R %1").arg(co_await job ? 1 : 0));
  } else {
    co_return 2;
  }
  co_return 0;
}

}  // namespace

int main(int argc, char** argv) { return con_quay::chayCon(argc, argv, chay); }
