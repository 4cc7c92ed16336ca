/*
 * Builds a full-window page, a title bar over a body, and shows it as an awaited call. moManHinh
 * puts the page in a LopHop layer and suspends until the result object signals xong. The Close
 * button, Escape and Back all go through dong, which hands a value, or none, to mo_nhanh::dong.
 * nutKhung makes the bar's Close button, and nutLuu a Save button.
 */
#include "screens/kit/khung_man_hinh.h"

#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "base/chay_nen.h"
#include "screens/kit/text.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nen_sang.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/theme.h"

namespace {

// The white save icon: a floppy disk.
class IconLuu : public QWidget {
 public:
  IconLuu() { setFixedSize(18, 18); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 1.8));
    p.setBrush(Qt::NoBrush);
    // Two pixels in from the 18 px edge, so the 1.8 px pen, which reaches 0.9 px past the outline,
    // is not clipped.
    const QRectF r(2, 2, 14, 14);
    QPainterPath body;
    body.moveTo(r.left(), r.top());
    body.lineTo(r.right() - 3, r.top());
    body.lineTo(r.right(), r.top() + 3);
    body.lineTo(r.right(), r.bottom());
    body.lineTo(r.left(), r.bottom());
    body.closeSubpath();
    p.drawPath(body);
    p.drawRect(QRectF(r.left() + 3, r.top(), 7, 4));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(r.left() + 3, r.bottom() - 5, 8, 5));
  }
};

}  // namespace

KhungManHinh::KhungManHinh(const QString& title, QWidget* body, QList<QWidget*> extras, QWidget* parent)
    : QWidget(parent), body_(body) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* column = new QWidget();
  auto* col = new QVBoxLayout(column);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);

  auto* bar = new QWidget();
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(18, 8, 10, 8);
  row->setSpacing(10);
  title_ = new Text(title);
  title_->setObjectName(QStringLiteral("vpTieuDeKhung"));
  title_->setCo(20);
  title_->setDam(QFont::Medium);
  title_->setTran(Text::Tran::BaCham);
  title_->setMau([] { return PosMau::chu(); });
  // Takes the spare width, which keeps the extras and Close at the right end of the bar.
  title_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  row->addWidget(title_, 1);
  for (QWidget* w : extras) row->addWidget(w);
  close_ = khung_man_hinh::nutKhung(QStringLiteral("Close"), [this] { dong(std::nullopt); });
  close_->setObjectName(QStringLiteral("vpNutDong"));
  row->addWidget(close_);
  // Set off from the window at the left, top and right, not below.
  auto* card = nen_sang::theKinh(bar, [] { return PosMau::thanh(); }, 18, QMargins(10, 10, 10, 0));
  col->addWidget(card);
  if (body_) col->addWidget(body_, 1);
  else col->addStretch(1);
  outer->addWidget(new NenSang(column));
}

void KhungManHinh::dong(std::optional<QVariant> value) {
  // A hidden page drops the request, so a late one does not reach mo_nhanh::dong.
  if (!isVisible()) return;
  mo_nhanh::dong(this, std::move(value));
}

void KhungManHinh::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), PosMau::bg()); }

void KhungManHinh::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Back) {
    dong(std::nullopt);
    return;
  }
  QWidget::keyPressEvent(e);
}

namespace khung_man_hinh {

NutBam* nutKhung(const QString& label, Action action, MauFn mau) {
  // One function serves the button and its label, so the text colour is worked out from the same
  // background, also when mau is empty.
  auto fill = mau ? mau : MauFn([] { return PosMau::line(); });
  auto* text = new Text(label);
  text->setCo(15);
  text->setDam(QFont::DemiBold);
  text->setCanh(Qt::AlignCenter);
  text->setMau([fill] { return PosMau::chuTren(fill()); });
  text->setContentsMargins(16, 0, 16, 0);
  NutBam::MoTa mt;
  mt.onTap = std::move(action);
  mt.nen = fill;
  mt.bo = 8;
  return new NutBam(text, mt);
}

NutBam* nutLuu(Action action) {
  // Read before action is moved into mt below; afterwards its state is unspecified. An empty
  // action gives a faded fill, at 45 % opacity.
  const bool active = bool(action);
  auto* content = new QWidget();
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(16, 0, 18, 0);
  row->setSpacing(8);
  row->addWidget(new IconLuu());
  auto* text = new Text(QStringLiteral("Save"));
  text->setCo(15);
  text->setDam(QFont::ExtraBold);
  text->setMau(QColor(Qt::white));
  row->addWidget(text);
  NutBam::MoTa mt;
  mt.onTap = std::move(action);
  mt.nen = [active] {
    QColor c = PosMau::nutLuu();
    if (!active) c.setAlphaF(0.45);
    return c;
  };
  mt.bo = 12;
  auto* b = new NutBam(content, mt);
  b->setObjectName(QStringLiteral("vpNutLuu"));
  return b;
}

// Takes over page: if no window is found for context it is deleted here, and the caller gets an
// empty answer, as from a close without a value.
QCoro::Task<std::optional<QVariant>> moManHinh(QWidget* page, QWidget* context) {
  QWidget* window = mo_nhanh::cuaSoCua(context);
  if (!window || !page) {
    delete page;
    co_return std::nullopt;
  }
  // Kept in the coroutine frame across the wait, since the layer gets only a bare pointer to it.
  auto ketQua = std::make_unique<mo_nhanh::detail::KetQua>();
  auto* lop = new mo_nhanh::LopHop(window, mo_nhanh::LopHop::Kieu::ToanManHinh, false, ketQua.get());
  lop->setNoiDung(page);
  auto cho = qCoro(ketQua.get(), &mo_nhanh::detail::KetQua::xong);
  co_await cho;
  // An abandoned wait ends in an exception, so the caller cannot take it for a page closed without
  // a value.
  if (ketQua->daBo) throw app::DaHuy();
  co_return ketQua->giaTri;
}

}  // namespace khung_man_hinh
