// Promotions: reading both JSON forms, whether one runs (windows across midnight, weekdays,
// dates, a summer-time change, customer groups), the discount caps and the choice.
#include <ctime>

#include <QTest>

#include "order/khuyen_mai.h"
#include "services/ty_gia.h"
#include "test_registry.h"

namespace {

// Dereferences the parse result unchecked, so the text must be valid JSON, even in the cases that
// expect tuJson to throw.
Json doc(const QByteArray& text) { return *doc_json::phanTich(QByteArrayView(text)); }
KhuyenMai km(const QByteArray& text) { return KhuyenMai::tuJson(doc(text)); }
// Comparing dumped text also pins the order of the keys and the form of numbers, such as 100.0 for
// a minimum given as "100".
QString dump(const KhuyenMai& k) { return QString::fromStdString(k.sangJson().dump()); }
// Builds a local time, so its meaning depends on the zone that initTestCase sets.
QDateTime luc(int y, int mo, int d, int h, int mi) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); }

// "product id:qty:amount;..."
QList<DongKm> dong(const QString& moTa) {
  // "1:3:5" becomes product "1", quantity 3, amount 5, where the amount is for the whole line and
  // not for one unit. Each part needs all three fields, since they are indexed directly. An empty
  // string gives an empty list, which the bill-wide cases use.
  QList<DongKm> out;
  for (const QString& d : moTa.split(';', Qt::SkipEmptyParts)) {
    const QStringList p = d.split(':');
    out << DongKm{p[0], p[1].toLongLong(), p[2].toDouble()};
  }
  return out;
}

}  // namespace

// Checks promotions from JSON to the chosen discount: reading and writing them, deciding whether
// one runs at a given moment, computing what it takes off, and picking the best of several. Nearly
// every case is written as JSON and read through km, so the calculation tests also depend on the
// reading rules. The time zone and the base currency's decimals are process-wide state;
// initTestCase sets both before the cases and cleanupTestCase puts them back.
class KhuyenMaiTest : public QObject {
  Q_OBJECT
  QByteArray tz_;
  // Separates a TZ that was unset from one set to an empty value, so that cleanup knows whether to
  // restore or remove it.
  bool hadTz_ = false;

 private slots:
  // Local time follows a zone with summer time, so a day of 23 or 25 hours is met.
  void initTestCase() {
    // The old value has to be saved before the qputenv below overwrites it.
    hadTz_ = qEnvironmentVariableIsSet("TZ");
    tz_ = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    // Makes the C library read the changed TZ; without it local time could keep following the old
    // zone.
    tzset();
    // Amounts of a base currency with four decimals, as the examples are given (a promotion is
    // rounded at the base currency's decimals).
    TyGia::soLeCua.insert(TyGia::goc, 4);
  }
  void cleanupTestCase() {
    if (hadTz_) qputenv("TZ", tz_);
    else qunsetenv("TZ");
    // Needed again after restoring TZ, or the process would go on in Berlin time.
    tzset();
    TyGia::veMacDinh();
  }

  // A percent promotion in a currency without decimals is a whole amount of it.
  void roundedAtTheCurrencysDecimals() {
    TyGia::soLeCua.insert(TyGia::goc, 0);
    // 15% of 33333 is 4999.95, which becomes 5000 at zero decimals.
    const double giam = khuyen_mai::tienGiamKm(km(R"({"value":15})"), {}, 33333);
    // Set back before the comparison, because a failing QCOMPARE leaves the function at once and
    // the later cases would then round to whole amounts.
    TyGia::soLeCua.insert(TyGia::goc, 4);
    QCOMPARE(giam, 5000.0);
  }

  // Each row gives the incoming JSON and the exact text that sangJson must write after reading it.
  void reads_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("cache");
    // Shows how lenient reading is: "12.9" is cut to 12, the name 5 becomes text, the timestamp
    // keeps only its date and "2:5" is padded to "02:05". Of the weekdays only 5 and "6" survive;
    // "x", 7.0 and null are dropped, as is the unknown key.
    QTest::newRow("every field") << QByteArray(R"({"id":"12.9","name":5,"apply_to":"product","discount_type":"amount",)"
                                               R"("value":"2.5","starts_on":"2025-03-01T00:00:00Z","ends_on":"2025-03-31",)"
                                               R"("time_from":"22:00","time_to":"2:5","weekdays":[5,"6","x",7.0,null],)"
                                               R"("min_invoice":"100","customer_group_id":"3","product_ids":[1,"2"],"extra":1})")
                                 << QString(R"({"id":12,"name":"5","apply_to":"product","discount_type":"amount","value":2.5,)"
                                            R"("starts_on":"2025-03-01","ends_on":"2025-03-31","time_from":"22:00","time_to":"02:05",)"
                                            R"("weekdays":[5,6],"min_invoice":100.0,"customer_group_id":3,"product_ids":["1","2"]})");
    const QString defaults =
        R"({"id":0,"name":"","apply_to":"invoice","discount_type":"percent","value":0.0,"starts_on":null,"ends_on":null,)"
        R"("time_from":null,"time_to":null,"weekdays":null,"min_invoice":null,"customer_group_id":null,"product_ids":null})";
    QTest::newRow("nothing") << QByteArray("{}") << defaults;
    // Dates need two-digit months and days and must exist, so both "2025-3-1" and 30 February
    // become null. A time needs its minutes, and the two type words are matched with their case,
    // so "Product" falls back to "invoice".
    QTest::newRow("unreadable values take their absent meaning")
        << QByteArray(R"({"id":1e300,"value":"abc","starts_on":"2025-3-1","ends_on":"2025-02-30","time_from":"22",)"
                      R"("time_to":"x:10","customer_group_id":"x","min_invoice":"inf","apply_to":"Product",)"
                      R"("discount_type":"AMOUNT","weekdays":null,"product_ids":null})")
        << defaults;
    // Refusal is expressed as value 0, which dangChay treats as not running. The rest of the
    // promotion, such as its id, is kept.
    QTest::newRow("a percent above 100 never runs") << QByteArray(R"({"id":3,"value":150})")
                                                    << QString(defaults).replace(R"("id":0)", R"("id":3)");
    QTest::newRow("a negative percent never runs") << QByteArray(R"({"id":3,"value":"-50"})")
                                                   << QString(defaults).replace(R"("id":0)", R"("id":3)");
    QTest::newRow("a 100 % promotion runs") << QByteArray(R"({"id":3,"value":100})")
                                            << QString(defaults).replace(R"("id":0)", R"("id":3)").replace(R"("value":0.0)", R"("value":100.0)");
    QTest::newRow("an amount beyond the keypad never runs") << QByteArray(R"({"id":3,"discount_type":"amount","value":"1e13"})")
                                                            << QString(defaults).replace(R"("id":0)", R"("id":3)")
                                                                   .replace(R"("discount_type":"percent")", R"("discount_type":"amount")");
    // The limit of 100 holds for percents only; the same 150 as an amount is kept.
    QTest::newRow("a 150 amount is an amount") << QByteArray(R"({"id":3,"discount_type":"amount","value":150})")
                                               << QString(defaults).replace(R"("id":0)", R"("id":3)")
                                                      .replace(R"("discount_type":"percent")", R"("discount_type":"amount")")
                                                      .replace(R"("value":0.0)", R"("value":150.0)");
    // Dropping just the minimum would let the promotion apply to every bill, so the value is set
    // to 0 as well.
    QTest::newRow("a minimum that is no number never runs") << QByteArray(R"({"id":3,"value":10,"min_invoice":"12.345.678"})")
                                                            << QString(defaults).replace(R"("id":0)", R"("id":3)");
    // Null and [] must stay different: without a list a product promotion takes every product,
    // with an empty one it takes none. The tienGiamKm rows rely on this.
    QTest::newRow("empty product list stays a list") << QByteArray(R"({"id":2,"product_ids":[]})")
                                                     << QString(defaults).replace(R"("id":0)", R"("id":2)")
                                                            .replace(R"("product_ids":null)", R"("product_ids":[])");
  }
  void reads() {
    QFETCH(QByteArray, json);
    QFETCH(QString, cache);
    const KhuyenMai k = km(json);
    QCOMPARE(dump(k), cache);
    // Writing and reading again must give an equal promotion, so nothing may be lost or changed on
    // the second pass.
    QCOMPARE(KhuyenMai::tuJson(k.sangJson()), k);
  }

  void unreadablePromotions() {
    // A single unreadable weekday is skipped, but a list field of the wrong type makes the whole
    // promotion unreadable, as does a document that is no object.
    for (const char* bad : {R"({"weekdays":"5"})", R"({"weekdays":{}})", R"({"product_ids":"1"})", "[]", "3"})
      QVERIFY_THROWS_EXCEPTION(LoiDinhDang, km(bad));
    const QString ok = R"([{"id":1,"value":5},{"id":2,"value":6}])";
    QCOMPARE(khuyen_mai::docDsKhuyenMai(ok).size(), 2);
    // This reader answers every failure with an empty list and does not throw. One bad entry costs
    // the whole list: in the last case the valid promotion 1 is lost too.
    for (const char* bad : {"", "x", "{}", "[1]", R"([{"id":1,"value":5},{"weekdays":"5"}])"})
      QVERIFY2(khuyen_mai::docDsKhuyenMai(QString::fromLatin1(bad)).isEmpty(), bad);
    QVERIFY(khuyen_mai::docDsKhuyenMai(std::nullopt).isEmpty());
    // A missing "promotions" key means no promotions, while a key of the wrong type or a bad entry
    // throws.
    QVERIFY(khuyen_mai::tuApi(doc("{}")).isEmpty());
    QVERIFY_THROWS_EXCEPTION(LoiDinhDang, khuyen_mai::tuApi(doc(R"({"promotions":{}})")));
    QVERIFY_THROWS_EXCEPTION(LoiDinhDang, khuyen_mai::tuApi(doc(R"({"promotions":[{"id":1},"x"]})")));
  }

  void dangChay_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QDateTime>("t");
    QTest::addColumn<int>("group");  // -1: no customer group
    QTest::addColumn<bool>("runs");
    // 28 March 2025 is a Friday; summer time starts in the night to Sunday 30 March.
    const QByteArray night = R"({"value":10,"time_from":"22:00","time_to":"02:00","weekdays":[5]})";
    QTest::newRow("Friday night, Saturday 01:30") << night << luc(2025, 3, 29, 1, 30) << -1 << true;
    QTest::newRow("Saturday 22:30") << night << luc(2025, 3, 29, 22, 30) << -1 << false;
    QTest::newRow("Friday 22:30") << night << luc(2025, 3, 28, 22, 30) << -1 << true;
    QTest::newRow("Friday 01:30 is Thursday's night") << night << luc(2025, 3, 28, 1, 30) << -1 << false;
    // The start of a window is included and its end is not, so 02:00 itself is already outside.
    QTest::newRow("02:00 is past the window") << night << luc(2025, 3, 29, 2, 0) << -1 << false;
    QTest::newRow("21:59 is before it") << night << luc(2025, 3, 28, 21, 59) << -1 << false;
    const QByteArray allDay = R"({"value":10,"time_from":"09:00","time_to":"09:00"})";
    QTest::newRow("from equals to: all day") << allDay << luc(2025, 3, 28, 3, 0) << -1 << true;
    // A missing start means from midnight, and a missing end means to the end of the day.
    const QByteArray toOnly = R"({"value":10,"time_to":"11:00"})";
    QTest::newRow("only an end, midnight") << toOnly << luc(2025, 3, 28, 0, 0) << -1 << true;
    QTest::newRow("only an end, 10:59") << toOnly << luc(2025, 3, 28, 10, 59) << -1 << true;
    QTest::newRow("only an end, 11:00") << toOnly << luc(2025, 3, 28, 11, 0) << -1 << false;
    const QByteArray fromOnly = R"({"value":10,"time_from":"18:00"})";
    QTest::newRow("only a start, 17:59") << fromOnly << luc(2025, 3, 28, 17, 59) << -1 << false;
    QTest::newRow("only a start, 23:59") << fromOnly << luc(2025, 3, 28, 23, 59) << -1 << true;
    // Both end dates are inclusive: 31 March runs until 23:59 and stops at 00:00 on 1 April.
    const QByteArray ends = R"({"value":10,"ends_on":"2025-03-31"})";
    QTest::newRow("last day runs") << ends << luc(2025, 3, 31, 23, 59) << -1 << true;
    QTest::newRow("day after the last does not") << ends << luc(2025, 4, 1, 0, 0) << -1 << false;
    const QByteArray starts = R"({"value":10,"starts_on":"2025-03-31"})";
    QTest::newRow("day before the first") << starts << luc(2025, 3, 30, 23, 59) << -1 << false;
    QTest::newRow("first day") << starts << luc(2025, 3, 31, 0, 0) << -1 << true;
    // The date limits follow the day the night began, too: 01:00 on 1 April still counts as 31
    // March.
    const QByteArray endsNight = R"({"value":10,"ends_on":"2025-03-31","time_from":"22:00","time_to":"02:00"})";
    QTest::newRow("last night goes on after midnight") << endsNight << luc(2025, 4, 1, 1, 0) << -1 << true;
    // Weekdays count from Monday as 1 to Sunday as 7.
    const QByteArray weekend = R"({"value":10,"weekdays":[6,7]})";
    QTest::newRow("weekend, Saturday") << weekend << luc(2025, 3, 29, 12, 0) << -1 << true;
    QTest::newRow("weekend, Monday") << weekend << luc(2025, 3, 31, 12, 0) << -1 << false;
    // The night after the 23-hour Sunday still belongs to Sunday, and so does the night after
    // the 25-hour Sunday of 26 October.
    const QByteArray sunday = R"({"value":10,"time_from":"22:00","time_to":"02:00","weekdays":[7]})";
    QTest::newRow("after the short day") << sunday << luc(2025, 3, 31, 1, 30) << -1 << true;
    QTest::newRow("after the long day") << sunday << luc(2025, 10, 27, 1, 30) << -1 << true;
    const QByteArray endsSunday = R"({"value":10,"ends_on":"2025-03-30","time_from":"22:00","time_to":"02:00"})";
    QTest::newRow("last day is the short one") << endsSunday << luc(2025, 3, 31, 1, 30) << -1 << true;
    QTest::newRow("value 0") << QByteArray(R"({"value":0})") << luc(2025, 3, 28, 12, 0) << -1 << false;
    QTest::newRow("negative value") << QByteArray(R"({"value":-5})") << luc(2025, 3, 28, 12, 0) << -1 << false;
    // A promotion tied to a group needs a customer of that group; no customer at all is a
    // mismatch, not a wildcard.
    const QByteArray vip = R"({"value":10,"customer_group_id":3})";
    QTest::newRow("group, no customer") << vip << luc(2025, 3, 28, 12, 0) << -1 << false;
    QTest::newRow("group, another") << vip << luc(2025, 3, 28, 12, 0) << 2 << false;
    QTest::newRow("group, the one") << vip << luc(2025, 3, 28, 12, 0) << 3 << true;
  }
  void dangChay() {
    QFETCH(QByteArray, json);
    QFETCH(QDateTime, t);
    QFETCH(int, group);
    QFETCH(bool, runs);
    // The zone must really have moved the clocks, or the summer-time rows prove nothing.
    QCOMPARE(QDate(2025, 3, 30).startOfDay().secsTo(QDate(2025, 3, 31).startOfDay()), qint64(23 * 3600));
    QCOMPARE(km(json).dangChay(t, group < 0 ? std::nullopt : std::optional<qint64>(group)), runs);
  }

  void tienGiamKm_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("lines");
    QTest::addColumn<double>("base");
    QTest::addColumn<double>("giam");
    // 10 off a base of 7 takes 7, so a discount never makes the bill negative.
    const QByteArray bill10 = R"({"value":10,"discount_type":"amount"})";
    QTest::newRow("amount off the bill capped at the base") << bill10 << "" << 7.0 << 7.0;
    // Half of the line's amount 5 is 2.5. The quantity 3 plays no part in a percent, and the base
    // of 20 is only a cap.
    QTest::newRow("percent of a product line after its discount")
        << QByteArray(R"({"value":50,"apply_to":"product"})") << "1:3:5" << 20.0 << 2.5;
    // 2 a unit for 3 units would be 6, but the line is only worth 5.
    QTest::newRow("amount a unit capped at the line")
        << QByteArray(R"({"value":2,"apply_to":"product","discount_type":"amount"})") << "1:3:5" << 20.0 << 5.0;
    const QByteArray min100 = R"({"value":10,"min_invoice":100})";
    QTest::newRow("minimum met exactly") << min100 << "" << 100.0 << 10.0;
    QTest::newRow("minimum short by 0.0001") << min100 << "" << 99.9999 << 0.0;
    // The minimum is compared at the currency's four decimals: 99.99996 rounds to 100.0000 and
    // meets it, while 99.9999 stays short. The discount 9.999996 is rounded the same way to 10.
    QTest::newRow("minimum short by 0.00004") << min100 << "" << 99.99996 << 10.0;
    QTest::newRow("base 0") << bill10 << "" << 0.0 << 0.0;
    QTest::newRow("negative base") << bill10 << "" << -5.0 << 0.0;
    QTest::newRow("only the listed products")
        << QByteArray(R"({"value":50,"apply_to":"product","product_ids":["1"]})") << "1:1:4;2:1:6" << 10.0 << 2.0;
    QTest::newRow("an empty product list takes none")
        << QByteArray(R"({"value":50,"apply_to":"product","product_ids":[]})") << "1:1:4" << 10.0 << 0.0;
    // The line with quantity 0 and the one with a negative amount add nothing; the third gives 1 ×
    // 2 units = 2.
    QTest::newRow("lines without quantity or amount are skipped")
        << QByteArray(R"({"value":1,"apply_to":"product","discount_type":"amount"})") << "1:0:5;1:2:-1;1:2:4" << 10.0
        << 2.0;
    QTest::newRow("percent above 100 is refused: nothing") << QByteArray(R"({"value":150})") << "" << 8.0 << 0.0;
    // 5 × 2 units is 10, which the line's 20 allows, but the base of 6 cuts the sum to 6.
    QTest::newRow("product sum capped at the base")
        << QByteArray(R"({"value":5,"apply_to":"product","discount_type":"amount"})") << "1:2:20" << 6.0 << 6.0;
    QTest::newRow("rounded") << QByteArray(R"({"value":33.33333})") << "" << 10.0 << 3.3333;
  }
  void tienGiamKm() {
    QFETCH(QByteArray, json);
    QFETCH(QString, lines);
    QFETCH(double, base);
    QFETCH(double, giam);
    QCOMPARE(khuyen_mai::tienGiamKm(km(json), dong(lines), base), giam);
  }

  void choice() {
    const QDateTime t = luc(2025, 3, 28, 12, 0);
    const KhuyenMai a7 = km(R"({"id":7,"value":10,"discount_type":"amount"})");
    const KhuyenMai b3 = km(R"({"id":3,"value":10,"discount_type":"amount"})");
    const KhuyenMai c9 = km(R"({"id":9,"value":10.0001,"discount_type":"amount"})");
    // At noon this one is outside its window. If it counted, its 50 off a base of 100 would beat
    // the others.
    const KhuyenMai late = km(R"({"id":1,"value":50,"time_from":"22:00"})");
    // Falls short of its minimum of 1000 on a base of 100, so it takes nothing off; its id 0 must
    // not win either.
    const KhuyenMai zero = km(R"({"id":0,"value":5,"min_invoice":1000})");
    const auto chon = [&](const QList<KhuyenMai>& ds) {
      const auto r = khuyen_mai::chonKhuyenMai(ds, {}, t, std::nullopt, 100);
      // -1 stands for no choice and cannot be mistaken for the id 0 used above.
      return r ? r->khuyenMai.id : -1;
    };
    // Equal discounts: the smaller id, whatever the order.
    QCOMPARE(chon({a7, b3}), 3);
    QCOMPARE(chon({b3, a7}), 3);
    // 10.0001 against 10.0000 is no tie.
    QCOMPARE(chon({b3, c9, a7}), 9);
    QCOMPARE(chon({c9, b3}), 9);
    // Not running, or nothing off, never counts.
    QCOMPARE(chon({late, zero, a7}), 7);
    QCOMPARE(chon({late, zero}), -1);
    QCOMPARE(chon({}), -1);
    const auto r = khuyen_mai::chonKhuyenMai({c9}, {}, t, std::nullopt, 100);
    QCOMPARE(r->tienGiam, 10.0001);
    // No time means now: a promotion without window or dates runs.
    QCOMPARE(khuyen_mai::chonKhuyenMai({a7}, {}, std::nullopt, std::nullopt, 100)->khuyenMai.id, 7);
  }
};

VP_TEST(KhuyenMaiTest)
#include "khuyen_mai_test.moc"
