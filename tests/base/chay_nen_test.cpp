#include <stdexcept>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "main.h"
#include "base/nhat_ky_app.h"
#include "base/pref_store.h"
#include "services/session.h"
#include "await_task.h"
#include "temp_app_data.h"
#include "test_registry.h"
#include "base/chay_nen.h"
#include "services/toan_cuc.h"

namespace {
QCoro::Task<> failsLater() {
  QTimer t;
  t.setSingleShot(true);
  t.start(1);
  co_await t;
  throw std::runtime_error("disk gone");
}
}  // namespace

class ErrorHooksTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  QString log() const {
    const QStringList files = QDir(dir_.path()).entryList({"pos-*.log"}, QDir::Files);
    QFile f(dir_.path() + "/" + files.value(0));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }

 private slots:
  void initTestCase() {
    NhatKy::setFolder(dir_.path());
    awaitTask(NhatKy::moi());
    app::caiMocLoi();
  }
  void cleanupTestCase() {
    NhatKy::reset();
    NhatKy::setFolder(QString());
  }

  void frameworkErrorsAndUncaught() {
    QTest::ignoreMessage(QtCriticalMsg, "framework broke");
    qCritical("framework broke");
    qWarning("only a warning");
    QVERIFY(log().contains(" E loi   framework broke"));
    QVERIFY(!log().contains("only a warning"));
    app::chayNen(failsLater());
    QTRY_VERIFY(log().contains(" E loi   uncaught: disk gone\n"));
  }

  // A catch-all that goes on writes what it dropped; a discarded dialog writes nothing.
  void droppedErrors() {
    try {
      throw std::runtime_error("no disk");
    } catch (...) {
      app::ghiLoiBoQua(QStringLiteral("db"), QStringLiteral("store the theme"));
    }
    try {
      throw 7;
    } catch (...) {
      app::ghiLoiBoQua(QStringLiteral("db"), QStringLiteral("count the rows"));
    }
    try {
      throw app::DaHuy();
    } catch (...) {
      app::ghiLoiBoQua(QStringLiteral("db"), QStringLiteral("the discarded dialog"));
    }
    app::ghiLoiBoQua(QStringLiteral("db"), QStringLiteral("outside a handler"));
    const QString text = log();
    QVERIFY2(text.contains(QRegularExpression(QStringLiteral(" W db +store the theme: no disk\n"))), qPrintable(text));
    QVERIFY(text.contains(QRegularExpression(QStringLiteral(" W db +count the rows: unknown error\n"))));
    QVERIFY(!text.contains(QStringLiteral("the discarded dialog")));
    QVERIFY(!text.contains(QStringLiteral("outside a handler")));
  }

  void context() {
    QCOMPARE(app::boiCanhNhatKy(nullptr), QString());
    TempAppData data;
    PrefStore prefs(data.root() + "/prefs.json");
    Session s(prefs);
    QCOMPARE(app::boiCanhNhatKy(&s), QString("q=- m=- nv=-"));
    awaitTask(s.luuTenNhanVien(QString("Lan")));
    QCOMPARE(app::boiCanhNhatKy(&s), QString("q=- m=- nv=Lan"));
    awaitTask(s.setStore(4, 2, std::nullopt));
    awaitTask(s.luuTenDangNhap("lan01"));
    QCOMPARE(app::boiCanhNhatKy(&s), QString("q=4 m=2 nv=lan01"));
  }
};
VP_TEST(ErrorHooksTest)
#include "chay_nen_test.moc"
