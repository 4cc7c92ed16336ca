// Prepaid cards in the payment dialog's state against the devserver's demo cards: the card part
// and the cash rest, the PIN, refusals, an uncertain charge retried under the same request id
// or reversed on closing, and the readers of the card and charge replies; charges kept in the
// store's file and ended by their ids at its next start.
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "db/app_db.h"
#include "dev_server_test.h"
#include "payment/hop_thanh_toan_state.h"
#include "payment/the_tra_truoc.h"
#include "payment/viec_the.h"
#include "services/ty_gia.h"
#include "sqlite_day.h"
#include "test_registry.h"

namespace {

// The dialog's state as the dialog holds it: the requests see it while it is "open".
struct HopThu {
  std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
  std::shared_ptr<AppDb> db;
  std::unique_ptr<HopThanhToanState> s;
  std::shared_ptr<QStringList> tin = std::make_shared<QStringList>();  // the message bar (outlives the dialog)
  HopThu(PosApi& api, double tong, const QString& cur = QStringLiteral("USD"), std::shared_ptr<AppDb> tep = {})
      : db(tep ? tep : AppDb::overFile(dir->filePath("store.sqlite"))) {
    VaoHopThanhToan v;
    v.tong = tong;
    v.dsTien = {"USD", "KHR"};
    v.tienMacDinh = cur;
    v.coTraTruoc = true;
    v.api = &api;
    v.maHoaDon = QStringLiteral("DH.250305.1.1.0007");
    v.db = db;
    v.tin = [t = tin](QString x) { *t << x; };
    s = std::make_unique<HopThanhToanState>(v);
    s->chonCach(QStringLiteral("prepaid"));
  }
  HopThanhToanState::Lay lay() {
    return [this] { return s.get(); };
  }
  void traCuu(const QString& code) {
    s->maTheNhap = code;
    awaitTask(HopThanhToanState::traCuu(lay()));
  }
  std::optional<KetQuaTra> tra() { return awaitTask(HopThanhToanState::traBangThe(lay(), false)); }
};

QString kept(const std::shared_ptr<AppDb>& db) { return awaitTask(db->getSetting(viec_the::kKhoa)).value_or(QString()); }

}  // namespace

class TheTraTruocTest : public DevServerTest {
  Q_OBJECT

  Json the(const std::string& code) {
    const Json all = dev->control("/__dev/prepaid");
    for (const Json& c : all["data"]["cards"])
      if (c["code"] == code) return c;
    return nullptr;
  }
  Json charges() { return dev->control("/__dev/prepaid")["data"]["charges"]; }

 private slots:
  void init() {
    DevServerTest::init();
    khach->dangNhap();
    TyGia::veMacDinh();
    TyGia::goc = QStringLiteral("USD");
    TyGia::bang = {{QStringLiteral("KHR"), 4000.0}};
  }
  void cleanup() {
    TyGia::veMacDinh();
    DevServerTest::cleanup();
  }

  void readers() {
    const TheTra t = TheTra::tuJson(Json{{"code", "AB12"}, {"balance", "12.5"}, {"has_pin", "true"}, {"usable", true}});
    QCOMPARE(t.maThe, QStringLiteral("AB12"));
    QCOMPARE(t.soDu, 12.5);
    QVERIFY(!t.coPin);  // only the JSON true
    QVERIFY(t.dungDuoc);
    QCOMPARE(t.chuThe, QString());
    const KetQuaTruThe k = KetQuaTruThe::tuJson(Json{{"card_code", "VP-1001"}, {"amount", 3}, {"balance", "x"}}, "pp-1");
    QCOMPARE(k.maGiaoDich, 0);
    QCOMPARE(k.tienTru, 3.0);
    QCOMPARE(k.soDu, 0.0);
    QCOMPARE(k.maYeuCauThe, QStringLiteral("pp-1"));
    // A charged amount that is no amount leaves the charge's outcome open; a balance of no
    // number reads 0, and so does the balance of a card looked up.
    for (const Json& bad : {Json("NaN"), Json("12.345.678"), Json(1e13), Json(-1e13)})
      QVERIFY_THROWS_EXCEPTION(LoiDinhDang, KetQuaTruThe::tuJson(Json{{"amount", bad}}, "pp-2"));
    QCOMPARE(TheTra::tuJson(Json{{"balance", "Infinity"}}).soDu, 0.0);
    QCOMPARE(TheTra::tuJson(Json{{"balance", 1e13}}).soDu, 0.0);
    QCOMPARE(KetQuaTruThe{.maThe = "ABC"}.maChe(), QStringLiteral("ABC"));
    QCOMPARE(KetQuaTruThe{.maThe = "VP-12345"}.maChe(), QStringLiteral("****2345"));
    QCOMPARE(the_tra_truoc::phanTheTra(12, 20), 12.0);
    QCOMPARE(the_tra_truoc::phanTheTra(12, 5.00004), 5.0);
    QCOMPARE(the_tra_truoc::phanTheTra(12, -3), 0.0);
    QVERIFY(the_tra_truoc::taoMaYeuCau().startsWith("pp-"));
    QVERIFY(the_tra_truoc::taoMaYeuCau() != the_tra_truoc::taoMaYeuCau());
  }

  void cardPaysTheWholeShare() {
    HopThu h(khach->api, 12);
    QVERIFY(!h.s->duTien());
    QVERIFY(h.s->enterTraCuu());
    h.traCuu(" vp-1001 ");
    QVERIFY(h.s->the);
    QCOMPARE(h.s->the->chuThe, QStringLiteral("Lan Nguyen"));
    QCOMPARE(h.s->phanThe(), 12.0);
    QCOMPARE(h.s->conLaiCur(), 0.0);
    QVERIFY(h.s->duTien());
    QVERIFY(!h.s->enterTraCuu());
    // Editing the code after the look-up: Pay disabled, Enter looks up again.
    h.s->maTheNhap = "VP-1002";
    QVERIFY(!h.s->duTien());
    QVERIFY(h.s->enterTraCuu());
    h.s->maTheNhap = "VP-1001";
    const std::optional<KetQuaTra> r = h.tra();
    QVERIFY(r);
    QCOMPARE(r->cach, QStringLiteral("prepaid"));
    QCOMPARE(r->tienNhan, 0.0);
    QCOMPARE(r->tienThoi, 0.0);
    QCOMPARE(r->truThe->tienTru, 12.0);
    QCOMPARE(r->truThe->soDu, 1999988.0);
    QCOMPARE(r->truThe->maYeuCauThe, h.s->maYeuCau);
    QVERIFY(r->truThe->maGiaoDich > 0);
    const Json body = dev->last("/api/v1/prepaid/charge")["body"];
    QCOMPARE(body.dump(), Json({{"code", "VP-1001"}, {"amount", 12.0}, {"req_id", h.s->maYeuCau.toStdString()},
                                {"invoice_code", "DH.250305.1.1.0007"}}).dump());
    // A confirmed charge is never reversed by the closing.
    h.s->dong();
    QCOMPARE(the("VP-1001")["balance"], Json(1999988.0));
  }

  void restInASecondCurrencyAndThePin() {
    // Balance 50,000 with a PIN; a share of 50,010: the card pays 50,000, 10 are left, 40,000 riel.
    HopThu h(khach->api, 50010, "KHR");
    h.traCuu("VP-2002");
    QVERIFY(h.s->the->coPin);
    QCOMPARE(h.s->conLaiCur(), 40000.0);
    QCOMPARE(h.s->cash, QStringLiteral("40000"));
    QVERIFY(h.s->thay);
    QVERIFY(!h.s->duTien());  // no PIN yet
    h.s->pinNhap = "123";
    QVERIFY(!h.s->duTien());
    h.s->pinNhap = "12345";
    for (const char* k : {"5", "0", "0", "0", "0"}) h.s->bam(k);
    QCOMPARE(h.s->tienThoi(), 10000.0);
    QVERIFY(h.s->duTien());
    // A wrong PIN is a definite refusal: the back end's message alone, the PIN field emptied.
    QVERIFY(!h.tra());
    QCOMPARE(*h.s->tinThe, QStringLiteral("Wrong PIN. Ask the customer to type it again."));
    QCOMPARE(h.s->pinNhap, QString());
    QVERIFY(!h.s->khongRo);
    h.s->pinNhap = "1234";
    const std::optional<KetQuaTra> r = h.tra();
    QVERIFY(r);
    QCOMPARE(r->tienTe, QStringLiteral("KHR"));
    QCOMPARE(r->tienNhan, 50000.0);
    QCOMPARE(r->tienThoi, 10000.0);
    QCOMPARE(r->truThe->tienTru, 50000.0);
    QCOMPARE(dev->last("/api/v1/prepaid/charge")["body"]["pin"], Json("1234"));
    QCOMPARE(the("VP-2002")["balance"], Json(0.0));
  }

  void cardsThatCannotPay_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("card");
    QTest::newRow("balance 0") << "VP-3003" << "The card balance is 0." << true;
    QTest::newRow("not usable") << "VP-4004" << "This card was replaced by a new one; use the new card." << true;
    QTest::newRow("unknown") << "NOPE" << "No card has this code." << false;
  }
  void cardsThatCannotPay() {
    QFETCH(QString, code);
    QFETCH(QString, message);
    QFETCH(bool, card);
    HopThu h(khach->api, 5);
    h.traCuu(code);
    QCOMPARE(h.s->the.has_value(), card);
    QCOMPARE(h.s->tinThe.value_or(QString()), message);
    QVERIFY(!h.s->duTien());
    QVERIFY(!h.tra());
    QVERIFY(dev->last("/api/v1/prepaid/charge").is_null());
  }

  // A charge whose answer is lost or cut is asked again under its id before anything is shown:
  // the card is charged once and the dialog closes with the charge.
  void aLostAnswerIsFoundOutUnderTheSameRequestBeforeAnythingIsTold_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("cut");
    QTest::newRow("lost (the demo card's first answer)") << "VP-5005" << false;
    QTest::newRow("cut mid-answer") << "VP-1001" << true;
  }
  void aLostAnswerIsFoundOutUnderTheSameRequestBeforeAnythingIsTold() {
    QFETCH(QString, code);
    QFETCH(bool, cut);
    HopThu h(khach->api, 30);
    h.traCuu(code);
    const double before = the(code.toStdString())["balance"].get<double>();
    if (cut) dev->cut("/api/v1/prepaid/charge", 10, 1);
    const std::optional<KetQuaTra> r = h.tra();
    QVERIFY(r);
    QVERIFY(!h.s->tinThe);
    const Json c = charges();
    QCOMPARE(c.size(), size_t(1));
    QCOMPARE(c[0]["req_id"], Json(h.s->maYeuCau.toStdString()));
    QCOMPARE(r->truThe->maGiaoDich, c[0]["txn_id"].get<qint64>());
    QCOMPARE(the(code.toStdString())["balance"], Json(before - 30));
    const QList<Json> sent = dev->postedTo("/api/v1/prepaid/charge");
    QVERIFY(sent.size() >= 2);
    for (const Json& b : sent) QCOMPARE(b["req_id"], c[0]["req_id"]);
    h.s->dong();  // confirmed: nothing to reverse
    QVERIFY(dev->postedTo("/api/v1/prepaid/reverse").isEmpty());
  }

  // Every answer cut: the dialog says the outcome is open, and Pay repeats the same request.
  void anOpenOutcomeIsToldAndRetriedUnderTheSameRequest() {
    HopThu h(khach->api, 30);
    h.traCuu("VP-1001");
    dev->cut("/api/v1/prepaid/charge", 10);
    QVERIFY(!h.tra());
    QVERIFY(h.s->khongRo);
    QVERIFY(h.s->tinThe->endsWith(QStringLiteral("\nPress Pay again to retry (the card is never charged twice).")));
    QVERIFY(h.s->duTien());
    QCOMPARE(the("VP-1001")["balance"], Json(1999970.0));
    dev->clearFaults({{"path", "/api/v1/prepaid/charge"}});
    const std::optional<KetQuaTra> r = h.tra();
    QVERIFY(r);
    QCOMPARE(charges().size(), size_t(1));
    QCOMPARE(the("VP-1001")["balance"], Json(1999970.0));
    QVERIFY(kept(h.db).contains("\"trang\":\"da\""));
  }

  void anUncertainChargeIsReversedOnClosing() {
    HopThu h(khach->api, 30);
    h.traCuu("VP-5005");
    dev->cut("/api/v1/prepaid/charge", 10);
    QVERIFY(!h.tra());
    QCOMPARE(the("VP-5005")["balance"], Json(999970.0));
    // A dialog with no open charge sends nothing when it closes.
    HopThu other(khach->api, 1);
    other.s->dong();
    // Closing this one reverses its request, and the card has its money back.
    const QString req = h.s->maYeuCau;
    h.s->dong();
    h.s.reset();
    QTRY_COMPARE(the("VP-5005")["balance"], Json(1000000.0));
    const Json rev = dev->last("/api/v1/prepaid/reverse");
    QCOMPARE(rev["body"].dump(), Json({{"req_id", req.toStdString()}}).dump());
    QCOMPARE(charges()[0]["reversed"], Json(1));
  }

  void aDroppedChargeIsUncertainAndItsLateArrivalRefused() {
    HopThu h(khach->api, 8);
    h.traCuu("VP-1001");
    dev->drop("/api/v1/prepaid/charge");  // the try and its repeat, each maybe sent again by the network layer
    QVERIFY(!h.tra());
    QVERIFY(h.s->khongRo);
    h.s->dong();
    QTRY_VERIFY(!dev->last("/api/v1/prepaid/reverse").is_null());
    dev->clearFaults({{"path", "/api/v1/prepaid/charge"}});
    // The same request after its reversal is refused, and nothing was taken from the card.
    QVERIFY(!h.tra());
    QCOMPARE(*h.s->tinThe, QStringLiteral("This payment was cancelled; start it again."));
    QCOMPARE(the("VP-1001")["balance"], Json(2000000.0));
  }

  // A charge whose outcome stayed open when its dialog closed (the session's end closes it too:
  // a sign-out, another user, a store switch) and whose give-back is refused (the session's
  // token no longer valid): it waits in the store's file, the cashier is told, and the store's
  // next start gives it back by its id and says so once.
  void aRefusedGiveBackIsEndedAtTheStoresNextStart() {
    QTemporaryDir dir;
    const QString file = dir.filePath("store.sqlite");
    auto db = AppDb::overFile(file);
    HopThu h(khach->api, 30, "USD", db);
    h.traCuu("VP-5005");
    dev->cut("/api/v1/prepaid/charge", 10);
    QVERIFY(!h.tra());
    QVERIFY(h.s->khongRo);
    QVERIFY(kept(db).contains("\"trang\":\"tru\""));
    const QString req = h.s->maYeuCau;
    dev->reply("/api/v1/prepaid/reverse", 401, Json{{"success", false}, {"error", "UNAUTHENTICATED"}, {"message", "Token expired."}}, 1);
    h.s->dong();
    QTRY_COMPARE(h.tin->size(), 1);
    QCOMPARE(h.tin->at(0), viec_the::tinChuaHoan("****5005"));
    h.s.reset();
    QCOMPARE(the("VP-5005")["balance"], Json(999970.0));
    QVERIFY(kept(db).contains("\"trang\":\"hoan\""));
    awaitTask(db->close());
    // The next start, over the store's file again.
    db = AppDb::overFile(file);
    const QList<viec_the::DaGiai> ds = awaitTask(viec_the::giaiQuyet(db, &khach->api));
    QCOMPARE(ds.size(), 1);
    QVERIFY(ds[0].daHoan);
    QCOMPARE(ds[0].viec.req, req);
    QCOMPARE(viec_the::tin(ds[0]), QString("Card ****5005: the payment that did not finish was cancelled; the card keeps its 30.00 USD."));
    QCOMPARE(the("VP-5005")["balance"], Json(1000000.0));
    QCOMPARE(charges()[0]["reversed"], Json(1));
    QCOMPARE(kept(db), QString("[]"));
    QVERIFY(awaitTask(viec_the::giaiQuyet(db, &khach->api)).isEmpty());
    awaitTask(db->close());
  }

  // A kept charge whose amount the store's file holds in a form that is no amount (a damaged or
  // hand-edited file) is still given back by its id at the next start, and never told as an
  // amount: while its give-back fails, the file keeps the amount as it was.
  void aKeptAmountThatIsNoAmountIsNeverToldAsOne_data() {
    QTest::addColumn<QString>("tien");    // the kept amount as JSON text; empty: none
    QTest::addColumn<QString>("so");      // the amount the cashier is told; empty: none
    QTest::newRow("1e300") << "1e300" << "";
    QTest::newRow("-5") << "-5" << "";
    QTest::newRow("NaN as text") << "\"NaN\"" << "";
    QTest::newRow("a text") << "\"thirty\"" << "";
    QTest::newRow("missing") << "" << "";
    QTest::newRow("largest + 1") << "1000000000000" << "";
    QTest::newRow("below 0") << "-0.01" << "";
    QTest::newRow("largest") << "999999999999" << "999,999,999,999.00";
    QTest::newRow("0") << "0" << "0.00";
    QTest::newRow("a text of a number") << "\"30\"" << "30.00";
  }
  void aKeptAmountThatIsNoAmountIsNeverToldAsOne() {
    QFETCH(QString, tien);
    QFETCH(QString, so);
    HopThu h(khach->api, 30);
    const QString file = h.dir->filePath("store.sqlite");
    std::shared_ptr<AppDb> db = h.db;
    h.traCuu("VP-5005");
    dev->cut("/api/v1/prepaid/charge", 10);
    QVERIFY(!h.tra());
    const QString req = h.s->maYeuCau;
    const Json tuChoi{{"success", false}, {"error", "UNAUTHENTICATED"}, {"message", "Token expired."}};
    dev->reply("/api/v1/prepaid/reverse", 401, tuChoi, 1);
    h.s->dong();
    QTRY_COMPARE(h.tin->size(), 1);
    h.s.reset();
    awaitTask(db->close());
    QCOMPARE(the("VP-5005")["balance"], Json(999970.0));
    // The file edited while the program was not running.
    db = AppDb::overFile(file);
    Json ds = Json::parse(kept(db).toStdString());
    QCOMPARE(ds.size(), size_t(1));
    const Json raw = tien.isEmpty() ? Json() : Json::parse(tien.toStdString());
    if (tien.isEmpty()) ds[0].erase("tien");
    else ds[0]["tien"] = raw;
    awaitTask(db->setSetting(viec_the::kKhoa, QString::fromStdString(ds.dump())));
    // A start whose give-back is refused: the job waits, its amount as the file held it.
    dev->reply("/api/v1/prepaid/reverse", 401, tuChoi, 1);
    QList<viec_the::DaGiai> kq = awaitTask(viec_the::giaiQuyet(db, &khach->api));
    QCOMPARE(kq.size(), 1);
    QVERIFY(!kq[0].daHoan);
    QCOMPARE(viec_the::tin(kq[0]), viec_the::tinChuaHoan("****5005"));
    const Json sau = Json::parse(kept(db).toStdString());
    QCOMPARE(sau.size(), size_t(1));
    if (so.isEmpty()) QCOMPARE(doc_json::giaTri(sau[0], "tien"), raw);
    // The next start gives it back by its id.
    kq = awaitTask(viec_the::giaiQuyet(db, &khach->api));
    QCOMPARE(kq.size(), 1);
    QVERIFY(kq[0].daHoan);
    QCOMPARE(kq[0].viec.req, req);
    QCOMPARE(viec_the::tin(kq[0]),
             so.isEmpty() ? QString("Card ****5005: the payment that did not finish was cancelled; the card keeps what it was charged (this terminal's record of the amount could not be read).")
                          : QString("Card ****5005: the payment that did not finish was cancelled; the card keeps its %1 USD.").arg(so));
    QCOMPARE(the("VP-5005")["balance"], Json(1000000.0));
    QCOMPARE(kept(db), QString("[]"));
    awaitTask(db->close());
  }

  // A confirmed charge whose transaction id the file holds in a form that is no id: whether a
  // sale holds it cannot be known, so no start gives it back or drops it; each says so.
  void aConfirmedChargeWithAnUnreadableIdIsLeftAsItIs_data() {
    QTest::addColumn<QString>("gd");  // the kept transaction id as JSON text
    QTest::newRow("a text") << "\"x\"";
    QTest::newRow("a real") << "2.5";
    QTest::newRow("beyond 64 bits") << "18446744073709551615";
    QTest::newRow("an object") << "{}";
  }
  void aConfirmedChargeWithAnUnreadableIdIsLeftAsItIs() {
    QFETCH(QString, gd);
    HopThu h(khach->api, 8);
    const QString file = h.dir->filePath("store.sqlite");
    std::shared_ptr<AppDb> db = h.db;
    h.traCuu("VP-1001");
    std::optional<KetQuaTra> r = h.tra();
    QVERIFY(r && r->truThe);
    const Json sale{{"order_code", "DH.1"}, {"payments", Json::array({r->truThe->dongThanhToan()})}};
    awaitTask(db->enqueue("inv-1", "invoice", QString::fromStdString(sale.dump()), 1));
    r.reset();
    h.s.reset();
    awaitTask(db->close());
    db = AppDb::overFile(file);
    Json ds = Json::parse(kept(db).toStdString());
    QCOMPARE(ds.size(), size_t(1));
    ds[0]["gd"] = Json::parse(gd.toStdString());
    const QString text = QString::fromStdString(ds.dump());
    awaitTask(db->setSetting(viec_the::kKhoa, text));
    for (int lan = 0; lan < 2; ++lan) {
      const QList<viec_the::DaGiai> kq = awaitTask(viec_the::giaiQuyet(db, &khach->api));
      QCOMPARE(kq.size(), 1);
      QVERIFY(kq[0].deNguyen);
      QCOMPARE(viec_the::tin(kq[0]), QString("Card ****1001: a payment kept on this terminal could not be read whole, so it is left as it is: ask the manager to check the card's payments on the web."));
      QCOMPARE(kept(db), text);
    }
    QVERIFY(dev->postedTo("/api/v1/prepaid/reverse").isEmpty());
    QCOMPARE(the("VP-1001")["balance"], Json(1999992.0));
    awaitTask(db->close());
  }

  // A confirmed charge whose checkout never ended (the program killed before the sale, or after
  // it): at the next start, one that no sale in the outbox holds is given back by its id; one a
  // sale holds stays charged, and both leave the file.
  void aConfirmedChargeWithoutItsSaleIsGivenBackAtTheNextStart_data() {
    QTest::addColumn<bool>("coBan");  // the sale is in the outbox
    QTest::newRow("no sale") << false;
    QTest::newRow("sale in the outbox") << true;
  }
  void aConfirmedChargeWithoutItsSaleIsGivenBackAtTheNextStart() {
    QFETCH(bool, coBan);
    QTemporaryDir dir;
    const QString file = dir.filePath("store.sqlite");
    auto db = AppDb::overFile(file);
    qint64 gd = 0;
    {
      HopThu h(khach->api, 8, "USD", db);
      h.traCuu("VP-1001");
      const std::optional<KetQuaTra> r = h.tra();
      QVERIFY(r && r->truThe);
      gd = r->truThe->maGiaoDich;
      QVERIFY(kept(db).contains("\"trang\":\"da\""));
      if (coBan) {
        const Json sale{{"order_code", "DH.1"}, {"payments", Json::array({r->truThe->dongThanhToan()})}};
        awaitTask(db->enqueue("inv-1", "invoice", QString::fromStdString(sale.dump()), 1));
      }
    }
    awaitTask(db->close());
    QCOMPARE(the("VP-1001")["balance"], Json(1999992.0));
    db = AppDb::overFile(file);
    const QList<viec_the::DaGiai> ds = awaitTask(viec_the::giaiQuyet(db, &khach->api));
    QCOMPARE(ds.size(), coBan ? 0 : 1);
    QCOMPARE(the("VP-1001")["balance"], Json(coBan ? 1999992.0 : 2000000.0));
    QCOMPARE(dev->last("/api/v1/prepaid/reverse").is_null(), coBan);
    QCOMPARE(kept(db), QString("[]"));
    QVERIFY(gd > 0);
    awaitTask(db->close());
  }

  // The session the dialog opened in ends before it closes (a sign-out, another user, another
  // store): the charge whose outcome is open is given back under the dialog's own session, and
  // leaves the store's file.
  void aGiveBackGoesUnderTheDialogsSession_data() {
    QTest::addColumn<QString>("user");  // signed in since; empty: signed out
    QTest::addColumn<qint64>("store");
    QTest::newRow("signed out") << "" << qint64(0);
    QTest::newRow("another user") << "pos1" << qint64(0);
    QTest::newRow("another store") << "manager" << qint64(3);
  }
  void aGiveBackGoesUnderTheDialogsSession() {
    QFETCH(QString, user);
    QFETCH(qint64, store);
    HopThu h(khach->api, 30);
    const QString mine = khach->token;
    h.traCuu("VP-1001");
    dev->cut("/api/v1/prepaid/charge", 10);
    QVERIFY(!h.tra());
    QCOMPARE(the("VP-1001")["balance"], Json(1999970.0));
    if (user.isEmpty()) khach->token.clear();
    else if (store) khach->dangNhap(qPrintable(user), store);
    else khach->dangNhap(qPrintable(user));
    QVERIFY(khach->token != mine);
    h.s->dong();
    QTRY_COMPARE(h.tin->size(), 1);
    QCOMPARE(h.tin->at(0), QString("Card ****1001: the payment that did not finish was cancelled; the card keeps its 30.00 USD."));
    QCOMPARE(the("VP-1001")["balance"], Json(2000000.0));
    QCOMPARE(dev->last("/api/v1/prepaid/reverse")["headers"]["authorization"], Json(("Bearer " + mine).toStdString()));
    QTRY_COMPARE(kept(h.db), QString("[]"));
  }

  // A full disk: a charge that cannot be kept is not sent; one whose confirmation cannot be kept
  // is given back at once (the dialog's next charge is a new request); a give-back whose record
  // cannot be written still goes and is told.
  void aFullDiskChargesNothingItCannotKeep() {
    sqlite_day::caiDat();  // before the store file is opened
    HopThu h(khach->api, 8);
    h.traCuu("VP-1001");
    {
      const DiaDaySqlite full;
      QVERIFY(!h.tra());
    }
    QCOMPARE(*h.s->tinThe, QString("The card was not charged: this terminal could not save the charge. Try again once the disk takes writes."));
    QVERIFY(dev->postedTo("/api/v1/prepaid/charge").isEmpty());
    QVERIFY(!h.s->khongRo);
    // The disk fills while the charge is on its way.
    const QString first = h.s->maYeuCau;
    dev->slow("/api/v1/prepaid/charge", 300, 1);
    auto job = HopThanhToanState::traBangThe(h.lay(), false);
    QTRY_COMPARE(dev->postedTo("/api/v1/prepaid/charge").size(), 1);
    std::optional<KetQuaTra> r;
    {
      const DiaDaySqlite full;
      r = awaitTask(std::move(job));
    }
    QVERIFY(!r);
    QCOMPARE(*h.s->tinThe, QString("The card was not charged: this terminal could not save the charge. Try again once the disk takes writes."));
    QCOMPARE(the("VP-1001")["balance"], Json(2000000.0));
    QCOMPARE(dev->last("/api/v1/prepaid/reverse")["body"]["req_id"], Json(first.toStdString()));
    QVERIFY(h.s->maYeuCau != first);
    QVERIFY(!h.s->khongRo);
    h.s->dong();  // nothing open: nothing more is sent
    // The disk takes writes again: the next Pay is a new charge.
    r = h.tra();
    QVERIFY(r);
    QCOMPARE(r->truThe->maYeuCauThe, h.s->maYeuCau);
    QCOMPARE(the("VP-1001")["balance"], Json(1999992.0));
    QCOMPARE(dev->postedTo("/api/v1/prepaid/reverse").size(), 1);
    // An open charge given back while the disk is full.
    HopThu o(khach->api, 5);
    o.traCuu("VP-5005");
    dev->cut("/api/v1/prepaid/charge", 10);
    QVERIFY(!o.tra());
    {
      const DiaDaySqlite full;
      o.s->dong();
      QTRY_COMPARE(o.tin->size(), 1);
    }
    QCOMPARE(o.tin->at(0), QString("Card ****5005: the payment that did not finish was cancelled; the card keeps its 5.00 USD."));
    QCOMPARE(the("VP-5005")["balance"], Json(1000000.0));
  }

  // A confirmed charge stays with its checkout while any copy of the result lives: a start's
  // settling in the meantime (a sign-in again mid-checkout) leaves it; once the checkout is gone
  // without its sale, it is given back.
  void aConfirmedChargeIsLeftToItsCheckout() {
    HopThu h(khach->api, 8);
    h.traCuu("VP-1001");
    std::optional<KetQuaTra> r = h.tra();
    QVERIFY(r);
    h.s->dong();
    h.s.reset();
    QVERIFY(awaitTask(viec_the::giaiQuyet(h.db, &khach->api)).isEmpty());
    QVERIFY(dev->postedTo("/api/v1/prepaid/reverse").isEmpty());
    r.reset();
    const QList<viec_the::DaGiai> ds = awaitTask(viec_the::giaiQuyet(h.db, &khach->api));
    QCOMPARE(ds.size(), 1);
    QVERIFY(ds[0].daHoan);
    QCOMPARE(the("VP-1001")["balance"], Json(2000000.0));
  }

  void whileARequestRunsNothingElseStarts() {
    HopThu h(khach->api, 8);
    h.s->maTheNhap = "VP-1001";
    dev->slow("/api/v1/prepaid/card", 300, 1);
    auto job = HopThanhToanState::traCuu(h.lay());
    QVERIFY(h.s->dangGoi);
    QVERIFY(!h.s->chonCach("cash"));
    QCOMPARE(h.s->cach, QStringLiteral("prepaid"));
    QVERIFY(!h.s->duTien());
    awaitTask(std::move(job));
    QVERIFY(!h.s->dangGoi);
    QVERIFY(h.s->duTien());
  }
};
VP_TEST(TheTraTruocTest)

#include "the_tra_truoc_test.moc"
