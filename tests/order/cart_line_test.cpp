// Order lines and time billing: the constructor's defaults, the line discount, the shown text,
// billable units, the rule JSON, the rule set and the line object of the table JSON.
#include <QTest>
#include <QUuid>

#include "order/cart_line.h"
#include "json_thu.h"
#include "services/ty_gia.h"
#include "test_registry.h"

namespace {

// The start time shared by the timed lines, in local time. Its text is written out in the expected
// values of shownText, lineJson and lineJsonReading ("10:00", "2025-03-31T10:00:00.000"), so
// moving it means changing those strings as well.
const QDateTime kBatDau(QDate(2025, 3, 31), QTime(10, 0));

// Takes the block minutes, grace, minimum units and rounding word in that order, and leaves the
// unit name empty. The word goes through Latin-1, so only plain letters belong in it.
LuatGio luat(qint64 m, qint64 g, qint64 n, const char* r) { return LuatGio{m, g, n, QString::fromLatin1(r), {}}; }

using thu::doc;

// A line needs both a start and a rule to be billed by time, so both are set here. With no stop it
// is still running. The rule bills blocks of 60 minutes, forgives 5, charges at least one unit and
// rounds up; the quantity starts at 1, which timedQuantity relies on.
CartLine dongGio(std::optional<QDateTime> stop = std::nullopt, QString note = {}) {
  return CartLine("p9", "v9", "Pool", 1, 60000,
                  {.note = std::move(note), .sentQty = CartLine::kSentTinhGio, .gioBatDau = kBatDau,
                   .gioKetThuc = stop, .luatGio = luat(60, 5, 1, "up")});
}

}  // namespace

// Each slot builds its lines from scratch, and the rows of a "_data" slot feed the slot of the
// same name. Times are handed in explicitly wherever the result depends on them, so nothing waits
// on the real clock. The one state shared between slots is the table of currency decimals in
// TyGia, which reduction() changes and puts back.
class CartLineTest : public QObject {
  Q_OBJECT
 private slots:
  // An absent uid and an empty one are treated alike: both get a fresh random UUID, while a given
  // one is kept. An explicitly null sent quantity counts as 0.
  void constructorDefaults() {
    CartLine a("p", "v", "Tea", 2, 1.5);
    CartLine b("p", "v", "Tea", 2, 1.5, {.uid = ""});
    QCOMPARE(QUuid::fromString(a.uid).version(), QUuid::Random);
    QVERIFY(a.uid != b.uid);
    QCOMPARE(a.sentQty, 0);
    QCOMPARE(CartLine("p", "v", "Tea", 2, 1.5, {.sentQty = std::nullopt}).sentQty, 0);
    QCOMPARE(CartLine("p", "v", "Tea", 2, 1.5, {.uid = "keep"}).uid, QString("keep"));
    QCOMPARE(CartLine("p", "v", "Tea", 2, 1.5, {.reduction = 0.5}).giamTien, 0.5);
    // The number is pinned because lines are written to JSON with it in "sentQty" (see lineJson);
    // another value would no longer match the lines already written.
    QCOMPARE(CartLine::kSentTinhGio, 1073741824);
  }

  // The percent discount is rounded at the decimals of the base currency (soLe): four in the
  // first rows, cents, whole đồng.
  void reduction_data() {
    QTest::addColumn<double>("price");
    QTest::addColumn<qint64>("qty");
    QTest::addColumn<double>("pct");
    QTest::addColumn<double>("amount");
    QTest::addColumn<int>("soLe");
    QTest::addColumn<double>("expected");
    QTest::newRow("percent") << 2.5 << 3LL << 10.0 << 0.0 << 4 << 0.75;
    // Half of 1.23456 is 0.61728, which four decimals turn into 0.6173.
    QTest::newRow("percent rounded") << 1.23456 << 1LL << 50.0 << 0.0 << 4 << 0.6173;
    QTest::newRow("percent wins over amount") << 2.5 << 3LL << 10.0 << 4.0 << 4 << 0.75;
    QTest::newRow("amount") << 5.0 << 1LL << 0.0 << 2.0 << 4 << 2.0;
    QTest::newRow("amount capped at the line") << 1.0 << 1LL << 0.0 << 2.0 << 4 << 1.0;
    // 150 percent of 6.0 would be 9.0; the discount stops at the line's own amount, so a line
    // never goes below zero.
    QTest::newRow("percent above 100 capped") << 2.0 << 3LL << 150.0 << 0.0 << 4 << 6.0;
    // Rounding can overshoot: 1.23456 at four decimals is 1.2346, more than the line costs. The
    // cap therefore has to come after the rounding and use the unrounded amount.
    QTest::newRow("rounded percent capped at the exact amount") << 1.23456 << 1LL << 100.0 << 0.0 << 4 << 1.23456;
    QTest::newRow("no amount, no discount") << 4.0 << 0LL << 0.0 << 2.0 << 4 << 0.0;
    QTest::newRow("percent rounded to the cent") << 1.23456 << 1LL << 50.0 << 0.0 << 2 << 0.62;
    // 15 percent of 33333 is 4999.95, and with no decimals that becomes 5000.
    QTest::newRow("percent rounded to the đồng") << 33333.0 << 1LL << 15.0 << 0.0 << 0 << 5000.0;
  }
  void reduction() {
    QFETCH(double, price);
    QFETCH(qint64, qty);
    QFETCH(double, pct);
    QFETCH(double, amount);
    QFETCH(int, soLe);
    QFETCH(double, expected);
    // The decimals are global, so they are set just before the discount is computed and reset
    // right after.
    TyGia::soLeCua.insert(TyGia::goc, soLe);
    const double got = CartLine("p", "v", "X", qty, price, {.reduction = amount, .giamPt = pct}).reduction();
    // The reset stands before the comparison because a failing QCOMPARE returns from the slot at
    // once, which would leave this row's decimals in place for later tests.
    TyGia::veMacDinh();
    QCOMPARE(got, expected);
  }

  void shownText() {
    QCOMPARE(CartLine("p", "v", "Tea", 1, 1).display(), QString("Tea"));
    QCOMPARE(CartLine("p", "v", "Tea", 1, 1, {.note = "  "}).display(), QString("Tea"));
    QCOMPARE(CartLine("p", "v", "Tea", 1, 1, {.note = " hot "}).display(), QString("Tea (hot)"));
    // Only a start or only a rule is an ordinary line.
    QCOMPARE(CartLine("p", "v", "Tea", 1, 1, {.gioBatDau = kBatDau}).moTaGio(), QString());
    // 75 minutes and 30 seconds; the odd seconds must not show, hence 1h15′ below.
    const QDateTime luc = kBatDau.addSecs(75 * 60 + 30);
    QCOMPARE(dongGio().moTaGio(luc), QString("10:00–… · 1h15′"));
    // The time text and the note share one pair of brackets, time first.
    QCOMPARE(dongGio(std::nullopt, "corner").display(luc), QString("Pool (10:00–… · 1h15′ · corner)"));
    // A stopped line shows its stop and its minutes no longer grow.
    const CartLine stopped = dongGio(kBatDau.addSecs(45 * 60));
    // Asked a day later, the line still counts to its own stop.
    QCOMPARE(stopped.moTaGio(luc.addDays(1)), QString("10:00–10:45 · 45′"));
  }

  void minutes() {
    // Only completed minutes count: 59.9 seconds is 0, 60 seconds is 1.
    QCOMPARE(tinh_gio::phutGiua(kBatDau, kBatDau.addMSecs(59'900)), 0);
    QCOMPARE(tinh_gio::phutGiua(kBatDau, kBatDau.addMSecs(60'000)), 1);
    // An end before the start gives 0 rather than -10, so a clock set back cannot produce negative
    // time.
    QCOMPARE(tinh_gio::phutGiua(kBatDau, kBatDau.addSecs(-600)), 0);
    QCOMPARE(dongGio().phutDung(kBatDau.addSecs(3600)), 60);
    QCOMPARE(CartLine("p", "v", "Tea", 1, 1).phutDung(kBatDau), 0);
  }

  void dangPhut_data() {
    QTest::addColumn<qint64>("minutes");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0LL << "0′";
    QTest::newRow("45") << 45LL << "45′";
    QTest::newRow("59") << 59LL << "59′";
    // From one hour on, the minutes are padded to two digits: 60 is 1h00′ and 605 is 10h05′.
    QTest::newRow("60") << 60LL << "1h00′";
    QTest::newRow("75") << 75LL << "1h15′";
    QTest::newRow("605") << 605LL << "10h05′";
  }
  void dangPhut() {
    QFETCH(qint64, minutes);
    QFETCH(QString, text);
    QCOMPARE(tinh_gio::dangPhut(minutes), text);
  }

  void soDonVi_data() {
    QTest::addColumn<qint64>("m");
    QTest::addColumn<qint64>("g");
    QTest::addColumn<qint64>("n");
    QTest::addColumn<QString>("r");
    QTest::addColumn<qint64>("minutes");
    QTest::addColumn<qint64>("units");
    QTest::newRow("30 up, 30") << 30LL << 0LL << 1LL << "up" << 30LL << 1LL;
    QTest::newRow("30 up, 31") << 30LL << 0LL << 1LL << "up" << 31LL << 2LL;
    QTest::newRow("30 nearest, 44") << 30LL << 0LL << 1LL << "nearest" << 44LL << 1LL;
    // Halves go up: 45 / 30 is 1.5 and bills 2, while 44 / 30 is about 1.47 and bills 1.
    QTest::newRow("30 nearest, 45") << 30LL << 0LL << 1LL << "nearest" << 45LL << 2LL;
    QTest::newRow("60 grace 5, 0: the minimum") << 60LL << 5LL << 1LL << "up" << 0LL << 1LL;
    // Four minutes past the hour lie within the grace of 5, so rounding up does not start a second
    // unit; at 66 minutes it does.
    QTest::newRow("60 grace 5, 64") << 60LL << 5LL << 1LL << "up" << 64LL << 1LL;
    QTest::newRow("60 grace 5, 66 up") << 60LL << 5LL << 1LL << "up" << 66LL << 2LL;
    QTest::newRow("60 grace 5, 66 down") << 60LL << 5LL << 1LL << "down" << 66LL << 1LL;
    QTest::newRow("60 grace 5, 66 nearest") << 60LL << 5LL << 1LL << "nearest" << 66LL << 1LL;
    // An unknown rounding word bills like "up": 61 minutes make 2 units.
    QTest::newRow("other word rounds up") << 60LL << 0LL << 1LL << "ceil" << 61LL << 2LL;
    // A block of 0 minutes is taken as 1, which also avoids dividing by zero.
    QTest::newRow("m 0: a unit a minute") << 0LL << 0LL << 1LL << "up" << 7LL << 7LL;
    QTest::newRow("negative grace is none") << 10LL << -30LL << 0LL << "up" << 10LL << 1LL;
    QTest::newRow("negative minimum is 0") << 60LL << 0LL << -3LL << "up" << 0LL << 0LL;
    QTest::newRow("minimum 2") << 30LL << 0LL << 2LL << "nearest" << 50LL << 2LL;
    // The largest 64-bit count must come back exactly, so the sum may neither overflow nor pass
    // through a double, which cannot hold this number.
    QTest::newRow("all the minutes there are") << 1LL << 0LL << 1LL << "up" << std::numeric_limits<qint64>::max()
                                              << std::numeric_limits<qint64>::max();
  }
  void soDonVi() {
    QFETCH(qint64, m);
    QFETCH(qint64, g);
    QFETCH(qint64, n);
    QFETCH(QString, r);
    QFETCH(qint64, minutes);
    QFETCH(qint64, units);
    // The outer parentheses are needed: the preprocessor would otherwise split the macro's
    // arguments at the commas inside the braces.
    QCOMPARE((LuatGio{m, g, n, r, {}}.soDonVi(minutes)), units);
  }

  void ruleJson() {
    // The long key wins over the short one (30, not 99), and a whole number written as text, "5",
    // is accepted.
    QCOMPARE(LuatGio::tuJson(doc(R"({"minutes":30,"m":99,"grace":"5","min_units":2,"rounding":"down","unit_name":"half"})")),
             (LuatGio{30, 5, 2, "down", "half"}));
    // The short key stands in when the long one is absent or null.
    QCOMPARE(LuatGio::tuJson(doc(R"({"minutes":null,"m":15,"g":1,"n":0,"r":"nearest","t":"q"})")),
             (LuatGio{15, 1, 0, "nearest", "q"}));
    // Numbers that are not whole numbers in text form keep their defaults.
    QCOMPARE(LuatGio::tuJson(doc(R"({"minutes":"word","grace":30.5,"min_units":1e300,"rounding":7})")),
             (LuatGio{60, 0, 1, "7", ""}));
    QCOMPARE(LuatGio::tuJson(doc("[]")), LuatGio{});
    const LuatGio l{45, 2, 3, "down", "slot"};
    // Comparing the text also fixes the order of the keys.
    QCOMPARE(QString::fromStdString(l.gon().dump()), QString(R"({"m":45,"g":2,"n":3,"r":"down","t":"slot"})"));
    QCOMPARE(LuatGio::tuJson(l.gon()), l);
  }

  void ruleSet() {
    // Items without a product id, with minutes that are 0 or unreadable, or that are no object are
    // skipped without failing the rest. This is stricter than LuatGio::tuJson, which falls back to
    // 60 for unreadable minutes. Ids given as numbers and as text are the same key, so the last
    // item replaces the first.
    const DsTinhGio ds = DsTinhGio::tuApi(doc(R"({"items":[
        {"product_id":7,"minutes":60,"grace":5},
        {"product_id":"8","minutes":0},
        {"minutes":30},
        {"product_id":"9","minutes":"x"},
        "junk",
        {"product_id":"10","minutes":30,"rounding":"nearest"},
        {"product_id":"7","minutes":15}]})"));
    QCOMPARE(ds.productIds(), QStringList({"7", "10"}));
    // The later item replaces the whole rule: grace is back at 0, not the 5 of the first item.
    QCOMPARE(ds.cua("7"), std::optional<LuatGio>(LuatGio{15, 0, 1, "up", ""}));
    QCOMPARE(ds.cua("8"), std::nullopt);
    QCOMPARE(DsTinhGio::giaiMa(ds.maHoa()), ds);
    // Products stay in the order first seen, "7" before "10"; sorting as text would swap them.
    QCOMPARE(ds.maHoa(), QString(R"({"7":{"m":15,"g":0,"n":1,"r":"up","t":""},"10":{"m":30,"g":0,"n":1,"r":"nearest","t":""}})"));
    QVERIFY(DsTinhGio::tuApi(doc("{}")).isEmpty());
    // A missing "items" means an empty set, but one of the wrong kind throws, so the caller can
    // tell a malformed answer from an empty one.
    QVERIFY_THROWS_EXCEPTION(LoiDinhDang, DsTinhGio::tuApi(doc(R"({"items":{"7":1}})")));
    // Decoding the stored text never throws here: bad text gives an empty set, and one bad entry
    // ("8":5) discards the good one beside it.
    for (const char* bad : {"", "{", "[]", R"({"7":{"m":1},"8":5})"})
      QVERIFY2(DsTinhGio::giaiMa(QString::fromLatin1(bad)).isEmpty(), bad);
    QVERIFY(DsTinhGio::giaiMa(std::nullopt).isEmpty());
    QVERIFY(DsTinhGio::rong().isEmpty());
  }

  void timedQuantity() {
    CartLine l = dongGio();
    QCOMPARE(l.capNhatGio(kBatDau.addSecs(64 * 60)), false);  // still the one unit
    // The return value tells whether the quantity changed: 66 minutes are past the grace, so 1
    // becomes 2.
    QCOMPARE(l.capNhatGio(kBatDau.addSecs(66 * 60)), true);
    QCOMPARE(l.qty, 2);
    CartLine stopped = dongGio(kBatDau.addSecs(30 * 60));
    // A wrong quantity on a stopped line is computed again from its 30 minutes, giving 1, whatever
    // the time asked for.
    stopped.qty = 5;
    QCOMPARE(stopped.capNhatGio(kBatDau.addDays(2)), true);
    QCOMPARE(stopped.qty, 1);
    CartLine plain("p", "v", "Tea", 3, 1);
    QCOMPARE(plain.capNhatGio(kBatDau), false);
    QCOMPARE(plain.qty, 3);
  }

  void lineJson() {
    // The 90 minutes between start and stop bill 2 units under this rule, the same as the quantity
    // given, so recomputing it while reading cannot disturb the round trip.
    const CartLine timed = CartLine("p9", "v9", "Pool", 2, 60000,
                                    {.category = "Games", .giamPt = 10, .note = "n", .sentQty = CartLine::kSentTinhGio,
                                     .billQty = 1, .uid = "u1", .gioBatDau = kBatDau,
                                     .gioKetThuc = kBatDau.addSecs(90 * 60), .luatGio = luat(60, 5, 1, "up")});
    const Json o = timed.sangJson();
    // The written "reduction" is the computed discount, 10 percent of 2 × 60000 = 12000, not the
    // line's own amount field.
    QCOMPARE(QString::fromStdString(o.dump()),
             QString(R"({"uid":"u1","productId":"p9","variationId":"v9","name":"Pool","category":"Games",)"
                     R"("price":60000.0,"qty":2,"reduction":12000.0,"note":"n","redPct":10.0,"sentQty":1073741824,)"
                     R"("kitchenSent":true,"billQty":1,"tStart":"2025-03-31T10:00:00.000",)"
                     R"("tStop":"2025-03-31T11:30:00.000","tRule":{"m":60,"g":5,"n":1,"r":"up","t":""}})"));
    // The percent line keeps its percent; the amount read back is the one it computed.
    CartLine want = timed;
    want.giamTien = 12000;
    QCOMPARE(CartLine::tuJson(o), want);

    const CartLine plain = CartLine("1", "2", "Tea", 3, 1.5, {.reduction = 0.5, .uid = "u2"});
    const Json p = plain.sangJson();
    // Keys for a percent, a bill quantity or timing are left out when the line has none.
    QVERIFY(!p.contains("redPct") && !p.contains("billQty") && !p.contains("tStart") && !p.contains("tRule"));
    QCOMPARE(p["kitchenSent"], Json(false));
    QCOMPARE(CartLine::tuJson(p), plain);
  }

  void lineJsonReading() {
    // A restored line: no uid and no sent quantity, "kitchenSent" true.
    const CartLine r = CartLine::tuJson(
        doc(R"({"productId":5,"variationId":"6","name":"Tea","price":2,"qty":3.9,"kitchenSent":true})"));
    QCOMPARE(r.productId, QString("5"));
    // A fractional quantity is cut, not rounded: 3.9 gives 3.
    QCOMPARE(r.qty, 3);
    // Without "sentQty", a true "kitchenSent" counts the whole quantity as sent, and a false one
    // counts none.
    QCOMPARE(r.sentQty, 3);
    QCOMPARE(r.giamTien, 0.0);
    QVERIFY(!r.uid.isEmpty());
    QCOMPARE(CartLine::tuJson(doc(R"({"price":2,"qty":3,"kitchenSent":false})")).sentQty, 0);
    // A running timed line comes back with its current quantity; microseconds are read.
    const QDateTime luc = kBatDau.addSecs(3 * 3600);
    // Three hours at 60 minutes a unit give 3, replacing the stored 1. The 123 microseconds are
    // below QDateTime's millisecond precision, so the start still equals kBatDau.
    const CartLine t = CartLine::tuJson(
        doc(R"({"price":1,"qty":1,"tStart":"2025-03-31T10:00:00.000123","tRule":{"m":60,"g":0,"n":1}})"), luc);
    QCOMPARE(t.gioBatDau, std::optional<QDateTime>(kBatDau));
    QCOMPARE(t.qty, 3);
    // A rule that is no object, or a start that does not parse, makes an ordinary line.
    QVERIFY(!CartLine::tuJson(doc(R"({"price":1,"qty":1,"tStart":"x","tRule":{}})")).coTinhGio());
    QVERIFY(!CartLine::tuJson(doc(R"({"price":1,"qty":1,"tStart":"2025-03-31T10:00:00","tRule":"60"})")).coTinhGio());

    // Wrong kinds, and numbers no 64-bit integer holds, are refused before any conversion.
    for (const char* bad : {R"({"price":1})", R"({"price":1,"qty":"3"})", R"({"price":1,"qty":1e300})",
                            R"({"price":1,"qty":-1e19})", R"({"qty":1})", R"({"price":"1","qty":1})",
                            R"({"price":1,"qty":1,"sentQty":"1"})", R"({"price":1,"qty":1,"sentQty":1e30})",
                            R"({"price":1,"qty":1,"billQty":true})", R"({"price":1,"qty":1,"reduction":"0"})",
                            R"({"price":1,"qty":1,"redPct":[]})", "[]"})
      QVERIFY_THROWS_EXCEPTION(LoiDinhDang, CartLine::tuJson(doc(bad)));
    // Amounts another terminal or a file gave outside their bounds are refused too: a price
    // below 0 or beyond the keypad's, a percent outside 0 to 100, a negative discount or count.
    for (const char* bad : {R"({"price":-1,"qty":1})", R"({"price":1e13,"qty":1})", R"({"price":1,"qty":1,"redPct":150})",
                            R"({"price":1,"qty":1,"redPct":-5})", R"({"price":1,"qty":1,"reduction":-5})",
                            R"({"price":1,"qty":1,"reduction":1e13})", R"({"price":1,"qty":-3})"})
      QVERIFY_THROWS_EXCEPTION(LoiDinhDang, CartLine::tuJson(doc(bad)));
    // Twelve nines is still an accepted price, and a 100 percent discount takes off exactly that
    // amount.
    QCOMPARE(CartLine::tuJson(doc(R"({"price":999999999999,"qty":1,"redPct":100})")).reduction(), 999999999999.0);
  }

  void takesValuesOfALineReadAgain() {
    CartLine l("p", "v", "Tea", 1, 1, {.category = "Drinks", .uid = "u"});
    const CartLine d = CartLine::tuJson(doc(
        R"({"uid":"u","productId":"p","variationId":"v","name":"New","category":"New","price":2,"qty":4,"note":"x","redPct":5,"sentQty":2})"));
    // The line keeps its own name and category, while quantity, price, note, percent and sent
    // quantity come from the line read.
    l.nhanTu(d);
    QCOMPARE(l.name, QString("Tea"));
    QCOMPARE(l.category, QString("Drinks"));
    QCOMPARE(l.uid, QString("u"));
    QCOMPARE(l.qty, 4);
    QCOMPARE(l.price, 2.0);
    QCOMPARE(l.note, QString("x"));
    QCOMPARE(l.giamPt, 5.0);
    QCOMPARE(l.sentQty, 2);
  }
};

VP_TEST(CartLineTest)
#include "cart_line_test.moc"
