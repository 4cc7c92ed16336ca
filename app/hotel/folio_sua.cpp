/*
 * Keeps the input and checks of four folio dialogs, and runs the panel actions that open dialogs
 * and post what they close with. In the dialog states, ok() either sets loi and returns nothing,
 * or clears loi and returns the result. An action checks its preconditions, awaits its dialogs and
 * then writes through ghi() to a path from duongSua(). The panel can be destroyed while a dialog
 * is open, so the actions that use members after a dialog test a QPointer to it first.
 */
#include "hotel/folio_sua.h"

#include <cmath>

#include <QPointer>

#include "base/gioi_han.h"
#include "base/money.h"
#include "hotel/folio.h"
#include "hotel/nhan_phong.h"
#include "i18n/ngon_ngu.h"

namespace folio_sua {

std::optional<double> docSo(const QString& text) {
  // A typed number of the hotel: either sign, at most the keypad's twelve digits.
  return gioi_han::xetChu(text, gioi_han::kTien).so;
}

// Fifteen significant digits hide the binary noise of a double: 0.1 + 0.2 gives 0.3, not
// 0.30000000000000004.
QString soGon(double x) { return x == std::floor(x) ? QString::number(qint64(x)) : QString::number(x, 'g', 15); }

// Without a suggested amount the field starts empty, which ok() refuses until something is typed.
ThuTien::ThuTien(std::optional<double> goiY, const QList<PhuongThuc>& ds)
    : so(goiY ? dangTien(*goiY, 2) : QString()), phuongThuc(so_do_phong::cachChonDau(ds)) {}

// The amount is rounded before it is tested, so 0.00001 becomes 0 at four decimals and is refused
// instead of being posted as an empty payment.
std::optional<Json> ThuTien::ok() {
  std::optional<double> v = docSo(so);
  if (v) {
    try {
      v = lamTronTien(*v);
    } catch (...) {
      // An amount the rounding throws on is treated like unreadable text and gets the same
      // message.
      v.reset();
    }
  }
  if (!v || !(*v > 0)) {
    loi = QStringLiteral("Enter an amount greater than 0.");
    return std::nullopt;
  }
  loi.reset();
  return Json{{"amount", *v}, {"method", phuongThuc.toStdString()}, {"note", ghiChu.trimmed().toStdString()}};
}

// What is left to discount, as discount lines carry negative amounts. With a room price of 200, no
// giamDoan and an earlier room discount of -50, the room base is 150. For the whole bill, 200 of
// room, 80 of services and -50 of discounts leave 230.
double GiamGia::coSo() const {
  double b = 0;
  if (apDung == QLatin1String("giam_gia_phong")) {
    b = folio.tienPhong + folio.giamDoan;
    for (const PhiPhong& p : folio.dsPhi)
      if (p.loai == QLatin1String("giam_gia_phong")) b += p.tien;
  } else {
    b = folio.tienPhong + folio.tongDichVu() + folio.tongGiam();
  }
  return std::max(0.0, b);
}

// Unreadable text counts as 0, which ok() then refuses. A percentage is taken of coSo(): 12.5% of
// 99 is 12.375, rounded to 12.38.
double GiamGia::soTien() const {
  const double v = docSo(giaTri).value_or(0);
  const double raw = kieu == QLatin1String("pt") ? coSo() * v / 100.0 : v;
  return std::round(raw * 100.0) / 100.0;  // halves away from zero
}

std::optional<Json> GiamGia::ok() {
  const double v = docSo(giaTri).value_or(0);
  // The first check that fails sets the message, so the order decides what the user sees. The half
  // cent of slack is for the rounding in soTien(): 100% of a base of 10.126 gives 10.13, which
  // would otherwise be refused as larger than the base.
  if (!(v > 0)) loi = QStringLiteral("Enter the discount.");
  else if (kieu == QLatin1String("pt") && v > 100) loi = QStringLiteral("A percentage cannot be more than 100.");
  else if (soTien() > coSo() + 0.005)
    loi = ngon_ngu::tr(QStringLiteral("The discount cannot be more than {0}."), {tienHien(coSo())});
  else if (lyDo.trimmed().isEmpty()) loi = QStringLiteral("Enter a reason.");
  else loi.reset();
  if (loi) return std::nullopt;
  QString desc = lyDo.trimmed();
  // The percentage stays readable on the bill line: the reason "Regular guest" at 10 percent
  // becomes "Regular guest (10%)".
  if (kieu == QLatin1String("pt")) desc += QStringLiteral(" (") + soGon(v) + QStringLiteral("%)");
  // The price goes out positive, unlike the negative amounts of discount lines in the folio; the
  // type is what marks it as a discount.
  return Json{{"type", apDung.toStdString()}, {"desc", desc.toStdString()}, {"qty", 1}, {"price", soTien()}};
}

// The limit applies to the trimmed text and counts UTF-16 units, so an emoji may take two. An
// empty note is accepted and returned as an empty string, which callers must keep apart from the
// nullopt of a refusal.
std::optional<QString> GhiChu::ok() {
  const QString t = text.trimmed();
  if (t.size() > 500) {
    loi = QStringLiteral("A note can be at most 500 characters.");
    return std::nullopt;
  }
  loi.reset();
  return t;
}

// Starts from the surcharge already on the stay, or from 0 in money when there is none. A stored
// kind other than "pt" is shown as money.
NhanSom::NhanSom(Folio f) : folio(std::move(f)) {
  const auto& dat = folio.nhanSomDat;
  kieu = dat && dat->kieu == QLatin1String("pt") ? QStringLiteral("pt") : QStringLiteral("tien");
  gt = dat ? dangTien(dat->gt, 2) : QStringLiteral("0");
}

double NhanSom::so() const { return docSo(gt).value_or(0); }

// A percentage is taken of the day rate: 50 percent of 80 is 40. Without a day rate it comes to 0.
double NhanSom::thanhTien() const {
  return kieu == QLatin1String("pt") ? folio.giaNgay.value_or(0) * so() / 100.0 : so();
}

QString NhanSom::dongLuat() const {
  if (!folio.nhanSomLuat) return {};
  const auto& l = *folio.nhanSomLuat;
  QString v = tienHien(l.tien);
  if (l.kieu == QLatin1String("pt")) v += QStringLiteral(" (") + dangTien(l.gt.value_or(0), 2) + QStringLiteral("%)");
  return ngon_ngu::tr(QStringLiteral("By the hotel rules: {0} — tap to use"), {v});
}

void NhanSom::dungLuat() {
  if (!folio.nhanSomLuat) return;
  const auto& l = *folio.nhanSomLuat;
  kieu = l.kieu == QLatin1String("pt") ? QStringLiteral("pt") : QStringLiteral("tien");
  // A rule of some other kind has a gt that neither of the dialog's two kinds can express, so its
  // computed money amount is taken instead.
  const bool coGt = l.kieu == QLatin1String("pt") || l.kieu == QLatin1String("tien");
  gt = dangTien(coGt ? l.gt.value_or(0) : l.tien, 2);
}

std::optional<Json> NhanSom::ok() {
  // An empty field is 0; a text that does not read as a number is refused, never sent as 0.
  const std::optional<double> doc = nhan_phong::docTien(gt);
  // This parses the field again instead of calling so(), which reads bad text as 0 and would let
  // it pass as no surcharge.
  const double v = doc.value_or(-1);
  if (!doc || v < 0 || (kieu == QLatin1String("pt") && v > 100)) {
    loi = QStringLiteral("Early check-in surcharge must be 0 or more (a percentage at most 100).");
    return std::nullopt;
  }
  loi.reset();
  return Json{{"kind", kieu.toStdString()}, {"value", v}};
}

}  // namespace folio_sua

// --- the panel's actions ---------------------------------------------------------------------

namespace {

// Builds "stays/7/payment" by default, or "charges/7/void" when dau is "charges".
QString duongSua(qint64 id, const char* sau, const char* dau = "stays") {
  return QString::fromLatin1(dau) + QLatin1Char('/') + QString::number(id) + QLatin1Char('/') + QString::fromLatin1(sau);
}

}  // namespace

// A stay that is not dangO() and a "nha_hang" line get no actions. Moving is offered for "dich_vu"
// and "phu_thu" lines that are not discounts; other lines can just be voided.
QStringList FolioPhong::nutDong(const Folio& f, const PhiPhong& p) {
  if (!f.dangO() || p.loai == QLatin1String("nha_hang")) return {};
  if (!p.laGiam() && (p.loai == QLatin1String("dich_vu") || p.loai == QLatin1String("phu_thu")))
    return {QStringLiteral("Move to another room"), QStringLiteral("Void this line")};
  return {QStringLiteral("Void this line")};
}

QCoro::Task<> FolioPhong::thuTien() {
  if (!folio_ || !hop.thuTien) co_return;
  QPointer<FolioPhong> self(this);
  const QList<PhuongThuc> ds = folio_->dsPhuongThuc;
  // With nothing owed, or money to give back, no amount is suggested.
  const std::optional<double> goiY = folio_->conLai > 0 ? std::optional<double>(folio_->conLai) : std::nullopt;
  auto hopThu = hop.thuTien(ds, goiY);
  const std::optional<Json> kq = co_await std::move(hopThu);
  if (!self || !kq) co_return;
  const QString path = duongSua(stayId_, "payment");
  auto t = ghi(path, *kq);
  co_await std::move(t);
}

QCoro::Task<> FolioPhong::giamGia() {
  if (!folio_) co_return;
  QPointer<FolioPhong> self(this);
  // Checked before the dialog opens, so nobody fills in a discount that would then be refused.
  if (!folio_->quanLy) {
    auto t = baoHop(ngon_ngu::tr(QStringLiteral("Not allowed")),
                    ngon_ngu::tr(QStringLiteral("Only a manager can give a discount.")));
    co_await std::move(t);
    co_return;
  }
  if (!hop.giamGia) co_return;
  // The dialog gets a copy, so its limits stay those of one state of the bill even if folio_
  // changes while it is open.
  const Folio f = *folio_;
  auto hopGiam = hop.giamGia(f);
  const std::optional<Json> kq = co_await std::move(hopGiam);
  if (!self || !kq) co_return;
  const QString path = duongSua(stayId_, "charge");
  auto t = ghi(path, *kq);
  co_await std::move(t);
}

QList<std::pair<QString, QString>> FolioPhong::dongDoiPhong(const Folio& f, const OPhong& p) {
  // Without a finite total for the new room there is nothing to compare, and the dialog opens
  // without these rows.
  if (!p.tongSauDoi || !std::isfinite(*p.tongSauDoi)) return {};
  // Both priced to the planned check-out when the back end says so, else as counted now.
  const bool khiTra = f.tongKhiTra && std::isfinite(*f.tongKhiTra);
  const double truoc = khiTra ? *f.tongKhiTra : f.tong;
  // From 300 to 360 the difference shows as plus 60, from 300 to 240 as minus 60. The sign is
  // added by hand to the absolute amount, and within half a cent there is none.
  const double hieu = lamTron4(*p.tongSauDoi - truoc);
  const QString dau = hieu > 0.005 ? QStringLiteral("+") : hieu < -0.005 ? QStringLiteral("\u2212") : QString();
  return {{ngon_ngu::tr(khiTra ? QStringLiteral("Bill at the planned check-out") : QStringLiteral("Bill total now")), tienHien(truoc)},
          {ngon_ngu::tr(QStringLiteral("After the move to room {0}"), {p.so}), tienHien(*p.tongSauDoi)},
          {ngon_ngu::tr(QStringLiteral("Difference")), dau + tienHien(std::abs(hieu))}};
}

QCoro::Task<> FolioPhong::doiPhong() {
  if (!folio_) co_return;
  QPointer<FolioPhong> self(this);
  if (folio_->phongTrong.isEmpty()) {
    auto t = baoHop(ngon_ngu::tr(QStringLiteral("No room ready")),
                    ngon_ngu::tr(QStringLiteral("There is no vacant clean room to move to.")));
    co_await std::move(t);
    co_return;
  }
  if (!hop.chonPhong || !hop.nhapChu) co_return;
  const QString title = ngon_ngu::tr(QStringLiteral("Move from room {0} to…"), {folio_->phong});
  const QList<OPhong> ds = folio_->phongTrong;
  auto hopPhong = hop.chonPhong(title, ds, false);
  const std::optional<OPhong> p = co_await std::move(hopPhong);
  // hien_ is tested here because a second dialog follows, which must not open over a hidden panel.
  // After the last dialog the write goes ahead as long as the panel exists.
  if (!self || !p || !hien_) co_return;
  const QString title2 = ngon_ngu::tr(QStringLiteral("Move to room {0}"), {p->so});
  const QString label = QStringLiteral("Reason (optional)");
  auto hopLyDo = hop.nhapChu(title2, label, false, dongDoiPhong(*folio_, *p));
  const std::optional<QString> lyDo = co_await std::move(hopLyDo);
  if (!self || !lyDo) co_return;
  Json body = Json::object();
  body["room_id"] = p->id;
  body["reason"] = lyDo->toStdString();
  const QString path = duongSua(stayId_, "move");
  auto t = ghi(path, body);
  co_await std::move(t);
}

// phi is held by value because it is used after the dialog, when the list it came from may have
// been replaced. The path names the charge by its own id, not the stay.
QCoro::Task<> FolioPhong::huyPhi(PhiPhong phi) {
  if (!hop.nhapChu) co_return;
  QPointer<FolioPhong> self(this);
  const QString title = ngon_ngu::tr(QStringLiteral("Void \"{0}\" ({1})"), {phi.moTa, tienHien(phi.tien)});
  const QString label = QStringLiteral("Reason *");
  auto hopLyDo = hop.nhapChu(title, label, true, {});
  const std::optional<QString> lyDo = co_await std::move(hopLyDo);
  if (!self || !lyDo) co_return;
  Json body = Json::object();
  body["reason"] = lyDo->toStdString();
  const QString path = duongSua(phi.id, "void", "charges");
  auto t = ghi(path, body);
  co_await std::move(t);
}

QCoro::Task<> FolioPhong::chuyenPhi(PhiPhong phi) {
  if (!folio_) co_return;
  QPointer<FolioPhong> self(this);
  // The stay's own id is passed along so that the charge is not offered its current room as a
  // target.
  const std::optional<qint64> tru = folio_->id;
  auto doc = phongDangO(tru);
  const std::optional<QList<OPhong>> ds = co_await std::move(doc);
  // No list at all ends the action without a message here, while an empty list is explained to the
  // user below.
  if (!self || !ds || !hien_) co_return;
  if (ds->isEmpty()) {
    auto t = baoHop(ngon_ngu::tr(QStringLiteral("No other room")),
                    ngon_ngu::tr(QStringLiteral("No other room has a guest right now.")));
    co_await std::move(t);
    co_return;
  }
  if (!hop.chonPhong || !hop.nhapChu) co_return;
  const QString title = ngon_ngu::tr(QStringLiteral("Move \"{0}\" to room…"), {phi.moTa});
  const QList<OPhong> rooms = *ds;
  auto hopPhong = hop.chonPhong(title, rooms, true);
  const std::optional<OPhong> p = co_await std::move(hopPhong);
  // The charge moves to a stay, not to a room, so a picked room without a luot cannot take it.
  if (!self || !p || !p->luot || !hien_) co_return;
  const QString title2 = ngon_ngu::tr(QStringLiteral("Move \"{0}\" to room {1}"), {phi.moTa, p->so});
  const QString label = QStringLiteral("Reason *");
  auto hopLyDo = hop.nhapChu(title2, label, true, {});
  const std::optional<QString> lyDo = co_await std::move(hopLyDo);
  if (!self || !lyDo) co_return;
  Json body = Json::object();
  body["to_stay_id"] = p->luot->id;
  body["reason"] = lyDo->toStdString();
  const QString path = duongSua(phi.id, "transfer", "charges");
  ghi_phong::MoTa moTa;
  moTa.mau = ngon_ngu::goc("moving \"{0}\" from room {1} to room {2}");
  // folio_ is tested again because two dialogs have run since the check at the top; without it the
  // source room is left blank.
  moTa.thamSo = QStringList{phi.moTa, folio_ ? folio_->phong : QString(), p->so};
  auto t = ghi(path, body, std::move(moTa));
  co_await std::move(t);
}

QCoro::Task<> FolioPhong::suaGhiChu() {
  if (!folio_ || !folio_->dangO() || !hop.ghiChu) co_return;
  QPointer<FolioPhong> self(this);
  const QString cu = folio_->ghiChu;
  auto hopGhi = hop.ghiChu(cu);
  const std::optional<QString> moi = co_await std::move(hopGhi);
  // An unchanged note is not posted. A cleared one differs from cu and is sent as an empty string.
  if (!self || !moi || *moi == cu) co_return;
  Json body = Json::object();
  body["note"] = moi->toStdString();
  const QString path = duongSua(stayId_, "note");
  auto t = ghi(path, body);
  co_await std::move(t);
}

QCoro::Task<> FolioPhong::nhanSom() {
  if (!folio_ || !folio_->dangO() || !hop.nhanSom) co_return;
  QPointer<FolioPhong> self(this);
  const Folio f = *folio_;
  auto hopSom = hop.nhanSom(f);
  const std::optional<Json> kq = co_await std::move(hopSom);
  if (!self || !kq) co_return;
  const QString path = duongSua(stayId_, "early");
  auto t = ghi(path, *kq);
  co_await std::move(t);
}

// Does nothing without a transaction id or a reprint callback. No QPointer is needed, as no member
// is touched after the await.
QCoro::Task<> FolioPhong::inLai() {
  if (!folio_ || !folio_->giaoDichId || !goiLai_.inLaiHoaDon) co_return;
  const qint64 gd = *folio_->giaoDichId;
  auto t = goiLai_.inLaiHoaDon(gd);
  co_await t;
}
