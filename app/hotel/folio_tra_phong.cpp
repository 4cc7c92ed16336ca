/*
 * Holds the state of a hotel check-out and of the two pickers that feed it, apart from any widget.
 * TraPhong sums the folios once, works out change, company share and request body from the typed
 * amount on demand, and posts through the ViecTraPhong it was given or, without one, straight
 * through ghi_phong::gui. ChonCongTy finds or creates the company to bill, and ChonDoan keeps the
 * stays ticked for a group. The coroutines may outlive the object that started them, so after a
 * wait they test a QPointer before touching members. Request ids survive an open outcome, so a
 * repeat is recognised as the same work.
 */
#include "hotel/folio_tra_phong.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <QPointer>
#include <QTimer>

#include "api/loi_api.h"
#include "api/pos_api.h"
#include "base/chay_nen.h"
#include "base/gioi_han.h"
#include "base/money.h"
#include "hotel/ghi_phong.h"
#include "hotel/viec_tra_phong.h"
#include "i18n/ngon_ngu.h"

using namespace so_do_phong;

namespace {

const QString kCash = QStringLiteral("cash");

// An amount the cashier may edit: the base currency's decimals, no grouping.
QString tien(double x) { return dangTien(x, soLeGoc()); }

}  // namespace

// The email is read but not kept, as CongTy has no field for it.
CongTy CongTy::tuJson(const Json& o) {
  CongTy c;
  c.id = nguyen(g(o, "id"));
  c.ten = chu(g(o, "name"));
  c.maSoThue = chu(g(o, "tax_number"));
  c.diaChi = chu(g(o, "address"));
  (void)chu(g(o, "email"));
  c.diDong = chu(g(o, "mobile"));
  return c;
}

namespace tra_phong {

// Rounding first removes floating-point noise: 0.1 + 0.2 - 0.3 leaves about 5.6e-17, which becomes
// 0 and is not an amount. Negative values give false, so callers subtract in the direction they
// ask about.
bool tuNuaXu(double x) {
  if (!std::isfinite(x)) return false;
  return lamTron4(x) >= 0.005;
}

}  // namespace tra_phong

using tra_phong::tuNuaXu;

// --- the check-out -----------------------------------------------------------------------------

TraPhong::TraPhong(PosApi& api, QList<Folio> dsFolio, bool choIn, QObject* parent)
    : QObject(parent), api_(api), ds_(std::move(dsFolio)), choIn_(choIn), maYeuCau_(so_do_phong::maYeuCau()) {
  // The balance is summed from each folio's own balance, so a credit in one room offsets another:
  // 100 and -30 leave 70 to collect.
  double tong = 0, daTra = 0, con = 0;
  for (const Folio& f : ds_) {
    tong += f.tong;
    daTra += f.daThu;
    con += f.conLai;
  }
  tong_ = lamTron4(tong);
  daTra_ = lamTron4(daTra);
  con_ = lamTron4(con);
  // Cash when the hotel offers it, else the first method it offers.
  const QList<PhuongThuc> ds = dsPhuongThuc();
  const bool coCash = std::any_of(ds.cbegin(), ds.cend(), [](const PhuongThuc& p) { return p.ma == kCash; });
  // Groups as (coCash || ds.isEmpty()) ? kCash : first, so first() is not called on an empty list.
  phuongThuc_ = coCash || ds.isEmpty() ? kCash : ds.first().ma;
  // Needs con_ set above, because coThu() reads it. With nothing to collect the amount stays
  // empty.
  if (coThu()) dua_ = tien(con_);
}

// A group takes its methods from its first folio; the other folios are not consulted.
QList<PhuongThuc> TraPhong::dsPhuongThuc() const {
  return ds_.isEmpty() ? so_do_phong::phuongThucMacDinh() : ds_.first().dsPhuongThuc;
}

// Text that gives no number counts as 0, so the sums built on it need no case of their own.
double TraPhong::soDua() const {
  const std::optional<double> v = gioi_han::xetChu(dua_, gioi_han::kTien).so;
  return v ? lamTronTien(*v) : 0;  // as every typed amount of the hotel
}

// With 80 due and 100 typed this is 20; with 50 typed it is -30, which coThoi() reads as no
// change. When nothing is to be collected the typed amount is ignored and a credit is what goes
// back: a balance of -25 gives 25.
double TraPhong::tienThoi() const { return coThu() ? soDua() - con_ : -con_; }

// What is left for the company after the part paid now: 100 due with 40 typed leaves 60. It is 0
// when the option is off or the amount covers the balance.
double TraPhong::phanCongTy() const {
  const double dua = soDua();
  return noCongTy_ && dua < con_ ? con_ - dua : 0;
}

QString TraPhong::nhanSoTien() const {
  if (noCongTy_) return QStringLiteral("Paid now (optional)");
  return phuongThuc_ == kCash ? QStringLiteral("Cash received") : QStringLiteral("Amount");
}

void TraPhong::datDua(const QString& text) {
  dua_ = text;
  emit doi();
}

void TraPhong::chonPhuongThuc(const QString& key) {
  phuongThuc_ = key;
  // Methods other than cash may not exceed the balance, so the full balance replaces what was
  // typed, for instance a larger cash note. On the company account a typed part payment is kept.
  if (key != kCash && !noCongTy_) dua_ = tien(con_);
  emit doi();
}

void TraPhong::datIn(bool on) {
  in_ = on;
  emit doi();
}

// Switching on empties the amount, so the whole balance goes to the company unless something is
// typed; switching off puts the full balance back in place of what was typed. A missing company is
// not checked here but in kiemTra.
void TraPhong::batNoCongTy() {
  noCongTy_ = !noCongTy_;
  dua_ = noCongTy_ ? QString() : tien(con_);
  emit doi();
}

void TraPhong::datCongTy(const CongTy& c) {
  congTy_ = c;
  emit doi();
}

// The option goes with the company, since kiemTra refuses one without the other. The typed amount
// is left as it is.
void TraPhong::boCongTy() {
  congTy_.reset();
  noCongTy_ = false;
  emit doi();
}

std::optional<QString> TraPhong::kiemTra() const {
  if (noCongTy_ && !congTy_) return ngon_ngu::tr(QStringLiteral("Pick the company first."));
  const double dua = soDua();
  // The shortfall is measured with the half-cent tolerance, so 100.00 typed against a balance of
  // 100.004 passes.
  if (!noCongTy_ && coThu() && tuNuaXu(con_ - dua))
    return ngon_ngu::tr(QStringLiteral("Collect the full balance (")) + tienHien(con_) +
           ngon_ngu::tr(QStringLiteral("). For split payments use \"Take payment\" first."));
  // Only a balance to collect takes a payment, so only then can its method refuse the amount.
  if (coThu() && phuongThuc_ != kCash && tuNuaXu(dua - con_))
    return ngon_ngu::tr(QStringLiteral("Only cash can be more than the balance (change)."));
  return std::nullopt;
}

QStringList TraPhong::duongDan() const {
  if (doan()) return {QStringLiteral("checkout-group")};
  // An empty list gives id 0 instead of calling first() on nothing.
  return {QStringLiteral("stays"), QString::number(ds_.isEmpty() ? 0 : ds_.first().id), QStringLiteral("checkout")};
}

Json TraPhong::than() const {
  Json b = Json::object();
  b["req_id"] = maYeuCau_.toStdString();
  // The group path names no stay, so the ids travel in the body; a single stay is already named in
  // its path.
  if (doan()) {
    Json ids = Json::array();
    for (const Folio& f : ds_) ids.push_back(f.id);
    b["stay_ids"] = ids;
  }
  b["balance_seen"] = con_;
  Json payments = Json::array();
  const double dua = soDua();
  // The array stays empty when nothing is due, or when the company takes it all. Cash goes out as
  // handed over, change included: 100 given for 80 is sent as 100, and ghi_phong::tienKet counts
  // it as 80.
  if (coThu() && (!noCongTy_ || tuNuaXu(dua)))
    payments.push_back({{"method", phuongThuc_.toStdString()}, {"amount", dua}});
  b["payments"] = payments;
  // Sent whenever a company is picked, even when the balance is paid now and not put on its
  // account.
  if (congTy_) b["contact_id"] = congTy_->id;
  if (noCongTy_) b["on_account"] = true;
  return b;
}

// A success leaves dangGui_ set, so the same object cannot post a second time and choDong() stays
// false; a failure clears it for another try. None is also returned, without loi_ being set, when
// a call is already running or the dialog closed during a wait.
QCoro::Task<std::optional<Json>> TraPhong::gui() {
  if (dangGui_) co_return std::nullopt;
  // Checked before dangGui_ is set, so a refused entry leaves the form usable.
  if (const std::optional<QString> bad = kiemTra()) {
    loi_ = *bad;
    emit doi();
    co_return std::nullopt;
  }
  QPointer<TraPhong> self(this);
  dangGui_ = true;
  loi_.reset();
  emit doi();
  // The job list can be destroyed during a wait as well, so it is held weakly and tested again
  // after the lookup.
  QPointer<ViecTraPhong> viec(viec_);
  bool khongLuu = false;
  ghi_phong::KetQua::Ket ket = ghi_phong::KetQua::Ket::chuaRo;
  std::exception_ptr loi;
  Json d;
  if (viec) {
    QList<qint64> ids;
    QStringList rooms;
    for (const Folio& f : ds_) {
      ids << f.id;
      rooms << f.phong;
    }
    // An open check-out of the same stays: this one goes under its id, so it is made once.
    auto cho = viec->maCho(ids);
    const std::optional<QString> ma = co_await cho;
    // Closing the dialog during the lookup stops here, before anything is sent.
    if (!self || daDong_ || !viec) co_return std::nullopt;
    // Has to come before than(), which copies maYeuCau_ into the body; otherwise the job and its
    // body would carry different ids.
    if (ma) maYeuCau_ = *ma;
    ViecTraPhong::Viec v;
    v.req = maYeuCau_;
    v.duong = duongDan();
    v.than = than();
    v.stayIds = ids;
    v.phong = rooms;
    v.in = in_ && choIn_;
    // The lambda holds the QPointer by value, so it can still be called after this object is gone
    // and then answers false.
    auto send = viec->gui(api_, std::move(v), [self] { return self && !self->daDong_; });
    const ViecTraPhong::KetQua r = co_await send;
    // Whatever is neither done nor refused counts as open, so an uncertain result is not shown as
    // a refusal.
    ket = r.ket == ViecTraPhong::Ket::xong     ? ghi_phong::KetQua::Ket::xong
          : r.ket == ViecTraPhong::Ket::tuChoi ? ghi_phong::KetQua::Ket::tuChoi
                                               : ghi_phong::KetQua::Ket::chuaRo;
    d = r.viec.ketQua;
    loi = r.loi;
    khongLuu = r.khongLuu;
  } else {
    auto post = ghi_phong::gui(api_, duongDan(), than());
    const ghi_phong::KetQua r = co_await post;
    ket = r.ket;
    d = r.data;
    loi = r.loi;
  }
  if (!self || daDong_) co_return std::nullopt;
  if (ket != ghi_phong::KetQua::Ket::xong) {
    dangGui_ = false;
    // The disk failure is tested first because its message says that nothing was sent, which
    // neither of the others does. maYeuCau_ is left unchanged, so the next press goes out under
    // the same id.
    loi_ = khongLuu                                ? ngon_ngu::tr(loiKhongLuu())
           : ket == ghi_phong::KetQua::Ket::tuChoi ? loi_api::loiDeHieu(loi).thongBao()
                                                   : ngon_ngu::tr(loiChuaRo());
    emit doi();
    co_return std::nullopt;
  }
  // Data that is not an object is replaced by an empty one, so that the two keys below can be set.
  Json kq = d.is_object() ? d : Json::object();
  kq["print"] = in_ && choIn_;
  kq["req_id"] = maYeuCau_.toStdString();
  co_return kq;
}

// --- the company picker ------------------------------------------------------------------------

ChonCongTy::ChonCongTy(PosApi& api, QObject* parent) : QObject(parent), api_(api), hen_(new QTimer(this)) {
  hen_->setSingleShot(true);
  connect(hen_, &QTimer::timeout, this, [this] { app::chayNen(tai()); });
}

ChonCongTy::~ChonCongTy() = default;

void ChonCongTy::doiTim(const QString& text) {
  tim = text;
  // Starting a running QTimer restarts it: with treMs at 300, keystrokes 100 ms apart lead to one
  // search, 300 ms after the last.
  hen_->start(treMs);
}

QCoro::Task<> ChonCongTy::tai() {
  QPointer<ChonCongTy> self(this);
  const int luot = ++luot_;
  dangTai_ = true;
  loi_.reset();
  emit doi();
  std::exception_ptr loi;
  QList<CongTy> ds;
  try {
    auto get = api_.layPhong({QStringLiteral("companies")}, {{QStringLiteral("q"), tim.trimmed()}});
    const Json d = co_await get;
    // Parsed into a local list inside the try, so one unreadable entry fails the whole search
    // instead of showing half a list.
    for (const Json& c : so_do_phong::ds(g(d, "companies"), "companies")) ds.append(CongTy::tuJson(c));
  } catch (...) {
    loi = std::current_exception();
  }
  // An overtaken search leaves without clearing dangTai_, because the newer one is still loading
  // and clears it itself. If search 2 starts while 1 waits, 1 finds luot_ at 2 and drops its
  // answer or its error.
  if (!self || daDong_ || luot != luot_) co_return;
  // On failure ds_ keeps the previous results beside the message.
  if (loi) loi_ = loi_api::loiDeHieu(loi).thongBao();
  else ds_ = std::move(ds);
  dangTai_ = false;
  emit doi();
}

void ChonCongTy::moTaoMoi() {
  taoMoi_ = true;
  loi_.reset();
  // The text searched for becomes the first proposal for the name.
  ten = tim.trimmed();
  emit doi();
}

void ChonCongTy::quayLai() {
  taoMoi_ = false;
  loi_.reset();
  emit doi();
}

// Trimming also serves the comparison in luu(): a stray space at the end of a field does not turn
// a retry into a new creation.
Json ChonCongTy::thanLuu() const {
  return {{"name", ten.trimmed().toStdString()},           {"tax_number", maSoThue.trimmed().toStdString()},
          {"address", diaChi.trimmed().toStdString()},     {"email", email.trimmed().toStdString()},
          {"mobile", diDong.trimmed().toStdString()}};
}

QCoro::Task<std::optional<CongTy>> ChonCongTy::luu() {
  if (dangLuu_) co_return std::nullopt;
  if (ten.trimmed().isEmpty()) {
    loi_ = ngon_ngu::tr(QStringLiteral("Enter the company name."));
    emit doi();
    co_return std::nullopt;
  }
  QPointer<ChonCongTy> self(this);
  // Taken once before the wait, since the form's fields are public and may change meanwhile;
  // thanCho_ must record what was sent.
  const Json noiDung = thanLuu();
  // A new id for each attempt, except the identical retry of one that may have reached the
  // server: the back end then answers it once.
  if (!thanCho_ || *thanCho_ != noiDung) maLuu_ = so_do_phong::maYeuCau();
  // Set again below only if this attempt, too, ends open.
  thanCho_.reset();
  Json body = Json::object();
  body["req_id"] = maLuu_.toStdString();
  for (const auto& [k, v] : noiDung.items()) body[k] = v;
  dangLuu_ = true;
  loi_.reset();
  emit doi();
  auto post = ghi_phong::gui(api_, {QStringLiteral("companies")}, body);
  const ghi_phong::KetQua r = co_await post;
  // Only destruction stops it here, not daDong_: a company created after the close is still
  // returned to the caller.
  if (!self) co_return std::nullopt;
  std::exception_ptr loi = r.loi;
  std::optional<CongTy> c;
  if (r.xong()) {
    const Json& o = g(r.data, "company");
    if (o.is_object()) c = CongTy::tuJson(o);
    else loi = std::make_exception_ptr(FormatException("the company is not an object"));
  }
  if (!c) {
    // An open outcome: the same form saved again goes under the same id.
    if (r.ket == ghi_phong::KetQua::Ket::chuaRo) thanCho_ = noiDung;
    if (daDong_) co_return std::nullopt;
    dangLuu_ = false;
    loi_ = r.ket == ghi_phong::KetQua::Ket::chuaRo
               ? ngon_ngu::tr(QStringLiteral("The server did not answer, so it is not known yet whether the company was saved. Save again: it is made only once."))
               : loi_api::loiDeHieu(loi).thongBao();
    emit doi();
    co_return std::nullopt;
  }
  // dangLuu_ stays set after a success, so a further luu() returns none instead of creating the
  // company again.
  co_return c;
}

// --- the group picker --------------------------------------------------------------------------

ChonDoan::ChonDoan(QList<OPhong> dsPhong, qint64 stayId, std::optional<qint64> donId)
    : ds_(std::move(dsPhong)), stayId_(stayId), donId_(donId) {
  // The current stay is ticked first and bam() cannot remove it, so duocTiep() needs at least one
  // other stay.
  chon_.append(stayId_);
  if (donId_)
    for (const OPhong& p : ds_)
      if (cungDon(p) && !chon_.contains(p.luot->id)) chon_.append(p.luot->id);
}

// The current stay itself is excluded. When it has no booking nothing matches, since donId_ is
// tested before it is compared. A true result also proves p.luot is set, which the constructor
// relies on.
bool ChonDoan::cungDon(const OPhong& p) const {
  return p.luot && p.luot->id != stayId_ && donId_ && p.luot->donId == donId_;
}

QList<OPhong> ChonDoan::thuTu() const {
  auto hang = [&](const OPhong& p) { return p.luot && p.luot->id == stayId_ ? 0 : cungDon(p) ? 1 : 2; };
  QList<OPhong> out = ds_;
  // Numbers compare as text, so "10" comes before "9"; the stable sort keeps rooms with equal
  // numbers in their incoming order.
  std::stable_sort(out.begin(), out.end(), [&](const OPhong& a, const OPhong& b) {
    const int ha = hang(a), hb = hang(b);
    if (ha != hb) return ha < hb;
    return a.so < b.so;
  });
  return out;
}

void ChonDoan::bam(qint64 stayId) {
  if (stayId == stayId_) return;
  if (chon_.contains(stayId)) chon_.removeAll(stayId);
  else chon_.append(stayId);
}

// A missing balance counts as 0 and a credit lowers the sum. A ticked id with no room in the list
// adds nothing.
double ChonDoan::tongCon() const {
  double t = 0;
  for (const OPhong& p : ds_)
    if (p.luot && chon_.contains(p.luot->id)) t += p.luot->conLai.value_or(0);
  return t;
}
