#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <QTest>

#include "base/pref_store.h"
#include "await_task.h"
#include "test_registry.h"

class PrefStoreTest : public QObject {
  Q_OBJECT
 private slots:
  void roundTripAcrossInstances() {
    QTemporaryDir dir;
    const QString path = dir.path() + "/sub/prefs.json";
    {
      PrefStore p(path);
      awaitTask(p.setString("a", "xin chào"));
      awaitTask(p.setInt("n", 42));
      awaitTask(p.setBool("b", true));
      awaitTask(p.setStringList("l", {"x", "y"}));
      awaitTask(p.setString("gone", "1"));
      awaitTask(p.remove("gone"));
    }
    PrefStore q(path);
    QCOMPARE(awaitTask(q.getString("a")), std::optional<QString>("xin chào"));
    QCOMPARE(awaitTask(q.getInt("n")), std::optional<qint64>(42));
    QCOMPARE(awaitTask(q.getBool("b")), std::optional<bool>(true));
    QCOMPARE(awaitTask(q.getStringList("l")), std::optional<QStringList>(QStringList{"x", "y"}));
    QVERIFY(!awaitTask(q.contains("gone")));
    QVERIFY(!awaitTask(q.getInt("a")).has_value());
    // No temporary file is left beside the store.
    QCOMPARE(QDir(dir.path() + "/sub").entryList(QDir::Files), QStringList{"prefs.json"});
  }

  void damagedFileThrowsAndIsNotOverwritten() {
    QTemporaryDir dir;
    const QString path = dir.path() + "/prefs.json";
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[1,2");
    f.close();
    PrefStore p(path);
    QVERIFY_THROWS_EXCEPTION(PrefError, awaitTask(p.getString("a")));
    QVERIFY_THROWS_EXCEPTION(PrefError, awaitTask(p.setString("a", "b")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("[1,2"));
  }
};
VP_TEST(PrefStoreTest)
#include "pref_store_test.moc"
