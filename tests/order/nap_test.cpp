// Loading promotions and time-billing rules from the development back end into the cached
// copy, and keeping that copy when the back end fails, answers something unreadable or is slow.
#include <QTemporaryDir>
#include <QTest>

#include "db/app_db.h"
#include "dev_server_test.h"
#include "nhat_ky_thu.h"
#include "order/khuyen_mai.h"
#include "order/tinh_gio.h"
#include "order/tong_don.h"
#include "test_registry.h"

// Runs the loaders khuyen_mai::nap and tinh_gio::nap against the development server and a database
// file, and records the lists they hand to their callback. A good load calls back twice, first
// with the cached copy and then with the fetched one, and stores what it fetched in the settings.
// A failed load calls back once and leaves the stored text as it was. The tests share db_, which
// init opens and cleanup closes.
class NapTest : public DevServerTest {
  Q_OBJECT
  QTemporaryDir dir_;
  std::shared_ptr<AppDb> db_;
  // Numbers the database files. dir_ is shared by the tests, so without a new name per test the
  // first callback would bring the copy cached by an earlier test instead of an empty list.
  int n_ = 0;

  // Returns the lists in the order of the callbacks, so first() is the cached copy and last() the
  // newest one. The callback writes to a local by reference, so the task has to be awaited before
  // the return.
  QList<QList<KhuyenMai>> napKm(int hanMs = khuyen_mai::kHanMs) {
    QList<QList<KhuyenMai>> seen;
    awaitTask(khuyen_mai::nap(db_, khach->api, [&](QList<KhuyenMai> ds) { seen << ds; }, hanMs));
    return seen;
  }
  QList<DsTinhGio> napGio(int hanMs = tinh_gio::kHanMs) {
    QList<DsTinhGio> seen;
    awaitTask(tinh_gio::nap(db_, khach->api, [&](DsTinhGio ds) { seen << ds; }, hanMs));
    return seen;
  }
  std::optional<QString> setting(const char* key) { return awaitTask(db_->getSetting(key)); }
  // The catalog id of a demo product.
  QString idCua(const std::string& name) {
    // The answer is kept in a named local because the loop below walks references into it.
    const Json c = awaitTask(khach->api.catalog(101));
    for (const Json& p : c["data"]["products"])
      if (p["name"] == name) return QString::number(p["id"].get<qint64>());
    return {};
  }

 private slots:
  void init() {
    DevServerTest::init();
    khach->dangNhap();
    db_ = AppDb::overFile(dir_.path() + QStringLiteral("/nap%1.sqlite").arg(++n_));
  }
  void cleanup() {
    // Closing is a task of its own: it is awaited while db_ still holds the database, and only
    // then is the pointer dropped.
    awaitTask(db_->close());
    db_.reset();
    DevServerTest::cleanup();
  }

  void promotionsFromTheBackEnd() {
    const auto seen = napKm();
    QCOMPARE(seen.size(), 2);
    QVERIFY(seen[0].isEmpty());
    const QList<KhuyenMai>& ds = seen[1];
    QCOMPARE(ds.size(), 5);
    // Times are minutes of the day. This window runs past midnight, from 1320 (22:00) to 120
    // (02:00), so timeFrom may be greater than timeTo.
    QCOMPARE(ds[1].timeFrom, std::optional<qint64>(22 * 60));
    QCOMPARE(ds[1].timeTo, std::optional<qint64>(2 * 60));
    QVERIFY(ds[2].apDungSanPham && !ds[2].phanTram);
    QCOMPARE(ds[4].customerGroupId, std::optional<qint64>(3));
    QCOMPARE(khuyen_mai::docDsKhuyenMai(setting(khuyen_mai::kKhoaCache)), ds);
    // The next start begins with that copy.
    QCOMPARE(napKm().first(), ds);
  }

  // A promotion of 150 %, of -50 %, of an amount beyond the keypad's or whose value or minimum
  // is no number is logged and never runs: a bill of 100,000 keeps its total, on the till and
  // so on everything that shows it; a promotion of 10 % beside them still runs.
  void promotionsOutsideTheirBoundNeverRun() {
    // Created before the load, so that the refusals logged from there on are caught.
    NhatKyThu log;
    dev->control("/__dev/promotions", Json::parse(R"({"promotions": [
        {"id": 7, "name": "Too good", "apply_to": "invoice", "discount_type": "percent", "value": 150},
        {"id": 8, "name": "Negative", "apply_to": "invoice", "discount_type": "percent", "value": -50},
        {"id": 9, "name": "Huge", "apply_to": "invoice", "discount_type": "amount", "value": 1e13},
        {"id": 10, "name": "Text", "apply_to": "product", "discount_type": "percent", "value": "NaN"},
        {"id": 11, "name": "No minimum", "apply_to": "invoice", "discount_type": "percent", "value": 30, "min_invoice": "12.345.678"}]})"));
    QList<KhuyenMai> ds = napKm().last();
    // The refused promotions stay in the list. It is the calculation of the bill that must not
    // apply them, which is why the total is checked below.
    QCOMPARE(ds.size(), 5);
    CartLine l(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("Tea"), 2, 50000);
    DauVaoTong vao;
    vao.lines = {l};
    vao.dsKhuyenMai = ds;
    const std::optional<TongDon> t = TongDon::tinh(vao);
    QVERIFY(t);
    QVERIFY(!t->kmBan);
    QCOMPARE(t->reduction, 0.0);
    // 2 × 50,000 = 100,000. Had promotion 11 run, the total would be 70,000; had promotion 8, it
    // would be 150,000.
    QCOMPARE(t->total, 100000.0);
    const QString text = log.chu();
    for (const char* s : {R"(promotion 7 "Too good": value 150 refused, not a percent from 0 to 100)", R"(promotion 8 "Negative": value -50 refused)",
                          R"(promotion 9 "Huge": value 1e+13 refused, not a discount amount)", R"(promotion 10 "Text": value "NaN" refused)",
                          R"(promotion 11 "No minimum": min_invoice "12.345.678" refused)"})
      QVERIFY2(text.contains(s), qPrintable(text));
    // Kept so across a restart: the cached copy never runs them either.
    ds = khuyen_mai::docDsKhuyenMai(setting(khuyen_mai::kKhoaCache));
    vao.dsKhuyenMai = ds;
    QCOMPARE(TongDon::tinh(vao)->total, 100000.0);
    // A promotion of 10 % beside them runs.
    dev->control("/__dev/promotions", Json::parse(R"({"promotions": [
        {"id": 7, "name": "Too good", "apply_to": "invoice", "discount_type": "percent", "value": 150},
        {"id": 12, "name": "Fair", "apply_to": "invoice", "discount_type": "percent", "value": 10}]})"));
    // 100,000 less 10 % is 90,000, and kmBan names promotion 12, not the refused 150 % one listed
    // before it.
    vao.dsKhuyenMai = napKm().last();
    QCOMPARE(TongDon::tinh(vao)->total, 90000.0);
    QCOMPARE(TongDon::tinh(vao)->kmBan->khuyenMai.id, 12);
  }

  void promotionsKeepTheCachedCopy() {
    const QList<KhuyenMai> cached = napKm().last();
    const std::optional<QString> text = setting(khuyen_mai::kKhoaCache);
    // Only the second promotion is malformed, its weekdays being a text. The whole answer has to
    // be dropped, not just that entry, or the cache would lose promotions.
    const Json unreadable = Json::parse(
        R"({"success":true,"data":{"promotions":[{"id":1,"value":5},{"id":2,"weekdays":"5"}]}})");
    const std::vector<Json> faults = {
        {{"path", "/api/v1/promotions"}, {"status", 500}, {"body", {{"success", false}, {"error", "X"}, {"message", "down"}}}},
        {{"path", "/api/v1/promotions"}, {"status", 200}, {"body", unreadable}},
        {{"path", "/api/v1/promotions"}, {"mode", "hang"}}};
    for (const Json& f : faults) {
      // The reset comes before the new fault, so that a round is not run under the fault of the
      // round before.
      dev->reset();
      dev->fault(f);
      // A limit of 300 ms replaces the default, so that the hanging request gives up quickly.
      const auto seen = napKm(300);
      QCOMPARE(seen.size(), 1);
      QCOMPARE(seen[0], cached);
      // The stored text itself is compared, which shows that a failed load does not write to the
      // cache.
      QCOMPARE(setting(khuyen_mai::kKhoaCache), text);
    }
  }

  void timedServicesFromTheBackEnd() {
    const auto seen = napGio();
    QCOMPARE(seen.size(), 2);
    QVERIFY(seen[0].isEmpty());
    const QString pool = idCua("Pool table"), karaoke = idCua("Karaoke room");
    // The ids are looked up by product name, so the test does not depend on the numbers the server
    // gives its demo products.
    QCOMPARE(seen[1].productIds(), QStringList({pool, karaoke}));
    QCOMPARE(seen[1].cua(pool), std::optional<LuatGio>(LuatGio{60, 5, 1, "up", "hour"}));
    QCOMPARE(seen[1].cua(karaoke), std::optional<LuatGio>(LuatGio{30, 0, 2, "nearest", "half hour"}));
    QCOMPARE(DsTinhGio::giaiMa(setting(tinh_gio::kKhoaCache)), seen[1]);
    QCOMPARE(napGio().first(), seen[1]);
  }

  void timedServicesKeepTheCachedCopy() {
    const DsTinhGio cached = napGio().last();
    const std::optional<QString> text = setting(tinh_gio::kKhoaCache);
    // A dropped connection, a success answer whose items have the wrong shape, and a request that
    // never ends must all leave the cached rules standing.
    for (const Json& f : {Json{{"path", "/api/v1/timed-services"}, {"mode", "drop"}},
                          Json{{"path", "/api/v1/timed-services"}, {"status", 200},
                               {"body", Json::parse(R"({"success":true,"data":{"items":{"1":2}}})")}},
                          Json{{"path", "/api/v1/timed-services"}, {"mode", "hang"}}}) {
      dev->reset();
      dev->fault(f);
      const auto seen = napGio(300);
      QCOMPARE(seen.size(), 1);
      QCOMPARE(seen[0], cached);
      QCOMPARE(setting(tinh_gio::kKhoaCache), text);
    }
  }
};

VP_TEST(NapTest)
#include "nap_test.moc"
