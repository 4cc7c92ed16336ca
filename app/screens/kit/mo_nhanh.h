#pragma once
// The modal dialog routine and the anchored quick menu. A dialog is a layer over the
// whole window; the coroutine that opened it resumes with the value it is closed with.
#include <functional>
#include <optional>

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

class QDialog;

namespace mo_nhanh {

namespace detail {
// Lives in the awaiting coroutine's frame, so its signal always arrives.
class KetQua : public QObject {
  Q_OBJECT
 public:
  std::optional<QVariant> giaTri;
  bool daBo = false;  // discarded by a rebuild: the awaiting code ends without acting
 signals:
  void xong();
};
}  // namespace detail

// One dialog or full-screen page over the window.
class LopHop : public QWidget {
  Q_OBJECT
 public:
  enum class Kieu { HopThoai, ToanManHinh };
  // Places the content inside the layer; by default centred at its size hint.
  using ViTri = std::function<QRect(const QSize& layer, QWidget* content)>;

  LopHop(QWidget* window, Kieu kieu, bool barrierDismissible, detail::KetQua* ketQua);
  ~LopHop() override;

  void setNoiDung(QWidget* content);
  QWidget* noiDung() const { return content_; }
  // Places the content again, centred (or by the given rule). The content also follows its own
  // size as it changes; once the user has touched the dialog, a change keeps its top edge where
  // it is (moved up only as far as the window needs), so that nothing above the change moves.
  void setViTri(ViTri viTri);
  // The user pressed a key or a button in the content since it was placed.
  bool daCham() const { return daCham_; }
  bool dongDuocBangNen() const { return dismissible_; }
  // Whether a tap on the barrier, Escape and the back key close the dialog (a form refuses them
  // while it saves).
  void datDongBangNen(bool duoc) { dismissible_ = duoc; }

  // Closes the layer with a value (or none); only the first close counts.
  void dong(std::optional<QVariant> value = std::nullopt);
  bool daDong() const { return closed_; }
  // Discards the layer at a rebuild: the code that awaits it gets app::DaHuy.
  void bo();

  // The layer that holds a widget, or null.
  static LopHop* cua(QWidget* inside);
  // The topmost open layer of a window, or null.
  static LopHop* tren(QWidget* window);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  bool eventFilter(QObject* o, QEvent* e) override;
  bool event(QEvent* e) override;

 private:
  // giua: centred; else, once touched, the top edge kept.
  void datLai(bool giua = true);

  Kieu kieu_;
  bool dismissible_;
  QPointer<detail::KetQua> ketQua_;
  QWidget* content_ = nullptr;
  ViTri viTri_;
  bool closed_ = false;
  bool daCham_ = false;
};

// The window a context widget lives in (the active window when none is given).
QWidget* cuaSoCua(QWidget* context);

using Builder = std::function<QWidget*(LopHop* dialog)>;

// Shows what the builder makes as a modal dialog above a black barrier at 55 %.
// The result is the value it is closed with, or none when it was dismissed (or its window went).
// A rebuild of the application discards it, and then app::DaHuy is thrown instead.
QCoro::Task<std::optional<QVariant>> hopThoai(Builder builder, QWidget* context, bool barrierDismissible = true,
                                              LopHop::ViTri viTri = {});

// Closes the dialog that holds a widget.
void dong(QWidget* inside, std::optional<QVariant> value = std::nullopt);

// Awaits a QDialog opened with open(): its result code. Throws app::DaHuy when a rebuild
// discarded it.
QCoro::Task<int> choHop(QDialog* dialog);

// The dialogs and pages open over a window: the open layers and the shown QDialogs.
QList<QWidget*> hopDangMo(QWidget* window);
inline bool coHopMo(QWidget* window) { return !hopDangMo(window).isEmpty(); }
// Discards every dialog and page open over a window (a rebuild of the application): each goes,
// and the code that awaits it ends without acting.
void boHet(QWidget* window);

// One entry of the quick menu; the separator has no key, no content and is disabled.
struct MucMenu {
  std::optional<QString> khoa;
  std::function<QWidget*()> noiDung;
  bool bat = true;
  static MucMenu ngan() { return MucMenu{std::nullopt, {}, false}; }
  bool laNgan() const { return !khoa && !noiDung && !bat; }
};

// Where the menu goes in a window of this size: its rectangle (260 wide) for an anchor's
// rectangle in window coordinates, or none.
QRect viTriMenu(const QSize& window, const std::optional<QRect>& anchor, int contentHeight);

// Shows the entries in a panel under the anchor, its right edge on the anchor's.
// The result is the chosen key, or none when the barrier was tapped.
QCoro::Task<std::optional<QString>> menuNhanh(QWidget* context, QList<MucMenu> entries, QColor background,
                                              QWidget* anchor, QColor lineColour);

}  // namespace mo_nhanh
