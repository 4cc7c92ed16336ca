#pragma once
// Awaits the next emission of an object's signal. The coroutine resumes from the event loop after
// the emission, never inside it (the object may live in the frame that resumes, or be freed by
// what follows the wait while its own code still runs), as with qCoro(obj, &T::signal); unlike
// that, the slot takes no argument: a queued timeout hands it a null pointer for the signal's
// private tag, which a generic slot would bind to a reference.
#include <coroutine>

#include <QObject>
#include <QTimer>

template <typename T, typename TinHieu>
class ChoTinHieu {
 public:
  // daXong: what the signal tells has already happened (a finished reply): no wait.
  ChoTinHieu(T* obj, TinHieu tinHieu, bool daXong = false) : obj_(obj), tinHieu_(tinHieu), daXong_(daXong) {}
  // A frame destroyed while it waits is not resumed.
  ~ChoTinHieu() { QObject::disconnect(conn_); }

  bool await_ready() const noexcept { return daXong_; }
  void await_suspend(std::coroutine_handle<> h) {
    conn_ = QObject::connect(
        obj_, tinHieu_, obj_,
        [this, h] {
          QObject::disconnect(conn_);
          h.resume();
        },
        Qt::QueuedConnection);
  }
  void await_resume() const noexcept {}

 private:
  T* obj_;
  TinHieu tinHieu_;
  bool daXong_;
  QMetaObject::Connection conn_;
};

// Awaits the next timeout of a timer.
class ChoHenGio : public ChoTinHieu<QTimer, decltype(&QTimer::timeout)> {
 public:
  explicit ChoHenGio(QTimer* timer) : ChoTinHieu(timer, &QTimer::timeout) {}
};
