#pragma once
// The table tile of both layouts: its look (fill, border, stripe) and its inside (name, guests,
// amount, status line, customer), painted in the rectangle of a grid cell.
#include <QColor>
#include <QRectF>
#include <QString>

#include "order/than_chi.h"

class QPainter;

namespace pos_screen {

// The tile's colour: the status without kitchen failures when the status is a kitchen failure.
QColor mauOBan(const than_chi::NoiDungO& nd);
// The selection border's colour (darker while a light palette is active).
QColor mauChon();
void veOBan(QPainter& p, const QRectF& r, const QString& ten, const than_chi::NoiDungO& nd, bool chon, bool hover);

}  // namespace pos_screen
