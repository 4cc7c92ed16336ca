// The message bar's notices: each shown for its own time in the order given, never replaced by
// the next one; a message of the cashier's own action comes first and the notice it interrupted
// comes again after it; no text of the bar takes a tap.
#include <QElapsedTimer>
#include <QTest>

#include "screens/pos_screen/thanh_tin.h"
#include "screens_fixture.h"
#include "test_registry.h"
#include "theo_toc_do.h"

class ThanhTinTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { vpNapTaiNguyen(); }

  void noticesWaitTheirTurn() {
    QWidget w;
    QVERIFY(vpCuaSo(w, QSize(800, 600)));
    ThanhTin bar(&w);
    const int lau = theoTocDo(500);
    bar.bao("Saved customer \"An\"", lau);
    bar.bao("Saved customer \"Binh\"", lau);
    QCOMPARE(bar.dangHien(), QString("Saved customer \"An\""));
    QCOMPARE(bar.soDangCho(), 1);
    QVERIFY(bar.testAttribute(Qt::WA_TransparentForMouseEvents));
    // The cashier's own message: at once; the notice it interrupted comes back after it.
    bar.hien("Table 5 opened", 30);
    QCOMPARE(bar.dangHien(), QString("Table 5 opened"));
    QCOMPARE(bar.soDangCho(), 2);
    QTRY_COMPARE(bar.dangHien(), QString("Saved customer \"An\""));
    QTRY_COMPARE(bar.dangHien(), QString("Saved customer \"Binh\""));
    QCOMPARE(bar.soDangCho(), 0);
    QTRY_COMPARE(bar.dangHien(), QString());
  }

  // A notice stays its whole time: a second notice given meanwhile does not cut it short or
  // start its time again.
  void aNoticeStaysItsTime() {
    QWidget w;
    QVERIFY(vpCuaSo(w, QSize(800, 600)));
    ThanhTin bar(&w);
    const int lau = theoTocDo(1000);
    QElapsedTimer dongHo;
    dongHo.start();
    bar.bao("Return R1 recorded — refund 5.00 USD", lau);
    // The second notice comes once a fifth of the first one's time has run on the bar's own
    // timer (more than a coarse timer's slack either way), so a time started again shows.
    QVERIFY(QTest::qWaitFor([&] { return bar.msConLai() <= lau * 4 / 5; }, lau));
    QCOMPARE(bar.dangHien(), QString("Return R1 recorded — refund 5.00 USD"));
    const int truoc = bar.msConLai();
    QVERIFY2(truoc > 0, qPrintable(QString("%1 of %2 left").arg(truoc).arg(lau)));
    bar.bao("Sent 2 orders left over from last time", theoTocDo(2000));
    const int sau = bar.msConLai();
    QCOMPARE(bar.dangHien(), QString("Return R1 recorded — refund 5.00 USD"));
    // What is left of its time is what was left before the second call, less the time between
    // (the bar's timer is a coarse one, which may end up to 5 % early).
    QVERIFY2(sau >= lau * 95 / 100 - dongHo.elapsed() - 1 && sau <= truoc,
             qPrintable(QString("%1 of %2").arg(sau).arg(lau)));
    QTRY_COMPARE(bar.dangHien(), QString("Sent 2 orders left over from last time"));
    QCOMPARE(bar.soDangCho(), 0);
  }
};
VP_TEST(ThanhTinTest)
#include "thanh_tin_test.moc"
