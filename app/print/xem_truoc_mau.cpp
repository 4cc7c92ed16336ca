/*
 * Stateless functions that turn a bill or kitchen template into the view, sizes and scale of its
 * preview; page format is tested first, then print mode, then the template's kind.
 */
#include "print/xem_truoc_mau.h"

#include <algorithm>

namespace xem_truoc_mau {

Kieu kieu(const MauHoaDon& mau) {
  if (mau.laTrang()) return Kieu::trang;
  if (mau.cheDo == QLatin1String("anh")) return Kieu::anh;
  if (mau.loai == QLatin1String("bep")) return Kieu::chuBep;
  return Kieu::chuHd;
}

int rongGiay(const MauHoaDon& mau) { return mau.rongDiem(); }

std::optional<int> caoGiay(const MauHoaDon& mau) {
  if (mau.khoGiay == QLatin1String("A4")) return 1754;
  if (mau.khoGiay == QLatin1String("A5")) return 1240;
  return std::nullopt;
}

// A view 400 wide with 48 characters gives 340 / 29.28, about 11.6.
double coKyTu(double w, int soCot) { return std::clamp((w - 60) / (soCot * 0.61), 7.0, 12.5); }

// Paper of zero or negative width gives 1.0 and skips the division.
double tyLe(double w, double W) { return W > 0 ? std::clamp((w - 40) / W, 0.05, 1.0) : 1.0; }

PhieuBepIn phieuMau() {
  PhieuBepIn p;
  p.ban = QStringLiteral("Ban 5");
  p.gio = QStringLiteral("14:05 13/11");
  p.khu = QStringLiteral("GROUND-ONE");
  p.mayIn = QStringLiteral("BEP");
  p.mon = {{2, QStringLiteral("Com chien hai san dac biet")}, {10, QStringLiteral("Tra da")}};
  p.nhanVien = QStringLiteral("Admin");
  p.soHd = QStringLiteral("BL.261113.305.1.00007");
  p.soKhach = 4;
  return p;
}

}  // namespace xem_truoc_mau
