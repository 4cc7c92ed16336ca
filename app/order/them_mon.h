#pragma once
// Adding one catalog item to an order's lines: the merge rule of untimed products and the new
// timed line of a product billed by time; and the second line of the pole display.
#include <optional>

#include <QDateTime>
#include <QList>
#include <QString>

#include "order/cart_line.h"
#include "order/catalog.h"
#include "order/tinh_gio.h"

namespace them_mon {

// Without a rule: one more unit on the first line of the same variation and the same name that
// is not a running timed line (nothing else of that line changes), else a new line of quantity
// With a rule: always a new timed line started at luc, of the rule's minimum units, with the
// timed sent quantity. The index of the line that took the unit.
qsizetype them(QList<CartLine>& lines, const Prod& item, const std::optional<LuatGio>& luat, const QDateTime& luc);

// The pole display's second line: the amount with exactly two decimals, a space and the code.
QString dongTong(double total, const QString& maTienTe);

}  // namespace them_mon
