/*
 * Paints rounded decorations, soft shadows, cards and the page background, keeping finished
 * drawings as pixmaps so that a repaint is mostly a copy. TrangTri::ve describes itself in a key
 * and goes through veQuaAnh, which takes the picture from one shared cache or draws directly where
 * a picture would not do. TheKinh and NenSang hold a picture of their whole widget instead and
 * redraw it when its key changes. The palette is read at each paint, so that a changed palette can
 * lead to a new picture.
 */
#include "screens/kit/nen_sang.h"

#include <cmath>

#include <QApplication>
#include <QCache>
#include <QDataStream>
#include <QEvent>
#include <QHash>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "services/tai_nguyen.h"

void TrangTri::ve(QPainter& p, const QRectF& rect) const {
  auto veThang = [this](QPainter& q, const QRectF& r) {
    q.save();
    q.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(r, bo, bo);
    if (dai) q.fillPath(path, QBrush(dai->tren(r)));
    else q.fillPath(path, nen);
    if (vien) {
      q.setPen(QPen(*vien, doVien));
      q.setBrush(Qt::NoBrush);
      // A pen is centred on its path, so moving in by half its width keeps it inside r: by 1 for a
      // border 2 wide.
      const qreal h = doVien / 2;
      q.drawRoundedRect(r.adjusted(h, h, -h, -h), bo, bo);
    }
    q.restore();
  };
  QByteArray key;
  {
    QDataStream k(&key, QIODevice::WriteOnly);
    // What changes the drawing has to be in the key, or two decorations would share a picture. The
    // separate flag tells no border from a fully transparent one, whose colour can also be 0.
    k << quint8(1) << bo << doVien << quint32(vien ? vien->rgba64().toArgb32() : 0) << bool(vien);
    if (dai)
      for (const auto& [pos, colour] : dai->stops) k << pos << quint32(colour.rgba());
    else
      k << quint32(nen.rgba());
  }
  nen_sang::veQuaAnh(p, rect, key, veThang);
}

namespace nen_sang {

namespace {

bool nguyen(qreal v) { return std::abs(v - std::round(v)) < 1e-6; }

// Set while a kept picture is being drawn: a decoration inside it is drawn straight into it
// rather than kept a second time.
bool dangVeAnh = false;

struct VeVaoAnh {
  const bool truoc = dangVeAnh;
  VeVaoAnh() { dangVeAnh = true; }
  ~VeVaoAnh() { dangVeAnh = truoc; }
};

QCache<QByteArray, QPixmap>& anhDaVe() {
  // Pictures of decorations, in kilobytes: the sales screen's buttons, tiles and cards.
  static QCache<QByteArray, QPixmap> c(24 * 1024);
  return c;
}

}  // namespace

// ve must draw only from its arguments and what the key describes, since its picture is reused
// elsewhere. Size and pixel ratio are added to the key here; the position is not, as the picture
// is drawn at the origin.
void veQuaAnh(QPainter& p, const QRectF& rect, const QByteArray& key,
              const std::function<void(QPainter&, const QRectF&)>& ve) {
  const QTransform& t = p.worldTransform();
  const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1;
  // A copy matches direct drawing only on whole pixels, without scaling, rotation or opacity.
  // Pixmaps belong to the GUI thread, which is tested before dangVeAnh is read.
  const bool dung = t.type() <= QTransform::TxTranslate && nguyen(t.dx()) && nguyen(t.dy()) &&
                    nguyen(rect.x()) && nguyen(rect.y()) && nguyen(rect.width()) && nguyen(rect.height()) &&
                    nguyen(dpr) && p.compositionMode() == QPainter::CompositionMode_SourceOver &&
                    qFuzzyCompare(p.opacity(), 1.0) && !rect.isEmpty() && rect.width() * rect.height() <= 2048 * 1536 &&
                    qApp && QThread::currentThread() == qApp->thread() && !dangVeAnh;
  const QSize size = rect.size().toSize();
  // Kilobytes of the picture; one larger than the whole cache is never made.
  const qsizetype kb = std::max<qsizetype>(1, qsizetype(std::lround(size.width() * dpr)) *
                                                  qsizetype(std::lround(size.height() * dpr)) * 4 / 1024);
  // QCache::insert deletes at once an object that costs more than the limit, which would leave pm
  // dangling. 2048 by 1536 at ratio 2 costs 49152 against 24576 and is drawn directly; 200 by 50
  // costs 156.
  if (!dung || kb > anhDaVe().maxCost()) {
    ve(p, rect);
    return;
  }
  QByteArray k = key;
  {
    QDataStream s(&k, QIODevice::Append);
    s << size << dpr;
  }
  QCache<QByteArray, QPixmap>& cache = anhDaVe();
  const QPixmap* pm = cache.object(k);
  if (!pm) {
    auto* moi = new QPixmap(size * dpr);
    moi->setDevicePixelRatio(dpr);
    moi->fill(Qt::transparent);
    {
      const VeVaoAnh vao;
      QPainter q(moi);
      ve(q, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    pm = moi;
    cache.insert(k, moi, kb);
  }
  p.drawPixmap(rect.topLeft(), *pm);
}

// Radii up to 6 double and larger ones gain 6, with a limit of 24: 4 gives 8, 10 gives 16, 20
// gives 24. Values of 2 or less and of 100 or more stay as they are.
qreal moRongBo(qreal r) {
  if (r > 2 && r < 100) {
    const qreal w = r <= 6 ? 2 * r : r + 6;
    return std::min<qreal>(w, 24);
  }
  return r;
}

// theoMau takes precedence over dam. Where the palette yields no gradient, the plain colour fills
// and no shadow is set.
TrangTri oDaiMau(const QColor& colour, qreal r, const TuyChonODai& t) {
  TrangTri d;
  if (t.theoMau) d.dai = PosMau::daiTuMau(colour);
  else if (t.dam) d.dai = PosMau::daiNutDam();
  else d.dai = PosMau::daiNut();
  d.nen = d.dai ? QColor(Qt::transparent) : colour;
  d.bo = moRongBo(r);
  if (d.dai) {
    if (t.theoMau) {
      QColor s = colour;
      s.setAlphaF(0.22);
      d.bong = TrangTri::Bong{s, 4, 10};
    } else {
      QColor s = PosMau::bongNut();
      s.setAlphaF(0.28);
      d.bong = TrangTri::Bong{s, 6, 16};
    }
  }
  d.vien = t.vien;
  return d;
}

// Moving in by half a pixel puts the border, 1 wide, on whole pixels. The painter's pen, brush and
// hint stay changed on return.
void veNenBo(QPainter& p, const QRectF& rect, qreal radius, const QColor& fill, std::optional<QColor> border) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(border ? QPen(*border, 1) : QPen(Qt::NoPen));
  p.setBrush(fill);
  p.drawRoundedRect(border ? rect.adjusted(0.5, 0.5, -0.5, -0.5) : rect, radius, radius);
}

// Stacks rounded rectangles from the widest to the narrowest. For blur 20 there are 10, reaching
// from 10 down to 1 beyond the base, each with 0.16 of the colour's alpha.
void veBong(QPainter& p, const QRectF& rect, qreal radius, const QColor& colour, qreal dy, qreal blur) {
  if (colour.alpha() == 0) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const int steps = std::max(4, int(blur / 2));
  const QRectF base = rect.translated(0, dy);
  for (int i = 0; i < steps; ++i) {
    // Outer layers are wide and faint; together they fall off like a blur.
    const qreal grow = blur / 2 * (1.0 - qreal(i) / steps);
    QColor c = colour;
    c.setAlphaF(colour.alphaF() / steps * 1.6);
    p.setBrush(c);
    p.drawRoundedRect(base.adjusted(-grow, -grow, grow, grow), radius + grow, radius + grow);
  }
  p.restore();
}

// Goes by physical pixels: 1366 at ratio 2 is 2732 and takes the 2x picture, while 1100 at ratio 2
// is exactly 2200 and does not.
QString tenAnhNen(qreal logicalWidth, qreal devicePixelRatio) {
  return logicalWidth * devicePixelRatio > 2200 ? QStringLiteral("glass/soft-v2-2x.webp")
                                                : QStringLiteral("glass/soft-v2.webp");
}

QColor mauNen() { return PosMau::nenGoc(); }

TheKinh::TheKinh(QWidget* content, MauFn colour, qreal bo, QMargins margin, QWidget* parent)
    : QWidget(parent), content_(content), mau_(std::move(colour)), bo_(bo) {
  auto* l = new QVBoxLayout(this);
  // One pixel inside the border.
  l->setContentsMargins(margin + QMargins(1, 1, 1, 1));
  if (content_) {
    l->addWidget(content_);
    content_->installEventFilter(this);
  }
  setContentsMargins(0, 0, 0, 0);
  // The QRect is only a carrier: its width and height hold the right and bottom margins, and
  // paintEvent reads them back that way.
  setProperty("vpMargin", QVariant::fromValue(QRect(margin.left(), margin.top(), margin.right(), margin.bottom())));
}

void TheKinh::paintEvent(QPaintEvent* e) {
  // The shadow's layers cover the whole card: drawn once per size and colours into a picture,
  // so a repaint (of the card or of anything over it) is one copy of the exposed part.
  const QColor bong = PosMau::bongKinh(), nen = mau_ ? mau_() : PosMau::panel(), vien = PosMau::vienKinh();
  const qreal dpr = devicePixelRatioF();
  const auto key = std::make_tuple(size(), dpr, bong.rgba(), nen.rgba(), vien.rgba());
  if (cache_.isNull() || key != cacheKey_) {
    QPixmap pm(size() * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    // With the flag set, d.ve below draws straight into pm and puts nothing in the shared cache.
    const VeVaoAnh vao;
    QPainter q(&pm);
    const QRect m = property("vpMargin").toRect();
    const QRectF card = QRectF(rect()).adjusted(m.x(), m.y(), -m.width(), -m.height());
    // Offset 6 and blur 20 let the shadow reach 16 below the card, 10 to the sides and 4 above; a
    // smaller margin cuts it off at the widget's edge.
    veBong(q, card, bo_, bong, 6, 20);
    TrangTri d;
    d.nen = nen;
    d.bo = bo_;
    d.vien = vien;
    d.ve(q, card);
    q.end();
    cache_ = pm;
    cacheKey_ = key;
  }
  QPainter p(this);
  const QRect r = e->rect();
  // The source is in the picture's own pixels: at ratio 2 an exposed 30 by 40 at 10, 20 is read as
  // 60 by 80 at 20, 40.
  p.drawPixmap(r, cache_, QRectF(QPointF(r.topLeft()) * dpr, QSizeF(r.size()) * dpr).toRect());
}

bool TheKinh::eventFilter(QObject* o, QEvent* e) {
  if (o == content_ && e->type() == QEvent::Resize && !content_->size().isEmpty()) {
    // The content is clipped to the card's rounded inside.
    const qreal r = std::max<qreal>(0, bo_ - 1);
    QPainterPath path;
    path.addRoundedRect(QRectF(content_->rect()), r, r);
    content_->setMask(QRegion(path.toFillPolygon().toPolygon()));
  }
  return QWidget::eventFilter(o, e);
}

TheKinh* theKinh(QWidget* content, TheKinh::MauFn colour, qreal bo, QMargins margin) {
  return new TheKinh(content, std::move(colour), bo, margin);
}

}  // namespace nen_sang

namespace {

// The decoded pictures are needed only while a background is drawn: they are let go a few
// seconds after their last use (nen_sang::giuAnhMs; the drawn background stays with its widget).
QHash<QString, QImage>& anhDaDoc() {
  static QHash<QString, QImage> cache;
  return cache;
}

// The reference points into the hash and holds until the next insertion or the clearing, which
// comes from the event loop. An unreadable picture is kept as a null image too and is tried again
// after the clearing.
const QImage& anhGoc(const QString& relative) {
  QHash<QString, QImage>& cache = anhDaDoc();
  auto it = cache.find(relative);
  if (it == cache.end()) it = cache.insert(relative, QImage(tai_nguyen::duongDan(relative)));
  static QPointer<QTimer> boDi;
  if (!boDi && qApp) {
    boDi = new QTimer(qApp);
    boDi->setSingleShot(true);
    QObject::connect(boDi, &QTimer::timeout, [] { anhDaDoc().clear(); });
  }
  if (boDi) boDi->start(nen_sang::giuAnhMs);
  return it.value();
}

// The last background drawn and its key: a page background of the same size, palette and
// picture (the sales screen after the sign-in screen) takes it as it stands.
struct NenCuoi {
  QString key;
  QPixmap pm;
  QString anh;  // the picture drawn in it (empty when it could not be read)
};
NenCuoi& nenCuoi() {
  static NenCuoi n;
  return n;
}

}  // namespace

qsizetype nen_sang::soAnhDaDoc() { return anhDaDoc().size(); }

NenSang::NenSang(QWidget* content, QWidget* parent) : QWidget(parent) {
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  setNoiDung(content);
}

void NenSang::setNoiDung(QWidget* content) {
  if (content_) {
    layout()->removeWidget(content_);
    content_->deleteLater();
  }
  content_ = content;
  if (content_) layout()->addWidget(content_);
}

void NenSang::paintEvent(QPaintEvent*) {
  QPainter p(this);
  qreal width = 1366, ratio = 2;
  if (const QWindow* w = window() ? window()->windowHandle() : nullptr) {
    width = window()->width();
    ratio = w->devicePixelRatio();
  }
  anh_ = PosMau::laPhang() ? QString() : nen_sang::tenAnhNen(width, ratio);
  const QString key = QStringLiteral("%1|%2x%3|%4").arg(PosMau::ma(), QString::number(this->width()),
                                                          QString::number(height()), anh_);
  const qreal dpr = devicePixelRatioF();
  // The shared picture must match in pixel ratio and size as well. Its anh is taken along, since
  // it can be empty although the key names a picture.
  if ((key != cacheKey_ || cache_.isNull()) && key == nenCuoi().key && !nenCuoi().pm.isNull() &&
      nenCuoi().pm.devicePixelRatio() == dpr && nenCuoi().pm.size() == size() * dpr) {
    cache_ = nenCuoi().pm;
    cacheKey_ = key;
    anh_ = nenCuoi().anh;
  }
  if (key != cacheKey_ || cache_.isNull()) {
    QPixmap pm(size() * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(nen_sang::mauNen());
    const QImage& src = anh_.isEmpty() ? QImage() : anhGoc(anh_);
    if (!src.isNull() && !size().isEmpty()) {
      QPainter q(&pm);
      q.setRenderHint(QPainter::SmoothPixmapTransform);
      // Scale to cover, cropped in the middle.
      const QSizeF target = QSizeF(src.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
      // A 1600 by 900 picture on a 1000 by 800 page is scaled to about 1422 by 800, so dst starts
      // near -211 and both sides are cropped alike.
      const QRectF dst((this->width() - target.width()) / 2, (height() - target.height()) / 2,
                       target.width(), target.height());
      q.drawImage(dst, src);
      if (!PosMau::bo().sang) {
        q.setCompositionMode(QPainter::CompositionMode_Multiply);
        q.fillRect(QRectF(QPointF(0, 0), QSizeF(size())), PosMau::nhanAnhNen());
      }
    } else if (!anh_.isEmpty()) {
      anh_.clear();
    }
    cache_ = pm;
    cacheKey_ = key;
    // QPixmap shares its pixels, so this keeps no second copy of the background.
    nenCuoi() = {key, pm, anh_};
  }
  p.drawPixmap(0, 0, cache_);
}
