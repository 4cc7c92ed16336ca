/*
 * Holds the state of one check-in and turns it into two kinds of request: price quotes and the
 * check-in itself. Loaded options go through apTuyChon, which picks the plan and rental kind,
 * copies a booking's details and starts a quote at once; later edits that affect the price restart
 * one timer, and its expiry starts baoGia. The three request methods are coroutines, so when they
 * resume they test a QPointer and daDong_ before touching members. Views redraw on the signal doi.
 */
#include "hotel/nhan_phong.h"

#include <algorithm>
#include <cmath>

#include <QTimer>

#include "api/loi_api.h"
#include "api/pos_api.h"
#include "base/chay_nen.h"
#include "base/gioi_han.h"
#include "base/money.h"
#include "hotel/bang_phong.h"
#include "hotel/viec_ghi_phong.h"
#include "i18n/ngon_ngu.h"
#include "hotel/ghi_phong.h"

using namespace so_do_phong;

namespace nhan_phong {

std::optional<double> docTien(const QString& text) {
  const QString t = text.trimmed();
  // A blank field means no money. Returning 0 keeps an empty deposit or surcharge from being
  // refused, since the callers stop on nullopt.
  if (t.isEmpty()) return 0.0;
  const std::optional<double> x = gioi_han::xetChu(t, gioi_han::kTienCoc).so;
  if (!x) return std::nullopt;
  return lamTron4(*x);
}

}  // namespace nhan_phong

namespace {

// With 15 significant digits 1500000 is sent as "1500000"; the default precision of 6 would give
// "1.5e+06".
QString soChu(double x) { return QString::number(x, 'g', 15); }

// Shared by the quote and the check-in body, so both send the check-out time in the same form,
// with the seconds cut off.
const QString kGioPhut = QStringLiteral("yyyy-MM-dd HH:mm");

}  // namespace

NhanPhong::NhanPhong(PosApi& api, OPhong phong, std::optional<qint64> lineId, bool ep, Clock clock, QObject* parent)
    : QObject(parent),
      api_(api),
      phong_(std::move(phong)),
      lineId_(lineId),
      ep_(ep),
      clock_(std::move(clock)),
      maYeuCau_(so_do_phong::maYeuCau()) {}

// The timer is a child object that ~QObject deletes later, so dong() can still stop it here.
NhanPhong::~NhanPhong() { dong(); }

QDateTime NhanPhong::bayGio() const { return QDateTime::fromMSecsSinceEpoch(dong_ho::bayGio(clock_)); }

// Cancels a quote still waiting for its delay and sets the flag that resuming coroutines test.
// Requests under way are not cancelled: their answers leave this object alone, though options
// loaded without a line id still go into the cache.
void NhanPhong::dong() {
  daDong_ = true;
  if (hen_) hen_->stop();
}

// Without a line id, a cached copy that is still fresh is applied first and then refreshed. With a
// line id the cache is neither read nor written, because the request is then made for that one
// line while the cache is keyed by room alone.
QCoro::Task<> NhanPhong::taiTuyChon() {
  QPointer<NhanPhong> self(this);
  loi_.reset();
  emit doi();
  const QStringList path{QStringLiteral("rooms"), QString::number(phong_.id), QStringLiteral("checkin")};
  // Taken out of the members because the answer is cached even when this object is gone by then.
  // The clock is copied for the same reason, and the PosApi must outlive the call.
  PosApi& api = api_;
  const qint64 roomId = phong_.id;
  const Clock clock = clock_;
  auto now = [clock] { return QDateTime::fromMSecsSinceEpoch(dong_ho::bayGio(clock)); };
  if (!lineId_) {
    const auto it = nho_ks::tuyChonNhan().constFind(roomId);
    if (it != nho_ks::tuyChonNhan().constEnd() && nho_ks::conMoi(*it, now())) {
      apTuyChon(it->d);
      // The fresh copy in the background: no defaults, no quote, the clerk's choices kept.
      try {
        auto goi = api.layPhong(path);
        Json d = co_await goi;
        nho_ks::tuyChonNhan().insert(roomId, {d, now()});
        if (self && !self->daDong_) {
          self->tuyChon_ = std::move(d);
          emit self->doi();
        }
      } catch (...) {
        // The fresh copy failed: the cached options, shown already, stand.
      }
      co_return;
    }
  }
  try {
    PosApi::Query q;
    if (lineId_) q.append({QStringLiteral("line_id"), QString::number(*lineId_)});
    auto goi = api.layPhong(path, q);
    Json d = co_await goi;
    if (!self || self->daDong_) co_return;
    // Caught just below, so a malformed answer is shown like a failed call and does not reach the
    // cache.
    if (!d.is_object()) throw LoiDinhDang("the options are not an object");
    if (!lineId_) nho_ks::tuyChonNhan().insert(roomId, {d, now()});
    apTuyChon(std::move(d));
  } catch (...) {
    if (self && !self->daDong_) {
      self->loi_ = loi_api::loiDeHieu(std::current_exception()).thongBao();
      emit self->doi();
    }
  }
}

// Resets the choices from freshly loaded options. The first plan flagged as default wins, else the
// first in the list; a booking's own kind then replaces the plan's first kind. The closing quote
// skips the debounce, as nobody is typing yet.
void NhanPhong::apTuyChon(Json options) {
  tuyChon_ = std::move(options);
  const QList<Json> ps = plans();
  std::optional<Json> macDinh;
  for (const Json& p : ps)
    if (co(g(p, "default"))) {
      macDinh = p;
      break;
    }
  if (!macDinh && !ps.isEmpty()) macDinh = ps.first();
  ptCoc_ = cachChonDau(dsPhuongThuc(g(*tuyChon_, "methods")));
  // Must come before kieuCuaGoi(), which looks the plan up through planId_.
  planId_ = macDinh ? nguyenCo(g(*macDinh, "id")) : std::nullopt;
  const QStringList kinds = kieuCuaGoi();
  if (const std::optional<Json> b = dat()) {
    loaiThue_ = chu(g(*b, "kind"));
    ten = chu(g(*b, "guest"));
    sdt = chu(g(*b, "phone"));
    ghiChu = chu(g(*b, "note"));
    const QString n = chu(g(*b, "nationality"));
    // Keeps short codes and drops longer text: "VNM" stays, "Vietnam" leaves the field empty.
    qt = n.size() <= 3 ? n : QString();
    // Clamped before the cast to int, to the same range as doiNguoi: null gives 1, 0 becomes 1 and
    // 35 becomes 20.
    soNguoi_ = int(std::clamp<qint64>(nguyenMot(g(*b, "people")), 1, 20));
    gioRa_ = gioMayChu(chuCo(g(*b, "depart")));
  } else {
    loaiThue_ = kinds.isEmpty() ? std::nullopt : std::optional<QString>(kinds.first());
  }
  emit doi();
  app::chayNen(baoGia());
}

QList<Json> NhanPhong::plans() const {
  if (!tuyChon_) return {};
  const Json& v = g(*tuyChon_, "plans");
  QList<Json> out;
  if (v.is_array())
    for (const Json& p : v)
      if (p.is_object()) out.append(p);
  return out;
}

// Compares optionals: a plan whose id is null gives none and so cannot match the id that is set.
std::optional<Json> NhanPhong::planChon() const {
  if (!planId_) return std::nullopt;
  for (const Json& p : plans())
    if (nguyenCo(g(p, "id")) == planId_) return p;
  return std::nullopt;
}

QStringList NhanPhong::kieuCuaGoi() const {
  QStringList out;
  const std::optional<Json> p = planChon();
  if (!p) return out;
  const Json& k = g(*p, "kinds");
  if (k.is_array())
    for (const Json& x : k) out.append(chu(x));
  return out;
}

QString NhanPhong::tenKieu(const QString& key) const {
  if (tuyChon_ && g(*tuyChon_, "kinds").is_array())
    for (const Json& k : g(*tuyChon_, "kinds"))
      if (k.is_object() && chu(g(k, "key")) == key) {
        const QString l = chu(g(k, "label"));
        if (!l.isEmpty()) return l;
      }
  return key;
}

std::optional<Json> NhanPhong::dat() const {
  if (!tuyChon_) return std::nullopt;
  const Json& b = g(*tuyChon_, "booking");
  if (!b.is_object()) return std::nullopt;
  return b;
}

std::optional<Json> NhanPhong::som() const {
  if (!ketQuaGia_) return std::nullopt;
  const Json& e = g(*ketQuaGia_, "early");
  if (!e.is_object()) return std::nullopt;
  return e;
}

// The separator is a control character, so text moved from one field to the next still counts as a
// change: "ab", "c" and "a", "bc" join differently.
QString NhanPhong::duLieuGo() const {
  return QStringList{ten, sdt, qt, soGiay, coc, ghiChu}.join(QChar(0x0001));
}

std::optional<QDateTime> NhanPhong::gioRaHien() const {
  if (gioRa_) return gioRa_;
  if (!ketQuaGia_) return std::nullopt;
  return gioMayChu(chuCo(g(*ketQuaGia_, "out")));
}

bool NhanPhong::duocBuocRa() const { return gioRaHien().has_value() && loaiThue_ != QStringLiteral("qua_dem"); }

bool NhanPhong::duocNhan() const { return !plans().isEmpty() && loaiThue_.has_value(); }

// Each request takes the next number and its answer is used if that number is still current. The
// number rises before the surcharge is read, so unreadable text also retires older requests: with
// 4 under way, a bad text makes the counter 5 and answer 4 is dropped.
QCoro::Task<> NhanPhong::baoGia() {
  if (!loaiThue_ || !planId_ || daDong_) co_return;
  QPointer<NhanPhong> self(this);
  const int so = ++soLanGia_;
  const std::optional<double> early = nhan_phong::docTien(gtSom);
  if (!early) {
    // An unreadable surcharge is refused, never quoted as 0.
    ketQuaGia_.reset();
    loiGia_ = loiSom();
    // Cleared here because an older request still under way will return early and leave the flag
    // as it is.
    dangTinh_ = false;
    emit doi();
    co_return;
  }
  dangTinh_ = true;
  emit doi();
  PosApi::Query q{{QStringLiteral("room_id"), QString::number(phong_.id)},
                  {QStringLiteral("kind"), *loaiThue_},
                  {QStringLiteral("rate_plan_id"), QString::number(*planId_)},
                  {QStringLiteral("people"), QString::number(soNguoi_)},
                  {QStringLiteral("early_kind"), kieuSom_},
                  {QStringLiteral("early_value"), soChu(*early)}};
  // Sent when a check-out time is set; otherwise the answer's "out" serves as the proposal that
  // gioRaHien returns.
  if (gioRa_) q.append({QStringLiteral("out"), gioRa_->toLocalTime().toString(kGioPhut)});
  if (lineId_) q.append({QStringLiteral("line_id"), QString::number(*lineId_)});
  try {
    auto goi = api_.layPhong({QStringLiteral("quote")}, q);
    Json d = co_await goi;
    if (!self || self->daDong_ || so != self->soLanGia_) co_return;
    self->ketQuaGia_ = std::move(d);
    self->loiGia_.reset();
  } catch (...) {
    // The failure of an outdated request must not wipe the quote or the error of a newer one.
    if (!self || self->daDong_ || so != self->soLanGia_) co_return;
    self->ketQuaGia_.reset();
    self->loiGia_ = loi_api::loiDeHieu(std::current_exception()).thongBao();
  }
  self->dangTinh_ = false;
  emit self->doi();
}

// Starting a running timer begins its delay again, so a burst of changes gives one quote: with 250
// ms, changes at 0, 100 and 200 ms lead to a single request at about 450 ms.
void NhanPhong::doiThu() {
  if (daDong_) return;
  if (!hen_) {
    hen_ = new QTimer(this);
    hen_->setSingleShot(true);
    connect(hen_, &QTimer::timeout, this, [this] { app::chayNen(baoGia()); });
  }
  hen_->start(treGiaMs);
}

void NhanPhong::chonKieu(const QString& kieu) {
  loaiThue_ = kieu;
  // The time was set for the former kind; without it the next quote proposes one for the new kind.
  gioRa_.reset();
  emit doi();
  doiThu();
}

// Keeps the rental kind if the new plan offers it, else takes that plan's first. A plan with no
// kinds leaves none chosen, so baoGia sends nothing and duocNhan is false.
void NhanPhong::chonGoi(qint64 planId) {
  planId_ = planId;
  const QStringList kinds = kieuCuaGoi();
  if (!loaiThue_ || !kinds.contains(*loaiThue_))
    loaiThue_ = kinds.isEmpty() ? std::nullopt : std::optional<QString>(kinds.first());
  gioRa_.reset();
  emit doi();
  doiThu();
}

// A step outside 1 to 20 is ignored, not clamped, so it causes neither a redraw nor a quote.
void NhanPhong::doiNguoi(int buoc) {
  const int n = soNguoi_ + buoc;
  if (n < 1 || n > 20) return;
  soNguoi_ = n;
  emit doi();
  doiThu();
}

void NhanPhong::chonKieuSom(const QString& kieu) {
  kieuSom_ = kieu == QLatin1String("pt") ? kieu : QStringLiteral("tien");
  emit doi();
  doiThu();
}

void NhanPhong::doiGtSom(const QString& text) {
  gtSom = text;
  doiThu();
}

// Copies the quoted policy into the clerk's own fields. For "pt" and "tien" the policy's value is
// used; a policy of another kind is entered as "tien" with its amount, so one with amount 50
// becomes a surcharge of 50.
void NhanPhong::apLuatSom() {
  const std::optional<Json> e = som();
  if (!e || !g(*e, "policy").is_object()) return;
  const Json& p = g(*e, "policy");
  const QString kind = chu(g(p, "kind"));
  kieuSom_ = kind == QLatin1String("pt") ? QStringLiteral("pt") : QStringLiteral("tien");
  const double v = (kind == QLatin1String("pt") || kind == QLatin1String("tien")) ? so(g(p, "value")) : so(g(p, "amount"));
  gtSom = dangTien(v, 2);
  emit doi();
  doiThu();
}

void NhanPhong::doiRa(int buoc) {
  const std::optional<QDateTime> base = gioRaHien();
  if (!base || loaiThue_ == QStringLiteral("qua_dem")) return;
  // From 14:00, a step of 2 gives 16:00 for "gio"; for other kinds it gives 14:00 two days later,
  // since addDays keeps the clock time.
  const QDateTime moi = loaiThue_ == QStringLiteral("gio") ? base->addSecs(3600LL * buoc) : base->addDays(buoc);
  if (moi <= bayGio()) return;
  gioRa_ = moi;
  emit doi();
  doiThu();
}

void NhanPhong::chonGiay(const QString& loai) {
  loaiGiay_ = loaiGiay_ == loai ? QString() : loai;
  emit doi();
}

void NhanPhong::chonPtCoc(const QString& ma) {
  ptCoc_ = ma;
  emit doi();
}

Json NhanPhong::thanNhan(double tienCoc, double giaTriSom) const {
  Json b = Json::object();
  b["req_id"] = maYeuCau_.toStdString();
  b["room_id"] = phong_.id;
  b["kind"] = loaiThue_.value_or(QString()).toStdString();
  b["rate_plan_id"] = planId_.value_or(0);
  b["people"] = soNguoi_;
  b["early_kind"] = kieuSom_.toStdString();
  b["early_value"] = giaTriSom;
  if (gioRa_) b["out"] = gioRa_->toLocalTime().toString(kGioPhut).toStdString();
  b["guests"] = Json::array({Json{{"name", ten.trimmed().toStdString()},
                                  {"phone", sdt.trimmed().toStdString()},
                                  {"nationality", qt.trimmed().toUpper().toStdString()},
                                  {"doc_type", loaiGiay_.toStdString()},
                                  {"doc_no", soGiay.trimmed().toStdString()}}});
  // A check-in from a booking sends no deposit, and neither does an amount of 0; the method is
  // left out with it.
  if (!dat() && tienCoc > 0) {
    b["deposit"] = tienCoc;
    b["deposit_method"] = ptCoc_.toStdString();
  }
  b["note"] = ghiChu.trimmed().toStdString();
  if (ep_) b["force_dirty"] = true;
  if (lineId_) b["line_id"] = *lineId_;
  return b;
}

// Refusals made here set loi_ before anything is sent. dangGui_ is set before the first
// suspension, so a second press during the request returns at once.
QCoro::Task<std::optional<qint64>> NhanPhong::guiNhan() {
  if (dangGui_ || daDong_) co_return std::nullopt;
  if (ten.trimmed().isEmpty()) {
    loi_ = loiTen();
    emit doi();
    co_return std::nullopt;
  }
  const std::optional<double> tienCoc = nhan_phong::docTien(coc);
  if (!tienCoc) {
    loi_ = loiCoc();
    emit doi();
    co_return std::nullopt;
  }
  const std::optional<double> early = nhan_phong::docTien(gtSom);
  if (!early) {
    loi_ = loiSom();
    emit doi();
    co_return std::nullopt;
  }
  QPointer<NhanPhong> self(this);
  dangGui_ = true;
  loi_.reset();
  emit doi();
  ghi_phong::Giu giu;
  giu.viec = viecGhi;
  giu.moTa = {ngon_ngu::goc("the check-in of {0} in room {1}"), {ten.trimmed(), phong_.so}};
  // May be asked after this object is destroyed, hence the captured QPointer instead of this.
  giu.conXem = [self] { return self && !self->daDong_; };
  auto goi = ghi_phong::guiGiu(api_, maYeuCau_, {QStringLiteral("checkin")}, thanNhan(*tienCoc, *early), std::move(giu));
  const ghi_phong::KetQua kq = co_await goi;
  if (!self || self->daDong_) co_return std::nullopt;
  // On success dangGui_ stays true, so the check-in cannot be sent again from here and choDong
  // keeps answering false.
  if (kq.xong())
    if (const std::optional<qint64> id = doc_json::soNguyenCat(kq.data, "stay_id")) co_return id;
  self->dangGui_ = false;
  if (kq.xong())
    self->loi_ = loi_api::loiDeHieu(std::make_exception_ptr(LoiDinhDang("missing or unexpected type of stay_id"))).thongBao();
  else if (kq.ket == ghi_phong::KetQua::Ket::tuChoi)
    self->loi_ = loi_api::loiDeHieu(kq.loi).thongBao();
  // The dialog's request id stays: checking in again from it checks in once.
  else
    self->loi_ = loiChuaRo();
  emit self->doi();
  co_return std::nullopt;
}

// Refuses while a check-in is being sent or when the typed text differs from the baseline. Until
// chupGoDau has run there is no baseline and typed text does not block.
bool NhanPhong::choDong() const {
  if (dangGui_) return false;
  if (goDau_ && duLieuGo() != *goDau_) return false;
  return true;
}

void NhanPhong::chupGoDau() {
  // Taken once, after the options have loaded, so pre-filled booking text does not count as typed
  // and later calls do not move the baseline.
  if (tuyChon_ && !goDau_) goDau_ = duLieuGo();
}
