#pragma once
// The computations of order editing, without widgets: the store's reduction rule as a verdict,
// the tag toggle of notes, the line editor's keypad and save, the line-discount and order-level
// dialogs (discount, VAT, surcharge) as functions of their texts and the line's or order's
// values, and stopping and resuming a timed line. Every typed number goes through one lenient
// reader: a text that is not a finite decimal number ("abc", "inf", "nan", "1e999") is no
// number.
#include <optional>

#include <QDateTime>
#include <QString>
#include <QStringView>

#include "order/cart_line.h"

class CaiDatQuan;

namespace sua_don {

// ---- reading typed texts
// The trimmed text as a finite decimal number; none otherwise ("1,000" is none).
std::optional<double> docSo(const QString& text);
// The trimmed text as a whole number that fits 64 bits; none otherwise ("1.5" is none).
std::optional<qint64> docNguyen(const QString& text);
// A discount or amount field: trimmed, every "," removed, read as a number; 0 when it is none;
// raised to 0 when negative ("1,000" gives 1000).
double docGiam(const QString& text);
// The same as the value of a discount: "" is 0; a percent from 0 to 100 or an amount from 0 to
// the keypad's bound, else none (logged under noi).
std::optional<double> docGiam(const QString& text, bool phanTram, QStringView noi);
// What a typed value outside its bound is told (English; the screen translates it).
inline constexpr const char* kLoiPhanTram = "Enter a percentage from 0 to 100.";
inline constexpr const char* kLoiTien = "Enter an amount of at most 999,999,999,999.";
inline constexpr const char* kLoiSoLuong = "Enter a quantity from 1 to 9,999.";
inline constexpr const char* kLoiGia = "A price is at most 999,999,999,999.";
inline constexpr const char* kLoiQuaLon = "The amount of this order is too large.";
// The shortest text that reads back as x ("7.5", "10", "0.1").
QString soNgan(double x);
// x the way the audit log writes a stored double: a whole value with ".0" ("10.0", "7.5").
QString soLog(double x);

// ---- the reduction rule
enum class LuatBot {
  duoc,     // goes on without asking
  matKhau,  // goes on only with the approval password
  quyen,    // refused: sales assistants may not change open orders
  bep,      // refused: a sales assistant may not reduce what reached the kitchen
  han,      // refused: the time limit since the opening has passed (managers too)
};
// The verdict for a reduction touching units sent to the kitchen (daGuiBep) or on a printed
// bill (trenBill), by a manager or not, phut whole minutes after the table was opened.
LuatBot luatBotDon(const CaiDatQuan& caiDat, bool daGuiBep, bool trenBill, bool quanLy, qint64 phut);

// ---- notes
// Toggles one tag in a comma-separated note: parts trimmed, empty ones dropped; the tag's first
// occurrence removed, else the tag appended; joined with ", ".
QString batTag(const QString& text, const QString& tag);

// ---- the line editor
// One keypad key ("0".."9", "000", "⌫", "C") on the quantity text; the result keeps its first
// 4 characters.
QString phimSo(const QString& text, const QString& key);
// The minus (-1) and plus (+1) step buttons: the text as a whole number (0 when none) one
// lower while above 1, one higher up to 9999; otherwise the text unchanged.
QString buocSo(const QString& text, int huong);

// The editor's texts and what the user may edit.
struct VaoSuaDong {
  QString sl;
  QString gia;
  QString giam;
  bool phanTram = false;
  bool suaGia = true;
  bool suaGiam = true;
};
// The editor's start: quantity, unit price with 2 decimals, the discount (percentage when
// giamPt is above 0, else the discount when not 0, else empty) and its mode.
VaoSuaDong batDauSua(const CartLine& l, bool suaGia, bool suaGiam);

// What "Save" does to the line.
struct SuaDong {
  qint64 qty = 0;
  double price = 0;
  double giamPt = 0;
  double giamTien = 0;
  bool slBot = false;   // the quantity goes down
  bool slThem = false;  // the quantity goes up
  bool botGia = false;  // the price or the discount lowers what the line costs
  // For the reduction rule when slBot or botGia: the flags and the action.
  bool daGuiBep = false;
  bool trenBill = false;
  QString viec;
  // A typed value outside its bound (a quantity above 9,999, a price beyond the keypad's, a
  // discount outside 0 to 100 % or beyond the keypad's, an amount beyond the rounding): the
  // message, and the line is not changed.
  std::optional<QString> loi;
  bool canLuat() const { return slBot || botGia; }
};
// An empty or unreadable quantity keeps the line's, below 1 gives 1; a text that is no number
// keeps the line's price; an amount is limited to new quantity x new price.
SuaDong tinhSuaDong(const CartLine& l, const VaoSuaDong& v);

// ---- the line discount
// The discount amount of value v on a line amount: percent of it (v at most 100) or the amount
// (at most the line amount), rounded to 4 decimals (unrounded beyond what the rounding takes:
// the totals then refuse the order). Never throws.
double tienGiamDong(double thanhTien, double v, bool phanTram);
struct GiamDong {
  double giamPt = 0;
  double giamTien = 0;
  bool tang = false;  // raises the discount: the reduction rule asks
  std::optional<QString> loi;  // the typed value is outside its bound: nothing changes
};
GiamDong tinhGiamDong(const CartLine& l, const QString& text, bool phanTram);

// ---- order-level values
struct GiamCaDon {
  bool phanTram = true;
  double p = 0;    // stored percent (percent mode)
  double a = 0;    // stored amount (amount mode)
  double moi = 0;  // the order discount it gives now, cut to what the lines leave
  bool tang = false;
  std::optional<QString> loi;  // the typed value is outside its bound: nothing changes
};
// The dialog's start: percent unless an amount above 0 is set; the field's short number.
std::pair<bool, QString> batDauGiamCaDon(std::optional<double> disc, std::optional<double> discAmt);
GiamCaDon tinhGiamCaDon(const QString& text, bool phanTram, double subtotal, double giamDong, double giamCaDonHienTai);
// The VAT field's start: the short form of the VAT in force, empty at 0.
QString chuVat(double vatPct);
// The typed VAT: "" is 0; a percent from 0 to 100, else none (logged).
std::optional<double> docVat(const QString& text);
// The surcharge field's start: 2 decimals, empty at 0. The typed one: "" is 0; a number of
// either sign up to the keypad's bound, else none (logged).
QString chuPhuThu(double surcharge);
std::optional<double> docPhuThu(const QString& text);

// ---- timed lines
// Stops the timer at now; resuming moves the start later by the stopped span and clears the
// stop, so that the stopped time is not charged. Either recomputes the quantity for now.
void dungGio(CartLine& l, const QDateTime& now);
void tiepGio(CartLine& l, const QDateTime& now);

}  // namespace sua_don
