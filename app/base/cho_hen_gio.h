#pragma once
// Awaits the next timeout of a timer. The coroutine resumes from the event loop after the
// emission (the timer may live in the frame that resumes), as with qCoro(timer, &QTimer::timeout);
// unlike that, the slot takes no argument: a queued timeout hands it a null pointer for the
// signal's private tag, which a generic slot would bind to a reference.
#include <coroutine>

#include <QObject>
#include <QTimer>

class ChoHenGio {
 public:
  explicit ChoHenGio(QTimer* timer) : timer_(timer) {}
  // A frame destroyed while it waits is not resumed.
  ~ChoHenGio() { QObject::disconnect(conn_); }

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    conn_ = QObject::connect(
        timer_, &QTimer::timeout, timer_,
        [this, h] {
          QObject::disconnect(conn_);
          h.resume();
        },
        Qt::QueuedConnection);
  }
  void await_resume() const noexcept {}

 private:
  QTimer* timer_;
  QMetaObject::Connection conn_;
};
