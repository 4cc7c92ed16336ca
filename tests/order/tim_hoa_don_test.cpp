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

  // A sale paid below its total (on credit: paid 0) shows as on credit in amber, never as a
  // green "paid".
  void statusAsShown_data() {
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QRgb>("mau");
    QTest::newRow("paid") << R"({"status":"paid","total":115000,"paid":115000})" << "paid" << QRgb(0xFF4ADE80);
    QTest::newRow("on credit") << R"({"status":"paid","total":120000,"paid":0})" << "On credit" << QRgb(0xFFFBBF24);
    QTest::newRow("part paid, text amounts") << R"({"status":"paid","total":"120000","paid":"20000"})" << "On credit"
                                             << QRgb(0xFFFBBF24);
    QTest::newRow("cancelled") << R"({"status":"cancelled","total":10,"paid":0})" << "cancelled" << QRgb(0xFFEF5350);
    QTest::newRow("no paid amount") << R"({"status":"paid","total":10})" << "paid" << QRgb(0xFF4ADE80);
  }
  void statusAsShown() {
    QFETCH(QString, row);
    QFETCH(QString, status);
    QFETCH(QRgb, mau);
    const QString got = tim_hoa_don::trangThaiHien(Json::parse(row.toStdString()));
    QCOMPARE(got, status);
    QCOMPARE(tim_hoa_don::mauTrangThai(got), mau);
  }

  // The detail's amounts add up to its total: its lines, less the discount with the promotion
  // and the points it names apart, plus the surcharge (named, or what the total holds beyond the
  // rest) and VAT.
  void detailAmountsAddUp_data() {
    QTest::addColumn<QString>("chiTiet");
    QTest::addColumn<QList<double>>("tien");  // hang, giam, giamKm, tienDiem, phuThu, vat, tong
    QTest::newRow("surcharge named") << R"({"invoice":{"final_total":130140,"discount_amount":27833,"tax_amount":9640,
        "surcharge":20000,"promotion":{"name":"Coffee","amount":10000}},"lines":[{"qty":2,"price":25000},
        {"qty":1,"price":45000},{"qty":3,"price":11111}]})" << QList<double>{128333, 17833, 10000, 0, 20000, 9640, 130140};
    QTest::newRow("surcharge not named") << R"({"invoice":{"final_total":120000,"discount_amount":0,"tax_amount":0},
        "lines":[{"qty":1,"price":100000}]})" << QList<double>{100000, 0, 0, 0, 20000, 0, 120000};
    QTest::newRow("points") << R"({"invoice":{"final_total":95,"discount_amount":5,"tax_amount":0,"surcharge":0,
        "points":{"points":250,"amount":2.5}},"lines":[{"qty":1,"price":100}]})" << QList<double>{100, 2.5, 0, 2.5, 0, 0, 95};
    QTest::newRow("no lines") << R"({"invoice":{"final_total":110,"discount_amount":10,"tax_amount":20}})"
                              << QList<double>{100, 10, 0, 0, 0, 20, 110};
  }
  void detailAmountsAddUp() {
    QFETCH(QString, chiTiet);
    QFETCH(QList<double>, tien);
    const tim_hoa_don::TienChiTiet t = tim_hoa_don::tienChiTiet(Json::parse(chiTiet.toStdString()));
    QCOMPARE((QList<double>{t.hang, t.giam, t.giamKm, t.tienDiem, t.phuThu, t.vat, t.tong}), tien);
    QCOMPARE(t.hang - t.giam - t.giamKm - t.tienDiem + t.phuThu + t.vat, t.tong);
  }
};
VP_TEST(TimHoaDonTest)

#include "tim_hoa_don_test.moc"
