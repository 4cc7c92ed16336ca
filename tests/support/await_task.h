#pragma once
// Runs a task to its end on a local event loop and returns its result, rethrowing its
// exception. (QCoro::waitFor never returns when the task throws.)
//
// A task that has not ended within the limit (awaitTaskLimitMs(): 60 s, or VP_AWAIT_TASK_MS;
// a call may pass its own) ends the test binary at once with a fatal message that names the
// test function (the test log's QFATAL line) and the line of the awaitTask call. The binary
// stops rather than going on: the task still waits, and what it refers to is gone once the
// test function unwinds. The limit holds in init and cleanup too, and also when the loop
// itself is stuck (a handler that never returns): a watchdog thread ends the binary 5 s after
// the limit of the outermost wait.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <optional>
#include <source_location>
#include <thread>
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

// The watchdog of the outermost awaitTask under way (nested ones end before it).
class Canh {
 public:
  static Canh& chung() {
    static Canh c;
    return c;
  }
  void vao(const std::source_location& where, int ms) {
    std::lock_guard l(m_);
    if (sau_++ > 0) return;
    where_ = where;
    ms_ = ms;
    han_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms) + std::chrono::seconds(5);
    cv_.notify_all();
  }
  void ra() {
    std::lock_guard l(m_);
    if (--sau_ == 0) cv_.notify_all();
  }
  ~Canh() {
    {
      std::lock_guard l(m_);
      dung_ = true;
    }
    cv_.notify_all();
    t_.join();
  }

 private:
  Canh() : t_([this] { chay(); }) {}
  void chay() {
    std::unique_lock l(m_);
    while (!dung_) {
      if (sau_ == 0) {
        cv_.wait(l);
      } else if (cv_.wait_until(l, han_) == std::cv_status::timeout && sau_ > 0 && !dung_ &&
                 std::chrono::steady_clock::now() >= han_) {
        std::fprintf(stderr, "awaitTask at %s:%u: the task did not end within %d ms and the event loop is stuck\n",
                     where_.file_name(), unsigned(where_.line()), ms_);
        std::fflush(stderr);
        std::abort();
      }
    }
  }
  std::mutex m_;
  std::condition_variable cv_;
  int sau_ = 0;
  bool dung_ = false;
  std::source_location where_;
  int ms_ = 0;
  std::chrono::steady_clock::time_point han_;
  std::thread t_;
};

struct GiuCanh {
  GiuCanh(const std::source_location& where, int ms) { Canh::chung().vao(where, ms); }
  ~GiuCanh() { Canh::chung().ra(); }
  GiuCanh(const GiuCanh&) = delete;
  GiuCanh& operator=(const GiuCanh&) = delete;
};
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
      const await_task_detail::GiuCanh canh(where, limitMs);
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
      const await_task_detail::GiuCanh canh(where, limitMs);
      limit.start(limitMs);
      loop.exec();
      if (!done) await_task_detail::hetGio(where, limitMs);
    }
    if (error) std::rethrow_exception(error);
    return std::move(*result);
  }
}
