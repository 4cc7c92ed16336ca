#include <QCoro/QCoroTask>
#include <QDir>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "base/ghi_dia.h"
#include "base/pref_store.h"
#include "await_task.h"
#include "gioi_han_tep.h"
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

  // A damaged file is kept aside as it was, never overwritten: the store starts empty, so that
  // the terminal starts and signs in again (it threw at every read and write before).
  void damagedFileSetAsideAndStartsEmpty() {
    QTemporaryDir dir;
    const QString path = dir.path() + "/prefs.json";
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[1,2");
    f.close();
    PrefStore p(path);
    QCOMPARE(awaitTask(p.getString("a")), std::nullopt);
    awaitTask(p.setString("a", "b"));
    QCOMPARE(awaitTask(p.getString("a")), std::optional<QString>("b"));
    const QStringList aside = QDir(dir.path()).entryList({"prefs.json.hong-*"}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QFile kept(dir.path() + "/" + aside.first());
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("[1,2"));
  }

  // A write the disk refuses is a PrefError that says so, with the system's error number, and
  // the store keeps what it held; the next write goes through once there is room.
  void fullDiskWriteSaysSo() {
    QTemporaryDir dir;
    const QString path = dir.path() + "/prefs.json";
    PrefStore p(path);
    awaitTask(p.setString("a", "b"));
    {
      GioiHanTep han(16);
      bool thrown = false;
      try {
        awaitTask(p.setString("big", QString(4000, QLatin1Char('x'))));
      } catch (const PrefError& e) {
        thrown = true;
        QVERIFY(e.ghi);
        QVERIFY2(ghi_dia::hetCho(e.soLoi), qPrintable(QString::number(e.soLoi)));
      }
      QVERIFY(thrown);
    }
    QCOMPARE(awaitTask(p.getString("big")), std::nullopt);
    QCOMPARE(awaitTask(p.getString("a")), std::optional<QString>("b"));
    awaitTask(p.setString("big", "y"));
    QCOMPARE(awaitTask(PrefStore(path).getString("big")), std::optional<QString>("y"));
  }

  // A refused write is told to the disk's state (the red bar) and stays told while the disk still
  // refuses, quietly (a try again is no new refusal); the first write that reaches the disk ends
  // it, a try again of the file as it is included.
  void refusedWriteToldUntilOneReachesTheDisk() {
    ghi_dia::xoaHet();
    const auto clean = qScopeGuard([] { ghi_dia::xoaHet(); });
    QTemporaryDir dir;
    const QString path = dir.path() + "/prefs.json";
    PrefStore p(path);
    awaitTask(p.setString("a", "b"));
    QSignalSpy refused(&ghi_dia::tin(), &ghi_dia::Tin::tuChoi);
    {
      GioiHanTep han(4);
      QVERIFY_THROWS_EXCEPTION(PrefError, awaitTask(p.setString("c", "d")));
      QVERIFY(ghi_dia::dangLoi(ghi_dia::kCaiDat));
      QVERIFY(ghi_dia::tinhTrang()->hetCho);
      QTRY_COMPARE(refused.count(), 1);
      const qint64 luc = ghi_dia::lucTuChoiCuoi();
      QVERIFY(!awaitTask(p.thuGhiLai()));
      QCOMPARE(ghi_dia::lucTuChoiCuoi(), luc);
      QVERIFY(ghi_dia::dangLoi(ghi_dia::kCaiDat));
    }
    // The catch-up's try of this store, once the disk takes it.
    ghi_dia::thuLai();
    QTRY_VERIFY(!ghi_dia::dangLoi(ghi_dia::kCaiDat));
    QCOMPARE(awaitTask(PrefStore(path).getString("a")), std::optional<QString>("b"));
    QCOMPARE(awaitTask(PrefStore(path).getString("c")), std::nullopt);  // a refused write is never taken
    // A write that reaches the disk ends it too.
    {
      GioiHanTep han(4);
      QVERIFY_THROWS_EXCEPTION(PrefError, awaitTask(p.setString("c", "d")));
    }
    awaitTask(p.setString("c", "e"));
    QVERIFY(!ghi_dia::dangLoi(ghi_dia::kCaiDat));
  }
};
VP_TEST(PrefStoreTest)
#include "pref_store_test.moc"
