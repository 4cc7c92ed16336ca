// A front desk that checks a stay out, for the test that kills it:
//   tra_phong_con <database file> <prefs file> <server> <token> gui <stay id> [cash] | giai
// "gui" checks the stay out through the check-outs kept on disk, paid in cash (the balance, or
// the amount given), and
// prints "R <invoice number>" or "R loi <message>"; "giai" settles the check-outs kept, as a start
// does, and prints "K <invoice number> <change>" for each one done and not printed, then
// "R <count>".
#include "api/pos_api.h"
#include "con_quay.h"
#include "db/app_db.h"
#include "hotel/folio_tra_phong.h"
#include "hotel/viec_tra_phong.h"

namespace {

using con_quay::in;

QCoro::Task<int> chay(std::shared_ptr<AppDb> db, PosApi& api, QStringList args) {
  ViecTraPhong viec({[db] { return db; }, [&api] { return &api; }});
  if (args.value(0) == QLatin1String("gui")) {
    auto load = api.layPhong({QStringLiteral("stays"), args.value(1)});
    const Json f = co_await load;
    TraPhong t(api, {Folio::tuJson(f)});
    t.datViec(&viec);
    if (args.size() > 2) t.datDua(args.value(2));
    auto job = t.gui();
    const std::optional<Json> kq = co_await job;
    if (kq) in(QStringLiteral("R ") + QString::fromStdString(kq->value("invoice_no", std::string())));
    else in(QStringLiteral("R loi ") + t.loi().value_or(QString()));
  } else if (args.value(0) == QLatin1String("giai")) {
    auto settle = viec.giaiQuyet();
    QList<ViecTraPhong::Viec> ds;
    for (const ViecTraPhong::KetQua& kq : co_await settle)
      if (kq.ket == ViecTraPhong::Ket::xong) ds << kq.viec;
    auto cho = viec.choIn();
    ds += co_await cho;
    for (const ViecTraPhong::Viec& v : ds)
      in(QStringLiteral("K %1 %2")
             .arg(QString::fromStdString(v.ketQua.value("invoice_no", std::string())))
             .arg(v.ketQua.value("change", 0.0)));
    in(QStringLiteral("R %1").arg(ds.size()));
  } else {
    co_return 2;
  }
  co_return 0;
}

}  // namespace

int main(int argc, char** argv) { return con_quay::chayCon(argc, argv, chay); }
