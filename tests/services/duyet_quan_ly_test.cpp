// The store rules of the sales screen, the approval digest and the wait after wrong passwords.
#include <QTest>

#include "db_fixture.h"
#include "services/cai_dat_quan.h"
#include "services/duyet_quan_ly.h"
#include "test_registry.h"

class DuyetQuanLyTest : public QObject {
  Q_OBJECT
 private slots:
  void digest_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("match");
    // Made with bam itself, so these rows test only the comparison; knownDigest pins the
    // algorithm.
    const QString good = duyet_quan_ly::bam("1234");
    QTest::newRow("same") << "1234" << good << true;
    QTest::newRow("upper-case digest") << "1234" << good.toUpper() << true;
    // The typed password is not trimmed, so a trailing blank makes it a different password.
    QTest::newRow("trailing blank") << "1234 " << good << false;
    QTest::newRow("other") << "1235" << good << false;
    // An empty digest must never match, not even an empty password; otherwise a missing digest
    // would approve.
    QTest::newRow("empty digest") << "" << "" << false;
    QTest::newRow("short digest") << "1234" << good.left(63) << false;
    QTest::newRow("digest with a blank") << "1234" << good + " " << false;
  }
  void digest() {
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QFETCH(bool, match);
    QCOMPARE(duyet_quan_ly::khop(typed, expected), match);
  }

  // Pins bam to lower-case hex SHA-256. A change of algorithm or text encoding would stop digests
  // made elsewhere from matching.
  void knownDigest() {
    QCOMPARE(duyet_quan_ly::bam("abc"), QString("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    // UTF-8 bytes of the password as typed.
    QCOMPARE(duyet_quan_ly::bam(QString::fromUtf8("mật")), QString::fromLatin1(QCryptographicHash::hash(QByteArray("m\xe1\xba\xadt"), QCryptographicHash::Sha256).toHex()));
  }

  void storeRules_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("allowed");
    // QString() is null and stands for a missing key, while "" in the next row is a key with empty
    // text. Both leave the rule at its default, allowed.
    QTest::newRow("missing") << QString() << true;
    QTest::newRow("empty") << "" << true;
    QTest::newRow("1") << "1" << true;
    QTest::newRow("TRUE") << "TRUE" << true;
    QTest::newRow("True") << "True" << true;
    QTest::newRow("yes") << "yes" << false;
    QTest::newRow("0") << "0" << false;
  }
  void storeRules() {
    QFETCH(QString, value);
    QFETCH(bool, allowed);
    // isNull, not isEmpty, decides here, so that the empty row still writes the key into the
    // document.
    const CaiDatQuan c = CaiDatQuan::tuJson(value.isNull() ? QString("{}") : QString(R"({"seller_edit_note":"%1"})").arg(value));
    QCOMPARE(duyet_quan_ly::quanChoPhep(c, "edit the order note"), allowed);
    // A manager passes every rule; an unknown action is not allowed to staff.
    QVERIFY(duyet_quan_ly::choPhep(duyet_quan_ly::quanChoPhep(c, "edit the order note"), true));
    QVERIFY(!duyet_quan_ly::quanChoPhep(c, "no such action"));
  }

  void waitAfterFiveWrong() {
    dbt::Clock clock;
    ChanDuyet chan(clock.fn());
    // One try short of the limit, so no wait has started yet; the next wrong one starts 60
    // seconds.
    for (int i = 0; i < ChanDuyet::kMienPhi - 1; ++i) chan.sai();
    QCOMPARE(chan.conCho(), 0);
    chan.sai();
    QCOMPARE(chan.giayConCho(), 60);
    // After 59,001 ms, 999 ms are left, and giayConCho rounds them up to 1 second. Another 999 ms
    // brings it to exactly 60,000 and the wait is over.
    clock.set(clock.now() + 59'001);
    QCOMPARE(chan.giayConCho(), 1);
    clock.set(clock.now() + 999);
    QCOMPARE(chan.conCho(), 0);
    // Still wrong: the next one waits again.
    chan.sai();
    QCOMPARE(chan.giayConCho(), 60);
    // A right password ends the count.
    chan.dung();
    QCOMPARE(chan.conCho(), 0);
    // The count starts again from zero, so a single wrong password no longer causes a wait, as it
    // did just above.
    chan.sai();
    QCOMPARE(chan.conCho(), 0);
  }
};

VP_TEST(DuyetQuanLyTest)
#include "duyet_quan_ly_test.moc"
