/*
 * Draws icon-font glyphs as transparent pictures: icon calls anh directly, and nhan reaches it
 * through datNhan, which can also change an existing label.
 */
#include "screens/kit/bieu_tuong.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>

namespace bieu_tuong {

QFont font(int px) {
  QFont f(QString::fromLatin1(kFamily));
  f.setPixelSize(px);
  f.setStyleStrategy(QFont::NoFontMerging);  // never a letter from another font
  return f;
}

QPixmap anh(Ma ma, const QColor& mau, int px, qreal dpr) {
  // The buffer is in device pixels, the drawing in logical ones: px 18 at dpr 2 gives 36 x 36
  // pixels, still painted as 18 x 18.
  QPixmap pm(QSize(px, px) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setPen(mau);
  p.setFont(font(px));
  p.drawText(QRectF(0, 0, px, px), Qt::AlignCenter, QString(QChar(static_cast<char16_t>(ma))));
  return pm;
}

QIcon icon(Ma ma, const QColor& mau, int px) {
  QIcon out;
  for (qreal dpr : {1.0, 2.0}) out.addPixmap(anh(ma, mau, px, dpr));
  return out;
}

void datNhan(QLabel* label, Ma ma, const QColor& mau, int px) {
  // The ratio is taken at the call, so a label moved to a denser screen keeps this picture until
  // the next one.
  const qreal dpr = label->devicePixelRatioF() > 0 ? label->devicePixelRatioF() : 1;
  label->setPixmap(anh(ma, mau, px, std::max<qreal>(dpr, 1)));
  label->setFixedSize(px, px);
  label->setProperty("bieuTuong", int(ma));
}

QLabel* nhan(Ma ma, const QColor& mau, int px, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setAlignment(Qt::AlignCenter);
  datNhan(l, ma, mau, px);
  return l;
}

}  // namespace bieu_tuong
