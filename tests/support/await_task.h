#pragma once
// Runs a task to its end on a local event loop and returns its result, rethrowing its
// exception. (QCoro::waitFor never returns when the task throws.)
//
// A task that has not ended within the limit (awaitTaskLimitMs(): 60 s, or VP_AWAIT_TASK_MS;
// a call may pass its own) ends the test binary at once with a fatal message that names the
// test function (the test log's QFATAL line) and the line of the awaitTask call. The binary
// stops rather than going on: the task still waits, and what it refers to is gone once the
// test function unwinds.
#include <exception>
#include <optional>
#include <source_location>
#include <type_traits>

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>
#include <QtGlobal>

// A wait that ends at once, for the sleeps a unit under test takes as a dependency.
inline QCoro::Task<> khongCho(int = 0) { co_return; }

inline int awaitTaskLimitMs() {
  bool ok = false;
  const int ms = qEnvironmentVariableIntValue("VP_AWAIT_TASK_MS", &ok);
  return ok && ms > 0 ? ms : 60'000;
}

namespace await_task_detail {
[[noreturn]] inline void hetGio(const std::source_location& where, int ms) {
  qFatal("awaitTask at %s:%u: the task did not end within %d ms", where.file_name(), unsigned(where.line()), ms);
}
}  // namespace await_task_detail

template <typename T>
T awaitTask(QCoro::Task<T>&& task, int limitMs = awaitTaskLimitMs(),
            std::source_location where = std::source_location::current()) {
  QEventLoop loop;
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
  std::exception_ptr error;
  bool done = false;
  if constexpr (std::is_void_v<T>) {
    auto runner = [](QCoro::Task<T>& t, std::exception_ptr& e, bool& d, QEventLoop& l) -> QCoro::Task<> {
      try {
        co_await t;
      } catch (...) {
        e = std::current_exception();
      }
      d = true;
      l.quit();
    };
    auto r = runner(task, error, done, loop);
    if (!done) {
      limit.start(limitMs);
      loop.exec();
      if (!done) await_task_detail::hetGio(where, limitMs);
    }
    if (error) std::rethrow_exception(error);
  } else {
    std::optional<T> result;
    auto runner = [](QCoro::Task<T>& t, std::optional<T>& out, std::exception_ptr& e, bool& d,
                     QEventLoop& l) -> QCoro::Task<> {
      try {
        out.emplace(co_await t);
      } catch (...) {
        e = std::current_exception();
      }
      d = true;
      l.quit();
    };
    auto r = runner(task, result, error, done, loop);
    if (!done) {
      limit.start(limitMs);
      loop.exec();
      if (!done) await_task_detail::hetGio(where, limitMs);
    }
    if (error) std::rethrow_exception(error);
    return std::move(*result);
  }
}
