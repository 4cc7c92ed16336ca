#pragma once
// Waiting for a started program without blocking the loop. QCoro's waitForStarted waits for the
// "started" signal alone, so a program that cannot start keeps it waiting for its whole time
// limit; this ends as soon as the process leaves the starting state either way.
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QProcess>

namespace cho_tien_trinh {

// True once the process runs, false when it failed to start (or went meanwhile).
inline QCoro::Task<bool> batDau(QProcess* p) {
  QPointer<QProcess> giu(p);
  while (giu && giu->state() == QProcess::Starting) {
    auto doi = qCoro(giu.data(), &QProcess::stateChanged);
    co_await doi;
  }
  co_return giu && giu->state() == QProcess::Running;
}

}  // namespace cho_tien_trinh
