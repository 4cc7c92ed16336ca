#pragma once
// The one road of every bill to the bill printer: a template, the bill's values and items, the
// extras (extra lines, payment QR, invoice barcode) and the number of copies.
//
// Receipt printers get ESC/POS bytes; text-mode templates are composed here. Graphic mode (the
// whole bill, or the logo of a text bill, drawn as a raster image) and A4/A5 pages are drawn
// by hoa_don_anh; a part of boVe() that is set takes the place of its counterpart there.
#include <functional>
#include <optional>
#include <stdexcept>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include "base/doc_json.h"
#include "print/dong_hoa_don.h"
#include "print/mau_hoa_don.h"

class PrintService;

// The named inputs of a bill print.
struct TuyChonInMau {
  int coQr = 6;                          // QR module size on a receipt printer
  QStringList dongThem;                  // extra lines, bold, after the body
  std::optional<QStringList> ghiChu;     // note per item
  std::optional<QList<double>> giam;     // discount per item
  std::optional<QString> maVach;         // invoice number printed as a barcode
  std::optional<QString> qr;             // payment QR content; empty or none: no QR
  QStringList quanhQr;                   // lines printed with the QR
  int soLien = 1;                        // copies
};

namespace mau_hoa_don {

// What one bill may print: the bytes of one receipt copy and the pages of a page bill. A bill
// past them prints nothing and answers kQuaDai (translated); a graphic receipt is measured
// before it is drawn.
inline constexpr qsizetype kBytesToiDa = 2 * 1024 * 1024;
inline constexpr int kTrangToiDa = 20;
inline constexpr const char* kQuaDai = "The bill is too long to print.";
class LoiQuaDai : public std::runtime_error {
 public:
  LoiQuaDai() : std::runtime_error(kQuaDai) {}
};

// Replacements of the graphic renderer (drawn documents, rasters, pages); unset: hoa_don_anh.
struct BoVe {
  // The raster bytes of a whole receipt in graphic mode at the template's width.
  std::function<QCoro::Task<QByteArray>(MauHoaDon mau, GiaTriHoaDon values, QList<MonHoaDon> items, TuyChonInMau tuyChon)>
      hoaDon;
  // The raster bytes of the store logo (text-mode receipts), empty when it cannot be drawn.
  std::function<QCoro::Task<QByteArray>(MauHoaDon mau)> logo;
  // Prints an A4/A5 bill on the Windows printer of the config: none, or the error.
  std::function<QCoro::Task<std::optional<QString>>(Json config, MauHoaDon mau, GiaTriHoaDon values, QList<MonHoaDon> items,
                                                    TuyChonInMau tuyChon)>
      trang;
};
BoVe& boVe();

// The ESC/POS bytes of one receipt copy: the picture (graphic mode) or the logo and the text
// lines, then the extra lines in bold, the QR code and the barcode. Throws LoiQuaDai past
// kBytesToiDa.
QCoro::Task<QByteArray> bytesHoaDon(MauHoaDon mau, GiaTriHoaDon values, bool beep, QList<MonHoaDon> items,
                                    TuyChonInMau tuyChon);

// Prints the bill: none when every copy printed, else the error of the copy that failed (later
// copies are not tried). config: the bill printer config; its "kho" (K58/K80) forces the roll
// width of a roll template (on a copy: the caller's template never changes).
QCoro::Task<std::optional<QString>> inHoaDonTheoMau(PrintService& service, Json config, MauHoaDon mau,
                                                    GiaTriHoaDon values, bool beep, QList<MonHoaDon> items,
                                                    TuyChonInMau tuyChon = {});

}  // namespace mau_hoa_don
