#pragma once
// The inputs of every bill composition (values, items) and the text-mode bill body: the lines of
// a template turned into print lines of 42 or 32 characters.
#include <initializer_list>
#include <utility>

#include <QList>
#include <QString>
#include <QStringList>

#include "print/dong_in.h"
#include "print/mau_hoa_don.h"

// The text values of one bill keyed by template line key (plus "_title", "_thanks",
// "_vat_tin", "_vat_ep", "_quy_doi_ep"), in insertion order. An absent key reads as "".
class GiaTriHoaDon {
 public:
  GiaTriHoaDon() = default;
  GiaTriHoaDon(std::initializer_list<std::pair<QString, QString>> values);

  QString gia(const QString& key) const;
  bool co(const QString& key) const;
  // Sets the value; a new key goes last, an existing one keeps its place.
  void dat(const QString& key, const QString& value);
  const QList<std::pair<QString, QString>>& ds() const { return ds_; }
  bool operator==(const GiaTriHoaDon&) const = default;

 private:
  QList<std::pair<QString, QString>> ds_;
};

// One line of the bill: unit price, quantity and the name as the order shows it.
struct MonHoaDon {
  double gia = 0;
  qint64 sl = 0;
  QString ten;
  bool operator==(const MonHoaDon&) const = default;
};

// The bill a preview or a test print shows, one document: an order's values with its items
// (their discounts and notes); or, without items, the sample bill (the sample's lines with the
// sample's totals), the values' texts (customer, table, staff...) laid over the sample's but not
// their amounts.
struct HoaDonThu {
  GiaTriHoaDon giaTri;
  QList<MonHoaDon> mon;
  QList<double> giam;
  QStringList ghiChu;

  HoaDonThu() = default;
  // Values alone: the sample bill.
  HoaDonThu(GiaTriHoaDon values) : giaTri(std::move(values)) {}  // NOLINT(google-explicit-constructor)
  HoaDonThu(GiaTriHoaDon values, QList<MonHoaDon> items, QList<double> discounts, QStringList notes)
      : giaTri(std::move(values)), mon(std::move(items)), giam(std::move(discounts)), ghiChu(std::move(notes)) {}

  bool coDon() const { return !mon.isEmpty(); }
  // What is shown: the order's, or the sample's.
  GiaTriHoaDon giaTriIn() const;
  QList<MonHoaDon> monIn() const;
  QList<double> giamIn() const;
  QStringList ghiChuIn() const;
  bool operator==(const HoaDonThu&) const = default;
};

namespace mau_hoa_don {

// The text-mode bill body (no logo, extra lines, QR, barcode, feed or cut) of the print-language
// copy of the template, with the amounts in its number format.
QList<DongIn> dungDongIn(const MauHoaDon& mau, const GiaTriHoaDon& values, const QList<MonHoaDon>& items);
// A copy whose labels, column headings and fixed texts are in the print language.
MauHoaDon mauTheoNgonNgu(const MauHoaDon& mau);
// A label in the print language (the interface language): English to Vietnamese, or
// Vietnamese back to English.
QString dichNhanIn(const QString& text, const QString& nghia = QString());
// A customer name in the print language: the system's own names ("Walk-in", "Customers") as the
// labels are, a guest's name as it is.
QString khachIn(const QString& ten);
// The values with the amounts of the amount keys in the number format, at no more decimals than
// the currency the amount is in has (the code after it, "20000 KHR", else the base currency). Where the parts of the total (product amount, reduction, promotion, surcharge,
// VAT, points) add up to the grand total, they are rounded so that their printed amounts add up
// to its printed amount (phanCongKhop).
GiaTriHoaDon dinhDangGiaTriIn(const GiaTriHoaDon& values, const QString& format);
// The signed parts of a total (keys of phanTong with their signed amounts) rounded to soLe
// decimals so that they add up to tong rounded alike: each part rounded alone, and what that
// leaves over (a cent or so) taken by the promotion, else the reduction, the points, the
// surcharge, VAT, the product amount, the first of them present whose amount stays at 0 or
// above. Magnitudes, in the parts' order.
QList<double> phanCongKhop(const QList<std::pair<QString, double>>& phan, int soLe, double tong);
// The keys of the parts of a total in the order they add up, and their signs.
const QList<std::pair<QString, int>>& phanTong();
// A number in one of the five formats ("1,234.50", "1.234,50", "1,235", "1.235", "1234.50"; the
// first for any other name): its separators, and its decimals unless the currency of the amount
// has fewer (soLe; without it, the base currency's): a currency without decimals never shows
// any, whatever the template.
QString dinhDangSo(const QString& format, double x);
QString dinhDangSo(const QString& format, double x, int soLe);
// Whether a template line prints with these values.
bool coIn(const DongMau& line, const GiaTriHoaDon& values);
// Words wrapped to width; a word longer than the width is split (not with width 0).
QStringList bocTu(const QString& text, int width);
// Sample values with the given ones laid over them, but blank ones and zero amounts ("0", "0.00",
// "0.00 VND": the totals of an empty table).
GiaTriHoaDon giaTriXemTruoc(const GiaTriHoaDon& given);
// The sample order of previews and test prints, with its discounts and notes.
QList<MonHoaDon> monMau();
QList<double> giamMau();
QStringList ghiChuMau();

}  // namespace mau_hoa_don
