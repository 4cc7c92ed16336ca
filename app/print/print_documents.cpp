// The fixed print documents of PrintService: kitchen rows, bills from finished lines, the
// deposit slip and the Z report.
#include <algorithm>

#include "print/dong_hoa_don.h"
#include "print/esc_pos.h"
#include "print/print_service.h"
#include "print/so_tien_in.h"
#include "services/ty_gia.h"

namespace {

// Pads on the right with blanks up to width bytes; longer text goes out whole. The count is of
// encoded bytes, so text has to pass through EscPos::enc first.
QByteArray daiToi(QByteArray bytes, qsizetype width) {
  if (bytes.size() < width) bytes.append(width - bytes.size(), ' ');
  return bytes;
}

QString ke42() { return QString(42, QLatin1Char('-')); }

}  // namespace

// Kitchen job in the order beeps, raster, rows, feed, cut. width counts columns of normal size. A
// graphic ticket passes no rows, so the raster is followed directly by the feed.
QByteArray PrintService::buildDoan(const QList<QList<DoanBep>>& rows, bool beep, int width, int feed,
                                   const QByteArray& raster) {
  EscPos p;
  if (beep) p.beep(3);
  if (!raster.isEmpty()) p.raw(raster);
  p.align(1);
  for (const QList<DoanBep>& row : rows) {
    qsizetype used = 0;
    QByteArray out;
    for (const DoanBep& d : row) {
      p.size(d.co == 2 ? 17 : d.co == 1 ? 1 : 0).bold(d.dam).underline(d.gach);
      const QByteArray text = EscPos::enc(d.chu);
      p.raw(text);
      // A character at co 2 fills two columns: with width 42, ten of them use 20 and leave 22
      // blanks. Those blanks are written after the size is back to 0, so that each fills one
      // column.
      used += d.co == 2 ? 2 * text.size() : text.size();
    }
    p.size(0).bold(false).underline(false);
    if (used < width) p.raw(QByteArray(width - used, ' '));
    p.raw(QByteArray(1, '\n'));
  }
  p.align(0).feed(feed).cut();
  return p.take();
}

QByteArray PrintService::buildTheoMau(const QList<DongIn>& lines, int feed, const TuyChonTheoMau& tc) {
  EscPos p;
  if (tc.beep) p.beep();
  if (!tc.raster.isEmpty()) p.raw(tc.raster);
  p.align(1);
  // The style the printer is in at this point. A command goes out only where a line differs from
  // the one before, so each variable has to change together with its command.
  bool dam = false, gach = false;
  int co = 0;
  for (const DongIn& d : lines) {
    if (d.dam != dam) p.bold(dam = d.dam);
    if (d.gach != gach) p.underline(gach = d.gach);
    // When a line has both to and cao set, to wins.
    const int moi = d.to ? 17 : d.cao ? 1 : 0;
    if (moi != co) p.size(co = moi);
    // Under align(1) a short row would be centred, so it is filled to its full width and keeps its
    // place from the left. A to line holds half the columns, 21 of 42.
    p.raw(daiToi(EscPos::enc(d.chu), d.to ? tc.cot / 2 : tc.cot)).raw(QByteArray(1, '\n'));
  }
  // Switches off what the last line left on, so that the added lines, the captions and the barcode
  // start from the plain style.
  if (dam) p.bold(false);
  if (gach) p.underline(false);
  if (co) p.size(0);
  if (!tc.dongThem.isEmpty()) {
    p.bold(true);
    // A line wider than cot is wrapped at its blanks here: the roll would break it wherever its
    // row ends, between a minus sign and its amount as often as not.
    for (const QString& s : tc.dongThem)
      for (const QString& row : s.size() > tc.cot ? mau_hoa_don::bocTu(s, tc.cot) : QStringList{s})
        p.raw(daiToi(EscPos::enc(row), tc.cot)).raw(QByteArray(1, '\n'));
    p.bold(false);
  }
  p.align(0);
  // A QR text the printer cannot store (not ASCII) prints neither its captions nor a code.
  if (tc.qr && !tc.qr->isEmpty() &&
      std::all_of(tc.qr->begin(), tc.qr->end(), [](QChar c) { return c.unicode() < 128; })) {
    p.feed(1).align(1).bold(true);
    for (const QString& s : tc.quanhQr) p.line(s);
    p.bold(false).qr(*tc.qr, tc.coQr).align(0);
  }
  // One digit is enough for a barcode to be printed; a text without digits, the empty one
  // included, prints nothing. The whole text stands under the bars.
  if (tc.maVach && std::any_of(tc.maVach->begin(), tc.maVach->end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
      })) {
    p.feed(1).align(1).maVach128C(*tc.maVach).line(*tc.maVach).align(0);
  }
  p.feed(feed).cut();
  return p.take();
}

namespace {
// The currency a slip's amounts are in: the one it names, else the store's base currency.
QString maTienGoc(const QString& tienTe) { return tienTe.isEmpty() ? TyGia::goc : tienTe; }
// An amount of that currency as the store shows it: grouped, at the currency's decimals.
QString tienCua(const QString& tienTe, double x) { return TyGia::so(maTienGoc(tienTe), x); }
}  // namespace

// One slip for both directions: c.hoan changes the title, the label of the amount and the
// signature line, and leaves out the note that the deposit is taken off the bill.
QByteArray PrintService::buildDepositSlip(const PhieuCoc& c) {
  const auto tien = [&c](double x) { return tienCua(c.tienTe, x); };
  EscPos p;
  p.align(1).bold(true).size(17).line(c.tenQuan).size(0);
  p.line(c.hoan ? QStringLiteral("PHIEU HOAN COC / DEPOSIT REFUND") : QStringLiteral("PHIEU NHAN COC / DEPOSIT RECEIPT"));
  p.bold(false).align(0);
  if (!c.soPhieu.isEmpty()) p.line("So phieu: " + c.soPhieu);
  p.line("Ngay: " + c.ngay).line("NV: " + c.nhanVien).line("Ban: " + c.ban);
  // Customer, appointment and guests have a line only when there is something to show; a name of
  // blanks counts as none.
  if (c.khach && !c.khach->trimmed().isEmpty()) p.line("Khach: " + c.khach->trimmed());
  if (c.gioHen) p.line("Gio hen: " + *c.gioHen);
  if (c.soKhach && *c.soKhach > 0) p.line("So khach: " + QString::number(*c.soKhach));
  p.line(ke42());
  p.bold(true).size(17);
  p.row(c.hoan ? QStringLiteral("HOAN COC:") : QStringLiteral("TIEN COC:"), tien(c.soTien) + ' ' + maTienGoc(c.tienTe));
  p.size(0).bold(false);
  // Every method other than "cash" is printed as a bank transfer.
  p.row(QStringLiteral("Hinh thuc:"), c.hinhThuc == QLatin1String("cash") ? QStringLiteral("Tien mat") : QStringLiteral("Chuyen khoan"));
  p.line(ke42());
  if (!c.hoan) p.line(QStringLiteral("Tien coc duoc tru vao hoa don khi thanh toan."));
  p.line(QString());
  p.line(c.hoan ? QStringLiteral("Khach nhan tien (ky):") : QStringLiteral("Khach (ky):"));
  p.feed(3).cut();
  return p.take();
}

// Revenue with its ways of payment comes first, then the cash and other movements outside sales,
// then the reckoning of the drawer. The cash amounts of the earlier sections return in the last
// one, where they add up to the expected cash.
QByteArray PrintService::buildShiftReport(const BaoCaoCa& b) {
  const auto tien = [&b](double x) { return tienCua(b.tienTe, x); };
  EscPos p;
  p.align(1).bold(true).size(17).line(QStringLiteral("Vantiro POS")).size(0);
  p.line(QStringLiteral("BAO CAO KET CA (Z)")).bold(false).align(0);
  p.line("Ma quan: " + b.maQuan).line("NV: " + b.nhanVien).line("Mo ca : " + b.moCa).line("Ket ca: " + b.ketCa);
  p.line(ke42());
  p.row(QStringLiteral("So don:"), QString::number(b.soDon));
  p.bold(true).row(QStringLiteral("Doanh thu:"), tien(b.doanhThu) + ' ' + maTienGoc(b.tienTe)).bold(false);
  p.row(QStringLiteral("  Tien mat:"), tien(b.tienMat));
  p.row(QStringLiteral("  Chuyen khoan:"), tien(b.chuyenKhoan));
  // Every way the revenue was taken has its row, so that the rows add up to it.
  if (b.tinhPhong > 0) p.row(QStringLiteral("  Tinh vao phong:"), tien(b.tinhPhong));
  if (b.theTraTruoc > 0) p.row(QStringLiteral("  The tra truoc:"), tien(b.theTraTruoc));
  if (b.ghiNo > 0) p.row(QStringLiteral("  Ghi no:"), tien(b.ghiNo));
  if (b.truCoc > 0) p.row(QStringLiteral("  Tru tien coc:"), tien(b.truCoc));
  p.row(QStringLiteral("Phu thu:"), tien(b.phuThu));
  p.row(QStringLiteral("Giam gia:"), tien(b.giamGia));
  p.row(QStringLiteral("VAT:"), tien(b.vat));
  // Deposits are received minus refunded and may be below zero, so the test is != 0 and not > 0.
  // One side that is not zero brings both rows.
  if (b.cocTienMat != 0 || b.cocChuyenKhoan != 0) {
    p.line(ke42()).line(QStringLiteral("TIEN COC DAT BAN (nhan - hoan)"));
    p.row(QStringLiteral("  Tien mat:"), tien(b.cocTienMat));
    p.row(QStringLiteral("  Chuyen khoan:"), tien(b.cocChuyenKhoan));
  }
  // Every other movement of the drawer has its section, so that the expected cash adds up.
  if (b.hoanTienMat != 0 || b.hoanKhac != 0) {
    p.line(ke42()).line(QStringLiteral("HOAN TIEN TRA HANG"));
    p.row(QStringLiteral("  Tien mat:"), tien(b.hoanTienMat));
    p.row(QStringLiteral("  Hinh thuc khac:"), tien(b.hoanKhac));
  }
  if (b.phongTienMat != 0 || b.phongKhac != 0) {
    p.line(ke42()).line(QStringLiteral("THU TIEN KHACH SAN (thu - hoan)"));
    p.row(QStringLiteral("  Tien mat:"), tien(b.phongTienMat));
    p.row(QStringLiteral("  Hinh thuc khac:"), tien(b.phongKhac));
  }
  p.line(ke42()).line(QStringLiteral("DOI SOAT TIEN KET"));
  p.row(QStringLiteral("Ton dau ca:"), tien(b.tonDauCa));
  p.row(QStringLiteral("Tien mat ban:"), tien(b.tienMat));
  if (b.cocTienMat != 0) p.row(QStringLiteral("Tien coc tien mat:"), tien(b.cocTienMat));
  if (b.hoanTienMat != 0) p.row(QStringLiteral("Hoan tra hang tien mat:"), tien(b.hoanTienMat));
  if (b.phongTienMat != 0) p.row(QStringLiteral("Khach san tien mat:"), tien(b.phongTienMat));
  // A given duKien is used as it is; otherwise the movements are added with their own signs, so a
  // cash refund must come in negative to lower the sum: 500 + 1200 + 100 - 50 + 0 = 1750.
  const double duKien = b.duKien ? *b.duKien : b.tonDauCa + b.tienMat + b.cocTienMat + b.hoanTienMat + b.phongTienMat;
  p.row(QStringLiteral("Du kien cuoi ca:"), tien(duKien));
  p.row(QStringLiteral("Dem thuc te:"), tien(b.demThucTe));
  // Counted minus expected, so a shortage is negative: 1740 counted against 1750 gives -10. A
  // chenhLech that was handed in takes precedence.
  p.bold(true).row(QStringLiteral("Chenh lech:"), tien(b.chenhLech ? *b.chenhLech : b.demThucTe - duKien)).bold(false);
  p.line(QString()).align(1).line(QStringLiteral("*** HET CA ***")).feed(3).cut();
  return p.take();
}
