#pragma once
// The one clock type: milliseconds since 1970, injectable wherever time decides behaviour.
#include <functional>

#include <QDateTime>

using Clock = std::function<qint64()>;

namespace dong_ho {

// The clock's time, or the system clock's when none is given.
inline qint64 bayGio(const Clock& clock) { return clock ? clock() : QDateTime::currentMSecsSinceEpoch(); }

// Writes t as its toString("yyyy-MM-dd" sep "HH:mm:ss", and ".zzz" with ms) writes it, from its
// fields without the format parser: 19 characters, 23 with ms. False, with nothing written, for
// an invalid time or a year not of four digits (left to toString).
template <typename C>
bool vietLuc(const QDateTime& t, C sep, bool ms, C* out) {
  const QDate d = t.date();
  const QTime g = t.time();
  if (!d.isValid() || !g.isValid() || d.year() < 1000 || d.year() > 9999) return false;
  const auto so = [out](int at, int v, int width) {
    for (int i = width - 1; i >= 0; --i, v /= 10) out[at + i] = C('0' + v % 10);
  };
  so(0, d.year(), 4);
  out[4] = C('-');
  so(5, d.month(), 2);
  out[7] = C('-');
  so(8, d.day(), 2);
  out[10] = sep;
  so(11, g.hour(), 2);
  out[13] = C(':');
  so(14, g.minute(), 2);
  out[16] = C(':');
  so(17, g.second(), 2);
  if (ms) {
    out[19] = C('.');
    so(20, g.msec(), 3);
  }
  return true;
}

}  // namespace dong_ho
