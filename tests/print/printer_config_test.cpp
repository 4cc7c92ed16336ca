// The printer configuration: defaults, the open bill map, damaged settings that never stop
// printing, and the kitchen printers taken from the back end.
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "db/app_db.h"
#include "print/printer_config.h"
#include "test_registry.h"

class PrinterConfigTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  std::shared_ptr<AppDb> db_;
  QStringList bao_;

  std::optional<QString> setting(const char* k) { return awaitTask(db_->getSetting(k)); }

 private slots:
  void initTestCase() {
    db_ = AppDb::overFile(dir_.path() + QStringLiteral("/cfg.sqlite"));
    PrinterConfig::khiHong = [this](const QString& m) { bao_ << m; };
  }
  void cleanupTestCase() {
    PrinterConfig::khiHong = nullptr;
    awaitTask(db_->close());
    db_.reset();
  }
  void init() {
    bao_.clear();
    for (const char* k : {PrinterConfig::kBill, PrinterConfig::kKitchen, PrinterConfig::kProductMap})
      awaitTask(db_->setSetting(k, ""));
  }

  void defaultsWhenNothingIsStored() {
    const Json bill = awaitTask(PrinterConfig::loadBill(db_));
    QCOMPARE(bill.dump(), std::string(R"({"ip":"","port":9100,"paper":"K80","discount":"amount"})"));
    QVERIFY(!PrinterConfig::billDaDat(bill));
    QVERIFY(PrinterConfig::coBip(bill));
    QVERIFY(!PrinterConfig::laWin(bill));
    QVERIFY(awaitTask(PrinterConfig::loadKitchen(db_)).isEmpty());
    QVERIFY(awaitTask(PrinterConfig::loadProductMap(db_)).isEmpty());
    QVERIFY(bao_.isEmpty());
    // No store open (a cancellation batch due after a sign-out): the defaults, no crash.
    QCOMPARE(awaitTask(PrinterConfig::loadBill(nullptr)).dump(), bill.dump());
    QVERIFY(awaitTask(PrinterConfig::loadKitchen(nullptr)).isEmpty());
    QVERIFY(awaitTask(PrinterConfig::loadProductMap(nullptr)).isEmpty());
  }

  void billMapQuestions_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("set");
    QTest::addColumn<bool>("beep");
    QTest::newRow("network printer") << R"({"ip":" 10.0.0.9 ","port":9100})" << true << true;
    QTest::newRow("windows printer of blanks") << R"({"kind":"win","win_name":"   ","ip":"10.0.0.9"})" << false << true;
    QTest::newRow("windows printer") << R"({"kind":"win","win_name":"POS-80"})" << true << true;
    QTest::newRow("beep text false still beeps") << R"({"ip":"1.2.3.4","beep":"false"})" << true << true;
    QTest::newRow("beep false") << R"({"ip":"1.2.3.4","beep":false})" << true << false;
  }
  void billMapQuestions() {
    QFETCH(QString, json);
    QFETCH(bool, set);
    QFETCH(bool, beep);
    const Json m = Json::parse(json.toStdString());
    QCOMPARE(PrinterConfig::billDaDat(m), set);
    QCOMPARE(PrinterConfig::coBip(m), beep);
  }

  void unknownBillKeysSurviveASave() {
    Json m = awaitTask(PrinterConfig::loadBill(db_));
    m["ip"] = "10.0.0.9";
    m["future_key"] = {{"x", 1}};
    awaitTask(PrinterConfig::saveBill(db_, m));
    Json again = awaitTask(PrinterConfig::loadBill(db_));
    QCOMPARE(again["future_key"]["x"], 1);
    QCOMPARE(PrinterConfig::ipBill(again), QString("10.0.0.9"));
    QCOMPARE(PrinterConfig::portBill(again), 9100);
  }

  void damagedSettingsFallBackAndSaySo_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::newRow("bill not JSON") << PrinterConfig::kBill << "{\"ip\": \"10.0.0.";
    QTest::newRow("bill not an object") << PrinterConfig::kBill << "[1]";
    QTest::newRow("kitchen not a list") << PrinterConfig::kKitchen << "{\"name\": \"Bar\"}";
    QTest::newRow("map not an object") << PrinterConfig::kProductMap << "\"Bar\"";
  }
  void damagedSettingsFallBackAndSaySo() {
    QFETCH(QString, key);
    QFETCH(QString, text);
    awaitTask(db_->setSetting(key, text));
    // The other printers still load; the damaged one gives its defaults.
    awaitTask(db_->setSetting(key == PrinterConfig::kBill ? PrinterConfig::kKitchen : PrinterConfig::kBill,
                              key == PrinterConfig::kBill ? R"([{"name":"Bar","ip":"10.0.0.7"}])" : R"({"ip":"10.0.0.9"})"));
    const Json bill = awaitTask(PrinterConfig::loadBill(db_));
    const QList<KitchenPrinter> kitchen = awaitTask(PrinterConfig::loadKitchen(db_));
    const QMap<QString, QString> map = awaitTask(PrinterConfig::loadProductMap(db_));
    if (key == PrinterConfig::kBill) {
      QCOMPARE(bill, PrinterConfig::billMacDinh());
      QCOMPARE(kitchen.size(), 1);
    } else {
      QCOMPARE(PrinterConfig::ipBill(bill), QString("10.0.0.9"));
      QVERIFY(key != PrinterConfig::kKitchen || kitchen.isEmpty());
      QVERIFY(key != PrinterConfig::kProductMap || map.isEmpty());
    }
    QCOMPARE(bao_.size(), 1);
    QVERIFY(bao_[0].contains(key));
    QCOMPARE(setting(key.toLatin1().constData()), text);  // nothing overwritten on reading
  }

  void kitchenPrintersReadLeniently() {
    awaitTask(db_->setSetting(PrinterConfig::kKitchen,
                              R"([{"name":"Bar","ip":"10.0.0.7","cats":["Beer",7]},"junk",{"name":"Hot","port":9101,"enabled":false}])"));
    const QList<KitchenPrinter> k = awaitTask(PrinterConfig::loadKitchen(db_));
    QCOMPARE(k.size(), 2);
    QCOMPARE(k[0], (KitchenPrinter{"Bar", "10.0.0.7", 9100, {"Beer", "7"}, true}));
    QCOMPARE(k[1], (KitchenPrinter{"Hot", "", 9101, {}, false}));
    QCOMPARE(bao_.size(), 1);  // the element that is no printer is reported
    awaitTask(PrinterConfig::saveKitchen(db_, k));
    QCOMPARE(setting(PrinterConfig::kKitchen),
             QString(R"([{"name":"Bar","ip":"10.0.0.7","port":9100,"cats":["Beer","7"],"enabled":true},)"
                     R"({"name":"Hot","ip":"","port":9101,"cats":[],"enabled":false}])"));
  }

  void pullFromTheBackEnd_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("kitchen");
    QTest::addColumn<QString>("map");
    const QString local = R"([{"name":"Bar","ip":"10.0.0.7","port":9100,"cats":["Beer"],"enabled":false}])";
    QTest::newRow("no store: nothing changes")
        << R"({"printers":[{"name":"Hot","ip":"1.1.1.1"}],"mapping":{"1":"Hot"},"franchise_id":null})" << -1 << local << "";
    QTest::newRow("groups kept by name, bill and nameless printers skipped")
        << R"({"printers":[{"name":"BILL","ip":"1.1.1.9","is_bill":true},{"name":"Bar","ip":"10.0.0.8","port":9101},)"
           R"({"ip":"10.0.0.66"},{"name":null,"ip":"10.0.0.67"},{"name":"Hot","port":"9102"}],)"
           R"("mapping":{"12":"Bar","13":7},"franchise_id":1})"
        << 2
        << R"([{"name":"Bar","ip":"10.0.0.8","port":9101,"cats":["Beer"],"enabled":true},)"
           R"({"name":"Hot","ip":"","port":9102,"cats":[],"enabled":true}])"
        << R"({"12":"Bar","13":"7"})";
    QTest::newRow("only bill printers keep the local list")
        << R"({"printers":[{"name":"BILL","is_bill":true}],"mapping":{},"franchise_id":3})" << 0 << local << "{}";
  }
  void pullFromTheBackEnd() {
    QFETCH(QString, reply);
    QFETCH(int, result);
    QFETCH(QString, kitchen);
    QFETCH(QString, map);
    const QString local = R"([{"name":"Bar","ip":"10.0.0.7","port":9100,"cats":["Beer"],"enabled":false}])";
    awaitTask(db_->setSetting(PrinterConfig::kKitchen, local));
    QCOMPARE(awaitTask(PrinterConfig::apDung(db_, Json::parse(reply.toStdString()))), result);
    QCOMPARE(setting(PrinterConfig::kKitchen), kitchen);
    QCOMPARE(setting(PrinterConfig::kProductMap).value_or(QString()), map);
    const QList<KitchenPrinter> k = awaitTask(PrinterConfig::loadKitchen(db_));
    QVERIFY(std::none_of(k.cbegin(), k.cend(), [](const KitchenPrinter& p) { return p.name == QLatin1String("null"); }));
  }
};
VP_TEST(PrinterConfigTest)

#include "printer_config_test.moc"
