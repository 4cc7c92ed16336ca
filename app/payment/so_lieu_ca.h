#pragma once
// The figures of one session of the sales screen: the takings by method from the invoice
// summaries the checkout appends (one map per payer), the deposit money moved, and the drawer
// reconciliation. Sums are rounded with lamTron4 and do not depend on the order of the entries.
#include <optional>
#include <string>

#include <QList>
#include <QString>

#include "base/doc_json.h"
#include "base/money.h"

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

// The largest amount a shift's money field takes (the float, the drawer count): far above any
// drawer, far below where the rounding fails.
constexpr double kTienToiDa = kTienNhapToiDa;
// A typed amount of the shift: a text that is no number ("", "abc", "nan", "inf") counts 0; a
// number beyond kTienToiDa either way (also one too large for a double, "1e400") is quaLon,
// with tien 0.
struct TienNhap {
  double tien = 0;
  bool quaLon = false;
};
TienNhap docTien(const QString& text);
// The message for an amount beyond kTienToiDa, translated.
QString loiQuaLon();

// The open shift kept on disk, so that a restart (a kill, a lock, a crash) takes it up again:
// kKhoaPhien holds {"nv", "bat_dau", "mo_ca", "tien_dau_ca"}, kKhoaHoaDon the invoice
// summaries as JSON lines (each sale appends its own in its transaction), kKhoaCoc the deposit
// movements as a JSON array of {"cach", "tien"}.
inline constexpr const char* kKhoaPhien = "ca.phien";
inline constexpr const char* kKhoaHoaDon = "ca.hd";
inline constexpr const char* kKhoaCoc = "ca.coc";
struct CaDaLuu {
  std::optional<qint64> nv;
  qint64 batDau = 0;  // ms since the epoch
  bool moCa = false;
  double tienDauCa = 0;
  QList<Json> hoaDon;
  QList<TienCocCa> coc;
};
// The summaries as kKhoaHoaDon stores them: one JSON object a line, each line ending in "\n".
std::string dongHoaDon(const QList<Json>& entries);
// The shift kept, from the three settings; none when kKhoaPhien holds none (ended, never
// started). Unreadable lines and entries are skipped.
std::optional<CaDaLuu> docCa(const std::optional<QString>& phien, const std::optional<QString>& hoaDon,
                             const std::optional<QString>& coc);
QString ghiPhien(const CaDaLuu& ca);
QString ghiCoc(const QList<TienCocCa>& coc);
// "+" before a difference of 0 or more, the minus sign before a negative one; 2 decimals.
QString chenhLech(double x);
}  // namespace so_lieu_ca
