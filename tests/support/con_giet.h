#pragma once
// The test side of a kill test: a child terminal program (tests/support/*_con.cpp) run to its
// end, or started and killed mid-work. Its arguments: the store's file, the prefs file, the
// devserver, the token, then the job's words (see con_quay.h).
#include <functional>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

namespace con_giet {

// Runs the child to its end (a minute at most): its output lines, blank ones left out;
// {"(no end)"} when it did not start or end.
inline QStringList chay(const QString& program, const QStringList& args) {
  QProcess child;
  child.start(program, args);
  if (!child.waitForStarted() || !child.waitForFinished(60'000)) return {QStringLiteral("(no end)")};
  return QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Starts the child, waits (20 s at most) until when holds, given what it printed so far, then
// kills it (SIGKILL): whether when held and the child died of the kill.
inline bool giet(const QString& program, const QStringList& args, const std::function<bool(const QByteArray&)>& when) {
  QProcess child;
  child.start(program, args);
  if (!child.waitForStarted()) return false;
  QByteArray out;
  const bool done = QTest::qWaitFor(
      [&] {
        out += child.readAllStandardOutput();
        return when(out);
      },
      20'000);
  child.kill();
  child.waitForFinished();
  return done && child.exitStatus() == QProcess::CrashExit;
}

}  // namespace con_giet
