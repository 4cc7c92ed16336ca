#pragma once
// The controls of the template screens: the segmented choice, the small icon button (greyed
// and inert without an action), the style toggle, the stepper, the check box, the titled group
// and the editable cell that keeps its text and cursor while the screen around it is updated.
#include <functional>
#include <optional>
#include <utility>

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include "print/trinh_sua_mau.h"
#include "screens/kit/bieu_tuong.h"

class QLineEdit;
class QPlainTextEdit;
class Text;

namespace mau_hoa_don {

// Icons of the template screens (Material Icons code points).
namespace ma {
using bieu_tuong::Ma;
inline constexpr Ma keo = Ma(0xe945);       // drag_indicator
inline constexpr Ma them = Ma(0xe145);      // add
inline constexpr Ma bot = Ma(0xe15b);       // remove
inline constexpr Ma xoa = Ma(0xe872);       // delete
inline constexpr Ma in = Ma(0xe8ad);        // print
inline constexpr Ma dam = Ma(0xe238);       // format_bold
inline constexpr Ma gach = Ma(0xe249);      // format_underlined
inline constexpr Ma trai = Ma(0xe236);      // format_align_left
inline constexpr Ma giua = Ma(0xe234);      // format_align_center
inline constexpr Ma phai = Ma(0xe237);      // format_align_right
inline constexpr Ma qr = Ma(0xef6b);        // qr_code
inline constexpr Ma anh = Ma(0xe3f4);       // image
inline constexpr Ma nhan = Ma(0xe892);      // label
inline constexpr Ma hopThem = Ma(0xe146);   // add_box
inline constexpr Ma daChon = Ma(0xe834);    // check_box
inline constexpr Ma chuaChon = Ma(0xe835);  // check_box_outline_blank
inline constexpr Ma saoChep = Ma(0xe14d);   // content_copy
inline constexpr Ma sua = Ma(0xe3c9);       // edit
inline constexpr Ma moi = Ma(0xe89c);       // note_add
inline constexpr Ma len = Ma(0xe5d8);       // arrow_upward
inline constexpr Ma xuong = Ma(0xe5db);     // arrow_downward
inline constexpr Ma batTat = Ma(0xe9f6);    // toggle_on
inline constexpr Ma tatBat = Ma(0xe9f5);    // toggle_off
inline constexpr Ma khoa = Ma(0xe897);      // lock
}  // namespace ma

// The fixed colours that carry a state in every palette.
inline QColor xanhChon() { return QColor::fromRgba(0xFF1877F2); }
inline QColor xanhLa() { return QColor::fromRgba(0xFF22C55E); }
inline QColor doXoa() { return QColor::fromRgba(0xFFDC2626); }

// The segmented choice: one segment per (value, label); the segment of the current value is
// highlighted; a tap on any segment, the highlighted one too, passes its value on.
class PhanDoan : public QWidget {
  Q_OBJECT
 public:
  using Chon = std::function<void(const QString&)>;
  PhanDoan(QList<std::pair<QString, QString>> options, QString current, Chon chon, QWidget* parent = nullptr);
  void datGiaTri(const QString& value);
  QString giaTri() const { return current_; }
  // A tap on the segment of a value (as the mouse does).
  void bam(const QString& value);
  // The segment's rectangle (for taps in checks).
  QRect oCua(const QString& value) const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QList<double> rong() const;
  QList<std::pair<QString, QString>> options_;
  QString current_;
  Chon chon_;
};
PhanDoan* phanDoan(QList<std::pair<QString, QString>> options, QString current, PhanDoan::Chon chon);

// An icon button: greyed and inert without an action; a toggle is filled blue while on.
class NutIcon : public QWidget {
  Q_OBJECT
 public:
  NutIcon(bieu_tuong::Ma ma, int px, std::function<void()> viec, QWidget* parent = nullptr);
  void datViec(std::function<void()> viec);
  void datBat(bool on);
  void datMa(bieu_tuong::Ma ma);
  // The icon's colour while enabled (by default the text colour).
  void datMau(std::function<QColor()> mau);
  bool treo() const { return !viec_; }
  bool bat() const { return on_; }
  void bam();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  bieu_tuong::Ma ma_;
  int px_;
  std::function<void()> viec_;
  std::function<QColor()> mau_;
  bool on_ = false;
  bool kieu_ = false;  // a style toggle (square, framed)
  bool tro_ = false;
  friend NutIcon* nutKieu(bieu_tuong::Ma, const QString&, bool, std::function<void()>);
};
NutIcon* nutO(bieu_tuong::Ma ma, std::function<void()> viec);
NutIcon* nutKieu(bieu_tuong::Ma ma, const QString& tooltip, bool on, std::function<void()> viec);

// The stepper: minus, the value in a box rong wide, plus.
class Buoc : public QWidget {
  Q_OBJECT
 public:
  Buoc(int rong, std::function<void(int)> bam, QWidget* parent = nullptr);
  void dat(const NutBuoc& nut);
  NutIcon* tru() const { return tru_; }
  NutIcon* cong() const { return cong_; }
  QString giaTri() const;

 private:
  NutIcon* tru_;
  NutIcon* cong_;
  Text* giaTri_;
  std::function<void(int)> bam_;
};

// A check box and its text (either may be tapped); ticked in green.
class OChon : public QWidget {
  Q_OBJECT
 public:
  OChon(const QString& text, std::function<void()> viec, QWidget* parent = nullptr);
  void datChon(bool on);
  void datChu(const QString& text, bool dam);
  bool chon() const { return on_; }
  void bam();

 protected:
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  NutIcon* hop_;
  Text* chu_;
  bool on_ = false;
  std::function<void()> viec_;
};

// A switch row: toggle icon and text, the whole row flipping the value.
class CongTac : public QWidget {
  Q_OBJECT
 public:
  CongTac(const QString& text, std::function<void()> viec, QWidget* parent = nullptr);
  void datBat(bool on);
  bool bat() const { return on_; }
  void bam();

 protected:
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  NutIcon* icon_;
  bool on_ = false;
  std::function<void()> viec_;
};

// A titled group: the title in small bold text, the control, the hint in small grey text.
QWidget* muc(const QString& title, QWidget* control, const QString& goiY = {});
// A small grey note.
Text* ghiChu(const QString& text);

// The editable cell: a framed white field, one line or (nhieuDong) up to four, Enter starting
// a new line. Its text is set from the template only when it differs, so typing keeps its
// cursor; each change of the text is passed on untrimmed.
class ONhap : public QWidget {
  Q_OBJECT
 public:
  ONhap(const QString& khoaO, bool nhieuDong, std::function<void(const QString&)> doi, QWidget* parent = nullptr);
  void datChu(const QString& text);
  QString chu() const;
  void datGoiY(const QString& hint);
  // Font size in pixels, bold, underline, colour and alignment.
  void datKieu(double px, bool dam, bool gach, const QColor& mau, Qt::Alignment can);
  QLineEdit* motDong() const { return line_; }
  QPlainTextEdit* nhieuDong() const { return text_; }
  QWidget* truong() const;
  // A one-line cell as wide as its text (or its hint) at its font, within the bounds: a label
  // in a large or bold style is shown whole.
  void rongVuaChu(int toiThieu, int toiDa);

 private:
  void coLai();
  QLineEdit* line_ = nullptr;
  QPlainTextEdit* text_ = nullptr;
  std::function<void(const QString&)> doi_;
  bool dangDat_ = false;
  QString goiY_;
  // The one-line cell's frame and margins, measured once per font.
  QFont khungFont_;
  int khung_ = -1;
};

}  // namespace mau_hoa_don
