// Open tables against the development back end: drafts pushed and fetched back at start, a new
// code from the back end, a failed draft kept pending (with the mapped reason) until the push
// tick, and the snapshot with its de-duplication and heartbeat.
#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "db/app_db.h"
#include "dev_server_test.h"
#include "order/ban_mo.h"
#include "order/doi_ban.h"
#include "test_registry.h"

namespace {

// A terminal without a store LAN whose start's restore waits at the LAN question until the test
// lets it go on.
struct LanCho : LanBan {
  std::shared_ptr<QPromise<void>> tiep = std::make_shared<QPromise<void>>();
  bool dangCho = false;
  LanCho() { tiep->start(); }
  QCoro::Task<bool> coMangQuan() override {
    dangCho = true;
    co_await tiep->future();
    co_return false;
  }
};

struct Terminal {
  std::shared_ptr<AppDb> db;
  qint64 now = 1'789'000'000'000;
  std::optional<qint64> viTri = 101;
  std::unique_ptr<BanMo> b;

  Terminal(const QString& file, PosApi& api, std::shared_ptr<LanBan> lan = nullptr) : db(AppDb::overFile(file)) {
    BanMo::PhuThuoc pt;
    pt.lan = std::move(lan);
    pt.db = [this] { return db; };
    pt.api = [&api] { return &api; };
    pt.phien = [this] { return PhienBan{viTri, 1, 5}; };
    pt.gocMa = [](const QDateTime&) { return QStringLiteral("DH.260917.1.1."); };
    pt.clock = [this] { return now; };
    b = std::make_unique<BanMo>(pt);
  }
  Json row(qint64 so) {
    for (const OpenOrder& r : awaitTask(db->banDangMo()))
      if (r.tableNo == so) return Json::parse(r.payload.toStdString());
    return nullptr;
  }
};

}  // namespace

class DayBanTest : public DevServerTest {
  Q_OBJECT
  QTemporaryDir dir_;
  int n_ = 0;

  std::unique_ptr<Terminal> terminal(std::shared_ptr<LanBan> lan = nullptr) {
    return std::make_unique<Terminal>(dir_.filePath(QString("t%1.sqlite").arg(++n_)), khach->api, std::move(lan));
  }
  int soLan(const std::string& path) {
    int n = 0;
    for (const Json& r : dev->requests())
      if (r["path"] == path) ++n;
    return n;
  }

 private slots:
  void init() {
    DevServerTest::init();
    khach->dangNhap();
  }

  // Three tables opened and saved reach the back end as drafts; a terminal with an empty
  // database gets them back with their lines, counted as sent to the kitchen.
  void draftsComeBackAtStart() {
    auto a = terminal();
    for (qint64 so : {1, 2, 9001}) {
      a->b->moBanMoi(so, 2, "Walk-in");
      a->b->cac.cua(so).lines << CartLine("1", "1", "Tea", so == 2 ? 3 : 1, 2.5);
      a->b->cac.cua(so).note = "n" + QString::number(so);
      awaitTask(a->b->luuBan(so));
    }
    QTRY_VERIFY(a->b->dangDay().isEmpty() && soLan("/api/v1/invoices") == 3);
    const Json draft = dev->last("/api/v1/invoices")["body"]["invoices"][0];
    QCOMPARE(draft["invoice_code"], "DH.260917.1.1.00003");
    QCOMPARE(draft["location_id"], 101);
    QCOMPARE(draft["payload"]["table_name"], "Table 9001");
    QCOMPARE(draft["payload"]["final_total"], 2.5);
    QCOMPARE(draft["payload"]["items"][0]["product_id"], 1);
    // Saving again changes the draft, not the number of open orders.
    a->b->cac.cua(1).lines << CartLine("2", "2", "Cake", 1, 4);
    awaitTask(a->b->luuBan(1));
    QTRY_VERIFY(a->b->dangDay().isEmpty() && soLan("/api/v1/invoices") == 4);

    auto b = terminal();
    const BanMo::KetQuaNap kq = awaitTask(b->b->napBanDangMo());
    QCOMPARE(kq.tuMayChu, 3);
    QCOMPARE(kq.soBan, 3);
    QCOMPARE(b->b->cac.ban.keys(), (QList<qint64>{1, 2, 9001}));
    const DonBan& d = b->b->cac.ban[1];
    QCOMPARE(d.code, QString("DH.260917.1.1.00001"));
    QCOMPARE(d.uuid, a->b->cac.ban[1].uuid);
    QCOMPARE(d.note, QString("n1"));
    QCOMPARE(d.lines.size(), 2);
    QCOMPARE(d.lines[1].productId, QString("2"));
    QVERIFY(!d.lines[1].name.isEmpty());  // the catalog's name
    QCOMPARE(d.lines[1].sentQty, 1);
    QCOMPARE(b->b->cac.ban[2].lines[0].qty, 3);
    QCOMPARE(b->b->cac.soDonMax, 3);

    // A paid order leaves the open orders.
    Json paid = Json::array();
    paid.push_back({{"uuid", a->b->cac.ban[2].uuid->toStdString()}, {"location_id", 101}, {"payload", {{"status", "paid"}}}});
    awaitTask(khach->api.pushInvoices(paid));
    QCOMPARE(awaitTask(khach->api.keoBanDangMo()).size(), 2u);
    // So does one whose invoice has a uuid of its own and names the order by its code.
    Json sale = Json::array();
    sale.push_back({{"uuid", "a-fresh-invoice-uuid"},
                    {"location_id", 101},
                    {"payload", {{"status", "final"}, {"order_code", "DH.260917.1.1.00001"}}}});
    awaitTask(khach->api.pushInvoices(sale));
    const Json left = awaitTask(khach->api.keoBanDangMo());
    QCOMPARE(left.size(), 1u);
    QCOMPARE(left[0]["order_code"], "DH.260917.1.1.00003");
    // A terminal that already holds rows does not fetch.
    QCOMPARE(awaitTask(b->b->napBanDangMo()).tuMayChu, 0);
    // A terminal that sold an order whose invoice the back end has not taken yet does not take
    // it back as an open table.
    auto c = terminal();
    awaitTask(c->db->enqueue("sold-here", "invoice", R"({"order_code":"DH.260917.1.1.00003"})", 101));
    awaitTask(c->db->enqueue("not-json", "invoice", "{", 101));
    const BanMo::KetQuaNap kc = awaitTask(c->b->napBanDangMo());
    QCOMPARE(kc.tuMayChu, 0);
    QVERIFY(c->b->cac.ban.isEmpty());
  }

  // A table opened, saved and voided while the start's restore still waits for the back end (the
  // screen deletes no row before the restore ended): the restore does not take the voided order
  // back from the row its save left, the row goes, and the close reaches the back end, also when
  // it was still queued as the restore read the rows.
  void aTableVoidedWhileTheRestoreRunsStaysClosed_data() {
    QTest::addColumn<bool>("dongDaGui");  // the close reached the back end before the rows were read
    QTest::newRow("close sent") << true;
    QTest::newRow("close still queued") << false;
  }
  void aTableVoidedWhileTheRestoreRunsStaysClosed() {
    QFETCH(bool, dongDaGui);
    auto lan = std::make_shared<LanCho>();
    auto a = terminal(lan);
    auto nap = a->b->napBanDangMo();
    QTRY_VERIFY(lan->dangCho);
    a->b->moBanMoi(3, 2, "Walk-in");
    a->b->cac.cua(3).lines << CartLine("1", "1", "Tea", 1, 2.5);
    awaitTask(a->b->luuBan(3));
    QTRY_VERIFY(a->b->dangDay().isEmpty() && soLan("/api/v1/invoices") == 1);
    const DonBan d = a->b->cac.ban[3];
    awaitTask(a->b->xepDong(3, *d.uuid, d.code, "voided"));
    a->b->cac.cua(3).lines.clear();
    a->b->cac.xoaBanKhoiMay(3);
    if (dongDaGui) awaitTask(a->b->guiDongCho());
    QCOMPARE(a->b->soDongCho(), dongDaGui ? 0 : 1);
    lan->tiep->finish();
    const BanMo::KetQuaNap kq = awaitTask(std::move(nap));
    QCOMPARE(kq.soBan, 0);
    QVERIFY(!a->b->cac.banCoMo(3));
    QCOMPARE(a->row(3), Json(nullptr));
    QTRY_COMPARE(a->b->soDongCho(), 0);
    QVERIFY(awaitTask(khach->api.keoBanDangMo()).empty());
  }

  // Two terminals gave one code to two orders: the back end answers the second with the next
  // number, and that terminal takes it with the order's sources.
  void newCodeFromBackEnd() {
    auto a = terminal();
    auto b = terminal();
    a->b->cac.cua(1).code = "DH.260917.1.1.00005";
    a->b->cac.cua(1).lines << CartLine("1", "1", "Tea", 1, 2);
    awaitTask(a->b->dayBanDangMo(1));
    b->b->cac.cua(4).code = "DH.260917.1.1.00005";
    b->b->cac.cua(4).lines << CartLine("1", "1", "Tea", 1, 2);
    b->b->cac.nguonTheoMa["DH.260917.1.1.00005"] = {"qr"};
    awaitTask(b->b->dayBanDangMo(4));
    QCOMPARE(b->b->cac.ban[4].code, QString("DH.260917.1.1.00006"));
    QCOMPARE(b->b->cac.soDonMax, 6);
    QCOMPARE(b->b->cac.nguonTheoMa["DH.260917.1.1.00006"], QSet<QString>{"qr"});
    QCOMPARE(b->row(4)["code"], "DH.260917.1.1.00006");
    QVERIFY(!b->b->cac.ban[4].uuid->isEmpty());
    // The same order pushed again keeps its code: one draft per order.
    awaitTask(b->b->dayBanDangMo(4));
    QCOMPARE(b->b->cac.ban[4].code, QString("DH.260917.1.1.00006"));
    QCOMPARE(awaitTask(khach->api.keoBanDangMo()).size(), 2u);
  }

  // A draft push that arrives after its table was paid (it left before the payment, or it is
  // the order's first push) opens nothing again: the back end answers "closed" and lists no
  // open order, and the terminal drops the push without an error.
  void latePushAfterPaymentOpensNothing_data() {
    QTest::addColumn<bool>("daLen");  // the order's draft reached the back end before the payment
    QTest::newRow("listed before the payment") << true;
    QTest::newRow("first push arrives late") << false;
  }
  void latePushAfterPaymentOpensNothing() {
    QFETCH(bool, daLen);
    const QString tem = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString code = "DH.260917.1.1." + tem.right(5);
    auto t = terminal();
    DonBan& d = t->b->cac.cua(6);
    d.code = code;
    d.uuid = "late-" + tem;
    d.lines << CartLine("1", "1", "Tea", 2, 2.5);
    if (daLen) {
      awaitTask(t->b->dayBanDangMo(6));
      QCOMPARE(awaitTask(khach->api.keoBanDangMo()).size(), 1u);
    }
    // Paid: the invoice has a uuid of its own and names its order by the order code.
    const Json hoaDon{{"uuid", ("inv-" + tem).toStdString()},
                      {"location_id", 101},
                      {"payload",
                       {{"status", "final"}, {"invoice_code", ("HD.260917.1.1." + tem.right(5)).toStdString()},
                        {"order_code", code.toStdString()}, {"table_name", "Table 6"}, {"final_total", 5}, {"items", Json::array()}}}};
    const Json tra = awaitTask(khach->api.pushInvoices(Json::array({hoaDon})));
    QCOMPARE(tra[0]["status"], "received");
    QVERIFY(awaitTask(khach->api.keoBanDangMo()).empty());

    // The late push, as the terminal sends it.
    t->b->cac.themChuaDay(6);
    awaitTask(t->b->dayBanDangMo(6));
    QVERIFY(awaitTask(khach->api.keoBanDangMo()).empty());
    QCOMPARE(t->b->loiDay(), std::optional<QString>());
    QVERIFY(!t->b->cac.laChuaDay(6));
    // Answered "closed", however often it comes.
    const Json lai = awaitTask(khach->api.pushInvoices(Json::array({BanMo::banNhap(t->b->cac, 6, PhienBan{101, 1, 5}, QDateTime::currentDateTime())})));
    QCOMPARE(lai[0]["status"], "closed");
    QVERIFY(awaitTask(khach->api.keoBanDangMo()).empty());
  }

  // A table moved while the draft of its former table is still on its way (held by the back
  // end): the destination's draft waits for it and then goes with the order as it is now, so
  // the back end ends with the order at the destination, not back at the former table.
  void aTableMovedWhileItsDraftIsOnItsWayEndsAtTheDestination_data() {
    QTest::addColumn<bool>("quaNhip");  // the former table's push is the tick's retry of a failed one
    QTest::newRow("pushed by its save") << false;
    QTest::newRow("retried by the tick") << true;
  }
  void aTableMovedWhileItsDraftIsOnItsWayEndsAtTheDestination() {
    QFETCH(bool, quaNhip);
    auto t = terminal();
    BanMo& b = *t->b;
    b.moBanMoi(3, 2, "Walk-in");
    b.cac.cua(3).lines << CartLine("1", "1", "Tea", 2, 2.5);
    const QString uuid = *b.cac.cua(3).uuid;
    std::optional<QCoro::Task<>> nhip;
    if (quaNhip) {
      dev->reply("/api/v1/invoices", 500, Json{{"message", "down"}}, 1);
      awaitTask(b.luuBan(3));
      QTRY_VERIFY(b.dangDay().isEmpty() && b.cac.laChuaDay(3));
      dev->hold(1);
      nhip.emplace(b.nhipDaySau());
    } else {
      dev->hold(1);
      awaitTask(b.luuBan(3));
    }
    QTRY_COMPARE(dev->held().size(), 1u);
    QCOMPARE(dev->held()[0]["uuids"][0], uuid.toStdString());

    QVERIFY(doi_ban::chuyen(b.cac, 3, 5).xong());
    awaitTask(b.luuDoiBan(5, 3));
    // Only the former table's push runs (a destination's push that went meanwhile has landed).
    QTRY_COMPARE(b.dangDay(), QSet<qint64>{3});
    QCOMPARE(dev->release(), 1);
    if (nhip) awaitTask(std::move(*nhip));
    QTRY_VERIFY(b.dangDay().isEmpty() && !b.cac.laChuaDay(5));
    const Json mo = awaitTask(khach->api.keoBanDangMo());
    QCOMPARE(mo.size(), 1u);
    QCOMPARE(mo[0]["uuid"], uuid.toStdString());
    QCOMPARE(mo[0].value("table_no", qint64(0)), qint64(5));
    QCOMPARE(t->row(5)["chuaDay"], false);
    QCOMPARE(t->row(3), Json(nullptr));
  }

  // A table split (a line moved to a new order at a free table) while its draft is on its way:
  // its next draft waits for that one, the new table's goes at once, and the back end ends with
  // both orders as the terminal has them.
  void aTableSplitWhileItsDraftIsOnItsWayEndsAsTheTerminalHasIt() {
    auto t = terminal();
    BanMo& b = *t->b;
    b.moBanMoi(3, 2, "Walk-in");
    b.cac.cua(3).lines << CartLine("1", "1", "Tea", 2, 2.5) << CartLine("2", "2", "Cake", 1, 4);
    dev->hold(1);
    awaitTask(b.luuBan(3));
    QTRY_COMPARE(dev->held().size(), size_t(1));
    b.moBanMoi(9, 1, "Walk-in");
    b.cac.cua(9).lines << b.cac.cua(3).lines.takeLast();
    awaitTask(b.luuBan(3));
    awaitTask(b.luuBan(9));
    using Mo = QMap<qint64, QMap<qint64, qint64>>;
    const auto mo = [this] {
      Mo out;
      for (const Json& o : awaitTask(khach->api.keoBanDangMo()))
        for (const Json& it : o["items"]) out[o.value("table_no", qint64(0))][it["product_id"].get<qint64>()] += it["quantity"].get<qint64>();
      return out;
    };
    // Table 9's draft has been answered; table 3's next one waits.
    QTRY_COMPARE(b.dangDay(), QSet<qint64>{3});
    QCOMPARE(mo(), (Mo{{9, {{2, 1}}}}));
    QCOMPARE(dev->held().size(), size_t(1));
    QCOMPARE(dev->release(), 1);
    QTRY_VERIFY(b.dangDay().isEmpty());
    QCOMPARE(mo(), (Mo{{3, {{1, 2}}}, {9, {{2, 1}}}}));
  }

  // The reason kept for a failed draft is the error mapping's message (what "Synchronize
  // everything" and the pending-orders strip show), never the raw failure with the address.
  // A table beyond what the rounding takes (the keypad's largest price by its largest quantity)
  // makes a draft with its total unrounded; making it threw and ended the program.
  void aTableBeyondTheRoundingMakesADraft() {
    CacBan cac;
    cac.cua(6).lines = {CartLine("1", "1", "Tea", 9999, 999999999999.0)};
    Json d;
    try {
      d = BanMo::banNhap(cac, 6, PhienBan{101, 1, 5}, QDateTime::currentDateTime());
    } catch (const std::exception& e) {
      QFAIL(e.what());
    }
    QCOMPARE(doc_json::soThuc(doc_json::giaTri(d, "payload"), "final_total"), std::optional<double>(9999 * 999999999999.0));
  }

  void failedDraftKeepsTheMappedReason() {
    auto t = terminal();
    t->b->cac.cua(3).lines << CartLine("1", "1", "Tea", 1, 2);
    dev->drop("/api/v1/invoices");
    awaitTask(t->b->dayBanDangMo(3));
    QCOMPARE(t->b->cac.chuaDay, QList<qint64>{3});
    QCOMPARE(t->b->loiDay(), std::optional<QString>("The connection to the server broke before its answer arrived."));
  }

  void failedDraftWaitsForTheTick() {
    auto t = terminal();
    t->b->cac.cua(3).lines << CartLine("1", "1", "Tea", 1, 2);
    dev->reply("/api/v1/invoices", 500, Json{{"message", "down"}}, 1);
    awaitTask(t->b->dayBanDangMo(3));
    QCOMPARE(t->b->cac.chuaDay, QList<qint64>{3});
    QVERIFY(t->b->loiDay().has_value());
    QCOMPARE(t->row(3)["chuaDay"], true);
    QCOMPARE(awaitTask(khach->api.keoBanDangMo()).size(), 0u);

    awaitTask(t->b->nhipDaySau());
    QVERIFY(t->b->cac.chuaDay.isEmpty());
    QCOMPARE(t->b->loiDay(), std::nullopt);
    QCOMPARE(t->row(3)["chuaDay"], false);
    QCOMPARE(awaitTask(khach->api.keoBanDangMo()).size(), 1u);

    // All lines removed: the mark goes, nothing is sent.
    t->b->cac.themChuaDay(3);
    t->b->cac.ban[3].lines.clear();
    t->b->cac.ban[3].openedAt = QDateTime::currentDateTime();
    const int truoc = soLan("/api/v1/invoices");
    awaitTask(t->b->dayBanDangMo(3));
    QVERIFY(t->b->cac.chuaDay.isEmpty());
    QCOMPARE(soLan("/api/v1/invoices"), truoc);
    QCOMPARE(t->row(3)["chuaDay"], false);

    // Without a location id nothing is sent and the marks stay.
    t->viTri.reset();
    t->b->cac.ban[3].lines << CartLine("1", "1", "Tea", 1, 2);
    t->b->cac.themChuaDay(3);
    awaitTask(t->b->dayBanDangMo(3));
    QCOMPARE(soLan("/api/v1/invoices"), truoc);
    QCOMPARE(t->b->cac.chuaDay, QList<qint64>{3});
  }

  void clientOfStoreServerDropsMarks() {
    struct Khach : LanBan {
      bool tuDayMay() const override { return false; }
    };
    BanMo::PhuThuoc pt;
    pt.lan = std::make_shared<Khach>();
    pt.api = [this] { return &khach->api; };
    pt.phien = [] { return PhienBan{101, 1, 5}; };
    BanMo b(pt);
    b.cac.cua(2).lines << CartLine("1", "1", "Tea", 1, 2);
    b.cac.themChuaDay(2);
    awaitTask(b.nhipDaySau());
    QVERIFY(b.cac.chuaDay.isEmpty());
    QCOMPARE(soLan("/api/v1/invoices"), 0);
  }

  void snapshotSentWhenChangedOrAfter45s() {
    auto t = terminal();
    t->b->cac.cua(2).lines << CartLine("1", "1", "Tea", 1, 2);
    awaitTask(t->b->dayAnhBan());
    QCOMPARE(soLan("/api/v1/table-status"), 1);  // the first one always
    QCOMPARE(dev->last("/api/v1/table-status")["body"]["tables"][0]["no"], 2);
    awaitTask(t->b->dayAnhBan());
    t->now += 44'999;
    awaitTask(t->b->dayAnhBan());
    QCOMPARE(soLan("/api/v1/table-status"), 1);
    t->now += 1;
    awaitTask(t->b->dayAnhBan());
    QCOMPARE(soLan("/api/v1/table-status"), 2);
    t->b->cac.cua(2).lines[0].qty = 2;
    awaitTask(t->b->dayAnhBan());
    QCOMPARE(soLan("/api/v1/table-status"), 3);
    // A failed push is sent again at the next call.
    t->b->cac.cua(2).lines[0].qty = 3;
    dev->reply("/api/v1/table-status", 500, Json{{"message", "down"}}, 1);
    awaitTask(t->b->dayAnhBan());
    awaitTask(t->b->dayAnhBan());
    QCOMPARE(soLan("/api/v1/table-status"), 5);
    QCOMPARE(dev->last("/api/v1/table-status")["body"]["tables"][0]["items"][0]["q"], 3);
    // Requests while one runs collapse into one more push.
    t->b->cac.cua(2).lines[0].qty = 4;
    auto p1 = t->b->dayAnhBan();
    t->b->cac.cua(2).lines[0].qty = 5;
    auto p2 = t->b->dayAnhBan();
    auto p3 = t->b->dayAnhBan();
    awaitTask(std::move(p1));
    awaitTask(std::move(p2));
    awaitTask(std::move(p3));
    QCOMPARE(soLan("/api/v1/table-status"), 7);
    QCOMPARE(dev->last("/api/v1/table-status")["body"]["tables"][0]["items"][0]["q"], 5);
  }
};
VP_TEST(DayBanTest)

#include "day_ban_test.moc"
