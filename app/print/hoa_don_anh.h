#pragma once
// Bills drawn as print documents: the document of a bill template (graphic receipts and A4/A5
// pages), the receipt's raster bytes, the page documents and the printing of one page copy
// through the system's page printer.
#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include "base/doc_json.h"
#include "print/dong_hoa_don.h"
#include "print/in_theo_mau.h"
#include "print/tai_lieu_in.h"

namespace mau_hoa_don {

// A template line's alignment: "giua" centre, "phai" right, anything else left.
CanLe canCua(const QString& can);

// The document of a bill: the template's lines as blocks (the store header with the logo
// beside or above it, the items table, the totals), then the blocks of them. Margins are the
// template's, in dots; the font the template's.
TaiLieuIn dungTaiLieuHoaDon(const MauHoaDon& mau, const GiaTriHoaDon& values, const std::optional<QStringList>& ghiChu,
                            const std::optional<QList<double>>& giam, const std::optional<QImage>& logo,
                            const QList<MonHoaDon>& items, const QList<KhoiPtr>& them = {});
// The blocks of one custom line ("chu_", "ke_", "qr_") at the base text size.
void khoiTuy(QList<KhoiPtr>& blocks, const DongMau& line, const MauHoaDon& mau, double coGoc);
// The items table: one block on rolls; on A4/A5 a heading block and one block per row that
// repeats the heading after a page break.
void bangMonAnh(QList<KhoiPtr>& blocks, const MauHoaDon& mau, const DongMau& itemsLine, const QList<MonHoaDon>& items,
                const std::optional<QStringList>& ghiChu, double co, const std::optional<QList<double>>& giam);

// The template's logo when its "logo" line is shown and the logo decodes, else none.
QCoro::Task<std::optional<QImage>> logoIn(const MauHoaDon& mau);
// Raster bytes of a graphic receipt: the template's lines at the template's width. Its extra
// lines, QR code and barcode follow the picture as printer commands.
QCoro::Task<QByteArray> rasterHoaDon(MauHoaDon mau, GiaTriHoaDon values, QList<MonHoaDon> items, TuyChonInMau tuyChon);
// Raster bytes of the logo of a text receipt (largest width 200); empty without a shown logo.
QCoro::Task<QByteArray> rasterLogo(MauHoaDon mau);
// The page documents of an A4/A5 bill, with the extra lines, the payment QR code (32 mm) and
// the invoice number as text after the template's lines.
QCoro::Task<QList<TaiLieuIn>> trangHoaDon(MauHoaDon mau, GiaTriHoaDon values, QList<MonHoaDon> items,
                                          TuyChonInMau tuyChon);
// Page height of a page template: 1754 dots on A4, 1240 on A5.
int caoTrang(const MauHoaDon& mau);
// The page label of page i (from 1) of n: "i/n", none for a single page.
std::optional<QString> nhanTrang(int i, int n);
// Prints one copy of an A4/A5 bill on the system printer of the config ("win_name"): each page
// is drawn, converted and handed to the spooler before the next is drawn. None, or the error.
QCoro::Task<std::optional<QString>> inTrangHoaDon(Json config, MauHoaDon mau, GiaTriHoaDon values,
                                                  QList<MonHoaDon> items, TuyChonInMau tuyChon);

}  // namespace mau_hoa_don
