#pragma once
// The glass panel behind the sign-in card: a rounded outline with a shallow notch on top and a
// tab at the bottom that holds the sign-in button, with a soft shadow, a translucent fill, a rim
// and an inner highlight. Drawn once per size and kept.
#include <QFrame>
#include <QPainterPath>
#include <QPixmap>

class HinhKinhLogin : public QFrame {
 public:
  explicit HinhKinhLogin(QWidget* parent = nullptr);

  // Room around the shape for its shadow (left, top, right, bottom).
  static constexpr int kLe = 26;
  static constexpr int kDuoi = 52;
  // The height of the bottom tab.
  static constexpr int kTab = 78;

  // The outline of a card of that rectangle, moved inward by inset.
  static QPainterPath duongVien(const QRectF& card, double inset = 0);
  // The card's rectangle inside this widget.
  QRectF oThe() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QPixmap veHinhKinh(QSize size, qreal dpr) const;
  QPixmap daVe_;
};
