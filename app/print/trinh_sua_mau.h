#pragma once
// The template editor's state and rules, UI-free: which line is selected, which section of the
// property panel is open, what each control offers (the stepper values and their bounds, the
// entries a section shows) and every edit of the template.
//
// The editor edits the caller's template in place. Every edit goes through doi(), which applies
// it and then calls the change report once; selecting a line and opening a section are plain
// state changes and are never reported. A stepper press at its bound does nothing at all (the
// button is inert): no change and no report.
#include <functional>
#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include "print/mau_hoa_don.h"

// A stepper as shown: its value text and which of its buttons can be pressed.
struct NutBuoc {
  QString giaTri;
  bool tru = false;
  bool cong = false;
  bool operator==(const NutBuoc&) const = default;
};

// The numbers the editor's steppers change.
enum class SoMau {
  co,        // the line's size factor (80 to 200 %)
  logoCo,    // the logo's size (60 to 200 %)
  tren,      // the line's space above, in dots (0 to 120)
  duoi,      // the line's space below
  leTren,    // margins in mm (0 to 40)
  leDuoi,
  leTrai,
  lePhai,
  dongCuoi,  // feed lines (0 to 10)
};

// What the Line section shows for a line.
struct MucDong {
  bool kieu = false;      // "Style" and the size stepper
  bool qr = false;        // the size stepper reads "QR code size"
  bool goiYCo = false;    // "Text print mode: 150% and up = double size."
  bool canh = false;      // "Align"
  bool kieuKe = false;    // "Line style" of a separator
  bool logo = false;      // "Logo position" and "Logo size"
  bool goiYKhoang = false;  // "Spacing only applies in Graphic print mode."
  bool ghiChuQr = false;  // the QR note of text print mode
  bool xoa = false;       // "Delete this line"
  bool tuy = false;       // a line the user added
};

// What the Page section shows.
struct MucTrang {
  QStringList giay;       // paper choices
  bool goiYTrang = false; // the Windows printer hint (A4 / A5)
  bool cheDo = false;     // "Print mode"
  bool rongIn = false;    // "Print width" (graphic K80)
  bool font = false;      // "Font", "Font size", "Margins"
  double buocLe = 0.5;    // margin step in mm
  bool dinhDang = false;  // "Number format"
  bool dongCuoi = false;  // "Feed lines"
  bool motMon = false;    // "One item per ticket"
  bool soCot = false;     // "{0} characters per line"
};

// The content of a line's cell on the sheet, by the line's kind (the first that holds).
enum class OMau { ke, qr, bang, logo, monBep, giuCho, motO, nhanGiaTri };

class TrinhSuaMau {
 public:
  using BaoFn = std::function<void()>;

  // mau is the caller's and outlives the editor; baoDoi is required.
  TrinhSuaMau(MauHoaDon& mau, BaoFn baoDoi);

  MauHoaDon& mau() { return mau_; }
  const MauHoaDon& mau() const { return mau_; }

  // The selected line's key: "khu_ban" on a kitchen ticket, else "store", until one is chosen.
  // It may name no line.
  QString chon() const;
  // "dong" (Line), "trang" (Page) or "bang" (Items table).
  QString phanMo() const { return phanMo_; }
  // The sections offered, as value and label: Line and Page, and Items table on a bill.
  QList<std::pair<QString, QString>> cacPhan() const;
  DongMau* dongChon() { return mau_.tim(chon()); }

  // Not reported.
  void chonDong(const QString& khoa) { chon_ = khoa; }
  void moPhan(const QString& phan) { phanMo_ = phan; }
  // "Columns…": the items line selected, the Items table open.
  void moCot();

  // Applies an edit and reports it once.
  void doi(const std::function<void()>& thayDoi);

  // A new line of a kind ("chu", "ke", "qr") after the selected one, or last when none is
  // selected; it becomes the selected one and the Line section opens.
  void themDong(const QString& kind);
  // Deletes a user line (a built-in line is refused: nothing happens). When it was the
  // selected one, the line before it is selected (the new first line when it was first).
  void xoaDong(const QString& khoa);
  // Moves the line at i to the drop position j counted before it is taken out. The selection
  // stays on the same line. Positions out of range do nothing.
  void keoDong(int i, int j);
  // Flips whether a line is shown; a required line is not changed (nothing is reported).
  void batTatDong(const QString& khoa);
  // The "logo" line is shown with the new logo; removing it hides the line.
  void datLogo(const QString& logo);

  // A stepper on a line (co, tren, duoi: of the line keyed khoa) or on the template.
  NutBuoc buoc(SoMau so, const QString& khoa = {}) const;
  // A press: n is -1 or +1. At the bound nothing happens and nothing is reported.
  void bam(SoMau so, int n, const QString& khoa = {});

  // The column width stepper of the items table and its press.
  NutBuoc buocCot(const QString& cot) const;
  void bamCot(const QString& cot, int n);
  // Moves a column one place left (-1) or right (+1) in thuTuCot; at the edge nothing happens.
  void dichCot(const QString& cot, int n);
  // Flips a column's visibility; "ten" and "tien" are always printed (nothing happens).
  void batTatCot(const QString& cot);
  // The printed title of a column ("ten": the items line's label, "Item" without one) and its
  // change ("ten" without an items line stores nothing but is still reported).
  QString tieuDeCot(const QString& cot) const;
  void datTieuDeCot(const QString& cot, const QString& text);

  // Paper: unsets the four margins so that the paper's defaults apply.
  void datGiay(const QString& giay);

 private:
  MauHoaDon& mau_;
  BaoFn bao_;
  std::optional<QString> chon_;
  QString phanMo_ = QStringLiteral("dong");
};

namespace trinh_sua_mau {

MucDong mucDong(const MauHoaDon& mau, const DongMau& dong);
MucTrang mucTrang(const MauHoaDon& mau);
OMau loaiO(const DongMau& dong);

// The value of a stepper and where it may go.
double khoangSau(double dots, int n);       // 4 dots a step, within 0 and 120
double logoSau(double co, int n);           // 0.2 a step, one decimal, within 0.6 and 2.0
double leSau(double mm, int n, bool trang); // 2 mm on pages, else 0.5, within 0 and 40
double rongCotSau(double w, int n);         // 0.2 a step, one decimal, within 0.4 and 8.0
int cuoiSau(int feed, int n);               // within 0 and 10

// The column keys and their names ("No.", "Item name", ...; any other key as it is).
QString tenCot(const QString& cot);
bool cotHien(const MauHoaDon& mau, const QString& cot);
// The six fonts of graphic mode and the one a font list shows ("Segoe UI" for any other).
QStringList cacFont();
QString fontHien(const QString& font);
// The font size segment of a stored size ("Nho", "Vua", "Lon" are the old names).
QString coChuHien(const QString& coChu);
// The print width segment: "512" for 512, else "576".
QString rongInHien(int rongIn);
// The number formats offered.
QStringList cacDinhDang();

// The items mock-up of the sheet: the columns printed, in order, and a column's share of the
// width (its relative width x 10, within 3 and 80).
QStringList cotMau(const MauHoaDon& mau);
int phanCot(const MauHoaDon& mau, const QString& cot);
// The sheet draws a gap above these lines.
bool coKhoangTren(const QString& khoa);
// A line's font size on the sheet for a base size.
double coTrenTo(double base, double co);

}  // namespace trinh_sua_mau
