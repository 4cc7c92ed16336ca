#pragma once
// The sub-dialogs of the booking detail without widgets: the edit and the cancel / no-show of a
// booking, a deposit and an added room, and the date-time field of the booking dialogs. None of
// them talks to the back end: each checks its input and gives the request body of its write (the
// detail adds "req_id" and posts it), or sets loi and gives none.
#include <optional>
#include <utility>

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>

#include "hotel/dat_phong_ban_ghi.h"

namespace dat_phong {

// The days the date picker offers for a field showing `luc` at `now`: from the day of `luc` when
// it lies before `now`, else from yesterday; up to 730 days after today.
std::pair<QDate, QDate> khoangNgay(const QDateTime& luc, const QDateTime& now);
// The picked day with the picked time (none: the hour and minute of `luc`), seconds 0.
QDateTime ghepNgayGio(const QDate& ngay, const std::optional<QTime>& gio, const QDateTime& luc);

}  // namespace dat_phong

// Edit a booking: guest, contact, counts, dates, group discount (managers only) and note.
class HopSuaDonState {
 public:
  HopSuaDonState(const ChiTietDon& don, const QDateTime& now);

  QString ten, sdt, email, qt, lon, tre, ghiChu, giam;

  // A new arrival pushes a departure that is no longer after it to one day later.
  void datDen(const QDateTime& t);
  void datDi(const QDateTime& t) { di_ = t; }
  // The update body, or none with loi set ("Enter the guest name." before
  // "Check-out must be after check-in.").
  std::optional<Json> ok();

  const QDateTime& den() const { return den_; }
  const QDateTime& di() const { return di_; }
  bool quanLy() const { return quanLy_; }
  const std::optional<QString>& loi() const { return loi_; }

 private:
  bool quanLy_;
  QDateTime den_, di_;
  std::optional<QString> loi_;
};

// Cancel a booking or mark it a no-show, with a reason and, for a held deposit, what becomes of it.
class HopHuyDonState {
 public:
  explicit HopHuyDonState(const ChiTietDon& don);

  QString lyDo;

  // ("huy", "Cancel booking"), then ("vang_mat", "Mark no-show") when the booking allows it.
  QList<std::pair<QString, QString>> dsTrangThai() const;
  // ("giu", "Keep as fee (invoice)"), then ("hoan", "Refund to the guest") for a manager.
  QList<std::pair<QString, QString>> dsCoc() const;
  bool coCoc() const { return cocGiu_ > 0; }
  double cocGiu() const { return cocGiu_; }
  bool quanLy() const { return quanLy_; }

  void chonTrangThai(const QString& k) { trangThai_ = k; }
  void chonCoc(const QString& k) { coc_ = k; }
  // The close body, or none with loi set ("Enter a reason." before
  // "Choose what to do with the deposit.").
  std::optional<Json> ok();

  const QString& trangThai() const { return trangThai_; }
  const std::optional<QString>& coc() const { return coc_; }
  const std::optional<QString>& loi() const { return loi_; }

 private:
  bool duocVang_, quanLy_;
  double cocGiu_;
  QString trangThai_ = QStringLiteral("huy");
  std::optional<QString> coc_;
  std::optional<QString> loi_;
};

// A deposit on a booking: an amount and a payment method.
class HopCocDatState {
 public:
  explicit HopCocDatState(QList<PhuongThuc> dsCach);

  QString soTien;

  void chonCach(const QString& k) { cach_ = k; }
  // The deposit body, the amount rounded to four decimals; an amount that is empty, not a
  // number or not above 0 gives none with "Amount must be greater than 0.".
  std::optional<Json> ok();

  const QList<PhuongThuc>& dsCach() const { return dsCach_; }
  const QString& cach() const { return cach_; }
  const std::optional<QString>& loi() const { return loi_; }

 private:
  QList<PhuongThuc> dsCach_;
  QString cach_;
  std::optional<QString> loi_;
};

// A room line added to a booking: a room type and 1 to 20 guests.
class HopThemPhongDatState {
 public:
  explicit HopThemPhongDatState(const FormDat& form);

  void chonHang(std::optional<qint64> id) { hang_ = id; }
  // One guest more or fewer, kept within 1..20.
  void doiNguoi(int buoc);
  bool duocThem() const { return hang_.has_value(); }
  // The room body; none while no room type is chosen.
  std::optional<Json> ok() const;

  const QList<HangPhongDat>& dsHang() const { return dsHang_; }
  const std::optional<qint64>& hang() const { return hang_; }
  int soNguoi() const { return soNguoi_; }

 private:
  QList<HangPhongDat> dsHang_;
  std::optional<qint64> hang_;
  int soNguoi_ = 1;
};
