/*
 * Rounds amounts to four decimals and builds the leading part of an invoice code from the date and
 * the session's store and terminal numbers.
 */
#include "services/money.h"

#include <cmath>
#include <stdexcept>

#include <QDateTime>
#include <QString>

#include "main.h"
#include "services/session.h"

double lamTron4(double x) {
  const double scaled = x * 10000.0;
  if (!std::isfinite(scaled)) throw std::domain_error("lamTron4: amount is not a finite number");
  // Halves go away from zero. For 2.34567 the scaled 23456.7 becomes 23457 and returns as 2.3457.
  const double r = std::round(scaled);
  // 2^63 is exact in double; anything at or beyond it does not fit.
  if (r >= 9223372036854775808.0 || r < -9223372036854775808.0)
    throw std::domain_error("lamTron4: amount out of range");
  return double(static_cast<qint64>(r)) / 10000.0;
}

namespace app {

QString maSoHoaDon(const QString& prefix, const QDateTime& time) {
  const Session* s = session();
  // Without a session or a number the part is 0: "hd" on 5 March 2024 gives "HD.240305.0.0.".
  const qint64 store = s ? s->franchiseId().value_or(0) : 0;
  const qint64 pos = s ? s->posNo().value_or(0) : 0;
  return prefix.toUpper() + '.' + time.toString(QStringLiteral("yyMMdd")) + '.' + QString::number(store) + '.' +
         QString::number(pos) + '.';
}

}  // namespace app
