/*
 * A number badge that pulses without end while shown and bounces when its number rises. datSo sets
 * the number, size and visibility and starts the animations; ghimGoc ties the badge to the top
 * right corner of a host, whose resizes move it along. The animations only deliver raw progress
 * and ask for a repaint; paintEvent turns that progress into scale, colour and glow through the
 * pure functions eased, nay, tiLe and mauNen.
 */
#include "screens/pos_screen/so_nhay.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {

constexpr int kDapMs = 1500;  // 750 ms up, 750 ms down
constexpr int kNayMs = 900;
// The upper bound of tiLe: full pulse plus full bounce. It must follow the factors used there and
// in nay, because datKich sizes the widget from it.
constexpr double kTiLeMax = 1.0 + 0.16 + 0.35;
constexpr double kQuangMax = 3.0 + 12.0;  // spread + blur at t = 1
constexpr double kCo = 12.0;
constexpr double kVien = 1.5;

QFont fontSo(const QFont& base) {
  QFont f = base;
  f.setPixelSize(int(kCo));
  f.setWeight(QFont::Black);
  return f;
}

// One coordinate of the cubic Bezier curve from (0,0) to (1,1) with control values a and b.
double bezier(double s, double a, double b) {
  const double r = 1.0 - s;
  return 3 * r * r * s * a + 3 * r * s * s * b + s * s * s;
}

}  // namespace

SoNhay::SoNhay(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setObjectName(QStringLiteral("soNhay"));
  datKich();
  hide();
}

SoNhay::~SoNhay() {
  delete dap_;
  delete nay_;
}

double SoNhay::eased(double v) {
  v = std::clamp(v, 0.0, 1.0);
  // x(s) = v solved by bisection (x is increasing for these control points), then y(s).
  double lo = 0, hi = 1;
  // Each round halves the interval, so 40 leave about 1e-12. An input of 0.25 gives about 0.13,
  // and 0.5 gives 0.5.
  for (int i = 0; i < 40; ++i) {
    const double mid = (lo + hi) / 2;
    if (bezier(mid, 0.42, 0.58) < v) lo = mid;
    else hi = mid;
  }
  return bezier((lo + hi) / 2, 0.0, 1.0);
}

double SoNhay::nay(double u) {
  u = std::clamp(u, 0.0, 1.0);
  // f runs from 0 to 1 within each of three hops and the last factor makes a triangle of it, while
  // 1 - u lowers the hops: the peaks are about 0.29, 0.175 and 0.06 at u = 1/6, 1/2 and 5/6.
  const double f = 3 * u - std::floor(3 * u);
  return (1 - u) * 0.35 * (1 - std::abs(2 * f - 1));
}

double SoNhay::tiLe(double t, std::optional<double> u) { return 1 + 0.16 * t + (u ? nay(*u) : 0.0); }

QColor SoNhay::mauNen(double t) {
  const QColor a(0xC6, 0x28, 0x28), b(0xFF, 0x17, 0x44);
  auto k = [t](int x, int y) { return int(std::lround(x + (y - x) * std::clamp(t, 0.0, 1.0))); };
  return QColor(k(a.red(), b.red()), k(a.green(), b.green()), k(a.blue(), b.blue()));
}

// A finished animation keeps its last value, so the state decides whether the bounce counts.
bool SoNhay::dangNay() const { return nay_ && nay_->state() == QAbstractAnimation::Running; }

QSizeF SoNhay::kichNen() const {
  const QFontMetricsF fm(fontSo(font()));
  const double h = kCo * 1.15 + 4;
  const double w = std::max(23.0, fm.horizontalAdvance(QString::number(so_)) + 12);
  return {w, h};
}

void SoNhay::datKich() {
  const QSizeF k = kichNen();
  // A pill of 23 by 17.8 gives a widget of 67 by 59.
  const int w = int(std::ceil(k.width() * kTiLeMax + 2 * kQuangMax + 2));
  const int h = int(std::ceil(k.height() * kTiLeMax + 2 * kQuangMax + 2));
  if (size() != QSize(w, h)) {
    setFixedSize(w, h);
    datViTri();
  }
}

void SoNhay::datSo(int so) {
  const int truoc = so_;
  so_ = so;
  datKich();
  // Only a rise bounces: 0 to 2 does, 5 to 3 does not.
  if (so_ > truoc && so_ >= 1) {
    if (!nay_) {
      nay_ = new QVariantAnimation();
      nay_->setStartValue(0.0);
      nay_->setEndValue(1.0);
      nay_->setDuration(kNayMs);
      connect(nay_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
    // start() does nothing on a running animation, so stop() is needed to begin the bounce anew.
    nay_->stop();
    nay_->start();
  }
  setVisible(so_ >= 1);
  if (so_ >= 1) batDap();
  update();
}

void SoNhay::batDap() {
  if (!dap_) {
    dap_ = new QVariantAnimation();
    dap_->setDuration(kDapMs);
    dap_->setStartValue(0.0);
    dap_->setKeyValueAt(0.5, 1.0);
    dap_->setEndValue(0.0);
    dap_->setLoopCount(-1);
    connect(dap_, &QVariantAnimation::valueChanged, this, [this] { update(); });
  }
  // A paused pulse goes on from where hideEvent stopped it, and a running one is left alone, so
  // repeated calls do no harm.
  if (dap_->state() == QAbstractAnimation::Paused) dap_->resume();
  else if (dap_->state() == QAbstractAnimation::Stopped) dap_->start();
}

void SoNhay::showEvent(QShowEvent*) {
  if (so_ >= 1) batDap();
}

void SoNhay::hideEvent(QHideEvent*) {
  if (dap_ && dap_->state() == QAbstractAnimation::Running) dap_->pause();
}

void SoNhay::ghimGoc(QWidget* host, int dx, int dy) {
  if (host_) host_->removeEventFilter(this);
  host_ = host;
  dx_ = dx;
  dy_ = dy;
  // setParent hides the widget, so setVisible has to come after it.
  if (host && parentWidget() != host) setParent(host);
  if (host) host->installEventFilter(this);
  datViTri();
  setVisible(so_ >= 1);
  raise();
}

void SoNhay::datViTri() {
  if (!host_) return;
  const QSizeF k = kichNen();
  // dx_ and dy_ place the pill, not the larger widget around it. For a host 200 px wide, dx_ 4,
  // dy_ 30 and a 23 by 17.8 pill, the centre is (184.5, 38.9) and a 67 by 59 widget goes to (151,
  // 9).
  const QPointF tam(host_->width() - dx_ - k.width() / 2, dy_ + k.height() / 2);
  move(int(std::lround(tam.x() - width() / 2.0)), int(std::lround(tam.y() - height() / 2.0)));
}

bool SoNhay::eventFilter(QObject* o, QEvent* e) {
  if (o == host_ && e->type() == QEvent::Resize) datViTri();
  return QWidget::eventFilter(o, e);
}

void SoNhay::paintEvent(QPaintEvent*) {
  if (so_ < 1) return;
  const double t = eased(dap_ ? dap_->currentValue().toDouble() : 0.0);
  const std::optional<double> u = dangNay() ? std::optional<double>(nay_->currentValue().toDouble()) : std::nullopt;
  const QSizeF k = kichNen();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // With the origin in the middle, scaling grows the badge evenly to all sides.
  p.translate(width() / 2.0, height() / 2.0);
  const double s = tiLe(t, u);
  p.scale(s, s);
  const QRectF r(-k.width() / 2, -k.height() / 2, k.width(), k.height());
  const double bo = std::min(18.0, k.height() / 2);
  // The glow: spread 1 + 2t, then a blur of 3 + 9t drawn as fading rings.
  const double lan = 1 + 2 * t, mo = 3 + 9 * t;
  QColor glow(0xFF, 0x17, 0x44);
  const double alpha = 0.25 + 0.5 * t;
  p.setPen(Qt::NoPen);
  constexpr int kVong = 5;
  for (int i = kVong; i >= 1; --i) {
    const double m = lan + mo * i / kVong;
    // At rest the opacity goes from 0.016 on the outermost ring to 0.08 on the innermost; at full
    // pulse from 0.048 to 0.24.
    glow.setAlphaF(float(alpha * (1.0 - double(i - 1) / kVong) / kVong * 1.6));
    p.setBrush(glow);
    p.drawRoundedRect(r.adjusted(-m, -m, m, m), bo + m, bo + m);
  }
  p.setBrush(mauNen(t));
  p.setPen(QPen(Qt::white, kVien));
  p.drawRoundedRect(r, bo, bo);
  p.setPen(Qt::white);
  p.setFont(fontSo(font()));
  p.drawText(r, Qt::AlignCenter, QString::number(so_));
}
