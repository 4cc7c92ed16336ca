// BepBan: the kitchen prints on their way ("bep.dang_in", db/kho_viec). A print is written into
// its store's file, in hand, before its bytes leave. While its screen is shown its outcome is
// applied at once and it leaves the file; when the screen went first (a sign-out, a sign-in as
// another user, a store switch, a refused session), its outcome is written into its own store's
// file and the next screen of that store applies it to the restored tables, so the lines it
// printed are never printed again and those that failed keep their failure record. A print a
// killed run left without an outcome may be in the kitchen: it is recorded as not confirmed.
#include <QCoro/QCoroSignal>
#include <QPointer>

#include "base/chay_nen.h"
#include "base/notifier.h"
#include "db/app_db.h"
#include "kitchen/bep_ban.h"

namespace {

QString chu(const Json& o, const char* k) {
  return o.contains(k) && o[k].is_string() ? QString::fromStdString(o[k].get<std::string>()) : QString();
}

Json mang(const QStringList& ds) {
  Json a = Json::array();
  for (const QString& x : ds) a.push_back(x.toStdString());
  return a;
}

QStringList docMang(const Json& o, const char* k) {
  QStringList out;
  if (o.contains(k) && o[k].is_array())
    for (const Json& x : o[k])
      if (x.is_string()) out << QString::fromStdString(x.get<std::string>());
  return out;
}

// Raised when a print whose screen went is out of hand (its outcome on disk).
Notifier& xongViec() {
  static auto* const n = new Notifier();
  return *n;
}

}  // namespace

Json BepBan::goiDangIn(const QList<ViecInBep>& ds) {
  return kho_viec::goiDs(ds, [](const ViecInBep& v, Json& o) {
    o["id"] = v.req.toStdString();
    o["ban"] = v.ban;
    o["uids"] = mang(v.uids);
    o["xong"] = v.xong;
    if (v.xong) {
      Json daIn = Json::object();
      for (auto it = v.daIn.cbegin(); it != v.daIn.cend(); ++it) daIn[it.key().toStdString()] = it.value();
      o["da_in"] = daIn;
      o["uids_loi"] = mang(v.uidsLoi);
      o["loi"] = v.loi.toStdString();
      o["khong_ro"] = v.khongRo;
      o["phuc_vu"] = v.phucVu;
    }
    if (v.nhanVien) o["nv"] = v.nhanVien->toStdString();
    if (v.webOrderId) o["wo"] = *v.webOrderId;
  });
}

QList<ViecInBep> BepBan::docDangIn(const Json& a) {
  return kho_viec::docDs<ViecInBep>(a, [](const Json& o) -> std::optional<ViecInBep> {
    ViecInBep v;
    v.req = chu(o, "id");
    if (v.req.isEmpty() || !o.contains("ban") || !o["ban"].is_number_integer()) return std::nullopt;
    v.ban = o["ban"].get<qint64>();
    v.uids = docMang(o, "uids");
    v.xong = o.value("xong", Json(false)).is_boolean() && o["xong"].get<bool>();
    if (o.contains("da_in") && o["da_in"].is_object())
      for (const auto& [k, n] : o["da_in"].items())
        if (n.is_number_integer()) v.daIn.insert(QString::fromStdString(k), n.get<qint64>());
    v.uidsLoi = docMang(o, "uids_loi");
    v.loi = chu(o, "loi");
    v.khongRo = o.contains("khong_ro") && o["khong_ro"].is_boolean() && o["khong_ro"].get<bool>();
    v.phucVu = o.contains("phuc_vu") && o["phuc_vu"].is_boolean() && o["phuc_vu"].get<bool>();
    if (o.contains("nv") && o["nv"].is_string()) v.nhanVien = chu(o, "nv");
    if (o.contains("wo") && o["wo"].is_number_integer()) v.webOrderId = o["wo"].get<qint64>();
    return v;
  });
}

QList<BepBan*>& BepBan::cacBep() {
  static auto* const ds = new QList<BepBan*>();
  return *ds;
}

QCoro::Task<> BepBan::ghiDangIn(std::shared_ptr<TepViec<ViecInBep>> tep) {
  if (!tep) co_return;
  auto job = tep->ghi();
  co_await job;
}

QCoro::Task<> BepBan::ketThucSauManHinh(std::shared_ptr<TepViec<ViecInBep>> tep, ViecInBep viec, ChuBep::GhiLogIn ghiLog,
                                         Json nhatKy) {
  std::shared_ptr<AppDb> db;
  if (tep) {
    if (ViecInBep* v = tep->tim(viec.req)) *v = viec;
    else tep->ds() << viec;
    auto mo = tep->ketNoiMo();
    db = co_await mo;
  }
  if (ghiLog) ghiLog(QStringLiteral("print_kitchen"), nhatKy, db);
  if (!tep) co_return;
  auto ghi = tep->ghi();
  co_await ghi;
  // Out of hand once its outcome is on disk: a screen of its store takes it up now or at its
  // next restore.
  tep->tha(viec.req);
  xongViec().raise();
  for (BepBan* b : QList<BepBan*>(cacBep())) {
    QPointer<BepBan> k(b);
    if (k && k->dangIn_->tep() == tep && k->chu_.hien()) app::chayNen(k->apBepDaLuu());
  }
}

QCoro::Task<> BepBan::choViecKhac(qint64 ban) {
  QPointer<BepBan> self(this);
  bool coXong = false;
  for (;;) {
    auto nap = dangIn_->nap();
    if (!co_await nap || !self) co_return;
    const std::shared_ptr<TepViec<ViecInBep>> tep = dangIn_->tep();
    bool cho = false;
    coXong = false;
    for (const ViecInBep& v : tep->ds()) {
      if (v.ban != ban || cuaMinh_.contains(v.req)) continue;
      if (tep->dangLam(v.req)) cho = true;
      else coXong = true;
    }
    if (!cho) break;
    auto doi = qCoro(&xongViec(), &Notifier::changed);
    co_await doi;
    if (!self) co_return;
  }
  if (coXong) {
    auto ap = apBepDaLuu();
    co_await ap;
  }
}

QCoro::Task<> BepBan::apBepDaLuu() {
  QPointer<BepBan> self(this);
  if (!chu_.banDaNap() || !daNapLoi_) co_return;
  auto nap = dangIn_->nap();
  if (!co_await nap || !self) co_return;
  const std::shared_ptr<TepViec<ViecInBep>> tep = dangIn_->tep();
  QList<ViecInBep> ap;
  for (const ViecInBep& v : tep->ds())
    if (!tep->dangLam(v.req) && !cuaMinh_.contains(v.req)) ap << v;
  if (ap.isEmpty()) co_return;
  for (const ViecInBep& v : ap) tep->bo(v.req);
  QSet<qint64> banDoi;
  datBanGhi([&] {
    for (const ViecInBep& v : ap) {
      QList<CartLine>* live = chu_.dongSua(v.ban);
      if (!live) continue;  // the table was closed meanwhile
      banDoi.insert(v.ban);
      for (CartLine& l : *live)
        if (const auto it = v.daIn.constFind(l.uid); it != v.daIn.cend()) l.sentQty = std::min(l.qty, std::max(l.sentQty, *it));
      if (v.xong && v.phucVu) chu_.phucVu(v.ban);
    }
  });
  for (qint64 b : banDoi) chu_.luuBan(b);
  {
    auto ghi = tep->ghi();
    co_await ghi;
    if (!self) co_return;
  }
  for (const ViecInBep& v : ap) {
    if (!banDoi.contains(v.ban)) continue;
    if (!v.xong) {
      // Killed while the ticket was on its way: the kitchen may have it.
      auto rec = ghiBepLoi(v.ban, QStringLiteral("the program stopped while this ticket was printing"), v.uids, v.nhanVien,
                           v.webOrderId, true);
      co_await rec;
    } else if (!v.uidsLoi.isEmpty()) {
      auto rec = ghiBepLoi(v.ban, v.loi, v.uidsLoi, v.nhanVien, v.webOrderId, v.khongRo);
      co_await rec;
    } else {
      auto rec = ghiBepLoi(v.ban, std::nullopt, {}, v.nhanVien, v.webOrderId);
      co_await rec;
    }
    if (!self) co_return;
  }
  if (chu_.hien()) chu_.veLai();
}
