// Invoice numbers: the local counter per day stem, the store server's numbers while connected,
// a counter failure that hands out no number, and the start-up raise from the back end.
#include <QTemporaryDir>
#include <QUuid>
#include <QTest>

#include "db/app_db.h"
#include "dev_server_test.h"
#include "payment/so_hoa_don.h"
#include "services/session.h"
#include "services/toan_cuc.h"
#include "test_registry.h"

namespace {

// The store server as the store-LAN side answers: connected or not, a number or none.
class QuanGia : public CapSoQuan {
 public:
  bool noi = true;
  std::optional<QString> so;
  QStringList hoi;  // the dates asked for
  bool noiQuan() const override { return noi; }
  QCoro::Task<std::optional<QString>> capSo(QString ngay) override {
    hoi << ngay;
    co_return so;
  }
};

const QDateTime kNgay(QDate(2025, 3, 5), QTime(14, 30));

}  // namespace

class SoHoaDonTest : public DevServerTest {
  Q_OBJECT
  QTemporaryDir dir_;
  std::unique_ptr<TempAppData> data_;
  std::unique_ptr<PrefStore> prefs_;
  std::unique_ptr<Session> session_;
  std::shared_ptr<AppDb> db_;
  int n_ = 0;

  QString so(SoHoaDon& s, const QDateTime& t = kNgay) { return awaitTask(s.soHoaDon(t)); }
  qint64 dem(const QString& prefix) { return awaitTask(db_->soHoaDonDaCap(prefix, 101)); }
  // Lets the back end see an invoice under a code.
  void daThay(const QString& code) {
    const Json item{{"uuid", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                    {"location_id", 101},
                    {"payload", {{"invoice_code", code.toStdString()}, {"status", "final"}}}};
    awaitTask(khach->api.pushInvoices(Json::array({item})));
  }

 private slots:
  void init() {
    DevServerTest::init();
    khach->dangNhap();
    data_ = std::make_unique<TempAppData>();
    prefs_ = std::make_unique<PrefStore>(data_->root() + "/prefs.json");
    session_ = std::make_unique<Session>(*prefs_);
    awaitTask(session_->save(1, 12, 101, 3, QStringLiteral("Riverside"), QStringLiteral("tok"), 1));
    app::datSession(session_.get());
    db_ = AppDb::overFile(dir_.path() + QStringLiteral("/so%1.sqlite").arg(++n_));
  }
  void cleanup() {
    app::datSession(nullptr);
    awaitTask(db_->close());
    db_.reset();
    session_.reset();
    prefs_.reset();
    data_.reset();
    DevServerTest::cleanup();
  }

  void localNumbersPerDay() {
    SoHoaDon s(db_, session_.get());
    QCOMPARE(so(s), QStringLiteral("BL.250305.12.3.00001"));
    QCOMPARE(so(s), QStringLiteral("BL.250305.12.3.00002"));
    // A new day has a new stem, whose counter starts at 1; the old day's counter stays.
    QCOMPARE(so(s, kNgay.addDays(1)), QStringLiteral("BL.250306.12.3.00001"));
    QCOMPARE(dem("BL.250305.12.3."), 2);
    // Past 99999 the counter keeps all its digits.
    awaitTask(db_->datMocSoHoaDon("BL.250305.12.3.", 101, 99999));
    QCOMPARE(so(s), QStringLiteral("BL.250305.12.3.100000"));
    QCOMPARE(so_hoa_don::demSo(7), QStringLiteral("00007"));
  }

  void sessionWithoutStoreOrTerminal() {
    TempAppData data;
    PrefStore prefs(data.root() + "/prefs.json");
    Session bare(prefs);
    awaitTask(bare.save(1, std::nullopt, 101, std::nullopt, std::nullopt, QStringLiteral("tok"), 1));
    app::datSession(&bare);
    SoHoaDon s(db_, &bare);
    QCOMPARE(so(s), QStringLiteral("BL.250305.0.0.00001"));
    app::datSession(session_.get());
  }

  void storeServerNumbers() {
    QuanGia quan;
    quan.so = QStringLiteral("BL.250305.12.9.00042");
    SoHoaDon s(db_, session_.get(), nullptr, &quan);
    QCOMPARE(so(s), QStringLiteral("BL.250305.12.9.00042"));
    QCOMPARE(quan.hoi, QStringList{"250305"});
    QCOMPARE(dem("BL.250305.12.3."), 0);
    // Down or refusing (none, or an empty answer): numbered locally, without a message.
    quan.so.reset();
    QCOMPARE(so(s), QStringLiteral("BL.250305.12.3.00001"));
    quan.so = QStringLiteral(" ");
    QCOMPARE(so(s), QStringLiteral("BL.250305.12.3.00002"));
    // Not connected: the store server is not asked.
    quan.noi = false;
    quan.so = QStringLiteral("BL.250305.12.9.00043");
    QCOMPARE(so(s), QStringLiteral("BL.250305.12.3.00003"));
    QCOMPARE(quan.hoi.size(), 3);
  }

  void counterFailureGivesNoNumber() {
    SoHoaDon s(db_, session_.get());
    QCOMPARE(so(s), QStringLiteral("BL.250305.12.3.00001"));
    awaitTask(db_->close());
    QVERIFY_THROWS_EXCEPTION(LoiSoHoaDon, so(s));
    // Reopened, the counter goes on from the last number it gave.
    db_ = AppDb::overFile(dir_.path() + QStringLiteral("/so%1.sqlite").arg(n_));
    SoHoaDon again(db_, session_.get());
    QCOMPARE(so(again), QStringLiteral("BL.250305.12.3.00002"));
    // Without a location there is no counter to take from.
    Session none(*prefs_);
    SoHoaDon noLocation(db_, &none);
    QVERIFY_THROWS_EXCEPTION(LoiSoHoaDon, so(noLocation));
    QCOMPARE(dem("BL.250305.12.3."), 2);
  }

  void startUpRaiseNeverLowers() {
    const QString bl = QStringLiteral("BL.250401.12.3.");
    const QString dh = QStringLiteral("DH.250401.12.3.");
    daThay(bl + "00120");
    daThay(bl + "00007");
    awaitTask(db_->datMocSoHoaDon(bl, 101, 95));
    awaitTask(db_->datMocSoHoaDon(dh, 101, 130));
    daThay(dh + "00040");  // an order code the back end has seen, lower than ours
    SoHoaDon s(db_, session_.get(), &khach->api);
    awaitTask(s.dongBoMocSoHoaDon());
    QCOMPARE(dem(bl), 120);
    QCOMPARE(dem(dh), 130);
    QCOMPARE(so(s, QDateTime(QDate(2025, 4, 1), QTime(9, 0))), bl + "00121");
    // Both types asked, in order, for this location.
    QStringList asked;
    for (const Json& r : dev->requests())
      if (r["path"] == "/api/v1/invoices/last-no") asked << QString::fromStdString(r["query"].get<std::string>());
    QCOMPARE(asked, QStringList({"location_id=101&type=BL", "location_id=101&type=DH"}));
  }

  // The back end's last number of a type at a location: none before anything was received there
  // (also for order codes, whose drafts are read too), else the highest counter of the latest
  // code's prefix.
  void lastNumberOfTheBackEnd_data() {
    QTest::addColumn<qint64>("location");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("draft");   // an open order's code received first (empty: none)
    QTest::addColumn<QString>("prefix");  // empty: null
    QTest::addColumn<qint64>("lastNo");
    QTest::newRow("invoices, nothing received") << qint64(102) << "BL" << "" << "" << qint64(0);
    QTest::newRow("order codes, nothing received") << qint64(102) << "DH" << "" << "" << qint64(0);
    QTest::newRow("order codes of an open draft") << qint64(103) << "DH" << "DH.250501.12.3.00009" << "DH.250501.12.3." << qint64(9);
    QTest::newRow("invoices beside an open draft") << qint64(103) << "BL" << "DH.250501.12.3.00009" << "" << qint64(0);
  }
  void lastNumberOfTheBackEnd() {
    QFETCH(qint64, location);
    QFETCH(QString, type);
    QFETCH(QString, draft);
    QFETCH(QString, prefix);
    QFETCH(qint64, lastNo);
    if (!draft.isEmpty()) {
      const Json item{{"uuid", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                      {"location_id", location},
                      {"invoice_code", draft.toStdString()},
                      {"payload", {{"invoice_code", draft.toStdString()}, {"status", "draft"}}}};
      QCOMPARE(awaitTask(khach->api.pushInvoices(Json::array({item})))[0]["invoice_code"], Json(draft.toStdString()));
    }
    const Json r = awaitTask(khach->api.lastInvoiceNo(location, type));
    QCOMPARE(r["prefix"], prefix.isEmpty() ? Json() : Json(prefix.toStdString()));
    QCOMPARE(r["last_no"], Json(lastNo));
  }

  void startUpRaiseSkipsFailuresAndOddAnswers_data() {
    QTest::addColumn<QString>("answer");  // the reply to both types; empty: a network failure
    QTest::newRow("server error") << R"({"success":false,"error":"X","message":"down"})";
    QTest::newRow("no prefix") << R"({"success":true,"data":{"last_no":500}})";
    QTest::newRow("zero") << R"({"success":true,"data":{"prefix":"BL.250402.12.3.","last_no":0}})";
    QTest::newRow("not a number") << R"({"success":true,"data":{"prefix":"BL.250402.12.3.","last_no":"many"}})";
    QTest::newRow("no object") << R"({"success":true,"data":[1]})";
    QTest::newRow("dropped") << QString();
  }
  void startUpRaiseSkipsFailuresAndOddAnswers() {
    QFETCH(QString, answer);
    if (answer.isEmpty()) dev->drop("/api/v1/invoices/last-no");
    else dev->reply("/api/v1/invoices/last-no", answer.contains("false") ? 500 : 200, answer.toStdString());
    awaitTask(db_->datMocSoHoaDon("BL.250402.12.3.", 101, 4));
    SoHoaDon s(db_, session_.get(), &khach->api);
    awaitTask(s.dongBoMocSoHoaDon());
    QCOMPARE(dem("BL.250402.12.3."), 4);
  }

  void startUpRaiseCutsARealAndGoesOnAfterAFailure() {
    // The first type fails, the second is still raised; a real count is cut to a whole one.
    dev->reply("/api/v1/invoices/last-no", 500, R"({"success":false,"error":"X","message":"down"})", 1);
    dev->reply("/api/v1/invoices/last-no", 200, R"({"success":true,"data":{"prefix":"DH.250403.12.3.","last_no":57.9}})", 1);
    SoHoaDon s(db_, session_.get(), &khach->api);
    awaitTask(s.dongBoMocSoHoaDon());
    QCOMPARE(dem("DH.250403.12.3."), 57);
    // Without a location nothing is asked.
    dev->reset();
    Session none(*prefs_);
    SoHoaDon noLocation(db_, &none, &khach->api);
    awaitTask(noLocation.dongBoMocSoHoaDon());
    QVERIFY(dev->requests().empty());
  }
};
VP_TEST(SoHoaDonTest)
#include "so_hoa_don_test.moc"
