#pragma once
// Runs jobs one after another on a thread of its own; callers await the results.
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include <QCoreApplication>
#include <QFuture>
#include <QFutureWatcher>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

class SerialWorker {
 public:
  SerialWorker() : pool_(std::make_unique<QThreadPool>()) {
    pool_->setMaxThreadCount(1);
    pool_->setExpiryTimeout(-1);
  }
  ~SerialWorker() { pool_->waitForDone(); }
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  // The job runs on the worker thread, after every job posted before it.
  template <typename Fn>
  auto run(Fn&& fn) -> QFuture<std::invoke_result_t<Fn>> {
    return QtConcurrent::run(pool_.get(), std::forward<Fn>(fn));
  }

  // The same job, awaited (`auto w = worker.cho(fn); R r = co_await std::move(w);`), in the same order as
  // run. Awaited on the application's thread, the coroutine resumes from one queued call on the
  // application object: no QFuture, watcher and their several posted events per job, which cost
  // a good part of a short job's round trip. Elsewhere it goes through run. What fn throws is
  // thrown by the co_await.
  template <typename R>
  class Cho {
   public:
    Cho(SerialWorker& w, std::function<R()> fn) : w_(w), fn_(std::move(fn)) {}
    Cho(Cho&&) = default;  // before it is awaited only

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
      QCoreApplication* app = QCoreApplication::instance();
      if (!app || app->thread() != QThread::currentThread()) {
        auto* watcher = new QFutureWatcher<void>();
        QObject::connect(watcher, &QFutureWatcherBase::finished, [watcher, h] {
          watcher->deleteLater();
          h.resume();
        });
        watcher->setFuture(w_.run([this] { chay(); }));
        return;
      }
      w_.pool_->start([this, h, ctx = QPointer<QObject>(app)] {
        chay();
        if (ctx) QMetaObject::invokeMethod(ctx.data(), [h] { h.resume(); }, Qt::QueuedConnection);
      });
    }
    R await_resume() {
      if (loi_) std::rethrow_exception(loi_);
      return std::move(*kq_);
    }

   private:
    void chay() {
      try {
        kq_.emplace(fn_());
      } catch (...) {
        loi_ = std::current_exception();
      }
      // What the job holds (a large text to write, say) is freed here on the worker, not on the
      // thread that resumes.
      fn_ = nullptr;
    }
    SerialWorker& w_;
    std::function<R()> fn_;
    std::optional<R> kq_;
    std::exception_ptr loi_;
  };
  template <typename Fn>
  Cho<std::invoke_result_t<Fn>> cho(Fn&& fn) {
    return Cho<std::invoke_result_t<Fn>>(*this, std::function<std::invoke_result_t<Fn>()>(std::forward<Fn>(fn)));
  }

  void waitForDone() { pool_->waitForDone(); }

 private:
  std::unique_ptr<QThreadPool> pool_;
};
