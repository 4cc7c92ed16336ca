#pragma once
// Lets go of a large value (a catalog, a search index) on a thread of luongNen(), so that freeing its
// many small parts does not hold the UI loop. What the value owns must be safe to release on
// another thread: plain data, implicitly shared Qt values and shared pointers to such, never a
// QObject.
#include <type_traits>
#include <utility>

#include <QThreadPool>

#include "base/luong_nen.h"

namespace app {

template <typename T>
void boNen(T&& value) {
  // One owner that only the pool's run deletes: a shared owner could drop its last reference
  // here, on the UI thread, when the pool has already run.
  auto* held = new std::decay_t<T>(std::forward<T>(value));
  app::luongNen()->start([held] { delete held; });
}

}  // namespace app
