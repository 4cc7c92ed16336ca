#include "print/logo_quan.h"

#include "print/anh_logo.h"
#include "print/mau_hoa_don.h"

namespace logo_quan {

KetQua apDung(const std::optional<QString>& mau, const std::optional<QString>& logoQuan) {
  KetQua r;
  r.mau = mau;
  MauHoaDon m = MauHoaDon::tuJson(mau);
  // A logo out of the bounds is never taken nor passed on.
  if (!logoQuan || !AnhLogo::hopLe(*logoQuan)) {
    if (!logoQuan && !m.logo.isEmpty() && AnhLogo::hopLe(m.logo)) r.luuLogo = m.logo;
    return r;
  }
  if (*logoQuan == m.logo) return r;
  m.logo = *logoQuan;
  if (DongMau* line = m.tim(QStringLiteral("logo"))) line->hien = !logoQuan->isEmpty();
  r.mau = m.sangJson();
  r.luuMau = true;
  return r;
}

}  // namespace logo_quan
