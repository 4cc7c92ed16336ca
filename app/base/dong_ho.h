#pragma once
// The one clock type: milliseconds since 1970, injectable wherever time decides behaviour.
#include <functional>

#include <QDateTime>

using Clock = std::function<qint64()>;

namespace dong_ho {

// The clock's time, or the system clock's when none is given.
inline qint64 bayGio(const Clock& clock) { return clock ? clock() : QDateTime::currentMSecsSinceEpoch(); }

}  // namespace dong_ho
