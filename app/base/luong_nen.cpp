#include "base/luong_nen.h"

#include <QThreadPool>

namespace {
Q_GLOBAL_STATIC(QThreadPool, poolNen)
}  // namespace

QThreadPool* app::luongNen() { return poolNen(); }
