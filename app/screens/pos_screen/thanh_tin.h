#pragma once
// The message bar of the sales screen: one short text at the foot of the screen for a while;
// a new text replaces the one shown at once.
#include <optional>

#include <QColor>
#include <QList>
#include <QTimer>
#include <QWidget>

class Text;

class ThanhTin : public QWidget {
  Q_OBJECT
 public:
  explicit ThanhTin(QWidget* parent);
  // Shows the text (translated) for ms milliseconds.
  void hien(const QString& text, int ms);
  // A notice that waits its turn: shown (translated) for ms milliseconds once the bar is free,
  // in the order given; a text shown meanwhile with hien or hienGoi puts it back to come again
  // after it. Like every text of the bar it takes no tap.
  void bao(const QString& text, int ms);
  qsizetype soDangCho() const { return hang_.size(); }
  // The call bar: the text (translated) in bold 16-point type on the colour nen for ms
  // milliseconds, with an "OK" that only closes it.
  void hienGoi(const QString& text, int ms, QColor nen);
  QString dangHien() const;  // the English text shown now, or empty
  // Milliseconds the text shown now still stays (-1 when none is shown).
  int msConLai() const { return timer_.remainingTime(); }
  QColor nen() const { return nen_; }  // the call bar's ground; invalid for a plain text
  void datLai();             // places the bar at the foot of its parent

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void dat(const QString& text, bool goi);
  // The notice shown now, if any, back to the front of the queue.
  void traLaiBao();
  void tiep();  // the next notice, when the bar is free
  struct Bao {
    QString chu;
    int ms = 0;
  };
  QList<Bao> hang_;
  std::optional<Bao> baoDangHien_;
  Text* text_;
  QWidget* ok_;
  QColor nen_;
  QTimer timer_;
  QString goc_;
};
