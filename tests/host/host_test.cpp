#include <QCoro/QCoroTask>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_LINUX
#include <sys/resource.h>

#include <csignal>
#endif

#include "build_settings.h"
#include "host_window.h"
#include "main.h"
#include "await_task.h"
#include "test_registry.h"

namespace {

// A host window without the application library: only the content view.
class BareHostWindow : public HostWindow {
 public:
  BareHostWindow() : HostWindow(HostProject{}) {}

 protected:
  bool OnWindowCreated() override { return true; }
};

QString binDir() { return qEnvironmentVariable("VP_BIN_DIR"); }

// The copies started here guard a port of their own (VP_GUARD_PORT), so that another run of this
// test on the machine, or a terminal running there, is not taken for the first copy.
quint16 guardPort = 0;

QProcessEnvironment envFor(const QString& appData) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("APPDATA", appData);
  env.insert("VP_GUARD_PORT", QString::number(guardPort));
  return env;
}

QString logDir(const QString& appData) {
  return appData + "/" + build_settings::kOrgName + "/" + build_settings::kProductName + "/logs";
}

// The boot lines written to the day files of the log.
int bootLines(const QString& appData) {
  static const QRegularExpression boot(QStringLiteral(" I boot  (\\[[^\\]]*\\] )?=== Vantiro POS "));
  int n = 0;
  QDir dir(logDir(appData));
  for (const QString& name : dir.entryList({"pos-*.log"}, QDir::Files)) {
    QFile f(dir.filePath(name));
    if (f.open(QIODevice::ReadOnly)) {
      auto it = boot.globalMatch(QString::fromUtf8(f.readAll()));
      while (it.hasNext()) {
        it.next();
        ++n;
      }
    }
  }
  return n;
}

// Waits until the program has written its boot line (the count-th one in the log).
bool waitForBoot(QProcess& p, const QString& appData, int count = 1, int ms = 15000) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms && p.state() != QProcess::NotRunning) {
    if (bootLines(appData) >= count) return true;
    QTest::qWait(50);
  }
  return bootLines(appData) >= count;
}

}  // namespace

class HostTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    QTcpServer free;
    QVERIFY(free.listen(QHostAddress::LocalHost, 0));
    guardPort = free.serverPort();
  }

  void windowCoversDisplayAfterMaximiseAndRestore() {
    BareHostWindow w;
    QVERIFY(w.CreateWindowScaled("Vantiro POS", QPoint(10, 10), QSize(1280, 720)));
    QCOMPARE(w.windowTitle(), QString("Vantiro POS"));
    app::setHost(w.services());
    awaitTask(app::caiDatCuaSo());
    const QRect full = QGuiApplication::primaryScreen()->geometry();
    QTRY_VERIFY(w.isVisible());
    QTRY_COMPARE(w.geometry(), QRect(0, 0, full.width(), full.height()));

    w.setGeometry(20, 20, 300, 200);
    w.showMaximized();
    QTRY_COMPARE(w.geometry(), QRect(0, 0, full.width(), full.height()));
    QVERIFY(!w.isMaximized());

    w.setGeometry(20, 20, 300, 200);
    w.setWindowState(Qt::WindowMaximized);
    QTRY_VERIFY(!w.isMaximized());
    w.showNormal();
    QTRY_COMPARE(w.geometry(), QRect(0, 0, full.width(), full.height()));
    app::setHost(nullptr);
  }

  void exitsOneWithoutLibrary() {
    QTemporaryDir dir;
    QVERIFY(QFile::copy(binDir() + "/VantiroPOS", dir.path() + "/VantiroPOS"));
    QFile::setPermissions(dir.path() + "/VantiroPOS", QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner);
    QProcess p;
    p.setProcessEnvironment(envFor(dir.path()));
    p.start(dir.path() + "/VantiroPOS", {});
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
  }

  void secondStartWakesFirstAndExitsZero() {
    QTemporaryDir data;
    QProcess first;
    first.setProcessEnvironment(envFor(data.path()));
    first.start(binDir() + "/VantiroPOS", {"--some", "arg"});
    QVERIFY2(waitForBoot(first, data.path()), "first copy did not start");

    QProcess second;
    second.setProcessEnvironment(envFor(data.path()));
    second.start(binDir() + "/VantiroPOS", {});
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(bootLines(data.path()), 1);
    QCOMPARE(first.state(), QProcess::Running);
    first.terminate();
    QVERIFY(first.waitForFinished(10000));
  }

  void portHeldByNonAnsweringListenerStillStarts() {
    QTcpServer holder;  // listens, never accepts, never closes
    QVERIFY(holder.listen(QHostAddress::LocalHost, guardPort));
    holder.pauseAccepting();
    QTemporaryDir data;
    QProcess p;
    p.setProcessEnvironment(envFor(data.path()));
    p.start(binDir() + "/VantiroPOS", {});
    QVERIFY2(waitForBoot(p, data.path()), "program did not start with the port held");
    p.terminate();
    QVERIFY(p.waitForFinished(10000));
  }

  void twoStartsLogTwoBootLinesAndNoClearToken() {
    QTemporaryDir data;
    const QString support = data.path() + "/" + build_settings::kOrgName + "/" + build_settings::kProductName;
    QVERIFY(QDir().mkpath(support));
    QFile prefs(support + "/prefs.json");
    QVERIFY(prefs.open(QIODevice::WriteOnly));
    prefs.write(R"({"device_token":"legacy-secret-123","franchise_id":12,"pos_no":3})");
    prefs.close();
    for (int run = 1; run <= 2; ++run) {
      QProcess p;
      p.setProcessEnvironment(envFor(data.path()));
      p.start(binDir() + "/VantiroPOS", {});
      QVERIFY2(waitForBoot(p, data.path(), run), "program did not write its boot line");
      p.terminate();
      QVERIFY(p.waitForFinished(10000));
    }
    QCOMPARE(bootLines(data.path()), 2);
    const QString today = "pos-" + QDate::currentDate().toString("yyyy-MM-dd") + ".log";
    QFile log(logDir(data.path()) + "/" + today);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    QVERIFY(text.contains("I boot  [q=12 m=3 nv=-] === Vantiro POS 6.2.125 pid="));
    QVERIFY(prefs.open(QIODevice::ReadOnly));
    const QByteArray stored = prefs.readAll();
    QVERIFY(!stored.contains("legacy-secret-123"));
    QVERIFY(stored.contains("device_token_dp"));
    QVERIFY(!stored.contains("\"device_token\""));
  }

#ifdef Q_OS_LINUX
  // A crash leaves no copy of the memory, which holds the token, the LAN key and the password:
  // started with core files allowed (unlimited), the program sets its own limit to none, for
  // good, and a crash writes nothing where a core file would go (its working folder here).
  void crashLeavesNoCoreFile() {
    QTemporaryDir data;
    QProcess p;
    QProcessEnvironment env = envFor(data.path());
    // A sanitizer build would catch the signal and exit normally: the signal's own end is asked for.
    const QString asan = env.value("ASAN_OPTIONS");
    env.insert("ASAN_OPTIONS", (asan.isEmpty() ? QString() : asan + ":") + "handle_segv=0");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(data.path());
    p.setChildProcessModifier([] {
      const rlimit all{RLIM_INFINITY, RLIM_INFINITY};
      ::setrlimit(RLIMIT_CORE, &all);
    });
    p.start(binDir() + "/VantiroPOS", {});
    QVERIFY2(waitForBoot(p, data.path()), "program did not start");
    QFile limits(QStringLiteral("/proc/%1/limits").arg(p.processId()));
    QVERIFY(limits.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(limits.readAll());
    ::kill(pid_t(p.processId()), SIGSEGV);
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitStatus(), QProcess::CrashExit);
    QCOMPARE(QDir(data.path()).entryList({"core*"}, QDir::Files), QStringList());
    QVERIFY2(text.contains(QRegularExpression(QStringLiteral("Max core file size +0 +0 +bytes"))), qPrintable(text));
  }
#endif
};
VP_TEST(HostTest)
#include "host_test.moc"
