// Splitting a bill: moving chosen quantities to another table, the item dialog's choice, and the
// equal split's start count and share text.
#include <QTest>

#include "payment/tach_hoa_don.h"
#include "test_registry.h"

namespace {

using tach_hoa_don::ChonTach;

CartLine dong(const QString& uid, const QString& name, qint64 qty, double price, CartLine::Them them = {}) {
  them.uid = uid;
  return CartLine(QStringLiteral("p-") + uid, QStringLiteral("v-") + uid, name, qty, price, them);
}

CartLine dongGio(const QString& uid, qint64 qty) {
  LuatGio luat;
  return dong(uid, QStringLiteral("Pool table"), qty, 60,
              {.gioBatDau = QDateTime(QDate(2025, 3, 5), QTime(10, 0)), .luatGio = luat});
}

}  // namespace

class TachHoaDonTest : public QObject {
  Q_OBJECT
 private slots:
  void movingPartOfALineSharesCountsAndDiscount() {
    // An amount discount of 10.00 on 3 pieces, 2 of them sent to the kitchen: 1 piece moved.
    QList<CartLine> lines = {dong("a", "Coffee", 3, 5, {.reduction = 10, .note = "no sugar", .sentQty = 2, .billQty = 1}),
                             dong("b", "Tea", 1, 2)};
    const QList<CartLine> moved = tach_hoa_don::tachDong(lines, {{"a", 1}});
    QCOMPARE(moved.size(), 1);
    QVERIFY(moved[0].uid != QLatin1String("a") && !moved[0].uid.isEmpty());
    QCOMPARE(moved[0].qty, 1);
    QCOMPARE(moved[0].giamTien, 3.3333);
    QCOMPARE(moved[0].sentQty, 1);
    QCOMPARE(moved[0].billQty, 1);
    QCOMPARE(moved[0].note, QStringLiteral("no sugar"));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0].uid, QStringLiteral("a"));
    QCOMPARE(lines[0].qty, 2);
    QCOMPARE(lines[0].giamTien, 6.6667);
    QCOMPARE(lines[0].sentQty, 1);
    QCOMPARE(lines[0].billQty, 0);

    // 5 pieces, 2 sent: 3 moved take both sent pieces, the 2 left have none.
    QList<CartLine> five = {dong("c", "Pho", 5, 4, {.sentQty = 2})};
    const QList<CartLine> m3 = tach_hoa_don::tachDong(five, {{"c", 3}});
    QCOMPARE(m3[0].sentQty, 2);
    QCOMPARE(five[0].sentQty, 0);
    QCOMPARE(five[0].qty + m3[0].qty, 5);

    // A percent discount stays a percent on both parts.
    QList<CartLine> pct = {dong("d", "Rice", 4, 10, {.giamPt = 10})};
    const QList<CartLine> mp = tach_hoa_don::tachDong(pct, {{"d", 1}});
    QCOMPARE(mp[0].giamPt, 10.0);
    QCOMPARE(mp[0].reduction(), 1.0);
    QCOMPARE(pct[0].reduction(), 3.0);
  }

  void wholeAndTimedLinesMoveAsTheyAre() {
    QList<CartLine> lines = {dong("a", "Coffee", 2, 5, {.sentQty = 2}), dongGio("t", 2), dong("b", "Tea", 1, 2)};
    // Beyond qty counts as qty; a timed line moves whole whatever is chosen; missing is 0.
    const QList<CartLine> moved = tach_hoa_don::tachDong(lines, {{"a", 9}, {"t", 1}});
    QCOMPARE(moved.size(), 2);
    QCOMPARE(moved[0].uid, QStringLiteral("a"));
    QCOMPARE(moved[0].sentQty, 2);
    QCOMPARE(moved[1].uid, QStringLiteral("t"));
    QCOMPARE(moved[1].qty, 2);
    QVERIFY(moved[1].coTinhGio());
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines[0].uid, QStringLiteral("b"));
    QCOMPARE(tach_hoa_don::giaTriChuyen(moved), 130.0);
    // Nothing chosen: nothing moves.
    QVERIFY(tach_hoa_don::tachDong(lines, {}).isEmpty());
    QCOMPARE(lines.size(), 1);
  }

  void itemChoice() {
    ChonTach c({dong("a", "Coffee", 3, 5), dong("b", "Tea", 1, 2), dongGio("t", 2)});
    QVERIFY(!c.truDuoc("a"));
    QVERIFY(!c.tru("a"));  // at 0 "−" does nothing
    QVERIFY(!c.chonBanDuoc());
    QVERIFY(c.cong("a") && c.cong("a"));
    QVERIFY(c.cong("b"));
    QVERIFY(!c.cong("b"));  // at qty "+" does nothing
    QCOMPARE(c.moTa(), QStringLiteral("2× Coffee, 1× Tea"));
    QCOMPARE(c.tongChon(), 3);
    QCOMPARE(c.uocTinh(), 12.0);
    QVERIFY(c.chonBanDuoc());
    // A timed line steps by its whole quantity.
    QVERIFY(c.cong("t"));
    QCOMPARE(c.chon("t"), 2);
    QVERIFY(c.tru("t"));
    QCOMPARE(c.chon("t"), 0);
    // "All" on every line: everything chosen, "Choose table ▸" disabled; "None" clears.
    QVERIFY(c.tatCaHoacKhong("a") && c.tatCaHoacKhong("t"));
    QVERIFY(c.chonHet());
    QVERIFY(!c.chonBanDuoc());
    QVERIFY(c.tatCaHoacKhong("a"));
    QCOMPARE(c.chon("a"), 0);
  }

  void equalSplitCountAndShares_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("text");
    QTest::newRow("100 / 3") << 3 << 100.0 << "33.33 – 33.34";
    QTest::newRow("even") << 4 << 100.0 << "25.00";
  }
  void equalSplitCountAndShares() {
    QFETCH(int, count);
    QFETCH(double, amount);
    QFETCH(QString, text);
    QCOMPARE(tach_hoa_don::moiKhachTra(count, amount), text);
  }

  void startCount() {
    QCOMPARE(tach_hoa_don::soKhachBatDau(std::nullopt), 2);
    QCOMPARE(tach_hoa_don::soKhachBatDau(1), 2);
    QCOMPARE(tach_hoa_don::soKhachBatDau(7), 7);
    QCOMPARE(tach_hoa_don::soKhachBatDau(30), 20);
  }
};
VP_TEST(TachHoaDonTest)

#include "tach_hoa_don_test.moc"
