/*
 * Puts a modal layer over a window and hands the value it closes with to the coroutine that opened
 * it. hopThoai keeps a KetQua for its own lifetime, creates a LopHop pointing to it, lets the
 * builder fill the layer and waits for xong; dong stores the value, and bo the discard mark,
 * before that signal goes out. The quick menu is such a dialog with its own placement rule, and
 * choHop waits for a QDialog through the same KetQua. boHet discards what hopDangMo finds, and the
 * waiting code then gets app::DaHuy.
 */
#include "screens/kit/mo_nhanh.h"

#include <QApplication>
#include <QDialog>
#include <QCoro/QCoroSignal>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "base/chay_nen.h"
#include "base/notifier.h"
#include "screens/kit/nen_sang.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/theme.h"

namespace mo_nhanh {

namespace {

// The second tap of a quick double tap that closed a layer arrives as a double click (the press
// of a double click reaches no widget) on whatever lay under the layer. It belongs to the tap
// that closed the layer, so for the double-click time that double click and its release are
// dropped; a fresh press reaching a widget of the window starts a new gesture and ends this.
class ChamSauKhiDong : public QObject {
 public:
  explicit ChamSauKhiDong(QWidget* window) : QObject(qApp), window_(window) {
    qApp->installEventFilter(this);
    QTimer::singleShot(QApplication::doubleClickInterval(), this, [this] { xong(); });
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    const QEvent::Type t = e->type();
    if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonDblClick && t != QEvent::MouseButtonRelease)
      return false;
    if (!o->isWidgetType() || !window_ || static_cast<QWidget*>(o)->window() != window_) return false;
    if (t == QEvent::MouseButtonDblClick && !bo_) {
      bo_ = true;
      return true;
    }
    if (t == QEvent::MouseButtonRelease && bo_) {
      xong();
      return true;
    }
    if (t == QEvent::MouseButtonPress) xong();
    return false;
  }

 private:
  // Reached from the timer or from inside eventFilter, hence the deferred deletion; the flag keeps
  // a timer that fires before the deletion from ending it twice.
  void xong() {
    if (daXong_) return;
    daXong_ = true;
    qApp->removeEventFilter(this);
    deleteLater();
  }

  QPointer<QWidget> window_;
  bool bo_ = false;  // a double click was dropped: its release goes too
  bool daXong_ = false;
};

}  // namespace

// Covers the window and takes the focus before there is any content. The filter on the window lets
// the layer follow its size. ketQua stays owned by the caller and is held weakly.
LopHop::LopHop(QWidget* window, Kieu kieu, bool barrierDismissible, detail::KetQua* ketQua)
    : QWidget(window), kieu_(kieu), dismissible_(barrierDismissible), ketQua_(ketQua) {
  setObjectName(kieu == Kieu::HopThoai ? QStringLiteral("vpHopThoai") : QStringLiteral("vpToanManHinh"));
  setAttribute(Qt::WA_TranslucentBackground, kieu == Kieu::HopThoai);
  setFocusPolicy(Qt::StrongFocus);
  if (dismissible_ && kieu == Kieu::HopThoai) setAccessibleName(QStringLiteral("Dismiss"));
  if (window) {
    window->installEventFilter(this);
    setGeometry(window->rect());
  }
  show();
  raise();
  setFocus(Qt::OtherFocusReason);
  // The first press or key in the dialog: from then on a change of its size keeps its top.
  if (kieu == Kieu::HopThoai) qApp->installEventFilter(this);
}

// A layer destroyed without being closed, for instance along with its window, still reports none;
// otherwise the coroutine would go on waiting.
LopHop::~LopHop() {
  if (!closed_ && ketQua_) {
    closed_ = true;
    ketQua_->giaTri.reset();
    emit ketQua_->xong();
  }
}

// Takes the content over by reparenting it; null leaves the layer bare. The focus moves last, from
// the layer into the placed content.
void LopHop::setNoiDung(QWidget* content) {
  content_ = content;
  if (!content_) return;
  content_->setParent(this);
  content_->show();
  datLai();
  content_->setFocus(Qt::OtherFocusReason);
}

void LopHop::setViTri(ViTri viTri) {
  viTri_ = std::move(viTri);
  datLai();
}

// Full-screen content fills the layer, a placement rule decides alone, and otherwise the size hint
// is centred. In a 1000 by 800 layer a 400 by 300 content goes to 300, 250. If it grows to 500
// high once touched, its top stays at 250; at 600 high the clamp moves it up to 200.
void LopHop::datLai(bool giua) {
  if (!content_) return;
  QRect r;
  if (kieu_ == Kieu::ToanManHinh) {
    r = rect();
  } else if (viTri_) {
    r = viTri_(size(), content_);
  } else {
    QSize s = content_->sizeHint().expandedTo(content_->minimumSizeHint());
    if (content_->hasHeightForWidth()) s.setHeight(std::max(s.height(), content_->heightForWidth(s.width())));
    // Bounding by the layer keeps the upper limit of the clamp below from going negative.
    s = s.boundedTo(size());
    int y = (height() - s.height()) / 2;
    if (!giua && daCham_) y = std::clamp(content_->y(), 0, height() - s.height());
    r = QRect(QPoint((width() - s.width()) / 2, y), s);
  }
  if (content_->geometry() != r) content_->setGeometry(r);
}

// The layer has no layout of its own, so a size request from the content would change nothing
// unless it is answered here.
bool LopHop::event(QEvent* e) {
  const bool r = QWidget::event(e);
  // The content asks for another size (a line shown or hidden, a part rebuilt); a content that
  // places itself (the property "vpTuDat") does so.
  if (e->type() == QEvent::LayoutRequest && !closed_ && content_ && !content_->property("vpTuDat").toBool())
    datLai(false);
  return r;
}

// closed_ is set first, so a second close from code that the signal runs returns at once. The
// value is stored before xong because the coroutine reads it on resuming. Deletion waits for the
// event loop, as the call may come from a widget inside the layer.
void LopHop::dong(std::optional<QVariant> value) {
  if (closed_) return;
  closed_ = true;
  if (QWidget* w = parentWidget()) new ChamSauKhiDong(w);
  if (ketQua_) {
    ketQua_->giaTri = std::move(value);
    emit ketQua_->xong();
  }
  hide();
  deleteLater();
}

void LopHop::bo() {
  if (closed_) return;
  closed_ = true;
  if (ketQua_) {
    ketQua_->daBo = true;
    ketQua_->giaTri.reset();
    // Resumed from the event loop, after the rebuild that discards it has finished.
    QPointer<detail::KetQua> k = ketQua_;
    QMetaObject::invokeMethod(
        k.data(), [k] { if (k) emit k->xong(); }, Qt::QueuedConnection);
  }
  hide();
  deleteLater();
}

// The walk starts at the widget itself and goes on through parents beyond a window's edge, so a
// dialog parented inside a layer finds that layer too.
LopHop* LopHop::cua(QWidget* inside) {
  for (QWidget* w = inside; w; w = w->parentWidget()) {
    if (auto* l = qobject_cast<LopHop*>(w)) return l;
  }
  return nullptr;
}

// Qt keeps child widgets in stacking order, so the last open layer is the topmost; closed ones
// waiting for deletion are passed over.
LopHop* LopHop::tren(QWidget* window) {
  if (!window) return nullptr;
  const auto children = window->children();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    auto* l = qobject_cast<LopHop*>(*it);
    if (l && !l->closed_) return l;
  }
  return nullptr;
}

void LopHop::paintEvent(QPaintEvent*) {
  if (kieu_ != Kieu::HopThoai) return;
  QPainter p(this);
  QColor barrier(Qt::black);
  barrier.setAlphaF(0.55);
  p.fillRect(rect(), barrier);
}

void LopHop::mousePressEvent(QMouseEvent* e) {
  e->accept();
  if (kieu_ != Kieu::HopThoai || !dismissible_) return;
  // A press that the content ignored comes up to the layer as well and must not count as one on
  // the barrier.
  if (content_ && content_->geometry().contains(e->position().toPoint())) return;
  dong(std::nullopt);
}

void LopHop::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Back) {
    // A full-screen page closes with the back key; a dialog only when it may be dismissed.
    if (kieu_ == Kieu::ToanManHinh || dismissible_) dong(std::nullopt);
    e->accept();
    return;
  }
  e->accept();  // keys never reach the screens below
}

// Watches without consuming anything. A press on the barrier leaves daCham_ unset; once it is set,
// the application-wide filter is dropped while the one on the window stays for resizes.
bool LopHop::eventFilter(QObject* o, QEvent* e) {
  if (o == parent() && e->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
    datLai();
  }
  if (!daCham_ && content_ && o->isWidgetType()) {
    const QEvent::Type t = e->type();
    if ((t == QEvent::MouseButtonPress || t == QEvent::KeyPress || t == QEvent::TouchBegin) &&
        (o == content_ || content_->isAncestorOf(static_cast<QWidget*>(o)))) {
      daCham_ = true;
      qApp->removeEventFilter(this);
    }
  }
  return QWidget::eventFilter(o, e);
}

QWidget* cuaSoCua(QWidget* context) {
  if (context) return context->window();
  if (QWidget* w = QApplication::activeWindow()) return w;
  const auto tops = QApplication::topLevelWidgets();
  for (QWidget* w : tops) {
    if (w->isVisible()) return w;
  }
  return nullptr;
}

QCoro::Task<std::optional<QVariant>> hopThoai(Builder builder, QWidget* context, bool barrierDismissible,
                                              LopHop::ViTri viTri) {
  QWidget* window = cuaSoCua(context);
  if (!window) co_return std::nullopt;
  auto ketQua = std::make_unique<detail::KetQua>();
  auto* lop = new LopHop(window, LopHop::Kieu::HopThoai, barrierDismissible, ketQua.get());
  // Set before the content, so that the first placement already follows the rule.
  if (viTri) lop->setViTri(std::move(viTri));
  try {
    lop->setNoiDung(builder ? builder(lop) : nullptr);
  } catch (...) {
    // A builder that throws would otherwise leave the barrier over the window.
    lop->dong(std::nullopt);
    throw;
  }
  auto cho = qCoro(ketQua.get(), &detail::KetQua::xong);
  co_await cho;
  if (ketQua->daBo) throw app::DaHuy();
  co_return ketQua->giaTri;
}

void dong(QWidget* inside, std::optional<QVariant> value) {
  if (LopHop* l = LopHop::cua(inside)) l->dong(std::move(value));
}

namespace {
constexpr const char* kDaBo = "vpDaBo";
}  // namespace

QCoro::Task<int> choHop(QDialog* dialog) {
  if (!dialog) co_return int(QDialog::Rejected);
  auto ketQua = std::make_unique<detail::KetQua>();
  QPointer<QDialog> d(dialog);
  detail::KetQua* k = ketQua.get();
  QObject::connect(dialog, &QDialog::finished, k, [k, d](int code) {
    k->daBo = d && d->property(kDaBo).toBool();
    k->giaTri = code;
    emit k->xong();
  });
  // A dialog deleted without finishing has stored no code; the wait ends here and the result is
  // Rejected.
  QObject::connect(dialog, &QObject::destroyed, k, [k] {
    if (!k->giaTri) emit k->xong();
  });
  auto cho = qCoro(k, &detail::KetQua::xong);
  co_await cho;
  if (ketQua->daBo) throw app::DaHuy();
  co_return ketQua->giaTri.value_or(QVariant(int(QDialog::Rejected))).toInt();
}

// Layers are sought among the direct children, QDialogs at any depth, since those may hang on a
// widget inside a layer.
QList<QWidget*> hopDangMo(QWidget* window) {
  QList<QWidget*> out;
  if (!window) return out;
  for (QObject* o : window->children()) {
    auto* l = qobject_cast<LopHop*>(o);
    if (l && !l->daDong()) out << l;
  }
  const auto dialogs = window->findChildren<QDialog*>();
  for (QDialog* d : dialogs) {
    if (d->isVisible()) out << d;
  }
  return out;
}

void boHet(QWidget* window) {
  for (QWidget* w : hopDangMo(window)) {
    if (auto* l = qobject_cast<LopHop*>(w)) {
      l->bo();
    } else if (auto* d = qobject_cast<QDialog*>(w)) {
      // reject() makes the dialog emit finished, where choHop reads the mark, so it must be set
      // before.
      d->setProperty(kDaBo, true);
      d->reject();
      d->deleteLater();
    }
  }
}

// A 1000 by 700 window with an 80 by 30 anchor at 900, 10 gives top 42 and right 20, so left is
// 720 and the menu ends at 980, as the anchor does. The height is at most 642, which leaves 16
// below. Without an anchor the menu sits at the top, 8 from the right.
QRect viTriMenu(const QSize& window, const std::optional<QRect>& anchor, int contentHeight) {
  constexpr int kRong = 260;
  int top = 0, right = 8;
  if (anchor) {
    top = anchor->y() + anchor->height() + 2;
    right = std::clamp(window.width() - (anchor->x() + anchor->width()), 0, window.width());
  }
  // The left edge stays on the window too.
  const int left = std::max(0, window.width() - right - kRong);
  const int h = std::clamp(contentHeight, 0, std::max(0, window.height() - top - 16));
  return QRect(left, top, std::min(kRong, window.width()), h);
}

namespace {

class KhungMenu : public QWidget {
 public:
  KhungMenu(QColor bg, QColor line) : bg_(bg), line_(line) {
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(PosMau::bongMenu());
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 0);
    setGraphicsEffect(shadow);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    nen_sang::veNenBo(p, QRectF(rect()), 12, bg_, line_);
  }

 private:
  QColor bg_, line_;
};

class DuongNgan : public QWidget {
 public:
  explicit DuongNgan(QColor c) : c_(c) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), c_); }

 private:
  QColor c_;
};

}  // namespace

QCoro::Task<std::optional<QString>> menuNhanh(QWidget* context, QList<MucMenu> entries, QColor background,
                                              QWidget* anchor, QColor lineColour) {
  QWidget* window = cuaSoCua(context ? context : anchor);
  if (!window) co_return std::nullopt;
  std::optional<QRect> anchorRect;
  // mapTo needs a widget inside that window, so a hidden anchor or one in another window counts as
  // none.
  if (anchor && anchor->isVisible() && anchor->window() == window) {
    anchorRect = QRect(anchor->mapTo(window, QPoint(0, 0)), anchor->size());
  }

  Builder builder = [entries, background, lineColour](LopHop* lop) -> QWidget* {
    auto* panel = new KhungMenu(background, lineColour);
    panel->setObjectName(QStringLiteral("vpMenuNhanh"));
    auto* outer = new QVBoxLayout(panel);
    outer->setContentsMargins(1, 6, 1, 6);
    auto* scroll = new QScrollArea(panel);
    scroll->setObjectName(QStringLiteral("vpMenuCuon"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* column = new QWidget();
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    QPointer<LopHop> guard(lop);
    for (const MucMenu& m : entries) {
      if (m.laNgan()) {
        col->addWidget(new DuongNgan(lineColour));
        continue;
      }
      NutBam::MoTa mt;
      mt.bo = 0;
      mt.vienHover = false;
      mt.doSang = 1;
      // An entry that is disabled or has no key gets no action and so cannot close the menu.
      if (m.bat && m.khoa) {
        const QString key = *m.khoa;
        mt.onTap = [guard, key] {
          if (guard) guard->dong(QVariant(key));
        };
      }
      auto* nut = new NutBam(m.noiDung ? m.noiDung() : new QWidget(), mt);
      nut->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
      col->addWidget(nut);
    }
    col->addStretch();
    scroll->setWidget(column);
    outer->addWidget(scroll);
    return panel;
  };
  LopHop::ViTri viTri = [anchorRect](const QSize& layer, QWidget* content) {
    // The 12 is the panel's upper and lower margin of 6 each. The height comes from the column, as
    // a scroll area's own hint is capped; 200 of entries asks for 212, and what viTriMenu cuts off
    // is reached by scrolling.
    int h = 12;
    if (auto* scroll = content->findChild<QScrollArea*>(QStringLiteral("vpMenuCuon"))) {
      if (QWidget* col = scroll->widget()) h += col->sizeHint().height();
    }
    return viTriMenu(layer, anchorRect, h);
  };
  auto job = hopThoai(std::move(builder), window, true, std::move(viTri));
  const std::optional<QVariant> r = co_await job;  // app::DaHuy passes on
  if (!r) co_return std::nullopt;
  co_return r->toString();
}

}  // namespace mo_nhanh
