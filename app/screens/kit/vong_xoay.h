#pragma once
// A small turning arc that shows work in progress; it turns only while shown.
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
