#pragma once
// Print templates: a bill or kitchen-ticket template (MauHoaDon) is an ordered list of lines
// (DongMau) with a paper, a print mode and page and items-table settings; the store keeps its
// bill templates in a library (ThuVienMau), one of them used for printing.
//
// Templates are plain mutable values; copies are deep. The JSON readers never fail: damaged
// text gives the defaults, old or out-of-range values are brought back into bounds.
#include <optional>

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "base/doc_json.h"

class DongMau {
 public:
  QString khoa;         // a built-in key, or a custom key "chu_", "ke_", "qr_" + a stamp
  QString nhan;         // label; for a QR line its caption
  bool hien = true;     // shown
  bool suaChu = false;  // prints its typed text (chu) instead of a value of the sale
  QString chu;          // typed text; a separator's style ("dut", "lien", "doi"); a QR's content
  QString can = QStringLiteral("trai");  // "trai", "giua", "phai"
  bool dam = false;
  double co = 1.0;      // size factor: 0.8, 1.0, 1.25, 1.5 or 2.0
  bool gach = false;
  double tren = 0;      // space above, in dots (graphic mode)
  double duoi = 0;      // space below

  // Large: printed at double size in text mode.
  bool to() const { return co >= 1.5; }
  void setTo(bool on) { co = on ? 1.5 : 1.0; }

  // Printed even when hidden: "items", "grand_total", "mon", "khu_ban".
  bool batBuoc() const;
  // Stands alone on its row (its alignment applies).
  bool dungMotMinh() const;
  // One text cell: the typed text, no label and value.
  bool chiMotO() const;
  // No label: the program makes the whole content.
  bool khongNhan() const;
  // "chu", "ke" or "qr" for a custom line; none for a built-in one.
  std::optional<QString> loaiTuy() const;

  // A new custom line of a kind ("ke", "qr", anything else a text line), keyed by the prefix
  // and the current time in microseconds in base 36.
  static DongMau moi(const QString& kind);
  // The step of 0.8, 1.0, 1.25, 1.5, 2.0 nearest to x (the smaller on a tie).
  static double ganMuc(double x);
  // co snapped, then n steps up or down, kept within the steps.
  static double buoc(int n, double co);

  // The line object of the template JSON.
  Json sangMap() const;
  // A new custom line from a line object, or none when its key is not a custom key.
  static std::optional<DongMau> tuMap(const Json& o);
  // Applies the fields of a line object (the reader's rules).
  void apDung(const Json& o);

  bool operator==(const DongMau&) const = default;
};

class MauHoaDon {
 public:
  QString loai = QStringLiteral("hd");      // "hd" bill, "bep" kitchen ticket
  QString cheDo = QStringLiteral("anh");    // "anh" graphic, "chu" text
  int rongIn = 576;                         // 576 or 512 dots on an 80 mm roll
  QString logo;                             // Base64 PNG, "" for none
  QString dinhDangSo = QStringLiteral("1,234.50");
  QString khoGiay = QStringLiteral("K80");  // "K80", "K58", "A4", "A5"
  QString coChu = QStringLiteral("Small");
  int dongCuoi = 3;                         // blank lines before the cut
  QString cotSl = QStringLiteral("Qty");
  QString cotGia = QStringLiteral("Price");
  QString cotTien = QStringLiteral("Amount");
  bool hienSl = true;
  bool hienGia = true;
  QList<DongMau> dong;
  QString id;
  QString ten;
  QString font = QStringLiteral("Segoe UI");
  std::optional<double> leTren, leDuoi, leTrai, lePhai;  // margins in mm; none: the paper's
  double logoCo = 1.0;
  QString logoViTri = QStringLiteral("canh");
  QStringList thuTuCot = cotMacDinh();
  bool hienStt = false;
  bool hienGiam = false;
  bool ghiChuMon = false;
  bool motMonMotPhieu = false;
  QString cotStt = QStringLiteral("#");
  QString cotGiam = QStringLiteral("Disc.");
  QString keBang = QStringLiteral("khong");
  QMap<QString, double> rongCot = rongCotMacDinh();

  MauHoaDon() = default;
  MauHoaDon(QString khoGiay, QString coChu, QList<DongMau> dong);

  static QStringList cotMacDinh();
  static QMap<QString, double> rongCotMacDinh();

  // The default bill template (27 lines) and kitchen-ticket template (8 lines).
  static MauHoaDon macDinh();
  static MauHoaDon bepMacDinh();

  MauHoaDon sao() const { return *this; }
  // The first line with the key, or none.
  const DongMau* tim(const QString& khoa) const;
  DongMau* tim(const QString& khoa);

  bool laTrang() const;       // "A4" or "A5"
  bool inAnh() const;         // printed as an image
  double diemMoiMm() const;   // 150 dpi on pages, 8 dots/mm on rolls
  int rongDiem() const;       // printed width in dots
  int soCot() const;          // text-mode characters per line: 32 on "K58", else 42
  double leTrenMm() const;
  double leDuoiMm() const;
  double leTraiMm() const;
  double lePhaiMm() const;
  int coGoc() const;          // base text size in dots

  // The template JSON; without the "logo" key when coLogo is false.
  QString sangJson(bool coLogo = true) const;
  Json sangDoiTuong(bool coLogo = true) const;
  // A template from its JSON; bep starts from the kitchen default. Never fails.
  static MauHoaDon tuJson(const std::optional<QString>& text, bool bep = false);

  bool operator==(const MauHoaDon&) const = default;
};

class ThuVienMau {
 public:
  QList<MauHoaDon> ds;
  QString dung;  // id of the template used for printing

  // The template whose id is dung, else the first (the library is never empty when asked).
  const MauHoaDon& dangDung() const;
  // Makes a copy of mau the library's template in use (replacing the entry of its id, or put
  // first) and writes the id and name it gets back into mau.
  void khopDangDung(MauHoaDon& mau);
  // "m" and the current time in milliseconds in base 36.
  static QString maMoi();
  ThuVienMau sao() const { return *this; }

  // {"dung", "ds"} with every template written without its logo.
  QString sangJson() const;
  // A library from its JSON with the template in use merged into it. Never fails; always holds
  // at least that template.
  static ThuVienMau tuJson(const std::optional<QString>& text, MauHoaDon& mau);

  bool operator==(const ThuVienMau&) const = default;
};

namespace mau_hoa_don {
// Bounds of every template, whatever its source (store configuration, stored setting, the
// designer): lines per template, characters of every text, templates per library, and the
// longest template JSON read at all.
inline constexpr int kDongToiDa = 100;
inline constexpr int kChuToiDa = 1000;
inline constexpr int kMauToiDa = 32;
inline constexpr int kJsonToiDa = 512 * 1024;
// The first bound the template breaks, as the translated message; none when it keeps them all.
std::optional<QString> loiGioiHan(const MauHoaDon& mau);
// The same for a library JSON (its count and each of its templates).
std::optional<QString> loiThuVien(const QString& text);
// Why a store configuration document may not be taken, as the translated message that names
// the bound it passed (a logo's as AnhLogo::loi gives it); none for one that may, and for other
// keys. Cheap: no image is decoded, only headers read.
std::optional<QString> kiemCauHinh(const QString& key, const QString& text);
// The display name of a line ("Text line", "Separator", "QR code", a built-in line's name, or
// the key itself). English; translated where shown.
QString tenCuaDong(const DongMau& line);
// base36 of a non-negative number (0-9, then a-z).
QString coSo36(qint64 n);
}  // namespace mau_hoa_don
