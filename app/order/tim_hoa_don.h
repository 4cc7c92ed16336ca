#pragma once
// The rules of the invoice search: how a result row reads and shows (its short date, amounts,
// status colour), the date range the pickers keep, and the note about a cut list. UI-free: the
// sales screen's "Find invoice" tab draws what these answer.
#include <optional>

#include <QDate>
#include <QDateTime>
#include <QRgb>
#include <QString>

#include "base/doc_json.h"

namespace tim_hoa_don {

// The back end lists at most this many invoices; the footer says so when that many came back.
inline constexpr int kGioiHan = 300;
inline bool coGioiHan(qsizetype soDong) { return soDong >= kGioiHan; }

// The short date of a row: the "date" text read as a date-time, "dd/MM HH:mm" when its year is
// homNay's, else "dd/MM/yy HH:mm"; a text that does not read as one comes back cut to 16
// characters.
QString ngayGon(const QString& text, const QDate& homNay);

// A date-time text of the back end ("yyyy-MM-dd HH:mm:ss", ISO 8601 with or without seconds or
// zone), or an invalid time.
QDateTime docGio(const QString& text);

// The two ends of the search; a pick never inverts them.
struct KhoangNgay {
  QDateTime tu, den;
  // A picked from date; an earlier to date moves to the same day.
  void chonTu(const QDate& ngay);
  // A picked to date; a later from date moves to it.
  void chonDen(const QDate& ngay);
};

// The dates the picker offers around now: now - 730 days to now + 1 day.
QDate ngayDau(const QDateTime& now);
QDate ngayCuoi(const QDateTime& now);

// Amounts of a row or detail (numbers or numeric text, anything else 0): man_hinh_ban::soHd.
// A text field: the text, a number written plainly, "" for anything else.
QString chu(const Json& v);
// The invoice's status.
bool daHuy(const Json& row);  // "cancelled"
// The colour of a status chip: red for "cancelled", green for "paid", amber for any other.
QRgb mauTrangThai(const QString& status);
// A payment of the detail ("amount" in the store's currency): its amount with 2 decimals; a
// payment in another currency ("currency", "currency_amount") as it was paid, the store's amount
// after it: "3.35 USD (84998.00)".
QString chuThanhToan(const Json& payment);
// A quantity as the detail shows it: a whole number without decimals (2), else the number's
// usual text (1.5).
QString chuSl(double qty);

// The amounts of an invoice detail ("invoice" and "lines"), base currency: its lines' amount,
// its discount with the promotion and the points it names apart, its surcharge (as it names
// it, else what its total holds beyond its lines, discount and VAT), VAT and total. The lines'
// amount less the three discounts, plus the surcharge and VAT, is the total.
struct TienChiTiet {
  double hang = 0;            // the lines' price x quantity (the total plus the discount less
                              // VAT and the surcharge when there are no lines)
  double giam = 0;            // order and line discounts
  std::optional<QString> km;  // the promotion's name
  double giamKm = 0;
  qint64 diem = 0;            // points redeemed
  double tienDiem = 0;
  double phuThu = 0;
  double vat = 0;
  double tong = 0;
};
TienChiTiet tienChiTiet(const Json& chiTiet);

// The status a row or detail shows: "cancelled" as it is; a "paid" sale whose "paid" is below
// its "total" (a sale on credit) as "On credit"; else the status as received.
QString trangThaiHien(const Json& row);

}  // namespace tim_hoa_don
