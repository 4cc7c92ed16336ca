// Prepaid charges on the sales screen against the devserver: a charge an earlier run left open
// in the store's file (the back end took it, its answer never came) is ended by its id when the
// screen starts, and the message bar tells the cashier what became of it.
#include <QTest>

#include "await_task.h"
#include "db_fixture.h"
#include "man_hinh_ban_dev_test.h"
#include "payment/viec_the.h"
#include "pos_screen_thu.h"
#include "services/ty_gia.h"
#include "test_registry.h"

class PosScreenTheTest : public ManHinhBanDevTest {
  Q_OBJECT

  double balance(const std::string& code) {
    const Json all = dev->control("/__dev/prepaid");
    for (const Json& c : all["data"]["cards"])
      if (c["code"] == code) return c["balance"].get<double>();
    return -1;
  }
  QString kept() { return dbt::str(q->file, "SELECT value FROM app_settings WHERE key = 'the.viec'"); }

 private slots:
  void aChargeLeftOpenIsEndedAtTheStartAndTold_data() {
    QTest::addColumn<QString>("tien");  // the kept amount, as the file holds it
    QTest::addColumn<bool>("traLai");   // the back end takes the give-back
    QTest::addColumn<QString>("tin");
    QTest::newRow("given back") << "30" << true
                                << "Card ****5005: the payment that did not finish was cancelled; the card keeps its 30 {base}.";
    QTest::newRow("amount unreadable") << "1e300" << true
                                       << "Card ****5005: the payment that did not finish was cancelled; the card keeps what it was charged (this terminal's record of the amount could not be read).";
    QTest::newRow("give-back fails") << "30" << false << viec_the::tinChuaHoan("****5005");
  }
  void aChargeLeftOpenIsEndedAtTheStartAndTold() {
    QFETCH(QString, tien);
    QFETCH(bool, traLai);
    QFETCH(QString, tin);
    chuanBi();
    const double before = balance("VP-5005");
    // The demo card's first charge is taken and its answer lost.
    QVERIFY_THROWS_EXCEPTION(std::exception, awaitTask(khach->api.truThe(Json{{"code", "VP-5005"}, {"amount", 30}, {"req_id", "pp-kept-1"}, {"invoice_code", "DH.1"}})));
    QCOMPARE(balance("VP-5005"), before - 30);
    awaitTask(q->db->setSetting(viec_the::kKhoa,
                                QString(R"([{"req":"pp-kept-1","the":"VP-5005","tien":%1,"trang":"tru"}])").arg(tien)));
    if (!traLai)
      dev->reply("/api/v1/prepaid/reverse", 503, Json{{"success", false}, {"error", "UNAVAILABLE"}, {"message", "Try later."}}, 1);
    QVERIFY(moManHinh());
    PosScreenThu t(screen);
    // The amount in the store's base currency (whole in the demo store's).
    tin.replace("{base}", TyGia::goc);
    QTRY_COMPARE(t.tinNhan(), tin);
    QCOMPARE(dev->postedTo("/api/v1/prepaid/reverse").size(), 1);
    QCOMPARE(dev->postedTo("/api/v1/prepaid/reverse")[0]["req_id"], Json("pp-kept-1"));
    QCOMPARE(balance("VP-5005"), traLai ? before : before - 30);
    if (traLai) QTRY_COMPARE(kept(), QString("[]"));
    else QTRY_VERIFY2(kept().contains(R"("trang":"hoan")") && kept().contains(R"("tien":)" + tien), qPrintable(kept()));
  }
};
VP_TEST(PosScreenTheTest)
#include "pos_screen_the_test.moc"
