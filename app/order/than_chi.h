#pragma once
// The rules of the flat sales layout without widgets: the colour of each table status, the
// visible tables and the status counts of an area, the grid's geometry (which the scroll to a
// table relies on), the tile's lines, the moves between the table map and the Menu, the status
// lamp and the rows of the order panel's footer.
#include <array>
#include <functional>
#include <optional>

#include <QDateTime>
#include <QList>
#include <QRgb>
#include <QString>
#include <QStringList>

#include "order/ban_do.h"

namespace than_chi {

using ban_do::TtBan;

inline constexpr int kTabThucDon = 0;
inline constexpr int kTabSoDo = 1;

// The status colour; booked and free tables take the palette's tile border.
QRgb mau(TtBan t, QRgb vienTile);
// A status other than booked or free.
inline bool hoatDong(TtBan t) { return t != TtBan::trong && t != TtBan::datTruoc; }

// The selected area clamped once to the layout's areas (0 when there are none).
int khuChon(int khuDangChon, int soKhu);
// The tables of the area in order, only those in the filter's status when one is set.
QList<qint64> banHien(const QList<qint64>& banCuaKhu, const std::function<TtBan(qint64)>& trangThai,
                      std::optional<TtBan> loc);
// The number of tables of the area per status (index: the status).
std::array<int, 6> demTrangThai(const QList<qint64>& banCuaKhu, const std::function<TtBan(qint64)>& trangThai);
// The status chips in their order: ordering, serving, bill printed, kitchen failed (only with a
// count or while it is the filter), booked, free.
QList<TtBan> theHien(const std::array<int, 6>& dem, std::optional<TtBan> loc);
// A tap on a status chip: the same chip again clears the filter.
std::optional<TtBan> bamThe(std::optional<TtBan> loc, TtBan the);
// "No tables", or "No tables in this status" while a filter is set.
QString chuKhongBan(std::optional<TtBan> loc);

// The grid: columns of at most 136 px plus an 8 px gap, rows of exactly 88 px plus 8, insets
// 2 left and top, 22 right, 16 below.
inline constexpr int kOToiDa = 136, kKhoang = 8, kCaoO = 88, kTrai = 2, kTren = 2, kPhai = 22, kDuoi = 16;
int soCot(double rong);
// The cell width at this grid width (the columns share the inner width, 8 px apart).
double rongO(double rong);
// The vertical scroll that brings the table at index i of the list to the top row.
int cuonToi(int i, double rong);

// What a tile shows.
struct DuLieuO {
  TtBan tt = TtBan::trong;     // with kitchen failures
  TtBan ttMau = TtBan::trong;  // without: the tile's colour
  bool coKhach = false;
  std::optional<QDateTime> moLuc;
  std::optional<QDateTime> henLuc;
  QString khach;               // customer name
  std::optional<qint64> soKhach;
  double tien = 0;             // lines: price x quantity - line discount
  bool bepKhongRo = false;     // the failed kitchen items may be in the kitchen (not confirmed)
};
struct NoiDungO {
  bool active = false;
  TtBan tt = TtBan::trong;
  TtBan ttMau = TtBan::trong;
  QString dongTrangThai;       // translated; empty: none
  bool quaNgay = false;        // the status line as a red badge
  QString khach;               // the customer line; empty: none
  std::optional<qint64> soKhach;
  QString tien;                // "12.50"; empty: none
  bool operator==(const NoiDungO&) const = default;
};
NoiDungO noiDungO(const DuLieuO& d, const QDateTime& bayGio);

// After a table was opened: the Menu follows when the screen is shown, the palette flat, the
// table the current one and it has an opened time.
bool sangThucDon(bool hien, bool phang, qint64 ban, qint64 banHienTai, bool coGioMo);
// After a dine-in table was paid or voided on the Menu: back to the map.
bool veSoDo(bool phang, qint64 ban, qint64 banHienTai, int tabHienTai);
// A search typed while the table map is shown (not in counter sales) moves to the Menu, where
// its results are.
bool timSangThucDon(bool phang, int tabHienTai, bool quay, const QString& tuKhoa);

// The product-group bar: in the flat layout "ALL" (every item once) stands before the groups
// when there is at least one; elsewhere the groups alone.
QStringList nhanNhom(const QStringList& dsNhom, bool phang);
// The marked position of that bar: "ALL" while it is chosen, else the chosen group (past the
// last position, none is marked).
int nhomDanh(int nhomDangChon, bool xemTatCa, bool phang, qsizetype soNhom);
// A tap at position p: whether "ALL" is now chosen and the group index to set ("ALL" keeps the
// group chosen before).
struct BamNhom {
  bool xemTatCa = false;
  int nhom = 0;
  bool operator==(const BamNhom&) const = default;
};
BamNhom bamNhom(int p, int nhomDangChon, bool phang, qsizetype soNhom);

// The status lamp.
struct Den {
  enum Cham { xanh, vang, doDen } cham = xanh;
  QString chu;      // translated
  bool loi = false;  // red bold text, red background and border
  QString goiY;     // translated tooltip
  bool operator==(const Den&) const = default;
};
// traLoiLa: while not reached, something other than the back end answered (a Wi-Fi sign-in page).
Den den(bool coMang, int soChuaLen, std::optional<int> ngayConOffline, bool traLoiLa = false);

// The clock's text: the local time as "HH:mm".
QString gioPhut(const QDateTime& t);

// The footer's rows of an active table, in order.
struct VaoChan {
  double subtotal = 0, qty = 0;
  double giamCaDon = 0, giamDong = 0, discPct = 0;
  std::optional<QString> km;  // the applying promotion's name
  double giamKm = 0;
  bool kmOff = false;
  std::optional<double> diem;  // points redeemed
  double tienDiem = 0;
  QString tenDiem = QStringLiteral("Points");
  std::optional<double> coc;   // deposit applied
  double surcharge = 0, vatPct = 0, vatVal = 0;
  QString note;                // trimmed
  bool diemBat = false;        // store setting "points_on"
};
struct DongChan {
  enum Viec { khong, giam, km, diem, phuThu, vat, note } viec = khong;
  QString nhan;   // English, shown translated
  QString giaTri;
  QString phu;    // side text, already filled
  bool operator==(const DongChan&) const = default;
};
QList<DongChan> dongChan(const VaoChan& v);
// The amount of the main button "PAY": the amount due less the deposit applied to the table (the
// deposit used is at most the bill), as the payment takes it.
double tienNutTra(double total, std::optional<double> coc);
// The small "+" buttons: "+ Surcharge", "+ VAT", "+ Note", "+ Points" as they apply.
QList<DongChan> nutCong(const VaoChan& v);

}  // namespace than_chi
