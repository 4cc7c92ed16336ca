/*
 * Draws two busy indicators whose timers advance a counter every 16 ms and request a repaint; show
 * and hide events start and stop the timers.
 */
#include "screens/kit/vong_xoay.h"

#include <QPainter>

VongXoay::VongXoay(QColor colour, int size, QWidget* parent) : QWidget(parent), mau_(colour) {
  setFixedSize(size, size);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  timer_.setInterval(16);
  connect(&timer_, &QTimer::timeout, this, [this] {
    // Eight degrees a tick makes a full turn in 45 ticks, about 0.72 seconds.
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
  // Inset by the whole pen width, so the stroke and its round caps are not cut off at the widget's
  // edge.
  const QRectF r = QRectF(rect()).adjusted(w, w, -w, -w);
  // Qt angles are in 1/16 degree, counter-clockwise; the arc spans three quarters.
  p.drawArc(r, -goc_ * 16, 270 * 16);
}

void VongXoay::showEvent(QShowEvent*) { timer_.start(); }

void VongXoay::hideEvent(QHideEvent*) { timer_.stop(); }

ThanhCho::ThanhCho(QColor colour, QColor track, int height, QWidget* parent)
    : QWidget(parent), mau_(colour), nen_(track) {
  setFixedHeight(height);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  timer_.setInterval(16);
  connect(&timer_, &QTimer::timeout, this, [this] {
    buoc_ = (buoc_ + 1) % 100;
    update();
  });
}

void ThanhCho::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), nen_);
  // A segment of a third of the width runs from the left edge out past the right one.
  const qreal w = width() / 3.0;
  // At width 300 the segment is 100 wide and x runs from -100 at step 0 to 296 at step 99, so the
  // jump back happens almost out of sight.
  const qreal x = -w + (width() + w) * buoc_ / 100.0;
  p.fillRect(QRectF(x, 0, w, height()), mau_);
}

void ThanhCho::showEvent(QShowEvent*) { timer_.start(); }

void ThanhCho::hideEvent(QHideEvent*) { timer_.stop(); }
