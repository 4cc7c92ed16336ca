// The kitchen printers as the back end (the devserver) keeps them: a terminal pulls the store's
// printers and product map, keeping its own product groups; a store set-up replaced on the back
// end, a device without a store and a failing request; and the pending web orders of a location.
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "db/app_db.h"
#include "dev_server_test.h"
#include "print/printer_config.h"
#include "test_registry.h"

class MayInBepTest : public DevServerTest {
  Q_OBJECT
  QTemporaryDir dir_;
  std::shared_ptr<AppDb> db_;

  QList<KitchenPrinter> local() { return awaitTask(PrinterConfig::loadKitchen(db_)); }

 private slots:
  void init() {
    DevServerTest::init();
    db_ = AppDb::overFile(dir_.path() + "/store.sqlite");
    // On this terminal: "Bar" (switched off, another address) with its groups, and a printer the
    // back end no longer lists.
    awaitTask(PrinterConfig::saveKitchen(db_, {{"Bar", "10.0.0.5", 9100, {"Coffee", "Tea"}, false},
                                               {"Old", "10.0.0.6", 9100, {"Rice"}, true}}));
  }
  void cleanup() {
    awaitTask(db_->close());
    db_.reset();
    QFile::remove(dir_.path() + "/store.sqlite");
    DevServerTest::cleanup();
  }

  void demoSetUpPulledKeepingLocalGroups() {
    khach->dangNhap();
    QVERIFY(awaitTask(PrinterConfig::pullFromServer(khach->api, db_)) > 0);
    const QList<KitchenPrinter> got = local();
    QCOMPARE(got.size(), 2);  // the bill printer "Cashier" is not a kitchen printer
    QCOMPARE(got[0], (KitchenPrinter{"Bar", "127.0.0.1", 9161, {"Coffee", "Tea"}, true}));
    QCOMPARE(got[1], (KitchenPrinter{"Kitchen", "127.0.0.1", 9162, {}, true}));
  }

  // Out of the box every demo product reaches a kitchen printer: the drinks and the games the
  // bar, the food the kitchen.
  void everyDemoProductHasItsPrinter_data() {
    QTest::addColumn<QString>("nhom");
    QTest::addColumn<QString>("may");
    for (const char* n : {"Coffee", "Tea", "Juice", "Beer", "Games"}) QTest::newRow(n) << n << "Bar";
    for (const char* n : {"Breakfast", "Noodles", "Rice", "Desserts"}) QTest::newRow(n) << n << "Kitchen";
  }
  void everyDemoProductHasItsPrinter() {
    QFETCH(QString, nhom);
    QFETCH(QString, may);
    khach->dangNhap();
    const int mapped = awaitTask(PrinterConfig::pullFromServer(khach->api, db_));
    const QMap<QString, QString> map = awaitTask(PrinterConfig::loadProductMap(db_));
    const Json cat = awaitTask(khach->api.catalog(101));
    QCOMPARE(mapped, int(cat["data"]["products"].size()));
    int n = 0;
    for (const Json& p : cat["data"]["products"]) {
      if (p["category_name"] != Json(nhom.toStdString())) continue;
      ++n;
      QCOMPARE(map.value(QString::number(p["id"].get<qint64>())), may);
    }
    QVERIFY(n > 0);
  }

  void setUpReplacedOnTheBackEnd() {
    khach->dangNhap();
    // Only a bill printer and no map: the local kitchen printers stay, the map empties.
    dev->control("/__dev/printers", {{"franchise_id", 1},
                                     {"printers", Json::array({{{"name", "Till"}, {"ip", "127.0.0.1"}, {"is_bill", true}}})},
                                     {"mapping", Json::object()}});
    awaitTask(PrinterConfig::saveProductMap(db_, {{"7", "Bar"}}));
    QCOMPARE(awaitTask(PrinterConfig::pullFromServer(khach->api, db_)), 0);
    QCOMPARE(local().size(), 2);
    QCOMPARE(local()[1].name, QString("Old"));
    QVERIFY(awaitTask(PrinterConfig::loadProductMap(db_)).isEmpty());
    // Another store's set-up is not this store's.
    dev->control("/__dev/printers", {{"franchise_id", 2}, {"printers", Json::array({{{"name", "Grill"}, {"port", 9200}}})}});
    QCOMPARE(awaitTask(PrinterConfig::pullFromServer(khach->api, db_)), 0);
    QCOMPARE(local()[0].name, QString("Bar"));
    // A reset brings the demo back.
    dev->reset();
    QVERIFY(awaitTask(PrinterConfig::pullFromServer(khach->api, db_)) > 0);
  }

  void noStoreOrAFailingRequestChangesNothing() {
    const QList<KitchenPrinter> before = local();
    khach->dangNhap("newdevice");
    QCOMPARE(awaitTask(PrinterConfig::pullFromServer(khach->api, db_)), -1);
    QCOMPARE(local(), before);
    khach->dangNhap();
    dev->reply("/api/v1/printers", 503, Json{{"success", false}, {"message", "down"}});
    bool failed = false;
    try {
      awaitTask(PrinterConfig::pullFromServer(khach->api, db_));
    } catch (const std::exception&) {
      failed = true;
    }
    QVERIFY(failed);
    QCOMPARE(local(), before);
  }

  void pendingWebOrdersOfALocation() {
    khach->dangNhap();
    QCOMPARE(awaitTask(khach->api.pullWebOrders(101))["pending"], Json(0));
    const Json made = dev->control("/__dev/web-order", {{"location_id", 101}, {"ban", 5}});
    dev->control("/__dev/web-order", {{"location_id", 102}, {"ban", 1}});
    const Json got = awaitTask(khach->api.pullWebOrders(101));
    QCOMPARE(got["pending"], Json(1));
    QCOMPARE(got["data"].size(), 1u);
    QCOMPARE(got["data"][0]["id"], made["data"]["id"]);
    QCOMPARE(got["data"][0]["ban"], Json(5));
    QVERIFY(got["server_time"].is_string());
    QVERIFY(dev->last("/api/v1/web-orders")["query"].get<std::string>().find("status=pending") != std::string::npos);
  }
};
VP_TEST(MayInBepTest)

#include "may_in_bep_test.moc"
