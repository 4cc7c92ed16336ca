// Remote orders on the sales screen against the devserver: a staff-phone order lands and prints on
// a fake kitchen printer; QR orders alert once, wait on the pending-orders tab and are accepted
// (conflict dialog: "Same guests", "Hold", "New guests" then Cancel, a double tap) or rejected;
// a bill call shows its bar; "open" keeps an open table; the take's retries and its code given
// back; the reachability flag; the signal check; the tab's order and late card; a price changed
// on the web reaches the catalog through the 60 s tick.
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "base/chay_nen.h"
#include "api/config.h"
#include "base/pref_store.h"
#include "db/app_db.h"
#include "man_hinh_ban_dev_test.h"
#include "may_in_gia.h"
#include "nen_thu.h"
#include "order/don_web.h"
#include "pos_screen_thu.h"
#include "print/printer_config.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/pos_screen/don_cho_view.h"
#include "screens/pos_screen/so_nhay.h"
#include "screens_fixture.h"
#include "services/session.h"
#include "services/toan_cuc.h"
#include "services/ty_gia.h"
#include "sync/sync_service.h"
#include "temp_app_data.h"
#include "test_registry.h"

namespace don_web_man_thu {

mo_nhanh::LopHop* hopWeb(QWidget* win) {
  const QList<QWidget*> open = mo_nhanh::hopDangMo(win);
  return open.isEmpty() ? nullptr : qobject_cast<mo_nhanh::LopHop*>(open.last());
}

bool bamNutWeb(QWidget* win, const QString& name) {
  NutBam* b = nullptr;
  if (!QTest::qWaitFor([&] { return hopWeb(win) && (b = hopWeb(win)->findChild<NutBam*>(name)); })) return false;
  QTest::mouseClick(b, Qt::LeftButton);
  return true;
}

Json monWeb(qint64 pid, const char* name, double price, qint64 qty) {
  return {{"product_id", pid}, {"variation_id", pid * 10}, {"name", name}, {"unit_price", price}, {"qty", qty}};
}

}  // namespace don_web_man_thu

using namespace don_web_man_thu;

class PosScreenDonWebTest : public ManHinhBanDevTest {
  Q_OBJECT

  std::unique_ptr<MayInGia> bep;  // the kitchen printer "Bar"
  qint64 loc = 0;

  bool moQuay(const char* user = "cashier") {
    TuyChon tc;
    tc.user = user;
    tc.tenQuan = QStringLiteral("Q001");
    tc.quyen = tc.tenNhanVien = false;
    tc.caiDat = QString();
    chuanBi(tc);
    loc = q->viTri;
    bep = std::make_unique<MayInGia>();
    bep->batDau();
    awaitTask(PrinterConfig::saveKitchen(q->db, {{"Bar", "127.0.0.1", bep->port(), {}, true}}));
    awaitTask(PrinterConfig::saveProductMap(q->db, {{"7", "Bar"}, {"8", "Bar"}}));
    awaitTask(q->db->setSetting("mau_phieu_bep", R"({"loai":"bep","cheDo":"chu"})"));
    auto& ck = PosScreenThu::macDinh();
    ck.thuNhan = 1;  // the take's retries wait 1, 2 and 4 ms
    ck.donWeb = ck.chuong = ck.keoVe = 3'600'000;  // the timers stay out of the way
    return moManHinh();
  }
  qint64 don(const Json& rec) { return dev->donWeb(rec, loc); }
  Json trenMay(qint64 id) { return dev->donWebTrenMay(id); }
  void poll(PosScreenThu& t) { awaitTask(t.pollWebOrders()); }
  // Every request id the back end received on the path.
  QStringList reqIds(const std::string& path) {
    QStringList out;
    for (const Json& r : dev->requestsTo(path, "POST")) out << QString::fromStdString(r["body"].value("req_id", ""));
    return out;
  }

 private slots:
  void cleanup() {
    ManHinhBanDevTest::cleanup();
    bep.reset();
  }

  // A staff-phone order for a free table: opened by this terminal's user, two lines of one product
  // kept apart, taken with the table's code, printed at once, announced.
  void staffOrderLandsAndPrints() {
    QVERIFY(moQuay());
    PosScreenThu t(screen);
    const qint64 id = don({{"nguon", "staff"}, {"table_number", 4}, {"customer_name", "Minh"}, {"total", "9"},
                           {"items", {monWeb(7, "Beer", 3, 1), monWeb(7, "Beer", 3, 2)}}});
    poll(t);
    QTRY_COMPARE(t.cac().cua(4).lines.size(), 2);
    QTRY_VERIFY(t.tinNhan().contains("→ Table 4 (2)"));
    const DonBan& d = t.cac().cua(4);
    QVERIFY(d.openedAt);
    QCOMPARE(d.nv, q->session->userId());
    QCOMPARE(t.cac().nguonTheoMa.value(*d.code), QSet<QString>{"staff"});
    QCOMPARE(trenMay(id)["status"], Json("accepted"));
    QCOMPARE(trenMay(id)["ma_don"], Json(d.code->toStdString()));
    QTRY_VERIFY(bep->dong().join('\n').contains("Beer"));
    QCOMPARE(d.lines[0].sentQty, 1);
    QCOMPARE(d.lines[1].sentQty, 2);
    QVERIFY(t.donWeb().isEmpty());
    // The next poll does not take it again.
    poll(t);
    QTRY_VERIFY(t.donDangNhan_().isEmpty() && !t.coDangChapNhan() && app::api()->client().dangChay() == 0);  // what the poll started ended
    QCOMPARE(t.cac().cua(4).lines.size(), 2);
  }

  // Printer commands inside remote texts print as text: ESC p (open the drawer) in a staff
  // phone's note and sender and in a provisional-bill request's name, GS V 0 (cut) in a note,
  // with text-mode templates. The kitchen ticket is cut once, at its end; no drawer opens.
  void remoteTextsNeverDrivePrinters() {
    QVERIFY(moQuay());
    PosScreenThu t(screen);
    MayInGia bill;
    QVERIFY(bill.batDau());
    awaitTask(PrinterConfig::saveBill(q->db, Json{{"ip", "127.0.0.1"}, {"port", bill.port()}}));
    awaitTask(q->db->setSetting("mau_hoa_don", R"({"cheDo":"chu"})"));
    awaitTask(t.napCauHinhTuDia());
    const std::string drawer("\x1bp\x00\x19\xc3\xba", 6);  // ESC p 0 25 250 as the note's UTF-8 ("ú")
    const std::string cut("\x1dV\x00", 3);
    Json mon = monWeb(7, "Beer", 3, 1);
    mon["note"] = "it da" + drawer + cut + " lanh";
    don({{"nguon", "staff"}, {"table_number", 6}, {"customer_name", "Minh" + drawer}, {"items", {mon}}});
    poll(t);
    QTRY_VERIFY(bep->dong().join('\n').contains("Beer"));
    const QByteArray ve = bep->duLieu();
    QVERIFY(!ve.contains("\x1bp"));
    QCOMPARE(ve.count(QByteArray::fromStdString(cut)), 1);
    QVERIFY(ve.endsWith(QByteArray::fromStdString(cut)));
    QVERIFY2(bep->dong().join('\n').contains("it dapuV lanh"), qPrintable(bep->dong().join('\n')));
    don({{"loai", "prebill"}, {"table_number", 6}, {"customer_name", "Tu" + drawer}});
    poll(t);
    QTRY_VERIFY(bill.dong().join('\n').contains("[cut]"));
    const QByteArray tam = bill.duLieu();
    QVERIFY(!tam.contains("\x1bp"));
    QCOMPARE(tam.count(QByteArray::fromStdString(cut)), 1);
  }

  // Two QR orders: one alert; a poll with the same orders is silent; accept one into a table with
  // lines ("Same guests"), reject the other.
  void qrOrdersAcceptAndReject() {
    QVERIFY(moQuay());
    PosScreenThu t(screen);
    t.capNhat([&] {
      t.cac().cua(5).lines = {CartLine("8", "80", "Tea", 1, 2.5)};
      t.cac().cua(5).openedAt = QDateTime::currentDateTime();
      t.cac().cua(5).customer = "Binh";
      t.cac().cua(5).khachId = "c-1";
    });
    const qint64 a = don({{"table_number", 5}, {"customer_name", "Lan"}, {"total", 6}, {"items", {monWeb(7, "Beer", 3, 2)}}});
    const qint64 b = don({{"nguon", "qr"}, {"table_number", "12"}, {"total", "15.5"}, {"items", {monWeb(8, "Tea", 2.5, 1)}}});
    poll(t);
    QCOMPARE(t.donWeb().size(), 2);
    QCOMPARE(t.tinNhan(), QString("🔔 2 QR orders waiting"));
    QCOMPARE(screen->findChild<SoNhay*>("soNhayDonCho")->so(), 2);
    t.snack("-");
    poll(t);
    QCOMPARE(t.tinNhan(), QString("-"));
    // The tab: the card of table 5 warns that the table is open; the column counts 1 + 2.
    t.moTab(3);
    auto* qr = screen->findChild<CotDonCho*>("cotDon2");
    QVERIFY(qr);
    QCOMPARE(qr->dem(), 2);
    const auto& muc = qr->ds()->model()->muc();
    QCOMPARE(muc[0].tieuDe, QString("🔔 Order requests waiting (2)"));
    QCOMPARE(muc[1].kieu, MucDonCho::Kieu::the);
    QVERIFY(muc[1].banDangMo);
    QVERIFY(!muc[2].banDangMo);
    QVERIFY(screen->findChild<CotDonCho*>("cotDon0")->ds()->model()->muc()[0].nhay);  // table 5's row blinks

    // Accept a: the conflict dialog; "Same guests" merges; a second tap meanwhile does nothing.
    app::chayNen(t.acceptWebOrder(t.donWeb()[0]));
    QTRY_VERIFY(hopWeb(win.get()));
    QVERIFY(hopWeb(win.get())->findChild<QWidget*>("hopXungDot"));
    QVERIFY(t.dangChapNhan(a));
    awaitTask(t.acceptWebOrder(t.donWeb()[0]));
    QVERIFY(bamNutWeb(win.get(), "Same guests — add to the order"));
    QTRY_COMPARE(t.donWeb().size(), 1);
    QCOMPARE(t.cac().cua(5).lines.size(), 2);
    QCOMPARE(t.cac().cua(5).customer, std::optional<QString>("Binh"));  // a registered customer stays
    QVERIFY(t.cac().nguonTheoMa.value(*t.cac().cua(5).code).contains("qr"));
    QCOMPARE(trenMay(a)["status"], Json("accepted"));
    QTRY_VERIFY(!t.coDangChapNhan());
    QCOMPARE(t.banHienTai(), 5);
    QCOMPARE(t.tabHienTai(), 1);

    // Reject b: the confirmation names the table and the total.
    app::chayNen(t.rejectWebOrder(t.donWeb()[0]));
    QTRY_VERIFY(hopWeb(win.get()) && hopWeb(win.get())->findChild<Text*>("noiDung"));
    QCOMPARE(hopWeb(win.get())->findChild<Text*>("noiDung")->text(), "Table 12 • 16 " + TyGia::goc);  // at the đồng
    QVERIFY(bamNutWeb(win.get(), "OK"));
    QTRY_VERIFY(t.donWeb().isEmpty());
    QCOMPARE(trenMay(b)["status"], Json("rejected"));
    QTRY_COMPARE(t.tinNhan(), QString("QR order rejected"));
  }

  // "Hold" and "New guests" then Cancel leave the order waiting and no code reserved; a refused
  // take gives the code back and refreshes.
  void qrOrderKeepsWaiting() {
    QVERIFY(moQuay());
    PosScreenThu t(screen);
    t.capNhat([&] { t.cac().cua(6).lines = {CartLine("8", "80", "Tea", 1, 2.5)}; });
    const qint64 a = don({{"table_number", 6}, {"items", {monWeb(7, "Beer", 3, 1)}}});
    poll(t);
    for (const char* nut : {"Hold", "New guests — pick a free table"}) {
      app::chayNen(t.acceptWebOrder(t.donWeb()[0]));
      QVERIFY(bamNutWeb(win.get(), nut));
      if (QByteArray(nut) != "Hold") QVERIFY(bamNutWeb(win.get(), "Cancel"));
      QTRY_VERIFY(!t.coDangChapNhan());
      QCOMPARE(t.donWeb().size(), 1);
      QCOMPARE(trenMay(a)["status"], Json("pending"));
    }
    // Free table 7: taken elsewhere meanwhile; the back end refuses, the code goes back.
    const qint64 b = don({{"table_number", 7}, {"items", {monWeb(7, "Beer", 3, 1)}}});
    poll(t);
    awaitTask(khach->api.acceptWebOrder(QString::number(b), std::nullopt, std::nullopt));
    awaitTask(t.acceptWebOrder(t.donWeb()[1]));
    QVERIFY(t.tinNhan().startsWith("Could not accept the order: "));
    QVERIFY(!t.cac().cua(7).code);
    QVERIFY(!t.cac().banCoMo(7));
    QTRY_COMPARE(t.donWeb().size(), 1);
    // An item with a quantity below 1 is refused whole before the take.
    don({{"table_number", 8}, {"items", {monWeb(7, "Beer", 3, 1), {{"name", "Cake"}, {"qty", "0.5"}}}}});
    poll(t);
    awaitTask(t.acceptWebOrder(t.donWeb().last()));
    QCOMPARE(t.tinNhan(), QString("Could not accept the order: \"Cake\" has no valid quantity"));
    QVERIFY(!t.cac().banCoMo(8));
    QCOMPARE(trenMay(t.donWeb().last()["id"].get<qint64>())["status"], Json("pending"));
  }

  // TIMEOUT-like failures retry four times, then the code goes back and the id is released (the
  // next poll takes it); NOT_FOUND stops at once.
  void takeRetries() {
    QVERIFY(moQuay());
    PosScreenThu t(screen);
    const qint64 a = don({{"nguon", "staff"}, {"table_number", 9}, {"items", {monWeb(7, "Beer", 3, 1)}}});
    const std::string path = "/api/v1/web-orders/" + std::to_string(a) + "/accept";
    dev->fault({{"path", path}, {"status", 503}, {"times", 4}});
    poll(t);
    QTRY_COMPARE(dev->requestsTo(path, "POST").size(), 4);
    QTRY_VERIFY(!t.dangNhan(a));
    QVERIFY(!t.cac().cua(9).code);
    poll(t);
    QTRY_COMPARE(t.cac().cua(9).lines.size(), 1);
    QCOMPARE(dev->requestsTo(path, "POST").size(), 5);
    const qint64 b = don({{"nguon", "staff"}, {"table_number", 10}, {"items", {monWeb(7, "Beer", 3, 1)}}});
    const std::string pb = "/api/v1/web-orders/" + std::to_string(b) + "/accept";
    dev->fault({{"path", pb}, {"status", 404}, {"body", R"({"success":false,"error":"NOT_FOUND","message":"gone"})"}});
    poll(t);
    QTRY_VERIFY(!t.dangNhan(b) && dev->requestsTo(pb, "POST").size() == 1);
    QTRY_VERIFY(!t.daGiu(b));  // the take's end: its kept record dropped
    QCOMPARE(dev->requestsTo(pb, "POST").size(), 1);
  }

  // The answer of a take lost once (the back end took it): the retry under the same request id
  // is answered with the first result, and the order reaches the table and the kitchen once.
  void lostTakeAnswer_data() {
    QTest::addColumn<bool>("qr");
    QTest::newRow("staff phone") << false;
    QTest::newRow("QR") << true;
  }
  void lostTakeAnswer() {
    QFETCH(bool, qr);
    QVERIFY(moQuay());
    PosScreenThu t(screen);
    Json rec{{"table_number", 4}, {"customer_name", "Minh"}, {"items", {monWeb(7, "Beer", 3, 2)}}};
    if (!qr) rec["nguon"] = "staff";
    const qint64 id = don(rec);
    const std::string path = "/api/v1/web-orders/" + std::to_string(id) + "/accept";
    dev->fault({{"path", path}, {"mode", "lose"}, {"times", 1}});
    poll(t);
    if (qr) {
      QCOMPARE(t.donWeb().size(), 1);
      awaitTask(t.acceptWebOrder(t.donWeb()[0]));
      QCOMPARE(t.tinNhan(), QString("QR order accepted to Table 4"));
    }
    QTRY_COMPARE(t.cac().cua(4).lines.size(), 1);
    QCOMPARE(t.cac().cua(4).lines[0].qty, 2);
    QTRY_COMPARE(t.cac().cua(4).lines[0].sentQty, 2);
    const QStringList ids = reqIds(path);
    QVERIFY2(ids.size() >= 2, qPrintable(ids.join(',')));
    QVERIFY(!ids[0].isEmpty());
    QCOMPARE(ids.count(ids[0]), ids.size());
    QCOMPARE(trenMay(id)["status"], Json("accepted"));
    QCOMPARE(trenMay(id)["ma_don"], Json(t.cac().cua(4).code->toStdString()));
    QCOMPARE(bep->dong().filter("Beer").size(), 1);
    QVERIFY(t.donDangNhan_().isEmpty());
    QVERIFY(t.donWeb().isEmpty());
    poll(t);
    QTRY_VERIFY(t.donDangNhan_().isEmpty() && !t.coDangChapNhan() && app::api()->client().dangChay() == 0);  // what the poll started ended
    QCOMPARE(t.cac().cua(4).lines.size(), 1);
  }

  // A resume of the takes kept on disk (the start's, a poll's) while a QR order's acceptance
  // writes its take down leaves that take to the acceptance, which ends with the order on its
  // table and says so.
  void resumeLeavesAQrAcceptanceAlone() {
    QVERIFY(moQuay());
    PosScreenThu t(screen);
    const qint64 id = don({{"table_number", 4}, {"customer_name", "Minh"}, {"items", {monWeb(7, "Beer", 3, 2)}}});
    poll(t);
    QCOMPARE(t.donWeb().size(), 1);
    // The open tables and the takes on disk read: the resume below runs through at once.
    QTRY_VERIFY(t.banDaNap_());
    awaitTask(t.tiepDonDangNhan());
    auto nhan = t.acceptWebOrder(t.donWeb()[0]);
    QVERIFY(t.daGiu(id));  // kept in memory, its write on its way
    awaitTask(t.tiepDonDangNhan());
    awaitTask(std::move(nhan));
    QCOMPARE(t.tinNhan(), QString("QR order accepted to Table 4"));
    QCOMPARE(t.cac().cua(4).lines.size(), 1);
    QVERIFY(!t.coDangChapNhan());
    QCOMPARE(dev->requestsTo("/api/v1/web-orders/" + std::to_string(id) + "/accept", "POST").size(), 1);
  }

  // A poll that started before a QR order was taken answers after it with the order still
  // pending: the order stays off the waiting list and no new-order alert replaces the message.
  void pollOlderThanTheTake() {
    QVERIFY(moQuay());
    PosScreenThu t(screen);
    const qint64 id = don({{"table_number", 4}, {"customer_name", "Minh"}, {"items", {monWeb(7, "Beer", 3, 2)}}});
    poll(t);
    QCOMPARE(t.donWeb().size(), 1);
    dev->fault({{"path", "/api/v1/web-orders"}, {"mode", "slow"}, {"delay_ms", 400}, {"times", 1}});
    auto cu = t.pollWebOrders();
    QTRY_VERIFY(dev->requestsTo("/api/v1/web-orders", "GET").size() >= 2);  // asked: its answer is made
    awaitTask(t.acceptWebOrder(t.donWeb()[0]));
    QCOMPARE(t.tinNhan(), QString("QR order accepted to Table 4"));
    awaitTask(std::move(cu));
    QVERIFY(t.donWeb().isEmpty());
    QCOMPARE(t.tinNhan(), QString("QR order accepted to Table 4"));
    QCOMPARE(trenMay(id)["status"], Json("accepted"));
    // A poll started after the take speaks for the back end again.
    const qint64 sau = don({{"table_number", 5}, {"items", {monWeb(8, "Tea", 2, 1)}}});
    poll(t);
    QCOMPARE(t.donWeb().size(), 1);
    QCOMPARE(don_web::soNguyen(t.donWeb()[0], "id"), std::optional<qint64>(sau));
  }

  // Every attempt's answer lost: the outcome is not known, so the take stays on disk; after a
  // restart it goes again under its id and the lines reach the table once. A take that the back
  // end refuses (another terminal had it) is dropped.
  void unknownTakeGoesOnAfterRestart() {
    QVERIFY(moQuay());
    // More lost answers than one take tries (the HTTP layer sends a lost request again too); what
    // is left of them is spent afterwards, so that the back end answers again.
    const auto spend = [&](const std::string& path, qint64 id, int n) {
      while (int(dev->requestsTo(path, "POST").size()) < n) {
        try {
          awaitTask(khach->api.acceptWebOrder(QString::number(id)));
        } catch (...) {
        }
      }
    };
    const qint64 id = don({{"nguon", "staff"}, {"table_number", 9}, {"items", {monWeb(7, "Beer", 3, 1), monWeb(8, "Tea", 2, 3)}}});
    const std::string path = "/api/v1/web-orders/" + std::to_string(id) + "/accept";
    {
      PosScreenThu t(screen);
      dev->fault({{"path", path}, {"mode", "lose"}, {"times", 12}});
      poll(t);
      QTRY_VERIFY(!t.dangNhan(id));
      QVERIFY(t.daGiu(id));
      QVERIFY(t.cac().cua(9).lines.isEmpty());
      QVERIFY(!t.cac().cua(9).code);
      QCOMPARE(trenMay(id)["status"], Json("accepted"));  // the back end has it: not offered again
    }
    spend(path, id, 12);
    const QString kept = awaitTask(q->db->getSetting("don_web.dang_nhan")).value_or("");
    QVERIFY2(kept.contains("\"req_id\"") && kept.contains("Beer"), qPrintable(kept));
    QVERIFY(moManHinh());
    PosScreenThu t(screen);
    QTRY_COMPARE(t.cac().cua(9).lines.size(), 2);
    QTRY_VERIFY(t.donDangNhan_().isEmpty());
    QCOMPARE(t.cac().cua(9).lines[1].qty, 3);
    QVERIFY(t.cac().nguonTheoMa.value(*t.cac().cua(9).code).contains("staff"));
    QCOMPARE(trenMay(id)["ma_don"], Json(t.cac().cua(9).code->toStdString()));
    QTRY_COMPARE(awaitTask(q->db->getSetting("don_web.dang_nhan")), std::optional<QString>("[]"));
    QTRY_VERIFY(bep->dong().join('\n').contains("Tea"));
    const QStringList ids = reqIds(path);
    QVERIFY(!ids[0].isEmpty());
    QCOMPARE(ids.count(ids[0]), ids.size() - ids.count(QString()));  // the terminal's: one id

    // Taken by another terminal while this one's answers were lost: refused, dropped, no lines.
    const qint64 b = don({{"nguon", "staff"}, {"table_number", 10}, {"items", {monWeb(7, "Beer", 3, 1)}}});
    const std::string pb = "/api/v1/web-orders/" + std::to_string(b) + "/accept";
    dev->fault({{"path", pb}, {"mode", "drop"}, {"times", 12}});
    poll(t);
    QTRY_VERIFY(!t.dangNhan(b));
    QVERIFY(t.daGiu(b));
    spend(pb, b, 12);
    awaitTask(khach->api.acceptWebOrder(QString::number(b), QString("DH.OTHER"), 99));
    poll(t);
    QTRY_VERIFY(t.donDangNhan_().isEmpty());
    QVERIFY(t.cac().cua(10).lines.isEmpty());
    QVERIFY(!t.cac().cua(10).code);
    QCOMPARE(trenMay(b)["ma_don"], Json("DH.OTHER"));
  }

  // Remote orders are refused whole past the keypad's quantity or outside the floor plan (40
  // tables here); a staff one is rejected on the back end with the reason and shown; a QR one
  // says why at the accept and keeps waiting.
  void remoteBounds_data() {
    QTest::addColumn<QString>("kind");  // "staff", "qr" or "open"
    QTest::addColumn<qint64>("table");
    QTest::addColumn<double>("qty");
    QTest::addColumn<QString>("why");   // empty: accepted
    QTest::newRow("staff 99,999,999,999") << "staff" << qint64(4) << 99'999'999'999.0 << "\"Beer\" has no valid quantity";
    QTest::newRow("staff 10,000") << "staff" << qint64(4) << 10'000.0 << "\"Beer\" has no valid quantity";
    QTest::newRow("staff 9,999") << "staff" << qint64(4) << 9'999.0 << "";
    QTest::newRow("staff table 0") << "staff" << qint64(0) << 1.0 << "Table 0 is not on the floor plan";
    QTest::newRow("staff table -3") << "staff" << qint64(-3) << 1.0 << "Table -3 is not on the floor plan";
    QTest::newRow("staff table 41") << "staff" << qint64(41) << 1.0 << "Table 41 is not on the floor plan";
    QTest::newRow("staff table 9000") << "staff" << qint64(9000) << 1.0 << "Table 9000 is not on the floor plan";
    QTest::newRow("staff table 40") << "staff" << qint64(40) << 1.0 << "";
    QTest::newRow("open table 41") << "open" << qint64(41) << 1.0 << "Table 41 is not on the floor plan";
    QTest::newRow("qr 1,000,000,000") << "qr" << qint64(5) << 1'000'000'000.0 << "\"Beer\" has no valid quantity";
    QTest::newRow("qr table 9000") << "qr" << qint64(9000) << 1.0 << "Table 9000 is not on the floor plan";
  }
  void remoteBounds() {
    QFETCH(QString, kind);
    QFETCH(qint64, table);
    QFETCH(double, qty);
    QFETCH(QString, why);
    QVERIFY(moQuay());
    PosScreenThu t(screen);
    QTRY_VERIFY(t.soDoDaNap_());
    t.soDoBan().soBan = 40;
    Json rec{{"table_number", table}, {"customer_name", "Minh"}, {"total", 3}};
    if (kind == "open") rec["loai"] = "open";
    else rec["items"] = {monWeb(7, "Beer", 3, qint64(qty))};
    if (kind != "qr") rec["nguon"] = "staff";
    const qint64 id = don(rec);
    poll(t);
    if (kind == "qr") {
      QCOMPARE(t.donWeb().size(), 1);
      awaitTask(t.acceptWebOrder(t.donWeb()[0]));
      QCOMPARE(t.tinNhan(), "Could not accept the order: " + why);
      QCOMPARE(trenMay(id)["status"], Json("pending"));
      QCOMPARE(t.donWeb().size(), 1);
      QVERIFY(!t.cac().banCoMo(table));
      return;
    }
    if (why.isEmpty()) {
      QTRY_COMPARE(t.cac().cua(table).lines.size(), 1);
      QCOMPARE(t.cac().cua(table).lines[0].qty, qint64(qty));
      QCOMPARE(trenMay(id)["status"], Json("accepted"));
      return;
    }
    QTRY_COMPARE(trenMay(id)["status"], Json("rejected"));
    const QString reason = QString::fromStdString(trenMay(id)["reason"].get<std::string>());
    QVERIFY2(reason.startsWith("Refused on POS: ") && reason.contains(why.mid(why.indexOf(' ') + 1)), qPrintable(reason));
    QTRY_COMPARE(t.tinNhan(), QString::fromUtf8("📱 Minh: refused for Table %1 — %2").arg(table).arg(why));
    QVERIFY(!t.cac().tim(table) || (!t.cac().banCoMo(table) && t.cac().tim(table)->lines.isEmpty()));
    QVERIFY(bep->dong().isEmpty());
  }

  // A 100,000-character name and note come to the table and the kitchen cut to 120 characters,
  // the sender's name to 30.
  void longTextsCut() {
    QVERIFY(moQuay());
    PosScreenThu t(screen);
    Json item = monWeb(7, "", 3, 1);
    item["name"] = std::string(100'000, 'N');
    item["note"] = "  " + std::string(100'000, 'n');
    don({{"nguon", "staff"}, {"table_number", 4}, {"customer_name", std::string(1000, 'M')}, {"items", {item}}});
    poll(t);
    QTRY_COMPARE(t.cac().cua(4).lines.size(), 1);
    const CartLine& l = t.cac().cua(4).lines[0];
    QCOMPARE(l.name, QString(120, 'N'));
    QCOMPARE(l.note, QString(120, 'n'));
    QTRY_VERIFY(bep->dong().join('\n').contains("NNNN"));
    QCOMPARE(bep->dong().filter("NNNN").join(QString()).count('N'), 120);
    QCOMPARE(bep->dong().filter("nnnn").join(QString()).count('n'), 120);
    QVERIFY2(bep->duLieu().size() < 8'000, qPrintable(QString::number(bep->duLieu().size())));
    QTRY_VERIFY(t.tinNhan().startsWith(QString::fromUtf8("📱 ") + QString(30, 'M') + QString::fromUtf8(" → Table 4")));
  }

  // "open" keeps an open table's guests, customer, code and lines and only adds "staff"; a booked
  // free table opens with the request's guests; a bill call shows its bar; an unreadable booking
  // time changes nothing.
  void tableRequests() {
    QVERIFY(moQuay());
    PosScreenThu t(screen);
    t.capNhat([&] {
      DonBan& d = t.cac().cua(2);
      d.lines = {CartLine("8", "80", "Tea", 1, 2.5)};
      d.openedAt = QDateTime::currentDateTime();
      d.guests = 4;
      d.customer = "Hoa";
      d.code = "DH.X.1";
      t.cac().datTruoc.insert(3);
    });
    don({{"loai", "open"}, {"nguon", "qr"}, {"table_number", 2}, {"guests", 2}, {"guest_name", "Kim"}});
    don({{"loai", "open"}, {"table_number", 3}, {"guests", "2.5"}, {"guest_name", "  "}, {"customer_name", "Tu"}});
    const qint64 sach = don({{"loai", "book"}, {"table_number", 11}, {"reserve_at", "soon"}});
    const qint64 dat = don({{"loai", "book"}, {"table_number", 12}, {"guests", "0"}, {"guest_name", "Yen"},
                            {"reserve_at", "2026-12-24 19:30:00"}});
    poll(t);
    QTRY_VERIFY(t.cac().banCoMo(3));
    QTRY_VERIFY(t.cac().nguonTheoMa.value("DH.X.1").contains("staff"));
    const DonBan& d = t.cac().cua(2);
    QCOMPARE(d.guests, std::optional<qint64>(4));
    QCOMPARE(d.customer, std::optional<QString>("Hoa"));
    QCOMPARE(d.code, std::optional<QString>("DH.X.1"));
    QCOMPARE(d.lines.size(), 1);
    QCOMPARE(t.cac().cua(3).guests, std::optional<qint64>(1));
    QCOMPARE(t.cac().cua(3).customer, std::optional<QString>("Walk-in"));
    QVERIFY(!t.cac().datTruoc.contains(3));
    QTRY_VERIFY(t.cac().datTruoc.contains(12));
    QCOMPARE(t.cac().henLuc.value(12), QDateTime(QDate(2026, 12, 24), QTime(19, 30)));
    QCOMPARE(t.cac().cua(12).guests, std::optional<qint64>(1));
    QCOMPARE(t.cac().cua(12).customer, std::optional<QString>("Yen"));
    QCOMPARE(trenMay(dat)["status"], Json("accepted"));
    QVERIFY(!trenMay(dat).contains("ma_don") || trenMay(dat)["ma_don"].is_null());
    // The unreadable booking time: not taken, nothing changes.
    QVERIFY(!t.cac().datTruoc.contains(11));
    QCOMPARE(trenMay(sach)["status"], Json("pending"));
    don({{"loai", "bill"}, {"table_number", 2}});
    poll(t);
    QTRY_COMPARE(t.tinNhan(), QString("🧾 Table 2 asks for the bill — QR guest"));
    const qint64 tam = don({{"loai", "prebill"}, {"table_number", 13}, {"customer_name", "Tu"}});
    const qint64 lai = don({{"loai", "reprint"}, {"table_number", 2}});
    poll(t);
    // A provisional bill of a table without lines, a reprint without failed items: their states.
    const std::string pTam = "/api/v1/web-orders/" + std::to_string(tam) + "/kitchen";
    const std::string pLai = "/api/v1/web-orders/" + std::to_string(lai) + "/kitchen";
    QTRY_COMPARE(dev->postedTo(pTam).size(), 1);
    QCOMPARE(dev->postedTo(pTam)[0], (Json{{"tt", "loi"}, {"loi", "table has no items"}}));
    QTRY_COMPARE(dev->postedTo(pLai).size(), 1);
    QCOMPARE(dev->postedTo(pLai)[0], (Json{{"tt", "ok"}}));
  }

  // OFFLINE turns the flag off; a server error turns it on; the first signal reading never polls
  // and a changed one polls once.
  void reachabilityAndSignal() {
    QVERIFY(moQuay());
    PosScreenThu t(screen);
    poll(t);
    QVERIFY(t.sig());
    // No server at the address: OFFLINE.
    awaitTask(Config::dat("http://127.0.0.1:9", QString()));
    poll(t);
    QVERIFY(!t.coMang());
    dev->pointConfig();
    dev->fault({{"path", "/api/v1/web-orders"}, {"status", 500}, {"times", 1}});
    poll(t);
    QVERIFY(t.coMang());
    const int truoc = int(dev->requestsTo("/api/v1/web-orders", "GET").size());
    awaitTask(t.ngheChuong());
    QCOMPARE(int(dev->requestsTo("/api/v1/web-orders", "GET").size()), truoc);
    awaitTask(t.ngheChuong());
    QCOMPARE(int(dev->requestsTo("/api/v1/web-orders", "GET").size()), truoc);
    don({{"table_number", 3}, {"items", {monWeb(7, "Beer", 3, 1)}}});
    awaitTask(t.ngheChuong());
    QCOMPARE(int(dev->requestsTo("/api/v1/web-orders", "GET").size()), truoc + 1);
    QCOMPARE(t.donWeb().size(), 1);
    // An older poll answered last changes nothing: the empty list arrives after the newer one.
    dev->fault({{"path", "/api/v1/web-orders"}, {"mode", "reply"}, {"status", 200}, {"delay_ms", 300}, {"times", 1},
                {"body", Json{{"success", true}, {"data", Json::array()}, {"meta", {{"server_time", "2020-01-01 00:00:00"}}}}}});
    const NenThu<> cu(t.pollWebOrders());
    QTRY_COMPARE(int(dev->requestsTo("/api/v1/web-orders", "GET").size()), truoc + 2);
    poll(t);
    QCOMPARE(t.donWeb().size(), 1);
    QTRY_VERIFY(cu.xong());
    QCOMPARE(t.donWeb().size(), 1);
    QVERIFY(t.gioMayChu()->date().year() > 2020);
  }

  // Unreachable since the start (no signal file known yet), the back end is asked again by the
  // signal check at most every 15 s, so "no connection" ends soon after it answers.
  void noConnectionWithoutASignalEndsSoon() {
    QVERIFY(moQuay());
    PosScreenThu t(screen);
    poll(t);
    t.sig().reset();
    t.capNhat([&] { t.coMang() = false; });
    const int truoc = int(dev->requestsTo("/api/v1/web-orders", "GET").size());
    awaitTask(t.ngheChuong());
    QTRY_COMPARE(int(dev->requestsTo("/api/v1/web-orders", "GET").size()), truoc + 1);
    QTRY_VERIFY(t.coMang());
    // Asked at most every 15 s: just after that poll, not again.
    t.sig().reset();
    t.capNhat([&] { t.coMang() = false; });
    awaitTask(t.ngheChuong());
    QCoreApplication::processEvents();
    QCOMPARE(int(dev->requestsTo("/api/v1/web-orders", "GET").size()), truoc + 1);
    QVERIFY(!t.coMang());
  }

  // Tables opened at 10:05, 10:01 and with lines only (7, 9, 2) list as 9, 7, 2; an order sent
  // 2:59 ago by the back end's clock is not late, at 3:00 it is.
  void pendingTabOrderAndLate() {
    QVERIFY(moQuay());
    PosScreenThu t(screen);
    const QDate hom = QDate::currentDate();
    t.capNhat([&] {
      t.cac().cua(7).openedAt = QDateTime(hom, QTime(10, 5));
      t.cac().cua(9).openedAt = QDateTime(hom, QTime(10, 1));
      t.cac().cua(2).lines = {CartLine("8", "80", "Tea", 2, 2.5)};
    });
    const QDateTime mayChu(hom, QTime(12, 0));
    don({{"table_number", 20}, {"created_at", mayChu.addSecs(-179).toString("yyyy-MM-dd HH:mm:ss").toStdString()}});
    don({{"table_number", 21}, {"created_at", mayChu.addSecs(-180).toString("yyyy-MM-dd HH:mm:ss").toStdString()}});
    poll(t);
    t.gioMayChu() = mayChu;
    t.gioMayLucKeo() = QDateTime::currentDateTime();
    t.moTab(3);
    auto* pos = screen->findChild<CotDonCho*>("cotDon0");
    QList<qint64> ds;
    for (const MucDonCho& m : pos->ds()->model()->muc()) ds << m.ban;
    QCOMPARE(ds, (QList<qint64>{9, 7, 2}));
    QCOMPARE(pos->ds()->model()->muc()[2].dong2, QString("2 items"));
    QCOMPARE(pos->ds()->model()->muc()[0].dong2, QString("Opened — no items yet"));
    const auto& qr = screen->findChild<CotDonCho*>("cotDon2")->ds()->model()->muc();
    QVERIFY(!qr[1].tre);
    QCOMPARE(qr[1].choChu, QString("2 min"));
    QVERIFY(qr[2].tre);
    QCOMPARE(screen->findChild<CotDonCho*>("cotDon1")->dem(), 0);
    // A tap on table 9's row goes to it on the Restaurant tab, in the area that holds it.
    t.soDoBan().khu = {{"Hall", {1, 2, 3}}, {"Terrace", {7, 9}}};
    t.khuDangChon() = 1;
    auto* ds0 = pos->ds();
    ds0->bam(ds0->visualRect(ds0->model()->index(0)).center());
    QTRY_COMPARE(t.banHienTai(), 9);
    QCOMPARE(t.tabHienTai(), 1);
    QCOMPARE(t.khuDangChon(), 2);
  }

  // "Send now" with the back end refusing uploads: the outbox, then the draft of every table not
  // yet pushed, then the recount; the failed upload is shown.
  void sendNowRunsEveryStep() {
    QVERIFY(moQuay());
    PosScreenThu t(screen);
    awaitTask(q->db->enqueue("u-1", "invoice", R"({"uuid":"u-1","invoice_code":"BL.1"})", loc));
    t.capNhat([&] {
      DonBan& d = t.cac().cua(8);
      d.lines = {CartLine("8", "80", "Tea", 1, 2.5)};
      d.openedAt = QDateTime::currentDateTime();
      d.code = "DH.S.1";
      d.uuid = "uuid-8";
      t.cac().themChuaDay(8);
    });
    dev->fault({{"path", "/api/v1/invoices"}, {"status", 500}});
    const int truoc = int(dev->requestsTo("/api/v1/invoices", "POST").size());
    awaitTask(t.guiChuaLen());
    QVERIFY2(t.tinNhan().contains("could not be uploaded"), qPrintable(t.tinNhan()));
    const QList<Json> sau = dev->requestsTo("/api/v1/invoices", "POST");
    QVERIFY(int(sau.size()) >= truoc + 2);  // the outbox's batch and table 8's draft
    QVERIFY(t.soChuaLen() > 0);
    t.moTab(3);
    QVERIFY(screen->findChild<QWidget*>("daiChuaLen")->isVisible());
  }

  // A price changed on the management web arrives with the next 60 s tick.
  void webPriceArrives() {
    QVERIFY(moQuay());
    PosScreenThu t(screen);
    awaitTask(t.nhipKeoVe());  // the first pull: no pull has completed yet
    QVERIFY(t.lucKeoWeb());
    poll(t);
    QVERIFY(t.sigM());
    awaitTask(t.nhipKeoVe());
    const QDateTime lan1 = *t.lucKeoWeb();
    QVERIFY(t.sigMDaKeo());
    awaitTask(t.nhipKeoVe());  // unchanged signals within 5 minutes: no pull
    QCOMPARE(*t.lucKeoWeb(), lan1);
    dev->control("/__dev/price", {{"variation_id", 1}, {"price", 4321}});
    awaitTask(t.nhipKeoVe());
    QVERIFY(*t.lucKeoWeb() != lan1);
    bool thay = false;
    const MonTheoNhom& cat = t.catalogBan().monTheoNhom;
    for (const QString& ten : cat.ten())
      for (const ProdPtr& p : *cat.tim(ten)) thay = thay || (p->variationId == "1" && p->price == 4321);
    QVERIFY(thay);
  }
};
VP_TEST(PosScreenDonWebTest)

#include "pos_screen_don_web_test.moc"
