// What the test supports promise, shown on a child run of this binary: a test binary that aborts
// takes its devserver with it, and a task that never ends fails its test by name at awaitTask's
// limit instead of holding the whole binary until CTest's time-out.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <chrono>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "await_task.h"
#include "base/cho_hen_gio.h"
#include "dev_server_fixture.h"
#include "test_registry.h"

namespace {

// The child's side: runs only when the parent asks for it (VP_CON_THU), skipped otherwise.
class ConThuTest : public QObject {
  Q_OBJECT
 private slots:
  void devserverThenAbort() {
    if (qEnvironmentVariable("VP_CON_THU") != QLatin1String("abort")) QSKIP("the child of HoTroThuTest");
    DevServerFixture dev;
    QVERIFY(dev.start());
    std::printf("devserver pid %lld\n", static_cast<long long>(dev.pid()));
    std::fflush(stdout);
    std::abort();
  }
  void neverEnds() {
    if (qEnvironmentVariable("VP_CON_THU") != QLatin1String("treo")) QSKIP("the child of HoTroThuTest");
    QTimer neverStarted;
    auto treo = [](QTimer* t) -> QCoro::Task<> {
      ChoHenGio cho(t);
      co_await cho;
    }(&neverStarted);
    awaitTask(std::move(treo));
    QFAIL("awaitTask returned");
  }
  // A failed check, then a clean-up whose wait can never end: the handler that would end it
  // blocks the event loop itself.
  void failsThenCleanupIsStuck() {
    if (qEnvironmentVariable("VP_CON_THU") != QLatin1String("don")) QSKIP("the child of HoTroThuTest");
    QFAIL("the check that failed");
  }
  void cleanup() {
    if (qEnvironmentVariable("VP_CON_THU") != QLatin1String("don")) return;
    QTimer chan;
    chan.setSingleShot(true);
    QObject::connect(&chan, &QTimer::timeout, [] {
      for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    chan.start(0);
    QTimer neverStarted;
    auto treo = [](QTimer* t) -> QCoro::Task<> {
      ChoHenGio cho(t);
      co_await cho;
    }(&neverStarted);
    awaitTask(std::move(treo));
  }
};

// A child pair: the first class skips in its initTestCase, the class after it fails; the binary
// must run the second and fail.
class ConBoQuaThuTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    if (qEnvironmentVariable("VP_CON_THU") == QLatin1String("boqua")) QSKIP("no such program here");
  }
  void nothing() {
    if (qEnvironmentVariable("VP_CON_THU") != QLatin1String("boqua")) QSKIP("the child of HoTroThuTest");
  }
};

class ConSauBoQuaThuTest : public QObject {
  Q_OBJECT
 private slots:
  void runsAfterASkippedClass() {
    if (qEnvironmentVariable("VP_CON_THU") != QLatin1String("boqua")) QSKIP("the child of HoTroThuTest");
    QFAIL("the class after a skipped one ran");
  }
};

// Gone: no such process, or one that is dead and not yet reaped.
bool daMat(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return true;
  const QByteArray line = stat.readAll();
  const qsizetype after = line.lastIndexOf(')');
  const char state = after >= 0 && after + 2 < line.size() ? line[after + 2] : '?';
  return state == 'Z' || state == 'X';
}

// A child run of one ConThuTest function; its temporary folders (left behind when it aborts) in
// one of this test's.
struct Con {
  QTemporaryDir tam;
  QProcess p;
  QByteArray out;
  explicit Con(const QString& viec, const QString& ham, const QStringList& env = {}, const QString& lop = QStringLiteral("ConThuTest")) {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("TMPDIR"), tam.path());
    e.insert(QStringLiteral("VP_CON_THU"), viec);
    e.insert(QStringLiteral("QTEST_DISABLE_STACK_DUMP"), QStringLiteral("1"));
    e.insert(QStringLiteral("QTEST_DISABLE_CORE_DUMP"), QStringLiteral("1"));
    for (const QString& kv : env) e.insert(kv.section('=', 0, 0), kv.section('=', 1));
    p.setProcessEnvironment(e);
    p.setProcessChannelMode(QProcess::MergedChannels);
    const QStringList args = ham.isEmpty() ? QStringList{} : QStringList{ham};
    p.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("-class"), lop} + args);
  }
  bool xong(int ms) {
    const bool ok = p.waitForFinished(ms);
    out += p.readAll();
    return ok;
  }
};

}  // namespace

class HoTroThuTest : public QObject {
  Q_OBJECT
 private slots:
  // The devserver of a binary that aborts (its fixture's destructor never runs) goes with it.
  void abortedBinaryTakesItsDevserver() {
    Con con(QStringLiteral("abort"), QStringLiteral("devserverThenAbort"));
    QVERIFY(con.xong(60'000));
    QCOMPARE(con.p.exitStatus(), QProcess::CrashExit);
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("devserver pid (\\d+)")).match(QString::fromUtf8(con.out));
    QVERIFY2(m.hasMatch(), con.out.constData());
    const qint64 pid = m.captured(1).toLongLong();
    const bool mat = QTest::qWaitFor([pid] { return daMat(pid); }, 5000);
    if (!mat) ::kill(pid_t(pid), SIGKILL);  // not left behind by this test either
    QVERIFY2(mat, "the devserver outlived the aborted test binary");
  }

  // A task that never ends: the child stops at the limit, and its log names the test function
  // and the line of the awaitTask call.
  void neverEndingTaskFailsItsTestByName() {
    QElapsedTimer t;
    t.start();
    Con con(QStringLiteral("treo"), QStringLiteral("neverEnds"), {QStringLiteral("VP_AWAIT_TASK_MS=300")});
    QVERIFY(con.xong(60'000));
    QVERIFY2(t.elapsed() < 30'000, qPrintable(QString::number(t.elapsed())));
    QVERIFY(con.p.exitStatus() == QProcess::CrashExit || con.p.exitCode() != 0);
    const QString log = QString::fromUtf8(con.out);
    QVERIFY2(log.contains(QStringLiteral("ConThuTest::neverEnds()")), qPrintable(log));
    QVERIFY2(QRegularExpression(QStringLiteral("awaitTask at \\S*ho_tro_thu_test\\.cpp:\\d+: the task did not end within 300 ms"))
                 .match(log)
                 .hasMatch(),
             qPrintable(log));
    QVERIFY2(!log.contains(QStringLiteral("awaitTask returned")), qPrintable(log));
  }

  // A class that skips in its initTestCase leaves the classes after it to run: their failure
  // fails the binary.
  void aSkippedClassLeavesTheNextToRun() {
    Con con(QStringLiteral("boqua"), QString(), {}, QStringLiteral("ConBoQuaThuTest,ConSauBoQuaThuTest"));
    QVERIFY(con.xong(60'000));
    const QString log = QString::fromUtf8(con.out);
    QVERIFY2(log.contains(QStringLiteral("the class after a skipped one ran")), qPrintable(log));
    QCOMPARE(con.p.exitCode(), 1);
  }

  // The limit holds in a clean-up too, even when the event loop is stuck and no timer can fire:
  // the child stops soon after it, naming the line that waited, its failed check reported.
  void stuckCleanupEndsTheBinary() {
    QElapsedTimer t;
    t.start();
    Con con(QStringLiteral("don"), QStringLiteral("failsThenCleanupIsStuck"), {QStringLiteral("VP_AWAIT_TASK_MS=300")});
    QVERIFY(con.xong(60'000));
    QVERIFY2(t.elapsed() < 30'000, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(con.p.exitStatus(), QProcess::CrashExit);
    const QString log = QString::fromUtf8(con.out);
    QVERIFY2(log.contains(QStringLiteral("the check that failed")), qPrintable(log));
    QVERIFY2(QRegularExpression(QStringLiteral("awaitTask at \\S*ho_tro_thu_test\\.cpp:\\d+: the task did not end within 300 ms and the "
                                               "event loop is stuck"))
                 .match(log)
                 .hasMatch(),
             qPrintable(log));
  }
};

VP_TEST(ConThuTest)
VP_TEST(ConBoQuaThuTest)
VP_TEST(ConSauBoQuaThuTest)
VP_TEST(HoTroThuTest)
#include "ho_tro_thu_test.moc"
