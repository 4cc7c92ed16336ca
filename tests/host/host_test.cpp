#include <QCoro/QCoroTask>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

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

QProcessEnvironment envFor(const QString& appData) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("APPDATA", appData);
  return env;
}

// Waits, event-driven, until the program has written its boot line.
bool waitForBoot(QProcess& p, int ms = 15000) {
  p.setReadChannel(QProcess::StandardError);
  QElapsedTimer t;
  t.start();
  QByteArray seen;
  while (t.elapsed() < ms && p.state() != QProcess::NotRunning) {
    p.waitForReadyRead(ms - int(t.elapsed()));
    seen += p.readAllStandardError();
    if (seen.contains("=== Vantiro POS")) return true;
  }
  return false;
}

}  // namespace

class HostTest : public QObject {
  Q_OBJECT
 private slots:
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
    QVERIFY2(waitForBoot(first), "first copy did not start");

    QProcess second;
    second.setProcessEnvironment(envFor(data.path()));
    second.start(binDir() + "/VantiroPOS", {});
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(!second.readAllStandardError().contains("=== Vantiro POS"));
    QCOMPARE(first.state(), QProcess::Running);
    first.terminate();
    QVERIFY(first.waitForFinished(10000));
  }

  void portHeldByNonAnsweringListenerStillStarts() {
    QTcpServer holder;  // listens, never accepts, never closes
    if (!holder.listen(QHostAddress::LocalHost, app::kGuardPort)) QSKIP("guard port in use");
    holder.pauseAccepting();
    QTemporaryDir data;
    QProcess p;
    p.setProcessEnvironment(envFor(data.path()));
    p.start(binDir() + "/VantiroPOS", {});
    QVERIFY2(waitForBoot(p), "program did not start with the port held");
    p.terminate();
    QVERIFY(p.waitForFinished(10000));
  }
};
VP_TEST(HostTest)
#include "host_test.moc"
