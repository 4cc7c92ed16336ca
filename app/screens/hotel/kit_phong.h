#pragma once
// The hotel dialog kit: one frame, one button, the message, choice, room-picker and text-prompt
// dialogs, the field and layout helpers, the drop-down and status chip of the booking screens,
// the formats of amounts and times, and the colours of the room states. Every text goes through
// the translating text element; colours are read from the active palette when drawn.
#include <functional>
#include <optional>

#include <QColor>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

#include "hotel/so_do_phong.h"
#include "screens/kit/bieu_tuong.h"

class NutBam;
class QLineEdit;
class QLayout;
class QScrollArea;
class QVBoxLayout;
class Text;
class VongXoay;

namespace man_hinh_phong {

using Cap = std::pair<QString, QString>;  // key, label

// An amount as the screens show it: two decimals, grouped by ",", no currency sign.
QString tien(double amount);
// A server time text as "dd/MM HH:mm"; "" when absent or unreadable.
QString gio(const std::optional<QString>& text);
QString fmNgayGio(const QDateTime& t);  // "dd/MM/yyyy HH:mm"
QString fmGio(const QDateTime& t);      // "dd/MM HH:mm"
QString fmGioPhut(const QDateTime& t);  // "HH:mm"

// A rounded card (bo: corner radius) in a colour read when drawn, so it follows a palette
// switch, with an optional 1 px border colour.
class The : public QWidget {
 public:
  explicit The(std::function<QColor()> nen, qreal bo = 0, std::function<QColor()> vien = {});

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::function<QColor()> nen_, vien_;
  qreal bo_;
};

// Fill and border colour of a room state in the active palette.
QColor mauPhong(TrangThaiPhong state);
QColor vienPhong(TrangThaiPhong state);
// The legend label of a state ("Vacant & clean", ...).
QString tenTrangThai(TrangThaiPhong state);

// The frame's size on a screen: rong clamped to 280..screen width - 32; cao (when given) to
// 240..screen height - 32.
QSize coKhung(double rong, std::optional<double> cao, const QSize& man);

// The button: label, tap (none disables it: 45 % opacity), primary, busy (a spinner, full
// opacity, no taps), icon.
class Nut : public QWidget {
  Q_OBJECT
 public:
  Nut(const QString& chu, std::function<void()> bam, bool chinh = false, bool dangGui = false,
      std::optional<bieu_tuong::Ma> icon = std::nullopt, QWidget* parent = nullptr);
  void setBam(std::function<void()> bam);
  void setDangGui(bool on);
  bool bamDuoc() const { return bam_ && !dangGui_; }
  bool dangGui() const { return dangGui_; }
  NutBam* nut() const { return nut_; }

 private:
  void capNhat();
  std::function<void()> bam_;
  bool chinh_;
  bool dangGui_;
  NutBam* nut_;
  VongXoay* xoay_;
  QWidget* icon_;
};

// The dialog frame: title row (with an optional element at its right), body, bottom buttons.
QWidget* khung(const QString& tieuDe, QWidget* than, const QList<QWidget*>& cacNut, double rong,
               std::optional<double> cao = std::nullopt, QWidget* canhTieuDe = nullptr);

// The dialog holding hop grew or shrank (an error box, chips): once what was just added is shown,
// it is placed again at its new size, so that no field is squeezed. giuDay keeps its bottom edge
// where it is (it grows upwards, moved only as far as needed to fit), so that the buttons under
// the finger stay where they are.
void datLaiHop(QWidget* hop, bool giuDay = false);

// Scrolls a scroll area so that the widget cho holds (inside it) is in view, once it has been
// laid out; the widget is looked up then, so a redraw meanwhile does not lose the scroll.
void cuonToi(QScrollArea* cuon, QLayout* cho);

// The dialogs; each is opened through moHop (or mo_nhanh::hopThoai) and closes once.
QWidget* hopBao(const QString& tieuDe, const QString& noiDung);
QWidget* hopChon(const QString& tieuDe, const QString& noiDung, const QList<Cap>& luaChon);
QWidget* hopChonPhong(const QString& tieuDe, const QList<OPhong>& dsPhong, bool coKhach);
// Rows (label, value) drawn above the field, the last in bold (the move's price).
QWidget* hopNhapChu(const QString& tieuDe, const QString& nhanO, bool batBuoc,
                    const QList<std::pair<QString, QString>>& dong = {});

// The helpers.
struct TuyChonO {
  std::function<void(const QString&)> doi;
  int dong = 1;
  std::optional<QString> goiY;
  bool so = false;
  bool tuDong = false;
};
// A text field with its label above; the line edit is named "o".
QWidget* oNhap(QLineEdit*& o, const QString& label, const TuyChonO& tuyChon = {});
QWidget* chonMot(const QList<Cap>& luaChon, const std::optional<QString>& chon,
                 std::function<void(const QString&)> pick, bool khoa = false);
QWidget* dongSo(const QString& label, const QString& value, double co = 13.5, bool dam = false,
                std::optional<QColor> mau = std::nullopt);
QWidget* nhan(const QString& text);
QWidget* oLoi(const std::optional<QString>& message);
QWidget* nutTron(bieu_tuong::Ma icon, std::function<void()> action);
// The booking screens' drop-down and status pill.
QWidget* xo(const QVariant& value, const QList<std::pair<QVariant, QString>>& items,
            std::function<void(const QVariant&)> onChange);
QWidget* chipDon(const QString& label, const QString& status);

}  // namespace man_hinh_phong
