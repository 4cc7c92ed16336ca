// The split of a removed quantity, and the guests keypad of the open-table dialog.
#include <QTest>

#include "order/hop_mo_ban.h"
#include "order/xoa_mon.h"
#include "test_registry.h"

// Checks the arithmetic behind two dialogs with plain values. The removal rows pass quantities to
// phanLoaiXoa and compare its whole result as one string; the keypad rows replay key presses on a
// text and then read it as a guest count. The remaining tests cover the plus and minus steps and
// the ranking of the print states.
class XoaMonTest : public QObject {
  Q_OBJECT
 private slots:
  void phanLoai_data() {
    QTest::addColumn<qint64>("bill");
    QTest::addColumn<bool>("gio");
    QTest::addColumn<qint64>("sau");
    QTest::addColumn<qint64>("truoc");
    QTest::addColumn<qint64>("sent");
    QTest::addColumn<QString>("ket");  // slTruoc slConLai slBot slBep slBill trangThaiIn
    QTest::newRow("one of three sent") << qint64(0) << false << qint64(2) << qint64(3) << qint64(3) << "3 2 1 1 0 bep";
    // The 3 left still cover the 2 sent, so the kitchen part is 0; the bill showed 5, so 5 - 3 = 2
    // come off it.
    QTest::newRow("5 to 3, 2 sent, 5 billed") << qint64(5) << false << qint64(3) << qint64(5) << qint64(2) << "5 3 2 0 2 bill";
    QTest::newRow("whole line sent and billed") << qint64(2) << false << qint64(0) << qint64(2) << qint64(2) << "2 0 2 2 2 bep_bill";
    // A timed line reports no kitchen part, however large its sent count is.
    QTest::newRow("timed line") << qint64(0) << true << qint64(0) << qint64(4) << qint64(1073741824) << "4 0 4 0 0 chua_in";
    QTest::newRow("nothing sent") << qint64(0) << false << qint64(0) << qint64(2) << qint64(0) << "2 0 2 0 0 chua_in";
    // Before is raised from -3 to 0 first, and after is then held to that, so 9 becomes 0 and
    // nothing counts as removed.
    QTest::newRow("after clamped, negatives") << qint64(-1) << false << qint64(9) << qint64(-3) << qint64(-2) << "0 0 0 0 0 chua_in";
    QTest::newRow("after below 0") << qint64(0) << false << qint64(-5) << qint64(3) << qint64(1) << "3 0 3 1 0 bep";
  }
  void phanLoai() {
    QFETCH(qint64, bill);
    QFETCH(bool, gio);
    QFETCH(qint64, sau);
    QFETCH(qint64, truoc);
    QFETCH(qint64, sent);
    QFETCH(QString, ket);
    const PhanXoa p = xoa_mon::phanLoaiXoa(bill, gio, sau, truoc, sent);
    QCOMPARE(QStringLiteral("%1 %2 %3 %4 %5 %6").arg(p.slTruoc).arg(p.slConLai).arg(p.slBot).arg(p.slBep).arg(p.slBill).arg(p.trangThaiIn), ket);
  }

  void banPhimKhach_data() {
    QTest::addColumn<QString>("dau");
    QTest::addColumn<QStringList>("phim");
    QTest::addColumn<QString>("ket");
    QTest::addColumn<qint64>("so");
    // The text holds at most three digits: 1, 12, 123, and the 4 is dropped.
    QTest::newRow("fourth digit cut") << "1" << QStringList{"2", "3", "4"} << "123" << qint64(123);
    QTest::newRow("C then 000") << "45" << QStringList{"C", "000"} << "0" << qint64(0);
    // The key adds only as many zeros as fit, so 2000 ends as 200.
    QTest::newRow("000 appended") << "2" << QStringList{"000"} << "200" << qint64(200);
    QTest::newRow("digit replaces 0") << "0" << QStringList{"5"} << "5" << qint64(5);
    // The second press finds the text already empty and leaves it so. Empty text counts as 1
    // guest, unlike a typed 0, which counts as 0.
    QTest::newRow("backspace to empty") << "7" << QStringList{"\u232B", "\u232B"} << "" << qint64(1);
  }
  void banPhimKhach() {
    QFETCH(QString, dau);
    QFETCH(QStringList, phim);
    QFETCH(QString, ket);
    QFETCH(qint64, so);
    QString t = dau;
    // Each key works on the text the previous one returned; no other state is carried between
    // presses.
    for (const QString& k : phim) t = hop_mo_ban::phim(t, k);
    QCOMPARE(t, ket);
    QCOMPARE(hop_mo_ban::soKhach(t), so);
  }

  void congTru() {
    // Empty text counts as 1 here too, so one step up gives 2.
    QCOMPARE(hop_mo_ban::cong(""), QString("2"));
    QCOMPARE(hop_mo_ban::cong("9"), QString("10"));
    // Stepping down stops at 1, and empty text stays empty instead of turning into a number.
    QCOMPARE(hop_mo_ban::tru("1"), QString("1"));
    QCOMPARE(hop_mo_ban::tru(""), QString(""));
    QCOMPARE(hop_mo_ban::tru("3"), QString("2"));
  }

  void hangTrangThai() {
    // Three strict comparisons between neighbours fix the order of all four states without tying
    // the test to the rank values.
    QVERIFY(xoa_mon::hang("chua_in") < xoa_mon::hang("bep"));
    QVERIFY(xoa_mon::hang("bep") < xoa_mon::hang("bill"));
    QVERIFY(xoa_mon::hang("bill") < xoa_mon::hang("bep_bill"));
  }
};

VP_TEST(XoaMonTest)
#include "xoa_mon_test.moc"
