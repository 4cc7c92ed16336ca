#include "screens/pos_screen/thanh_tin.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "screens/kit/text.h"
#include "screens/kit/theme.h"

ThanhTin::ThanhTin(QWidget* parent) : QWidget(parent), text_(new Text()) {
  setObjectName(QStringLiteral("thanhTin"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* l = new QHBoxLayout(this);
  l->setContentsMargins(18, 12, 18, 12);
  text_->setCo(15);
  text_->setXuongDong(true);
  text_->setMau([] { return PosMau::chuThongDiep(); });
  l->addWidget(text_);
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] {
    goc_.clear();
    hide();
  });
  hide();
}

void ThanhTin::hien(const QString& text, int ms) {
  // The bar shown now goes at once.
  timer_.stop();
  hide();
  goc_ = text;
  text_->setText(text);
  datLai();
  show();
  raise();
  timer_.start(ms);
}

QString ThanhTin::dangHien() const { return isVisible() ? goc_ : QString(); }

void ThanhTin::datLai() {
  if (!parentWidget()) return;
  const QSize area = parentWidget()->size();
  const int w = std::min(area.width() - 32, 720);
  const int h = std::max(48, heightForWidth(w) > 0 ? heightForWidth(w) : sizeHint().height());
  setGeometry((area.width() - w) / 2, area.height() - h - 24, w, h);
}

void ThanhTin::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 10, 10);
  p.fillPath(path, PosMau::nenThongDiep());
}
