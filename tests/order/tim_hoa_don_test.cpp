// The invoice search's rules: the short date of a row, the date range that a pick never
// inverts, and quantities as the detail shows them.
#include <QTest>

#include "order/tim_hoa_don.h"
#include "test_registry.h"

class TimHoaDonTest : public QObject {
  Q_OBJECT
 private slots:
  void shortDate_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("this year") << "2026-03-05 14:07:09" << "05/03 14:07";
    QTest::newRow("a previous year: two-digit year") << "2025-12-31 23:59:00" << "31/12/25 23:59";
    QTest::newRow("two years back") << "2024-03-05 08:00" << "05/03/24 08:00";
    QTest::newRow("ISO 8601") << "2026-01-02T09:30:00" << "02/01 09:30";
    QTest::newRow("not a date: cut to 16") << "yesterday evening, late" << "yesterday evenin";
    QTest::newRow("empty") << "" << "";
  }
  void shortDate() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(tim_hoa_don::ngayGon(text, QDate(2026, 6, 1)), shown);
  }

  // A from date after the to date moves the to date to it, and the reverse; the range is
  // never inverted and the time of day of each end stays.
  void datePicksNeverInvert() {
    const QDateTime tu(QDate(2026, 3, 10), QTime(9, 0)), den(QDate(2026, 3, 12), QTime(18, 0));
    struct Pick {
      bool tu;
      QDate ngay;
      QDate tuSau, denSau;
    };
    const QList<Pick> picks{
        {true, QDate(2026, 3, 11), QDate(2026, 3, 11), QDate(2026, 3, 12)},
        {true, QDate(2026, 3, 20), QDate(2026, 3, 20), QDate(2026, 3, 20)},
        {false, QDate(2026, 3, 1), QDate(2026, 3, 1), QDate(2026, 3, 1)},
        {false, QDate(2026, 3, 15), QDate(2026, 3, 10), QDate(2026, 3, 15)},
    };
    for (const Pick& p : picks) {
      tim_hoa_don::KhoangNgay k{tu, den};
      if (p.tu) k.chonTu(p.ngay);
      else k.chonDen(p.ngay);
      QCOMPARE(k.tu.date(), p.tuSau);
      QCOMPARE(k.den.date(), p.denSau);
      QVERIFY(k.tu.date() <= k.den.date());
      QCOMPARE(k.tu.time(), QTime(9, 0));
      QCOMPARE(k.den.time(), QTime(18, 0));
    }
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));
    QCOMPARE(tim_hoa_don::ngayDau(now), QDate(2024, 3, 10));
    QCOMPARE(tim_hoa_don::ngayCuoi(now), QDate(2026, 3, 11));
  }

  void quantitiesAndTheCutList() {
    QCOMPARE(tim_hoa_don::chuSl(2), QStringLiteral("2"));
    QCOMPARE(tim_hoa_don::chuSl(1.5), QStringLiteral("1.5"));
    QVERIFY(tim_hoa_don::coGioiHan(300));
    QVERIFY(!tim_hoa_don::coGioiHan(299));
  }
};
VP_TEST(TimHoaDonTest)

#include "tim_hoa_don_test.moc"
