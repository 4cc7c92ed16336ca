#pragma once
// Storing what the template designer or the printer settings hand back, and the test print of
// a bill template, UI-free.
//
// The store has one logo for all its bill templates: it travels with the template in use
// ("mau_hoa_don") and apart as "logo_quan"; the library ("mau_hd_ds") is stored without logos.
#include <functional>
#include <optional>
#include <utility>

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include "base/doc_json.h"
#include "print/dong_hoa_don.h"
#include "print/mau_hoa_don.h"

class PrintService;

namespace luu_mau {

// One store-and-push of a configuration document; raises when it cannot be stored.
using GhiFn = std::function<QCoro::Task<>(QString key, QString text)>;

struct BanLuu {
  MauHoaDon dangDung;                           // the template in use, with the store logo
  QList<std::pair<QString, QString>> ghi;       // the documents to store, in order
};

// What the sales screen hands the printer settings screen, in this order.
struct VaoCaiDatMayIn {
  QStringList nhom;                                                    // product group names
  ThuVienMau thuVien;                                                  // the template library
  HoaDonThu giaTri;                                                    // the current table's bill (none: the sample)
  std::function<QCoro::Task<>(ThuVienMau)> luuThuVien;                 // stores a library
  std::function<QCoro::Task<std::optional<QString>>(MauHoaDon)> inThuMau;  // the test print
  MauHoaDon mauBep;                                                    // the kitchen template
  std::function<QCoro::Task<>(MauHoaDon)> luuMauBep;                   // stores the kitchen template
};

// What saving a library writes. The logo is the logo of mauHienTai (the template in use now)
// unless some template of the library has another, then the first such one; "logo_quan" is
// written only when that differs from logoDaLuu (absent counts as ""); then "mau_hoa_don" (the
// library's template in use with that logo, logo included) and "mau_hd_ds".
BanLuu keHoach(const ThuVienMau& thuVien, const MauHoaDon& mauHienTai, const std::optional<QString>& logoDaLuu);

// Writes the plan's documents in order with ghi; the first that raises ends it (raised again).
// Gives the template in use.
QCoro::Task<MauHoaDon> luuThuVien(GhiFn ghi, ThuVienMau thuVien, MauHoaDon mauHienTai,
                                  std::optional<QString> logoDaLuu);

// The test print of a bill template on the bill printer (its config): the bill of the table
// (its values and lines), or the sample bill when it has none (HoaDonThu), invoice number
// "TEST.0001". None when printed, else the error text; without a bill printer the translated
// "No receipt printer set" text and nothing is printed.
QCoro::Task<std::optional<QString>> inThuMau(PrintService& service, Json config, MauHoaDon mau, HoaDonThu hoaDon);

}  // namespace luu_mau
