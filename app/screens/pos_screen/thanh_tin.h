#pragma once
// The message bar of the sales screen: one short text at the foot of the screen for a while;
// a new text replaces the one shown at once.
#include <QTimer>
#include <QWidget>

class Text;

class ThanhTin : public QWidget {
  Q_OBJECT
 public:
  explicit ThanhTin(QWidget* parent);
  // Shows the text (translated) for ms milliseconds.
  void hien(const QString& text, int ms);
  QString dangHien() const;  // the English text shown now, or empty
  void datLai();             // places the bar at the foot of its parent

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Text* text_;
  QTimer timer_;
  QString goc_;
};
