#include <QMap>
#include <QPointer>
#include <QTest>
#include <QUrlQuery>

#include "dev_server_test.h"
#include "hotel/folio.h"
#include "test_registry.h"

namespace {

using J = DevServerFixture::Json;

const char* kStay501 = "/api/v1/hotel/stays/501";

int soLan(DevServerFixture& dev, const std::string& path) {
  int n = 0;
  for (const J& r : dev.requests())
    if (r["path"] == path) ++n;
  return n;
}

// A folio answer of stay 501 whose note tells it apart.
J folioGhiChu(const std::string& note) {
  return {{"success", true},
          {"data", {{"stay", {{"id", 501}, {"status", "dang_o"}, {"room", "101"}, {"note", note}}}, {"balance", 1}}}};
}

Folio folioCo(QList<qint64> chargeIds, const char* status) {
  J charges = J::array();
  for (qint64 id : chargeIds) charges.push_back({{"id", id}, {"type", "minibar"}, {"amount", 10}});
  return Folio::tuJson({{"stay", {{"id", 7}, {"status", status}}}, {"charges", charges}});
}

}  // namespace

class FolioTest : public DevServerTest {
  Q_OBJECT
 private slots:
  void init() {
    DevServerTest::init();
    NhoFolio::xoa();
    FolioPhong::quenMaGhi();
    NhoFolio::dongHo = {};
    BepLoiPhong::xoaHet();
    BepLoiPhong::khiLuu = {};
    khach->vaoKhachSan();
  }
  void cleanup() {
    NhoFolio::dongHo = {};
    DevServerTest::cleanup();
  }

  // The cache's ages: 120 s is still fresh for reading, a prefetch is skipped below 20 s.
  void cacheAges() {
    qint64 now = 1'000'000'000;
    NhoFolio::dongHo = [&] { return now; };
    awaitTask(NhoFolio::nap(khach->api, 501));
    QCOMPARE(soLan(*dev, kStay501), 1);
    now += 19'999;
    NhoFolio::napTruoc(khach->api, 501);
    QTRY_COMPARE(khach->client.dangChay(), 0);  // a call it made has reached the back end
    QCOMPARE(soLan(*dev, kStay501), 1);
    now += 1;
    NhoFolio::napTruoc(khach->api, 501);
    QVERIFY(QTest::qWaitFor([&] { return soLan(*dev, kStay501) == 2; }, 3000));
    const qint64 stored = now;
    // Until the prefetch's answer is stored, the first load's entry answers (still fresh for
    // reading): wait for the entry that is fresh 120 s after the prefetch.
    QVERIFY(QTest::qWaitFor([&] {
      now = stored + 120'000;
      const bool fresh = NhoFolio::lay(khach->api, 501).has_value();
      now = stored;
      return fresh;
    }, 3000));
    now = stored + 120'000;
    QVERIFY(NhoFolio::lay(khach->api, 501));
    now = stored + 120'001;
    QVERIFY(!NhoFolio::lay(khach->api, 501));
  }

  // One load per stay under way: a prefetch and the panel share it; a load forgotten while under
  // way still answers its callers but stores nothing.
  void loadsAreSharedAndForgettable() {
    dev->slow(kStay501, 150, 1);
    NhoFolio::napTruoc(khach->api, 501);
    const J d = awaitTask(NhoFolio::nap(khach->api, 501));
    QCOMPARE(d["stay"]["id"], J(501));
    QCOMPARE(soLan(*dev, kStay501), 1);
    NhoFolio::xoa();
    dev->slow(kStay501, 150, 1);
    auto job = NhoFolio::nap(khach->api, 501);
    NhoFolio::bo(khach->api, 501);
    QCOMPARE(awaitTask(std::move(job))["stay"]["id"], J(501));
    QVERIFY(!NhoFolio::lay(khach->api, 501));
  }

  // A restaurant sale charged to the room shows in the hotel's currency: one paid in dollars by
  // this payment alone charges its total; a share of a split charges its amount over its rate.
  void restaurantSalesChargedInTheHotelsCurrency() {
    const auto hoaDon = [](const char* uuid, const char* code, double total, J payments) {
      return J{{"uuid", uuid},
               {"location_id", 103},
               {"payload", {{"invoice_code", code}, {"status", "final"}, {"final_total", total}, {"payments", payments}}}};
    };
    const J room = {{"method", "room_charge"}, {"stay_id", 501}, {"currency", "USD"}};
    J one = room, share = room;
    one["amount"] = 1.378;
    one["rate"] = 3.937e-05;
    share["amount"] = 1.0;
    share["rate"] = 4e-05;
    awaitTask(khach->api.pushInvoices(J::array(
        {hoaDon("u-1", "BL.T1", 35000, J::array({one})),
         hoaDon("u-2", "BL.T2", 35000, J::array({{{"method", "cash"}, {"amount", 10000}}, share}))})));
    const J f = awaitTask(NhoFolio::nap(khach->api, 501));
    const J& charges = f.contains("charges") ? f["charges"] : f["data"]["charges"];
    QMap<QString, double> byBill;
    for (const J& c : charges)
      if (c.value("type", std::string()) == "nha_hang")
        byBill[QString::fromStdString(c["desc"].get<std::string>())] = c["amount"].get<double>();
    QCOMPARE(byBill.value("Restaurant bill BL.T1"), 35000.0);
    QCOMPARE(byBill.value("Restaurant bill BL.T2"), 25000.0);
  }

  // The board's balance of each room in use is its bill's (room charge, charges and discounts,
  // restaurant sales charged to the room, payments), from the first read on and after writes.
  void boardBalanceIsTheBills() {
    int rooms = 0;
    auto same = [&] {
      rooms = 0;
      const J board = awaitTask(khach->api.layPhong({"board"}));
      for (const J& r : board["rooms"]) {
        if (!r["stay"].is_object()) continue;
        const qint64 id = r["stay"]["id"].get<qint64>();
        const Folio f = Folio::tuJson(awaitTask(khach->api.layPhong({"stays", QString::number(id)})));
        QCOMPARE(r["stay"]["balance"].get<double>(), f.conLai);
        QCOMPARE(r["stay"]["paid"].get<double>(), f.daThu);
        ++rooms;
      }
    };
    same();
    QCOMPARE(rooms, 6);
    const Folio f501 = Folio::tuJson(awaitTask(khach->api.layPhong({"stays", "501"})));
    QCOMPARE(f501.tongGiam(), -20000.0);  // the demo's discount is on the bill
    awaitTask(khach->api.pushInvoices(J::array({{{"uuid", "u-b1"}, {"location_id", 103},
                                                 {"payload", {{"invoice_code", "BL.B1"}, {"status", "final"}, {"final_total", 42000},
                                                              {"payments", J::array({{{"method", "room_charge"}, {"stay_id", 502}, {"amount", 42000}}})}}}}})));
    awaitTask(khach->api.guiPhong({"stays", "503", "payment"}, J{{"req_id", "b-pay"}, {"method", "cash"}, {"amount", 50000}}));
    awaitTask(khach->api.guiPhong({"stays", "504", "charge"},
                                  J{{"req_id", "b-disc"}, {"type", "giam_gia"}, {"desc", "Late checkout"}, {"qty", 1}, {"price", 15000}}));
    same();
    QCOMPARE(rooms, 6);
  }

  // A cached bill is shown at once while a fresh one is still asked for.
  void cachedBillShownAtOnceAndReloaded() {
    awaitTask(NhoFolio::nap(khach->api, 501));
    dev->reply(kStay501, 200, folioGhiChu("fresh"), 1);
    FolioPhong p(khach->api, 501, {});
    auto job = p.tai();
    QVERIFY(p.folio());
    QCOMPARE(p.folio()->ghiChu, QString());
    QVERIFY(p.dangTai());
    awaitTask(std::move(job));
    QCOMPARE(p.folio()->ghiChu, QStringLiteral("fresh"));
    QVERIFY(!p.dangTai());
    QCOMPARE(soLan(*dev, kStay501), 2);
  }

  // Only the newest load started changes the panel, however late the older answer comes.
  void olderLoadArrivingLateIsDropped() {
    FolioPhong p(khach->api, 501, {});
    awaitTask(p.tai());
    dev->fault({{"path", kStay501}, {"mode", "reply"}, {"status", 200}, {"body", folioGhiChu("old")},
                {"delay_ms", 300}, {"times", 1}});
    auto a = p.tai();
    QVERIFY(QTest::qWaitFor([&] { return soLan(*dev, kStay501) == 2; }, 3000));
    dev->reply(kStay501, 200, folioGhiChu("new"), 1);
    auto b = p.tai();
    awaitTask(std::move(b));
    QCOMPARE(p.folio()->ghiChu, QStringLiteral("new"));
    awaitTask(std::move(a));
    QCOMPARE(p.folio()->ghiChu, QStringLiteral("new"));
    QVERIFY(!p.dangTai());
    QVERIFY(!p.loi());
  }

  // A failed reload keeps the bill with the error; the next good one clears it.
  void failedReloadKeepsTheBill() {
    FolioPhong p(khach->api, 501, {});
    awaitTask(p.tai());
    dev->reply(kStay501, 500, J{{"success", false}, {"message", "Broken"}}, 1);
    awaitTask(p.tai());
    QVERIFY(p.folio());
    QVERIFY(p.loi());
    awaitTask(p.tai());
    QVERIFY(!p.loi());
  }

  // A write empties the whole cache, tells the screen and reloads; a failed one shows "Not
  // saved", reloads and leaves the cache and the screen alone.
  void writesEmptyTheCacheAndReload() {
    int doi = 0;
    QStringList hop;
    FolioPhong p(khach->api, 501, {[&] { ++doi; }, {}, {}, {}, {}, {}, {}});
    p.hop.bao = [&](QString t, QString) -> QCoro::Task<> {
      hop << t;
      co_return;
    };
    awaitTask(p.tai());
    awaitTask(NhoFolio::nap(khach->api, 502));
    dev->reply("/api/v1/hotel/stays/501/note", 422, J{{"message", "Too long."}}, 1);
    QVERIFY(!awaitTask(p.ghi("stays/501/note", J{{"note", "x"}})));
    QCOMPARE(hop, QStringList{"Not saved"});
    QCOMPARE(doi, 0);
    QVERIFY(NhoFolio::lay(khach->api, 502));
    const int gets = soLan(*dev, kStay501);
    dev->reply("/api/v1/hotel/stays/501/note", 200, J{{"success", true}, {"data", J::object()}}, 1);
    QVERIFY(awaitTask(p.ghi("stays/501/note", J{{"note", "y"}})));
    QCOMPARE(doi, 1);
    QVERIFY(!NhoFolio::lay(khach->api, 502));
    QCOMPARE(soLan(*dev, kStay501), gets + 1);
    QCOMPARE(dev->last("/api/v1/hotel/stays/501/note")["body"]["note"], J("y"));
  }

  // The load drops failed kitchen items whose charge is gone; all of them once checked out.
  void loadTidiesFailedKitchenItems() {
    const MonBepPhong coPhi{801, "Bar", 5, 1, "Water"}, mat{999, "Bar", 6, 1, "Cola"}, khongPhi{{}, "Bar", 7, 2, "Tea"};
    BepLoiPhong::ghi(7, {coPhi, mat, khongPhi});
    FolioPhong::donBepLoi(7, folioCo({801, 802}, "dang_o"));
    QCOMPARE(BepLoiPhong::cua(7), (QList<MonBepPhong>{coPhi, khongPhi}));
    int saves = 0;
    BepLoiPhong::khiLuu = [&](const QString&) { ++saves; };
    FolioPhong::donBepLoi(7, folioCo({801}, "dang_o"));
    QCOMPARE(saves, 0);  // nothing dropped, nothing saved
    FolioPhong::donBepLoi(7, folioCo({801}, "da_tra"));
    QVERIFY(BepLoiPhong::cua(7).isEmpty());
    QCOMPARE(saves, 1);
  }

  // After a check-out the stay's bill is dropped and the rooms in use are read again, even when
  // the panel was closed or destroyed meanwhile; the invoice prints only when asked and with a
  // transaction id.
  void checkoutAftermath_data() {
    QTest::addColumn<J>("ketQua");
    QTest::addColumn<int>("giua");  // 0: the panel stays, 1: closed, 2: destroyed
    QTest::addColumn<QList<qint64>>("inLai");
    QTest::addColumn<int>("soHop");
    QTest::newRow("print") << J{{"transaction_id", 7001}, {"print", true}} << 0 << QList<qint64>{7001} << 1;
    QTest::newRow("no print asked") << J{{"transaction_id", 7001}, {"print", false}} << 0 << QList<qint64>{} << 1;
    QTest::newRow("no transaction id") << J{{"print", true}} << 0 << QList<qint64>{} << 1;
    QTest::newRow("panel closed meanwhile") << J{{"transaction_id", 7002}, {"print", true}} << 1 << QList<qint64>{7002} << 0;
    QTest::newRow("panel destroyed meanwhile") << J{{"transaction_id", 7003}, {"print", true}} << 2 << QList<qint64>{7003} << 0;
  }
  void checkoutAftermath() {
    QFETCH(J, ketQua);
    QFETCH(int, giua);
    QFETCH(QList<qint64>, inLai);
    QFETCH(int, soHop);
    int doi = 0, dong = 0;
    QList<qint64> printed;
    QStringList hop;
    FolioPhong::GoiLai g;
    g.khiDoi = [&] { ++doi; };
    g.khiDong = [&] { ++dong; };
    g.inLaiHoaDon = [&](qint64 id) -> QCoro::Task<bool> {
      printed << id;
      co_return true;
    };
    QPointer<FolioPhong> p = new FolioPhong(khach->api, 501, g);
    p->hop.bao = [&](QString t, QString) -> QCoro::Task<> {
      hop << t;
      co_return;
    };
    p->hop.traPhong = [&](QList<Folio>) -> QCoro::Task<std::optional<J>> {
      if (giua == 1) p->dong();
      if (giua == 2) delete p.data();
      co_return ketQua;
    };
    awaitTask(p->tai());
    QVERIFY(NhoFolio::lay(khach->api, 501));
    awaitTask(p->traPhong());
    QVERIFY(!NhoFolio::lay(khach->api, 501));
    QCOMPARE(doi, 1);
    QCOMPARE(printed, inLai);
    QCOMPARE(hop.size(), soHop);
    QCOMPARE(dong, soHop);
    QCOMPARE(p.isNull(), giua == 2);
    delete p.data();
  }

  void balanceTileAndButtons() {
    using P = std::pair<QString, QString>;
    QCOMPARE(FolioPhong::oConLai(0.0049), (P{"PAID IN FULL", "0.00"}));
    QCOMPARE(FolioPhong::oConLai(0.005), (P{"BALANCE DUE", "0.01"}));
    QCOMPARE(FolioPhong::oConLai(-0.005), (P{"TO GIVE BACK", "0.01"}));
    QCOMPARE(FolioPhong::oConLai(-25), (P{"TO GIVE BACK", "25.00"}));
    QCOMPARE(FolioPhong::oConLai(1234567.5), (P{"BALANCE DUE", "1,234,567.50"}));
    QCOMPARE(FolioPhong::oConLai(-0.0049), (P{"PAID IN FULL", "0.00"}));
    QCOMPARE(FolioPhong::oConLai(0), (P{"PAID IN FULL", "0.00"}));
    QCOMPARE(FolioPhong::cacNut(Folio::tuJson({{"stay", {{"status", "dang_o"}}}})),
             (QList<QStringList>{{"Add service", "Discount"}, {"Move room", "Print bill"}, {"Take payment"}, {"Check out", "Group"}}));
    QCOMPARE(FolioPhong::cacNut(Folio::tuJson({{"stay", {{"status", "da_tra"}, {"transaction_id", 9}}}})),
             (QList<QStringList>{{"Reprint invoice"}}));
    QVERIFY(FolioPhong::cacNut(Folio::tuJson({{"stay", {{"status", "da_tra"}}}})).isEmpty());
  }

  void checkoutSummary() {
    const Folio a = Folio::tuJson({{"stay", {{"room", "101"}}}}), b = Folio::tuJson({{"stay", {{"room", "205"}}}});
    auto [t1, m1] = FolioPhong::tomTat({a}, J{{"total", 12.5}, {"change", 0.00005}, {"due", 0.00005}});
    QCOMPARE(t1, QStringLiteral("Checked out — room 101"));
    QCOMPARE(m1, QStringLiteral("Invoice  · total 12.50\n\nThe room is now marked dirty."));
    auto [t2, m2] = FolioPhong::tomTat({a, b}, J{{"invoice_no", "HD-1"}, {"total", 20}, {"change", 3}, {"due", 4}});
    QCOMPARE(t2, QStringLiteral("Checked out — rooms 101, 205"));
    QCOMPARE(m2, QStringLiteral("Invoice HD-1 · total 20.00\n\nGive back change: 3.00\n\nCharged to the company account: "
                                "4.00\n\nThe rooms are now marked dirty."));
  }

  // A stay already checked out elsewhere opens no dialog; a cancelled dialog reloads once more.
  void checkoutOfALeftStayOrCancelled() {
    int dialogs = 0;
    FolioPhong p(khach->api, 501, {});
    p.hop.traPhong = [&](QList<Folio>) -> QCoro::Task<std::optional<J>> {
      ++dialogs;
      co_return std::nullopt;
    };
    awaitTask(p.tai());
    const int gets = soLan(*dev, kStay501);
    awaitTask(p.traPhong());
    QCOMPARE(dialogs, 1);
    QCOMPARE(soLan(*dev, kStay501), gets + 2);
    J left = folioGhiChu("");
    left["data"]["stay"]["status"] = "da_tra";
    dev->reply(kStay501, 200, left);
    awaitTask(p.traPhong());
    QCOMPARE(dialogs, 1);
  }

  // The group: the picker's stays are loaded one by one (the panel's own from the panel), and
  // a failed one stops everything before the dialog.
  void groupCheckoutLoadsTheStays() {
    QList<QList<qint64>> dialogs;
    QStringList hop;
    std::optional<QList<qint64>> picked = QList<qint64>{504, 505, 501};
    FolioPhong p(khach->api, 504, {});
    p.hop.bao = [&](QString t, QString) -> QCoro::Task<> {
      hop << t;
      co_return;
    };
    p.hop.chonDoan = [&](QList<OPhong> rooms, qint64 stay, std::optional<qint64> don) -> QCoro::Task<std::optional<QList<qint64>>> {
      [&] {
        QCOMPARE(stay, 504);
        QCOMPARE(don, std::optional<qint64>(10));
        QCOMPARE(rooms.size(), 6);  // every room in use, this one too
      }();
      std::optional<QList<qint64>> ids = picked;
      co_return ids;
    };
    p.hop.traPhong = [&](QList<Folio> ds) -> QCoro::Task<std::optional<J>> {
      QList<qint64> ids;
      for (const Folio& f : ds) ids << f.id;
      dialogs << ids;
      co_return std::nullopt;
    };
    awaitTask(p.tai());
    awaitTask(p.traPhongDoan());
    QCOMPARE(dialogs, (QList<QList<qint64>>{{504, 505, 501}}));
    QCOMPARE(soLan(*dev, "/api/v1/hotel/stays/505"), 1);
    dev->reply("/api/v1/hotel/stays/505", 500, J{{"success", false}, {"message", "Down"}}, 1);
    awaitTask(p.traPhongDoan());
    QCOMPARE(dialogs.size(), 1);
    QCOMPARE(hop, QStringList{"Could not load the bills"});
    QCOMPARE(dialogs.size(), 1);
    QCOMPARE(soLan(*dev, kStay501), 1);  // the stay after the failed one is not asked for
    // The rooms in use without a stay leave out exactly its room.
    const std::optional<QList<OPhong>> others = awaitTask(p.phongDangO(504));
    QCOMPARE(others->size(), 5);
    for (const OPhong& r : *others) QVERIFY(r.luot->id != 504);
  }

  void failedKitchenStoreSavesAndRestores() {
    QStringList saved;
    BepLoiPhong::khiLuu = [&](const QString& t) { saved << t; };
    BepLoiPhong::ghi(7, {});
    QVERIFY(saved.isEmpty());
    const QList<MonBepPhong> a{{1, "Bar", 5, 2, "Water"}}, b{{{}, "Kitchen", {}, 1, "Soup"}};
    BepLoiPhong::ghi(12, a);
    BepLoiPhong::ghi(5, b);
    BepLoiPhong::ghi(12, a + b);
    const QList<MonBepPhong> held = BepLoiPhong::cua(12);
    BepLoiPhong::ghi(12, {});
    QCOMPARE(held, a + b);  // a copy handed out does not follow the store
    QCOMPARE(saved.size(), 4);
    QVERIFY(saved[2].indexOf("\"12\"") < saved[2].indexOf("\"5\""));
    QVERIFY(!saved[3].contains("\"12\""));
    BepLoiPhong::ghi(12, a + b);
    const QString all = BepLoiPhong::json();
    BepLoiPhong::xoaHet();
    BepLoiPhong::napJson(all);
    QCOMPARE(BepLoiPhong::cua(12), a + b);
    QCOMPARE(BepLoiPhong::cua(5), b);
    // Defaults of a saved item, and texts that are ignored as a whole.
    BepLoiPhong::napJson(R"({"3":[{"n":"Bar","t":"Tea"}]})");
    QCOMPARE(BepLoiPhong::cua(3), (QList<MonBepPhong>{{{}, "Bar", {}, 1, "Tea"}}));
    for (const char* bad : {"not json", R"({"x":[]})", R"({"4":[{"s":"2"}]})", R"([1])"}) {
      BepLoiPhong::napJson(QString::fromLatin1(bad));
      QCOMPARE(BepLoiPhong::cua(3).size(), 1);
    }
  }

  void lengthOfStay_data() {
    QTest::addColumn<QString>("since");
    QTest::addColumn<QString>("until");
    QTest::addColumn<QString>("text");
    QTest::newRow("59 min") << "2026-05-01 10:00:00" << "2026-05-01 10:59:59" << "59 min";
    QTest::newRow("an hour") << "2026-05-01 10:00" << "2026-05-01 11:00" << "1 h 0 min";
    QTest::newRow("5 h 12") << "2026-05-01 10:00" << "2026-05-01 15:12" << "5 h 12 min";
    QTest::newRow("a day and 30 min") << "2026-05-01 10:00" << "2026-05-02 10:30" << "1 d 0 h";
    QTest::newRow("2 d 3 h") << "2026-05-01 10:00" << "2026-05-03 13:59" << "2 d 3 h";
    QTest::newRow("check-in after the end") << "2026-05-01 10:02" << "2026-05-01 10:00" << "—";
    QTest::newRow("unreadable check-in") << "soon" << "2026-05-01 10:00" << "—";
  }
  // The end is the check-out, else the counted time, else now.
  void lengthOfStay() {
    QFETCH(QString, since);
    QFETCH(QString, until);
    QFETCH(QString, text);
    Folio f;
    f.tuLuc = since;
    f.traLuc = until;
    f.tinhDen = "2030-01-01 00:00";
    const QDateTime now = QDateTime(QDate(2031, 1, 1), QTime(0, 0));
    QCOMPARE(FolioPhong::daO(f, now), text);
    f.traLuc.reset();
    f.tinhDen = until;
    QCOMPARE(FolioPhong::daO(f, now), text);
    f.tinhDen.reset();
    QCOMPARE(FolioPhong::daO(f, so_do_phong::gioMayChu(until).value_or(now)), text);
  }
};

VP_TEST(FolioTest)
#include "folio_test.moc"
