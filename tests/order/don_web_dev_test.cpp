// The development back end's remote orders: the pending list with its clock and signal paths,
// accept and reject (a second take of one id refused), and the three signal files moved by a new
// order, a price change and a store-setting change.
#include <QTest>

#include "await_task.h"
#include "dev_server_test.h"
#include "order/don_web.h"
#include "test_registry.h"

class DonWebDevTest : public DevServerTest {
  Q_OBJECT

  QString docSig(const Json& reply, const char* key) {
    const auto path = don_web::duongTinHieu(reply[key]);
    if (!path) return "<none>";
    return awaitTask(khach->api.docTinHieu(*path)).value_or("<failed>");
  }

 private slots:
  void listTakeAndSignals() {
    const Json me = khach->dangNhap();
    const qint64 loc = me["device"]["location_id"].get<qint64>();
    Json got = awaitTask(khach->api.pullWebOrders(loc));
    QCOMPARE(got["data"].size(), 0u);
    QVERIFY(don_web::docGioMayChu(got["server_time"]));
    for (const char* k : {"sig", "sig_m", "sig_mc"}) QVERIFY2(don_web::duongTinHieu(got[k]), k);
    const QString sig0 = docSig(got, "sig"), m0 = docSig(got, "sig_m"), mc0 = docSig(got, "sig_mc");

    const qint64 qr = dev->control("/__dev/web-order", {{"location_id", loc}, {"table_number", 5}, {"customer_name", "Lan"},
                                                        {"items", {{{"name", "Tea"}, {"qty", 1}, {"unit_price", 2}}}}})["data"]["id"]
                          .get<qint64>();
    // A request of kind "bill" waits in the same pending list as the order, hence two entries in
    // the next pull.
    const qint64 bill = dev->control("/__dev/web-order", {{"location_id", loc}, {"loai", "bill"}, {"table_number", 3}})["data"]["id"]
                            .get<qint64>();
    got = awaitTask(khach->api.pullWebOrders(loc));
    QCOMPARE(got["data"].size(), 2u);
    QCOMPARE(got["data"][0]["id"], Json(qr));
    QVERIFY(don_web::docNgayGio(got["data"][0]["created_at"]));
    // A new order moves sig and leaves sig_m as it was.
    QVERIFY(docSig(got, "sig") != sig0);
    QCOMPARE(docSig(got, "sig_m"), m0);

    awaitTask(khach->api.acceptWebOrder(QString::number(qr), QString("DH.1"), 7));
    bool refused = false;
    try {
      // The same take again without a request id: nothing marks it as a repeat, so it is refused
      // even with an identical code. awaitTask throws on the refusal, which the flag records.
      awaitTask(khach->api.acceptWebOrder(QString::number(qr), QString("DH.1"), 7));
    } catch (...) {
      refused = true;
    }
    QVERIFY(refused);
    // No reason is given here; the stored record is expected to read "Rejected on POS".
    awaitTask(khach->api.rejectWebOrder(QString::number(bill), 7));

    // A take carrying a request id: its repeat (the answer was lost) gets the first result; the
    // same order under another id, or the other way (a reject), is refused.
    const qint64 c = dev->control("/__dev/web-order", {{"location_id", loc}, {"table_number", 6}})["data"]["id"].get<qint64>();
    awaitTask(khach->api.acceptWebOrder(QString::number(c), QString("DH.2"), 7, QString("wo-a")));
    // Must not throw: an exception here would end the test as a failure.
    awaitTask(khach->api.acceptWebOrder(QString::number(c), QString("DH.2"), 7, QString("wo-a")));
    // Pass 0 takes the order under the new id "wo-b"; pass 1 rejects it under "wo-a", the id of
    // the accepted take. Both must fail.
    for (int k = 0; k < 2; ++k) {
      bool no = false;
      try {
        if (k == 0) awaitTask(khach->api.acceptWebOrder(QString::number(c), QString("DH.2"), 7, QString("wo-b")));
        else awaitTask(khach->api.rejectWebOrder(QString::number(c), 7, std::nullopt, QString("wo-a")));
      } catch (...) {
        no = true;
      }
      QVERIFY(no);
    }
    const qint64 d = dev->control("/__dev/web-order", {{"location_id", loc}, {"table_number", 7}})["data"]["id"].get<qint64>();
    awaitTask(khach->api.rejectWebOrder(QString::number(d), 7, QString("Refused on POS: no"), QString("wr-a")));
    awaitTask(khach->api.rejectWebOrder(QString::number(d), 7, QString("Refused on POS: no"), QString("wr-a")));
    got = awaitTask(khach->api.pullWebOrders(loc));
    QCOMPARE(got["data"].size(), 0u);
    // Unlike the pull, this list still holds decided orders, in the order they were created: qr,
    // bill, c, d at indexes 0 to 3.
    const Json all = dev->control("/__dev/web-orders")["data"];
    QCOMPARE(all[0]["status"], Json("accepted"));
    QCOMPARE(all[0]["ma_don"], Json("DH.1"));
    QCOMPARE(all[1]["status"], Json("rejected"));
    QCOMPARE(all[1]["reason"], Json("Rejected on POS"));
    QCOMPARE(all[2]["status"], Json("accepted"));
    QCOMPARE(all[2]["ma_don"], Json("DH.2"));
    QCOMPARE(all[3]["status"], Json("rejected"));
    QCOMPARE(all[3]["reason"], Json("Refused on POS: no"));

    // The paths from the last pull are still used, since docSig reads the value afresh at each
    // call. sig_mc is compared before the store setting changes, so the price change alone is
    // shown not to move it.
    dev->control("/__dev/price", {{"variation_id", 1}, {"price", 12345}});
    QVERIFY(docSig(got, "sig_m") != m0);
    QCOMPARE(docSig(got, "sig_mc"), mc0);
    dev->control("/__dev/store-setting", {{"key", "vat_on"}, {"value", "1"}});
    QVERIFY(docSig(got, "sig_mc") != mc0);
  }
};
VP_TEST(DonWebDevTest)

#include "don_web_dev_test.moc"
