/*
 * Sends quick-add creates to the back end under a request id that is stored locally before the
 * first attempt, so that a create whose answer was lost can be repeated under the same id. khach,
 * mon and nhom build a Viec, tao stores it or finds an equal one still pending, and gui sends it
 * and settles its outcome. giaiQuyet puts what is still pending through gui again. The calls share
 * dangGui_ (ids in flight) and ketQua_ (last outcomes), and guiXong wakes those waiting on an id.
 * The store has to be loaded with nap before gui can find an entry.
 */
#include "order/viec_tao.h"

#include <QDateTime>
#include <QPointer>
#include <QUuid>
#include <QCoro/QCoroSignal>

#include "api/api_client.h"
#include "api/loi_api.h"
#include "base/chay_nen.h"
#include "base/nhat_ky_app.h"
#include "db/app_db.h"
#include "services/toan_cuc.h"

namespace {

const QString kTagTao = QStringLiteral("them");

std::string chuTao(const QString& v) { return v.toStdString(); }

// These names are the stored form of a kind: goi writes them and doc reads them back, so changing
// one makes entries already on disk unreadable.
const char* tenLoaiTao(ViecTao::Loai l) {
  switch (l) {
    case ViecTao::Loai::khach: return "khach";
    case ViecTao::Loai::mon: return "mon";
    case ViecTao::Loai::nhomKhach: return "nhom_khach";
    case ViecTao::Loai::nhomMon: return "nhom_mon";
  }
  return "khach";
}

// Inverts tenLoaiTao by trying each kind; a new kind must join this list too, or doc refuses its
// saved entries.
std::optional<ViecTao::Loai> loaiTuTen(const QString& t) {
  for (ViecTao::Loai l : {ViecTao::Loai::khach, ViecTao::Loai::mon, ViecTao::Loai::nhomKhach, ViecTao::Loai::nhomMon})
    if (t == QLatin1String(tenLoaiTao(l))) return l;
  return std::nullopt;
}

// An absent id is saved as JSON null, which keeps it apart from an id of 0.
Json soHoacNullTao(const std::optional<qint64>& v) { return v ? Json(*v) : Json(); }

QString chuLoiTao(std::exception_ptr e) { return e ? loi_api::loiDeHieu(e).toString() : QString(); }

// The separator is a control character, so field borders survive joining: "ab", "c" and "a", "bc"
// give different keys. Empty fields still hold their place.
QString ghepKhoaTao(const QStringList& phan) { return phan.join(QChar(0x1f)); }

}  // namespace

// kho_ takes db from pt_ because pt has been moved from by then; this relies on pt_ being declared
// before kho_.
ViecTao::ViecTao(PhuThuoc pt, QObject* parent)
    : QObject(parent), pt_(std::move(pt)), kho_({kKhoa, kTagTao, QStringLiteral("quick-add creates"), pt_.db}, &ViecTao::goi, &ViecTao::doc) {}

ViecTao& ViecTao::chung() {
  static ViecTao* const mot = new ViecTao({[] { return app::db(); }, [] { return app::api(); }});
  return *mot;
}

// The key uses trimmed contact fields, so a stray blank around the mobile number still matches the
// pending create; the name enters as typed. k is moved only after the key has been read from it.
ViecTao::Viec ViecTao::khach(KhachMoi k) {
  Viec v;
  v.loai = Loai::khach;
  v.ten = k.name;
  v.khoa = ghepKhoaTao({k.name, k.mobile.trimmed(), k.email.trimmed(), k.address.trimmed(), k.province.trimmed(), k.dob.trimmed(),
                 k.customerCode.trimmed(), k.groupId ? QString::number(*k.groupId) : QString()});
  v.khach = std::move(k);
  return v;
}

ViecTao::Viec ViecTao::mon(const mon_moi::GiaTri& gt, const QList<LuaChon>& nhom) {
  Viec v;
  v.loai = Loai::mon;
  v.mon = mon_moi::than(gt);
  v.ten = v.mon.name;
  v.ghiMay = mon_moi::ghiXuongMay(gt);
  v.tenNhom = mon_moi::tenNhomGhi(gt, nhom);
  const MonMoi& m = v.mon;
  // 17 significant digits keep different prices apart; with the default 6, 1234567 and 1234568
  // would both read 1.23457e+06. ghiMay and tenNhom stay out of the key: they steer only the local
  // write after success.
  v.khoa = ghepKhoaTao({m.name, QString::number(m.price, 'g', 17), m.categoryId ? QString::number(*m.categoryId) : QString(),
                 m.categoryName, m.unitId ? QString::number(*m.unitId) : QString(), QString::number(m.isService),
                 m.printerName, QString::number(m.isInactive), QString::number(m.notForSelling)});
  return v;
}

// The key is the name alone; tao compares the kind as well, so a customer group and a product
// group of the same name remain two creates.
ViecTao::Viec ViecTao::nhom(Loai loai, QString ten) {
  Viec v;
  v.loai = loai;
  v.ten = ten;
  v.khoa = std::move(ten);
  return v;
}

Json ViecTao::goi(const QList<Viec>& ds) {
  return kho_viec::goiDs(ds, [](const Viec& v, Json& o) {
    o["req"] = chuTao(v.req);
    o["loai"] = tenLoaiTao(v.loai);
    o["khoa"] = chuTao(v.khoa);
    o["ten"] = chuTao(v.ten);
    o["luc"] = v.luc;
    // Customers and products carry a body of their own; the group kinds are sent from ten and req
    // alone.
    if (v.loai == Loai::khach) {
      const KhachMoi& k = v.khach;
      o["khach"] = Json{{"name", chuTao(k.name)},         {"mobile", chuTao(k.mobile)},
                        {"email", chuTao(k.email)},       {"address", chuTao(k.address)},
                        {"province", chuTao(k.province)}, {"dob", chuTao(k.dob)},
                        {"customer_code", chuTao(k.customerCode)}, {"group_id", soHoacNullTao(k.groupId)}};
    } else if (v.loai == Loai::mon) {
      const MonMoi& m = v.mon;
      o["mon"] = Json{{"name", chuTao(m.name)},
                      {"price", m.price},
                      {"category_id", soHoacNullTao(m.categoryId)},
                      {"category_name", chuTao(m.categoryName)},
                      {"unit_id", soHoacNullTao(m.unitId)},
                      {"is_service", m.isService},
                      {"printer_name", chuTao(m.printerName)},
                      {"is_inactive", m.isInactive},
                      {"not_for_selling", m.notForSelling}};
      o["ghi_may"] = v.ghiMay;
      o["ten_nhom"] = chuTao(v.tenNhom);
    }
  });
}

QList<ViecTao::Viec> ViecTao::doc(const Json& ds) {
  return kho_viec::docDs<Viec>(ds, [](const Json& o) -> std::optional<Viec> {
    using namespace doc_json;
    Viec v;
    v.req = vanBan(o, "req").value_or(QString());
    const std::optional<Loai> loai = loaiTuTen(vanBan(o, "loai").value_or(QString()));
    // Without its id an entry could not be repeated as the same create, and without a known kind
    // there is no call to send it by.
    if (v.req.isEmpty() || !loai) return std::nullopt;
    v.loai = *loai;
    v.khoa = vanBan(o, "khoa").value_or(QString());
    v.ten = vanBan(o, "ten").value_or(QString());
    v.luc = soNguyen(o, "luc").value_or(0);
    if (v.loai == Loai::khach) {
      const Json& k = giaTri(o, "khach");
      v.khach.name = vanBan(k, "name").value_or(v.ten);
      v.khach.mobile = vanBan(k, "mobile").value_or(QString());
      v.khach.email = vanBan(k, "email").value_or(QString());
      v.khach.address = vanBan(k, "address").value_or(QString());
      v.khach.province = vanBan(k, "province").value_or(QString());
      v.khach.dob = vanBan(k, "dob").value_or(QString());
      v.khach.customerCode = vanBan(k, "customer_code").value_or(QString());
      v.khach.groupId = soNguyen(k, "group_id");
      // The body is saved without its reqId, so it is restored from req; a resend after a restart
      // then carries the id of the first attempt.
      v.khach.reqId = v.req;
    } else if (v.loai == Loai::mon) {
      const Json& m = giaTri(o, "mon");
      const std::optional<double> gia = soThuc(m, "price");
      if (!gia) return std::nullopt;  // a product without its price cannot be sent as it was
      v.mon.name = vanBan(m, "name").value_or(v.ten);
      v.mon.price = *gia;
      v.mon.categoryId = soNguyen(m, "category_id");
      v.mon.categoryName = vanBan(m, "category_name").value_or(QString());
      v.mon.unitId = soNguyen(m, "unit_id");
      v.mon.isService = bat(m, "is_service").value_or(false);
      v.mon.printerName = vanBan(m, "printer_name").value_or(QString());
      v.mon.isInactive = bat(m, "is_inactive").value_or(false);
      v.mon.notForSelling = bat(m, "not_for_selling").value_or(false);
      v.mon.reqId = v.req;
      v.ghiMay = bat(o, "ghi_may").value_or(false);
      v.tenNhom = vanBan(o, "ten_nhom").value_or(QString());
    }
    return v;
  });
}

QCoro::Task<ViecTao::KetQua> ViecTao::tao(Viec v) {
  QPointer<ViecTao> self(this);
  KetQua kq;
  kq.viec = v;
  auto nap = kho_.nap();
  const bool coNap = co_await nap;
  // The object may be destroyed while the coroutine is suspended, so self is checked after an
  // await before any member is used; kq lives in the coroutine's own frame.
  if (!self) co_return kq;
  if (!coNap) {
    kq.ket = Ket::tuChoi;
    kq.loi = std::make_exception_ptr(std::runtime_error("the local database cannot be read"));
    co_return kq;
  }
  QString req;
  // Saving the same content again while its outcome is open takes up the stored create and its id
  // instead of starting a second one. The stored body is then what gets sent.
  for (const Viec& o : kho_.ds())
    if (o.loai == v.loai && o.khoa == v.khoa) req = o.req;
  if (req.isEmpty()) {
    v.req = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Both bodies get the id whatever the kind; gui sends only the one that fits.
    v.khach.reqId = v.req;
    v.mon.reqId = v.req;
    v.luc = QDateTime::currentMSecsSinceEpoch();
    req = v.req;
    // On disk before it leaves.
    auto them = kho_.themVaGhi(v);
    const bool daGhi = co_await them;
    if (!self) co_return kq;
    // Refused before anything is sent: if the app stopped after sending an unsaved create, its id
    // would be lost and a retry would go out under a new one.
    if (!daGhi) {
      kq.ket = Ket::tuChoi;
      kq.loi = std::make_exception_ptr(std::runtime_error("the create could not be written to the local database"));
      co_return kq;
    }
  }
  co_return co_await gui(req);
}

// v and traLoi are references held across awaits; gui keeps both alive in its frame until this
// ends. No member is used after the first await, so no QPointer is needed here.
QCoro::Task<> ViecTao::ghiXuongMay(const Viec& v, const Json& traLoi) {
  // Made on the back end: it counts as saved from here on. A local write that fails is only
  // logged; the next download brings the record.
  try {
    const std::shared_ptr<AppDb> db = kho_.db();
    if (v.loai == Loai::khach) {
      const QString id = doc_json::vanBan(traLoi, "customer_id").value_or(QString());
      if (id.isEmpty()) throw LoiDinhDang("the reply has no customer_id");
      if (!db) throw std::runtime_error("no local database");
      // The local row carries the chosen category, so group promotions apply before the next
      // download.
      auto write = db->ghiKhach({CustomersCompanion::insert(id, OptText(v.khach.name), OptText(v.khach.mobile.trimmed()),
                                                            v.khach.groupId ? Cot<OptInt>(OptInt(*v.khach.groupId)) : Cot<OptInt>())});
      co_await write;
    } else if (v.loai == Loai::mon && v.ghiMay) {
      const std::optional<QString> sp = doc_json::vanBan(traLoi, "product_id");
      const std::optional<QString> bt = doc_json::vanBan(traLoi, "variation_id");
      // Both ids are required before either row is written, since the variation row names its
      // product.
      if (!sp || !bt || sp->isEmpty() || bt->isEmpty()) throw LoiDinhDang("the reply has no product_id or variation_id");
      if (!db) throw std::runtime_error("no local database");
      const QString nhom = v.tenNhom.trimmed().isEmpty() ? QStringLiteral("Other") : v.tenNhom;
      auto w1 = db->ghiSanPham({ProductsCompanion::insert(*sp, OptText(v.mon.name), OptText(nhom))});
      co_await w1;
      auto w2 = db->ghiBienThe({VariationsCompanion::insert(*bt, *sp, OptText(QStringLiteral("DUMMY")), v.mon.price)});
      co_await w2;
    }
  } catch (const std::exception& e) {
    NhatKy::w(kTagTao, QStringLiteral("quick-add %1: local write failed: ").arg(QLatin1String(tenLoaiTao(v.loai))) +
                        QString::fromUtf8(e.what()));
  }
}

QCoro::Task<ViecTao::KetQua> ViecTao::gui(QString req) {
  QPointer<ViecTao> self(this);
  // Being sent already (a start's settling, or another save): its outcome is this one's.
  while (dangGui_.contains(req)) {
    auto cho = qCoro(this, &ViecTao::guiXong);
    co_await cho;
    if (!self) co_return KetQua{};
    if (!dangGui_.contains(req) && ketQua_.contains(req)) co_return ketQua_.value(req);
  }
  KetQua kq;
  Viec* v = kho_.tim(req);
  if (!v) co_return kq;
  kq.viec = *v;
  // No await lies between the check of dangGui_ above and this insert, so two calls on one thread
  // cannot both start sending. The old outcome is cleared so that no waiter takes it for the new
  // one.
  dangGui_.insert(req);
  ketQua_.remove(req);
  // A copy, because the pointer from tim may not outlive changes to the list during the awaits
  // below.
  const Viec goc = *v;
  std::optional<Json> data;
  std::exception_ptr loi;
  bool daGui = false;  // an attempt left: without an answer, something may have been made
  bool mo = false;     // a repeat refused as a session: the first try may have made it
  // Both tries under the session the create began with.
  QPointer<PosApi> api(pt_.api ? pt_.api() : nullptr);
  const std::optional<QString> token = api ? api->tokenHienTai() : std::nullopt;
  // Sent, and once more when the outcome is open: the same body, the same id.
  for (int lan = 0; lan < 2 && !data; ++lan) {
    // Set before the call, since a call that throws may already have reached the back end.
    if (api) daGui = true;
    loi = nullptr;
    try {
      if (!api) throw std::runtime_error("no back end");
      QCoro::Task<Json> call = goc.loai == Loai::khach  ? api->taoKhach(goc.khach, token)
                               : goc.loai == Loai::mon ? api->taoMon(goc.mon, token)
                               : goc.loai == Loai::nhomKhach ? api->taoNhomKhach(goc.ten, goc.req, token)
                                                             : api->taoNhomMon(goc.ten, goc.req, token);
      data = co_await call;
    } catch (...) {
      loi = std::current_exception();
    }
    if (!self) co_return kq;
    // A session refusal on the second try says nothing about the first. If try one timed out after
    // the record was made and try two is refused as a session, mo is true and the create stays
    // open; the same refusal on try one is final.
    mo = !data && lan == 1 && loi_api::phienBiTuChoi(loi);
    // A clear refusal, a missing back end or a cancelled call ends the tries; any other failure of
    // the first try leads to the second.
    if (!data && (loi_api::biTuChoi(loi) || !api || app::laDaHuy(loi))) break;
    if (!data && lan == 0) NhatKy::w(kTagTao, QStringLiteral("%1: outcome open, sent again: ").arg(goc.req) + chuLoiTao(loi));
  }
  if (data) {
    // The local rows are tried before the entry leaves the store, so if the app stops in between,
    // the create is still pending and is repeated under its id.
    co_await ghiXuongMay(goc, *data);
    if (!self) co_return kq;
    kq.ket = Ket::xong;
    // Groups take the name the reply gives, customers and products keep the one sent; an empty
    // name falls back to the sent one.
    kq.tenLuu = goc.loai == Loai::nhomKhach || goc.loai == Loai::nhomMon ? doc_json::vanBan(*data, "name").value_or(goc.ten) : goc.ten;
    if (kq.tenLuu.isEmpty()) kq.tenLuu = goc.ten;
    kho_.bo(req);
    auto ghi = kho_.ghi();
    co_await ghi;
  } else if ((loi_api::biTuChoi(loi) && !mo) || !daGui) {
    kq.ket = Ket::tuChoi;
    kq.loi = loi;
    kho_.bo(req);
    auto ghi = kho_.ghi();
    co_await ghi;
  } else {
    // The entry stays in the store, where giaiQuyet or an equal save through tao finds it again.
    kq.ket = Ket::chuaRo;
    kq.loi = loi;
  }
  if (!self) co_return kq;
  // The outcome must be in place and the id out of dangGui_ before the signal, because waiters
  // look at both as they wake.
  dangGui_.remove(req);
  ketQua_.insert(req, kq);
  emit guiXong(req);
  co_return kq;
}

QCoro::Task<QList<ViecTao::KetQua>> ViecTao::giaiQuyet() {
  QPointer<ViecTao> self(this);
  QList<KetQua> out;
  auto nap = kho_.nap();
  if (!co_await nap || !self) co_return out;
  // The ids are gathered first because gui removes settled entries from the list while this loop
  // runs. Those in flight are left to the call that is sending them.
  QStringList mo;
  for (const Viec& v : kho_.ds())
    if (!dangGui_.contains(v.req)) mo << v.req;
  for (const QString& req : mo) {
    auto job = gui(req);
    KetQua kq = co_await job;
    if (!self) co_return out;
    // Open outcomes are not reported; their entries remain for a later run.
    if (kq.ket != Ket::chuaRo) out << kq;
  }
  co_return out;
}

QCoro::Task<QList<ViecTao::Viec>> ViecTao::tatCa() {
  QPointer<ViecTao> self(this);
  auto nap = kho_.nap();
  // A store that cannot be read also gives an empty list, so empty does not prove that nothing is
  // pending.
  if (!co_await nap || !self) co_return QList<Viec>{};
  // A copy: co_return of a member would move it away.
  QList<Viec> out = kho_.ds();
  co_return out;
}
