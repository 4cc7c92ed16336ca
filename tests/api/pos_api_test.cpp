/*
 * Exercises PosApi against a local development server and checks both sides of the exchange: the
 * request the server recorded and the value or exception the caller gets back. The fixture
 * supplies dev, which records requests and can be told to reply, hang, hold or slow down on a
 * path, and khach, which owns the api, its HTTP client and the token. Tests that need a session
 * sign in and set the token first, while those that only look at a request or a canned reply use a
 * dummy token. A static table of EndpointCase rows drives the one test of method, path, query and
 * body, and the other tests walk through longer flows.
 */
#include <QTest>
#include <functional>

#include "api/api_client.h"
#include "api/loi_api.h"
#include "api/pos_api.h"
#include "dev_server_test.h"
#include "services/cai_dat_quan.h"
#include "test_registry.h"

namespace {

// One row of the endpoint table: a call to make and the request it must produce. The query is
// compared as received, still percent-encoded, so a space is expected as %20 and a plus sign
// inside a value as %2B.
struct EndpointCase {
  const char* name;
  std::function<QCoro::Task<>(PosApi&)> call;
  const char* method;
  const char* path;
  const char* query;  // raw query as received
  const char* body;   // JSON body as received ("" for none)
};

// Runs the call to its end and drops both its result and any exception. The endpoint table checks
// only what was sent, so a refusal by the server must not fail the row. The task is taken by
// value, which keeps it alive in this coroutine's frame while it is awaited.
QCoro::Task<> ignore(QCoro::Task<Json> t) {
  try {
    co_await t;
  } catch (...) {
  }
}
// The same for calls that yield no value; Task<> and Task<Json> are different types, so they need
// separate wrappers.
QCoro::Task<> ignoreVoid(QCoro::Task<> t) {
  try {
    co_await t;
  } catch (...) {
  }
}

// Built once, on the first call, and shared afterwards. The data function hands out positions in
// this vector and the test looks them up again, so both must see the same unchanged list.
const std::vector<EndpointCase>& cases() {
  static const std::vector<EndpointCase> all = {
      {"invoice search without filters", [](PosApi& a) { return ignore(a.timHoaDon("", "", "")); }, "GET", "/api/v1/invoices", "", ""},
      {"invoice search, phone with +", [](PosApi& a) { return ignore(a.timHoaDon("2026-01-02", "", "+84 90&x=1")); }, "GET",
       "/api/v1/invoices", "from=2026-01-02&q=%2B84%2090%26x%3D1", ""},
      {"invoice id is one segment", [](PosApi& a) { return ignore(a.chiTietHoaDon("a/b c?d")); }, "GET",
       "/api/v1/invoices/a%2Fb%20c%3Fd", "", ""},
      {"catalog since", [](PosApi& a) { return ignore(a.catalog(101, QString("2026-01-01 10:00:00"))); }, "GET", "/api/v1/catalog",
       "location_id=101&type=all&since=2026-01-01%2010%3A00%3A00", ""},
      {"web orders", [](PosApi& a) { return ignore(a.pullWebOrders(7)); }, "GET", "/api/v1/web-orders",
       "location_id=7&status=pending&caps=bill%2Copen%2Creprint%2Cprebill", ""},
      {"customer with blank mobile",
       [](PosApi& a) {
         KhachMoi k;
         k.name = "An";
         k.mobile = "   ";
         k.email = " a@b.c ";
         k.groupId = 3;
         return ignore(a.taoKhach(k));
       },
       "POST", "/api/v1/customers", "", R"({"name":"An","email":"a@b.c","group_id":3})"},
      {"product rules",
       [](PosApi& a) {
         // The blank category name is dropped and " Bar " is trimmed, as for a customer. The three
         // flags are not set here yet must be sent as false, so leaving them out of the body would
         // fail this row.
         MonMoi m;
         m.name = "Tea";
         m.price = 12.5;
         m.categoryName = "  ";
         m.unitId = 2;
         m.printerName = " Bar ";
         return ignore(a.taoMon(m));
       },
       "POST", "/api/v1/products", "",
       R"({"name":"Tea","price":12.5,"unit_id":2,"is_service":false,"printer_name":"Bar","is_inactive":false,"not_for_selling":false})"},
      {"management web without target", [](PosApi& a) { return ignore(a.webSso()); }, "POST", "/api/v1/web-sso", "", ""},
      {"management web with target", [](PosApi& a) { return ignore(a.webSso(QString("/reports"))); }, "POST", "/api/v1/web-sso", "",
       R"({"den":"/reports"})"},
      {"reject web order", [](PosApi& a) { return ignoreVoid(a.rejectWebOrder("w 1", 9)); }, "POST", "/api/v1/web-orders/w%201/reject",
       "", R"({"reason":"Rejected on POS","user_id":9})"},
      {"accept web order, nothing known", [](PosApi& a) { return ignoreVoid(a.acceptWebOrder("5")); }, "POST",
       "/api/v1/web-orders/5/accept", "", "{}"},
      {"accept web order with its take's id",
       [](PosApi& a) { return ignoreVoid(a.acceptWebOrder("5", QString("DH.1"), 9, QString("wo-1"))); }, "POST",
       "/api/v1/web-orders/5/accept", "", R"({"ma_don":"DH.1","user_id":9,"req_id":"wo-1"})"},
      {"reject web order with a reason",
       [](PosApi& a) { return ignoreVoid(a.rejectWebOrder("6", std::nullopt, QString("Table 41 is not on the floor plan"), QString("wr-1"))); },
       "POST", "/api/v1/web-orders/6/reject", "", R"({"reason":"Table 41 is not on the floor plan","req_id":"wr-1"})"},
      {"kitchen state", [](PosApi& a) { return ignoreVoid(a.baoBepWebOrder("5", "loi", QString("paper"))); }, "POST",
       "/api/v1/web-orders/5/kitchen", "", R"({"tt":"loi","loi":"paper"})"},
      {"customer points", [](PosApi& a) { return ignore(a.diemKhach("12", 150000.5)); }, "GET", "/api/v1/customers/12/points",
       "order_total=150000.5", ""},
      {"customer points, shortest total", [](PosApi& a) { return ignore(a.diemKhach("12", 12.3)); }, "GET",
       "/api/v1/customers/12/points", "order_total=12.3", ""},
      {"customer points, whole total", [](PosApi& a) { return ignore(a.diemKhach("12", 1500000)); }, "GET",
       "/api/v1/customers/12/points", "order_total=1500000", ""},
      {"last invoice number", [](PosApi& a) { return ignore(a.lastInvoiceNo(101, "BL")); }, "GET", "/api/v1/invoices/last-no",
       "location_id=101&type=BL", ""},
      {"stock since", [](PosApi& a) { return ignore(a.layTonKho(42)); }, "GET", "/api/v1/stock", "since=42", ""},
      {"prepaid card", [](PosApi& a) { return ignore(a.traThe("C+1")); }, "GET", "/api/v1/prepaid/card", "code=C%2B1", ""},
      {"points reverse", [](PosApi& a) { return ignoreVoid(a.hoanDiem("pt-1")); }, "POST", "/api/v1/points/reverse", "",
       R"({"req_id":"pt-1"})"},
      {"deposit close", [](PosApi& a) { return ignore(a.dongCoc("3", "refund", "Mai")); }, "POST", "/api/v1/deposits/3/close", "",
       R"({"action":"refund","staff":"Mai"})"},
      {"hotel read", [](PosApi& a) { return ignore(a.layPhong({"bookings"}, {{"loc", "101"}, {"q", "Lê"}})); }, "GET",
       "/api/v1/hotel/bookings", "loc=101&q=L%C3%AA", ""},
      {"hotel write", [](PosApi& a) { return ignore(a.guiPhong({"stays", "7", "charge"}, Json{{"req_id", "h-1"}})); }, "POST",
       "/api/v1/hotel/stays/7/charge", "", R"({"req_id":"h-1"})"},
      {"notice read", [](PosApi& a) { return ignoreVoid(a.daDocThongBao("1")); }, "POST", "/api/v1/notices/1/read", "", ""},
      {"returns lookup", [](PosApi& a) { return ignore(a.timHoaDonTra("HD 1")); }, "GET", "/api/v1/returns/lookup", "q=HD%201", ""},
      {"store settings save", [](PosApi& a) { return ignore(a.luuCauHinhQuan(Json{{"so_do_ban", "[]"}})); }, "POST",
       "/api/v1/store-settings", "", R"({"items":{"so_do_ban":"[]"}})"},
      {"assign store", [](PosApi& a) { return ignore(a.setFranchise(2)); }, "POST", "/api/v1/devices/franchise", "",
       R"({"franchise_id":2})"},
  };
  return all;
}

}  // namespace

// Qt Test runs the private slots as tests, and a slot named like a test plus _data supplies its
// rows. Several tests count from nothing, such as the one expecting no requests at all or exactly
// three faults, so they rely on starting without leftovers from another test.
class PosApiTest : public DevServerTest {
  Q_OBJECT

 private slots:
  // The three terminals of the store LAN set-up: one store, each account its own terminal number.
  void threeTerminalAccounts_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("posNo");
    QTest::newRow("first") << "pos1" << 1;
    QTest::newRow("second") << "pos2" << 2;
    QTest::newRow("third") << "pos3" << 3;
  }
  // No store is passed at sign-in, so the reply must already carry the store and location of the
  // account; only the terminal number differs between the rows.
  void threeTerminalAccounts() {
    QFETCH(QString, user);
    QFETCH(int, posNo);
    const Json s = awaitTask(khach->api.dangNhap(user, "demo1234", "demo"));
    QCOMPARE(s["device"]["franchise_id"], 1);
    QCOMPARE(s["device"]["location_id"], 101);
    QCOMPARE(s["device"]["pos_no"], posNo);
  }

  void signInReadCatalogAndPostInvoice() {
    const Json s = awaitTask(khach->api.dangNhap("cashier", "demo1234", "demo"));
    QVERIFY(!PosApi::laChonCuaHang(s));
    // The token from the reply is put on the fixture by hand before the calls that follow, which
    // need a signed-in session.
    khach->token = QString::fromStdString(s["token"].get<std::string>());
    QVERIFY(khach->token.size() >= 32);
    QCOMPARE(s["device"]["business_id"], 1);
    QCOMPARE(s["device"]["franchise_id"], 1);
    QCOMPARE(s["device"]["location_id"], 101);
    QCOMPARE(s["user"]["name"], "Cam Cashier");
    QCOMPARE(s["ma_chuoi"], "demo");
    QCOMPARE(s["roles"], Json::array({"thu_ngan"}));

    const Json me = awaitTask(khach->api.me());
    QCOMPARE(me["permissions"], Json::array({"ban_hang", "thanh_toan"}));
    const Json stores = awaitTask(khach->api.franchises());
    QCOMPARE(stores.size(), 3u);
    QCOMPARE(stores[0]["franchise_id"], 1);
    QVERIFY(stores[0]["name"].is_string());

    const Json cat = awaitTask(khach->api.catalog(101));
    QVERIFY(!cat["data"]["products"].empty());
    QVERIFY(!cat["data"]["variations"].empty());
    QVERIFY(!cat["data"]["customers"].empty());
    // Sending back the server_time of the first read as the "since" value must give no products,
    // as nothing changed in between. The temporary string behind c_str() lives until the end of
    // this whole statement, so it outlasts the awaited call.
    const Json again = awaitTask(khach->api.catalog(101, cat["server_time"].get<std::string>().c_str()));
    QVERIFY(again["data"]["products"].empty());

    const Json item{{"uuid", "inv-1"}, {"location_id", 101}, {"payload", {{"invoice_no", "BL0001"}, {"total", 45000}}}};
    // Results come back in the order of the items. The second one has an empty uuid and a number
    // as payload and is marked invalid, without stopping the good one beside it from being
    // received.
    Json r = awaitTask(khach->api.pushInvoices(Json::array({item, {{"uuid", ""}, {"payload", 1}}})));
    QCOMPARE(r[0]["status"], "received");
    QCOMPARE(r[1]["status"], "invalid");
    // The uuid identifies an invoice, so pushing the same one again is answered as a duplicate. A
    // retry after a lost reply can therefore be recognised.
    r = awaitTask(khach->api.pushInvoices(Json::array({item})));
    QCOMPARE(r[0]["status"], "duplicate");
    QCOMPARE(dev->last("/api/v1/invoices")["body"]["invoices"][0]["payload"]["total"], 45000);

    r = awaitTask(khach->api.pushOrderLogs(Json::array({{{"uuid", "log-1"}, {"action", "void"}}})));
    QCOMPARE(r[0]["status"], "received");
    // This entry carries only the uuid, without an action, and still counts as a duplicate: the
    // uuid alone decides.
    QCOMPARE(awaitTask(khach->api.pushOrderLogs(Json::array({{{"uuid", "log-1"}}})))[0]["status"], "duplicate");
    QCOMPARE(khach->locks, 0);
  }

  // An account with several stores first gets a list to choose from, which laChonCuaHang
  // recognises. Signing in again with a store id gives a device at that store, and the next
  // sign-in without one reports that choice as last_franchise_id.
  void severalStoresThenTheChosenOne() {
    Json s = awaitTask(khach->api.dangNhap("manager", "demo1234", "demo"));
    QVERIFY(PosApi::laChonCuaHang(s));
    QCOMPARE(s["stores"].size(), 3u);
    s = awaitTask(khach->api.dangNhap("manager", "demo1234", "demo", 2));
    QCOMPARE(s["device"]["franchise_id"], 2);
    QCOMPARE(s["device"]["franchise_name"], "Q002 Old Quarter Bistro");
    s = awaitTask(khach->api.dangNhap("manager", "demo1234", "demo"));
    QCOMPARE(s["last_franchise_id"], 2);
    // A terminal without a store, then assigned to one.
    s = awaitTask(khach->api.dangNhap("newdevice", "demo1234", "demo"));
    // An account without a store is a third kind of reply: no franchise_id on the device, but
    // still a token, which is needed to assign the store.
    QVERIFY(!s["device"].contains("franchise_id"));
    khach->token = QString::fromStdString(s["token"].get<std::string>());
    const Json d = awaitTask(khach->api.setFranchise(3));
    QCOMPARE(d["device"]["franchise_id"], 3);
    QVERIFY(d["device"]["pos_no"].is_number_integer());
  }

  // Each device gets a terminal number of its own at a store and keeps it; the accounts' own
  // numbers stay theirs. At the hotel a new device no longer gets the number the manager's
  // terminal has.
  void eachDeviceANumberOfItsOwn() {
    // The lambda below reads this variable through a reference each time the api asks for the
    // device id, so assigning a new text makes the later calls come from another device. It has to
    // outlive those calls.
    QString key = QStringLiteral("device-of-the-manager");
    // A copy: GCC 12 moves from a variable named in co_return, a captured reference too.
    khach->api.maThietBi = [&key]() -> QCoro::Task<QString> { co_return QString(key); };
    Json s = awaitTask(khach->api.dangNhap("manager", "demo1234", "demo", 3));
    const Json manager = s["device"]["pos_no"];
    QCOMPARE(dev->last("/api/v1/auth/login")["body"]["device_key"], "device-of-the-manager");
    // The same account on the same device and store must get the number it had before, not the
    // next free one.
    const Json again = awaitTask(khach->api.dangNhap("manager", "demo1234", "demo", 3));
    QCOMPARE(again["device"]["pos_no"], manager);
    key = QStringLiteral("a-new-device");
    s = awaitTask(khach->api.dangNhap("newdevice", "demo1234", "demo"));
    khach->token = QString::fromStdString(s["token"].get<std::string>());
    const Json d = awaitTask(khach->api.setFranchise(3));
    // Assigning a store has to carry the device id as signing in does, since for this account the
    // terminal number is only given out at this step.
    QCOMPARE(dev->last("/api/v1/devices/franchise")["body"]["device_key"], "a-new-device");
    QVERIFY2(d["device"]["pos_no"] != manager, d.dump().c_str());
    // Assigning the same store twice is harmless to the number: the device keeps the one it got
    // the first time.
    QCOMPARE(awaitTask(khach->api.setFranchise(3))["device"]["pos_no"], d["device"]["pos_no"]);
    // At the café: pos1 on its device is POS 1; pos1 on a second device is not, nor POS 2 or 3.
    key = QStringLiteral("till-one");
    QCOMPARE(awaitTask(khach->api.dangNhap("pos1", "demo1234", "demo"))["device"]["pos_no"], 1);
    key = QStringLiteral("till-two");
    const Json second = awaitTask(khach->api.dangNhap("pos1", "demo1234", "demo"))["device"]["pos_no"];
    QVERIFY2(second != Json(1) && second != Json(2) && second != Json(3), second.dump().c_str());
    // On a device not seen before, pos2 would be terminal 2; here the number already given to the
    // second device wins over the account's own.
    QCOMPARE(awaitTask(khach->api.dangNhap("pos2", "demo1234", "demo"))["device"]["pos_no"], second);  // that device's
  }

  void storeSettingsCurrenciesNoticesVersion() {
    khach->dangNhap();
    // The value is itself a string of JSON text, not an array, and has to come back unchanged. The
    // moc returned by the save must equal the one in the following read, so a caller can keep the
    // saved one without reading again.
    const Json saved = awaitTask(khach->api.luuCauHinhQuan(Json{{"so_do_ban", "[1,2]"}}));
    QVERIFY(saved["so_do_ban"]["moc"].is_number_integer());
    const Json got = awaitTask(khach->api.layCauHinhQuan());
    QCOMPARE(got["so_do_ban"]["gia_tri"], "[1,2]");
    QCOMPARE(got["so_do_ban"]["moc"], saved["so_do_ban"]["moc"]);
    QVERIFY(got["__cai_dat"].contains("change_password_sha"));
    const Json cur = awaitTask(khach->api.currencies());
    QCOMPARE(cur["base"], "VND");
    QVERIFY(cur["rates"].is_array());
    Json notices = awaitTask(khach->api.layThongBao());
    QCOMPARE(notices.size(), 1u);
    // The list gives the id as a number while the call takes text, hence the conversion. Marking
    // the only notice as read must leave the list empty.
    awaitTask(khach->api.daDocThongBao(QString::number(notices[0]["id"].get<int>())));
    QVERIFY(awaitTask(khach->api.layThongBao()).empty());
    // This request goes through the client directly rather than a PosApi method, so the test steps
    // into the envelope's "data" itself.
    YeuCauApi yc;
    yc.path = "/app-version";
    const TraLoiApi v = awaitTask(khach->client.gui(yc));
    QCOMPARE(v.json["data"]["version"], "6.2.125");
  }

  // Every demo store reads barcodes: a scan's Return adds the product instead of paying.
  void demoStoresScanBarcodes_data() {
    QTest::addColumn<qint64>("store");
    QTest::newRow("Q001") << qint64(1);
    QTest::newRow("Q002") << qint64(2);
    QTest::newRow("Q003") << qint64(3);
  }
  void demoStoresScanBarcodes() {
    QFETCH(qint64, store);
    khach->dangNhap("manager", store);
    const Json got = awaitTask(khach->api.layCauHinhQuan());
    // tuJson takes text, so the settings object is turned back into a string before it is parsed.
    QVERIFY(CaiDatQuan::tuJson(QString::fromStdString(got["__cai_dat"].dump())).theoDoiMaVach());
  }

  // Rows carry just the index and the test fetches the case from the shared table. A new entry in
  // cases() becomes a row of its own without changes here.
  void endpointRules_data() {
    QTest::addColumn<int>("index");
    for (size_t i = 0; i < cases().size(); ++i) QTest::newRow(cases()[i].name) << int(i);
  }
  void endpointRules() {
    QFETCH(int, index);
    const EndpointCase& c = cases()[index];
    // A dummy token is enough, as the reply is ignored. Skipping the sign-in also keeps its
    // request out of the recorded list.
    khach->token = "t";
    auto job = c.call(khach->api);
    awaitTask(std::move(job));
    const Json all = dev->requests();
    QVERIFY(!all.empty());
    // The last recorded request is the one compared, so a method that sent a second request would
    // be judged by that one.
    const Json& r = all.back();
    QCOMPARE(QString::fromStdString(r["method"].get<std::string>()), QString(c.method));
    QCOMPARE(QString::fromStdString(r["path"].get<std::string>()), QString(c.path));
    QCOMPARE(QString::fromStdString(r["query"].get<std::string>()), QString(c.query));
    // A body is parsed by the server and compared as dumped text: spacing does not matter, but key
    // order, number format and extra or absent keys do. An empty expectation means that no bytes
    // at all were sent, which is why accepting an order with nothing known expects "{}" and not
    // "".
    if (*c.body) QCOMPARE(QString::fromStdString(r["body"].dump()), QString(c.body));
    else QCOMPARE(QString::fromStdString(r["raw_body"].get<std::string>()), QString());
  }

  // The test faults are listed with what each still takes and cleared one by one, by path or all,
  // leaving the rest and the data as they are; "times" of 0 is refused.
  void devFaultsListedAndClearedOneByOne() {
    // A real session is needed here, because me() must succeed once its fault has been cleared.
    khach->dangNhap();
    const Json a = dev->control("/__dev/fault", {{"path", "/api/v1/me"}, {"mode", "reply"}, {"status", 418}, {"times", 2}});
    const Json b = dev->control("/__dev/fault", {{"path", "/api/v1/catalog"}, {"mode", "reply"}, {"status", 503}});
    dev->slow("/api/v1/catalog", 10);
    // The default of 0 turns a missing id into a failure of the next check, which also requires
    // ids to grow in the order the faults were added.
    const qint64 idA = a["data"].value("id", qint64(0)), idB = b["data"].value("id", qint64(0));
    QVERIFY(idA > 0 && idB > idA);
    Json ds = dev->faults();
    QCOMPARE(ds.size(), size_t(3));
    QCOMPARE(ds[0]["times"], Json(2));
    // A fault set without "times" is listed with -1 and is not used up by requests, unlike the
    // first one, which counts down from 2.
    QCOMPARE(ds[1]["times"], Json(-1));
    QCOMPARE(ds[0]["status"], Json(418));
    QVERIFY_THROWS_EXCEPTION(std::exception, awaitTask(khach->api.me()));  // the first one spent
    QCOMPARE(dev->faults()[0]["times"], Json(1));
    // Clearing returns how many faults were removed. By id it is the one fault on me, with one use
    // left; the two on the catalog stay.
    QCOMPARE(dev->clearFaults({{"id", idA}}), 1);
    QCOMPARE(dev->faults().size(), size_t(2));
    QVERIFY(awaitTask(khach->api.me()).is_object());  // the cleared fault takes no more
    // By path it takes both catalog faults together, the 503 reply and the slow-down, though they
    // are of different modes.
    QCOMPARE(dev->clearFaults({{"path", "/api/v1/catalog"}}), 2);
    QVERIFY(dev->faults().empty());
    QVERIFY(!dev->requestsTo("/api/v1/me").isEmpty());  // the captured requests are kept
    const Json zero = dev->control("/__dev/fault", {{"path", "/api/v1/me"}, {"mode", "hang"}, {"times", 0}});
    // The fallback of true makes a reply without a "success" field fail the test instead of
    // passing as a refusal.
    QVERIFY(!zero.value("success", true));
    QVERIFY(dev->faults().empty());
    dev->hang("/api/v1/me");
    // Without a filter everything goes, here the single hang just added.
    QCOMPARE(dev->clearFaults(), 1);
  }

  // A held invoice push is neither carried out nor answered until its fault's release, which
  // carries it out and answers its caller; only the invoice push can be held.
  void devHoldKeepsAnInvoicePushUntilReleased() {
    khach->dangNhap();
    QVERIFY(!dev->control("/__dev/fault", {{"path", "/api/v1/me"}, {"mode", "hold"}}).value("success", true));
    const int id = dev->hold(1);
    QVERIFY(id > 0);
    const Json nhap{{"uuid", "held-1"},
                    {"location_id", 101},
                    {"payload", {{"status", "draft"}, {"table_name", "Table 3"}, {"final_total", 0}, {"items", Json::array()}}}};
    // A QCoro task starts running when it is called, so the push is on its way while the test goes
    // on. The optional keeps the unfinished task alive until it is moved out and awaited after the
    // release.
    std::optional<QCoro::Task<Json>> day(khach->api.pushInvoices(Json::array({nhap})));
    // The push arrives only as the event loop turns, so this keeps trying instead of checking
    // once.
    QTRY_COMPARE(dev->held().size(), size_t(1));
    QCOMPARE(dev->held()[0]["uuids"], Json::array({"held-1"}));
    QCOMPARE(dev->held()[0]["fault"], Json(id));
    // The held draft has not been carried out, so it must not show among the open tables yet.
    QVERIFY(awaitTask(khach->api.keoBanDangMo()).empty());
    // The fault is spent: the next push goes through while the first one waits.
    Json khac = nhap;
    khac["uuid"] = "held-2";
    QCOMPARE(awaitTask(khach->api.pushInvoices(Json::array({khac})))[0]["status"], Json("received"));
    // Releasing an id that holds nothing returns 0 and must leave the waiting push where it is.
    QCOMPARE(dev->release(id + 1), 0);
    QCOMPARE(dev->held().size(), size_t(1));
    QCOMPARE(dev->release(id), 1);
    QCOMPARE(awaitTask(std::move(*day))[0]["status"], Json("received"));
    QVERIFY(dev->held().empty());
    // Both drafts are open now. They share the table name, but differ in uuid and so count as two.
    QCOMPARE(awaitTask(khach->api.keoBanDangMo()).size(), size_t(2));
  }

  void badIdsAreRefusedBeforeSending() {
    khach->token = "t";
    // An empty id would leave no segment in the path, and "." or ".." would be resolved away by
    // URL rules, pointing the request at another address. Other odd ids, such as one with a slash,
    // are encoded and sent, as the endpoint table shows.
    for (const char* id : {"", ".", ".."})
      QVERIFY_THROWS_EXCEPTION(std::invalid_argument, awaitTask(khach->api.chiTietHoaDon(id)));
    QVERIFY(dev->requests().empty());
  }

  void replyShapes() {
    khach->token = "t";
    // Web orders without meta: nothing pending, no signal paths.
    dev->reply("/api/v1/web-orders", 200, R"({"success":true,"data":[{"id":1}]})", 1);
    Json w = awaitTask(khach->api.pullWebOrders(101));
    QCOMPARE(w["pending"], 0);
    QVERIFY(w["sig"].is_null() && w["sig_m"].is_null() && w["sig_mc"].is_null());
    QCOMPARE(w["data"].size(), 1u);
    // With meta: the unbooked invoices reach the notifier.
    int told = 0;
    // Counts the change signals over the three replies with unbooked invoices: 1 after the first,
    // still 1 after its repeat, 2 once the count drops to 0.
    connect(&khach->api.chuaVaoSo(), &JsonNotifier::changed, this, [&] { ++told; });
    dev->reply("/api/v1/web-orders", 200,
               R"({"success":true,"data":[],"meta":{"pending":3,"sig":"/signals/w.txt","chua_vao_so":{"n":2,"ma":["A","B"],"ly_do":"x"}}})",
               1);
    w = awaitTask(khach->api.pullWebOrders(101));
    QCOMPARE(w["pending"], 3);
    QCOMPARE(w["sig"], "/signals/w.txt");
    QCOMPARE(khach->api.chuaVaoSo().value()["n"], 2);
    QCOMPARE(told, 1);
    // The same again (each reply carries it) tells nothing; a new count does.
    dev->reply("/api/v1/web-orders", 200,
               R"({"success":true,"data":[],"meta":{"chua_vao_so":{"n":2,"ma":["A","B"],"ly_do":"x"}}})", 1);
    awaitTask(khach->api.pullWebOrders(101));
    QCOMPARE(told, 1);
    dev->reply("/api/v1/web-orders", 200, R"({"success":true,"data":[],"meta":{"chua_vao_so":{"n":0}}})", 1);
    awaitTask(khach->api.pullWebOrders(101));
    QCOMPARE(khach->api.chuaVaoSo().value()["n"], 0);
    QCOMPARE(told, 2);
    // Printers fill their defaults; deposits and invoice search give empty lists.
    dev->reply("/api/v1/printers", 200, R"({"success":true,"data":{},"meta":{"franchise_id":4}})");
    const Json p = awaitTask(khach->api.printers());
    // The reply has an empty data object, so the empty list and map are filled in by the call,
    // while franchise_id is lifted out of meta to sit beside them.
    QCOMPARE(p["printers"], Json::array());
    QCOMPARE(p["mapping"], Json::object());
    QCOMPARE(p["franchise_id"], 4);
    dev->reply("/api/v1/deposits", 200, R"({"success":true,"data":{}})");
    // The server sends an object here, yet the caller must get an empty array it can loop over.
    QCOMPARE(awaitTask(khach->api.dsCoc()), Json::array());
    // Returns read a 4xx envelope as the back end's refusal, without ending the session.
    dev->reply("/api/v1/returns", 401, R"({"success":false,"error":"BAD_PASSWORD","message":"Wrong approval password"})");
    // Written as try and catch because the error code has to be read from the exception. Another
    // exception type is not caught here and fails the test.
    try {
      awaitTask(khach->api.traHang(Json{{"invoice_id", 1}}));
      QFAIL("expected a refusal");
    } catch (const PosApiException& e) {
      QCOMPARE(e.ma, QString("BAD_PASSWORD"));
    }
    QTRY_COMPARE(khach->client.dangChay(), 0);  // no on-401 run still to come
    QCOMPARE(khach->locks, 0);
  }

  // A reply nested a million levels deep (2 MB) is unreadable data, whatever part of the
  // envelope holds it, and the process lives.
  void deepRepliesAreUnreadable_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("head");  // the envelope up to the deep value
    QTest::newRow("sign-in data") << "/api/v1/auth/login" << 200 << QByteArray(R"({"success":true,"data":)");
    QTest::newRow("sign-in refusal message") << "/api/v1/auth/login" << 200
                                             << QByteArray(R"({"success":false,"error":"X","message":)");
    QTest::newRow("me data") << "/api/v1/me" << 200 << QByteArray(R"({"success":true,"data":)");
    QTest::newRow("me error code") << "/api/v1/me" << 200 << QByteArray(R"({"success":false,"error":)");
    QTest::newRow("catalog meta") << "/api/v1/catalog" << 200
                                  << QByteArray(R"({"success":true,"data":{},"meta":{"server_time":)");
  }
  void deepRepliesAreUnreadable() {
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, head);
    constexpr int kDeep = 1000000;
    // One closing brace is added for each opening one in the head. The row for sign-in data has
    // one, so its body is the head, a million "[", a million "]" and a single "}".
    const QByteArray body = head + QByteArray(kDeep, '[') + QByteArray(kDeep, ']') +
                            QByteArray(head.count('{'), '}');
    dev->reply(path.toStdString(), status, body.toStdString());
    khach->token = "t";
    // The exception is kept and classified after the catch block, since loiDeHieu takes an
    // exception_ptr and the call may fail with differing types.
    std::exception_ptr failure;
    try {
      if (path.endsWith("login")) awaitTask(khach->api.dangNhap("cashier", "demo1234", "demo"));
      else if (path.endsWith("me")) awaitTask(khach->api.me());
      else awaitTask(khach->api.catalog(101));
    } catch (...) {
      failure = std::current_exception();
    }
    QVERIFY(failure);
    // The rows with "success":false must end here as well: the "X" in the refusal row must not win
    // over the unreadable message beside it.
    QCOMPARE(loi_api::loiDeHieu(failure).ma(), QString("BAD_RESPONSE"));
  }

  // A debt that cannot be read is reported as nullopt and not as 0 or an exception. The server may
  // send the amount as text, so "1250.5" has to come out as the number 1250.5.
  void customerDebtNeverThrows() {
    khach->token = "t";
    dev->reply("/api/v1/customers/5/due", 200, R"({"success":true,"data":{"no":"1250.5"}})", 1);
    QCOMPARE(awaitTask(khach->api.noKhach("5")), std::optional<double>(1250.5));
    dev->reply("/api/v1/customers/5/due", 500, "{}", 1);
    QCOMPARE(awaitTask(khach->api.noKhach("5")), std::nullopt);
    // Shortened so that the hanging reply ends quickly. The limit of 3000 ms checked below leaves
    // room for a slow machine and still proves that the call did not wait for the server.
    khach->api.noKhachTimeoutMs = 200;
    dev->hang("/api/v1/customers/5/due");
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(awaitTask(khach->api.noKhach("5")), std::nullopt);
    QVERIFY(clock.elapsed() < 3000);
    // Points the client at an address where the connection is expected to fail. It comes last,
    // because later calls would no longer reach the development server.
    awaitTask(Config::dat("http://127.0.0.1:1", QString()));
    QCOMPARE(awaitTask(khach->api.noKhach("5")), std::nullopt);
  }

  void signalFiles() {
    khach->token = "t";
    dev->control("/__dev/signal", {{"name", "stock.txt"}, {"text", "m-17"}});
    QCOMPARE(awaitTask(khach->api.docTinHieu("/signals/stock.txt")), std::optional<QString>("m-17"));
    Json r = dev->last("/signals/stock.txt");
    // The signal is read past caches and without the token, even though one is set. The query must
    // be nothing but "t=" and thirteen digits, as the pattern is anchored at both ends.
    QCOMPARE(r["headers"]["cache-control"], "no-cache");
    QVERIFY(!r["headers"].contains("authorization"));
    QVERIFY(QString::fromStdString(r["query"].get<std::string>()).contains(QRegularExpression("^t=\\d{13}$")));
    // A missing file is an answer, the empty text, whereas a 503 or a timeout gives nullopt.
    // Callers can thus tell "no signal yet" from "could not read".
    QCOMPARE(awaitTask(khach->api.docTinHieu("/signals/missing.txt")), std::optional<QString>(""));
    dev->reply("/signals/busy.txt", 503, "busy");
    QCOMPARE(awaitTask(khach->api.docTinHieu("/signals/busy.txt")), std::nullopt);
    khach->api.chuongReceiveMs = 200;
    dev->hang("/signals/slow.txt");
    QCOMPARE(awaitTask(khach->api.docTinHieu("/signals/slow.txt")), std::nullopt);
    // Another origin is never fetched.
    QCOMPARE(awaitTask(khach->api.docTinHieu("http://localhost:" + QString::number(dev->port()) + "/signals/stock.txt")),
             std::nullopt);
    // The last request for this file must not carry the localhost host name, which shows that the
    // refused call above sent nothing there.
    QVERIFY(dev->last("/signals/stock.txt")["headers"]["host"] != "localhost:" + std::to_string(dev->port()));
    // Relative paths follow the reference rules against ".../api/v1".
    const QUrl base("https://x.example/api/v1");
    // A path without a leading slash replaces the last segment of the base, so "v1" gives way and
    // "/api/v1" becomes "/api/sig/a.txt".
    QCOMPARE(PosApi::diaChiTinHieu("sig/a.txt", base)->path(), QString("/api/sig/a.txt"));
    // The query that came with the path must not lead the result: "old=1" is gone from the front
    // and "t=" stands there.
    QCOMPARE(PosApi::diaChiTinHieu("/s/b.txt?old=1", base)->query().startsWith("t="), true);
    // Two leading slashes name a host, not a path, so this would leave the origin although it
    // looks relative.
    QVERIFY(!PosApi::diaChiTinHieu("//evil.example/x", base));
    QVERIFY(!PosApi::diaChiTinHieu("http://x.example/x", base));  // scheme changes the origin
  }
};

// The include after this line brings in the meta-object code for the Q_OBJECT class. It is needed
// because the class is defined in a source file, and has to stay below the class.
VP_TEST(PosApiTest)
#include "pos_api_test.moc"
