/*
 * Small self-painting widgets, a delayed tooltip and a helper that empties layouts. The panel and
 * the lamp repaint when a setter brings a changed value; the clock compares its text on a timer
 * and whenever it is shown. The tooltip helper watches the viewport of a view: mouse moves start a
 * one-shot timer, and its timeout looks up the item under the last noted position and shows a
 * label that is made once and reused.
 */
#include "screens/pos_screen/pos_than_chi_phan.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include "i18n/ngon_ngu.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"

NenVien::NenVien(std::function<QColor()> nen, int canh, qreal bo, QWidget* parent)
    : QWidget(parent), nen_(std::move(nen)), canh_(canh), bo_(bo) {}

void NenVien::setAn(bool an) {
  if (an == an_) return;
  an_ = an;
  update();
}

void NenVien::paintEvent(QPaintEvent*) {
  if (an_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Half a pixel inwards puts the centre of the 1 px pen on the middle of a pixel row; on the bare
  // rectangle antialiasing would smear the line over two rows.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (canh_ == ca) {
    p.setPen(QPen(PosMau::line(), 1));
    p.setBrush(nen_());
    p.drawRoundedRect(r, bo_, bo_);
    return;
  }
  if (bo_ > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(nen_());
    p.drawRoundedRect(QRectF(rect()), bo_, bo_);
  } else {
    p.fillRect(rect(), nen_());
  }
  // The sides are bits, so trai | tren is 5 and draws the left and top lines; 0 leaves the bare
  // fill.
  if (!canh_) return;
  p.setPen(QPen(PosMau::line(), 1));
  if (canh_ & trai) p.drawLine(r.topLeft(), r.bottomLeft());
  if (canh_ & phai) p.drawLine(r.topRight(), r.bottomRight());
  if (canh_ & tren) p.drawLine(r.topLeft(), r.topRight());
  if (canh_ & duoi) p.drawLine(r.bottomLeft(), r.bottomRight());
}

int& DongHoThanChi::chuKyMs() {
  static int ms = 10'000;
  return ms;
}

// Without a time source the clock reads the system time. gio_ has to be set before the body runs,
// because bayGio() calls it for the first text.
DongHoThanChi::DongHoThanChi(const QString& nhanVien, Gio gio, QWidget* parent)
    : QWidget(parent), gio_(gio ? std::move(gio) : Gio([] { return QDateTime::currentDateTime(); })) {
  setObjectName(QStringLiteral("dongHo"));
  setMinimumWidth(110);
  setMaximumWidth(150);
  setToolTip(NgonNgu::dich("Signed in"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  chu_ = bayGio();
  gioChu_ = new Text(chu_);
  gioChu_->setObjectName(QStringLiteral("gio"));
  gioChu_->setCo(18);
  gioChu_->setDam(QFont::Bold);
  gioChu_->setCanh(Qt::AlignRight | Qt::AlignVCenter);
  col->addWidget(gioChu_);
  ten_ = new Text(nhanVien);
  ten_->setCo(12);
  ten_->setMau([] { return PosMau::chu54(); });
  ten_->setTran(Text::Tran::BaCham);
  ten_->setCanh(Qt::AlignRight | Qt::AlignVCenter);
  // Ignored takes the name's own width out of the layout, so a long name is cut instead of
  // widening the clock.
  ten_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  col->addWidget(ten_);
  timer_ = new QTimer(this);
  timer_->setInterval(chuKyMs());
  connect(timer_, &QTimer::timeout, this, [this] { nhip(); });
  timer_->start();
}

QString DongHoThanChi::bayGio() const { return than_chi::gioPhut(gio_()); }

void DongHoThanChi::setNhanVien(const QString& ten) { ten_->setText(ten); }

void DongHoThanChi::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  nhip();
}

void DongHoThanChi::nhip() {
  const QString t = bayGio();
  // While hidden, the ticks change nothing and chu_ keeps the old text; showEvent then calls this
  // again to catch up. With ticks at 7, 17, 27 seconds and so on, a new minute appears 7 seconds
  // late.
  if (t == chu_ || !isVisible()) return;
  chu_ = t;
  gioChu_->setText(t);
}

DenMay::DenMay(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("denMay"));
  setFixedWidth(80);
  setFixedHeight(80);
  setCursor(Qt::PointingHandCursor);
}

void DenMay::dat(const than_chi::Den& d) {
  if (d == den_) return;
  den_ = d;
  setToolTip(d.goiY);
  update();
}

void DenMay::mouseReleaseEvent(QMouseEvent* e) {
  // A press that is dragged off the lamp before the release does not count as a tap, and an unset
  // onTap must not be called.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap) onTap();
}

void DenMay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor doDen(0xFF, 0x6B, 0x6B);
  if (den_.loi) {
    QColor nen = doDen, vien = doDen;
    nen.setAlphaF(0.16f);
    vien.setAlphaF(0.7f);
    p.setPen(QPen(vien, 1));
    p.setBrush(nen);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  }
  QColor cham = den_.cham == than_chi::Den::xanh ? QColor(0x4A, 0xDE, 0x80)
                : den_.cham == than_chi::Den::vang ? PosMau::tileDaIn() : doDen;
  const QPointF tam(width() / 2.0, 8 + 6);
  // The glow: the dot's colour at 25%, blurred 4 px and spread 7 px, drawn as fading rings.
  for (int i = 4; i >= 1; --i) {
    QColor g = cham;
    // From the outside in, the radii are 13, 11.25, 9.5 and 7.75 and the opacities 0.0625, 0.125,
    // 0.1875 and 0.25. The rings overlap, so the glow grows denser towards the dot.
    g.setAlphaF(float(0.25 * (5 - i) / 4.0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    const double rr = 6 + 7.0 * i / 4;
    p.drawEllipse(tam, rr, rr);
  }
  p.setBrush(cham);
  p.drawEllipse(tam, 6, 6);
  QFont f;
  f.setPixelSize(11);
  f.setWeight(den_.loi ? QFont::Bold : QFont::Normal);
  p.setFont(f);
  p.setPen(den_.loi ? doDen : PosMau::chu54());
  const QFontMetricsF fm(f);
  // Each line of the text wrapped at the width, at most three lines, the last cut with an ellipsis.
  const double rong = width() - 6;
  QStringList dong;
  for (const QString& doan : den_.chu.split(QLatin1Char('\n'))) {
    QString hang;
    for (const QString& tu : doan.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      const QString thu = hang.isEmpty() ? tu : hang + QLatin1Char(' ') + tu;
      // A first word wider than the line is taken all the same and cut when drawn; without that
      // case an empty line would be added before it.
      if (fm.horizontalAdvance(thu) <= rong || hang.isEmpty()) {
        hang = thu;
      } else {
        dong << hang;
        hang = tu;
      }
    }
    dong << hang;
  }
  if (dong.size() > 3) {
    // Everything from the third line on is joined, so that the ellipsis shows there was more: a,
    // b, c, d, e becomes a, b, "c d e".
    dong[2] = dong.mid(2).join(QLatin1Char(' '));
    dong = dong.mid(0, 3);
  }
  double y = 8 + 12 + 6;
  const double cao = fm.height() * 1.15;
  for (const QString& d : dong) {
    p.drawText(QRectF(2, y, width() - 4, cao), Qt::AlignCenter, fm.elidedText(d, Qt::ElideRight, width() - 6));
    y += cao;
  }
}

int& GoiYTre::treMs() {
  static int ms = 250;
  return ms;
}

GoiYTre::GoiYTre(QAbstractItemView* view, int px)
    : QObject(view), view_(view), viewport_(view->viewport()), px_(px), hen_(new QTimer(this)) {
  hen_->setSingleShot(true);
  connect(hen_, &QTimer::timeout, this, [this] { hien(); });
  // Without tracking, moves would arrive only while a button is held down.
  viewport_->setMouseTracking(true);
  viewport_->installEventFilter(this);
}

// The label is a window without a parent, so nothing else deletes it.
GoiYTre::~GoiYTre() { delete nhan_; }

bool GoiYTre::eventFilter(QObject* o, QEvent* e) {
  // The viewport's events while the view is being destroyed come here too.
  if (o != viewport_) return false;
  switch (e->type()) {
    case QEvent::ToolTip: return true;  // the plain tooltip gives way
    case QEvent::MouseMove: {
      const QPoint p = static_cast<QMouseEvent*>(e)->position().toPoint();
      // A visible label stays put while the pointer moves within its item. Any other move hides it
      // and starts the wait again, so the label comes only once the pointer rests.
      if (nhan_ && nhan_->isVisible() && view_->indexAt(p) == view_->indexAt(viTri_)) break;
      viTri_ = p;
      if (nhan_) nhan_->hide();
      hen_->start(treMs());
      break;
    }
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::Hide:
      hen_->stop();
      if (nhan_) nhan_->hide();
      break;
    default: break;
  }
  return false;
}

void GoiYTre::hien() {
  // The item is looked up when the wait ends, not when it starts, since the content may have
  // changed in between.
  const QModelIndex i = view_->indexAt(viTri_);
  const QString chu = i.isValid() ? i.data(Qt::ToolTipRole).toString() : QString();
  if (chu.isEmpty() || !view_->isVisible()) return;
  if (!nhan_) {
    nhan_ = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    nhan_->setObjectName(QStringLiteral("goiYTre"));
    nhan_->setAttribute(Qt::WA_ShowWithoutActivating);
    nhan_->setAttribute(Qt::WA_TranslucentBackground);
    // The text is set as HTML, so it is escaped first and its newlines are turned into breaks
    // afterwards; in the other order the breaks would show up as text.
    nhan_->setTextFormat(Qt::RichText);
  }
  QColor vien(255, 255, 255);
  vien.setAlphaF(0.24f);
  // Styled again at each showing, so the label follows a change of palette.
  nhan_->setStyleSheet(QStringLiteral("QLabel#goiYTre { color: white; background: %1; border: 1px solid %2; border-radius: 8px;"
                                      " padding: 8px 10px; font-size: %3px; }")
                           .arg(PosMau::nenGoiY().name(QColor::HexArgb), vien.name(QColor::HexArgb))
                           .arg(px_));
  // 1.5 line height, the lines kept as they are.
  nhan_->setText(QStringLiteral("<div style=\"line-height:150%\">") + chu.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) +
                 QStringLiteral("</div>"));
  nhan_->adjustSize();
  nhan_->move(view_->viewport()->mapToGlobal(viTri_) + QPoint(12, 16));
  nhan_->show();
}

void than_chi_phan::xoaHet(QLayout* l) {
  // takeAt hands the item over to the caller, hence the delete at the end. A nested layout is its
  // own item, so that delete removes it too, but its widgets would survive, which is why it is
  // emptied first. Spacers need only the delete.
  while (QLayoutItem* it = l->takeAt(0)) {
    if (QWidget* w = it->widget()) {
      w->hide();
      w->deleteLater();
    } else if (QLayout* con = it->layout()) {
      xoaHet(con);
    }
    delete it;
  }
}
