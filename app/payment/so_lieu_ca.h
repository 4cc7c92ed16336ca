#pragma once
// The figures of one session of the sales screen: the takings by method from the invoice
// summaries the checkout appends (one map per payer), the deposit money moved, and the drawer
// reconciliation. Sums are rounded with lamTron4 and do not depend on the order of the entries.
#include <QList>
#include <QString>

#include "base/doc_json.h"

// One deposit movement: received (positive) or given back (negative), by method.
struct TienCocCa {
  QString cach;
  double tien = 0;
};

struct SoLieuCa {
  qint64 soDon = 0;         // distinct invoice codes
  double doanhThu = 0;      // sum of "total"
  double tienMat = 0;       // cash, and the part of a prepaid payment not charged to the card
  double tinhPhong = 0;     // charged to rooms
  double theTraTruoc = 0;   // charged to prepaid cards
  double ghiNo = 0;         // on credit
  double truCoc = 0;        // paid from deposits
  double chuyenKhoan = 0;   // what is left: transfers and every other method
  double cocTienMat = 0;    // deposits in cash, net
  double cocChuyenKhoan = 0;
  double phuThu = 0;
  double giamGia = 0;
  double vat = 0;

  static SoLieuCa tinh(const QList<Json>& hoaDon, const QList<TienCocCa>& coc);
  // The cash the drawer should hold: the float plus cash sales plus cash deposits.
  double duKien(double tonDauCa) const;
  // Counted minus expected.
  double chenhLech(double tonDauCa, double dem) const { return lamTronHieu(dem, duKien(tonDauCa)); }
  // What the "Counted" field starts with: cash plus deposits in cash.
  double demBanDau() const;

 private:
  static double lamTronHieu(double a, double b);
};

namespace so_lieu_ca {
// A typed money field: a number, else 0.
double docSo(const QString& text);
// "+" before a difference of 0 or more, the minus sign before a negative one; 2 decimals.
QString chenhLech(double x);
}  // namespace so_lieu_ca
