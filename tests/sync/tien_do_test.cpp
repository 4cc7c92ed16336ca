// The catalog download's progress value: its text and percentage, and the finishing step.
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include "cho_thu.h"
#include "sync/tien_do.h"
#include "test_registry.h"

// Checks the progress value of a download by itself, stage by stage from a table of rows, then the
// finishing step on the notifier that tien_do shares. Because that notifier outlives a test, init
// and cleanup empty it around every row and test. The rows feed textAndPercent, which builds a
// value and compares its text and percentage; the two finishing tests watch real timers and so
// depend on elapsed time. The metatype declaration lets a stage travel through the QVariant-based
// columns.
Q_DECLARE_METATYPE(ChangTai)

class TienDoTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { tien_do::tienDoThucDon().setValue(std::nullopt); }
  void cleanup() { tien_do::tienDoThucDon().setValue(std::nullopt); }

  void textAndPercent_data() {
    QTest::addColumn<ChangTai>("chang");
    QTest::addColumn<qint64>("daXong");
    QTest::addColumn<qint64>("tong");
    QTest::addColumn<QString>("moTa");
    QTest::addColumn<int>("phanTram");
    using C = ChangTai;
    const QString list = "Downloading the product list…";
    QTest::newRow("start") << C::batDau << 0LL << 0LL << "Contacting the server…" << 0;
    QTest::newRow("start, stray count") << C::batDau << 5LL << 10LL << "Contacting the server…" << 0;
    QTest::newRow("receive nothing yet") << C::taiDanhMuc << 0LL << 0LL << list << 0;
    QTest::newRow("receive known total") << C::taiDanhMuc << 500LL << 1000LL << list << 10;
    // One eighth of the receiving band of 20 is 2.5, and the expected 3 pins rounding to the
    // nearest with halves going up.
    QTest::newRow("receive half of a percent") << C::taiDanhMuc << 1LL << 8LL << list << 3;
    QTest::newRow("receive 512 B") << C::taiDanhMuc << 512LL << 0LL << list + " 1 KB" << 0;
    QTest::newRow("receive 1.5 KB") << C::taiDanhMuc << 1536LL << 0LL << list + " 2 KB" << 0;
    // 104857 bytes are just below a tenth of 1048576, so the text stays in KB: 104857 / 1024 =
    // 102.4, shown as 102. One byte more switches to MB.
    QTest::newRow("receive just under 0.1 MB") << C::taiDanhMuc << 104857LL << 0LL << list + " 102 KB" << 0;
    QTest::newRow("receive 0.1 MB") << C::taiDanhMuc << 104858LL << 0LL << list + " 0.1 MB" << 0;
    QTest::newRow("receive 5.1 MB") << C::taiDanhMuc << 5347737LL << 0LL << list + " 5.1 MB" << 0;
    QTest::newRow("receive past total") << C::taiDanhMuc << 2000LL << 1000LL << list << 20;
    QTest::newRow("write no total") << C::ghiVaoMay << 0LL << 0LL << "Saving the product list…" << 20;
    QTest::newRow("write count, no total") << C::ghiVaoMay << 1LL << 0LL << "Saving the product list…" << 20;
    // A total of zero or less counts as unknown: the text drops the numbers and the percentage
    // stays at the start of the band.
    QTest::newRow("write negative total") << C::ghiVaoMay << 25LL << -3LL << "Saving the product list…" << 20;
    QTest::newRow("write half") << C::ghiVaoMay << 30LL << 60LL << "Saving 30 of 60 items…" << 30;
    QTest::newRow("write an eighth") << C::ghiVaoMay << 1LL << 8LL << "Saving 1 of 8 items…" << 23;
    QTest::newRow("write all") << C::ghiVaoMay << 60LL << 60LL << "Saving 60 of 60 items…" << 40;
    // Only the percentage is held inside its band of 20 to 40; the text repeats the count as
    // given.
    QTest::newRow("write below zero") << C::ghiVaoMay << -5LL << 10LL << "Saving -5 of 10 items…" << 20;
    QTest::newRow("photos no total") << C::taiAnh << 0LL << 0LL << "Downloading photos…" << 40;
    QTest::newRow("photos a quarter") << C::taiAnh << 1LL << 4LL << "Photos 1 of 4…" << 55;
    QTest::newRow("photos an eighth") << C::taiAnh << 1LL << 8LL << "Photos 1 of 8…" << 48;
    QTest::newRow("photos 1 of 200") << C::taiAnh << 1LL << 200LL << "Photos 1 of 200…" << 40;
    QTest::newRow("photos all") << C::taiAnh << 4LL << 4LL << "Photos 4 of 4…" << 100;
    QTest::newRow("photos past total") << C::taiAnh << 7LL << 4LL << "Photos 7 of 4…" << 100;
    QTest::newRow("done") << C::xong << 0LL << 0LL << "Done" << 100;
    QTest::newRow("done, stray count") << C::xong << 3LL << 0LL << "Done" << 100;
  }
  void textAndPercent() {
    QFETCH(ChangTai, chang);
    QFETCH(qint64, daXong);
    QFETCH(qint64, tong);
    const TienDoThucDon t{chang, daXong, tong};
    QTEST(t.moTa(), "moTa");
    QTEST(t.phanTram(), "phanTram");
  }

  // The finished stage shows, then the notifier empties; a second call restarts the wait.
  void finishingEmptiesOnce() {
    TienDoNotifier& n = tien_do::tienDoThucDon();
    // Set before the spy exists, so this change is not in the count of three below.
    n.setValue(TienDoThucDon{ChangTai::taiAnh, 3, 4});
    QSignalSpy changes(&n, &TienDoNotifier::changed);
    QElapsedTimer t;
    t.start();
    tien_do::xongTienDo(300);
    QCOMPARE(n.value(), (TienDoThucDon{ChangTai::xong, 0, 0}));
    // Puts the second call halfway through the first wait, so an emptying by the first wait would
    // show as too short a time.
    QTest::qWait(150);
    tien_do::xongTienDo(300);
    QCOMPARE(n.value(), (TienDoThucDon{ChangTai::xong, 0, 0}));
    QTRY_VERIFY_WITH_TIMEOUT(!n.value().has_value(), 3000);
    // 300 ms after the second call, on a coarse timer that may fire up to 5 % early.
    QVERIFY2(t.elapsed() >= 435, qPrintable(QString::number(t.elapsed())));
    QTRY_VERIFY(!henDangCho(n));  // no empty-out still due
    QCOMPARE(changes.count(), 3);  // xong, xong, empty: nothing more
    QVERIFY(!n.value().has_value());
  }

  // A new download that starts before the wait ends keeps its progress.
  void finishingKeepsANewDownload() {
    TienDoNotifier& n = tien_do::tienDoThucDon();
    tien_do::xongTienDo(100);
    // Replaces the finished value while its wait is still running; the checks below prove that the
    // end of the wait leaves the newer value alone.
    n.setValue(TienDoThucDon{ChangTai::batDau, 0, 0});
    QTRY_VERIFY(!henDangCho(n));  // the wait of the finished one is over
    QCOMPARE(n.value(), (TienDoThucDon{ChangTai::batDau, 0, 0}));
  }
};
VP_TEST(TienDoTest)
#include "tien_do_test.moc"
