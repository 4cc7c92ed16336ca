/*
 * Adds one catalog item to an order's lines, merging it into an existing line or, with a time
 * rule, appending a new timed one, and formats the pole display's amount.
 */
#include "order/them_mon.h"

#include "base/money.h"

namespace them_mon {

qsizetype them(QList<CartLine>& lines, const Prod& item, const std::optional<LuatGio>& luat, const QDateTime& luc) {
  if (!luat) {
    for (qsizetype i = 0; i < lines.size(); ++i) {
      CartLine& l = lines[i];
      // Price is not compared: the added unit takes the price already on the line, even when the
      // catalog's differs.
      if (l.variationId == item.variationId && l.name == item.name && !l.coTinhGio()) {
        ++l.qty;
        return i;
      }
    }
    lines.append(CartLine(item.productId, item.variationId, item.name, 1, item.price, {.category = item.category}));
    return lines.size() - 1;
  }
  lines.append(CartLine(item.productId, item.variationId, item.name, luat->soDonVi(0), item.price,
                        {.category = item.category,
                         .sentQty = CartLine::kSentTinhGio,
                         .gioBatDau = luc,
                         .luatGio = luat}));
  return lines.size() - 1;
}

QString dongTong(double total, const QString& maTienTe) { return tienHien(total) + QLatin1Char(' ') + maTienTe; }

}  // namespace them_mon
