// A terminal killed while a prepaid charge is on its way (the back end has taken it, its answer
// has not arrived), or after it was confirmed and before or after the sale that holds it: the
// charge was kept in the store's file before it left, and the next start gives back, once and by
// its id, every one no recorded sale holds, and tells the cashier.
#include <QTemporaryDir>
#include <QTest>

#include "con_giet.h"
#include "db_fixture.h"
#include "dev_server_test.h"
#include "test_registry.h"

class TheTraKillTest : public DevServerTest {
  Q_OBJECT

  QTemporaryDir dir_;
  QString file_;

  double balance(const std::string& code) {
    const Json all = dev->control("/__dev/prepaid");
    for (const Json& c : all["data"]["cards"])
      if (c["code"] == code) return c["balance"].get<double>();
    return -1;
  }
  Json charges() { return dev->control("/__dev/prepaid")["data"]["charges"]; }
  QString kept() { return dbt::str(file_, "SELECT value FROM app_settings WHERE key = 'the.viec'"); }
  QStringList args(const QStringList& viec) {
    return QStringList{file_, dir_.filePath("prefs.json"), dev->url(), khach->token} + viec;
  }
  QStringList chay(const QStringList& viec) { return con_giet::chay(VP_THE_TRA_CON, args(viec)); }
  bool giet(const QStringList& viec, const std::function<bool(const QByteArray&)>& when) {
    return con_giet::giet(VP_THE_TRA_CON, args(viec), when);
  }

 private slots:
  void init() {
    DevServerTest::init();
    khach->dangNhap();
    file_ = dir_.filePath(QStringLiteral("pos%1.sqlite").arg(QDateTime::currentMSecsSinceEpoch()));
  }

  void killedWithAChargeNoSaleHoldsIsGivenBackOnceAtTheNextStart_data() {
    QTest::addColumn<bool>("daTra");  // killed after the charge was confirmed
    QTest::addColumn<bool>("coBan");  // the sale that holds it is in the outbox
    QTest::newRow("charge on its way") << false << false;
    QTest::newRow("confirmed, no sale") << true << false;
    QTest::newRow("confirmed, sale in the outbox") << true << true;
  }
  void killedWithAChargeNoSaleHoldsIsGivenBackOnceAtTheNextStart() {
    QFETCH(bool, daTra);
    QFETCH(bool, coBan);
    const double before = balance("VP-1001");
    QVERIFY(before >= 8);
    QStringList viec{"tru", "VP-1001", "8"};
    if (coBan) viec << "ban";
    if (daTra) {
      QVERIFY(giet(viec, [](const QByteArray& out) { return out.contains("\nC ") || out.startsWith("C "); }));
    } else {
      // The back end takes the charge at once and answers 30 s later.
      dev->slow("/api/v1/prepaid/charge", 30'000, 1);
      QVERIFY(giet(viec, [&](const QByteArray&) { return charges().size() == 1; }));
    }
    QCOMPARE(balance("VP-1001"), before - 8);
    QVERIFY2(kept().contains(daTra ? "\"trang\":\"da\"" : "\"trang\":\"tru\""), qPrintable(kept()));
    // The next start.
    const bool given = !coBan;
    const QStringList out = chay({"giai"});
    QCOMPARE(out.value(out.size() - 1), given ? QString("R 1") : QString("R 0"));
    if (given) {
      QCOMPARE(out.value(0), QString("K Card ****1001: the payment that did not finish was cancelled; the card keeps its 8.00 USD."));
      QCOMPARE(balance("VP-1001"), before);
      QCOMPARE(charges()[0]["reversed"], Json(1));
      QCOMPARE(dev->postedTo("/api/v1/prepaid/reverse").size(), 1);
      QCOMPARE(dev->postedTo("/api/v1/prepaid/reverse")[0]["req_id"], dev->postedTo("/api/v1/prepaid/charge")[0]["req_id"]);
    } else {
      QCOMPARE(balance("VP-1001"), before - 8);
      QVERIFY(dev->postedTo("/api/v1/prepaid/reverse").isEmpty());
    }
    QCOMPARE(kept(), QString("[]"));
    // Once: a start after it has nothing left.
    QCOMPARE(chay({"giai"}), QStringList{"R 0"});
    QCOMPARE(dev->postedTo("/api/v1/prepaid/reverse").size(), given ? 1 : 0);
  }
};
VP_TEST(TheTraKillTest)
#include "the_tra_kill_test.moc"
