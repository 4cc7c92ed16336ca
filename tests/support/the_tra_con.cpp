// A terminal that pays with a prepaid card, for the test that kills it:
//   the_tra_con <database file> <prefs file> <server> <token> tru <card> <amount> [ban] | giai
// "tru" charges the card for the amount through the payment dialog's state; once the charge is
// confirmed it prints "C <transaction id>" (with "ban", after the sale that holds it is in the
// outbox) and waits, a checkout that never ends, until it is killed; a charge not confirmed
// prints "R none". "giai" ends the kept charges as a store's start does, prints "K <what the
// cashier is told>" for each, then "R <count>".
#include <chrono>

#include <QCoro/QCoroTimer>

#include "api/pos_api.h"
#include "con_quay.h"
#include "db/app_db.h"
#include "payment/hop_thanh_toan_state.h"
#include "payment/viec_the.h"

namespace {

using con_quay::in;

QCoro::Task<int> chay(std::shared_ptr<AppDb> db, PosApi& api, QStringList args) {
  if (args.value(0) == QLatin1String("tru")) {
    VaoHopThanhToan v;
    v.tong = args.value(2).toDouble();
    v.dsTien = {QStringLiteral("USD")};
    v.coTraTruoc = true;
    v.api = &api;
    v.db = db;
    v.maHoaDon = QStringLiteral("DH.1");
    HopThanhToanState s(v);
    s.chonCach(QStringLiteral("prepaid"));
    s.maTheNhap = args.value(1);
    const HopThanhToanState::Lay lay = [&s] { return &s; };
    auto look = HopThanhToanState::traCuu(lay);
    co_await look;
    auto pay = HopThanhToanState::traBangThe(lay, false);
    const std::optional<KetQuaTra> r = co_await pay;
    if (!r || !r->truThe) {
      in(QStringLiteral("R none"));
      co_return 0;
    }
    if (args.value(3) == QLatin1String("ban")) {
      const Json sale{{"order_code", "DH.1"}, {"payments", Json::array({r->truThe->dongThanhToan()})}};
      auto queue = db->enqueue(QStringLiteral("inv-1"), QStringLiteral("invoice"), QString::fromStdString(sale.dump()), 1);
      co_await queue;
    }
    in(QStringLiteral("C %1").arg(r->truThe->maGiaoDich));
    auto hold = QCoro::sleepFor(std::chrono::hours(1));
    co_await hold;
    co_return 0;
  }
  if (args.value(0) == QLatin1String("giai")) {
    auto settle = viec_the::giaiQuyet(db, &api);
    const QList<viec_the::DaGiai> ds = co_await settle;
    for (const viec_the::DaGiai& g : ds) in(QStringLiteral("K ") + viec_the::tin(g));
    in(QStringLiteral("R %1").arg(ds.size()));
    co_return 0;
  }
  co_return 2;
}

}  // namespace

int main(int argc, char** argv) { return con_quay::chayCon(argc, argv, chay); }
