/*
 * Paints the glass panel behind the sign-in card. duongVien works out the outline, veHinhKinh
 * draws shadow, fill and rim along it into a pixmap, and paintEvent copies that pixmap to the
 * screen. The pixmap is kept in daVe_ and drawn again only when the size in device pixels changes,
 * so a plain repaint does not pay for the blur.
 */
#include "screens/sign_in/hinh_kinh_login.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include "screens/kit/theme.h"

HinhKinhLogin::HinhKinhLogin(QWidget* parent) : QFrame(parent) {
  setObjectName("theDangNhap");
  setAttribute(Qt::WA_TranslucentBackground);
}

QRectF HinhKinhLogin::oThe() const {
  return QRectF(rect()).adjusted(kLe, 0, -kLe, -kDuoi);
}

QPainterPath HinhKinhLogin::duongVien(const QRectF& card, double inset) {
  const QRectF c = card.adjusted(inset, inset, -inset, -inset);
  const double w = card.width();
  // The corner shrinks with the inset so that an inner outline runs parallel to the outer one: for
  // a card 520 wide it is 34, and 31 at inset 3.
  const double r = std::max(2.0, std::min(w / 4, 34.0) - inset);
  const double j = 14;           // rounding of the joins
  // What is left of the top edge between the corners and some straight line. A card 520 wide
  // leaves 396, so the notch gets its full 200 and the tab 248; one 300 wide leaves 176 for each.
  const double notch = std::clamp(w - 2 * std::min(w / 4, 34.0) - 56, 0.0, 200.0);
  const double tab = std::clamp(w - 2 * std::min(w / 4, 34.0) - 56, 0.0, 248.0);
  const double depth = 24;
  const double tabCorner = std::max(2.0, 22 - inset);
  const double mid = card.center().x();
  const double top = c.top(), left = c.left(), right = c.right(), bottom = c.bottom();
  const double body = card.bottom() - kTab - inset;  // where the body ends and the tab starts
  const double n0 = mid - notch / 2 + inset, n1 = mid + notch / 2 - inset;
  const double t0 = mid - tab / 2 + inset, t1 = mid + tab / 2 - inset;

  QPainterPath p;
  p.moveTo(left + r, top);
  // At 28 or less the curves of the two sides would run into each other, so the edge stays
  // straight; the tab below follows the same rule.
  if (notch > 2 * j) {
    p.lineTo(n0 - j, top);
    p.cubicTo(n0, top, n0, top + depth, n0 + j, top + depth);
    p.lineTo(n1 - j, top + depth);
    p.cubicTo(n1, top + depth, n1, top, n1 + j, top);
  }
  p.lineTo(right - r, top);
  p.quadTo(right, top, right, top + r);
  p.lineTo(right, body - r);
  p.quadTo(right, body, right - r, body);
  if (tab > 2 * j) {
    p.lineTo(t1 + j, body);
    p.quadTo(t1, body, t1, body + j);
    p.lineTo(t1, bottom - tabCorner);
    p.quadTo(t1, bottom, t1 - tabCorner, bottom);
    p.lineTo(t0 + tabCorner, bottom);
    p.quadTo(t0, bottom, t0, bottom - tabCorner);
    p.lineTo(t0, body + j);
    p.quadTo(t0, body, t0 - j, body);
  }
  p.lineTo(left + r, body);
  p.quadTo(left, body, left, body - r);
  p.lineTo(left, top + r);
  p.quadTo(left, top, left + r, top);
  p.closeSubpath();
  return p;
}

QPixmap HinhKinhLogin::veHinhKinh(QSize size, qreal dpr) const {
  QPixmap pm(size * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  const QRectF card = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(kLe, 0, -kLe, -kDuoi);
  const QPainterPath shape = duongVien(card);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);

  // Shadow: the shape 26 lower, blurred by drawing it small and scaling it up, shown only
  // outside the shape.
  {
    const int scale = 5;
    // At least one pixel each way, since an image without area cannot be painted on.
    QImage small((size / scale).expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    small.fill(Qt::transparent);
    QPainter sp(&small);
    sp.setRenderHint(QPainter::Antialiasing);
    sp.scale(1.0 / scale, 1.0 / scale);
    sp.translate(0, 26);
    sp.fillPath(shape, MauDangNhap::bongKinh());
    // The painter has to let go of the image before it is read for scaling.
    sp.end();
    const QImage blurred = small.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainterPath outside;
    outside.addRect(QRectF(QPointF(0, 0), QSizeF(size)));
    p.save();
    // The fill is translucent, so a shadow beneath it would show through and darken the glass.
    p.setClipPath(outside.subtracted(shape));
    p.drawImage(QPointF(0, 0), blurred);
    p.restore();
  }
  // Fill: from the top left towards the right edge slightly above the middle.
  QLinearGradient fill(card.topLeft(), QPointF(card.right(), card.top() + card.height() * 0.45));
  for (const auto& [pos, colour] : MauDangNhap::daiKinh().stops) fill.setColorAt(pos, colour);
  p.fillPath(shape, fill);
  // Rim in a white gradient, and the inner highlight.
  const QLinearGradient rim = MauDangNhap::vienKinh().tren(card);
  p.strokePath(shape, QPen(QBrush(rim), 1.6));
  p.strokePath(duongVien(card, 3), QPen(MauDangNhap::sangKinh(), 1));
  return pm;
}

void HinhKinhLogin::paintEvent(QPaintEvent*) {
  const qreal dpr = devicePixelRatioF();
  if (daVe_.isNull() || daVe_.size() != size() * dpr) daVe_ = veHinhKinh(size(), dpr);
  QPainter p(this);
  p.drawPixmap(0, 0, daVe_);
}
