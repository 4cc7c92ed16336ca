#pragma once
// Runs a task to its end on a local event loop and returns its result, rethrowing its
// exception. (QCoro::waitFor never returns when the task throws.)
#include <exception>
#include <optional>
#include <type_traits>

#include <QCoro/QCoroTask>
#include <QEventLoop>

// A wait that ends at once, for the sleeps a unit under test takes as a dependency.
inline QCoro::Task<> khongCho(int = 0) { co_return; }

template <typename T>
T awaitTask(QCoro::Task<T>&& task) {
  QEventLoop loop;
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
    if (!done) loop.exec();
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
    if (!done) loop.exec();
    if (error) std::rethrow_exception(error);
    return std::move(*result);
  }
}
