#pragma once
// The calling thread's CPU time, for tests that compare two amounts of work: a loaded machine
// stretches wall time (the thread waits for a core) but not the time the thread ran.
#include <QElapsedTimer>
#include <QtGlobal>

#if defined(Q_OS_UNIX)
#include <time.h>
#endif

// Nanoseconds of CPU time this thread used so far (wall time where the system has no such clock).
inline qint64 nsCpuLuong() {
#if defined(Q_OS_UNIX) && defined(CLOCK_THREAD_CPUTIME_ID)
  timespec ts{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) == 0) return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
#endif
  static QElapsedTimer t = [] {
    QElapsedTimer s;
    s.start();
    return s;
  }();
  return t.nsecsElapsed();
}
