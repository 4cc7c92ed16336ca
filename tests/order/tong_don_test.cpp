// Order totals: the worked example to the last digit, the edge cases, the caps on discounts and
// VAT, the promotion's reference time, and random orders whose totals do not depend on the order
// of their lines; an order out of range has no totals, and tinh never throws.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>

#include <QRandomGenerator>
#include <QTest>

#include "order/tong_don.h"
#include "services/cai_dat_quan.h"
#include "services/ty_gia.h"
#include "test_registry.h"

// Checks TongDon::tinh, and tong_don::phanTheoDong which splits its total over the lines, against
// hand-worked tables and seeded random orders. The tables live in cases() and bien(), and the data
// slots hand out indexes into them; the paid-bill rows carry a whole DauVaoTong instead, which is
// why the type is declared to Qt's meta system here. The slots share one piece of state, the
// decimals of the base currency in TyGia::soLeCua. It is 4 while the worked figures are checked,
// and a slot that changes it must put it back.
Q_DECLARE_METATYPE(DauVaoTong)

namespace {

// The JSON must be valid, as the parse result is dereferenced directly.
KhuyenMai km(const char* json) { return KhuyenMai::tuJson(*doc_json::phanTich(std::string_view(json))); }

// An input with its expected results. The amounts in tien must stand in the same order as those
// returned by tien(), because the comparison goes by position.
struct Ca {
  const char* ten;
  DauVaoTong vao;
  // subtotal, giamDong, giamCaDon, giamTay, giamKm, reduction, vatVal, tongTruocDiem, total
  std::vector<double> tien;
  qint64 qty = 0;
  qint64 kitchPending = 0;
};

// Keep this order in step with Ca::tien. The edges slot also reads index 4 as the promotion
// amount.
std::vector<double> tien(const TongDon& t) {
  return {t.subtotal, t.giamDong, t.giamCaDon, t.giamTay, t.giamKm, t.reduction, t.vatVal, t.tongTruocDiem, t.total};
}

// Seventeen significant digits tell any two different doubles apart, so comparing these texts is
// an exact test, where QCOMPARE on doubles allows a small relative difference. A failure also
// shows every amount at once.
QString text(const std::vector<double>& v) {
  QStringList s;
  for (double x : v) s << QString::number(x, 'g', 17);
  return s.join(' ');
}

// One code serves as product id, variation id and name, so a promotion's product_ids can be
// matched by writing the same code in both places.
CartLine dong(const char* ma, qint64 qty, double price, CartLine::Them them = {}) {
  return CartLine(ma, ma, ma, qty, price, std::move(them));
}

const std::vector<Ca>& cases() {
  static const std::vector<Ca> all = [] {
    std::vector<Ca> v;
    const KhuyenMai bill10 = km(R"({"id":1,"value":10})");
    {
      // Subtotal 2 x 10 + 5.5 = 25.5, and the line discount is 0.55. The 5 % is taken on the full
      // 25.5, giving 1.275, not on the 24.95 left after line discounts. VAT is 10 % of 25.5 -
      // 1.825 + 1 = 24.675, so 2.4675. That makes 27.1425 before points and 25.1425 after 2 of
      // them.
      Ca c{"worked example", {}, {25.5, 0.55, 1.275, 1.825, 0, 1.825, 2.4675, 27.1425, 25.1425}, 3, 3};
      c.vao.lines = {dong("1", 2, 10.0), dong("2", 1, 5.5, {.giamPt = 10})};
      c.vao.discPct = 5;
      c.vao.surcharge = 1;
      c.vao.vatQuan = 10;
      c.vao.tienDiem = 2;
      v.push_back(c);
    }
    {
      Ca c{"no lines: nothing, and no promotion", {}, {0, 0, 0, 0, 0, 0, 0, 0, 0}};
      c.vao.dsKhuyenMai = {bill10};
      c.vao.vatQuan = 10;
      v.push_back(c);
    }
    {
      Ca c{"surcharge without lines is due with its VAT", {}, {0, 0, 0, 0, 0, 0, 0.5, 5.5, 5.5}};
      c.vao.surcharge = 5;
      c.vao.vatQuan = 10;
      v.push_back(c);
    }
    {
      // The lines owe 20 - 5 = 15, so the discount of 30 counts as 15. Nothing is left to tax.
      Ca c{"amount order discount cut to what the lines owe", {}, {20, 5, 15, 20, 0, 20, 0, 0, 0}, 2, 2};
      c.vao.lines = {dong("1", 2, 10.0, {.reduction = 5})};
      c.vao.discAmt = 30;
      c.vao.vatQuan = 10;
      v.push_back(c);
    }
    {
      // The discount of 12 is held to its line's 10. With a second line of -5 the subtotal is 5,
      // so the lines owe -5: the order discount has no room and becomes 0, and VAT stays at 0
      // instead of -0.5. The total before points keeps its -5, and only the final total is raised
      // to 0.
      Ca c{"line discounts above the subtotal: no order discount, no negative VAT",
           {}, {5, 10, 0, 10, 0, 10, 0, -5, 0}, 2, 2};
      c.vao.lines = {dong("1", 1, 10.0, {.reduction = 12}), dong("2", 1, -5.0)};
      c.vao.discAmt = 3;
      c.vao.vatQuan = 10;
      v.push_back(c);
    }
    {
      // 100 % of the subtotal would be 10, but the line discount already took 3, so 7 remain to be
      // given.
      Ca c{"100 % order discount capped like the amount one", {}, {10, 3, 7, 10, 0, 10, 0, 0, 0}, 1, 1};
      c.vao.lines = {dong("1", 1, 10.0, {.reduction = 3})};
      c.vao.discPct = 100;
      c.vao.vatQuan = 10;
      v.push_back(c);
    }
    {
      // 40 % of 100 is 40, which fits in the 50 still owed and is not reduced. Taking the
      // percentage on what is owed would give 20.
      Ca c{"percent order discount within the cap", {}, {100, 50, 40, 90, 0, 90, 0, 10, 10}, 1, 1};
      c.vao.lines = {dong("1", 1, 100.0, {.giamPt = 50})};
      c.vao.discPct = 40;
      v.push_back(c);
    }
    {
      // An override of 0 is a set value and differs from no override, which would leave the
      // store's 10 % in force.
      Ca c{"VAT override 0 beats the store's VAT", {}, {10, 0, 0, 0, 0, 0, 0, 10, 10}, 1, 1};
      c.vao.lines = {dong("1", 1, 10.0)};
      c.vao.vat = 0;
      c.vao.vatQuan = 10;
      v.push_back(c);
    }
    {
      Ca c{"a negative VAT percent charges nothing", {}, {10, 0, 0, 0, 0, 0, 0, 10, 10}, 1, 1};
      c.vao.lines = {dong("1", 1, 10.0)};
      c.vao.vat = -10;
      v.push_back(c);
    }
    {
      // The base is 100 - 10 = 90, so the promotion gives 9, not 10.
      Ca c{"promotion on the base after manual discounts", {}, {100, 0, 10, 10, 9, 19, 0, 81, 81}, 2, 2};
      c.vao.lines = {dong("1", 2, 50.0)};
      c.vao.discAmt = 10;
      c.vao.dsKhuyenMai = {bill10};
      v.push_back(c);
    }
    {
      // Same order as the case before, with only kmOff added: the 9 disappear and 90 are due.
      Ca c{"promotion switched off", {}, {100, 0, 10, 10, 0, 10, 0, 90, 90}, 2, 2};
      c.vao.lines = {dong("1", 2, 50.0)};
      c.vao.discAmt = 10;
      c.vao.dsKhuyenMai = {bill10};
      c.vao.kmOff = true;
      v.push_back(c);
    }
    {
      // The line is worth 3 x 2 - 1 = 5, and half of that is 2.5. Half of the undiscounted 6 would
      // be 3.
      Ca c{"product promotion on the line after its discount", {}, {6, 1, 0, 1, 2.5, 3.5, 0, 2.5, 2.5}, 3, 3};
      c.vao.lines = {dong("1", 3, 2.0, {.reduction = 1})};
      c.vao.dsKhuyenMai = {km(R"({"id":4,"value":50,"apply_to":"product","product_ids":["1"]})")};
      v.push_back(c);
    }
    {
      // The total stops at 0, while tongTruocDiem still shows the 11 due before points.
      Ca c{"points above the total", {}, {10, 0, 0, 0, 0, 0, 1, 11, 0}, 1, 1};
      c.vao.lines = {dong("1", 1, 10.0)};
      c.vao.vatQuan = 10;
      c.vao.tienDiem = 1000;
      v.push_back(c);
    }
    {
      // Pending is the quantity less what was sent, line by line: 0 for the timed line, 2 - 1 = 1
      // for the second, and 0 for the third, whose 4 sent exceed its 1 ordered. Letting that -3
      // through would hide units of other lines that are still waiting.
      Ca c{"a timed line is never waiting for the kitchen", {}, {16, 0, 0, 0, 0, 0, 0, 16, 16}, 6, 1};
      c.vao.lines = {dong("1", 3, 4.0, {.sentQty = CartLine::kSentTinhGio}), dong("2", 2, 2.0, {.sentQty = 1}),
                     dong("3", 1, 0.0, {.sentQty = 4})};
      v.push_back(c);
    }
    return v;
  }();
  return all;
}

// An order with an amount at or past the edge of lamTron4's range: its total, or none.
struct CaBien {
  const char* ten;
  DauVaoTong vao;
  // Unset means that tinh must return no totals.
  std::optional<double> total;
};

const std::vector<CaBien>& bien() {
  static const std::vector<CaBien> all = [] {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Builds a case from its lines, then lets sua change the rest of the input. Its type is auto
    // because every lambda has a type of its own.
    auto ca = [](const char* ten, QList<CartLine> lines, std::optional<double> total, auto sua) {
      CaBien c{ten, {}, total};
      c.vao.lines = std::move(lines);
      sua(c.vao);
      return c;
    };
    auto khong = [](DauVaoTong&) {};
    std::vector<CaBien> v;
    v.push_back(ca("a price past the range", {dong("1", 1, 1e15)}, std::nullopt, khong));
    // Each factor fits on its own, but the product is 9.999e14. Together with the 9e14 that passes
    // below, this places the edge between the two values.
    v.push_back(ca("price x quantity past the range", {dong("1", 9999, 1e11)}, std::nullopt, khong));
    v.push_back(ca("a price that is no number", {dong("1", 1, nan)}, std::nullopt, khong));
    v.push_back(ca("an infinite price", {dong("1", 2, inf)}, std::nullopt, khong));
    // A percentage is multiplied out before it is held to the line, so the range is exceeded. A
    // huge discount amount is simply cut to what the line or the order owes, which is why the last
    // two cases still have totals.
    v.push_back(ca("a line percent discount past the range", {dong("1", 1, 10.0, {.giamPt = 1e300})}, std::nullopt, khong));
    v.push_back(ca("a surcharge past the range", {dong("1", 1, 10.0)}, std::nullopt, [](DauVaoTong& d) { d.surcharge = 1e15; }));
    v.push_back(ca("an order percent past the range", {dong("1", 1, 10.0)}, std::nullopt, [](DauVaoTong& d) { d.discPct = 1e20; }));
    v.push_back(ca("points past the range", {dong("1", 1, 10.0)}, std::nullopt, [](DauVaoTong& d) { d.tienDiem = 1e15; }));
    v.push_back(ca("the largest price within the range", {dong("1", 1, 9e14)}, 9e14, khong));
    v.push_back(ca("an order discount amount past the range is held to the lines", {dong("1", 1, 10.0)}, 0.0,
                   [](DauVaoTong& d) { d.discAmt = 1e300; }));
    v.push_back(ca("a line discount amount past the range is held to the line", {dong("1", 2, 10.0, {.reduction = 1e300})}, 0.0, khong));
    return v;
  }();
  return all;
}

}  // namespace

class TongDonTest : public QObject {
  Q_OBJECT
 private slots:
  // The examples are of a base currency with four decimals.
  void initTestCase() { TyGia::soLeCua.insert(TyGia::goc, 4); }
  // Qt Test calls this after the last slot. The decimals table is static, so an entry left in it
  // would outlive this class.
  void cleanupTestCase() { TyGia::veMacDinh(); }

  // In a currency without decimals every amount of the totals is whole, and the parts make the
  // amount due exactly (a 10 % order discount of 128,333 and 8 % VAT printed a change 0.40 off
  // the printed total); with two decimals, whole cents.
  void amountsAtTheCurrencysDecimals_data() {
    QTest::addColumn<int>("soLe");
    QTest::newRow("đồng") << 0;
    QTest::newRow("cents") << 2;
  }
  void amountsAtTheCurrencysDecimals() {
    QFETCH(int, soLe);
    TyGia::soLeCua.insert(TyGia::goc, soLe);
    const double mu = std::pow(10.0, soLe);
    // Scaled amounts such as 12833.3 x 100 need not be exact in binary, so "whole" allows for an
    // error of 1e-6.
    const auto tron = [mu](double x) { return std::abs(x * mu - std::round(x * mu)) < 1e-6; };
    DauVaoTong v;
    v.lines = {dong("1", 2, 25000), dong("2", 1, 45000, {.reduction = 5000}), dong("3", 3, 11111, {.giamPt = 7.5})};
    v.discPct = 10;
    v.surcharge = 20000;
    v.vat = 8;
    v.dsKhuyenMai = {km(R"({"id":4,"value":15,"apply_to":"product","product_ids":["3"]})")};
    const TongDon t = TongDon::tinh(v).value();
    QRandomGenerator rng(77);
    // The fixed order goes first and 300 random ones follow. The seed is fixed, so each run sees
    // the same orders.
    QList<TongDon> khac{t};
    for (int i = 0; i < 300; ++i) {
      DauVaoTong r;
      for (int k = 0, n = 1 + int(rng.bounded(6)); k < n; ++k)
        r.lines << dong("1", 1 + rng.bounded(5), double(rng.bounded(90000)) + 1000, {.giamPt = rng.bounded(4) ? 0 : rng.bounded(3000) / 100.0});
      r.discPct = rng.bounded(2) ? rng.bounded(2500) / 100.0 : 0;
      r.vat = rng.bounded(1100) / 100.0;
      r.dsKhuyenMai = v.dsKhuyenMai;
      khac << TongDon::tinh(r).value();
    }
    // The decimals go back to 4 before the first check: a failing QCOMPARE leaves the slot at
    // once, and the slots after it would run with the wrong decimals.
    TyGia::soLeCua.insert(TyGia::goc, 4);
    // The subtotal is 50,000 + 45,000 + 33,333 = 128,333, and 10 % of it is 12,833.3. Without
    // decimals that must be 12,833.
    QCOMPARE(t.giamCaDon, soLe == 0 ? 12833.0 : 12833.3);
    for (const TongDon& x : khac) {
      for (double a : {x.subtotal, x.giamCaDon, x.giamTay, x.giamKm, x.reduction, x.vatVal, x.tongTruocDiem, x.total})
        QVERIFY2(tron(a), qPrintable(QString::number(a, 'g', 17)));
      QVERIFY(tron(x.subtotal - x.reduction + x.surchargeVal + x.vatVal - x.total));
      // Both sides are rounded in units of the last decimal, which removes binary noise but still
      // catches a total that is one unit off its parts.
      QCOMPARE(std::round((x.subtotal - x.reduction + x.surchargeVal + x.vatVal - x.tienDiem) * mu), std::round(x.total * mu));
    }
  }

  void edges_data() {
    QTest::addColumn<int>("i");
    for (int i = 0; i < int(cases().size()); ++i) QTest::newRow(cases()[i].ten) << i;
  }
  void edges() {
    QFETCH(int, i);
    const Ca& c = cases()[i];
    const TongDon t = TongDon::tinh(c.vao).value();
    QCOMPARE(text(tien(t)), text(c.tien));
    QCOMPARE(t.qty, c.qty);
    QCOMPARE(t.kitchPending, c.kitchPending);
    // kmBan must be set exactly when a promotion takes something off; index 4 is giamKm.
    QCOMPARE(t.kmBan.has_value(), c.tien[4] > 0);
  }

  // tinh never throws: an amount out of lamTron4's range gives no totals.
  void outOfRange_data() {
    QTest::addColumn<int>("i");
    for (int i = 0; i < int(bien().size()); ++i) QTest::newRow(bien()[i].ten) << i;
  }
  void outOfRange() {
    QFETCH(int, i);
    const CaBien& c = bien()[i];
    std::optional<TongDon> t;
    // An exception is caught here so that the failure names the case and carries the exception's
    // message.
    try {
      t = TongDon::tinh(c.vao);
    } catch (const std::exception& e) {
      QFAIL(qPrintable(QStringLiteral("tinh threw: ") + QString::fromUtf8(e.what())));
    }
    // A mismatch leaves the slot here, so the total below is read only when both sides have one.
    QCOMPARE(t.has_value(), c.total.has_value());
    if (t) QCOMPARE(t->total, *c.total);
  }

  // The hours of a promotion are judged at the table's opening time, now only without one.
  void promotionAtOpeningTime() {
    DauVaoTong v;
    v.lines = {dong("1", 1, 100.0)};
    v.dsKhuyenMai = {km(R"({"id":2,"value":20,"time_from":"18:00","time_to":"23:00"})")};
    // The opening time 22:30 lies within 18:00 to 23:00, while the current time 23:30 does not.
    // The 20 % of 100 can therefore only come from judging by the opening time.
    v.openedAt = QDateTime(QDate(2025, 3, 31), QTime(22, 30));
    v.bayGio = QDateTime(QDate(2025, 3, 31), QTime(23, 30));
    QCOMPARE(TongDon::tinh(v).value().giamKm, 20.0);
    QCOMPARE(TongDon::tinh(v).value().kmBan->khuyenMai.id, 2);
    // Without an opening time the 23:30 of bayGio decides, and the promotion no longer applies.
    v.openedAt.reset();
    QCOMPARE(TongDon::tinh(v).value().giamKm, 0.0);
    QVERIFY(!TongDon::tinh(v).value().kmBan);
  }

  void vatOfTheStore() {
    QCOMPARE(DauVaoTong::vatCuaQuan(CaiDatQuan::tuJson(QString(R"({"vat_on":"1","vat_value":"8"})"))), 8.0);
    // The switch wins over the value: an 8 left in the settings charges nothing while vat_on is
    // "0".
    QCOMPARE(DauVaoTong::vatCuaQuan(CaiDatQuan::tuJson(QString(R"({"vat_on":"0","vat_value":"8"})"))), 0.0);
  }

  // What each line of a paid bill came to: its own discount and its share of a product
  // promotion, then its share of the amount due, at the currency's decimals and adding up to it.
  void linesOfAPaidBill_data() {
    QTest::addColumn<DauVaoTong>("vao");
    QTest::addColumn<int>("soLe");
    QTest::addColumn<QList<double>>("giam");
    QTest::addColumn<QList<double>>("thucTra");
    const KhuyenMai nuaGia = km(R"({"id":4,"value":50,"apply_to":"product","product_ids":["19","20"]})");
    DauVaoTong v;
    v.lines = {dong("19", 1, 50000), dong("20", 1, 40000), dong("7", 2, 35000)};
    v.dsKhuyenMai = {nuaGia};
    QTest::newRow("a product promotion stays on its lines") << v << 0 << QList<double>{25000, 20000, 0}
                                                            << QList<double>{25000, 20000, 70000};
    v = {};
    v.lines = {dong("1", 2, 10.0), dong("2", 1, 5.5, {.giamPt = 10})};
    // The lines owe 20 and 4.95 out of 24.95. Shares of the 25.1425 due are about 20.154 and
    // 4.988, which at two decimals give 20.15 + 4.99 = 25.14, the amount due at those decimals.
    v.discPct = 5;
    v.surcharge = 1;
    v.vatQuan = 10;
    v.tienDiem = 2;
    QTest::newRow("order discount, surcharge, VAT and points by what the lines owe")
        << v << 2 << QList<double>{0, 0.55} << QList<double>{20.15, 4.99};
    v = {};
    v.lines = {dong("1", 1, 60), dong("2", 1, 40)};
    // The promotion's 10 does not show as a line discount. It only lowers the amount due to 90,
    // which is split 60 to 40.
    v.dsKhuyenMai = {km(R"({"id":1,"value":10})")};
    QTest::newRow("a bill promotion is shared as an order discount") << v << 0 << QList<double>{0, 0} << QList<double>{54, 36};
    v = {};
    v.lines = {dong("1", 1, 40000), dong("2", 1, 40000), dong("3", 1, 40000)};
    // 100,000 over three equal lines is 33,333.33 each. Rounded down, the shares make 99,999, and
    // the missing 1 goes to the first line.
    v.discAmt = 20000;
    QTest::newRow("three equal lines of 100,000: the đồng left to the first")
        << v << 0 << QList<double>{0, 0, 0} << QList<double>{33334, 33333, 33333};
    v = {};
    v.lines = {dong("1", 1, 0), dong("2", 1, 0)};
    // Both lines owe 0, so there is no proportion to share the surcharge by, and the 10 are split
    // evenly.
    v.surcharge = 10;
    QTest::newRow("nothing owed on any line: shared alike") << v << 2 << QList<double>{0, 0} << QList<double>{5, 5};
    v = {};
    v.lines = {dong("1", 1, 0), dong("2", 1, 30)};
    v.surcharge = 3;
    QTest::newRow("a free line takes nothing") << v << 0 << QList<double>{0, 0} << QList<double>{0, 33};
    v = {};
    v.lines = {dong("19", 1, 100)};
    // Half of 100 would be 50, but only 20 remain after the order discount. The line shows the 20
    // actually given.
    v.discAmt = 80;
    v.dsKhuyenMai = {nuaGia};
    QTest::newRow("a product promotion cut to the bill's base") << v << 2 << QList<double>{20} << QList<double>{0};
  }
  void linesOfAPaidBill() {
    QFETCH(DauVaoTong, vao);
    QFETCH(int, soLe);
    QFETCH(QList<double>, giam);
    QFETCH(QList<double>, thucTra);
    // A fixed time keeps the result independent of the clock, as the rows set no opening time.
    vao.bayGio = QDateTime(QDate(2025, 3, 31), QTime(8, 0));
    const TongDon t = TongDon::tinh(vao).value();
    const QList<tong_don::PhanDong> p = tong_don::phanTheoDong(vao.lines, t, soLe);
    QList<double> g, tt;
    for (const tong_don::PhanDong& x : p) {
      g << x.giam;
      tt << x.thucTra;
    }
    QCOMPARE(g, giam);
    QCOMPARE(tt, thucTra);
  }

  void sameTotalsInAnyLineOrder() {
    QRandomGenerator rng(20250331);
    // The promotions mix bill and product scope with percentages and amounts, and one needs a
    // minimum invoice. Choosing among them must not depend on line order either.
    const QList<KhuyenMai> ds = {km(R"({"id":1,"value":7.5})"),
                                 km(R"({"id":2,"value":0.35,"apply_to":"product","discount_type":"amount","product_ids":["1","2","3"]})"),
                                 km(R"({"id":3,"value":12.34,"discount_type":"amount","min_invoice":150})"),
                                 km(R"({"id":4,"value":15,"apply_to":"product"})")};
    // Makes amounts with four decimals, such as 12.34 + 0.0056 = 12.3456. Adding such doubles in
    // another order can change the last bits, which is what the comparison of totals is meant to
    // expose.
    const auto tien4 = [&](int maxCents) { return rng.bounded(maxCents) / 100.0 + rng.bounded(100) / 10000.0; };
    for (int order = 0; order < 400; ++order) {
      DauVaoTong v;
      const int n = 1 + rng.bounded(40);
      for (int i = 0; i < n; ++i) {
        CartLine::Them them;
        switch (rng.bounded(3)) {
          case 0: them.giamPt = rng.bounded(10001) / 100.0; break;
          case 1: them.reduction = tien4(5000); break;
          default: break;
        }
        // Only eight codes are used for up to 40 lines, so products repeat with different prices
        // and discounts. A quantity of 0 also occurs.
        v.lines << dong(QByteArray::number(1 + rng.bounded(8)).constData(), rng.bounded(25), tien4(20000), them);
      }
      if (rng.bounded(2)) v.discPct = rng.bounded(10001) / 100.0;
      else v.discAmt = tien4(30000);
      v.surcharge = rng.bounded(3) ? 0 : tien4(2000);
      v.vatQuan = rng.bounded(2) ? 8 : 0;
      if (rng.bounded(4) == 0) v.vat = rng.bounded(21);
      if (rng.bounded(3)) v.dsKhuyenMai = ds;
      v.tienDiem = rng.bounded(4) ? 0 : tien4(10000);
      v.bayGio = QDateTime(QDate(2025, 3, 31), QTime(12, 0));

      const TongDon a = TongDon::tinh(v).value();
      // The same lines are totalled as built, shuffled and then reversed. The shuffle draws on the
      // seeded generator, so a failing order number comes back on the next run.
      std::shuffle(v.lines.begin(), v.lines.end(), rng);
      const TongDon b = TongDon::tinh(v).value();
      std::reverse(v.lines.begin(), v.lines.end());
      const TongDon c = TongDon::tinh(v).value();
      QVERIFY2(a == b && b == c, qPrintable(QStringLiteral("order %1: %2 / %3").arg(order).arg(text(tien(a)), text(tien(b)))));
      QVERIFY(a.vatVal >= 0);
      QVERIFY(a.total >= 0);
      // The slack of 0.00005 is half a unit of the fourth decimal, the most that rounding to four
      // decimals can add.
      QVERIFY(a.giamCaDon <= std::max(a.subtotal - a.giamDong, 0.0) + 0.00005);
      QVERIFY(a.giamKm <= a.subtotal - a.giamTay + 0.00005);
      // A line's own discount never exceeds the line's value, and a line worth less than 0 gets
      // none.
      for (const CartLine& l : v.lines) QVERIFY(l.reduction() <= std::max(l.thanhTien(), 0.0));
      // The lines' shares add up to the amount due at the currency's decimals, none below 0.
      for (const int soLe : {0, 2}) {
        const double f = soLe ? 100.0 : 1.0;
        qint64 tong = 0;
        // c was computed from v.lines in their present, reversed order, so lines and totals belong
        // together here.
        for (const tong_don::PhanDong& x : tong_don::phanTheoDong(v.lines, c, soLe)) {
          QVERIFY(x.thucTra >= 0);
          QCOMPARE(x.thucTra * f, std::round(x.thucTra * f));
          // The shares are summed as integers in units of the last decimal, so the comparison with
          // the total has no rounding error of its own.
          tong += std::llround(x.thucTra * f);
        }
        QCOMPARE(tong, std::llround(c.total * f));
      }
    }
  }
};

VP_TEST(TongDonTest)
#include "tong_don_test.moc"
