// The development back end's invoices and returns as the terminal calls them: the search by
// dates and text (uploaded sales included, "+", "&" and Vietnamese letters as typed), the
// detail in one shape, the return look-up by number or barcode, and the recording of a return
// with its refusals, its refund with the order discount and once per request id.
#include <QDate>
#include <QRegularExpression>
#include <QTest>
#include <QUrlQuery>

#include "api/pos_api.h"
#include "order/tim_hoa_don.h"
#include "order/tong_don.h"
#include "order/khuyen_mai.h"
#include "payment/hoa_don.h"
#include "payment/tra_hang_state.h"
#include "services/ty_gia.h"
#include "await_task.h"
#include "dev_server_test.h"
#include "test_registry.h"

Q_DECLARE_METATYPE(QList<CartLine>)
using DsTra = QList<QList<std::pair<int, double>>>;
Q_DECLARE_METATYPE(DsTra)

namespace {

QString homNay() { return QDate::currentDate().toString("yyyy-MM-dd"); }

QStringList so(const Json& rows) {
  QStringList out;
  for (const Json& r : rows) out << QString::fromStdString(r["invoice_no"].get<std::string>());
  return out;
}

// The demo invoice n of the cashier's store (store 1).
qint64 mau(int n) { return 900100 + n; }

}  // namespace

class HoaDonTraTest : public DevServerTest {
  Q_OBJECT

  QString refusal(const Json& body) {
    try {
      awaitTask(khach->api.traHang(body));
    } catch (const PosApiException& e) {
      return e.ma + ": " + e.thongBao;
    }
    return QStringLiteral("recorded");
  }

 private slots:
  void init() {
    DevServerTest::init();
    khach->dangNhap();
  }

  // Just after midnight the demo store's invoices of today stay in the day, in their order, and
  // none after the server's start (a sale made then is the newest).
  void todaysDemoInvoicesStayBeforeTheStart() {
    const QString d = homNay();
    const std::string t0 = (d + " 00:00:30").toStdString();
    struct Lai {
      DevServerFixture* dev;
      ~Lai() { dev->control("/__dev/invoice-time", Json{{"t0", QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss").toStdString()}}); }
    } lai{dev.get()};
    dev->control("/__dev/invoice-time", Json{{"t0", t0}});
    const Json today = awaitTask(khach->api.timHoaDon(d, d, ""));
    QCOMPARE(today.size(), size_t(3));
    std::string truoc = t0;
    for (const Json& r : today) {
      const std::string at = r.value("date", std::string());
      QVERIFY2(at >= (d + " 00:00:00").toStdString() && at <= truoc, at.c_str());
      truoc = at;
    }
  }

  void searchByDatesAndText() {
    // An uploaded sale of today, with a customer typed with "&", "+" and Vietnamese letters.
    const std::string now = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss").toStdString();
    const Json sale{{"invoice_code", "BL.991231.1.1.00007"}, {"location_id", 101}, {"status", "final"},
                    {"transaction_date", now}, {"table_name", "Table 9"}, {"customer_name", "Bảo & Co +1"},
                    {"surcharge", 0}, {"final_total", 90}, {"tax_amount", 0},
                    {"items", Json::array({{{"product_id", 1}, {"variation_id", 1}, {"quantity", 2}, {"unit_price", 50}}})},
                    {"payments", Json::array({{{"method", "cash"}, {"amount", 90}}})}};
    awaitTask(khach->api.pushInvoices(Json::array({{{"uuid", "u-hd-1"}, {"location_id", 101}, {"payload", sale}}})));

    const QString d = homNay();
    const Json today = awaitTask(khach->api.timHoaDon(d, d, ""));
    QVERIFY(so(today).contains("BL.991231.1.1.00007"));
    QCOMPARE(today.size(), size_t(4));  // the sale and the demo store's three of today
    // Newest first, and each row in the search's shape.
    QCOMPARE(today[0]["invoice_no"], Json("BL.991231.1.1.00007"));
    QCOMPARE(today[0]["total"], Json(90.0));
    QCOMPARE(today[0]["discount"], Json(10.0));
    QCOMPARE(today[0]["paid"], Json(90.0));
    QCOMPARE(today[0]["status"], Json("paid"));
    QCOMPARE(today[0]["table_name"], Json("Table 9"));

    struct Case {
      QString q, from, to;
      QStringList want;  // invoice numbers, in order; a leading "#n" counts rows only
    };
    const QString yday = QDate::currentDate().addDays(-1).toString("yyyy-MM-dd");
    const QString longAgo = QDate::currentDate().addDays(-730).toString("yyyy-MM-dd");
    const QList<Case> cases{
        {"Bảo & Co +1", d, d, {"BL.991231.1.1.00007"}},
        {"bảo &", "", "", {"BL.991231.1.1.00007"}},
        {"table 9", d, d, {"BL.991231.1.1.00007"}},
        {"00007", "", "", {"BL.991231.1.1.00007"}},
        {"trần thị", "", "", {"#1"}},
        // Marks are ignored in a text typed without them, as the product search does: "hoa"
        // finds "Trần Thị Hoà" and "Hoàng Khoa", "hoà" the same two (as written), "hoá" neither.
        {"hoa", "", "", {"#2"}},
        {"TRAN THI HOA", "", "", {"#1"}},
        {"hoà", "", "", {"#2"}},
        {"hoá", "", "", {}},
        {"", yday, yday, {"#1"}},
        {"", longAgo, d, {"#10"}},
        {"no such thing", "", "", {}},
    };
    for (const Case& c : cases) {
      const Json rows = awaitTask(khach->api.timHoaDon(c.from, c.to, c.q));
      if (!c.want.isEmpty() && c.want[0].startsWith('#')) QCOMPARE(int(rows.size()), c.want[0].mid(1).toInt());
      else QCOMPARE(so(rows), c.want);
    }
    // The text reached the back end as typed.
    const Json last = dev->last("/api/v1/invoices");
    QUrlQuery sent;
    sent.setQuery(QString::fromStdString(last["query"].get<std::string>()));
    QCOMPARE(sent.queryItemValue("q", QUrl::FullyDecoded), QStringLiteral("no such thing"));
    awaitTask(khach->api.timHoaDon("", "", "Bảo & Co +1"));
    sent.setQuery(QString::fromStdString(dev->last("/api/v1/invoices")["query"].get<std::string>()));
    QCOMPARE(sent.queryItemValue("q", QUrl::FullyDecoded), QStringLiteral("Bảo & Co +1"));

    // The detail of the sale: the one shape, names from the catalog, staff who uploaded it.
    const Json detail = awaitTask(khach->api.chiTietHoaDon(QString::number(today[0]["id"].get<qint64>())));
    QCOMPARE(detail["invoice"]["invoice_no"], Json("BL.991231.1.1.00007"));
    QCOMPARE(detail["invoice"]["staff"], Json("Cam Cashier"));
    QCOMPARE(detail["invoice"]["discount_amount"], Json(10.0));
    QCOMPARE(detail["lines"], Json::parse(R"([{"name":"Coffee 1","qty":2,"price":50}])"));
    QCOMPARE(detail["payments"], Json::parse(R"([{"method":"Cash","amount":90.0,"method_code":"cash"}])"));
  }

  // A sale paid in dollars at a store of đồng: the back end books the bill's amount to the
  // đồng (the list's "paid", the detail's payment), and the detail also gives the payment as it
  // was paid, in dollars.
  void aSecondCurrencyPaymentIsBookedToTheBill() {
    TyGia::veMacDinh();
    QVERIFY(TyGia::tuApi(awaitTask(khach->api.currencies(6000))));
    QCOMPARE(TyGia::goc, QStringLiteral("VND"));
    DauVaoHoaDon v;
    v.soHoaDon = "BL.991231.1.1.00008";
    v.luc = QDateTime::currentDateTime();
    v.locationId = 101;
    v.soBan = 5;
    v.lines = {CartLine("1", "1", "Coffee 1", 1, 84998)};
    v.tong = *TongDon::tinh(DauVaoTong{.lines = v.lines});
    v.ketQua = {KetQuaTra{.cach = "cash", .tienTe = "USD", .tienNhan = 5, .tienThoi = 1.65}};
    v.phan = {84998};
    awaitTask(khach->api.pushInvoices(
        Json::array({{{"uuid", "u-hd-usd"}, {"location_id", 101}, {"payload", hoa_don::taoHoaDon(v)}}})));
    const Json rows = awaitTask(khach->api.timHoaDon(homNay(), homNay(), "00008"));
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows[0]["paid"], Json(84998.0));
    const Json detail = awaitTask(khach->api.chiTietHoaDon(QString::number(rows[0]["id"].get<qint64>())));
    // The dollars taken (at the dollar's decimals), what was tendered and given back.
    QCOMPARE(detail["payments"], Json::parse(R"([{"method":"Cash","amount":84998.0,"method_code":"cash","currency":"USD",)"
                                             R"("currency_amount":3.35,"tendered":5.0,"change":1.65}])"));
    QCOMPARE(tim_hoa_don::chuThanhToan(detail["payments"][0]), QStringLiteral("3.35 USD (84,998)"));
    QCOMPARE(tim_hoa_don::chuThanhToan(Json{{"method", "Cash"}, {"amount", 90}}), QStringLiteral("90"));
    TyGia::veMacDinh();
  }

  void lookUpReturns() {
    // By number, and by the digits a scanner reads from the barcode.
    const Json rows = awaitTask(khach->api.timHoaDon(homNay(), homNay(), "Trần"));
    const QString no = QString::fromStdString(rows[0]["invoice_no"].get<std::string>());
    for (const QString& q : {no, no.toLower(), QStringLiteral("0") + QString(no).remove(QRegularExpression("\\D"))}) {
      const Json h = awaitTask(khach->api.timHoaDonTra(q));
      QCOMPARE(h["id"], Json(mau(1)));
      QCOMPARE(h["khach"], Json("Trần Thị Hoà"));
      QVERIFY(!h.contains("chan") && !h.contains("phuong_thuc"));
      QCOMPARE(h["dong"][0], Json::parse(R"({"line_id":1,"ten":"Coffee 1","gia":25000.0,"con":2.0,"sl":2.0,"thuc_tra":50000.0})"));
    }
    // Cancelled, fully returned, transfer only, a quantity of 1.5.
    auto cua = [&](int n) {
      const Json d = awaitTask(khach->api.chiTietHoaDon(QString::number(mau(n))));
      return awaitTask(khach->api.timHoaDonTra(QString::fromStdString(d["invoice"]["invoice_no"].get<std::string>())));
    };
    QVERIFY(cua(2).contains("chan"));
    QCOMPARE(cua(5)["chan"], Json("Everything on this invoice was returned already."));
    QCOMPARE(cua(3)["phuong_thuc"], Json::parse(R"(["bank_transfer","voucher"])"));
    QCOMPARE(cua(4)["dong"][0]["con"], Json(1.5));
    try {
      awaitTask(khach->api.timHoaDonTra("HD-NOPE"));
      QFAIL("expected a refusal");
    } catch (const PosApiException& e) {
      QCOMPARE(e.thongBao, QStringLiteral("No invoice has this number."));
    }
  }

  void recordReturns() {
    Json body{{"invoice_id", mau(3)}, {"qty", {{"2", 1}}}, {"hoan_tien", "bank_transfer"}, {"hang_ve", "kho"},
              {"ly_do", "Too warm"}, {"mat_khau", "1234"}, {"req_id", "r-1"}, {"user_id", 3}};
    QCOMPARE(refusal(body), QStringLiteral("WRONG_PASSWORD: Wrong approval password."));
    body["mat_khau"] = "8888";
    Json other = body;
    other["hoan_tien"] = "cash";
    QCOMPARE(refusal(other), QStringLiteral("METHOD_NOT_ALLOWED: This invoice cannot be refunded that way."));
    other = body;
    other["qty"] = {{"2", 5}};
    QCOMPARE(refusal(other), QStringLiteral("QTY_TOO_HIGH: Only 4 of Beer 3 can still be returned."));
    other = body;
    other["invoice_id"] = mau(2);
    QVERIFY(refusal(other).startsWith("INVOICE_CANCELLED"));
    // The refund carries the order's discount and VAT: the bill of 216,000 shared over its lines
    // (117,818 and 98,182 đồng), one beer of four its quarter, to the đồng.
    const Json rec = awaitTask(khach->api.traHang(body));
    QCOMPARE(rec["goc"], awaitTask(khach->api.chiTietHoaDon(QString::number(mau(3))))["invoice"]["invoice_no"]);
    QCOMPARE(rec["tien"], Json(24546.0));
    QCOMPARE(rec["hoan_tien"], Json("bank_transfer"));
    QCOMPARE(rec["dong"], Json::parse(R"([{"ten":"Beer 3","sl":1,"gia":24546.0,"tien":24546.0}])"));
    QVERIFY(QString::fromStdString(rec["so"].get<std::string>()).startsWith("TH"));
    // The same request again: its first record, nothing returned twice.
    QCOMPARE(awaitTask(khach->api.traHang(body)), rec);
    const QString no = QString::fromStdString(rec["goc"].get<std::string>());
    QCOMPARE(awaitTask(khach->api.timHoaDonTra(no))["dong"][1]["con"], Json(3.0));
    // A new request may take the rest, not more.
    body["req_id"] = "r-2";
    body["qty"] = {{"2", 3}, {"1", 2}};
    const Json rest = awaitTask(khach->api.traHang(body));
    // The rest of the beers and the noodles: the two refunds add up to the bill.
    QCOMPARE(rest["tien"], Json(191454.0));
    QCOMPARE(rest["tien"].get<double>() + rec["tien"].get<double>(), 216000.0);
    QCOMPARE(awaitTask(khach->api.timHoaDonTra(no))["chan"], Json("Everything on this invoice was returned already."));
    // A reset gives the demo store its invoices back whole.
    dev->reset();
    QCOMPARE(awaitTask(khach->api.timHoaDonTra(no))["dong"][1]["con"], Json(4.0));
  }

  // A sale recorded by the terminal, each line with what the guest paid for it: a return refunds
  // that, as the return dialog says before it is sent, to the đồng; a line's units share its
  // paid amount so that its refunds add up to it, and all of them to the bill.
  void refundsOfWhatTheGuestPaid_data() {
    QTest::addColumn<QList<CartLine>>("lines");
    QTest::addColumn<double>("giam");  // order discount amount
    QTest::addColumn<double>("tong");
    QTest::addColumn<QList<QList<std::pair<int, double>>>>("tra");  // returns: line, quantity
    QTest::addColumn<QList<double>>("hoan");
    QTest::newRow("half-price breakfasts and teas")
        << QList<CartLine>{CartLine("19", "31", "Breakfast 1", 1, 50000), CartLine("20", "32", "Breakfast 2", 1, 40000),
                           CartLine("7", "11", "Tea 1", 2, 35000)}
        << 0.0 << 115000.0
        << QList<QList<std::pair<int, double>>>{{{1, 1}}, {{3, 1}}, {{2, 1}, {3, 1}}}
        << QList<double>{25000, 35000, 55000};
    QTest::newRow("three units of 100,000 one by one")
        << QList<CartLine>{CartLine("29", "47", "Noodles 5", 3, 40000)} << 20000.0 << 100000.0
        << QList<QList<std::pair<int, double>>>{{{1, 1}}, {{1, 1}}, {{1, 1}}} << QList<double>{33333, 33334, 33333};
  }
  void refundsOfWhatTheGuestPaid() {
    QFETCH(QList<CartLine>, lines);
    QFETCH(double, giam);
    QFETCH(double, tong);
    using Tra = QList<QList<std::pair<int, double>>>;
    QFETCH(Tra, tra);
    QFETCH(QList<double>, hoan);
    TyGia::veMacDinh();
    QVERIFY(TyGia::tuApi(awaitTask(khach->api.currencies(6000))));
    QCOMPARE(TyGia::soLe(TyGia::goc), 0);
    // The weekday-morning breakfast promotion of the demo chain, for a table opened then.
    const QList<KhuyenMai> km = khuyen_mai::tuApi(awaitTask(khach->api.promotions(6000)));
    DauVaoTong vao{.lines = lines, .discAmt = giam, .dsKhuyenMai = km, .openedAt = QDateTime(QDate(2026, 12, 21), QTime(8, 0))};
    DauVaoHoaDon v;
    v.soHoaDon = QStringLiteral("BL.991231.1.1.") + (QTest::currentDataTag()[0] == 'h' ? "04321" : "04322");
    v.luc = QDateTime::currentDateTime();
    v.locationId = 101;
    v.soBan = 3;
    v.lines = lines;
    v.tong = *TongDon::tinh(vao);
    QCOMPARE(v.tong.total, tong);
    v.ketQua = {KetQuaTra{.cach = "cash", .tienTe = "VND", .tienNhan = tong}};
    v.phan = {tong};
    awaitTask(khach->api.pushInvoices(Json::array({{{"uuid", v.soHoaDon.toStdString()}, {"location_id", 101},
                                                    {"payload", hoa_don::taoHoaDon(v)}}})));
    double daHoan = 0;
    for (qsizetype i = 0; i < tra.size(); ++i) {
      TraHangState st;
      st.nhanHoaDon(awaitTask(khach->api.timHoaDonTra(v.soHoaDon)));
      Json qty = Json::object();
      for (const auto& [line, n] : tra[i]) {
        const Json l = st.dong()[line - 1];
        for (int k = 0; k < n; ++k) st.cong(l);
        qty[std::to_string(line)] = n;
      }
      // The dialog's figure is the refund the back end records.
      QVERIFY(st.chinhXac());
      QCOMPARE(st.uocTinh(), hoan[i]);
      const Json rec = awaitTask(khach->api.traHang(st.than("Wrong order", "8888", std::nullopt)));
      QCOMPARE(rec["tien"].get<double>(), hoan[i]);
      double dong = 0;
      for (const Json& l : rec["dong"]) dong += l["tien"].get<double>();
      QCOMPARE(dong, hoan[i]);
      daHoan += hoan[i];
    }
    QCOMPARE(daHoan, tong);
    QVERIFY(awaitTask(khach->api.timHoaDonTra(v.soHoaDon)).contains("chan"));
    TyGia::veMacDinh();
  }
};
VP_TEST(HoaDonTraTest)

#include "hoa_don_tra_test.moc"
