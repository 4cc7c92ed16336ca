/*
 * Builds the small widgets and dialog boxes that the sales screen puts together. Colours are
 * mostly passed as functions and called while painting, so a repaint after a palette change picks
 * up the new ones. The builders return widgets without a parent, and the layout or dialog that
 * takes them in becomes their owner. A dialog's buttons close its outermost box through
 * mo_nhanh::dong and hand over the answer as a QVariant, or no value at all for "Close".
 */
#include "screens/pos_screen/phan_tu.h"

#include <algorithm>

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "i18n/ngon_ngu.h"
#include "order/man_hinh_ban.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"

namespace phan_tu {

// The font comes in by value, so shrinking it leaves the caller's alone. A 20 px text 150 px wide
// in a 100 px place gets int(13.3) = 13 px; one 400 px wide would need 5 px, stops at 8 by default
// and is elided.
void veVua(QPainter* p, const QRectF& r, int flags, const QString& text, QFont f, int minPx) {
  const qreal w = QFontMetricsF(f).horizontalAdvance(text);
  // The test for w > 0 guards the division: in a rectangle of negative width an empty text would
  // pass the first test with w at 0.
  if (w > r.width() && w > 0) {
    if (f.pixelSize() > 0) f.setPixelSize(std::max(minPx, int(f.pixelSize() * r.width() / w)));
    else f.setPointSizeF(std::max<qreal>(minPx * 0.75, f.pointSizeF() * r.width() / w));
  }
  p->setFont(f);
  p->drawText(r, flags, QFontMetricsF(f).elidedText(text, Qt::ElideRight, r.width()));
}

IconVe::IconVe(std::function<bieu_tuong::Ma()> ma, std::function<QColor()> mau, int px, QWidget* parent)
    : QWidget(parent), ma_(std::move(ma)), mau_(std::move(mau)), px_(px) {
  setFixedSize(px, px);
  // Clicks pass through to the widget below, so an icon inside a button does not swallow the tap.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconVe::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  // The colour function may be empty and then the normal text colour is used; ma_ has no such
  // fallback and must be set.
  p.setPen(mau_ ? mau_() : PosMau::chu());
  p.setFont(bieu_tuong::font(px_));
  // The enum's value is itself the character code in the icon font and has to fit into 16 bits.
  p.drawText(QRectF(rect()), Qt::AlignCenter, QString(QChar(static_cast<char16_t>(ma_()))));
}

MatBo::MatBo(std::function<QColor()> nen, std::function<QColor()> vien, qreal bo, QWidget* parent)
    : QWidget(parent), nen_(std::move(nen)), vien_(std::move(vien)), bo_(bo) {}

void MatBo::paintEvent(QPaintEvent*) {
  constexpr qreal kVien = 1.5;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // The pen is centred on the path, so insetting by half its width, 0.75 px, keeps the whole line
  // inside the widget, where it is not clipped.
  path.addRoundedRect(QRectF(rect()).adjusted(kVien / 2, kVien / 2, -kVien / 2, -kVien / 2), bo_, bo_);
  p.fillPath(path, nen_());
  if (vien_) {
    p.setPen(QPen(vien_(), kVien));
    p.drawPath(path);
  }
}

// chon is fixed when the card is made, so a change of selection needs a new card. The empty
// function for the border is what tells MatBo to draw none.
MatBo* theChon(bool chon) {
  return new MatBo([chon] { return chon ? PosMau::tileSel() : PosMau::tile(); },
                   chon ? std::function<QColor()>([] { return PosMau::accent(); }) : std::function<QColor()>(), 10);
}

IconVe* icon(bieu_tuong::Ma ma, std::function<QColor()> mau, int px) {
  return new IconVe([ma] { return ma; }, std::move(mau), px);
}

Text* chu(const QString& text, int px, QFont::Weight dam, std::function<QColor()> mau) {
  auto* t = new Text(text);
  t->setCo(px);
  t->setDam(dam);
  t->setMau(std::move(mau));
  return t;
}

// Gathers the settings into one NutBam::MoTa and turns the hover border on for the screen's
// buttons. nen and nenVe may both stay empty, as for the plain button of nutChu.
NutBam* nutBam(QWidget* content, std::function<void()> onTap, qreal bo, qreal doSang, std::function<QColor()> nen,
               std::function<TrangTri()> nenVe) {
  NutBam::MoTa mt;
  mt.onTap = std::move(onTap);
  mt.bo = bo;
  mt.doSang = doSang;
  mt.nen = std::move(nen);
  mt.nenVe = std::move(nenVe);
  mt.vienHover = true;
  return new NutBam(content, mt);
}

TrangTri nenNutPhu(qreal bo) {
  TrangTri d;
  d.nen = PosMau::tile();
  d.vien = PosMau::vienO();
  d.bong = TrangTri::Bong{PosMau::bongNho(), 2, 8};
  // The radius used is what boNutPhu makes of bo, so change the rounding of secondary buttons
  // there and not at the callers.
  d.bo = man_hinh_ban::boNutPhu(bo);
  return d;
}

// The content is a square of 9 + 22 + 9 = 40 px, and the fixed size policy stops a layout from
// stretching it. The tooltip is translated now, while the property vpGoiY keeps the text as it was
// passed in.
NutBam* iconBtn(bieu_tuong::Ma ma, const QString& tooltip, std::function<void()> onTap) {
  auto* box = new QWidget();
  auto* l = new QHBoxLayout(box);
  l->setContentsMargins(9, 9, 9, 9);
  l->addWidget(icon(ma, [] { return PosMau::chu70(); }, 22));
  NutBam* b = nutBam(box, std::move(onTap), 5, 1, [] { return PosMau::tile(); }, [] { return nenNutPhu(5); });
  b->setToolTip(NgonNgu::dich(tooltip));
  b->setProperty("vpGoiY", tooltip);
  b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return b;
}

// The label also becomes the object name, so changing a button's wording changes the name by which
// it can be found.
NutBam* nutChu(const QString& label, bool noi, std::function<void()> onTap) {
  auto* t = chu(label, 15, QFont::DemiBold, [noi] { return noi ? QColor(Qt::white) : PosMau::accent(); });
  t->setCanh(Qt::AlignCenter);
  t->setContentsMargins(18, 0, 18, 0);
  NutBam* b = noi ? nutBam(t, std::move(onTap), 12, 1, {}, [] { return nen_sang::oDaiMau(PosMau::accent(), 12); })
                  : nutBam(t, std::move(onTap), 12, 0.8);
  b->setObjectName(label);
  return b;
}

namespace {

// The dialog's own box: the dialog colour, the glass border, round corners.
class Hop : public QWidget {
 public:
  Hop() { setObjectName(QStringLiteral("vpHop")); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    path.addRoundedRect(r, 22, 22);
    p.fillPath(path, PosMau::nenHop());
    p.setPen(QPen(PosMau::vienKinh(), 1));
    p.drawPath(path);
  }
};

// Shared frame of the title, message and confirmation boxes. It returns the box and, through nut,
// the row for the buttons, already holding a stretch that pushes them to the right. A null content
// is left out, and the caller then replaces the object name set by Hop.
Hop* hopCo(const QString& title, QWidget* content, QHBoxLayout*& nut) {
  auto* box = new Hop();
  box->setMinimumWidth(360);
  box->setMaximumWidth(560);
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(24, 22, 24, 16);
  col->setSpacing(14);
  Text* t = chu(title, 19, QFont::Bold, [] { return PosMau::chu(); });
  t->setObjectName(QStringLiteral("tieuDe"));
  t->setXuongDong(true);
  col->addWidget(t);
  if (content) col->addWidget(content);
  nut = new QHBoxLayout();
  nut->setSpacing(8);
  nut->addStretch();
  col->addLayout(nut);
  return box;
}

}  // namespace

QWidget* hopThongTin(const QString& title, const QString& message) {
  Text* m = chu(message, 15, QFont::Normal, [] { return PosMau::chu70(); });
  m->setObjectName(QStringLiteral("noiDung"));
  m->setXuongDong(true);
  m->setMinimumWidth(320);
  QHBoxLayout* nut = nullptr;
  Hop* box = hopCo(title, m, nut);
  box->setObjectName(QStringLiteral("hopThongTin"));
  // The lambda may hold the bare pointer: the button lives inside the box, so it cannot be tapped
  // after the box is gone.
  nut->addWidget(nutChu(QStringLiteral("Close"), false, [box] { mo_nhanh::dong(box); }));
  return box;
}

// Sets a minimum width but no maximum, unlike hopCo, so a wide content can make the box grow past
// 560 px.
QWidget* hopTron(QWidget* content) {
  auto* box = new Hop();
  box->setMinimumWidth(360);
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(24, 22, 24, 16);
  col->addWidget(content);
  return box;
}

QWidget* hopHoi(const QString& title, QWidget* content, const QString& dongY) {
  auto* box = new QWidget();
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(14);
  Text* t = chu(title, 19, QFont::Bold, [] { return PosMau::chu(); });
  t->setObjectName(QStringLiteral("tieuDe"));
  t->setXuongDong(true);
  col->addWidget(t);
  if (content) col->addWidget(content);
  auto* nut = new QHBoxLayout();
  nut->addStretch();
  // The frame has to exist before the buttons are made, because their taps close khung and not the
  // inner box. The title sits in the inner box, as hopTron adds none.
  QWidget* khung = hopTron(box);
  nut->addWidget(nutChu(QStringLiteral("Cancel"), false, [khung] { mo_nhanh::dong(khung, QVariant(false)); }));
  nut->addWidget(nutChu(dongY, true, [khung] { mo_nhanh::dong(khung, QVariant(true)); }));
  col->addLayout(nut);
  return khung;
}

QWidget* hopThongTinViec(const QString& title, const QString& message, const QString& viec, const QVariant& giaTri) {
  Text* m = chu(message, 15, QFont::Normal, [] { return PosMau::chu70(); });
  m->setObjectName(QStringLiteral("noiDung"));
  m->setXuongDong(true);
  m->setMinimumWidth(320);
  QHBoxLayout* nut = nullptr;
  Hop* box = hopCo(title, m, nut);
  box->setObjectName(QStringLiteral("hopThongTinViec"));
  // giaTri is captured as a copy, since the caller's reference may be gone by the time of the tap.
  nut->addWidget(nutChu(viec, true, [box, giaTri] { mo_nhanh::dong(box, giaTri); }));
  nut->addWidget(nutChu(QStringLiteral("Close"), false, [box] { mo_nhanh::dong(box); }));
  return box;
}

// Both buttons hand over a bool, so "Cancel" gives an explicit false where the "Close" of the
// information boxes gives no value.
QWidget* hopXacNhan(const QString& title, QWidget* content) {
  QHBoxLayout* nut = nullptr;
  Hop* box = hopCo(title, content, nut);
  box->setObjectName(QStringLiteral("hopXacNhan"));
  nut->addWidget(nutChu(QStringLiteral("Cancel"), false, [box] { mo_nhanh::dong(box, QVariant(false)); }));
  nut->addWidget(nutChu(QStringLiteral("OK"), true, [box] { mo_nhanh::dong(box, QVariant(true)); }));
  return box;
}

}  // namespace phan_tu
