/*
 * Paints one table tile in the given rectangle: first the frame, through a picture kept under a
 * key, then the text straight onto the painter. The status colour from mauOBan tints the fill,
 * border, bar and status text of an active tile. The top row is laid out from the right edge
 * inwards and the other rows from the bottom upwards, so an empty row leaves its space to the ones
 * above it.
 */
#include "screens/pos_screen/pos_than_chi_o.h"

#include <QDataStream>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "base/ky_tu_dieu_khien.h"
#include "i18n/ngon_ngu.h"
#include "screens/kit/bieu_tuong.h"
#include "screens/kit/nen_sang.h"
#include "screens/kit/theme.h"
#include "screens/pos_screen/phan_tu.h"

namespace pos_screen {

namespace {

QFont co(double px, QFont::Weight w) {
  QFont f;
  f.setPixelSize(int(px + 0.5));
  f.setWeight(w);
  return f;
}

QColor voiAlpha(QColor c, double a) {
  c.setAlphaF(float(a));
  return c;
}

// c at opacity a over nen.
QColor tron(const QColor& c, double a, const QColor& nen) {
  // Adding 0.5 before the cut to int rounds to the nearest value: 200 over 100 at 0.16 is 32 + 84
  // + 0.5, so 116. The result is opaque, unlike that of voiAlpha.
  auto k = [a](int x, int y) { return int(x * a + y * (1 - a) + 0.5); };
  return QColor(k(c.red(), nen.red()), k(c.green(), nen.green()), k(c.blue(), nen.blue()));
}

}  // namespace

QColor mauOBan(const than_chi::NoiDungO& nd) {
  return QColor::fromRgba(than_chi::mau(nd.ttMau, PosMau::vienTile().rgba()));
}

QColor mauChon() { return PosMau::bo().sang ? QColor(0xEA, 0xB3, 0x08) : QColor(0xFA, 0xCC, 0x15); }

void veOBan(QPainter& p, const QRectF& r, const QString& ten, const than_chi::NoiDungO& nd, bool chon, bool hover) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QColor mau = mauOBan(nd);
  // The frame (fill, border, the active tile's bar), kept as a picture per size and colours; two
  // pixels around for the border's outer half.
  {
    // An active tile ignores hover; an idle one without hover gets an invalid colour, which stands
    // for no fill.
    const QColor nen = nd.active ? tron(mau, 0.16, PosMau::tile()) : hover ? voiAlpha(PosMau::tileHover(), 0.5) : QColor();
    const QPen but = chon ? QPen(mauChon(), 3) : nd.active ? QPen(voiAlpha(mau, 0.45), 1) : QPen(PosMau::vienTile(), 1.5);
    QByteArray key;
    // The key must hold each value the lambda below draws with, or a tile could get the picture of
    // another look. isValid is part of it because an invalid QColor also reports black through
    // rgba().
    QDataStream(&key, QIODevice::WriteOnly) << quint8(3) << quint32(nen.rgba()) << bool(nen.isValid())
                                            << quint32(but.color().rgba()) << but.widthF() << nd.active
                                            << quint32(mau.rgba());
    nen_sang::veQuaAnh(p, r.adjusted(-2, -2, 2, 2), key, [&](QPainter& q, const QRectF& o) {
      q.setRenderHint(QPainter::Antialiasing);
      const QRectF k = o.adjusted(2, 2, -2, -2);
      QPainterPath path;
      path.addRoundedRect(k, 12, 12);
      if (nen.isValid()) q.fillPath(path, nen);
      q.setPen(but);
      q.setBrush(Qt::NoBrush);
      q.drawPath(path);
      // The bar leaves 12 px free at both ends for the rounded corners; the max keeps a frame
      // under 24 px high from giving a negative height.
      if (nd.active) q.fillRect(QRectF(k.left() + 1, k.top() + 12, 3, std::max(0.0, k.height() - 24)), mau);
    });
  }

  const QRectF in = r.adjusted(11, 7, -8, -7);
  // First line: the name, and the guest count at the right.
  double phaiTen = in.right();
  // A count of 0 is still drawn; only an unset one leaves its room to the name.
  if (nd.soKhach) {
    const QFont fs = co(11.5, QFont::DemiBold);
    const QString so = QString::number(*nd.soKhach);
    const double w = QFontMetricsF(fs).horizontalAdvance(so);
    p.setFont(fs);
    p.setPen(PosMau::chu54());
    p.drawText(QRectF(in.right() - w, in.top(), w, 18), Qt::AlignRight | Qt::AlignVCenter, so);
    p.setFont(bieu_tuong::font(13));
    p.drawText(QRectF(in.right() - w - 15, in.top(), 14, 18), Qt::AlignCenter,
               QString(QChar(char16_t(bieu_tuong::Ma::nguoi))));
    // With in.right() at 152 and a number 14 px wide, the number starts at 138, the icon at 123,
    // and the name ends at 119.
    phaiTen = in.right() - w - 19;
  }
  const QFont ft = co(14, QFont::Bold);
  p.setFont(ft);
  p.setPen(nd.active ? PosMau::chu() : PosMau::chu60());
  const QRectF oTen(in.left(), in.top(), std::max(0.0, phaiTen - in.left()), 18);
  p.drawText(oTen, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(ft).elidedText(NgonNgu::dich(ten), Qt::ElideRight, oTen.width()));

  // From the bottom up: the customer line, the status line, the amount.
  double day = in.bottom();
  if (!nd.khach.isEmpty()) {
    const QFont f = co(11, QFont::Normal);
    p.setFont(f);
    p.setPen(PosMau::chu54());
    const QRectF o(in.left(), day - 14, in.width(), 14);
    p.drawText(o, Qt::AlignLeft | Qt::AlignVCenter, ky_tu_dieu_khien::coLap(QFontMetricsF(f).elidedText(nd.khach, Qt::ElideRight, o.width())));
    day -= 14;
  }
  if (!nd.dongTrangThai.isEmpty()) {
    if (nd.quaNgay) {
      const QFont f = co(10.5, QFont::Bold);
      // The 10 px taken off here come back as padding in w, which keeps the pill within the row.
      const QString t = QFontMetricsF(f).elidedText(nd.dongTrangThai, Qt::ElideRight, in.width() - 10);
      const double w = QFontMetricsF(f).horizontalAdvance(t) + 10;
      const QRectF o(in.left(), day - 16, w, 16);
      QPainterPath b;
      b.addRoundedRect(o, 5, 5);
      p.fillPath(b, PosMau::nenLoi());
      p.setFont(f);
      p.setPen(PosMau::chuLoi());
      p.drawText(o, Qt::AlignCenter, t);
      day -= 16;
    } else {
      const QFont f = co(11.5, QFont::DemiBold);
      p.setFont(f);
      p.setPen(nd.tt == than_chi::TtBan::loiBep ? QColor(0xFF, 0x6B, 0x6B) : nd.active ? mau : PosMau::chu38());
      const QRectF o(in.left(), day - 15, in.width(), 15);
      p.drawText(o, Qt::AlignLeft | Qt::AlignVCenter,
                 QFontMetricsF(f).elidedText(nd.dongTrangThai, Qt::ElideRight, o.width()));
      day -= 15;
    }
    if (!nd.tien.isEmpty()) day -= 2;
  }
  if (!nd.tien.isEmpty()) {
    // Shrunk to fit the width.
    p.setPen(PosMau::chu());
    phan_tu::veVua(&p, QRectF(in.left(), day - 22, in.width(), 22), Qt::AlignLeft | Qt::AlignVCenter, nd.tien, co(17.5, QFont::Bold), 9);
  }
  p.restore();
}

}  // namespace pos_screen
