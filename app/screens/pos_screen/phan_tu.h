#pragma once
// Small drawing helpers of the sales screen that its features share: an icon drawn in a colour
// read at paint time, the button helper, the secondary-button decoration, the icon button, and
// the boxes of the information and confirmation dialogs.
#include <functional>
#include <optional>

#include <QColor>
#include <QFont>
#include <QVariant>
#include <QWidget>

#include "screens/kit/bieu_tuong.h"
#include "screens/kit/nen_sang.h"
#include "screens/kit/nut_bam.h"

class QPainter;
class QRectF;
class Text;

namespace phan_tu {

// Draws the text in r with the font shrunk to fit the width (down to minPx pixels), elided
// beyond that: a long amount never runs out of its place.
void veVua(QPainter* p, const QRectF& r, int flags, const QString& text, QFont f, int minPx = 8);

// One icon of the icon font; its glyph and colour are read each time it is drawn.
class IconVe : public QWidget {
  Q_OBJECT
 public:
  IconVe(std::function<bieu_tuong::Ma()> ma, std::function<QColor()> mau, int px, QWidget* parent = nullptr);
  bieu_tuong::Ma ma() const { return ma_(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::function<bieu_tuong::Ma()> ma_;
  std::function<QColor()> mau_;
  int px_;
};
IconVe* icon(bieu_tuong::Ma ma, std::function<QColor()> mau, int px);

// A surface with round corners in colours read when drawn: the fill, and with a border colour
// its 1.5-pixel line inside the edge.
class MatBo : public QWidget {
 public:
  MatBo(std::function<QColor()> nen, std::function<QColor()> vien, qreal bo, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::function<QColor()> nen_, vien_;
  qreal bo_;
};
// The card of a row that can be chosen (an area, a favourites' group): the tile colour, the
// chosen tile's with an accent border when chosen.
MatBo* theChon(bool chon);

// A text of px pixels and weight in a colour read when drawn.
Text* chu(const QString& text, int px, QFont::Weight dam, std::function<QColor()> mau);

// The screen's button: content, tap, corner radius, shade strength, fill or decoration, with
// the hover border.
NutBam* nutBam(QWidget* content, std::function<void()> onTap, qreal bo, qreal doSang = 1,
               std::function<QColor()> nen = {}, std::function<TrangTri()> nenVe = {});
// The decoration of a secondary button for a radius.
TrangTri nenNutPhu(qreal bo);
// A square icon button with a translated tooltip.
NutBam* iconBtn(bieu_tuong::Ma ma, const QString& tooltip, std::function<void()> onTap);
// A text button of a dialog: plain (accent text) or raised (accent fill, white text).
NutBam* nutChu(const QString& label, bool noi, std::function<void()> onTap);

// The box of the information dialog: title, message, "Close".
QWidget* hopThongTin(const QString& title, const QString& message);
// The box of the confirmation dialog: title, content, "Cancel" (false) and "OK" (true).
QWidget* hopXacNhan(const QString& title, QWidget* content);
// The dialog's box alone around a content of its caller's.
QWidget* hopTron(QWidget* content);
// The box of a confirmation with its own action: title, content (none: the title alone),
// "Cancel" (false) and the action dongY (true).
QWidget* hopHoi(const QString& title, QWidget* content, const QString& dongY);
// The box of an information dialog with one action: title, message, the action (closes with
// giaTri) and "Close" (none).
QWidget* hopThongTinViec(const QString& title, const QString& message, const QString& viec, const QVariant& giaTri);

}  // namespace phan_tu
