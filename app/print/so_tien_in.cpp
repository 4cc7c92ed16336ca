#include "print/so_tien_in.h"

#include <algorithm>
#include <cmath>

namespace so_tien_in {

QString chu(double x, int soLe, const QString& nhom, const QString& thapPhan) {
  if (!std::isfinite(x)) return QStringLiteral("0");
  soLe = std::clamp(soLe, 0, 6);
  double scale = 1;
  for (int i = 0; i < soLe; ++i) scale *= 10;
  const double a = std::fabs(x);
  QString digits;
  const double p = a * scale;
  if (p < 4503599627370496.0) {  // 2^52: the fraction of p is exact
    // a * scale = p + e exactly; e decides a product that rounded onto a half.
    const double e = std::fma(a, scale, -p);
    const double f = std::floor(p);
    const double frac = p - f;
    const double n = (frac > 0.5 || (frac == 0.5 && e >= 0)) ? f + 1 : f;
    digits = QString::number(static_cast<qint64>(n));
    if (soLe > 0) {
      if (digits.size() <= soLe) digits = QString(soLe + 1 - digits.size(), QLatin1Char('0')) + digits;
    }
  } else {
    digits = QString::number(a, 'f', soLe).remove(QLatin1Char('.'));
  }
  QString nguyen = soLe > 0 ? digits.left(digits.size() - soLe) : digits;
  const QString le = soLe > 0 ? digits.right(soLe) : QString();
  if (!nhom.isEmpty()) {
    QString g;
    const qsizetype n = nguyen.size();
    g.reserve(n + n / 3 * nhom.size());
    for (qsizetype i = 0; i < n; ++i) {
      if (i > 0 && (n - i) % 3 == 0) g += nhom;
      g += nguyen[i];
    }
    nguyen = g;
  }
  const bool zero = digits.count(QLatin1Char('0')) == digits.size();
  QString out = (x < 0 && !zero) ? QStringLiteral("-") : QString();
  out += nguyen;
  if (soLe > 0) out += thapPhan + le;
  return out;
}

}  // namespace so_tien_in
