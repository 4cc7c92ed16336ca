#pragma once
// The message bar of the sales screen: one short text at the foot of the screen for a while;
// a new text replaces the one shown at once.
#include <QColor>
#include <QTimer>
#include <QWidget>

class Text;

class ThanhTin : public QWidget {
  Q_OBJECT
 public:
  explicit ThanhTin(QWidget* parent);
  // Shows the text (translated) for ms milliseconds.
  void hien(const QString& text, int ms);
  // The call bar: the text (translated) in bold 16-point type on the colour nen for ms
  // milliseconds, with an "OK" that only closes it.
  void hienGoi(const QString& text, int ms, QColor nen);
  QString dangHien() const;  // the English text shown now, or empty
  void datLai();             // places the bar at the foot of its parent

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void dat(const QString& text, bool goi);
  Text* text_;
  QWidget* ok_;
  QColor nen_;
  QTimer timer_;
  QString goc_;
};
