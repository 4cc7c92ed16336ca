// The stock cache: its stored form, applying pulls, the not-yet-uploaded count and the
// out-of-stock rule with its message.
#include <QElapsedTimer>
#include <QTest>

#include "order/ton_kho_pos.h"
#include "test_registry.h"

namespace {
// Dereferences the parse result without a test, so the text passed in must be valid JSON.
Json doc(const char* text) { return *doc_json::phanTich(std::string_view(text)); }

// Builds an outbox row from the fields that demChuaLen's cases vary. A null syncedAt stands for a
// row that has not been uploaded yet.
SyncQueueData hoaDon(const char* payload, const char* status, std::optional<qint64> syncedAt) {
  SyncQueueData r;
  r.syncType = "invoice";
  r.payload = payload;
  r.status = status;
  r.syncedAt = syncedAt;
  return r;
}
}  // namespace

// Each slot builds its own cache, so the slots can run in any order. The figures meet in tuChoi:
// the stock on hand, less the count from demChuaLen, less the count from trenBan, is held against
// the quantity asked for.
class TonKhoPosTest : public QObject {
  Q_OBJECT
 private slots:
  // 5 on hand, 2 on a table, 1 in the outbox: 2 remain.
  void viDuConLai() {
    TonKhoPos t;
    t.ds.insert("v1", {5, 0, 0});
    QMap<qint64, QList<CartLine>> ban{{3, {CartLine("p", "v1", "Cake", 2, 1)}}};
    // The start time 0 plays no part here, since the row is still pending. The result is v1 = 1.
    const QMap<QString, double> cho = TonKhoPos::demChuaLen(
        {hoaDon(R"({"status":"final","items":[{"variation_id":"v1","quantity":1}]})", "PENDING", std::nullopt)}, 0);
    const double tren = ton_kho_pos::trenBan(ban, "v1");
    QCOMPARE(tren, 2.0);
    // 5 on hand - 1 not uploaded - 2 on the table = 2.
    QCOMPARE(*t.conLai("v1", cho, tren), 2.0);
    // The first flag says that stock is tracked, the second that selling below stock is allowed.
    // Asking for 1 of the 2 left passes. Asking for 3 is refused, and the answer carries the 2
    // that remain, for the message.
    QVERIFY(!ton_kho_pos::tuChoi(t, true, false, "v1", cho, tren, 1));
    QCOMPARE(ton_kho_pos::tuChoi(t, true, false, "v1", cho, tren, 3), std::optional<double>(2));
    // Allowed below stock, not tracked, or an untracked variation: never refused.
    QVERIFY(!ton_kho_pos::tuChoi(t, true, true, "v1", cho, tren, 3));
    QVERIFY(!ton_kho_pos::tuChoi(t, false, false, "v1", cho, tren, 3));
    // v2 has no entry in ds, so even 99 units pass.
    QVERIFY(!ton_kho_pos::tuChoi(t, true, false, "v2", cho, tren, 99));
  }

  void banDenKhong() {
    TonKhoPos t;
    t.ds.insert("v1", {1, 0, 0});
    QVERIFY(!ton_kho_pos::tuChoi(t, true, false, "v1", {}, 0, 1));
    // With 1 on hand and 1 on a table nothing is left, so one more unit is refused. With 3 on a
    // table the remainder is -2, yet the refusal reports 0.
    QCOMPARE(ton_kho_pos::tuChoi(t, true, false, "v1", {}, 1, 1), std::optional<double>(0));
    QCOMPARE(ton_kho_pos::tuChoi(t, true, false, "v1", {}, 3, 1), std::optional<double>(0));  // negative named 0
    // The remainder is -0.000005, so a strict comparison would refuse even a quantity of 0. The
    // tolerance absorbs such rounding noise.
    QVERIFY(!ton_kho_pos::tuChoi(t, true, false, "v1", {}, 1.000005, 0));  // within 0.00001
  }

  void dongTinhGioKhongTruTon() {
    QMap<qint64, QList<CartLine>> ban{
        {1, {CartLine("p", "v1", "Pool", 4, 1, {.sentQty = CartLine::kSentTinhGio, .gioBatDau = QDateTime::currentDateTime(), .luatGio = LuatGio{}}),
             CartLine("p", "v1", "Pool", 1, 1)}},
        {2, {CartLine("p", "v1", "Pool", 2, 1), CartLine("p", "v2", "X", 7, 1)}}};
    // The timed line's 4 units are skipped although it has the same variation. The plain lines of
    // both tables give 1 + 2 = 3, and v2's 7 stay out.
    QCOMPARE(ton_kho_pos::trenBan(ban, "v1"), 3.0);
  }

  void soTonVaThongDiep() {
    QCOMPARE(ton_kho_pos::soTon(3), QString("3"));
    QCOMPARE(ton_kho_pos::soTon(2.5), QString("2.50"));
    // soTon keeps the sign; raising a negative remainder to 0 is left to tuChoi.
    QCOMPARE(ton_kho_pos::soTon(-1), QString("-1"));
    // The first 21 characters are the first line with its line break, so the wording after it is
    // free to change.
    QCOMPARE(ton_kho_pos::loiHetHang("Cake", 2).left(21), QString("\"Cake\": only 2 left.\n"));
  }

  void apDungKeo() {
    TonKhoPos t;
    t.ds.insert("old", {1, 0, 0});
    // The numeric id 12 must become the text key "12", and "on":0 must drop an entry just as false
    // does. The result is true because the figures changed.
    QVERIFY(t.ap(doc(R"({"ds":[{"v":12,"t":5,"min":2,"max":9},{"v":"old","on":0}],"moc":41,"sig":"stock-5.txt"})"), 1000));
    QCOMPARE(t.ds.size(), 1);
    QCOMPARE(t.ds["12"], (DongTon{5, 2, 9}));
    QCOMPARE(t.moc, 41);
    QCOMPARE(*t.sig, QString("stock-5.txt"));
    QCOMPARE(t.keo, 1000);
    // The same figures again change nothing; "on": false drops one; a full list replaces all.
    QVERIFY(!t.ap(doc(R"({"ds":[{"v":"12","t":5,"min":2,"max":9}]})"), 2000));
    // A pull without "moc" leaves the stored value alone, while the time of the pull moves on even
    // when no figure changed.
    QCOMPARE(t.moc, 41);
    QCOMPARE(t.keo, 2000);
    t.ds.insert("a", {1, 0, 0});
    QVERIFY(t.ap(doc(R"({"ds":[{"v":"a","on":false}]})"), 3000));
    QVERIFY(!t.ds.contains("a"));
    // With "du" set, entries missing from the list go too: "12" disappears without being named.
    QVERIFY(t.ap(doc(R"({"du":true,"ds":[{"v":"b","t":3}]})"), 4000));
    QCOMPARE(t.ds.keys(), QStringList{"b"});
  }

  void luuVaDoc() {
    TonKhoPos t;
    t.ds.insert("v1", {5.5, 1, 10});
    t.ds.insert("v2", {-2, 0, 0});
    t.moc = 77;
    t.sig = "s.txt";
    t.keo = 123456789;
    QCOMPARE(TonKhoPos::tuJson(t.sangJson()), t);
    // A short array is accepted, and the missing minimum and maximum read as 0.
    QCOMPARE(TonKhoPos::tuJson(QString(R"({"ds":{"v":[4]}})")).ds["v"], (DongTon{4, 0, 0}));
    // One bad field rejects the whole text. The result equals a new cache, never a half-filled
    // one.
    for (const char* hong : {"", "  ", "not json", "[]", R"({"moc":"x"})", R"({"ds":{"v":[]}})", R"({"ds":{"v":["a"]}})",
                             R"({"ds":[1]})", R"({"sig":5})"})
      QCOMPARE(TonKhoPos::tuJson(QString(hong)), TonKhoPos());
  }

  // The stock of 200,000 variations is written and read in linear time: near one read and write
  // of the same text as a document (keying each into the ordered map made the write quadratic).
  void luuNhieuTuyenTinh() {
    constexpr int kN = 200'000;
    TonKhoPos t;
    for (int i = 0; i < kN; ++i) t.ds.insert(QString::number(i), {double(i % 7), 0, 3});
    QElapsedTimer c;
    c.start();
    const QString text = t.sangJson();
    const TonKhoPos back = TonKhoPos::tuJson(text);
    const qint64 lam = c.elapsed();
    QCOMPARE(back, t);
    // Pins the stored layout: the field order, an unset sig as null, and figures written as
    // decimals (0.0, not 0).
    QVERIFY(text.startsWith(QStringLiteral(R"({"moc":0,"sig":null,"keo":0,"ds":{"0":[0.0,0.0,3.0],"1":[1.0,)")));
    c.restart();
    // The yardstick is a plain parse and dump of the same text on the same machine. Equal sizes
    // show that the dump did comparable work.
    const std::optional<Json> lai = doc_json::phanTich(std::string_view(text.toStdString()));
    QCOMPARE(lai->dump().size(), std::size_t(text.size()));
    const qint64 motLan = c.elapsed();
    // The limit grows with the measured yardstick, so a slow machine gets more time. The extra
    // 1000 ms keeps a very short yardstick from making the limit too tight.
    QVERIFY2(lam < 20 * motLan + 1000, qPrintable(QStringLiteral("%1 ms against %2 ms").arg(lam).arg(motLan)));
  }

  void demChuaLen() {
    // Without a "status" the items still count; the second item has no quantity.
    const char* p = R"({"items":[{"variation_id":7,"quantity":2},{"variation_id":"8"}]})";
    const QList<SyncQueueData> rows{
        hoaDon(p, "PENDING", std::nullopt),                                      // waiting: counts
        hoaDon(p, "DONE", 5000),                                                  // after the pull's start: counts
        hoaDon(p, "DONE", 1000),                                                  // before it: the back end has it
        hoaDon(R"({"status":"draft","items":[{"variation_id":7,"quantity":9}]})", "PENDING", std::nullopt),
        hoaDon("{broken", "PENDING", std::nullopt)};
    const QMap<QString, double> m = TonKhoPos::demChuaLen(rows, 2000);
    // The pending row gives 2 and the one synced at 5000, after the start of 2000, gives 2 more.
    // The draft's 9 are left out, and the unreadable payload is skipped without spoiling the rest.
    QCOMPARE(m.value("7"), 4.0);
    QCOMPARE(m.value("8"), 0.0);
    // An item without a quantity adds 0 but still gets its key.
    QVERIFY(m.contains("8"));
    QCOMPARE(m.size(), 2);
  }
};

VP_TEST(TonKhoPosTest)
#include "ton_kho_pos_test.moc"
