// The group tab bar's form as a function of the tabs' widths and the width of its place.
#include <QTest>

#include "order/dang_tab.h"
#include "test_registry.h"

Q_DECLARE_METATYPE(QList<double>)

class DangTabTest : public QObject {
  Q_OBJECT
 private slots:
  void chon_data() {
    QTest::addColumn<QList<double>>("rong");
    QTest::addColumn<double>("W");
    QTest::addColumn<int>("dang");
    // Number of tabs in the first row for haiHangCuon; the rows with another form expect 0.
    QTest::addColumn<int>("hangDau");
    using D = dang_tab::Dang;
    // A lone tab stays motHang even at 900 in a place of 312.
    QTest::newRow("one tab wider than the place") << QList<double>{900} << 312.0 << int(D::motHang) << 0;
    // 100 + 100 + 100 = 300 = 312 - 12, so the limit itself still fits.
    QTest::newRow("sum equals width less 12") << QList<double>{100, 100, 100} << 312.0 << int(D::motHang) << 0;
    QTest::newRow("one more pixel wraps") << QList<double>{100, 100, 101} << 312.0 << int(D::boc) << 0;
    QTest::newRow("rest fits one more row") << QList<double>{100, 100, 100, 100, 100, 100} << 312.0 << int(D::boc) << 0;
    // T = 700, T/2 = 350: 300 + 50 <= 350 still takes the fourth tab, as equality counts; 400 + 50
    // stops.
    QTest::newRow("three rows needed") << QList<double>{100, 100, 100, 100, 100, 100, 100} << 312.0 << int(D::haiHangCuon) << 4;
    // T = 1000, T/2 = 500: 400 + 50 <= 500 takes the second; 700 + 150 > 500 stops.
    QTest::newRow("break near the middle") << QList<double>{400, 100, 300, 200} << 312.0 << int(D::haiHangCuon) << 2;
    // The first tab is taken although 900 alone passes T/2 = 850.
    QTest::newRow("first row keeps one") << QList<double>{900, 400, 400} << 312.0 << int(D::haiHangCuon) << 1;
    // T/2 = 1050: 100 + 1000 > 1050 leaves the wide tab to the second row.
    QTest::newRow("second row keeps one") << QList<double>{50, 50, 2000} << 312.0 << int(D::haiHangCuon) << 2;
  }
  void chon() {
    QFETCH(QList<double>, rong);
    QFETCH(double, W);
    QFETCH(int, dang);
    QFETCH(int, hangDau);
    const dang_tab::KetQua r = dang_tab::chon(rong, W);
    QCOMPARE(int(r.dang), dang);
    QCOMPARE(r.hangDau, hangDau);
  }
};

VP_TEST(DangTabTest)
#include "dang_tab_test.moc"
