#pragma once
// Runs jobs one after another on a thread of its own; callers await the results.
#include <memory>
#include <type_traits>

#include <QFuture>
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

  void waitForDone() { pool_->waitForDone(); }

 private:
  std::unique_ptr<QThreadPool> pool_;
};
