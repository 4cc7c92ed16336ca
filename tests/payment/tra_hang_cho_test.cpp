// The returns kept on disk, without the back end: the setting as the current build writes it is
// read back; a return whose slip is still printing when the cashier signs in again (to the same
// store or another) is left to that print by the next start, and the print, ending after its
// screen and database went, drops it from its own store's file only.
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "db/app_db.h"
#include "db_fixture.h"
#include "payment/tra_hang_cho.h"
#include "test_registry.h"

class TraHangChoTest : public QObject {
  Q_OBJECT

 private slots:
  void aSlipPrintingAtASignInAgainEndsInItsOwnFile_data() {
    QTest::addColumn<bool>("cungQuan");
    QTest::newRow("same store") << true;
    QTest::newRow("other store") << false;
  }
  void aSlipPrintingAtASignInAgainEndsInItsOwnFile() {
    QFETCH(bool, cungQuan);
    QTemporaryDir dir;
    const QString tepA = dir.filePath("a.sqlite"), tepB = dir.filePath("b.sqlite");
    const QString daLuu =
        R"([{"req_id":"r1","than":{"invoice_id":7,"qty":{"1":1}},"ket_qua":{"so":"TH.1"},"da_log":true},)"
        R"({"req_id":"r2","than":{"invoice_id":8,"qty":{"2":1}}}])";
    {
      auto a = AppDb::overFile(tepA), b = AppDb::overFile(tepB);
      awaitTask(a->setSetting(TraHangCho::kKhoa, daLuu));
      awaitTask(b->setSetting(TraHangCho::kKhoa, "[]"));
      awaitTask(a->close());
      awaitTask(b->close());
    }
    auto dbA = AppDb::overFile(tepA);
    auto truoc = std::make_shared<TraHangCho>(dbA);
    const QList<TraHangCho::Muc> ds = awaitTask(truoc->tatCa());
    QCOMPARE(ds.size(), 2);
    QCOMPARE(ds[0].ketQua->value("so", std::string()), std::string("TH.1"));
    QVERIFY(ds[0].daLog && !ds[1].ketQua);
    // r1's slip is printing; the screen and its database go, and a new one starts.
    QVERIFY(truoc->nhan("r1"));
    awaitTask(dbA->close());
    auto moi = AppDb::overFile(cungQuan ? tepA : tepB);
    auto sau = std::make_shared<TraHangCho>(moi);
    const QList<TraHangCho::Muc> conLai = awaitTask(sau->giaiQuyet(nullptr));
    QVERIFY(conLai.isEmpty());
    // The print ends: r1 leaves its own store's file.
    awaitTask(truoc->bo("r1"));
    const QString docA = dbt::str(tepA, "SELECT value FROM app_settings WHERE key = 'tra_hang.cho'");
    QVERIFY2(!docA.contains("r1") && docA.contains("r2"), qPrintable(docA));
    QCOMPARE(dbt::str(tepB, "SELECT value FROM app_settings WHERE key = 'tra_hang.cho'"), QString("[]"));
    sau.reset();
    truoc.reset();
    awaitTask(moi->close());
  }
};

VP_TEST(TraHangChoTest)
#include "tra_hang_cho_test.moc"
