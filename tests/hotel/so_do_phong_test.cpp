/*
 * Pins down how the hotel's JSON answers become values, room states, floors, folios and cached
 * lists. The first slots test the lenient readers of so_do_phong one value at a time, and the
 * later ones test the types parsed from whole answers, such as OPhong, SoDoPhong and Folio. Two
 * kinds of bad input are kept apart throughout: an odd single value falls back to a default, while
 * a wrong overall shape or money beyond its bound throws LoiDinhDang. Room states and filters work
 * on a parsed OPhong, so their rows start from JSON text as well.
 */
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include "hotel/bang_phong.h"
#include "hotel/phong_khach_san.h"
#include "hotel/so_do_phong.h"
#include "nhat_ky_thu.h"
#include "test_registry.h"

namespace {
Json j(const char* text) { return Json::parse(text); }
}  // namespace

// QtTest runs the private slots; a slot named with the suffix _data only fills the table for the
// slot it is named after, which then runs once per row.
class SoDoPhongTest : public QObject {
  Q_OBJECT
 private slots:
  // The lenient readers, value by value.
  void readers_data() {
    // Each row holds one JSON text, then the results expected of the four readers. The quotes
    // inside a value matter: 12 is a JSON number, "12" with its quotes a JSON string.
    QTest::addColumn<QString>("value");
    QTest::addColumn<qint64>("nguyen");
    QTest::addColumn<qint64>("nguyenMot");
    QTest::addColumn<double>("so");
    QTest::addColumn<QString>("chu");
    QTest::newRow("integer") << "12" << qint64(12) << qint64(12) << 12.0 << "12";
    QTest::newRow("text of an integer") << "\"12\"" << qint64(12) << qint64(12) << 12.0 << "12";
    // A real is no whole number even when its fraction is zero, so both integer readers give 0,
    // while the text reader keeps the ".0".
    QTest::newRow("real 12.0") << "12.0" << qint64(0) << qint64(0) << 12.0 << "12.0";
    QTest::newRow("text 12.5") << "\"12.5\"" << qint64(0) << qint64(0) << 12.5 << "12.5";
    QTest::newRow("letters") << "\"abc\"" << qint64(0) << qint64(0) << 0.0 << "abc";
    // The one row where the two integer readers part: a null gives 1 from nguyenMot, but a value
    // that is there and cannot be read gives 0 from both.
    QTest::newRow("null") << "null" << qint64(0) << qint64(1) << 0.0 << "";
    QTest::newRow("boolean") << "true" << qint64(0) << qint64(0) << 0.0 << "true";
  }
  void readers() {
    QFETCH(QString, value);
    const Json v = Json::parse(value.toStdString());
    // QTEST compares with the column of the given name in the current row, so these names must
    // match those of addColumn.
    QTEST(so_do_phong::nguyen(v), "nguyen");
    QTEST(so_do_phong::nguyenMot(v), "nguyenMot");
    QTEST(so_do_phong::so(v), "so");
    QTEST(so_do_phong::chu(v), "chu");
  }

  void optionalReaders() {
    QVERIFY(!so_do_phong::chuCo(Json()));
    // An empty text counts as absent, but blanks count as text and come back untrimmed.
    QVERIFY(!so_do_phong::chuCo(Json("")));
    QCOMPARE(*so_do_phong::chuCo(Json("  ")), QStringLiteral("  "));
    QVERIFY(!so_do_phong::soCo(Json()));
    QCOMPARE(*so_do_phong::soCo(Json("abc")), 0.0);  // present but unreadable: 0, not none
    QVERIFY(!so_do_phong::nguyenCo(Json()));
    // Only the two objects are kept; the 1 and the "x" are skipped without an error. A value that
    // is not an array at all throws instead.
    QCOMPARE(so_do_phong::ds(j(R"([1, {"a": 1}, "x", {"b": 2}])")).size(), 2);
    QVERIFY_THROWS_EXCEPTION(LoiDinhDang, so_do_phong::ds(Json("rooms")));
  }

  void stayAmounts() {
    const LuotO l = LuotO::tuJson(j(R"({"id": "12", "total": "12.5", "paid": "abc"})"));
    QCOMPARE(l.id, 12);
    QCOMPARE(*l.tong, 12.5);
    QCOMPARE(*l.daThu, 0.0);  // present letters read 0, not none
    // The key is missing, so the amount stays none and can be told from a real 0.
    QVERIFY(!l.conLai);
    // The id follows the strict integer rule: 12.0 reads 0, whereas the text "12" above reads 12.
    QCOMPARE(LuotO::tuJson(j(R"({"id": 12.0})")).id, 0);
  }

  // Status precedence: lock, then stay (overdue by the back end's flag alone), then housekeeping.
  void status_data() {
    QTest::addColumn<QString>("room");
    // The state travels as an int, hence the casts both in the rows and in status().
    QTest::addColumn<int>("state");
    QTest::newRow("hk absent") << R"({"id":1})" << int(TrangThaiPhong::trongSach);
    QTest::newRow("hk empty") << R"({"id":1,"hk":""})" << int(TrangThaiPhong::trongSach);
    QTest::newRow("dirty") << R"({"id":1,"hk":"ban"})" << int(TrangThaiPhong::chuaDon);
    // The lock wins although a guest's stay is present.
    QTest::newRow("locked with a stay") << R"({"id":1,"locked":true,"stay":{"id":5}})" << int(TrangThaiPhong::khoa);
    // Only a JSON boolean locks a room; the text "true" leaves it as if the key were missing.
    QTest::newRow("locked as text") << R"({"id":1,"locked":"true"})" << int(TrangThaiPhong::trongSach);
    QTest::newRow("stay long past due, no flag") << R"({"id":1,"stay":{"id":5,"due_out":"2001-01-01 10:00"}})"
                                                 << int(TrangThaiPhong::coKhach);
    // The stay decides before housekeeping does: the room is dirty, yet its state is quaGio.
    QTest::newRow("overdue stay on a dirty room") << R"({"id":1,"hk":"ban","stay":{"id":5,"overdue":true}})"
                                                  << int(TrangThaiPhong::quaGio);
    QTest::newRow("arrival changes nothing") << R"({"id":1,"hk":"ban","arriving":{"line_id":3}})"
                                             << int(TrangThaiPhong::chuaDon);
    // A malformed stay inside a room counts as no stay, so one odd room does not make the board
    // unreadable.
    QTest::newRow("stay that is not an object") << R"({"id":1,"stay":"x"})" << int(TrangThaiPhong::trongSach);
  }
  void status() {
    QFETCH(QString, room);
    QTEST(int(OPhong::tuJson(Json::parse(room.toStdString())).trangThai()), "state");
  }

  void filters_data() {
    QTest::addColumn<QString>("room");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("passes");
    // Three rooms serve all rows: occupied on time and dirty, occupied and overdue, and vacant
    // with neither a stay nor a housekeeping value.
    const QString dirtyOccupied = R"({"number":"201","hk":"ban","stay":{"id":5,"guest":"An"}})";
    const QString overdue = R"({"number":"202","stay":{"id":6,"overdue":true,"code":"ST-A1"}})";
    const QString vacant = R"({"number":"A12","type":"Deluxe"})";
    // The dirty filter looks at housekeeping rather than at the room's state, which for this room
    // would be that of the stay.
    QTest::newRow("dirty shows an occupied dirty room") << dirtyOccupied << "dirty" << "" << true;
    QTest::newRow("vacant hides it") << dirtyOccupied << "vacant" << "" << false;
    QTest::newRow("occupied takes overdue stays") << overdue << "occupied" << "" << true;
    QTest::newRow("late") << overdue << "late" << "" << true;
    QTest::newRow("late hides a stay on time") << dirtyOccupied << "late" << "" << false;
    QTest::newRow("unknown filter lets all pass") << vacant << "xyz" << "" << true;
    // The search ignores case and matches inside a field: "a1" is found in "A12".
    QTest::newRow("search on the number") << vacant << "all" << "a1" << true;
    // The number 202 has no "a1"; the match comes from the code ST-A1, and the filter must pass as
    // well.
    QTest::newRow("search on the stay code, occupied") << overdue << "occupied" << "a1" << true;
    QTest::newRow("search misses") << dirtyOccupied << "occupied" << "a1" << false;
    QTest::newRow("search on the type") << vacant << "vacant" << "delu" << true;
  }
  void filters() {
    QFETCH(QString, room);
    QFETCH(QString, filter);
    QFETCH(QString, search);
    const OPhong p = OPhong::tuJson(Json::parse(room.toStdString()));
    QTEST(bang_phong::quaLoc(p, search, std::nullopt, filter), "passes");
  }

  void searchFields() {
    OPhong p = OPhong::tuJson(j(R"({"number":"101","arriving":{"guest":"Ba1"}})"));
    // The number 101 holds no letter, so the match must come from the arriving guest "Ba1".
    QVERIFY(p.khop(QStringLiteral("A1")));
    QVERIFY(p.khop(QString()));
    // A single blank is searched for as it stands, not trimmed to an empty search, which would
    // match.
    QVERIFY(!p.khop(QStringLiteral(" ")));
  }

  void floorsInFirstMetOrder() {
    const SoDoPhong b = SoDoPhong::tuJson(
        j(R"({"rooms":[{"id":1,"floor":"2"},{"id":2,"floor":"1"},{"id":3,"floor":"2"},{"id":4,"floor":""}, 5]})"));
    // Five entries give four rooms: the bare 5 is dropped, while the room with an empty floor is
    // kept.
    QCOMPARE(b.dsPhong.size(), 4);
    const auto floors = b.theoTang([](const OPhong&) { return true; });
    // Floors are neither sorted nor split: room 3 joins room 1 under "2" although floor "1" was
    // met in between, and the empty floor forms a group of its own.
    QCOMPARE(floors.size(), 3);
    QCOMPARE(floors[0].first, QStringLiteral("2"));
    QCOMPARE(floors[0].second.size(), 2);
    QCOMPARE(floors[0].second[1].id, 3);
    QCOMPARE(floors[1].first, QStringLiteral("1"));
    QCOMPARE(floors[2].first, QString());
    // A floor none of whose rooms pass is left out; the order follows the rooms that pass.
    const auto some = b.theoTang([](const OPhong& p) { return p.id != 1; });
    // Without room 1 the first room to pass is room 2, so floor "1" now leads and floor "2"
    // follows with room 3.
    QCOMPARE(some[0].first, QStringLiteral("1"));
  }

  void boardShapeFailures() {
    // A key that is present with the wrong shape throws; a missing one does not, as the board
    // below has no "rooms" and still parses.
    QVERIFY_THROWS_EXCEPTION(LoiDinhDang, SoDoPhong::tuJson(j(R"({"rooms":"x"})")));
    QVERIFY_THROWS_EXCEPTION(LoiDinhDang, SoDoPhong::tuJson(j(R"({"counts":[1]})")));
    QVERIFY_THROWS_EXCEPTION(LoiDinhDang, Folio::tuJson(j(R"({"stay":"x"})")));
    const SoDoPhong b = SoDoPhong::tuJson(j(R"({"counts":{"total":"20","occupied":2.0},"can_manage":1})"));
    // Counts use the strict integer rule: "20" gives 20, 2.0 gives 0, and a count that was not
    // sent gives 0. In the same way can_manage must be a boolean, so 1 grants nothing.
    QCOMPARE(b.soDem("total"), 20);
    QCOMPARE(b.soDem("occupied"), 0);
    QCOMPARE(b.soDem("overdue"), 0);
    QVERIFY(!b.quanLy);
  }

  void folio() {
    const Folio f = Folio::tuJson(j(R"({"stay":{"id":"9","people":null,"status":"dang_o"},
        "charges":[{"type":"giam_gia","amount":-50},{"type":"dich_vu","amount":200}],
        "group_discount":{"amount":-10}, "guests":[{"name":"An","doc":null}], "vat":"x"})"));
    QCOMPARE(f.id, 9);
    // A null or missing head count reads 1, but letters read 0, as with nguyenMot.
    QCOMPARE(f.soNguoi, 1);
    QVERIFY(f.dangO());
    // The group discount is added to the discount charges: -50 and -10 make -60. The service
    // charge of 200 stays out of this sum.
    QCOMPARE(f.tongGiam(), -60.0);
    QCOMPARE(f.tongDichVu(), 200.0);
    // A null field reads as empty text but its key stays in the map, which the next line checks.
    QCOMPARE(f.dsKhach[0].value("doc"), QString());
    QVERIFY(f.dsKhach[0].contains("doc"));
    QVERIFY(!f.coVat);
    QCOMPARE(Folio::tuJson(j(R"({"stay":{"people":"abc"}})")).soNguoi, 0);
    QCOMPARE(Folio::tuJson(j("{}")).soNguoi, 1);
  }

  // The money of a bill outside its bound makes the folio unreadable (logged), so that a made-up
  // sum is never shown nor paid: a total or balance that is no number or beyond the keypad's
  // twelve digits, a VAT rate or group percent outside 0 to 100, a negative or huge room rate.
  // A discount charge's price below 0 is a price of the hotel's.
  void folioMoneyOutsideItsBound_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("readable");
    QTest::newRow("a discount's price below 0") << QByteArray(R"({"charges":[{"type":"giam_gia","qty":1,"price":-50,"amount":-50}]})") << true;
    QTest::newRow("balance NaN") << QByteArray(R"({"balance":"NaN"})") << false;
    QTest::newRow("total beyond the keypad") << QByteArray(R"({"total":1e13})") << false;
    // Two points make this no number, so it is refused rather than cut short to 12.345.
    QTest::newRow("total 12.345.678") << QByteArray(R"({"total":"12.345.678"})") << false;
    QTest::newRow("paid Infinity") << QByteArray(R"({"paid":"Infinity"})") << false;
    QTest::newRow("VAT rate 150") << QByteArray(R"({"vat":{"on":true,"rate":150,"amount":1}})") << false;
    QTest::newRow("group percent -5") << QByteArray(R"({"group_discount":{"rate":-5,"amount":-1}})") << false;
    QTest::newRow("room rate below 0") << QByteArray(R"({"room_lines":[{"desc":"Night","qty":1,"price":-500000,"amount":-500000}]})") << false;
    // The quantity has a bound of its own: the line is refused although its amount is only 1.
    QTest::newRow("nights beyond the keypad") << QByteArray(R"({"room_lines":[{"desc":"Night","qty":1e6,"price":1,"amount":1}]})") << false;
    QTest::newRow("daily rate NaN") << QByteArray(R"({"early":{"applies":true,"daily_rate":"NaN"}})") << false;
    // The kind decides the bound: 150 is refused as a percent, and accepted as an amount in the
    // next row.
    QTest::newRow("an early percent of 150") << QByteArray(R"({"early":{"set":{"kind":"pt","value":150}}})") << false;
    QTest::newRow("an early amount of 150") << QByteArray(R"({"early":{"set":{"kind":"tien","value":150}}})") << true;
    // The bound holds for the size of a number whatever its sign.
    QTest::newRow("a payment beyond the keypad") << QByteArray(R"({"payments":[{"amount":-1e13}]})") << false;
  }
  void folioMoneyOutsideItsBound() {
    QFETCH(QByteArray, json);
    QFETCH(bool, readable);
    NhatKyThu log;
    if (readable) {
      (void)Folio::tuJson(j(json.constData()));
      // Parsing without a throw is not enough: a value quietly replaced by 0 would leave a
      // "refused" entry in the log.
      QVERIFY2(!log.chu().contains("refused"), qPrintable(log.chu()));
    } else {
      QVERIFY_THROWS_EXCEPTION(LoiDinhDang, Folio::tuJson(j(json.constData())));
      QVERIFY2(log.chu().contains("hotel: "), qPrintable(log.chu()));
    }
  }

  // The lenient reader keeps its fallback of 0 beyond the bound, and names the value.
  void lenientReaderBound() {
    NhatKyThu log;
    QCOMPARE(so_do_phong::so(Json(1e13)), 0.0);
    QCOMPARE(so_do_phong::so(Json("NaN")), 0.0);
    // Twelve nines are the largest size accepted, here on the negative side.
    QCOMPARE(so_do_phong::so(Json(-999999999999.0)), -999999999999.0);
    QVERIFY2(log.chu().contains("hotel: value 1e+13 refused") && log.chu().contains(R"(hotel: value "NaN" refused)"), qPrintable(log.chu()));
  }

  void methods() {
    // A null and an empty list both give the built-in methods. A list with entries replaces them,
    // and an entry without a name keeps an empty one.
    QCOMPARE(so_do_phong::dsPhuongThuc(Json()).size(), 4);
    QCOMPARE(so_do_phong::dsPhuongThuc(Json::array()).first().ma, QStringLiteral("cash"));
    const QList<PhuongThuc> one = so_do_phong::dsPhuongThuc(j(R"([{"key":"qr"}])"));
    QCOMPARE(one.size(), 1);
    QCOMPARE(one[0].ma, QStringLiteral("qr"));
    QCOMPARE(one[0].ten, QString());
  }

  void serverTimes() {
    const auto t = so_do_phong::gioMayChu(QStringLiteral("2024-05-01 14:30"));
    QVERIFY(t);
    // A time without a zone is taken as local time; a trailing Z, as checked below, makes it UTC.
    QCOMPARE(t->timeSpec(), Qt::LocalTime);
    QCOMPARE(t->date(), QDate(2024, 5, 1));
    QCOMPARE(t->time(), QTime(14, 30));
    QCOMPARE(so_do_phong::gioMayChu(QStringLiteral("2024-05-01 14:30:15"))->time(), QTime(14, 30, 15));
    QCOMPARE(so_do_phong::gioMayChu(QStringLiteral("2024-05-01T14:30:00Z"))->timeSpec(), Qt::UTC);
    QVERIFY(!so_do_phong::gioMayChu(QString()));
    QVERIFY(!so_do_phong::gioMayChu(QStringLiteral("soon")));
    QVERIFY(!so_do_phong::gioMayChu(std::nullopt));
  }

  void requestIds() {
    // The form of a random (version 4) UUID in lower case and without braces: the third group
    // starts with 4, the fourth with 8, 9, a or b.
    static const QRegularExpression form(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
      const QString id = so_do_phong::maYeuCau();
      QVERIFY2(form.match(id).hasMatch(), qPrintable(id));
      seen.insert(id);
    }
    QCOMPARE(seen.size(), 200);
  }

  // The options cache's age rule, in microseconds: 10 minutes exactly is stale.
  void optionsFreshness() {
    // One instant serves both checks, so the clock running on between them cannot move an age
    // across the limit: 599 seconds is fresh, 600 is stale.
    const QDateTime now = QDateTime::currentDateTime();
    QVERIFY(nho_ks::conMoi({Json::object(), now.addSecs(-599)}, now));
    QVERIFY(!nho_ks::conMoi({Json::object(), now.addSecs(-600)}, now));
  }
};
VP_TEST(SoDoPhongTest)

class PhongDangOTest : public QObject {
  Q_OBJECT
 private slots:
  void fromAnswer() {
    const DsPhongDangO d = DsPhongDangO::tuApi(
        j(R"({"hotel":true,"rooms":[{"stay_id":12,"code":"S12","room":"101","guest":"An"},{"stay_id":"abc"},5,
              {"stay_id":"13","room":102},{"stay_id":12.0}]})"),
        QDateTime::currentDateTime());
    QVERIFY(d.hotel);
    // Of five entries only stay ids 12 and "13" are whole numbers. "abc", the bare 5 and 12.0 are
    // dropped, since a room without a usable stay id cannot be kept.
    QCOMPARE(d.rooms.size(), 2);
    QCOMPARE(d.rooms[0].stayId, 12);
    QCOMPARE(d.rooms[0].room, QStringLiteral("101"));
    QCOMPARE(d.rooms[1].stayId, 13);
    QCOMPARE(d.rooms[1].room, QStringLiteral("102"));
    // Only the boolean true marks a hotel, not the text.
    QVERIFY(!DsPhongDangO::tuApi(j(R"({"hotel":"true"})"), {}).hotel);
    QVERIFY(DsPhongDangO::tuApi(j("{}"), {}).rooms.isEmpty());
    QVERIFY_THROWS_EXCEPTION(LoiDinhDang, DsPhongDangO::tuApi(j(R"({"rooms":{}})"), {}));
  }

  void labels() {
    QCOMPARE(DsPhongDangO::khoa(7), QStringLiteral("ks_dang_o_7"));
    // No store id shares the key of id 0.
    QCOMPARE(DsPhongDangO::khoa(std::nullopt), QStringLiteral("ks_dang_o_0"));
  }

  void cacheRoundTrip() {
    DsPhongDangO d;
    d.hotel = true;
    d.rooms = {{12, "S12", "101", "An"}, {14, "S14", "103", ""}};
    // The milliseconds are set so that the comparison below fails if the stored text drops them.
    d.at = QDateTime(QDate(2026, 3, 4), QTime(9, 8, 7, 654));
    const QString text = d.maHoa();
    QVERIFY(text.contains(QStringLiteral("\"at\":\"2026-03-04T09:08:07.654\"")));
    // The text keeps the order in which the keys were written; sorted keys would put "at" first.
    QVERIFY(text.startsWith(QStringLiteral("{\"hotel\":true,\"rooms\":[{\"stay_id\":12,\"code\":\"S12\"")));
    const std::optional<DsPhongDangO> back = DsPhongDangO::giaiMa(text);
    QVERIFY(back);
    QCOMPARE(back->hotel, true);
    QCOMPARE(back->rooms, d.rooms);
    QCOMPARE(back->at, d.at);
    // No time: the start of the epoch, so the payment dialog warns of a very old list.
    const std::optional<DsPhongDangO> old = DsPhongDangO::giaiMa(QStringLiteral(R"({"hotel":true,"rooms":[]})"));
    QVERIFY(old);
    QCOMPARE(old->at.toMSecsSinceEpoch(), 0);
    QVERIFY(old->phutCu(QDateTime::currentDateTime()) > 1'000'000);
    // Unlike tuApi, which throws on a bad shape, giaiMa answers none for broken text, a list at
    // the top, bad rooms or no text at all.
    QVERIFY(!DsPhongDangO::giaiMa(QStringLiteral("not json")));
    QVERIFY(!DsPhongDangO::giaiMa(QStringLiteral("[1]")));
    QVERIFY(!DsPhongDangO::giaiMa(QStringLiteral(R"({"rooms":"x"})")));
    QVERIFY(!DsPhongDangO::giaiMa(std::nullopt));
  }
};
VP_TEST(PhongDangOTest)
#include "so_do_phong_test.moc"
