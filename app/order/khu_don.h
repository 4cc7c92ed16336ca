#pragma once
// The rules of the order panel without widgets: the kitchen button's state for the current
// table, the print buttons' colours, the discount chip, the kitchen label and a line's tooltip.
#include <optional>

#include <QColor>
#include <QString>

#include "order/cart_line.h"

// The state of a print button, in this order.
enum class PrintBtnState { idle, printing, ok, error };

namespace khu_don {

// The kitchen button of table ban: printing stays printing; failed kitchen items with an unsent
// quantity give error whatever is stored; else the stored state when it is for this table,
// else idle.
PrintBtnState kitchTt(PrintBtnState ttBep, std::optional<qint64> banTtBep, qint64 ban, bool monBepLoi);
// The bill print button of table ban: the stored state when it is for this table, else idle.
PrintBtnState billTt(PrintBtnState ttBill, std::optional<qint64> banTtBill, qint64 ban);
// idle: the button's own colour; printing: the accent; ok: green; error: red.
QColor stateColor(PrintBtnState st, const QColor& idle, const QColor& accent);
// "$" and the amount with 2 decimals when an amount above 0 is set and no percentage above 0;
// else the percentage (soGon) and "%".
QString chipGiam(double discPct, double discAmt, double giamCaDon);
// "Kitch." or "Kitch.(N)".
QString nhanBep(qint64 choBep);
// The line's tooltip in the interface language: the name, "Note: " and the note, "qty × price"
// with the discount (name and note as they are).
QString goiYDong(const CartLine& l);
// The time line of a time-billed line in the interface language: "⏱ " and its time text, with
// " · stopped" once its timer is stopped; empty for any other line.
QString dongGio(const CartLine& l, std::optional<QDateTime> luc = std::nullopt);

}  // namespace khu_don
