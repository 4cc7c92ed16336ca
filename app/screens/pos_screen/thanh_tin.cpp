/*
 * Shows one text at a time over the foot of its parent, with timer_ both ending the text and
 * marking the bar as busy. hien and hienGoi replace what is shown, after putting an interrupted
 * notice back at the head of the queue; bao only queues. When the time is up or OK is tapped, the
 * bar hides and tiep takes the next notice. dat stops the timer, so each caller starts it
 * afterwards.
 */
#include "screens/pos_screen/thanh_tin.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "screens/kit/text.h"
#include "screens/pos_screen/phan_tu.h"
#include "screens/kit/theme.h"

ThanhTin::ThanhTin(QWidget* parent) : QWidget(parent), text_(new Text()) {
  setObjectName(QStringLiteral("thanhTin"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* l = new QHBoxLayout(this);
  l->setContentsMargins(18, 12, 18, 12);
  text_->setCo(15);
  text_->setXuongDong(true);
  text_->setMau([this] { return nen_.isValid() ? QColor(Qt::white) : PosMau::chuThongDiep(); });
  l->addWidget(text_, 1);
  Text* okChu = phan_tu::chu(QStringLiteral("OK"), 15, QFont::Bold, [] { return QColor(Qt::white); });
  okChu->setCanh(Qt::AlignCenter);
  ok_ = phan_tu::nutBam(okChu,
                        [this] {
                          // The timer has to stop first: tiep does nothing while it runs. No
                          // notice needs clearing, since hienGoi has already put it back in the
                          // queue.
                          timer_.stop();
                          goc_.clear();
                          hide();
                          tiep();
                        },
                        8, 1, [] { return QColor(255, 255, 255, 40); });
  ok_->setObjectName(QStringLiteral("OK"));
  ok_->setFixedHeight(36);
  ok_->setMinimumWidth(64);
  ok_->hide();
  l->addWidget(ok_, 0, Qt::AlignVCenter);
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] {
    goc_.clear();
    baoDangHien_.reset();
    hide();
    tiep();
  });
  hide();
}

void ThanhTin::hien(const QString& text, int ms) {
  traLaiBao();
  dat(text, false);
  timer_.start(ms);
}

void ThanhTin::hienGoi(const QString& text, int ms, QColor nen) {
  traLaiBao();
  // Set before dat, which clears the colour for plain texts alone.
  nen_ = nen;
  dat(text, true);
  timer_.start(ms);
}

void ThanhTin::bao(const QString& text, int ms) {
  hang_.append(Bao{text, ms});
  if (!timer_.isActive()) tiep();
}

void ThanhTin::traLaiBao() {
  // The exchange empties baoDangHien_, so a second text cannot queue the same notice twice.
  if (baoDangHien_) hang_.prepend(*std::exchange(baoDangHien_, std::nullopt));
}

void ThanhTin::tiep() {
  if (hang_.isEmpty() || timer_.isActive()) return;
  baoDangHien_ = hang_.takeFirst();
  dat(baoDangHien_->chu, false);
  timer_.start(baoDangHien_->ms);
}

void ThanhTin::dat(const QString& text, bool goi) {
  // The bar shown now goes at once.
  timer_.stop();
  hide();
  if (!goi) nen_ = QColor();
  setAttribute(Qt::WA_TransparentForMouseEvents, !goi);
  ok_->setVisible(goi);
  text_->setDam(goi ? QFont::Bold : QFont::Normal);
  text_->setCo(goi ? 16 : 15);
  goc_ = text;
  text_->setText(text);
  datLai();
  show();
  raise();
}

QString ThanhTin::dangHien() const { return isVisible() ? goc_ : QString(); }

void ThanhTin::datLai() {
  if (!parentWidget()) return;
  const QSize area = parentWidget()->size();
  // In a parent of 1000 x 700 a bar 48 high is 720 wide and sits at (140, 628).
  const int w = std::min(area.width() - 32, 720);
  const int h = std::max(48, heightForWidth(w) > 0 ? heightForWidth(w) : sizeHint().height());
  setGeometry((area.width() - w) / 2, area.height() - h - 24, w, h);
}

void ThanhTin::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 10, 10);
  p.fillPath(path, nen_.isValid() ? nen_ : PosMau::nenThongDiep());
}
