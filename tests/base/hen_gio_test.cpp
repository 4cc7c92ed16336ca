// Delayed tasks that outlive the screen that asked for them: one per key, replaced or cancelled.
#include <QTest>
#include <QWidget>

#include "base/hen_gio.h"
#include "test_registry.h"

class HenGioTest : public QObject {
  Q_OBJECT
 private slots:
  void outlivesTheScreenOnePerKey() {
    HenGio hen;
    QStringList ran;
    {
      // The screen that asks is gone before the delay ends; the task carries copies only.
      auto* screen = new QWidget();
      const QString table = QStringLiteral("7");
      hen.hen(QStringLiteral("huy_bep.7"), 20, [&ran, table] { ran << "cancel " + table; });
      delete screen;
    }
    // A second delay under a key replaces the first; another key runs on its own.
    hen.hen(QStringLiteral("tim_hd"), 20, [&ran] { ran << "search old"; });
    hen.hen(QStringLiteral("tim_hd"), 30, [&ran] { ran << "search new"; });
    hen.hen(QStringLiteral("huy_bep.8"), 20, [&ran] { ran << "cancel 8"; });
    QCOMPARE(hen.soDangCho(), 3);
    QVERIFY(hen.huy(QStringLiteral("huy_bep.8")));
    QVERIFY(!hen.huy(QStringLiteral("huy_bep.8")));
    QTRY_COMPARE(hen.soDangCho(), 0);
    ran.sort();
    QCOMPARE(ran, QStringList({"cancel 7", "search new"}));
  }

  void aFailingTaskIsContained() {
    HenGio hen;
    bool after = false;
    hen.hen(QStringLiteral("a"), 0, [] { throw std::runtime_error("boom"); });
    hen.hen(QStringLiteral("b"), 5, [&after] { after = true; });
    QTRY_VERIFY(after);
    QVERIFY(!hen.dangCho(QStringLiteral("a")));
  }
};

VP_TEST(HenGioTest)
#include "hen_gio_test.moc"
