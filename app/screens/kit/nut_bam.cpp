/*
 * Turns pointer, hover, focus and key events into tap, long press and double tap actions and shows
 * their state on the button. Pointer events go through setFlags, which holds the hover and press
 * flags and moves the shade towards bongDich. The button paints its own background, while a child
 * overlay above the content paints the shade, the border and the focus ring. Two single-shot
 * timers separate the gestures: one runs while the button is held, the other delays a tap that may
 * still become a double tap.
 */
#include "screens/kit/nut_bam.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "base/notifier.h"

// Drawn over the content: the hover and press shade, the hover border, the focus ring.
class NutBam::LopPhu : public QWidget {
 public:
  explicit LopPhu(NutBam* owner) : QWidget(owner), owner_(owner) {
    // The overlay lies above the content and the button, so without this it would take the presses
    // meant for them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal r = nen_sang::moRongBo(owner_->moTa_.bo);
    const QRectF box = QRectF(rect());
    const qreal s = owner_->shade_;
    if (s > 0) {
      QColor c = PosMau::phuNut();
      // The light palette takes the shade at 60 percent: pressed with doSang 1, s is 0.18 and the
      // alpha 0.108.
      c.setAlphaF(std::clamp(PosMau::bo().sang ? s * 0.6 : s, 0.0, 1.0));
      QPainterPath path;
      path.addRoundedRect(box, r, r);
      p.fillPath(path, c);
    }
    const bool active = !owner_->treo();
    if (active && owner_->moTa_.vienHover && owner_->hovered_) {
      p.setPen(QPen(PosMau::vienRe(), 1));
      // Inset by half the pen width so the line stays inside the widget; the 2-pixel focus ring is
      // inset by 1 likewise.
      p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    }
    if (active && owner_->hasFocus()) {
      p.setPen(QPen(PosMau::vienRe(), 2));
      p.drawRoundedRect(box.adjusted(1, 1, -1, -1), r, r);
    }
  }

 private:
  NutBam* owner_;
};

namespace {

// Lets the pointer pass through a part of a button's content to the button, except through the
// buttons it holds: those, and the parts on the way to them (which take nothing themselves, so
// what the inner button does not take reaches the outer one), stay as they are. True when the
// part holds a button.
bool xuyenChuot(QWidget* w) {
  if (qobject_cast<NutBam*>(w)) return true;
  bool coNut = false;
  // The recursive call stands before the || so that later children are still visited once a button
  // was found.
  for (QObject* o : w->children())
    if (auto* c = qobject_cast<QWidget*>(o); c && !c->isWindow()) coNut = xuyenChuot(c) || coNut;
  if (!coNut) w->setAttribute(Qt::WA_TransparentForMouseEvents);
  return coNut;
}

}  // namespace

NutBam::NutBam(QWidget* content, MoTa moTa, QWidget* parent)
    : QWidget(parent),
      content_(content),
      moTa_(std::move(moTa)),
      overlay_(nullptr),
      anim_(new QVariantAnimation(this)),
      longTimer_(new QTimer(this)),
      tapTimer_(new QTimer(this)) {
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  if (content_) {
    // The whole area takes the pointer, also over the content; buttons inside it keep theirs.
    if (content_->findChild<NutBam*>()) xuyenChuot(content_);
    else content_->setAttribute(Qt::WA_TransparentForMouseEvents);
    l->addWidget(content_);
  }
  // Created after the content and kept out of the layout, so it covers the content; resizeEvent
  // gives it its size.
  overlay_ = new LopPhu(this);
  overlay_->raise();
  setMinimumHeight(44);
  setAttribute(Qt::WA_Hover);
  anim_->setDuration(90);
  connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    shade_ = v.toReal();
    overlay_->update();
  });
  longTimer_->setSingleShot(true);
  longTimer_->setInterval(500);
  connect(longTimer_, &QTimer::timeout, this, [this] {
    if (!pressed_ || !moTa_.onLongPress) return;
    // Makes the release that follows skip the tap.
    longFired_ = true;
    setFlags(hovered_, false);
    auto action = moTa_.onLongPress;
    action();
  });
  tapTimer_->setSingleShot(true);
  tapTimer_->setInterval(QApplication::doubleClickInterval());
  connect(tapTimer_, &QTimer::timeout, this, [this] { chayTap(); });
  connect(&PosMau::doiBo(), &Notifier::changed, this, [this] {
    capNhatBong();
    update();
  });
  capNhatTrangThai();
  capNhatBong();
}

bool NutBam::treo() const { return !moTa_.onTap && !moTa_.onLongPress && !moTa_.onDoubleTap; }

qreal NutBam::bongDich() const {
  if (treo()) return 0;
  if (pressed_) return moTa_.doSang * 0.18;
  if (hovered_) return moTa_.doSang * 0.09;
  return 0;
}

void NutBam::setOnTap(Action a) {
  moTa_.onTap = std::move(a);
  capNhatTrangThai();
  update();
}

void NutBam::setNen(MauFn colour) {
  moTa_.nen = std::move(colour);
  update();
}

void NutBam::setNenVe(TrangTriFn decoration) {
  moTa_.nenVe = std::move(decoration);
  capNhatBong();
  update();
}

// Has to run after the actions change: an inert button shows the plain cursor, takes no focus and
// loses a press in progress.
void NutBam::capNhatTrangThai() {
  const bool active = !treo();
  setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setFocusPolicy(active ? Qt::TabFocus : Qt::NoFocus);
  if (!active) setFlags(hovered_, false);
}

// The shadow is read here and not at paint time, so this runs again when the decoration or the
// palette changes. Removing the effect deletes it, which clears the QPointer, and the next visible
// shadow makes a new one.
void NutBam::capNhatBong() {
  std::optional<TrangTri::Bong> b;
  if (moTa_.nenVe) b = moTa_.nenVe().bong;
  if (!b || b->mau.alpha() == 0) {
    if (effect_) setGraphicsEffect(nullptr);
    return;
  }
  if (!effect_) {
    effect_ = new QGraphicsDropShadowEffect(this);
    setGraphicsEffect(effect_);
  }
  effect_->setColor(b->mau);
  effect_->setOffset(0, b->dy);
  effect_->setBlurRadius(b->blur);
}

void NutBam::setFlags(bool hovered, bool pressed) {
  if (treo()) pressed = false;
  if (hovered == hovered_ && pressed == pressed_) return;
  hovered_ = hovered;
  pressed_ = pressed;
  const qreal target = bongDich();
  // A running animation would overwrite the shade set below with its next step.
  anim_->stop();
  if (pressed_) {
    // While pressed the shade applies at once.
    shade_ = target;
  } else if (!qFuzzyCompare(shade_ + 1, target + 1)) {
    // qFuzzyCompare does not work against 0, hence the 1 added to both sides above. With doSang 1,
    // a release inside the button fades from 0.18 to 0.09 in 90 ms.
    anim_->setStartValue(shade_);
    anim_->setEndValue(target);
    anim_->start();
  }
  overlay_->update();
}

void NutBam::chayTap() {
  if (moTa_.onTap) {
    auto action = moTa_.onTap;  // the action may delete this button
    action();
  }
}

void NutBam::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRectF box = QRectF(rect());
  if (moTa_.nenVe) {
    moTa_.nenVe().ve(p, box);
  } else if (moTa_.nen) {
    TrangTri d;
    d.nen = moTa_.nen();
    d.bo = nen_sang::moRongBo(moTa_.bo);
    d.ve(p, box);
  }
}

void NutBam::resizeEvent(QResizeEvent* e) {
  overlay_->setGeometry(rect());
  overlay_->raise();
  QWidget::resizeEvent(e);
}

void NutBam::enterEvent(QEnterEvent* e) {
  setFlags(true, pressed_);
  QWidget::enterEvent(e);
}

void NutBam::leaveEvent(QEvent* e) {
  longTimer_->stop();
  setFlags(false, false);
  QWidget::leaveEvent(e);
}

void NutBam::mousePressEvent(QMouseEvent* e) {
  if (treo() || e->button() != Qt::LeftButton) {
    // An ignored press goes on to the parent widget, so an inert button inside another leaves the
    // press to the outer one.
    e->ignore();
    return;
  }
  longFired_ = false;
  setFlags(true, true);
  if (moTa_.onLongPress) longTimer_->start();
  e->accept();
}

void NutBam::mouseMoveEvent(QMouseEvent* e) {
  // The pointer is grabbed while pressed: leaving the area counts as leaving.
  if (!rect().contains(e->position().toPoint())) {
    // Leaving drops the press for good: moving back in restores only the hover, and the release
    // then does not tap.
    longTimer_->stop();
    setFlags(false, false);
  } else if (!hovered_) {
    setFlags(true, pressed_);
  }
  e->accept();
}

void NutBam::mouseReleaseEvent(QMouseEvent* e) {
  longTimer_->stop();
  // Worked out before setFlags clears pressed_.
  const bool fire = pressed_ && !longFired_ && rect().contains(e->position().toPoint());
  setFlags(rect().contains(e->position().toPoint()), false);
  if (!fire || treo()) return;
  if (moTa_.onDoubleTap && moTa_.onTap) {
    tapTimer_->start();  // a second tap makes it a double tap
  } else {
    chayTap();
  }
}

void NutBam::mouseDoubleClickEvent(QMouseEvent* e) {
  if (treo()) return;
  if (moTa_.onDoubleTap) {
    // The release of the first click started this timer, so stopping it drops the single tap.
    // pressed_ stays false, so the second release does not tap either.
    tapTimer_->stop();
    setFlags(true, false);
    auto action = moTa_.onDoubleTap;
    action();
    return;
  }
  // Without a double tap action the second press is an ordinary one, so two quick clicks give two
  // taps.
  mousePressEvent(e);
}

void NutBam::keyPressEvent(QKeyEvent* e) {
  if (!treo() && (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
    // treo() is false here, so at least one of the three is set and the call never meets an empty
    // function.
    Action action = moTa_.onTap ? moTa_.onTap : moTa_.onDoubleTap ? moTa_.onDoubleTap : moTa_.onLongPress;
    action();
    return;
  }
  QWidget::keyPressEvent(e);
}

void NutBam::focusInEvent(QFocusEvent* e) {
  overlay_->update();
  QWidget::focusInEvent(e);
}

void NutBam::focusOutEvent(QFocusEvent* e) {
  overlay_->update();
  QWidget::focusOutEvent(e);
}
