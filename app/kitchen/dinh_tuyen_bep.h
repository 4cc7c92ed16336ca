#pragma once
// Which kitchen printer takes which order line: the enabled printers in stored order (only the
// first when split printing is off), then per line the printer the product map names, else the
// first printer whose groups hold the line's category, else none. Printers are told apart by
// name; of two printers with one name the last in the list is the one printed on.
#include <optional>

#include <QList>
#include <QMap>
#include <QString>

#include "order/cart_line.h"
#include "print/printer_config.h"

// One line on a ticket and the range [tu, den) of its kitchen quantity that the ticket prints.
struct DongInBep {
  CartLine line;
  qint64 tu = 0;
  qint64 den = 0;
  qint64 sl() const { return den - tu; }
};

// The lines routed to one printer, in order-line order.
struct MayNhanBep {
  KitchenPrinter may;
  QList<DongInBep> dong;
};

struct TuyenBep {
  QList<MayNhanBep> may;        // in the order they first received a line
  QList<DongInBep> khongMay;   // lines no printer takes
};

namespace dinh_tuyen_bep {

// The printers that take part.
QList<KitchenPrinter> mayThamGia(const QList<KitchenPrinter>& all, bool inTach);
// The name of the printer a product goes to among the printers, or none.
std::optional<QString> chonMay(const QList<KitchenPrinter>& printers, const QMap<QString, QString>& productMap,
                               const QString& productId, const QString& category);
// Routes the lines (each with its range) over the printers.
TuyenBep xep(const QList<KitchenPrinter>& printers, const QMap<QString, QString>& productMap, const QList<DongInBep>& lines);
// "Table {0}" below 9000, else "Counter {0}" with the number minus 9000, translated.
QString nhanBan(qint64 ban);

}  // namespace dinh_tuyen_bep
