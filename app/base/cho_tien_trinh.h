#pragma once
// Waiting for a started program without blocking the loop. QCoro's waitForStarted waits for the
// "started" signal alone, so a program that cannot start keeps it waiting for its whole time
// limit; this ends as soon as the process leaves the starting state either way.
#include <coroutine>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QProcess>

namespace cho_tien_trinh {

// The next change of a process's state, or its end as an object, resumed from the event loop.
// Not qCoro(p, &QProcess::stateChanged): that signal is private, and a queued emission hands
// its private tag over as a null pointer, which qCoro's generic slot binds to a reference. The
// slots here take nothing. A frame destroyed while it waits is not resumed.
class ChoDoiTrangThai {
 public:
  explicit ChoDoiTrangThai(QProcess* p) : p_(p) {}
  ~ChoDoiTrangThai() { ngat(); }

  bool await_ready() const noexcept { return !p_; }
  void await_suspend(std::coroutine_handle<> h) {
    auto tiep = [this, h] {
      ngat();
      h.resume();
    };
    doi_ = QObject::connect(p_.data(), &QProcess::stateChanged, p_.data(), tiep, Qt::QueuedConnection);
    mat_ = QObject::connect(p_.data(), &QObject::destroyed, QCoreApplication::instance(), tiep, Qt::QueuedConnection);
  }
  void await_resume() const noexcept {}

 private:
  void ngat() {
    QObject::disconnect(doi_);
    QObject::disconnect(mat_);
  }
  QPointer<QProcess> p_;
  QMetaObject::Connection doi_, mat_;
};

// True once the process runs, false when it failed to start (or went meanwhile).
inline QCoro::Task<bool> batDau(QProcess* p) {
  QPointer<QProcess> giu(p);
  while (giu && giu->state() == QProcess::Starting) {
    ChoDoiTrangThai doi(giu.data());
    co_await doi;
  }
  co_return giu && giu->state() == QProcess::Running;
}

}  // namespace cho_tien_trinh
