#include <cmath>
#include <limits>
#include <stdexcept>

#include <QDateTime>
#include <QTest>

#include "main.h"
#include "base/money.h"
#include "base/pref_store.h"
#include "services/session.h"
#include "await_task.h"
#include "temp_app_data.h"
#include "test_registry.h"
#include "services/toan_cuc.h"

class MoneyTest : public QObject {
  Q_OBJECT
 private slots:
  void lamTron4Values_data() {
    QTest::addColumn<double>("in");
    QTest::addColumn<double>("out");
    QTest::newRow("1.23456") << 1.23456 << 1.2346;
    QTest::newRow("half away from zero, negative") << -0.00005 << -0.0001;
    QTest::newRow("half away from zero, positive") << 0.00005 << 0.0001;
    QTest::newRow("2.5") << 2.5 << 2.5;
    QTest::newRow("just below a half in binary") << 0.00015 << 0.0001;
    QTest::newRow("large amount") << 123456789.123456 << 123456789.1235;
    QTest::newRow("zero") << 0.0 << 0.0;
  }
  void lamTron4Values() {
    QFETCH(double, in);
    QFETCH(double, out);
    QCOMPARE(lamTron4(in), out);
  }

  void lamTron4Refuses_data() {
    QTest::addColumn<double>("in");
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
    QTest::newRow("10,000-fold overflows") << 1e305;
    QTest::newRow("beyond 64 bits") << 1e16;
  }
  void lamTron4Refuses() {
    QFETCH(double, in);
    QVERIFY_THROWS_EXCEPTION(std::domain_error, lamTron4(in));
  }

  void maSoHoaDon() {
    const QDateTime t(QDate(2025, 3, 5), QTime(23, 59));
    app::datSession(nullptr);
    QCOMPARE(app::maSoHoaDon("bl", t), QString("BL.250305.0.0."));
    TempAppData data;
    PrefStore prefs(data.root() + "/prefs.json");
    Session s(prefs);
    app::datSession(&s);
    QCOMPARE(app::maSoHoaDon("bl", t), QString("BL.250305.0.0."));
    awaitTask(s.setStore(12, 3, std::nullopt));
    QCOMPARE(app::maSoHoaDon("bl", t), QString("BL.250305.12.3."));
    QCOMPARE(app::maSoHoaDon("DH", t), QString("DH.250305.12.3."));
    app::datSession(nullptr);
  }
};
VP_TEST(MoneyTest)
#include "money_test.moc"
