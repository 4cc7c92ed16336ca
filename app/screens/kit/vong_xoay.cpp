#include "screens/kit/vong_xoay.h"

#include <QPainter>

VongXoay::VongXoay(QColor colour, int size, QWidget* parent) : QWidget(parent), mau_(colour) {
  setFixedSize(size, size);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  timer_.setInterval(16);
  connect(&timer_, &QTimer::timeout, this, [this] {
    goc_ = (goc_ + 8) % 360;
    update();
  });
}

void VongXoay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal w = std::max(2.0, width() / 9.0);
  QPen pen(mau_, w, Qt::SolidLine, Qt::RoundCap);
  p.setPen(pen);
  const QRectF r = QRectF(rect()).adjusted(w, w, -w, -w);
  // Qt angles are in 1/16 degree, counter-clockwise; the arc spans three quarters.
  p.drawArc(r, -goc_ * 16, 270 * 16);
}

void VongXoay::showEvent(QShowEvent*) { timer_.start(); }

void VongXoay::hideEvent(QHideEvent*) { timer_.stop(); }
