#include "base/luong_nen.h"

#include <QThreadPool>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
Q_GLOBAL_STATIC(QThreadPool, poolNen)
}  // namespace

QThreadPool* app::luongNen() { return poolNen(); }

void app::datCapPhat() {
#if defined(__GLIBC__)
  mallopt(M_MXFAST, 0);
#endif
}
