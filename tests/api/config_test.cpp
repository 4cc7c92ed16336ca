/*
 * Checks Config's rules for chain codes and server addresses, and how a custom address is saved,
 * reloaded and dropped. Config is used through static calls, so its address and store pointer
 * outlive a test function; init() and cleanup() therefore give each run a fresh store and a reset
 * Config. Table-driven cases check the pure conversions, while the others set an address through
 * theoMaChuoi, dat or nap and read it back from baseUrl, mayChuRieng and the stored key.
 */
#include <QCoro/QCoroTask>
#include <QTest>

#include "build_settings.h"
#include "api/config.h"
#include "base/pref_store.h"
#include "temp_app_data.h"
#include "await_task.h"
#include "test_registry.h"

class ConfigTest : public QObject {
  Q_OBJECT
  TempAppData data_;
  // Config is handed only the raw pointer, so this object must live until cleanup() detaches it.
  std::unique_ptr<PrefStore> prefs_;

  // Fills the build's template directly instead of calling Config::tuMaChuoi, so the expected
  // value is independent of the code under test. The code must already be normalised.
  QString chain(const QString& code) {
    return QString::fromUtf8(build_settings::kChainAddress).replace("{code}", code);
  }

 private slots:
  void init() {
    // Removed before the new store is made, so an address saved by an earlier function cannot leak
    // in.
    QFile::remove(data_.root() + "/prefs.json");
    prefs_ = std::make_unique<PrefStore>(data_.root() + "/prefs.json");
    Config::setPrefs(prefs_.get());
    // Runs with the store already attached and must leave it so: the tests call nap and dat right
    // after.
    Config::reset();
  }
  void cleanup() {
    Config::setPrefs(nullptr);
    Config::reset();
  }

  void chuanMaAndMaHopLe_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("normal");
    QTest::addColumn<bool>("valid");
    QTest::newRow("blanks and capitals") << "  ABC-1 " << "abc-1" << true;
    // Length limits are inclusive: 3 and 20 characters pass, 2 and 21 fail.
    QTest::newRow("two letters") << "ab" << "ab" << false;
    QTest::newRow("three letters") << "abc" << "abc" << true;
    // Normalising does not repair a bad code: it comes back unchanged and only maHopLe refuses it.
    QTest::newRow("leading hyphen") << "-abc" << "-abc" << false;
    QTest::newRow("trailing hyphen") << "abc-" << "abc-" << false;
    QTest::newRow("20 characters") << QString(20, 'a') << QString(20, 'a') << true;
    QTest::newRow("21 characters") << QString(21, 'a') << QString(21, 'a') << false;
    QTest::newRow("underscore") << "ab_c" << "ab_c" << false;
    QTest::newRow("diacritic") << QString::fromUtf8("càfe") << QString::fromUtf8("càfe") << false;
    QTest::newRow("alias") << " Vantiro " << "demo" << true;
    QTest::newRow("empty") << "" << "" << false;
  }
  void chuanMaAndMaHopLe() {
    QFETCH(QString, code);
    QFETCH(QString, normal);
    QFETCH(bool, valid);
    QCOMPARE(Config::chuanMa(code), normal);
    QCOMPARE(Config::maHopLe(code), valid);
  }

  void chuanHoa_data() {
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    // A missing scheme becomes https; every trailing slash goes, but the port and the path /api
    // stay.
    QTest::newRow("bare address") << "10.0.0.5:8080/api//" << "https://10.0.0.5:8080/api";
    QTest::newRow("http kept") << "http://10.0.0.5:8080//" << "http://10.0.0.5:8080";
    QTest::newRow("https kept") << " https://pos.example.org/ " << "https://pos.example.org";
    QTest::newRow("blanks") << "   " << Config::defaultServer();
    QTest::newRow("capital scheme kept lower-cased") << "HTTP://x.example.org/" << "http://x.example.org";
    QTest::newRow("mixed-case https") << "HttpS://x.example.org" << "https://x.example.org";
  }
  void chuanHoa() {
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(Config::chuanHoa(in), out);
  }

  void laMayChuHang_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("maker");
    const QString domain = QString::fromUtf8(build_settings::kMakerDomain);
    QTest::newRow("default") << Config::defaultServer() << true;
    QTest::newRow("chain") << Config::tuMaChuoi("abc") << true;
    QTest::newRow("domain itself") << "https://" + domain << true;
    QTest::newRow("legacy") << QString("https://") + build_settings::kLegacyHost << true;
    // No dot separates the prefix from the domain, so a bare ends-with comparison would wrongly
    // accept this host.
    QTest::newRow("look-alike suffix") << "https://evil" + domain << false;
    QTest::newRow("private") << "http://192.168.1.10:8080" << false;
    QTest::newRow("unparsable") << "http://[::1" << false;
  }
  void laMayChuHang() {
    QFETCH(QString, address);
    QFETCH(bool, maker);
    QCOMPARE(Config::laMayChuHang(address), maker);
  }

  void theoMaChuoi() {
    Config::theoMaChuoi(" ABC-1 ");
    QCOMPARE(Config::baseUrl(), chain("abc-1"));
    // An invalid code must fall back to the default, not keep abc-1 from the step above.
    Config::theoMaChuoi("-bad");
    QCOMPARE(Config::baseUrl(), Config::defaultServer());
    Config::theoMaChuoi("vantiro");
    QCOMPARE(Config::baseUrl(), chain("demo"));
  }

  void datCustomThenMaker() {
    const QString custom = awaitTask(Config::dat("192.168.1.20:8080/", "abc"));
    QCOMPARE(custom, QString("https://192.168.1.20:8080"));
    QVERIFY(Config::mayChuRieng());
    QCOMPARE(awaitTask(prefs_->getString(Config::kPrefKey)), std::optional<QString>(custom));
    // A chain code no longer moves a custom address.
    Config::theoMaChuoi("other");
    QCOMPARE(Config::baseUrl(), custom);

    // Setting the default server clears the custom one and takes the chain address.
    QCOMPARE(awaitTask(Config::dat(Config::defaultServer(), "shop-9")), chain("shop-9"));
    QVERIFY(!Config::mayChuRieng());
    QVERIFY(!awaitTask(prefs_->getString(Config::kPrefKey)).has_value());
    // A blank address counts as the default server, and "x" is too short for a chain code, so no
    // chain address results.
    QCOMPARE(awaitTask(Config::dat("", "x")), Config::defaultServer());
  }

  void napKeepsCustomAndDropsMaker() {
    // Written straight to the store, bypassing dat, so nap itself has to trim the blanks and the
    // slash.
    awaitTask(prefs_->setString(Config::kPrefKey, "  http://10.1.2.3:9000/ "));
    awaitTask(Config::nap());
    QCOMPARE(Config::baseUrl(), QString("http://10.1.2.3:9000"));
    QVERIFY(Config::mayChuRieng());

    // Forgets the custom address in memory, so the checks below see only what the second nap does.
    Config::reset();
    // A chain address belongs to the maker, so nap must delete the key and use the default, not
    // the abc address.
    awaitTask(prefs_->setString(Config::kPrefKey, Config::tuMaChuoi("abc")));
    awaitTask(Config::nap());
    QCOMPARE(Config::baseUrl(), Config::defaultServer());
    QVERIFY(!Config::mayChuRieng());
    QVERIFY(!awaitTask(prefs_->getString(Config::kPrefKey)).has_value());
  }

  void napIgnoresDamagedStore() {
    QFile f(prefs_->filePath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("{not json");
    f.close();
    awaitTask(Config::nap());
    QCOMPARE(Config::baseUrl(), Config::defaultServer());
    // dat still sets the address in memory when the store cannot be written.
    QCOMPARE(awaitTask(Config::dat("10.9.9.9", "")), QString("https://10.9.9.9"));
  }
};
VP_TEST(ConfigTest)
#include "config_test.moc"
