#pragma once
// The totals of one table's order, computed once from the lines and the table's values and then
// read as often as needed (recompute on every change, never on a redraw).
//
// Rounding (lamTronTien: at the base currency's decimals, so that what is due is what a guest
// can pay and every part of the bill is an amount of that currency) happens exactly here: the
// subtotal; a percent line discount, line by line; the order discount; the manual discounts;
// the promotion; all discounts again; VAT; the total before points; the amount due. Sums run in
// a fixed order, so the order of the lines never changes a result. tinh never throws: an order
// with an amount beyond what lamTron4 takes
// (about 9.2e14, or not finite) has no totals. A view shows such an order's amounts as 0
// (value_or(TongDon())); a step that needs the amount (checkout, bill, split, discount, points)
// tells the cashier "The amount of this order is too large." and does not go on.
#include <optional>

#include <QDateTime>
#include <QList>

#include "order/cart_line.h"
#include "order/khuyen_mai.h"

class CaiDatQuan;

// What the totals of a table are computed from.
struct DauVaoTong {
  QList<CartLine> lines;
  double discPct = 0;     // order discount percent
  double discAmt = 0;     // order discount amount
  double surcharge = 0;
  std::optional<double> vat;  // the table's VAT percent; none: the store's
  double vatQuan = 0;     // the store's VAT percent when VAT is on, else 0 (vatCuaQuan)
  bool kmOff = false;     // the table's promotion is switched off
  QList<KhuyenMai> dsKhuyenMai;
  std::optional<qint64> khachNhom;   // the table's customer group
  std::optional<QDateTime> openedAt;  // none: now
  double tienDiem = 0;    // money value of the points redeemed
  std::optional<QDateTime> bayGio;   // "now" for a table without an opening time; none: the clock

  // The store's VAT percent: "vat_value" when "vat_on" is on, else 0.
  static double vatCuaQuan(const CaiDatQuan& caiDat);
  // The VAT percent in force: the table's, else the store's.
  double vatPct() const { return vat ? *vat : vatQuan; }
};

struct TongDon {
  double subtotal = 0;       // rounded sum of price x qty
  double giamDong = 0;       // sum of the line discounts, not rounded
  double discPct = 0;
  double discAmt = 0;
  double giamCaDon = 0;      // the order discount, within 0 .. subtotal - line discounts
  double giamTay = 0;        // rounded order + line discounts
  std::optional<KetQuaKm> kmBan;  // the promotion applied
  double giamKm = 0;
  double reduction = 0;      // all discounts
  double surchargeVal = 0;
  double vatPct = 0;
  double vatVal = 0;         // never negative
  double tongTruocDiem = 0;  // total before points
  double tienDiem = 0;
  double total = 0;          // amount due, never negative
  qint64 qty = 0;
  qint64 kitchPending = 0;   // units not yet on a kitchen ticket

  // The totals; none when an amount is out of lamTron4's range.
  static std::optional<TongDon> tinh(const DauVaoTong& vao);
  bool operator==(const TongDon&) const = default;
};

namespace tong_don {
// One promotion line per order line, in order.
QList<DongKm> dongKm(const QList<CartLine>& lines);

// What one line of a paid bill came to.
struct PhanDong {
  double giam = 0;     // its own discount and its share of a product promotion (lamTron4)
  double thucTra = 0;  // what the guest paid for it: after those, its share of the order's
                       // discount, a bill promotion and the points, with its share of the
                       // surcharge and VAT, at the currency's decimals
  bool operator==(const PhanDong&) const = default;
};
// The lines of a bill with totals t, in their order. A product promotion is shared over the
// lines it took, as it took them; the amount due (t.total, at soLe decimals, 0 to 4) is then
// shared by what each line still owed after its line-level reductions (every line alike when
// none owed anything), rounded so that the lines add up to it exactly: whole units of the
// currency, the units left over going to the lines with the largest remainders, the earlier
// line first on a tie.
QList<PhanDong> phanTheoDong(const QList<CartLine>& lines, const TongDon& t, int soLe);
}  // namespace tong_don
