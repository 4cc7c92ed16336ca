#pragma once
// A blocking job on a thread of its own, awaited for at most a time limit.
#include <chrono>
#include <exception>
#include <optional>
#include <thread>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QFutureWatcher>
#include <QPromise>

namespace app {

// Runs job on a short-lived thread and waits at most ms for it: its result, none at the limit
// (the thread runs on and finishes on its own). A throw of the job reaches the caller.
template <typename T, typename F>
QCoro::Task<std::optional<T>> chayToiDa(F job, int ms) {
  QPromise<T> promise;
  QFuture<T> future = promise.future();
  std::thread([p = std::move(promise), job = std::move(job)]() mutable {
    p.start();
    try {
      p.addResult(job());
    } catch (...) {
      p.setException(std::current_exception());
    }
    p.finish();
  }).detach();
  if (!future.isFinished()) {
    QFutureWatcher<T> watcher;
    watcher.setFuture(future);
    if (!watcher.isFinished()) {
      auto done = qCoro(&watcher, &QFutureWatcherBase::finished, std::chrono::milliseconds(ms));
      if (!co_await done && !future.isFinished()) co_return std::nullopt;
    }
  }
  co_return future.result();
}

}  // namespace app
