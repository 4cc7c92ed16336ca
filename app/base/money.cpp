#include "base/money.h"

#include <cmath>
#include <stdexcept>

#include <QtGlobal>

double lamTron4(double x) {
  const double scaled = x * 10000.0;
  if (!std::isfinite(scaled)) throw std::domain_error("lamTron4: amount is not a finite number");
  const double r = std::round(scaled);
  // 2^63 is exact in double; anything at or beyond it does not fit.
  if (r >= 9223372036854775808.0 || r < -9223372036854775808.0)
    throw std::domain_error("lamTron4: amount out of range");
  return double(static_cast<qint64>(r)) / 10000.0;
}
