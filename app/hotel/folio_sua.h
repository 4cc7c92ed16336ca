#pragma once
// The folio edits without widgets: the states of the payment, discount, note and early check-in
// dialogs (what they start with, what they refuse, what they close with). The panel's actions
// that open them and post their result are FolioPhong members (folio_sua.cpp).
#include <optional>

#include <QString>

#include "hotel/so_do_phong.h"

namespace folio_sua {

// The typed text, trimmed, as a decimal number; none when it does not read as one.
std::optional<double> docSo(const QString& text);
// x as an integer when whole (10), else its shortest decimal form (12.5).
QString soGon(double x);

// The payment dialog: closes with {"amount", "method", "note"}, the amount rounded to 4
// decimals. It starts on "cash" when the hotel offers it, else on the first method offered.
struct ThuTien {
  explicit ThuTien(std::optional<double> goiY, const QList<PhuongThuc>& ds = {});
  QString so;
  QString phuongThuc;
  QString ghiChu;
  std::optional<QString> loi;
  std::optional<Json> ok();
};

// The discount dialog: closes with {"type", "desc", "qty", "price"}.
struct GiamGia {
  explicit GiamGia(Folio f) : folio(std::move(f)) {}
  Folio folio;
  QString apDung = QStringLiteral("giam_gia_phong");  // or "giam_gia" (the whole bill)
  QString kieu = QStringLiteral("pt");                // or "tien"
  QString giaTri, lyDo;
  std::optional<QString> loi;
  // The base the discount is measured against (never below 0).
  double coSo() const;
  // The discount for the values typed now, rounded to cents.
  double soTien() const;
  std::optional<Json> ok();
};

// The note dialog: closes with the trimmed note.
struct GhiChu {
  explicit GhiChu(QString cu) : text(std::move(cu)) {}
  QString text;
  std::optional<QString> loi;
  std::optional<QString> ok();
};

// The early check-in surcharge dialog: closes with {"kind", "value"}; an unreadable value is
// refused with the dialog's message.
struct NhanSom {
  explicit NhanSom(Folio f);
  Folio folio;
  QString kieu;  // "tien" or "pt"
  QString gt;
  std::optional<QString> loi;
  double so() const;         // the typed value; 0 when unreadable
  double thanhTien() const;  // the surcharge in money
  // The line offering the hotel's rule, or "" when the folio has none.
  QString dongLuat() const;
  void dungLuat();  // takes the rule over
  std::optional<Json> ok();
};

}  // namespace folio_sua
