#pragma once
// The program's own button: any content, tap / long press / double tap, a fill colour or a
// decoration, a hover and press shade drawn over the content.
#include <functional>
#include <optional>

#include <QColor>
#include <QPointer>
#include <QWidget>

#include "screens/kit/nen_sang.h"

class QVariantAnimation;
class QTimer;
class QGraphicsDropShadowEffect;

class NutBam : public QWidget {
  Q_OBJECT
 public:
  using Action = std::function<void()>;
  using MauFn = std::function<QColor()>;
  using TrangTriFn = std::function<TrangTri()>;

  struct MoTa {
    Action onTap;
    Action onLongPress;
    Action onDoubleTap;
    MauFn nen;         // fill colour, read when drawn
    TrangTriFn nenVe;  // a complete decoration; wins over nen
    qreal bo = 12;     // corner radius before widening
    bool vienHover = true;
    qreal doSang = 1;  // shade strength
  };

  NutBam(QWidget* content, MoTa moTa, QWidget* parent = nullptr);

  QWidget* noiDung() const { return content_; }
  bool treo() const;  // inert: no action
  bool dangTro() const { return hovered_; }
  bool dangNhan() const { return pressed_; }
  // The shade s drawn now (after the animation) and its target.
  qreal bong() const { return shade_; }
  qreal bongDich() const;

  void setOnTap(Action a);
  void setNen(MauFn colour);
  void setNenVe(TrangTriFn decoration);

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  class LopPhu;
  void setFlags(bool hovered, bool pressed);
  void capNhatTrangThai();
  void capNhatBong();
  void chayTap();

  QWidget* content_;
  MoTa moTa_;
  bool hovered_ = false;
  bool pressed_ = false;
  bool longFired_ = false;
  qreal shade_ = 0;
  LopPhu* overlay_;
  QVariantAnimation* anim_;
  QTimer* longTimer_;
  QTimer* tapTimer_;
  QPointer<QGraphicsDropShadowEffect> effect_;
};
