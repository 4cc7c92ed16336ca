#include "print/so_tien_in.h"

#include <algorithm>
#include <cmath>

#include "base/money.h"

namespace so_tien_in {

QString chu(double x, int soLe, const QString& nhom, const QString& thapPhan) {
  // A paper document never shows "nan" or "inf".
  if (!std::isfinite(x)) return QStringLiteral("0");
  return dangTien(x, std::clamp(soLe, 0, 6), nhom, thapPhan);
}

}  // namespace so_tien_in
