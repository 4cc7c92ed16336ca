#pragma once
// Splitting the bill of a table, without widgets: the moving of chosen quantities of its lines
// to another table, the choice of those quantities in the item dialog, and the guest count and
// share text of the equal split.
#include <optional>

#include <QHash>
#include <QList>
#include <QString>

#include "order/cart_line.h"

namespace tach_hoa_don {

// Moves the chosen quantities (line uid to quantity; missing is 0) out of lines, in place, and
// returns the moved lines in the source's order. A whole line, and a time-billed line whatever
// is chosen, moves as it is (uid, counts, discount, note, time billing); part of a line moves
// as a new line (new uid, no time billing) taking the kitchen and bill counts first and its
// share of an amount discount, the rest staying with the line.
QList<CartLine> tachDong(QList<CartLine>& lines, const QHash<QString, qint64>& chosen);

// The value of moved lines: the sum of price × qty less the line discounts, rounded.
double giaTriChuyen(const QList<CartLine>& moved);

// The start count of the equal split: the stored guest count (2 when none), within 2..20.
int soKhachBatDau(std::optional<qint64> guests);
inline constexpr int kKhachIt = 2;
inline constexpr int kKhachNhieu = 20;

// "Each guest pays": the first share when first and last are equal, else "last – first", as
// every amount is shown (tienHien: 38,333 – 38,334 for 115,000 đồng among three).
QString moiKhachTra(int count, double amount);

// The item dialog's choice over the source table's lines.
class ChonTach {
 public:
  explicit ChonTach(QList<CartLine> lines);

  const QList<CartLine>& lines() const { return lines_; }
  qint64 chon(const QString& uid) const { return chon_.value(uid, 0); }
  const QHash<QString, qint64>& chon() const { return chon_; }
  // The step of "−" and "+": 1, a time-billed line's whole quantity.
  static qint64 buoc(const CartLine& l);

  // "−" lowers by the step when 1 or more is chosen; "+" raises by the step while below qty;
  // "All" / "None" sets qty or 0. Each answers whether anything changed.
  bool tru(const QString& uid);
  bool cong(const QString& uid);
  bool tatCaHoacKhong(const QString& uid);
  bool truDuoc(const QString& uid) const { return chon(uid) >= 1; }
  bool congDuoc(const QString& uid) const;

  qint64 tongChon() const;
  // Every line is chosen whole.
  bool chonHet() const;
  // The estimate: price × chosen − discount × chosen / qty over the lines with a quantity.
  double uocTinh() const;
  // "Choose table ▸" is enabled.
  bool chonBanDuoc() const { return tongChon() != 0 && !chonHet(); }
  // The audit text: "2× Coffee, 1× Tea" over the lines chosen, each limited to its qty.
  QString moTa() const { return moTaTheo(lines_, chon_); }
  static QString moTaTheo(const QList<CartLine>& lines, const QHash<QString, qint64>& chon);

 private:
  const CartLine* tim(const QString& uid) const;
  QList<CartLine> lines_;
  QHash<QString, qint64> chon_;
};

}  // namespace tach_hoa_don
