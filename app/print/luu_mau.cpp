/*
 * Plans which documents a changed template library needs stored, writes them one after another,
 * and prints a trial bill from a template. keHoach decides without storing anything; luuThuVien
 * carries out that plan, so the template it returns is the one it wrote.
 */
#include "print/luu_mau.h"

#include "i18n/ngon_ngu.h"
#include "print/in_theo_mau.h"
#include "print/printer_config.h"

namespace luu_mau {

BanLuu keHoach(const ThuVienMau& thuVien, const MauHoaDon& mauHienTai, const std::optional<QString>& logoDaLuu) {
  QString logo = mauHienTai.logo;
  // The first differing logo wins: with A in use and A, B, C in the library, B is taken. An empty
  // one counts too, so clearing it in one template clears the store's.
  for (const MauHoaDon& m : thuVien.ds)
    if (m.logo != logo) {
      logo = m.logo;
      break;
    }
  BanLuu out;
  out.dangDung = thuVien.dangDung().sao();
  out.dangDung.logo = logo;
  if (logo != logoDaLuu.value_or(QString())) out.ghi.append({QStringLiteral("logo_quan"), logo});
  out.ghi.append({QStringLiteral("mau_hoa_don"), out.dangDung.sangJson()});
  out.ghi.append({QStringLiteral("mau_hd_ds"), thuVien.sangJson()});
  return out;
}

QCoro::Task<MauHoaDon> luuThuVien(GhiFn ghi, ThuVienMau thuVien, MauHoaDon mauHienTai,
                                  std::optional<QString> logoDaLuu) {
  const BanLuu ban = keHoach(thuVien, mauHienTai, logoDaLuu);
  for (const auto& [key, text] : ban.ghi) {
    auto job = ghi(key, text);
    co_await job;
  }
  co_return ban.dangDung;
}

QCoro::Task<std::optional<QString>> inThuMau(PrintService& service, Json config, MauHoaDon mau, HoaDonThu hoaDon) {
  if (!PrinterConfig::billDaDat(config))
    co_return ngon_ngu::tr(QStringLiteral("No receipt printer set — ask the manager (⚙ Printer Setting)"));
  GiaTriHoaDon values = hoaDon.giaTriIn();
  // Set after giaTriIn so that the test number takes the place of a real bill's.
  values.dat(QStringLiteral("invoice_no"), QStringLiteral("TEST.0001"));
  TuyChonInMau tc;
  tc.giam = hoaDon.giamIn();
  tc.ghiChu = hoaDon.ghiChuIn();
  const bool beep = PrinterConfig::coBip(config);
  auto job = mau_hoa_don::inHoaDonTheoMau(service, config, mau, values, beep, hoaDon.monIn(), tc);
  co_return co_await job;
}

}  // namespace luu_mau
