// Adding a product: the merge rule, timed products and the pole display's total line.
#include <QTest>

#include "order/them_mon.h"
#include "test_registry.h"

namespace {
const QDateTime kLuc(QDate(2026, 5, 2), QTime(9, 30));
Prod monThem(const char* v, const char* name, double price = 2.5) {
  return Prod{"p" + QString(v), v, name, "Drinks", price, std::nullopt};
}
}  // namespace

class ThemMonTest : public QObject {
  Q_OBJECT
 private slots:
  void gopCungMon() {
    QList<CartLine> l;
    QCOMPARE(them_mon::them(l, monThem("v1", "Tea"), std::nullopt, kLuc), 0);
    QCOMPARE(them_mon::them(l, monThem("v1", "Tea"), std::nullopt, kLuc), 0);
    QCOMPARE(l.size(), 1);
    QCOMPARE(l[0].qty, 2);
    QCOMPARE(l[0].category, QString("Drinks"));
    QCOMPARE(l[0].sentQty, 0);
    QVERIFY(!l[0].gioBatDau && !l[0].luatGio);
  }

  // A line sent to the kitchen, with a note and a discount still takes the unit, and nothing
  // else of it changes.
  void gopGiuNguyenDong() {
    QList<CartLine> l{CartLine("p1", "v1", "Tea", 3, 1.75, {.giamPt = 10, .note = "no ice", .sentQty = 3, .billQty = 2})};
    CartLine truoc = l[0];
    them_mon::them(l, monThem("v1", "Tea", 9.99), std::nullopt, kLuc);
    QCOMPARE(l.size(), 1);
    truoc.qty = 4;
    QCOMPARE(l[0], truoc);
  }

  void khongGopKhiKhacTenHoacDangTinhGio() {
    const LuatGio luat{30, 0, 2, "up", {}};
    QList<CartLine> l{CartLine("p1", "v1", "Tea (old)", 1, 1),
                      CartLine("p1", "v1", "Tea", 1, 1, {.sentQty = CartLine::kSentTinhGio, .gioBatDau = kLuc, .luatGio = luat}),
                      CartLine("p1", "v1", "Tea", 1, 1)};
    QCOMPARE(them_mon::them(l, monThem("v1", "Tea"), std::nullopt, kLuc), 2);  // the first untimed line of that name
    QCOMPARE(l[2].qty, 2);
    QCOMPARE(l[0].qty, 1);
    QCOMPARE(l[1].qty, 1);
    QList<CartLine> m{CartLine("p1", "v1", "Tea (old)", 1, 1)};
    QCOMPARE(them_mon::them(m, monThem("v1", "Tea"), std::nullopt, kLuc), 1);
    QCOMPARE(m.size(), 2);
  }

  void monTinhGioMoiLanMotDong() {
    const LuatGio luat{30, 5, 2, "up", {}};
    QList<CartLine> l;
    them_mon::them(l, monThem("v7", "Pool"), luat, kLuc);
    them_mon::them(l, monThem("v7", "Pool"), luat, kLuc.addSecs(60));
    QCOMPARE(l.size(), 2);
    for (int i = 0; i < 2; ++i) {
      QCOMPARE(l[i].qty, 2);  // the rule's minimum units
      QCOMPARE(l[i].sentQty, qint64(1) << 30);
      QCOMPARE(l[i].luatGio, std::optional<LuatGio>(luat));
      QVERIFY(l[i].coTinhGio());
    }
    QCOMPARE(*l[0].gioBatDau, kLuc);
    QCOMPARE(*l[1].gioBatDau, kLuc.addSecs(60));
    QVERIFY(l[0].uid != l[1].uid);
  }

  void dongTong() {
    QCOMPARE(them_mon::dongTong(12.5, "USD"), QString("12.50 USD"));
    QCOMPARE(them_mon::dongTong(25000, "VND"), QString("25,000.00 VND"));  // grouped, as the bills are
    QCOMPARE(them_mon::dongTong(123456789, "VND"), QString("123,456,789.00 VND"));  // still one line of 20
    QCOMPARE(them_mon::dongTong(0.125, "USD"), QString("0.13 USD"));  // halves away from zero
  }
};

VP_TEST(ThemMonTest)
#include "them_mon_test.moc"
