// The exchange-rate refresh against the development back end: restore the stored rates, take an
// accepted answer with its time, and keep what was there on a failure, a refusal or a slow reply.
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include "db/app_db.h"
#include "dev_server_test.h"
#include "nhat_ky_thu.h"
#include "payment/hop_thanh_toan_state.h"
#include "services/ty_gia.h"
#include "test_registry.h"

class TyGiaNapTest : public DevServerTest {
  Q_OBJECT
  QTemporaryDir dir_;
  std::shared_ptr<AppDb> db_;
  int n_ = 0;
  const QDateTime at_ = QDateTime(QDate(2025, 3, 5), QTime(10, 0));

  void nap(int hanMs = 3000) {
    const qint64 ms = at_.toMSecsSinceEpoch();
    awaitTask(ty_gia::napTyGia(db_, &khach->api, hanMs, [ms] { return ms; }));
  }
  std::optional<QString> stored() { return awaitTask(db_->getSetting(ty_gia::kKhoa)); }

 private slots:
  void cleanupTestCase() {
    TyGia::veMacDinh();
    DevServerTest::cleanupTestCase();
  }
  void init() {
    DevServerTest::init();
    khach->dangNhap();
    TyGia::veMacDinh();
    db_ = AppDb::overFile(dir_.path() + QStringLiteral("/tg%1.sqlite").arg(++n_));
  }
  void cleanup() {
    awaitTask(db_->close());
    db_.reset();
    DevServerTest::cleanup();
  }

  void acceptedRefreshIsStoredWithItsTime() {
    nap();
    QCOMPARE(TyGia::goc, QStringLiteral("VND"));
    QVERIFY(std::abs(*TyGia::cua("USD") * 25400 - 1) < 1e-14);  // 1 / 25400, its digits kept
    QCOMPARE(TyGia::capNhatLuc, std::optional<QDateTime>(at_));
    QCOMPARE(stored(), std::optional<QString>(TyGia::maHoa()));
    // The next start restores the rates and that time before it asks again.
    TyGia::veMacDinh();
    dev->drop("/api/v1/currencies");
    nap();
    QCOMPARE(TyGia::goc, QStringLiteral("VND"));
    QVERIFY(std::abs(*TyGia::cua("USD") * 25400 - 1) < 1e-14);  // 1 / 25400, its digits kept
    QCOMPARE(TyGia::capNhatLuc, std::optional<QDateTime>(at_));
  }

  void failuresKeepTheStoredRates_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("refused answer") << "refused";
    QTest::newRow("server error") << "error";
    QTest::newRow("slow beyond the limit") << "slow";
  }
  void failuresKeepTheStoredRates() {
    QFETCH(QString, fault);
    const QString old = R"({"goc":"USD","bang":{"KHR":4100.0},"so_le":{"KHR":0,"USD":2},"at":"2025-03-04T08:00:00.000","khr":4100.0})";
    awaitTask(db_->setSetting(ty_gia::kKhoa, old));
    if (fault == "refused") dev->reply("/api/v1/currencies", 200, R"({"success":true,"data":{"base":"USDT","rates":[]}})");
    if (fault == "error") dev->reply("/api/v1/currencies", 500, R"({"success":false,"error":"X","message":"down"})");
    if (fault == "slow") dev->slow("/api/v1/currencies", 2000);
    QElapsedTimer t;
    t.start();
    nap(300);
    QVERIFY(t.elapsed() < 1800);
    QCOMPARE(TyGia::cua("KHR"), std::optional<double>(4100));
    QCOMPARE(TyGia::capNhatLuc, std::optional<QDateTime>(QDateTime(QDate(2025, 3, 4), QTime(8, 0))));
    QCOMPARE(stored(), std::optional<QString>(old));
  }

  // A back end answering rates whose amounts leave the bound (1e-320 the other way round gives
  // an infinite rate, a direct 1e306 infinite amounts): each is refused and named in the log, its
  // code keeps the rate it had, and what is stored is what is in force. A stored form that holds
  // such a rate (written before this check) is refused at the next start, when the back end
  // does not answer.
  void ratesWhoseAmountsLeaveTheBoundAreRefused() {
    nap();
    const double usd = *TyGia::cua("USD"), khr = *TyGia::cua("KHR");
    NhatKyThu log;
    dev->control("/__dev/currencies", Json::parse(R"({"base": "VND",
        "currencies": [{"code": "VND", "decimals": 0}, {"code": "USD", "decimals": 2}, {"code": "KHR", "decimals": 0}],
        "rates": [{"from": "USD", "to": "VND", "rate": 1e-320}, {"from": "VND", "to": "KHR", "rate": "1e306"}]})"));
    nap();
    QCOMPARE(TyGia::cua("USD"), std::optional<double>(usd));
    QCOMPARE(TyGia::cua("KHR"), std::optional<double>(khr));
    QCOMPARE(stored(), std::optional<QString>(TyGia::maHoa()));
    const QString t = log.chu();
    QVERIFY2(t.contains("USD to VND rate 1e-320 refused") && t.contains(R"(VND to KHR rate "1e306" refused)"), qPrintable(t));
    // The payment dialog converts the share into each currency as a number.
    VaoHopThanhToan v;
    v.tong = 120000;
    v.tienMacDinh = "VND";  // the currencies: those of the rates in force
    HopThanhToanState s(v);
    QCOMPARE(s.dsTien(), (QStringList{"VND", "USD", "KHR"}));
    QVERIFY2(!s.quyDoi().contains("inf"), qPrintable(s.quyDoi()));

    // A start with the direct 1e306 stored and no answer: KHR is left out, USD stays.
    awaitTask(db_->setSetting(ty_gia::kKhoa, QStringLiteral(R"({"goc":"VND","bang":{"USD":%1,"KHR":1e306},"so_le":{"VND":0,"USD":2,"KHR":0},"at":null,"khr":1e306})")
                                                 .arg(usd, 0, 'g', 17)));
    TyGia::veMacDinh();
    dev->drop("/api/v1/currencies");
    nap();
    QCOMPARE(TyGia::goc, QStringLiteral("VND"));
    QCOMPARE(TyGia::cua("USD"), std::optional<double>(usd));
    QVERIFY(!TyGia::cua("KHR"));
    HopThanhToanState r(v);
    QCOMPARE(r.dsTien(), (QStringList{"VND", "USD"}));
  }

  void nothingStoredAndNoAnswer() {
    dev->drop("/api/v1/currencies");
    nap();
    QCOMPARE(TyGia::goc, QStringLiteral("USD"));
    QCOMPARE(TyGia::tienQuan(std::nullopt), QStringList({"USD", "KHR"}));
    QCOMPARE(stored(), std::nullopt);
  }
};
VP_TEST(TyGiaNapTest)
#include "ty_gia_nap_test.moc"
