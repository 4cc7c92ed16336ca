// The printer memories: since when a printer fails, and when its identity and MAC address are
// read again; both survive a restart through the settings table and start empty when damaged.
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "db/app_db.h"
#include "db_fixture.h"
#include "print/nho_may_in.h"
#include "test_registry.h"

// Tests two memories that keep their entries as JSON in the settings table: one holds the time of
// a printer's first failure, the other its identity and MAC address. All tests share one database
// file and one clock set by hand, so init() overwrites both settings before each test. Each test
// then builds its own memory objects, and a second object over the same database plays the part of
// a restart. Tests that move the clock take their start time from it first.
class NhoMayInTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  std::shared_ptr<AppDb> db_;
  dbt::Clock clock_;

  nho_may_in::LayCsdl lay() {
    // The pointer is copied when lay() is called, so this must come after initTestCase(); the copy
    // also shares ownership of the database.
    return [db = db_] { return db; };
  }
  std::optional<QString> setting(const char* k) { return awaitTask(db_->getSetting(k)); }
  // One day in milliseconds: 24 * 60 * 60 * 1000.
  static constexpr qint64 kNgay = 86'400'000;

 private slots:
  void initTestCase() { db_ = AppDb::overFile(dir_.path() + QStringLiteral("/nho.sqlite")); }
  void cleanupTestCase() {
    // The close is awaited while db_ still holds the database; dir_ removes the file only when the
    // test object is destroyed.
    awaitTask(db_->close());
    db_.reset();
  }
  void init() {
    for (const char* k : {MocMayIn::kKhoa, DanhTinhMayIn::kKhoa}) awaitTask(db_->setSetting(k, ""));
  }

  void keys() {
    QCOMPARE(MocMayIn::khoaMang(" 192.168.1.50 ", 9100), QString("192.168.1.50:9100"));
    QCOMPARE(MocMayIn::khoaWin(" POS-80 "), QString("win:POS-80"));
  }

  void firstFailureOfARunIsKept() {
    auto moc = std::make_shared<MocMayIn>(lay(), clock_.fn());
    const qint64 t0 = clock_.now();
    awaitTask(moc->ghi("a:9100", false));
    // A minute passes before the later failures, so a memory that overwrote its entry would return
    // t0 + 60'000 instead of t0.
    clock_.set(t0 + 60'000);
    awaitTask(moc->ghi("a:9100", false));
    awaitTask(moc->ghi("a:9100", false));
    QCOMPARE(awaitTask(moc->lay("a:9100")), nho_may_in::gioUtc(t0));
    QVERIFY(awaitTask(moc->coHong()));
    // Kept across a restart.
    auto again = std::make_shared<MocMayIn>(lay(), clock_.fn());
    QCOMPARE(awaitTask(again->lay("a:9100")), nho_may_in::gioUtc(t0));
    awaitTask(again->ghi("a:9100", true));
    QCOMPARE(awaitTask(again->lay("a:9100")), std::nullopt);
    QVERIFY(!awaitTask(again->coHong()));
    // Success removes the entry and the removal is saved: the setting becomes an empty object.
    QCOMPARE(setting(MocMayIn::kKhoa), QString("{}"));
  }

  void successWithoutEntryWritesNothing() {
    auto moc = std::make_shared<MocMayIn>(lay(), clock_.fn());
    awaitTask(moc->ghi("b:9100", true));
    // Still the blank from init() and not "{}", which shows that nothing was saved.
    QCOMPARE(setting(MocMayIn::kKhoa), QString());
  }

  void forgetsPrintersNoLongerConfigured() {
    auto moc = std::make_shared<MocMayIn>(lay(), clock_.fn());
    awaitTask(moc->ghi("kept:9100", false));
    awaitTask(moc->ghi("gone:9100", false));
    // The list holds the keys to keep, and it may name a printer that has no entry.
    awaitTask(moc->giuLai({"kept:9100", "win:POS"}));
    QVERIFY(awaitTask(moc->lay("kept:9100")).has_value());
    QCOMPARE(awaitTask(moc->lay("gone:9100")), std::nullopt);
  }

  void damagedMemoryStartsEmpty() {
    // Two kinds of damage: text that does not parse, and valid JSON that is an array instead of an
    // object.
    awaitTask(db_->setSetting(MocMayIn::kKhoa, "[not json"));
    awaitTask(db_->setSetting(DanhTinhMayIn::kKhoa, "[1, 2]"));
    auto moc = std::make_shared<MocMayIn>(lay(), clock_.fn());
    QVERIFY(!awaitTask(moc->coHong()));
    auto dt = std::make_shared<DanhTinhMayIn>(lay(), clock_.fn());
    QCOMPARE(awaitTask(dt->lay("10.0.0.9", 9100)), Json::object());
    QVERIFY(dt->canHoiHang("10.0.0.9:9100"));
  }

  void identityIsDueAfterSevenDaysOrAMacChange() {
    auto dt = std::make_shared<DanhTinhMayIn>(lay(), clock_.fn());
    // canHoiHang() answers at once without awaiting a load, so it says no until tai() or another
    // awaited call has read the setting.
    QVERIFY(!dt->canHoiHang("p:9100"));  // not loaded yet
    awaitTask(dt->tai());
    QVERIFY(dt->canHoiHang("p:9100"));  // new printer
    awaitTask(dt->ghiHang("p:9100", "EPSON", "TM-T82", ""));
    QVERIFY(!dt->canHoiHang("p:9100"));
    const qint64 t0 = clock_.now();
    // Six days is not yet due and eight days is.
    clock_.set(t0 + 6 * kNgay);
    QVERIFY(!dt->canHoiHang("p:9100"));
    clock_.set(t0 + 8 * kNgay);
    QVERIFY(dt->canHoiHang("p:9100"));
    // The clock is shared, so it is put back for the tests that follow.
    clock_.set(t0);
  }

  void macLookedUpHourlyAndAChangeIsReported() {
    auto dt = std::make_shared<DanhTinhMayIn>(lay(), clock_.fn());
    QString mac = "AA:BB:CC:00:00:01";
    int lookups = 0, reports = 0;
    // The lambda captures locals by reference, which holds because each call is awaited inside
    // this test. It knows only the trimmed address, so the blanks passed to the first sauKhiIn()
    // must be gone before the lookup.
    dt->layMac = [&](QString address) -> QCoro::Task<std::optional<QString>> {
      ++lookups;
      co_return address == QLatin1String("10.0.0.5") ? std::optional<QString>(mac) : std::nullopt;
    };
    dt->guiNgay = [&] { ++reports; };
    const qint64 t0 = clock_.now();
    awaitTask(dt->sauKhiIn(" 10.0.0.5 ", 9100));
    Json e = awaitTask(dt->lay("10.0.0.5", 9100));
    QCOMPARE(e.value("mac", ""), "AA:BB:CC:00:00:01");
    // The first MAC address has nothing to differ from, so it is stored without a change mark or a
    // report.
    QVERIFY(!e.contains("doi"));
    QCOMPARE(reports, 0);
    awaitTask(dt->sauKhiIn("10.0.0.5", 9100));  // within the hour: not looked up
    QCOMPARE(lookups, 1);
    // One hour and one second after the first lookup, just past the limit.
    clock_.set(t0 + 3'601'000);
    awaitTask(dt->sauKhiIn("10.0.0.5", 9100));  // same address: only the time
    e = awaitTask(dt->lay("10.0.0.5", 9100));
    QCOMPARE(e.value("luc_mac", ""), nho_may_in::gioUtc(t0 + 3'601'000).toStdString());
    QCOMPARE(reports, 0);
    mac = "AA:BB:CC:00:00:02";
    // The hour counts from the last lookup, so this is again one second past it.
    clock_.set(t0 + 2 * 3'601'000);
    awaitTask(dt->sauKhiIn("10.0.0.5", 9100));
    e = awaitTask(dt->lay("10.0.0.5", 9100));
    QCOMPARE(e.value("doi", false), true);
    QCOMPARE(reports, 1);
    QVERIFY(dt->canHoiHang("10.0.0.5:9100"));  // asked again after a MAC change
    awaitTask(dt->ghiHang("10.0.0.5:9100", "X", "Y", "Z"));
    // Storing a fresh identity clears the change mark.
    QVERIFY(!awaitTask(dt->lay("10.0.0.5", 9100)).contains("doi"));
    // A "luc_mac" that is no date counts as due.
    QVERIFY(dt->qua(nullptr, 1));
    const Json bad = "yesterday";
    QVERIFY(dt->qua(&bad, 3'600'000));
    clock_.set(t0);
  }
};
VP_TEST(NhoMayInTest)

#include "nho_may_in_test.moc"
