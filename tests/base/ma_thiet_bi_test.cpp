// This terminal's device key when the preferences file refuses it: the same key all the run,
// told, and stored once the disk takes it.
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "base/ghi_dia.h"
#include "base/ma_thiet_bi.h"
#include "base/pref_store.h"
#include "gioi_han_tep.h"
#include "test_registry.h"

class MaThietBiTest : public QObject {
  Q_OBJECT
 private slots:
  void refusedKeyKeptAndStoredOnceItCanBe() {
    ghi_dia::xoaHet();
    const auto clean = qScopeGuard([] { ghi_dia::xoaHet(); });
    QTemporaryDir dir;
    const QString path = dir.path() + "/prefs.json";
    PrefStore prefs(path);
    QString k;
    {
      GioiHanTep han(16);
      k = awaitTask(ma_thiet_bi::lay(prefs));
      QCOMPARE(k.size(), 32);
      QVERIFY(ghi_dia::dangLoi(ghi_dia::kMaThietBi));
      QVERIFY(ghi_dia::tinhTrang()->hetCho);
      // Every later sign-in asks again: the same key, never another identity.
      QCOMPARE(awaitTask(ma_thiet_bi::lay(prefs)), k);
      ghi_dia::thuLai();  // still refused
      prefs.flush();
      QCoreApplication::processEvents();
      QVERIFY(ghi_dia::dangLoi(ghi_dia::kMaThietBi));
      QCOMPARE(awaitTask(PrefStore(path).getString(QString::fromLatin1(ma_thiet_bi::kKhoa))), std::nullopt);
    }
    ghi_dia::thuLai();
    QTRY_VERIFY(!ghi_dia::dangLoi(ghi_dia::kMaThietBi));
    prefs.flush();
    // The next start reads that key.
    PrefStore next(path);
    QCOMPARE(awaitTask(next.getString(QString::fromLatin1(ma_thiet_bi::kKhoa))), std::optional<QString>(k));
    QCOMPARE(awaitTask(ma_thiet_bi::lay(next)), k);
  }
};
VP_TEST(MaThietBiTest)
#include "ma_thiet_bi_test.moc"
