#pragma once
// Time bounds that follow the build's speed: a bound chosen for the normal build (work that must
// end within so many milliseconds, a wait for a flood to settle) times VP_SLOW_FACTOR, 1 unless
// set. The sanitizer build, which runs everything a few times slower, sets it (cmake/Sanitize.cmake),
// as it sets awaitTask's limit through VP_AWAIT_TASK_MS.
#include <QtGlobal>

inline int heSoCham() {
  bool ok = false;
  const int f = qEnvironmentVariableIntValue("VP_SLOW_FACTOR", &ok);
  return ok && f > 0 ? f : 1;
}

inline int theoTocDo(int ms) { return ms * heSoCham(); }
