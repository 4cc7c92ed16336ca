/*
 * Turns a bill template with its values and items into printer output and sends it copy by copy.
 * inHoaDonTheoMau first settles the paper width and then splits: a page template is printed once
 * per copy, while a roll template is composed once by bytesHoaDon and the same bytes go out for
 * each copy. Both roads stop at the first error, and a bill past the size bound comes back as a
 * translated message, not as an exception.
 */
#include "print/in_theo_mau.h"

#include <algorithm>

#include "base/nhat_ky_app.h"
#include "i18n/ngon_ngu.h"
#include "print/hoa_don_anh.h"
#include "print/print_service.h"
#include "print/printer_config.h"

namespace mau_hoa_don {

BoVe& boVe() {
  static BoVe b;
  return b;
}

QCoro::Task<QByteArray> bytesHoaDon(MauHoaDon mau, GiaTriHoaDon values, bool beep, QList<MonHoaDon> items,
                                    TuyChonInMau tc) {
  QByteArray raster;
  QList<DongIn> lines;
  const bool anh = mau.cheDo == QLatin1String("anh");
  if (anh) {
    // In graphic mode the picture already holds the bill's text, so lines stays empty and the
    // template's text is not composed a second time.
    auto draw = boVe().hoaDon ? boVe().hoaDon(mau, values, items, tc) : rasterHoaDon(mau, values, items, tc);
    raster = co_await draw;
  } else {
    const DongMau* logo = mau.tim(QStringLiteral("logo"));
    if (logo && logo->hien && !mau.logo.isEmpty()) {
      auto draw = boVe().logo ? boVe().logo(mau) : rasterLogo(mau);
      raster = co_await draw;
    }
    lines = dungDongIn(mau, values, items);
  }
  TuyChonTheoMau t;
  t.beep = beep;
  t.coQr = tc.coQr;
  t.cot = mau.khoGiay == QLatin1String("K58") ? 32 : 42;
  t.dongThem = tc.dongThem;
  t.maVach = tc.maVach;
  t.qr = tc.qr;
  t.quanhQr = tc.quanhQr;
  t.raster = raster;
  QByteArray bytes = PrintService::buildTheoMau(lines, mau.dongCuoi, t);
  // The bound is checked on the finished bytes, raster included; exactly 2,097,152 bytes still
  // pass.
  if (bytes.size() > kBytesToiDa) throw LoiQuaDai();
  co_return bytes;
}

QCoro::Task<std::optional<QString>> inHoaDonTheoMau(PrintService& service, Json config, MauHoaDon mau,
                                                    GiaTriHoaDon values, bool beep, QList<MonHoaDon> items,
                                                    TuyChonInMau tc) {
  const QString kho = doc_json::vanBan(config, "kho").value_or(QString());
  if ((kho == QLatin1String("K58") || kho == QLatin1String("K80")) && !mau.laTrang() && mau.khoGiay != kho) {
    MauHoaDon ban = MauHoaDon::tuJson(mau.sangJson(true));
    ban.khoGiay = kho;
    // Unset margins keep the copy from carrying over margins that were set for the other roll
    // width.
    ban.leTren = ban.leDuoi = ban.leTrai = ban.lePhai = std::nullopt;
    mau = std::move(ban);
  }
  // A count of zero or less still prints one copy.
  const int copies = std::max(1, tc.soLien);
  if (mau.laTrang()) {
    if (!PrinterConfig::laWin(config) || PrinterConfig::tenWin(config).isEmpty())
      co_return ngon_ngu::goc("A4/A5 prints through a Windows printer — open Printer Setting and choose \"Windows printer\"");
    for (int i = 0; i < copies; ++i) {
      std::optional<QString> err;
      try {
        auto job = boVe().trang ? boVe().trang(config, mau, values, items, tc) : inTrangHoaDon(config, mau, values, items, tc);
        err = co_await job;
      } catch (const LoiQuaDai&) {
        err = NgonNgu::dich(QString::fromLatin1(kQuaDai));
      }
      if (err) co_return err;
    }
    co_return std::nullopt;
  }
  QByteArray bytes;
  try {
    auto make = bytesHoaDon(mau, values, beep, items, tc);
    bytes = co_await make;
  } catch (const LoiQuaDai&) {
    NhatKy::w(QStringLiteral("in"), QStringLiteral("bill not printed: longer than the bound"));
    co_return NgonNgu::dich(QString::fromLatin1(kQuaDai));
  }
  for (int i = 0; i < copies; ++i) {
    auto job = service.sendBill(config, bytes);
    const std::optional<QString> err = co_await job;
    if (err) co_return err;
  }
  co_return std::nullopt;
}

}  // namespace mau_hoa_don
