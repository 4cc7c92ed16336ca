/*
 * Keeps each hotel write on disk around its request, so that its outcome can still be told after
 * the sending screen, the session or the run has ended. gui stores the job, sends it, then removes
 * it or records its end; giaiQuyet sends the open ones again and hands out what is to be told, and
 * daBao or deLai closes that round. Jobs being sent or told are marked in their list and held in
 * trongTay_, which keeps the list they came from. The coroutines check a QPointer after their
 * waits, since the object can go meanwhile.
 */
#include "hotel/viec_ghi_phong.h"

#include <stdexcept>

#include <QDateTime>
#include <QPointer>

#include "api/api_client.h"
#include "api/loi_api.h"
#include "api/pos_api.h"
#include "base/nhat_ky_app.h"
#include "db/app_db.h"
#include "i18n/ngon_ngu.h"
#include "services/toan_cuc.h"

namespace {

const QString kTag = QStringLiteral("ks");

// Answered as a refusal rather than as open, because the request never left and nothing can have
// been done by it.
ghi_phong::KetQua khongLuu() {
  ghi_phong::KetQua kq;
  kq.ket = ghi_phong::KetQua::Ket::tuChoi;
  kq.loi = std::make_exception_ptr(std::runtime_error("the change could not be written to the local database, so it was not sent"));
  return kq;
}

// The back end refused the session's token.
bool hetPhien(std::exception_ptr loi) { return loi_api::trangThai(loi) == 401; }

// These words are the stored form that doc reads back; changing one would make the jobs already on
// disk read as open.
const char* tenKet(ViecGhiPhong::Ket k) {
  return k == ViecGhiPhong::Ket::xong ? "xong" : k == ViecGhiPhong::Ket::tuChoi ? "tu_choi" : "cho";
}

}  // namespace

// pt_ is declared before kho_, so pt_.db is already filled when the store is built from it.
ViecGhiPhong::ViecGhiPhong(PhuThuoc pt, QObject* parent)
    : QObject(parent),
      pt_(std::move(pt)),
      kho_({kKhoa, kTag, QStringLiteral("hotel writes"), pt_.db}, &ViecGhiPhong::goi, &ViecGhiPhong::doc) {}

ViecGhiPhong& ViecGhiPhong::chung() {
  // Never deleted, so a write still waiting for its answer does not lose its object during static
  // destruction.
  static ViecGhiPhong* const mot = new ViecGhiPhong({[] { return app::db(); }, [] { return app::api(); }});
  return *mot;
}

ViecGhiPhong* ViecGhiPhong::cuaQuan() { return app::db() ? &chung() : nullptr; }

Json ViecGhiPhong::goi(const QList<Viec>& ds) {
  return viec_phong::goiDs(ds, [](const Viec& v, Json& o) {
    o["mau"] = v.moTa.mau.toStdString();
    Json ts = Json::array();
    for (const QString& t : v.moTa.thamSo) ts.push_back(t.toStdString());
    o["tham_so"] = ts;
    o["ket"] = tenKet(v.ket);
    if (v.ket == Ket::tuChoi) o["loi"] = v.loi.toStdString();
  });
}

QList<ViecGhiPhong::Viec> ViecGhiPhong::doc(const Json& ds) {
  return viec_phong::docDs<Viec>(ds, [](const Json& o, Viec& v) {
    using namespace doc_json;
    v.moTa.mau = vanBan(o, "mau").value_or(QString());
    if (const Json& ts = giaTri(o, "tham_so"); ts.is_array())
      for (const Json& t : ts)
        if (t.is_string()) v.moTa.thamSo << QString::fromStdString(t.get<std::string>());
    const QString ket = vanBan(o, "ket").value_or(QString());
    // An unknown or missing outcome reads as open, so the job is sent again under its id instead
    // of being dropped.
    v.ket = ket == QLatin1String("xong") ? Ket::xong : ket == QLatin1String("tu_choi") ? Ket::tuChoi : Ket::cho;
    v.loi = vanBan(o, "loi").value_or(QString());
  });
}

QCoro::Task<ghi_phong::KetQua> ViecGhiPhong::gui(PosApi& api, Viec v, std::optional<QString> token,
                                                 std::function<bool()> conXem) {
  using KetQua = ghi_phong::KetQua;
  QPointer<ViecGhiPhong> self(this);
  // The token is fixed before the first wait; a sign-in that happens while the list loads does not
  // change the session of this write.
  if (!token) token = api.tokenHienTai();
  // The first token stays when the same id is sent again in this run; nguon compares against it.
  if (!lanChayNay_.contains(v.req)) lanChayNay_.insert(v.req, token);
  auto nap = kho_.nap();
  const bool coNap = co_await nap;
  if (!self) co_return KetQua{};
  if (!coNap) co_return khongLuu();
  const QString req = v.req;
  if (kho_.dangLam(req)) co_return KetQua{};  // being sent by its holder: still open here
  bool lapLai = false;
  if (const Viec* cu = kho_.tim(req)) {
    if (cu->ket != Ket::cho) {
      // Its outcome came after its screen went: answered as it was, and told here.
      KetQua kq;
      kq.ket = cu->ket == Ket::xong ? KetQua::Ket::xong : KetQua::Ket::tuChoi;
      if (cu->ket == Ket::tuChoi) kq.loi = std::make_exception_ptr(std::runtime_error(cu->loi.toStdString()));
      // With its screen there the job leaves the disk at once; otherwise it stays, to be told by a
      // later settling.
      if (conXem && conXem()) {
        kho_.bo(req);
        auto ghi = kho_.ghi();
        co_await ghi;
      }
      co_return kq;
    }
    // Open: sent again as it is.
    lapLai = true;
    // A repeat without a description takes the kept one, and the time stays that of the first
    // sending.
    if (v.moTa.mau.isEmpty()) v.moTa = cu->moTa;
    v.luc = cu->luc;
  }
  if (v.luc == 0) v.luc = QDateTime::currentMSecsSinceEpoch();
  v.ket = Ket::cho;
  v.loi.clear();
  // The earlier entry goes first, so that the list holds one job per id.
  kho_.bo(req);
  // On disk before it leaves, in hand while it is sent.
  auto them = kho_.themVaGhi(v);
  const bool daGhi = co_await them;
  if (!self) co_return KetQua{};
  if (!daGhi) co_return khongLuu();
  // The list is held from here on, so the end is written where the job was stored even if another
  // store is opened during the request.
  const std::shared_ptr<TepViec<Viec>> tep = kho_.tep();
  tep->nhan(req);
  trongTay_.insert(req, tep);
  auto post = ghi_phong::gui(api, v.duong, v.than, token, lapLai);
  const KetQua r = co_await post;
  if (!self) co_return r;
  trongTay_.remove(req);
  tep->tha(req);
  // Looked up again, since the list may have changed during the wait; a job that is gone has
  // nothing left to record.
  Viec* j = tep->tim(req);
  if (!j) co_return r;
  bool deBao = false;
  if (r.ket == KetQua::Ket::xong || r.ket == KetQua::Ket::tuChoi) {
    // A 401 ends the session that sent it: its screen goes with it, so the store's next sign-in
    // tells it.
    if (conXem && conXem() && !hetPhien(r.loi)) {
      tep->bo(req);
    } else {
      // Its screen went: the outcome waits for the store's next screen.
      j->ket = r.xong() ? Ket::xong : Ket::tuChoi;
      j->loi = r.xong() ? QString() : loi_api::loiDeHieu(r.loi).thongBao();
      deBao = true;
    }
  }
  // Saves the removal or the recorded end. The signal follows only after this wait, so a screen
  // that answers it finds the outcome already written.
  auto ghi = tep->ghi();
  co_await ghi;
  if (deBao && self) emit coKetQua();
  co_return r;
}

// Works in two passes: first the open jobs are sent one after another, then the whole list is read
// for telling. With three open jobs answered done, refused and not at all, the list is saved once,
// all three are returned, and only the first two are in hand.
QCoro::Task<QList<ViecGhiPhong::Viec>> ViecGhiPhong::giaiQuyet() {
  QPointer<ViecGhiPhong> self(this);
  QList<Viec> out;
  auto nap = kho_.nap();
  if (!co_await nap || !self) co_return out;
  const std::shared_ptr<TepViec<Viec>> tep = kho_.tep();
  // Only the ids are collected, because the list can change while a request is awaited; each job
  // is looked up again before and after its sending.
  QStringList mo;
  for (const Viec& v : tep->ds())
    if (v.ket == Ket::cho && !tep->dangLam(v.req)) mo << v.req;
  bool doi = false;
  for (const QString& req : mo) {
    Viec* v = tep->tim(req);
    PosApi* api = pt_.api ? pt_.api() : nullptr;
    // A job that is gone, already in hand or without an api to send it is passed over; if still
    // stored, it stays open.
    if (!v || !api || !tep->nhan(req)) continue;
    trongTay_.insert(req, tep);
    // A copy, because the pointer v may no longer be valid once the request has been awaited.
    const Viec goc = *v;
    // Under the session of now: the store's own, signed in again.
    auto post = ghi_phong::gui(*api, goc.duong, goc.than, std::nullopt, true);
    const ghi_phong::KetQua r = co_await post;
    if (!self) co_return out;
    trongTay_.remove(req);
    tep->tha(req);
    v = tep->tim(req);
    if (!v) continue;
    if (r.xong()) {
      v->ket = Ket::xong;
      doi = true;
    } else if (r.ket == ghi_phong::KetQua::Ket::tuChoi) {
      v->ket = Ket::tuChoi;
      v->loi = loi_api::loiDeHieu(r.loi).thongBao();
      NhatKy::w(kTag, QStringLiteral("%1: a hotel write kept on disk was refused, so it was not done: ").arg(req) + v->loi);
      doi = true;
    }
  }
  if (doi) {
    auto ghi = tep->ghi();
    co_await ghi;
    if (!self) co_return out;
  }
  for (const Viec& v : tep->ds()) {
    if (tep->dangLam(v.req)) continue;
    // Taking the ended jobs in hand keeps a second settling from telling them twice. Open ones are
    // left free, so the next settling can send them again.
    if (v.ket != Ket::cho) {
      tep->nhan(v.req);
      trongTay_.insert(v.req, tep);
    }
    out << v;
  }
  co_return out;
}

// Takes the ids by value, as the list must outlive the waits. Ids not in hand are skipped, so the
// whole result of giaiQuyet can be passed: its open jobs stay on disk. Each list touched is saved
// once, however many of its jobs were told.
QCoro::Task<> ViecGhiPhong::daBao(QStringList reqs) {
  QPointer<ViecGhiPhong> self(this);
  QList<std::shared_ptr<TepViec<Viec>>> teps;
  for (const QString& req : reqs) {
    std::shared_ptr<TepViec<Viec>> tep = trongTay_.take(req);
    if (!tep) continue;
    tep->bo(req);
    if (!teps.contains(tep)) teps << tep;
  }
  for (const auto& tep : teps) {
    auto ghi = tep->ghi();
    co_await ghi;
    if (!self) co_return;
  }
}

// Releases the jobs without changing the list, so nothing needs saving and the next settling
// returns them again.
void ViecGhiPhong::deLai(const QStringList& reqs) {
  for (const QString& req : reqs)
    if (const std::shared_ptr<TepViec<Viec>> tep = trongTay_.take(req)) tep->tha(req);
}

QCoro::Task<QList<ViecGhiPhong::Viec>> ViecGhiPhong::tatCa() {
  QPointer<ViecGhiPhong> self(this);
  auto nap = kho_.nap();
  if (!co_await nap || !self) co_return QList<Viec>{};
  QList<Viec> out = kho_.ds();
  co_return out;
}

// An id this run did not send through gui counts as an earlier run's. A job sent without a token
// never counts as the present session's, even when tokenNay is none too.
ViecGhiPhong::Nguon ViecGhiPhong::nguon(const QString& req, const std::optional<QString>& tokenNay) const {
  const auto it = lanChayNay_.constFind(req);
  if (it == lanChayNay_.cend()) return Nguon::lanTruoc;
  return it.value() && it.value() == tokenNay ? Nguon::phienNay : Nguon::phienTruoc;
}

QString ViecGhiPhong::moTa(const Viec& v) {
  // Without a description the path stands in: the parts "a" and "b" give "a hotel change (a/b)".
  if (v.moTa.mau.isEmpty()) return ngon_ngu::tr(QStringLiteral("a hotel change ({0})"), {v.duong.join(QLatin1Char('/'))});
  QVariantList ts;
  for (const QString& t : v.moTa.thamSo) ts << NgonNgu::dich(t);
  return ngon_ngu::tr(v.moTa.mau, ts);
}

// One heading covers the whole list, so the jobs passed together should share the same source.
std::pair<QString, QString> ViecGhiPhong::loiBao(const QList<Viec>& ds, Nguon nguon) {
  QStringList dong;
  dong << (nguon == Nguon::lanTruoc
               ? ngon_ngu::tr(QStringLiteral("These front desk changes were sent before the program stopped:"))
           : nguon == Nguon::phienTruoc
               ? ngon_ngu::tr(QStringLiteral("These front desk changes were sent before the last sign-out or change of store:"))
               : ngon_ngu::tr(QStringLiteral("These front desk changes, whose answer had not come, are settled now:")));
  for (const Viec& v : ds) {
    const QString cai = moTa(v);
    if (v.ket == Ket::xong)
      dong << ngon_ngu::tr(QStringLiteral("• Saved: {0}."), {cai});
    else if (v.ket == Ket::tuChoi) {
      QString why = NgonNgu::dich(v.loi).trimmed();
      // Closes the reason as a sentence, since another follows it: "Room taken" becomes "Room
      // taken.", while an empty reason stays empty.
      if (!why.isEmpty() && !why.endsWith(QLatin1Char('.')) && !why.endsWith(QLatin1Char('!')) && !why.endsWith(QLatin1Char('?')))
        why += QLatin1Char('.');
      dong << ngon_ngu::tr(QStringLiteral("• Not saved: {0}. {1} Make it again if it is still needed."), {cai, why});
    }
    else
      dong << ngon_ngu::tr(QStringLiteral(
                               "• Not confirmed yet: {0}. The server has not answered; it is checked again at the next sign-in to this store, so it is never saved twice."),
                           {cai});
  }
  return {ngon_ngu::tr(QStringLiteral("Earlier front desk changes")), dong.join(QLatin1Char('\n'))};
}
