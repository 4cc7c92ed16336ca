#pragma once
// Small elements of the flat layout: a panel with a one-pixel line on chosen sides, the clock of
// the top bar and the status lamp of the left bar.
#include <functional>

#include <QDateTime>
#include <QWidget>

#include "order/than_chi.h"

class QLayout;
class QTimer;
class Text;

// A fill in a colour read when drawn, rounded corners, a one-pixel line-coloured border on the
// given sides (all four with rounded corners).
class NenVien : public QWidget {
  Q_OBJECT
 public:
  enum Canh { trai = 1, phai = 2, tren = 4, duoi = 8, ca = 15 };
  NenVien(std::function<QColor()> nen, int canh, qreal bo = 0, QWidget* parent = nullptr);
  // Drawn without fill or border.
  void setAn(bool an);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::function<QColor()> nen_;
  int canh_;
  qreal bo_;
  bool an_ = false;
};

// The clock: the time as "HH:mm" over the staff name; it looks at the time every 10 s and
// redraws only when the text changes.
class DongHoThanChi : public QWidget {
  Q_OBJECT
 public:
  using Gio = std::function<QDateTime()>;
  explicit DongHoThanChi(const QString& nhanVien, Gio gio = {}, QWidget* parent = nullptr);
  // The local time now as "HH:mm".
  QString bayGio() const;
  QString chu() const { return chu_; }
  void setNhanVien(const QString& ten);
  QTimer* timer() const { return timer_; }
  static int& chuKyMs();  // 10 s; a test shortens it before making a clock

 protected:
  // Shown again (the flat layout back after the classic one): the time of now at once.
  void showEvent(QShowEvent* e) override;

 private:
  void nhip();
  Gio gio_;
  QString chu_;
  Text* gioChu_;
  Text* ten_;
  QTimer* timer_;
};

// The status lamp: a dot with its glow and up to three lines of text; a tap runs onTap.
class DenMay : public QWidget {
  Q_OBJECT
 public:
  explicit DenMay(QWidget* parent = nullptr);
  void dat(const than_chi::Den& d);
  const than_chi::Den& den() const { return den_; }
  std::function<void()> onTap;
  QSize sizeHint() const override { return {80, 80}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  than_chi::Den den_;
};

class QAbstractItemView;
class QLabel;

// The tooltip of a grid or list: shown after the pointer rests 250 ms over an item, white text of
// px pixels with 1.5 line height on the palette's overlay colour, a white border at 24 % and 8 px
// corners; the item's tooltip text (Qt::ToolTipRole) is what it shows. It takes the view's place
// of the plain tooltip.
class GoiYTre : public QObject {
  Q_OBJECT
 public:
  GoiYTre(QAbstractItemView* view, int px);
  ~GoiYTre() override;
  static int& treMs();  // 250 ms
  QLabel* nhan() const { return nhan_; }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void hien();
  QAbstractItemView* view_;
  QWidget* viewport_;  // compared without calling into view_, which may be half destroyed
  int px_;
  QTimer* hen_;
  QPoint viTri_;
  QLabel* nhan_ = nullptr;
};

namespace than_chi_phan {
// Empties a layout that a redraw fills again: its widgets leave the screen at once and are
// deleted later (one may be the sender of the running slot), its nested layouts are emptied
// and deleted.
void xoaHet(QLayout* l);
}  // namespace than_chi_phan
