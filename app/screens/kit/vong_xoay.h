#pragma once
// Signs of work in progress: a small turning arc, and a thin bar with a running segment. Each
// moves only while shown.
#include <QColor>
#include <QTimer>
#include <QWidget>

class VongXoay : public QWidget {
 public:
  explicit VongXoay(QColor colour, int size, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  QColor mau_;
  int goc_ = 0;  // degrees
  QTimer timer_;
};

class ThanhCho : public QWidget {
  Q_OBJECT
 public:
  ThanhCho(QColor colour, QColor track, int height, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  QColor mau_, nen_;
  int buoc_ = 0;  // the segment's place, 0..99
  QTimer timer_;
};
