#pragma once
// The template editor: the sheet (the template's lines as a form), the property panel (Line,
// Page, Items table) and the live preview, side by side. It edits the caller's template in
// place; every edit redraws the three panes and calls the change report once.
//
// Nothing is rebuilt on an edit: the sheet's rows are kept by line key and the panel's controls
// while its section and entries stay the same, so a text field keeps its text and cursor while
// the preview follows each keystroke.
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "print/dong_hoa_don.h"
#include "print/mau_hoa_don.h"
#include "print/trinh_sua_mau.h"

class QMenu;
class QScrollArea;
class QVBoxLayout;
class XemTruoc;

namespace mau_hoa_don {
class PhanDoan;
class DongTo;
class ToMau;
class BangThuocTinh;
}  // namespace mau_hoa_don

class TrinhSuaMauHoaDon : public QWidget {
  Q_OBJECT
 public:
  // mau outlives the editor; baoDoi is called once after every edit.
  TrinhSuaMauHoaDon(MauHoaDon& mau, HoaDonThu values, std::function<void()> baoDoi, QWidget* parent = nullptr);
  ~TrinhSuaMauHoaDon() override;

  TrinhSuaMau& trangThai() { return sua_; }
  MauHoaDon& mau() { return sua_.mau(); }
  // Redraws the three panes from the template and the state.
  void veLai();
  // Selecting a line and opening a section: redrawn, not reported.
  void chonDong(const QString& khoa);
  void moPhan(const QString& phan);

  // The short message bar of the screen around (the designer's); without one nothing shows.
  void datBao(std::function<void(QString)> bao) { bao_ = std::move(bao); }

  // A line of a kind from the sheet's "Add line" menu; past the lines a template may hold it
  // says so in the message bar and adds nothing.
  void themDong(const QString& kind);

  // Asks for a logo file and takes it (the sheet's "Choose image…").
  QCoro::Task<> chonLogo();
  // "Remove logo".
  void boLogo();
  const std::optional<QImage>& anhLogo() const { return anhLogo_; }

  // The panes and their parts (for checks and the benchmark).
  mau_hoa_don::ToMau* toMau() const { return to_; }
  mau_hoa_don::BangThuocTinh* bang() const { return bang_; }
  XemTruoc* xemTruoc() const { return xem_; }
  QWidget* dongTo(const QString& khoa) const;
  QMenu* menuThem() const;

 private:
  void napLogo();

  HoaDonThu values_;
  std::function<void()> baoDoi_;
  std::function<void(QString)> bao_;
  TrinhSuaMau sua_;
  std::optional<QImage> anhLogo_;
  int logoThe_ = 0;
  mau_hoa_don::ToMau* to_;
  mau_hoa_don::BangThuocTinh* bang_;
  XemTruoc* xem_;
};
