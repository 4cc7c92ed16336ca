// The table map's rules: names, durations, tile states, the tooltip, the quick-table double tap
// and the counter-ticket strip.
#include <QTest>

#include "order/ban_do.h"
#include "test_registry.h"

// Every time the tested functions need is handed in as a fixed value, so no result depends on the
// day or clock of the machine. The slots share no state, and each builds its own input.
class BanDoTest : public QObject {
  Q_OBJECT
 private slots:
  void ten() {
    // The second number is the terminal's own counter: 9003 seen from 9003 is plain "Counter",
    // while 9005 seen from there keeps its number, 9005 - 9000 = 5.
    QCOMPARE(ban_do::tenBanHien(9003, 9003), QString("Counter"));
    QCOMPARE(ban_do::tenBanHien(9005, 9003), QString("Counter 5"));
    QCOMPARE(ban_do::tenBanHien(12, 9003), QString("Table 12"));
    QCOMPARE(ban_do::tenBanHien(9000, 9000), QString("Counter"));
    // No own counter is passed here, so a counter is named with its number.
    QCOMPARE(ban_do::tenBanDich(9003), QString("Counter 3"));
    QCOMPARE(ban_do::tenBanDich(7), QString("Table 7"));
  }

  void khoangPhut_data() {
    QTest::addColumn<qint64>("phut");
    QTest::addColumn<QString>("chu");
    QTest::newRow("0") << qint64(0) << "just now";
    QTest::newRow("1") << qint64(1) << "1 min";
    QTest::newRow("59") << qint64(59) << "59 min";
    QTest::newRow("60") << qint64(60) << "1 h";
    QTest::newRow("61") << qint64(61) << "1 h 1 min";
    QTest::newRow("135") << qint64(135) << "2 h 15 min";
    QTest::newRow("1439") << qint64(1439) << "23 h 59 min";
    QTest::newRow("1440") << qint64(1440) << "1 d";
    // From 1440 minutes on the minutes are dropped: 1441 still reads "1 d", and 1500 = 1440 + 60
    // reads "1 d 1 h".
    QTest::newRow("1441") << qint64(1441) << "1 d";
    QTest::newRow("1500") << qint64(1500) << "1 d 1 h";
  }
  void khoangPhut() {
    QFETCH(qint64, phut);
    QFETCH(QString, chu);
    QCOMPARE(ban_do::khoangPhut(phut), chu);
  }

  void daMoVaQuaNgay() {
    const QDateTime now(QDate(2026, 3, 10), QTime(0, 30));
    QCOMPARE(ban_do::daMo(now.addSecs(-59), now), QString("just opened"));
    // An opening time 10 minutes ahead of now reads as just opened, not as a negative duration.
    QCOMPARE(ban_do::daMo(now.addSecs(600), now), QString("just opened"));
    QCOMPARE(ban_do::daMo(now.addSecs(-61 * 60), now), QString("1 h 1 min"));
    // The calendar date decides, not the time passed: 23:59 is only 31 minutes before now but lies
    // on the day before.
    QVERIFY(ban_do::quaNgay(QDateTime(QDate(2026, 3, 9), QTime(23, 59)), now));
    QVERIFY(!ban_do::quaNgay(QDateTime(QDate(2026, 3, 10), QTime(0, 1)), now));
  }

  void trangThai() {
    using ban_do::TtBan;
    auto tt = [](bool mo, bool bep, bool bill, bool pv, bool dat) {
      return ban_do::trangThai({mo, bep, bill, pv, dat});
    };
    QCOMPARE(tt(false, false, false, false, false), TtBan::trong);
    // The kitchen flag has no effect on a table that is not open, so the booking shows. On an open
    // table the next line expects the kitchen state to win over all the others.
    QCOMPARE(tt(false, true, false, false, true), TtBan::datTruoc);
    QCOMPARE(tt(true, true, true, true, true), TtBan::loiBep);
    QCOMPARE(tt(true, false, true, true, false), TtBan::daIn);
    QCOMPARE(tt(false, false, false, true, false), TtBan::phucVu);
    QCOMPARE(tt(true, false, false, false, true), TtBan::goiMon);
    QCOMPARE(QString(ban_do::tenTrangThai(TtBan::trong)), QString("Free table"));
  }

  void thongTin() {
    const QDateTime now(QDate(2026, 3, 10), QTime(10, 0));
    // The same object is filled further before each comparison, so the order of these steps
    // matters.
    ban_do::ThongTin t;
    t.ban = 4;
    QCOMPARE(ban_do::thongTinBan(t, now), QString("Table 4\nFree table"));
    t.datTruoc = true;
    QCOMPARE(ban_do::thongTinBan(t, now), QString("Table 4\nBooked"));
    t.henLuc = QDateTime(QDate(2026, 3, 10), QTime(19, 30));
    QCOMPARE(ban_do::thongTinBan(t, now), QString("Table 4\nBooked: 10/03 19:30"));
    t.ma = "DH.260310.00007";
    t.moLuc = QDateTime(QDate(2026, 3, 9), QTime(23, 59));
    t.nhanVien = 42;
    t.cuaToi = true;
    t.khach = 3;
    // Tea gives 2 × 1.25 = 2.50 and Cake 4 - 1 = 3, together 5.50. The item count is the number of
    // lines, not the 3 units.
    t.lines = {CartLine("p", "v", "Tea", 2, 1.25), CartLine("p", "w", "Cake", 1, 4, {.reduction = 1})};
    t.note = "window";
    QCOMPARE(ban_do::thongTinBan(t, now),
             QString::fromUtf8("Table 4 — DH.260310.00007\nOpened: 09/03/2026 23:59\nOpen for: 10 h 1 min\n"
                               "⚠ Opened on a previous day — payment counts as today revenue\nStaff: #42 (you)\n"
                               "Guests: 3\n2 items · $5.50\nNote: window"));
    // One line is one item.
    t.lines = {CartLine("p", "v", "Tea", 3, 1.25)};
    QVERIFY2(ban_do::thongTinBan(t, now).contains("\n1 item · $3.75\n"), qPrintable(ban_do::thongTinBan(t, now)));
  }

  void bamDoi() {
    // Quick mode on, same table: 349 ms is a second tap, 350 is not.
    QVERIFY(ban_do::laBamDoi(true, 5, 1000, 5, 1349));
    QVERIFY(!ban_do::laBamDoi(true, 5, 1000, 5, 1350));
    QVERIFY(!ban_do::laBamDoi(false, 5, 1000, 5, 1100));
    QVERIFY(!ban_do::laBamDoi(true, 6, 1000, 5, 1100));
  }

  void chipQuay() {
    // The own counter moves to the front and appears once; with an empty list it is still there.
    QCOMPARE(ban_do::chipQuay({9002, 12, 9004}, 9004), (QList<qint64>{9004, 12, 9002}));
    QCOMPARE(ban_do::chipQuay({}, 9000), (QList<qint64>{9000}));
  }
};

VP_TEST(BanDoTest)
#include "ban_do_test.moc"
