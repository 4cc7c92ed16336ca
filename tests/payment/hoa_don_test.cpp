// The invoice record, byte for byte: key order, reals against whole numbers, the payment lines
// of each kind of payer, conversion into a second currency and the ids kept as text.
#include <QTest>

#include "base/money.h"
#include "payment/hoa_don.h"
#include "payment/hop_thanh_toan_state.h"
#include "payment/thanh_toan.h"
#include "payment/thu_ban.h"
#include "services/ty_gia.h"
#include "test_registry.h"

namespace {

// Sets the three totals to the same amount and leaves the other parts of the bill at their
// defaults, which the records built from it show as a surcharge and a tax of 0.0. A test with a
// promotion, tax or points has to set each part itself, because nothing is worked out here.
TongDon tong(double total) {
  TongDon t;
  t.subtotal = total;
  t.tongTruocDiem = total;
  t.total = total;
  return t;
}

// A table of one line, store 12, terminal 3, table 5, paid in cash in the base currency.
DauVaoHoaDon mau(double total) {
  // The base case that the tests change one part at a time. Its parts agree with each other: two
  // units at half the total add up to the total, and the one payer's share is the whole of it. A
  // test that changes the number of payers must change ketQua and phan together, since taoHoaDon
  // throws when their counts differ.
  DauVaoHoaDon v;
  v.soHoaDon = QStringLiteral("BL.250305.12.3.00007");
  v.luc = QDateTime(QDate(2025, 3, 5), QTime(14, 30, 5));
  v.locationId = 101;
  v.franchiseId = 12;
  v.soBan = 5;
  v.orderCode = QStringLiteral("DH.250305.12.3.00003");
  // Quantity 2 at total / 2, so mau(7) gives 2 × 3.5 and a line_net of 7.0.
  v.lines = {CartLine("12", "34", "Coffee", 2, total / 2)};
  v.tong = tong(total);
  v.ketQua = {KetQuaTra{.cach = "cash", .tienTe = "USD", .tienNhan = total, .tienThoi = 0}};
  v.phan = {total};
  return v;
}

// Dumps without spaces and keeps the order of the keys, so a comparison with this text also fails
// on a moved key or on 7 written for 7.0.
QString text(const DauVaoHoaDon& v) { return QString::fromStdString(hoa_don::taoHoaDon(v).dump()); }

// The opening keys shared by the expected records. It ends in a comma and goes on with
// customer_name. It holds the codes, time and table set in mau, so a test that changes one of
// those has to spell out its whole record.
const QString kDau = R"({"invoice_code":"BL.250305.12.3.00007","location_id":101,"status":"final","franchise_id":12,)"
                     R"("order_code":"DH.250305.12.3.00003","transaction_date":"2025-03-05 14:30:05","table_name":"Table 5",)";

}  // namespace

// These tests fill the input of a sale by hand, build the invoice from it and compare the JSON
// text or single keys of it. The rates and the base currency are static state of TyGia that the
// builder reads while it writes payment lines, so a test that needs other rates puts them in force
// before it builds. Shares and results of the payers are matched by position, and several tests
// get the shares from the same splitting functions whose amounts they check.
class HoaDonTest : public QObject {
  Q_OBJECT
 private slots:
  // Runs before each test and each data row, so rates put in force by one do not reach the next.
  // The default rates have USD as the base and 4000 KHR to the dollar, which the expected lines
  // below rely on.
  void init() { TyGia::veMacDinh(); }
  // The rates outlive this class, so the defaults are put back after its last test.
  void cleanupTestCase() { TyGia::veMacDinh(); }

  // On credit the debtor takes the place of the customer: Tran Khoa and 7 are written, not Walk-in
  // and 3. No money is taken, so payments is an empty list rather than a line of 0.
  void onCredit() {
    DauVaoHoaDon v = mau(7);
    v.customerName = QStringLiteral("Walk-in");
    v.khachId = QStringLiteral("3");
    v.ketQua = {KetQuaTra{.cach = "credit", .tienTe = "USD", .khachNo = KhachNo{"7", "Tran Khoa"}}};
    QCOMPARE(text(v), kDau + R"("customer_name":"Tran Khoa","contact_id":7,"on_credit":true,"order_note":null,)"
                             R"("surcharge":0.0,"final_total":7.0,"total_before_tax":7.0,"tax_amount":0.0,)"
                             R"("items":[{"product_id":12,"variation_id":34,"quantity":2,"unit_price":3.5,)"
                             R"("unit_price_inc_tax":3.5,"item_tax":0,"tax_id":null,"label":"Coffee","line_discount":0.0,"line_net":7.0}],"payments":[]})");
    // With a deposit used, that is the only payment line.
    v.coc = CocBan{"cash", 41, "C-41", 5};
    // The deposit held and the part of it used are separate inputs. Here 5 of 5 is used, so the
    // line has no change key.
    v.cocDung = 5;
    QVERIFY(text(v).endsWith(R"("payments":[{"method":"deposit","deposit_id":41,"amount":5.0,"currency":"USD"}]})"));
  }

  // The sale's time as Qt's own "yyyy-MM-dd HH:mm:ss" writes it; a year of another width and an
  // invalid time too.
  void timeAsQtWritesIt_data() {
    // The expected text comes from Qt at run time, so the rows hold only times. They aim at the
    // edges of the format: milliseconds, which must be dropped and not rounded up into the next
    // second or year, and years that are not four digits wide.
    QTest::addColumn<QDateTime>("luc");
    QTest::newRow("afternoon") << QDateTime(QDate(2026, 12, 25), QTime(14, 7, 9, 45));
    QTest::newRow("midnight") << QDateTime(QDate(2025, 1, 1), QTime(0, 0, 0, 0));
    QTest::newRow("last second of a year") << QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999));
    QTest::newRow("year 1000") << QDateTime(QDate(1000, 3, 4), QTime(5, 6, 7, 8));
    QTest::newRow("year 999") << QDateTime(QDate(999, 3, 4), QTime(5, 6, 7, 8));
    QTest::newRow("year 12000") << QDateTime(QDate(12000, 3, 4), QTime(5, 6, 7, 8));
    QTest::newRow("in UTC") << QDateTime(QDate(2025, 6, 30), QTime(23, 30, 1), Qt::UTC);
    // Qt writes an invalid time as an empty text, so the key must hold "" here. A null would make
    // the read as a string throw.
    QTest::newRow("invalid") << QDateTime();
  }
  void timeAsQtWritesIt() {
    QFETCH(QDateTime, luc);
    DauVaoHoaDon v = mau(7);
    v.luc = luc;
    QCOMPARE(QString::fromStdString(hoa_don::taoHoaDon(v)["transaction_date"].get<std::string>()),
             luc.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
  }

  // A deposit of 60 against a bill of 50: 50 is used, 10 goes back, and duTra says that no payer
  // has to add anything. The 10 appears as change on the deposit line.
  void depositOnly() {
    DauVaoHoaDon v = mau(50);
    const thanh_toan::PhanCoc coc = thanh_toan::apCoc(50, 60);
    QCOMPARE(coc.dung, 50.0);
    QCOMPARE(coc.thoi, 10.0);
    QVERIFY(coc.duTra());
    v.customerName = QStringLiteral("Walk-in");
    v.khachId = QStringLiteral("KH-9");
    v.note = QStringLiteral("birthday");
    v.coc = CocBan{"bank_transfer", 41, "C-41", 60};
    v.cocDung = coc.dung;
    // The deposit sale still has one result with one share, of 0, because the two lists must
    // match. That result adds no payment line of its own beside the deposit's.
    v.ketQua = {KetQuaTra{.cach = "deposit", .tienTe = "USD", .inHoaDon = true}};
    v.phan = {0};
    QCOMPARE(text(v), kDau + R"("customer_name":"Walk-in","contact_id":"KH-9","order_note":"birthday",)"
                             R"("surcharge":0.0,"final_total":50.0,"total_before_tax":50.0,"tax_amount":0.0,)"
                             R"("items":[{"product_id":12,"variation_id":34,"quantity":2,"unit_price":25.0,)"
                             R"("unit_price_inc_tax":25.0,"item_tax":0,"tax_id":null,"label":"Coffee","line_discount":0.0,"line_net":50.0}],)"
                             R"("payments":[{"method":"deposit","deposit_id":41,"amount":50.0,"currency":"USD","change":10.0}]})");
  }

  // The deposit comes off before the split: 100 - 30 leaves 70 for three guests. Its line comes
  // first and has no guest number, as it belongs to the table, and the payers are numbered from 1
  // in the order of the lists.
  void splitWithDeposit() {
    DauVaoHoaDon v = mau(100);
    const thanh_toan::PhanCoc coc = thanh_toan::apCoc(100, 30);
    QCOMPARE(coc.conLai, 70.0);
    v.coc = CocBan{"cash", 8, "C-8", 30};
    v.cocDung = coc.dung;
    v.phan = thanh_toan::chiaDeuTien(3, coc.conLai);
    // 70 / 3 is not whole in cents. The cent left over goes to the first share, so 23.34 + 23.33 +
    // 23.33 is exactly 70.
    QCOMPARE(v.phan, QList<double>({23.34, 23.33, 23.33}));
    // Received and returned amounts are in each payer's own currency, while the shares are in the
    // base. For the third guest 23.33 × 4000 = 93,320 KHR, and 100,000 - 93,320 = 6,680 goes back.
    v.ketQua = {KetQuaTra{.cach = "cash", .tienTe = "USD", .tienNhan = 25, .tienThoi = 1.66},
                KetQuaTra{.cach = "bank_transfer", .tienTe = "USD", .tienNhan = 23.33},
                KetQuaTra{.cach = "cash", .tienTe = "KHR", .tienNhan = 100000, .tienThoi = 6680}};
    QCOMPARE(text(v), kDau + R"("customer_name":null,"order_note":null,)"
                             R"("surcharge":0.0,"final_total":100.0,"total_before_tax":100.0,"tax_amount":0.0,)"
                             R"("items":[{"product_id":12,"variation_id":34,"quantity":2,"unit_price":50.0,)"
                             R"("unit_price_inc_tax":50.0,"item_tax":0,"tax_id":null,"label":"Coffee","line_discount":0.0,"line_net":100.0}],)"
                             R"("payments":[{"method":"deposit","deposit_id":8,"amount":30.0,"currency":"USD"},)"
                             R"({"method":"cash","currency":"USD","amount":23.34,"guest":1,"tendered":25.0,"change":1.66},)"
                             R"({"method":"bank_transfer","currency":"USD","amount":23.33,"guest":2,"tendered":23.33,"change":0.0},)"
                             R"({"method":"cash","currency":"KHR","amount":93320.0,"rate":4000.0,"guest":3,"tendered":100000.0,"change":6680.0}]})");
  }

  // Each step puts a table of rates in force or keeps the one before it, so the order of the steps
  // matters: the EUR line still runs under the table with only MYR in it.
  void secondCurrency() {
    QVERIFY(TyGia::tuApi(Json::parse(R"({"base":"USD","rates":[{"from":"USD","to":"MYR","rate":4.1}]})")));
    DauVaoHoaDon v = mau(20);
    // The share of 20 at 4.1 is 82 MYR, and 100 received leaves 18 to return.
    v.ketQua = {KetQuaTra{.cach = "cash", .tienTe = "MYR", .tienNhan = 100, .tienThoi = 18}};
    // What the payer tendered and got back, in the currency paid.
    QVERIFY(text(v).endsWith(R"("payments":[{"method":"cash","currency":"MYR","amount":82.0,"rate":4.1,"tendered":100.0,"change":18.0}]})"));
    // A currency without a known rate is taken at 1, and still says so.
    v.ketQua = {KetQuaTra{.cach = "cash", .tienTe = "EUR", .tienNhan = 20}};
    QVERIFY(text(v).endsWith(R"("payments":[{"method":"cash","currency":"EUR","amount":20.0,"rate":1.0,"tendered":20.0,"change":0.0}]})"));
    // The base currency itself carries no rate, whatever it is.
    QVERIFY(TyGia::tuApi(Json::parse(R"({"base":"VND","rates":[{"from":"USD","to":"VND","rate":25400}]})")));
    v.ketQua = {KetQuaTra{.cach = "cash", .tienTe = "VND"}};
    // No received amount was given, so the line has neither tendered nor change. The EUR line
    // above gave only what was received and is written with a change of 0.0.
    QVERIFY(text(v).endsWith(R"("payments":[{"method":"cash","currency":"VND","amount":20.0}]})"));
    // A share paid in dollars is the dollars taken, at the cent: 25,400 đồng is 1.00 USD, and 20
    // đồng less than a cent, so none (the store's rate kept).
    v = mau(25400);
    v.ketQua = {KetQuaTra{.cach = "cash", .tienTe = "USD"}};
    QCOMPARE(hoa_don::taoHoaDon(v)["payments"][0]["amount"], Json(1.0));
    v = mau(20);
    v.ketQua = {KetQuaTra{.cach = "cash", .tienTe = "USD"}};
    const Json l = hoa_don::taoHoaDon(v)["payments"][0];
    QCOMPARE(l["amount"], Json(0.0));
    // With an amount of 0 no rate could lead back to the 20 đồng, so the line keeps the rate in
    // force.
    QCOMPARE(l["rate"].get<double>(), *TyGia::cua("USD"));
  }

  // A payment in a second currency gives its base amount back: amount / rate is the payer's share
  // to 4 decimals, as the back end books it (84,998 became 84,998.73 with the rate cut to 8
  // decimals), with every rate of the demo store and any bill.
  void secondCurrencyGivesTheBaseAmountBack_data() {
    // Two currencies by six shares. They run from 2 đồng, which is nothing at the cent, through a
    // share with four decimals, to one of twelve digits, where a small error in the rate shows
    // most.
    QTest::addColumn<QString>("tienTe");
    QTest::addColumn<double>("share");
    for (const char* c : {"USD", "KHR"})
      for (double share : {84998.0, 125000.0, 10000000.0, 2.0, 33333.3333, 999999999999.0})
        QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(c).arg(share, 0, 'f', 4))) << QString(c) << share;
  }
  void secondCurrencyGivesTheBaseAmountBack() {
    QFETCH(QString, tienTe);
    QFETCH(double, share);
    // The rates come as foreign to base, while cua gives the factor from base to foreign, so 25400
    // is used as 1 / 25400 for the dollar.
    QVERIFY(TyGia::tuApi(Json::parse(R"({"base":"VND","rates":[{"from":"USD","to":"VND","rate":25400},{"from":"KHR","to":"VND","rate":6.2}]})")));
    for (const QString& cach : {QStringLiteral("cash"), QStringLiteral("bank_transfer")}) {
      // dongTra returns a list, since one payer can give two lines. Cash and transfer give one, so
      // the first is read.
      const Json line = hoa_don::dongTra(KetQuaTra{.cach = cach, .tienTe = tienTe, .tienNhan = share}, share)[0];
      QCOMPARE(line["currency"], Json(tienTe.toStdString()));
      const double amount = line["amount"].get<double>(), rate = line["rate"].get<double>();
      // What was taken: the amount at the decimals of its currency.
      QCOMPARE(amount, TyGia::tron(tienTe, lamTron4(share * *TyGia::cua(tienTe))));
      // 84,998 đồng is about 3.3464 USD, and no whole number of cents times 25,400 gives 84,998.
      // The rate written on the line therefore has to fit the rounded amount, not just repeat the
      // store's. A share that rounds to 0, such as 2 đồng in dollars, is left out because nothing
      // could be recovered from it.
      if (amount != 0) QCOMPARE(lamTron4(amount / rate), share);
    }
    // The store's rate itself wherever it gives the share back (KHR at 6.2: 84,998 is
    // 13,709.3548 KHR, and 13,709.3548 × 6.2 rounds to 84,998).
    const Json line = hoa_don::dongTra(KetQuaTra{.cach = "cash", .tienTe = tienTe}, share)[0];
    const double r = *TyGia::cua(tienTe);
    // The store's rate is demanded only where it already leads back to the share. Elsewhere the
    // line may carry another one, and the check in the loop covers it.
    if (lamTron4(line["amount"].get<double>() / r) == share) QCOMPARE(line["rate"].get<double>(), r);
  }

  // The two ids of a line are judged separately, so one can be a number while the other stays
  // text. The prices 4 and 6 add up to the bill of 10, which keeps each line_net equal to its
  // price.
  void idsStayTextUnlessWhole() {
    DauVaoHoaDon v = mau(10);
    v.lines = {CartLine("P12", "12", "Tea", 1, 4), CartLine("12", "V-1", "Cake", 1, 6)};
    const Json items = hoa_don::taoHoaDon(v)["items"];
    QCOMPARE(QString::fromStdString(items.dump()),
             QStringLiteral(R"([{"product_id":"P12","variation_id":12,"quantity":1,"unit_price":4.0,"unit_price_inc_tax":4.0,)"
                            R"("item_tax":0,"tax_id":null,"label":"Tea","line_discount":0.0,"line_net":4.0},{"product_id":12,"variation_id":"V-1","quantity":1,)"
                            R"("unit_price":6.0,"unit_price_inc_tax":6.0,"item_tax":0,"tax_id":null,"label":"Cake","line_discount":0.0,"line_net":6.0}])"));
  }

  // An id becomes a number only if that number is written back as the very same text. "012", "+3",
  // " 12" and "-0" would each lose a character, so they stay text and still match the id they came
  // from.
  void idForms_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("json");
    QTest::newRow("whole") << "12" << "12";
    QTest::newRow("negative") << "-3" << "-3";
    QTest::newRow("zero") << "0" << "0";
    QTest::newRow("letter first") << "P12" << R"("P12")";
    QTest::newRow("leading zero") << "012" << R"("012")";
    QTest::newRow("plus sign") << "+3" << R"("+3")";
    QTest::newRow("blank") << " 12" << R"(" 12")";
    QTest::newRow("minus zero") << "-0" << R"("-0")";
    // One above the largest qint64. It stays text, while the largest itself is still a number.
    QTest::newRow("beyond 64 bits") << "9223372036854775808" << R"("9223372036854775808")";
    QTest::newRow("largest") << "9223372036854775807" << "9223372036854775807";
    QTest::newRow("empty") << "" << R"("")";
  }
  void idForms() {
    QFETCH(QString, id);
    QFETCH(QString, json);
    QCOMPARE(QString::fromStdString(hoa_don::maSo(id).dump()), json);
  }

  // Missing values are written in two ways: contact_id and on_credit are left out altogether,
  // while customer_name stays as a key with null. A reader of the record can tell these apart, so
  // neither form may replace the other.
  void noContactId() {
    DauVaoHoaDon v = mau(10);
    Json o = hoa_don::taoHoaDon(v);
    QVERIFY(!o.contains("contact_id"));
    QVERIFY(o["customer_name"].is_null());
    v.customerName = QStringLiteral("Table guest");
    v.khachId = QString();  // an empty id is no id
    o = hoa_don::taoHoaDon(v);
    QVERIFY(!o.contains("contact_id"));
    QCOMPARE(o["customer_name"], "Table guest");
    QVERIFY(!o.contains("on_credit"));
  }

  // The amounts follow from each other: 2 × 12 + 16 = 40, less the promotion of 2, plus 1.5
  // surcharge and 0.5 tax is 40 before points, and 1 paid in points leaves 39. total_before_tax is
  // 40 - 0.5 = 39.5, so it is taken before the points. The line nets are 24 and 16 times 39 / 40,
  // that is 23.4 and 15.6, and together make 39.
  void prepaidRoomPromotionPointsAndTimedLine() {
    DauVaoHoaDon v = mau(40);
    // Without a franchise or an order code the keys stay in the record with null.
    v.franchiseId.reset();
    v.orderCode.reset();
    LuatGio gio;
    gio.t = QStringLiteral("hour");
    // 12:40 to 14:25 is 105 minutes, written as 1h45′. The note adds the quantity and the unit of
    // the rule, "2 × hour", while the label carries only the times and the length.
    CartLine pool("61", "99", "Pool table", 2, 12,
                  {.gioBatDau = QDateTime(QDate(2025, 3, 5), QTime(12, 40)),
                   .gioKetThuc = QDateTime(QDate(2025, 3, 5), QTime(14, 25)),
                   .luatGio = gio});
    v.lines = {pool, CartLine("1", "1", "Coffee", 1, 16)};
    v.tong.subtotal = 40;
    KhuyenMai km;
    km.id = 3;
    km.name = QStringLiteral("Coffee: 5,000 off a cup");
    v.tong.kmBan = KetQuaKm{km, 2};
    v.tong.giamKm = 2;
    v.tong.reduction = 2;
    v.tong.surchargeVal = 1.5;
    v.tong.vatVal = 0.5;
    v.tong.tongTruocDiem = 40;
    v.tong.total = 39;
    v.diem = DiemDoi{100, "pt-1", 1};
    v.phan = thanh_toan::chiaDeuTien(2, 39);
    // Each share is 39 / 2 = 19.5. The card pays 15 of the first, so a cash line of 4.5 follows
    // under the same guest number. The second guest's whole share goes to the room on one line.
    v.ketQua = {KetQuaTra{.cach = "prepaid", .tienTe = "USD",
                          .truThe = KetQuaTruThe{.maGiaoDich = 5501, .maThe = "CARD778812", .tienTru = 15, .soDu = 5}},
                KetQuaTra{.cach = "room_charge", .tienTe = "USD", .phong = PhongDangO{88, "ST-88", "204", "Ms Lan"}}};
    const QString expected =
        R"({"invoice_code":"BL.250305.12.3.00007","location_id":101,"status":"final","franchise_id":null,)"
        R"("order_code":null,"transaction_date":"2025-03-05 14:30:05","table_name":"Table 5",)"
        R"("customer_name":null,"order_note":null,"surcharge":1.5,"final_total":39.0,"total_before_tax":39.5,)"
        R"("tax_amount":0.5,"promotion":{"id":3,"name":"Coffee: 5,000 off a cup","amount":2.0},)"
        R"("points":{"req_id":"pt-1","points":100,"amount":1.0},)"
        R"("items":[{"product_id":61,"variation_id":99,"quantity":2,"unit_price":12.0,"unit_price_inc_tax":12.0,)"
        R"("item_tax":0,"tax_id":null,"note":"12:40–14:25 · 1h45′ · 2 × hour",)" R"x("label":"Pool table (12:40–14:25 · 1h45′)",)x"
        R"("line_discount":0.0,"line_net":23.4},)"
        R"({"product_id":1,"variation_id":1,"quantity":1,"unit_price":16.0,"unit_price_inc_tax":16.0,"item_tax":0,"tax_id":null,)"
        R"("label":"Coffee","line_discount":0.0,"line_net":15.6}],)"
        R"("payments":[{"method":"prepaid","currency":"USD","amount":15.0,"prepaid_txn_id":5501,"card_code":"CARD778812",)"
        R"("holder":"","balance":5.0,"guest":1},)"
        R"({"method":"cash","currency":"USD","amount":4.5,"guest":1},)"
        R"({"method":"room_charge","currency":"USD","amount":19.5,"stay_id":88,"stay_code":"ST-88","room_label":"Room 204 · Ms Lan",)"
        R"("guest":2}]})";
    QCOMPARE(text(v), expected);
    // The record above keeps the full card code. maChe is the form for display, with stars before
    // the last four characters.
    QCOMPARE(v.ketQua[0].truThe->maChe(), QStringLiteral("****8812"));
    QCOMPARE(v.ketQua[1].phong->nhan(), QStringLiteral("Room 204 · Ms Lan"));
  }

  // The card's charge is written in the base currency even though the payer's currency is KHR. The
  // share is 0.00004 above the charge, too little to count, so no cash line follows.
  void prepaidCoveringTheShare() {
    KetQuaTra kq{.cach = "prepaid", .tienTe = "KHR", .truThe = KetQuaTruThe{.maGiaoDich = 9, .maThe = "AB12", .tienTru = 20}};
    QCOMPARE(QString::fromStdString(hoa_don::dongTra(kq, 20.00004).dump()),
             QStringLiteral(R"([{"method":"prepaid","currency":"USD","amount":20.0,"prepaid_txn_id":9,"card_code":"AB12",)"
                            R"("holder":"","balance":0.0}])"));
    // A code of four characters has nothing before its last four, so it comes back without stars.
    QCOMPARE(kq.truThe->maChe(), QStringLiteral("AB12"));
    // The cash rest of a share above the card's charge is converted like any line.
    QCOMPARE(QString::fromStdString(hoa_don::dongTra(kq, 25)[1].dump()),
             QStringLiteral(R"({"method":"cash","currency":"KHR","amount":20000.0,"rate":4000.0})"));
  }

  // A store whose base currency is not the dollar: the card's charge, the payment note and the
  // dialog's card line name that currency.
  void prepaidInTheBaseCurrency() {
    // Only the base currency is replaced here, directly and without a table of rates, which is
    // enough because each amount in this test is in VND.
    TyGia::goc = QStringLiteral("VND");
    KetQuaTra kq{.cach = "prepaid", .tienTe = "VND", .tienNhan = 0, .tienThoi = 0,
                 .truThe = KetQuaTruThe{.maGiaoDich = 9, .maThe = "VP-2002", .tienTru = 50000, .soDu = 0}};
    QCOMPARE(QString::fromStdString(hoa_don::dongTra(kq, 50000)[0]["currency"].get<std::string>()), QStringLiteral("VND"));
    QVERIFY(ThuBan::moTaTra(kq).startsWith(QStringLiteral("prepaid card ****2002 50000.00 VND (txn 9")));
    VaoHopThanhToan v;
    v.tong = 65000;
    v.dsTien = {QStringLiteral("VND")};
    v.tienMacDinh = QStringLiteral("VND");
    HopThanhToanState s(v);
    // The card is set by hand in place of a lookup. It holds less than the 65,000 due, so it pays
    // its whole 50,000 and 15,000 is left for cash.
    s.the = TheTra{.maThe = "VP-2002", .soDu = 50000};
    // Grouped, without the decimals the đồng does not have ("So du 2000000.00" was shown).
    QVERIFY2(s.dongSoDu().startsWith(QStringLiteral("Balance 50,000 VND · card pays 50,000 VND · rest 15,000 VND in cash")),
             qPrintable(s.dongSoDu()));
    // Puts the dollar back as the base. If a check above fails, the test returns before this line
    // and the reset before the next test does it.
    TyGia::veMacDinh();
  }

  // First two shares meet one result, then both lists are empty. The second case has equal counts
  // and must still be refused, so a comparison of the sizes alone is not enough: a sale needs at
  // least one payer.
  void refusesMismatchedPayers() {
    DauVaoHoaDon v = mau(10);
    v.phan = {5, 5};
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, hoa_don::taoHoaDon(v));
    v.ketQua.clear();
    v.phan.clear();
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, hoa_don::taoHoaDon(v));
  }
};
VP_TEST(HoaDonTest)
#include "hoa_don_test.moc"
