#pragma once
// The page background, the glass card and the coloured tile decoration.
#include <functional>
#include <optional>
#include <tuple>

#include <QColor>
#include <QImage>
#include <QMargins>
#include <QPixmap>
#include <QWidget>

#include "screens/kit/theme.h"

class QPainter;

// A decoration: fill or gradient, rounded corners, one shadow, an optional border.
struct TrangTri {
  struct Bong {
    QColor mau;
    qreal dy = 0;
    qreal blur = 0;
  };
  QColor nen;
  std::optional<PosMau::Dai> dai;
  qreal bo = 0;
  std::optional<Bong> bong;
  std::optional<QColor> vien;
  qreal doVien = 1;  // border width

  // Draws the fill and border over rect (the shadow is drawn by the owner).
  void ve(QPainter& p, const QRectF& rect) const;
};

namespace nen_sang {

// Draws ve(painter, rect at the origin) through a picture kept under key and the rect's size, so
// an unchanged decoration costs one copy per paint. The picture is used only where it gives the
// same pixels: a whole-pixel position, normal blending at full opacity, on the GUI thread; else
// ve draws directly at rect. key names everything ve's drawing depends on besides the size.
void veQuaAnh(QPainter& p, const QRectF& rect, const QByteArray& key,
              const std::function<void(QPainter&, const QRectF&)>& ve);

// Radius widening of tiles and buttons: 4 -> 8, 6 -> 12, 8 -> 14, 14 -> 20, capped at 24.
qreal moRongBo(qreal r);

struct TuyChonODai {
  bool dam = false;      // the strong button gradient
  bool theoMau = false;  // a gradient made from the colour
  std::optional<QColor> vien;
};
// Decoration of a coloured tile or main button.
TrangTri oDaiMau(const QColor& colour, qreal r, const TuyChonODai& tuyChon = {});

// A rounded background over rect, antialiased: the fill, and with a border its 1-pixel line on
// the half pixel inside rect. Leaves the painter's pen and brush set to them.
void veNenBo(QPainter& p, const QRectF& rect, qreal radius, const QColor& fill, std::optional<QColor> border = std::nullopt);

// A soft shadow of a rounded rectangle, drawn in layers.
void veBong(QPainter& p, const QRectF& rect, qreal radius, const QColor& colour, qreal dy, qreal blur);

// The picture file for a window of this logical width and pixel ratio.
QString tenAnhNen(qreal logicalWidth, qreal devicePixelRatio);
// Base colour of the page background in the active palette.
QColor mauNen();
// The decoded background pictures are let go this long after their last use (ms).
inline int giuAnhMs = 5000;
// How many decoded background pictures are held now.
qsizetype soAnhDaDoc();

// A glass card: fill, 1-pixel border in the glass border colour, radius, one shadow.
class TheKinh : public QWidget {
  Q_OBJECT
 public:
  using MauFn = std::function<QColor()>;
  TheKinh(QWidget* content, MauFn colour, qreal bo = 18, QMargins margin = {}, QWidget* parent = nullptr);
  QWidget* noiDung() const { return content_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  QWidget* content_;
  MauFn mau_;
  qreal bo_;
  QPixmap cache_;
  std::tuple<QSize, qreal, QRgb, QRgb, QRgb> cacheKey_;
};
// The card as a function, as the screens write it.
TheKinh* theKinh(QWidget* content, TheKinh::MauFn colour, qreal bo = 18, QMargins margin = {});

}  // namespace nen_sang

// The page background with the content above it.
class NenSang : public QWidget {
  Q_OBJECT
 public:
  explicit NenSang(QWidget* content = nullptr, QWidget* parent = nullptr);
  QWidget* noiDung() const { return content_; }
  void setNoiDung(QWidget* content);
  // The picture drawn now (empty under Graphite or when it cannot be read).
  QString anhDangDung() const { return anh_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QWidget* content_ = nullptr;
  QString anh_;
  // The background layer, kept apart from the content.
  QPixmap cache_;
  QString cacheKey_;
};
