// The printer configuration: defaults, the open bill map, damaged settings that never stop
// printing, and the kitchen printers taken from the back end.
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>

#include "await_task.h"
#include "db/app_db.h"
#include "print/printer_config.h"
#include "test_registry.h"

// Runs PrinterConfig's loading, saving and pulling against a temporary SQLite file, and compares
// the parsed results with the raw text that setting() reads from the same keys. Warnings arrive
// through the static hook khiHong and are gathered in bao_, so a test can tell a silent fallback
// from a reported one. The hook captures this object and is therefore cleared in
// cleanupTestCase(). init() empties bao_ and blanks the three settings before each test, since all
// tests share one database.
class PrinterConfigTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  std::shared_ptr<AppDb> db_;
  QStringList bao_;

  std::optional<QString> setting(const char* k) { return awaitTask(db_->getSetting(k)); }

  // A second connection to the store file holding its write lock (readers go on meanwhile):
  // a write of the program waits until it lets go.
  struct KhoaGhi {
    sqlite3* c = nullptr;
    // BEGIN IMMEDIATE takes the write lock at once; a plain BEGIN would wait for the first write.
    // The results are not looked at here, so the test asks dangGiu() whether the lock was
    // obtained.
    explicit KhoaGhi(const QString& path) {
      sqlite3_open_v2(path.toUtf8().constData(), &c, SQLITE_OPEN_READWRITE, nullptr);
      sqlite3_exec(c, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    }
    // SQLite leaves autocommit mode while a transaction is open, so this is true from a successful
    // BEGIN until the COMMIT.
    bool dangGiu() const { return c && !sqlite3_get_autocommit(c); }
    // Does nothing once the lock is released, so the timer, the test and the destructor may all
    // call it.
    void tha() {
      if (dangGiu()) sqlite3_exec(c, "COMMIT", nullptr, nullptr, nullptr);
    }
    ~KhoaGhi() {
      tha();
      sqlite3_close(c);
    }
  };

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
    // The text is compared whole, so the order of the keys counts as well as their values.
    QCOMPARE(bill.dump(), std::string(R"({"ip":"","port":9100,"paper":"K80","discount":"amount"})"));
    QVERIFY(!PrinterConfig::billDaDat(bill));
    QVERIFY(PrinterConfig::coBip(bill));
    QVERIFY(!PrinterConfig::laWin(bill));
    QVERIFY(awaitTask(PrinterConfig::loadKitchen(db_)).isEmpty());
    QVERIFY(awaitTask(PrinterConfig::loadProductMap(db_)).isEmpty());
    // A blank setting is a store not yet configured, not a damaged one, so nothing is reported.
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
    // For a Windows printer the name alone decides; the address beside it does not make it set.
    QTest::newRow("windows printer of blanks") << R"({"kind":"win","win_name":"   ","ip":"10.0.0.9"})" << false << true;
    QTest::newRow("windows printer") << R"({"kind":"win","win_name":"POS-80"})" << true << true;
    // Just the boolean false turns the beep off. A text or a missing key leaves it on.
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
      // Each of these reads as "if this is the damaged setting, its list is empty"; for the other
      // key the line passes.
      QVERIFY(key != PrinterConfig::kKitchen || kitchen.isEmpty());
      QVERIFY(key != PrinterConfig::kProductMap || map.isEmpty());
    }
    // One message for three loads: the valid setting and the blank one add none.
    QCOMPARE(bao_.size(), 1);
    QVERIFY(bao_[0].contains(key));
    QCOMPARE(setting(key.toLatin1().constData()), text);  // nothing overwritten on reading
  }

  void kitchenPrintersReadLeniently() {
    awaitTask(db_->setSetting(PrinterConfig::kKitchen,
                              R"([{"name":"Bar","ip":"10.0.0.7","cats":["Beer",7]},"junk",{"name":"Hot","port":9101,"enabled":false}])"));
    const QList<KitchenPrinter> k = awaitTask(PrinterConfig::loadKitchen(db_));
    // The text "junk" is dropped and the two objects stay. A missing port becomes 9100, a missing
    // address an empty text, a missing enabled true, and the number 7 in cats the text "7".
    QCOMPARE(k.size(), 2);
    QCOMPARE(k[0], (KitchenPrinter{"Bar", "10.0.0.7", 9100, {"Beer", "7"}, true}));
    QCOMPARE(k[1], (KitchenPrinter{"Hot", "", 9101, {}, false}));
    QCOMPARE(bao_.size(), 1);  // the element that is no printer is reported
    // Saving writes every field, so the defaults filled in on reading become explicit in the
    // stored text.
    awaitTask(PrinterConfig::saveKitchen(db_, k));
    QCOMPARE(setting(PrinterConfig::kKitchen),
             QString(R"([{"name":"Bar","ip":"10.0.0.7","port":9100,"cats":["Beer","7"],"enabled":true},)"
                     R"({"name":"Hot","ip":"","port":9101,"cats":[],"enabled":false}])"));
  }

  // The result is the number of mapping entries, or -1 when franchise_id is null and neither
  // setting is touched.
  void pullFromTheBackEnd_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("kitchen");
    QTest::addColumn<QString>("map");
    const QString local = R"([{"name":"Bar","ip":"10.0.0.7","port":9100,"cats":["Beer"],"enabled":false}])";
    QTest::newRow("no store: nothing changes")
        << R"({"printers":[{"name":"Hot","ip":"1.1.1.1"}],"mapping":{"1":"Hot"},"franchise_id":null})" << -1 << local << "";
    // Bar keeps its local cats, while address, port and enabled are replaced, so a printer
    // switched off locally comes back on. Hot is new and gets no cats; its port arrives as text
    // and is stored as a number.
    QTest::newRow("groups kept by name, bill and nameless printers skipped")
        << R"({"printers":[{"name":"BILL","ip":"1.1.1.9","is_bill":true},{"name":"Bar","ip":"10.0.0.8","port":9101},)"
           R"({"ip":"10.0.0.66"},{"name":null,"ip":"10.0.0.67"},{"name":"Hot","port":"9102"}],)"
           R"("mapping":{"12":"Bar","13":7},"franchise_id":1})"
        << 2
        << R"([{"name":"Bar","ip":"10.0.0.8","port":9101,"cats":["Beer"],"enabled":true},)"
           R"({"name":"Hot","ip":"","port":9102,"cats":[],"enabled":true}])"
        << R"({"12":"Bar","13":"7"})";
    // With no kitchen printer in the reply the local list stays as it was, enabled false included.
    // The empty mapping is still stored, as {}.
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
    // A JSON null name must not turn into a printer called "null".
    QVERIFY(std::none_of(k.cbegin(), k.cend(), [](const KitchenPrinter& p) { return p.name == QLatin1String("null"); }));
  }

  // A pull that brings the mapping of the last one, while its map is still stored, writes
  // nothing; a new mapping (also one that differs only in where a key ends and its value
  // begins), or a map stored meanwhile, is written.
  void samePullLeavesTheMapAlone_data() {
    QTest::addColumn<QString>("between");  // what changes between the two pulls
    QTest::addColumn<QString>("second");   // the second pull's mapping
    QTest::addColumn<bool>("written");
    QTest::addColumn<int>("entries");
    QTest::addColumn<QString>("stored");
    // The stored map is ordered by its keys as text, so "12" comes before "7".
    const QString same = R"({"7":"Bar","12":"Hot"})", sameText = R"({"12":"Hot","7":"Bar"})";
    QTest::newRow("nothing") << "" << same << false << 2 << sameText;
    QTest::newRow("the mapping") << "mapping" << R"({"7":"Bar","12":"Bar","13":"Hot"})" << true << 3
                                 << R"({"12":"Bar","13":"Hot","7":"Bar"})";
    // "7" with "Bar" and "7Ba" with "r" both run together as "7Bar", so a comparison of joined
    // text would miss this change.
    QTest::newRow("a key's end") << "mapping" << R"({"7Ba":"r","12":"Hot"})" << true << 2 << R"({"12":"Hot","7Ba":"r"})";
    QTest::newRow("the stored map") << "stored" << same << true << 2 << sameText;
    QTest::newRow("the stored map removed") << "removed" << same << true << 2 << sameText;
  }
  void samePullLeavesTheMapAlone() {
    QFETCH(QString, between);
    QFETCH(QString, second);
    QFETCH(bool, written);
    QFETCH(int, entries);
    QFETCH(QString, stored);
    // The reply lists a bill printer alone, which leaves the kitchen list as it is. Any write seen
    // below therefore comes from the mapping.
    const auto reply = [](const QString& mapping) {
      return Json::parse(R"({"printers":[{"name":"BILL","is_bill":true}],"mapping":)" + mapping.toStdString() +
                         R"(,"franchise_id":3})");
    };
    QCOMPARE(awaitTask(PrinterConfig::apDung(db_, reply(R"({"7":"Bar","12":"Hot"})"))), 2);
    if (between == "stored") awaitTask(PrinterConfig::saveProductMap(db_, {{"9", "Bar"}}));
    if (between == "removed") awaitTask(db_->setSetting(PrinterConfig::kProductMap, ""));
    // The file is locked for writing until 600 ms from now: a pull that writes ends after that.
    KhoaGhi khoa(dir_.path() + QStringLiteral("/cfg.sqlite"));
    QVERIFY(khoa.dangGiu());
    const QObject hen;  // gone before the lock: the timer never outlives it
    QTimer::singleShot(600, &hen, [&khoa] { khoa.tha(); });
    const int n = awaitTask(PrinterConfig::apDung(db_, reply(second)));
    // A pull that writes cannot end before the timer has released the lock; one that writes
    // nothing returns while it is still held. The lock's state thus tells whether a write took
    // place.
    QCOMPARE(!khoa.dangGiu(), written);
    khoa.tha();
    QCOMPARE(n, entries);
    QCOMPARE(setting(PrinterConfig::kProductMap).value_or(QString()), stored);
  }

  // A mapping of a product each for 200,000 products is stored and read back in linear time:
  // within a small multiple of reading and writing its text once (filling the ordered map key by
  // key made it quadratic, near a minute).
  void largeMapInLinearTime() {
    constexpr int kN = 200'000;
    Json mapping = Json::object();
    // 7919 shares no factor with 200,000, so every key from 0 to 199,999 comes up once, in
    // scattered order. The largest product, about 1.58 billion, still fits an int. For i = 1 the
    // key is 7919 and the value "Bar", which is checked below.
    for (int i = 0; i < kN; ++i) doc_json::themMoi(mapping, std::to_string(i * 7919 % kN), i % 2 ? "Bar" : "Hot");
    const Json reply{{"printers", Json::array()}, {"mapping", mapping}, {"franchise_id", 3}};
    QElapsedTimer t;
    t.start();
    const std::string text = reply.dump();
    const std::optional<Json> back = doc_json::phanTich(std::string_view(text));
    QVERIFY(back && back->dump().size() == text.size());
    // The yardstick is taken on the same machine just before, so the limit follows its speed.
    const qint64 motLan = t.elapsed();
    t.restart();
    QCOMPARE(awaitTask(PrinterConfig::apDung(db_, *back)), kN);
    const QMap<QString, QString> map = awaitTask(PrinterConfig::loadProductMap(db_));
    const qint64 lam = t.elapsed();
    QCOMPARE(map.size(), kN);
    QCOMPARE(map.value(QStringLiteral("7919")), QStringLiteral("Bar"));
    // If one pass takes 100 ms the limit is 5,000 ms. The fixed 2,000 ms keeps a very short
    // yardstick from making the limit too tight.
    QVERIFY2(lam < 30 * motLan + 2000, qPrintable(QStringLiteral("%1 ms against %2 ms").arg(lam).arg(motLan)));
  }
};
VP_TEST(PrinterConfigTest)

#include "printer_config_test.moc"
