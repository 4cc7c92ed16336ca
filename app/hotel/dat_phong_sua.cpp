/*
 * Checks the input of the booking sub-dialogs and builds their JSON bodies. Each state is built
 * from a record that is already loaded and keeps what was typed as raw text until ok() trims or
 * parses it. Where ok() has several checks, it stops at the first that fails, so one message is
 * shown at a time.
 */
#include "hotel/dat_phong_sua.h"

#include <algorithm>

#include "hotel/dat_phong.h"
#include "hotel/nhan_phong.h"

using so_do_phong::gioMayChu;

namespace {

// One day in seconds, the unit addSecs takes.
constexpr qint64 kNgaySua = 86400;

std::string chuSua(const QString& t) { return t.toStdString(); }

// Surrounding blanks are allowed: " 3 " gives 3, while "", "2.5" and "abc" give macDinh.
qint64 nguyenSua(const QString& t, qint64 macDinh) {
  bool ok = false;
  const qint64 v = t.trimmed().toLongLong(&ok);
  return ok ? v : macDinh;
}

}  // namespace

namespace dat_phong {

std::pair<QDate, QDate> khoangNgay(const QDateTime& luc, const QDateTime& now) {
  // With now at 10 May, a field showing 3 May starts the range on 3 May, so its own day stays
  // pickable; one showing 12 May starts it on 9 May.
  const QDate dau = luc < now ? luc.date() : now.addSecs(-kNgaySua).date();
  return {dau, now.addSecs(730 * kNgaySua).date()};
}

QDateTime ghepNgayGio(const QDate& ngay, const std::optional<QTime>& gio, const QDateTime& luc) {
  const QTime t = gio.value_or(luc.time());
  // With no picked time, 12 May and a luc of 14:35:20 give 12 May 14:35:00.
  return QDateTime(ngay, QTime(t.hour(), t.minute()));
}

}  // namespace dat_phong

// ---- edit ----

HopSuaDonState::HopSuaDonState(const ChiTietDon& don, const QDateTime& now)
    : ten(don.khach),
      sdt(don.dienThoai),
      email(don.email),
      qt(don.quocTich),
      lon(QString::number(don.nguoiLon)),
      tre(QString::number(don.treEm)),
      ghiChu(don.ghiChu),
      giam(don.giamDoan ? dat_phong::soLuong(*don.giamDoan) : QString()),
      quanLy_(don.quanLy) {
  // An arrival without a readable time falls back to now, and a departure to one day after now,
  // not after den_.
  den_ = gioMayChu(don.denLuc).value_or(now);
  di_ = gioMayChu(don.diLuc).value_or(now.addSecs(kNgaySua));
}

void HopSuaDonState::datDen(const QDateTime& t) {
  den_ = t;
  // Equal times count as out of order too. With a departure on 12 May 12:00, an arrival moved to
  // 12 May 14:00 gives 13 May 14:00.
  if (!(di_ > den_)) di_ = den_.addSecs(kNgaySua);
}

std::optional<Json> HopSuaDonState::ok() {
  if (ten.trimmed().isEmpty()) {
    loi_ = QStringLiteral("Enter the guest name.");
    return std::nullopt;
  }
  // datDi() stores its value unchecked, so a departure picked too early is caught here.
  if (!(di_ > den_)) {
    loi_ = QStringLiteral("Check-out must be after check-in.");
    return std::nullopt;
  }
  Json b = Json::object();
  b["guest"] = chuSua(ten.trimmed());
  b["phone"] = chuSua(sdt.trimmed());
  b["email"] = chuSua(email.trimmed());
  b["nationality"] = chuSua(qt.trimmed());
  // Counts that cannot be read are sent as 1 adult and 0 children, without a message.
  b["adults"] = nguyenSua(lon, 1);
  b["children"] = nguyenSua(tre, 0);
  b["note"] = chuSua(ghiChu.trimmed());
  b["arrival"] = chuSua(dat_phong::ngayGui(den_));
  b["departure"] = chuSua(dat_phong::ngayGui(di_));
  // Sent as the typed text, also when empty, so a cleared field reaches the back end; for others
  // than managers the key is left out.
  if (quanLy_) b["group_discount"] = chuSua(giam.trimmed());
  return b;
}

// ---- cancel / no-show ----

HopHuyDonState::HopHuyDonState(const ChiTietDon& don) : duocVang_(don.duocVang), quanLy_(don.quanLy), cocGiu_(don.cocGiu) {}

QList<std::pair<QString, QString>> HopHuyDonState::dsTrangThai() const {
  QList<std::pair<QString, QString>> out{{QStringLiteral("huy"), QStringLiteral("Cancel booking")}};
  if (duocVang_) out.append({QStringLiteral("vang_mat"), QStringLiteral("Mark no-show")});
  return out;
}

QList<std::pair<QString, QString>> HopHuyDonState::dsCoc() const {
  QList<std::pair<QString, QString>> out{{QStringLiteral("giu"), QStringLiteral("Keep as fee (invoice)")}};
  if (quanLy_) out.append({QStringLiteral("hoan"), QStringLiteral("Refund to the guest")});
  return out;
}

std::optional<Json> HopHuyDonState::ok() {
  if (lyDo.trimmed().isEmpty()) {
    loi_ = QStringLiteral("Enter a reason.");
    return std::nullopt;
  }
  // coc_ has no default, so a held deposit forces a deliberate choice.
  if (coCoc() && !coc_) {
    loi_ = QStringLiteral("Choose what to do with the deposit.");
    return std::nullopt;
  }
  Json b = Json::object();
  b["status"] = chuSua(trangThai_);
  b["reason"] = chuSua(lyDo.trimmed());
  if (coc_) b["deposit"] = chuSua(*coc_);
  return b;
}

// ---- deposit ----

HopCocDatState::HopCocDatState(QList<PhuongThuc> dsCach)
    : dsCach_(std::move(dsCach)), cach_(dsCach_.isEmpty() ? QStringLiteral("cash") : dsCach_.first().ma) {}

std::optional<Json> HopCocDatState::ok() {
  const std::optional<double> tien = nhan_phong::docTien(soTien);
  // Written as !(x > 0) so that 0, negative amounts and NaN are all refused.
  if (!tien || !(*tien > 0)) {
    loi_ = QStringLiteral("Amount must be greater than 0.");
    return std::nullopt;
  }
  Json b = Json::object();
  b["amount"] = *tien;
  b["method"] = chuSua(cach_);
  return b;
}

// ---- added room ----

HopThemPhongDatState::HopThemPhongDatState(const FormDat& form) : dsHang_(form.dsHang) {
  // Preselects the first type; with no types hang_ stays none and ok() gives no body.
  if (!dsHang_.isEmpty()) hang_ = dsHang_.first().id;
}

void HopThemPhongDatState::doiNguoi(int buoc) { soNguoi_ = std::clamp(soNguoi_ + buoc, 1, 20); }

// Sets no message, unlike the other ok() methods: duocThem() tells beforehand whether a body will
// result.
std::optional<Json> HopThemPhongDatState::ok() const {
  if (!hang_) return std::nullopt;
  Json b = Json::object();
  b["room_type_id"] = *hang_;
  b["people"] = soNguoi_;
  return b;
}
