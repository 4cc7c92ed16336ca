/*
 * Puts each check-out on disk before its request leaves and holds the done ones until they are
 * printed. gui writes the job and passes it to guiLai, which takes it in hand, posts it and
 * records the outcome; giaiQuyet runs guiLai over the jobs still open. Done jobs reach the caller
 * from gui, giaiQuyet or choIn, then leave through daIn or go back through deLai. kho_ holds the
 * list, trongTay_ the list each job in hand came from. The object may be gone after a co_await, so
 * self is tested before members are used again.
 */
#include "hotel/viec_tra_phong.h"

#include <stdexcept>

#include <QDateTime>
#include <QPointer>

#include "api/loi_api.h"
#include "api/pos_api.h"
#include "base/nhat_ky_app.h"
#include "db/app_db.h"
#include "hotel/ghi_phong.h"
#include "services/toan_cuc.h"

namespace {

const QString kTagTra = QStringLiteral("ks");

// Refused before it was sent: nothing was done.
ViecTraPhong::KetQua khongGui(ViecTraPhong::Viec v, const char* why) {
  ViecTraPhong::KetQua kq;
  kq.ket = ViecTraPhong::Ket::tuChoi;
  kq.viec = std::move(v);
  kq.loi = std::make_exception_ptr(std::runtime_error(why));
  // Tells this apart from a refusal by the back end, which leaves khongLuu false.
  kq.khongLuu = true;
  return kq;
}

}  // namespace

ViecTraPhong::ViecTraPhong(PhuThuoc pt, QObject* parent)
    : QObject(parent),
      pt_(std::move(pt)),
      kho_({kKhoa, kTagTra, QStringLiteral("check-out jobs"), pt_.db}, &ViecTraPhong::goi, &ViecTraPhong::doc) {}

ViecTraPhong& ViecTraPhong::chung() {
  // Allocated once and never deleted, so its destructor does not run when the process exits.
  static ViecTraPhong* const mot = new ViecTraPhong({[] { return app::db(); }, [] { return app::api(); }});
  return *mot;
}

Json ViecTraPhong::goi(const QList<Viec>& ds) {
  return viec_phong::goiDs(ds, [](const Viec& v, Json& o) {
    Json ids = Json::array();
    for (qint64 id : v.stayIds) ids.push_back(id);
    o["stay_ids"] = ids;
    Json rooms = Json::array();
    for (const QString& p : v.phong) rooms.push_back(p.toStdString());
    o["phong"] = rooms;
    o["in"] = v.in;
    o["xong"] = v.xong;
    o["ket_qua"] = v.ketQua;
  });
}

QList<ViecTraPhong::Viec> ViecTraPhong::doc(const Json& ds) {
  return viec_phong::docDs<Viec>(ds, [](const Json& o, Viec& v) {
    using namespace doc_json;
    if (const Json& ids = giaTri(o, "stay_ids"); ids.is_array())
      for (const Json& id : ids)
        if (id.is_number_integer()) v.stayIds << id.get<qint64>();
    if (const Json& rooms = giaTri(o, "phong"); rooms.is_array())
      for (const Json& p : rooms)
        if (p.is_string()) v.phong << QString::fromStdString(p.get<std::string>());
    // A missing "in" reads as true, so the invoice is still printed; a missing "xong" reads as
    // false, so the job counts as open and giaiQuyet sends it again.
    v.in = bat(o, "in").value_or(true);
    v.xong = bat(o, "xong").value_or(false);
    v.ketQua = giaTri(o, "ket_qua");
    if (v.xong && !v.ketQua.is_object()) v.ketQua = Json::object();
  });
}

QCoro::Task<std::optional<QString>> ViecTraPhong::maCho(QList<qint64> stayIds) {
  QPointer<ViecTraPhong> self(this);
  auto nap = kho_.nap();
  if (!co_await nap || !self) co_return std::nullopt;
  // The lists must be equal in order too: an open job of stays 3, 5 is not found for 5, 3.
  for (const Viec& v : kho_.ds())
    if (!v.xong && v.stayIds == stayIds) co_return v.req;
  co_return std::nullopt;
}

QCoro::Task<ViecTraPhong::KetQua> ViecTraPhong::gui(PosApi& api, Viec v, std::function<bool()> conXem) {
  QPointer<ViecTraPhong> self(this);
  lanChayNay_.insert(v.req);
  // The session it began with, also when it changes before the request leaves.
  const std::optional<QString> token = api.tokenHienTai();
  auto nap = kho_.nap();
  const bool coNap = co_await nap;
  if (!self) co_return KetQua{};
  if (!coNap) co_return khongGui(std::move(v), "the check-out could not be written to the local database");
  if (const Viec* cu = kho_.tim(v.req); cu && cu->xong) {
    // Done already (a repeat of a check-out whose answer this device holds).
    KetQua kq;
    kq.ket = Ket::xong;
    kq.viec = *cu;
    co_return kq;
  }
  // A job in hand is being sent by another call: this one sends nothing and reports it open,
  // without an error.
  if (kho_.dangLam(v.req)) co_return KetQua{Ket::chuaRo, v, {}};
  if (v.luc == 0) v.luc = QDateTime::currentMSecsSinceEpoch();
  const QString req = v.req;
  // An open job of the same id goes first, so the list holds the id once.
  kho_.bo(req);
  // On disk before it leaves.
  auto them = kho_.themVaGhi(std::move(v));
  const bool daGhi = co_await them;
  if (!self) co_return KetQua{};
  // v was moved into the store, so this refusal carries an empty job.
  if (!daGhi) co_return khongGui(Viec{}, "the check-out could not be written to the local database");
  auto send = guiLai(&api, req, false, token, std::move(conXem));
  co_return co_await send;
}

QCoro::Task<ViecTraPhong::KetQua> ViecTraPhong::guiLai(PosApi* api, QString req, bool lapLai, std::optional<QString> token,
                                                       std::function<bool()> conXem) {
  QPointer<ViecTraPhong> self(this);
  KetQua kq;
  // v points into the list, which other calls may change during a wait: it holds only up to the
  // next co_await.
  Viec* v = kho_.tim(req);
  if (!v) co_return kq;
  kq.viec = *v;
  if (!kho_.nhan(req)) co_return kq;  // in hand elsewhere: its holder tells the outcome
  // The list in force, held: the end of the work writes into the file it came from.
  const auto tep = kho_.tep();
  trongTay_.insert(req, tep);
  if (v->xong) {
    kq.ket = Ket::xong;
    co_return kq;
  }
  if (!api) {
    // Out of hand again, or no later giaiQuyet would pick the job up.
    trongTay_.remove(req);
    kho_.tha(req);
    kq.loi = std::make_exception_ptr(std::runtime_error("no back end"));
    co_return kq;
  }
  // A copy for the request, which outlives v; the job is looked up again by its id after the
  // answer.
  const Viec goc = *v;
  auto post = ghi_phong::gui(*api, goc.duong, goc.than, std::move(token), lapLai);
  const ghi_phong::KetQua r = co_await post;
  if (!self || !tep) co_return kq;
  bool boTay = false;  // done after its caller went: out of hand once on disk
  v = tep->tim(req);
  if (!v) co_return kq;
  kq.loi = r.loi;
  if (r.xong()) {
    // Done: it stays in hand until its invoice printed.
    v->xong = true;
    v->ketQua = r.data.is_object() ? r.data : Json::object();
    kq.ket = Ket::xong;
    kq.viec = *v;
    // Asked only now that the answer is in; without a conXem the caller counts as still there.
    boTay = conXem && !conXem();
  } else if (r.ket == ghi_phong::KetQua::Ket::tuChoi) {
    kq.ket = Ket::tuChoi;
    trongTay_.remove(req);
    tep->bo(req);
  } else {
    kq.ket = Ket::chuaRo;
    kq.viec = *v;
    trongTay_.remove(req);
    // Nothing is written here: the list entry has not changed and is still open.
    tep->tha(req);
    co_return kq;
  }
  auto ghi = tep->ghi();
  co_await ghi;
  // Released after the write and before the signal, so a listener that calls choIn can take the
  // job.
  if (boTay && self) {
    trongTay_.remove(req);
    tep->tha(req);
    emit coKetQua();
  }
  co_return kq;
}

QCoro::Task<QList<ViecTraPhong::KetQua>> ViecTraPhong::giaiQuyet() {
  QPointer<ViecTraPhong> self(this);
  QList<KetQua> out;
  auto nap = kho_.nap();
  if (!co_await nap || !self) co_return out;
  // The ids are collected first, because guiLai can remove jobs from the list during the loop.
  QStringList mo;
  for (const Viec& v : kho_.ds())
    if (!v.xong && !kho_.dangLam(v.req)) mo << v.req;
  for (const QString& req : mo) {
    // May be null; guiLai then leaves the job open and it is not in the results.
    PosApi* api = pt_.api ? pt_.api() : nullptr;
    auto job = guiLai(api, req, true);
    KetQua kq = co_await job;
    if (!self) co_return out;
    if (kq.ket == Ket::tuChoi)
      NhatKy::w(kTagTra, QStringLiteral("%1: a check-out kept on disk was refused, so it was not done: ").arg(req) +
                             loi_api::loiDeHieu(kq.loi).thongBao());
    if (kq.ket != Ket::chuaRo) out << kq;
  }
  co_return out;
}

QCoro::Task<QList<ViecTraPhong::Viec>> ViecTraPhong::choIn() {
  QPointer<ViecTraPhong> self(this);
  QList<Viec> out;
  auto nap = kho_.nap();
  if (!co_await nap || !self) co_return out;
  for (const Viec& v : kho_.ds())
    if (v.xong && kho_.nhan(v.req)) {
      trongTay_.insert(v.req, kho_.tep());
      out << v;
    }
  co_return out;
}

QCoro::Task<> ViecTraPhong::daIn(QString req) {
  QPointer<ViecTraPhong> self(this);
  // The list the job was taken from, which need not be the one in force now. A job not in hand is
  // looked for in the current list instead; an id found in neither changes nothing.
  std::shared_ptr<TepViec<Viec>> tep = trongTay_.take(req);
  if (!tep) {
    auto nap = kho_.nap();
    if (!co_await nap || !self) co_return;
    tep = kho_.tep();
  }
  if (!tep || !tep->tim(req)) co_return;
  tep->bo(req);
  auto ghi = tep->ghi();
  co_await ghi;
}

void ViecTraPhong::deLai(const QString& req) {
  if (const std::shared_ptr<TepViec<Viec>> tep = trongTay_.take(req)) tep->tha(req);
}

QCoro::Task<QList<ViecTraPhong::Viec>> ViecTraPhong::tatCa() {
  QPointer<ViecTraPhong> self(this);
  auto nap = kho_.nap();
  if (!co_await nap || !self) co_return QList<Viec>{};
  QList<Viec> out = kho_.ds();
  co_return out;
}
