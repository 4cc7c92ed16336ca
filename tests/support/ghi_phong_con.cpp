// A front desk that sends one hotel write through the writes kept on disk, for the test that
// kills it:
//   ghi_phong_con <database file> <prefs file> <server> <token> gui <path> <body>
// "gui" keeps and sends the body (JSON, its "req_id" first) to /hotel/<path> and prints "I" once
// it is on disk and on its way, then "R xong", "R tu_choi" or "R cho" when it ends;
//   ghi_phong_con <database file> <prefs file> <server> <token> giai
// settles the writes kept, as a start does, and prints "K <req> <outcome>" for each, then "R".
#include <QTimer>

#include "api/pos_api.h"
#include "base/chay_nen.h"
#include "con_quay.h"
#include "db/app_db.h"
#include "hotel/viec_ghi_phong.h"

namespace {

using con_quay::in;

const char* tenKet(ViecGhiPhong::Ket k) {
  return k == ViecGhiPhong::Ket::xong ? "xong" : k == ViecGhiPhong::Ket::tuChoi ? "tu_choi" : "cho";
}

// "I" once the write is on disk.
QCoro::Task<> baoKhiGhi(std::shared_ptr<AppDb> db) {
  for (;;) {
    QTimer t;
    t.setSingleShot(true);
    t.start(5);
    co_await t;
    auto read = db->getSetting(ViecGhiPhong::kKhoa);
    const std::optional<QString> v = co_await read;
    if (v && v->contains(QLatin1String("\"req\""))) break;
  }
  in(QStringLiteral("I"));
}

QCoro::Task<int> chay(std::shared_ptr<AppDb> db, PosApi& api, QStringList args) {
  ViecGhiPhong viec({[db] { return db; }, [&api] { return &api; }});
  if (args.value(0) == QLatin1String("gui")) {
    ViecGhiPhong::Viec v;
    v.duong = args.value(1).split(QLatin1Char('/'));
    v.than = Json::parse(args.value(2).toStdString());
    v.req = QString::fromStdString(v.than.value("req_id", std::string()));
    v.moTa = {QStringLiteral("the write {0}"), {args.value(1)}};
    app::chayNen(baoKhiGhi(db));
    auto job = viec.gui(api, v, std::nullopt, [] { return true; });
    const ghi_phong::KetQua kq = co_await job;
    in(QStringLiteral("R ") + (kq.xong() ? "xong" : kq.ket == ghi_phong::KetQua::Ket::tuChoi ? "tu_choi" : "cho"));
  } else if (args.value(0) == QLatin1String("giai")) {
    auto settle = viec.giaiQuyet();
    const QList<ViecGhiPhong::Viec> ds = co_await settle;
    QStringList told;
    for (const ViecGhiPhong::Viec& v : ds) {
      in(QStringLiteral("K %1 %2").arg(v.req, QString::fromLatin1(tenKet(v.ket))));
      if (v.ket != ViecGhiPhong::Ket::cho) told << v.req;
    }
    auto drop = viec.daBao(told);
    co_await drop;
    in(QStringLiteral("R"));
  } else {
    co_return 2;
  }
  co_return 0;
}

}  // namespace

int main(int argc, char** argv) { return con_quay::chayCon(argc, argv, chay); }
