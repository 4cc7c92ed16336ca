#pragma once
// The quick-add forms that create records on the chain's back end from the sales screen, and
// the pieces they share: the dialog frame (KhungThem), the labelled row, the buttons, the text
// field, the option list, the check row, the wording of errors, and the loader that fetches the
// catalog options (TuyChon, order/tuy_chon.h) before it shows a form.
//
// A form is a widget that builds its own KhungThem and closes its dialog with mo_nhanh::dong:
// with the saved name (a QString in the QVariant) or with none. Record codes are issued by the
// back end only; no form works offline.
//
// Writing a form (the customer form in them_khach.cpp is one):
//   auto* f = new KhungThem("Add customer", Ma::themNguoi, body, 640);
//   f->datNut({nutHuy, nutLuu});         // the button row, right-aligned, in this order
//   f->datBan(true);                     // while a save runs: barrier, Escape and back refused
//   f->datLoi(mbh_them::cauLoi(e));      // the red box (it wins over the note)
//   f->datGhiChu("Saved ...");           // the green box
// and open it through mbh_them::taiRoiDung (options first) or mo_nhanh::hopThoai (none needed).
// After any co_await, a form checks that its widget still exists (QPointer) before it acts.
#include <exception>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include "base/doc_json.h"
#include "order/tuy_chon.h"
#include "order/viec_tao.h"
#include "screens/kit/bieu_tuong.h"

class NutBam;
class QComboBox;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class Text;
namespace mo_nhanh {
class LopHop;
}

// The frame of a quick-add dialog: a heading bar (icon, the title translated in upper case, a
// close icon that closes with no result at any time), the body (scrolling when taller than the
// window), the message box (error in red, else note in green, hidden without either) and the
// buttons aligned right.
class KhungThem : public QWidget {
 public:
  // width: 520 for the loader and the one-field form, 640 for the product and customer forms.
  KhungThem(const QString& title, bieu_tuong::Ma icon, QWidget* body, int width, QWidget* parent = nullptr);

  void datNut(const QList<QWidget*>& nut);
  // busy: the dialog refuses the barrier, Escape and the back key; its own buttons still work.
  void datBan(bool ban);
  bool ban() const { return ban_; }
  void datLoi(std::optional<QString> loi);
  void datGhiChu(std::optional<QString> ghiChu);
  std::optional<QString> loi() const { return loi_; }
  std::optional<QString> ghiChu() const { return ghiChu_; }
  // The close icon's action; by default it closes the dialog with no result.
  void datKhiDong(std::function<void()> khiDong) { khiDong_ = std::move(khiDong); }
  void datThan(QWidget* body);

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void veHop();
  // The body's scroll area as tall as the body at its width (a field or a help line shown), at
  // most what the window leaves room for.
  void coThan();
  QVBoxLayout* than_ = nullptr;
  QScrollArea* cuon_ = nullptr;
  QWidget* trong_ = nullptr;
  QWidget* body_ = nullptr;
  QWidget* hop_ = nullptr;
  Text* chuHop_ = nullptr;
  QWidget* iconHop_ = nullptr;
  QWidget* hangNut_ = nullptr;
  bool ban_ = false;
  std::optional<QString> loi_, ghiChu_;
  std::function<void()> khiDong_;
};

// A form button, 42 high and at least 108 wide: chinh marks the main one (blue fill, bold
// label), others take the tile colour. While running it ignores taps and shows a spinner.
class NutThem : public QWidget {
 public:
  NutThem(const QString& label, std::function<void()> onTap, bool chinh = false, QWidget* parent = nullptr);
  void datDangChay(bool chay);
  bool dangChay() const { return chay_; }
  NutBam* nut() const { return nut_; }

 private:
  NutBam* nut_ = nullptr;
  QStackedWidget* noiDung_ = nullptr;
  std::function<void()> onTap_;
  bool chay_ = false;
};

namespace mbh_them {

// Any failure through loi_api::loiDeHieu: its message, then one blank and the hint when it has
// one.
QString cauLoi(std::exception_ptr loi);

// What a form says of a create that is not done: the refusal's wording (cauLoi); for one whose
// outcome is still open, that it is not known yet whether the record was made, and that it is
// settled at the next start (a save of the same values makes nothing twice meanwhile).
QString cauKhongXong(const ViecTao::KetQua& kq);

// One labelled row: the translated label in a 132 px column (a red " *" when required), the
// field in the rest, the help (11.5 pt, faint) under the field.
QWidget* hang(const QString& label, QWidget* field, bool required = false, const QString& help = {});
// The text style of row labels: 13 pt in the secondary text colour.
Text* nhan(const QString& label);
// The 42 × 42 square button with a plus sign and a translated tooltip.
NutBam* nutThem(std::function<void()> onTap, const QString& tooltip);
// A one-line text field with the shared border; moTa: a translated faint hint; tuDong: focused
// when the form opens; soThoi: a numeric keyboard, and every character but digits and "." is
// dropped as it is typed or pasted.
QLineEdit* o(const QString& moTa = {}, bool soThoi = false, bool tuDong = false);
// A drop-down list of options (their names); it shows the option whose id equals the selected
// id, none when none does; picking reports the option's id (none for "— none —").
QComboBox* chon(std::optional<qint64> chon, const QList<LuaChon>& options,
                std::function<void(std::optional<qint64>)> onChanged);
// A check box with its label on one tappable row: a tap on the row reports the opposite of the
// value, a tap on the box the box's new value.
QWidget* danhDau(const QString& label, bool value, std::function<void(bool)> onChanged);

// The loader: opens a dialog over context with a spinner in a frame of the title and icon (520
// wide), fetches the catalog options, then shows what the builder makes of them (the form
// brings its own frame). On failure: the explanation, the error, "Try again" and "Close".
// "Close" closes with no result at any time; a reply after the dialog closed changes nothing.
// The result is the value the form closes with.
using TaoForm = std::function<QWidget*(const TuyChon&)>;
// The options fetch; none: TuyChon::tai on app::api().
using LayTuyChon = std::function<QCoro::Task<TuyChon>()>;
QCoro::Task<std::optional<QVariant>> taiRoiDung(QString title, bieu_tuong::Ma icon, TaoForm taoForm, QWidget* context,
                                                LayTuyChon lay = {});

// The dialog box around a form (a KhungThem), kept centred in its layer as the form changes
// size; what a builder given to mo_nhanh::hopThoai returns.
QWidget* hopForm(QWidget* form);

// The customer form itself, for the loader (khiLuu: told after every save).
QWidget* taoFormKhach(const TuyChon& tuyChon, std::function<void()> khiLuu = {});

// The customer form: creates the customer on the back end and writes it into the local
// customers table; the name of the last customer saved, or none. daLuu is told after every save
// (the caller renews its customer search).
QCoro::Task<std::optional<QString>> themKhachMbh(QWidget* context, std::function<void()> daLuu = {});
// The customer-category and product-category forms: the saved name, or none. No options load.
QCoro::Task<std::optional<QString>> themNhomKhachMbh(QWidget* context);
QCoro::Task<std::optional<QString>> themNhomMonMbh(QWidget* context);
// The one-field form behind both: its save action takes the trimmed name and gives the
// create's outcome (the saved name when done).
QCoro::Task<std::optional<QString>> formMotO(QWidget* context, QString help, bieu_tuong::Ma icon,
                                             std::function<QCoro::Task<ViecTao::KetQua>(QString)> luu, QString title);

}  // namespace mbh_them
