#pragma once
// The pulsing count badge: a whole number on a red pill that beats (darker to brighter and back,
// 1.5 s) and bounces once, three bumps in 900 ms, each time its count rises. It paints itself on
// a widget of its own, so its frames repaint only the badge's square, never the bar around it.
// Shown only for a count of 1 or more.
#include <optional>

#include <QColor>
#include <QPointer>
#include <QWidget>

class QVariantAnimation;

class SoNhay : public QWidget {
  Q_OBJECT
 public:
  explicit SoNhay(QWidget* parent = nullptr);
  ~SoNhay() override;

  // The count shown; a rise above the count shown before starts the bounce.
  void datSo(int so);
  int so() const { return so_; }
  // Keeps the badge's centre on the top right corner of host (its parent), inset by (dx, dy).
  void ghimGoc(QWidget* host, int dx = 6, int dy = 6);

  // The drawing's parts, from the beat t (already eased, 0..1) and the bounce u (0..1, or none).
  static double eased(double v);  // the ease-in-out curve of the beat
  static double nay(double u);    // the bounce's extra scale
  static double tiLe(double t, std::optional<double> u);
  static QColor mauNen(double t);

  // For the tests and the bench: the animations' state (none before their first use).
  QVariantAnimation* dap() const { return dap_; }
  QVariantAnimation* nayAnim() const { return nay_; }
  bool dangNay() const;
  // The badge's size at rest (scale 1), without glow.
  QSizeF kichNen() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* o, QEvent* e) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  void datKich();
  void datViTri();
  void batDap();
  int so_ = 0;
  QVariantAnimation* dap_ = nullptr;
  QVariantAnimation* nay_ = nullptr;
  QPointer<QWidget> host_;
  int dx_ = 6, dy_ = 6;
};
