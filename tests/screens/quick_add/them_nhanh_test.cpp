// The quick-add creates against the devserver when answers are lost: every form (customer,
// product, customer category, product category) sends a request id that stays the same across
// the HTTP layer's resend, the form's own repeat and the cashier's next "Save", so the back end
// makes the record once; and a customer made on the back end whose local write fails counts as
// saved and is not posted again.
#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "base/chay_nen.h"
#include "db/app_db.h"
#include "db_fixture.h"
#include "order/viec_tao.h"
#include "dev_server_test.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/quick_add/mbh_them.h"
#include "screens/quick_add/them_mon.h"
#include "screens_fixture.h"
#include "services/toan_cuc.h"
#include "test_registry.h"

namespace them_nhanh_thu {

class ThemNhanhTest : public DevServerTest {
  Q_OBJECT

  QTemporaryDir dir;
  std::shared_ptr<AppDb> db;
  std::unique_ptr<QWidget> win;
  QString file;
  qint64 location = 0;
  // What a form's detached job writes when it ends: the fixture's, so that a test function that
  // stops early (its check failed, the form still open) leaves the job nothing it has freed.
  std::optional<QString> ketQua_;
  bool xong_ = false;

  KhungThem* form(const char* name) {
    KhungThem* k = nullptr;
    for (int i = 0; i < 300 && !k; ++i) {
      k = win->findChild<KhungThem*>(name);
      if (!k) QTest::qWait(10);
    }
    return k;
  }
  static void bam(KhungThem* k, const QString& name) {
    auto* n = k->findChild<NutThem*>(name);
    QVERIFY2(n, qPrintable(name));
    QTest::mouseClick(n->nut(), Qt::LeftButton);
  }
  // How many records of that name the back end holds, by kind.
  int soBanGhi(const QString& kind, const std::string& ten) {
    int n = 0;
    if (kind == "customer" || kind == "product") {
      const Json c = awaitTask(khach->api.catalog(location));
      for (const Json& r : c["data"][kind == "customer" ? "customers" : "products"]) n += r.value("name", std::string()) == ten;
    } else {
      const Json o = awaitTask(khach->api.tuyChonDanhMuc());
      for (const Json& r : o[kind == "customer category" ? "customer_groups" : "categories"]) n += r.value("name", std::string()) == ten;
    }
    return n;
  }

  // The form of job opened over the window; its result and its end land in ketQua_ and xong_.
  void cho(QCoro::Task<std::optional<QString>> job) {
    app::chayNen([](QCoro::Task<std::optional<QString>> job, std::optional<QString>& kq, bool& xong) -> QCoro::Task<> {
      kq = co_await job;
      xong = true;
    }(std::move(job), ketQua_, xong_));
  }
  void moFormKhach() { cho(mbh_them::themKhachMbh(win.get())); }

 private slots:
  void initTestCase() {
    DevServerTest::initTestCase();
    vpNapTaiNguyen();
  }
  void init() {
    DevServerTest::init();
    const Json s = khach->dangNhap();
    location = s["device"]["location_id"].get<qint64>();
    file = dir.filePath(QString::number(QDateTime::currentMSecsSinceEpoch()) + ".sqlite");
    db = AppDb::overFile(file);
    awaitTask(db->setSetting("-", "-"));  // the file and its tables exist from the start
    app::setDb(db);
    app::datApi(&khach->api);
    ketQua_.reset();
    xong_ = false;
    win = std::make_unique<QWidget>();
    vpCuaSo(*win);
  }
  void cleanup() {
    vpDongHopMo();
    win.reset();
    app::datApi(nullptr);
    app::setDb(nullptr);
    awaitTask(db->close());
    DevServerTest::cleanup();
  }

  // Every attempt of the first saves made, its answer lost (the connection drops after the
  // record is made); the cashier saves again until the form closes: one record, one id.
  void lostAnswersMakeOneRecord_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("lost");
    for (const char* k : {"customer", "product", "customer category", "product category"}) {
      QTest::newRow(qPrintable(QString("%1, one lost").arg(k))) << QString(k) << 1;
      QTest::newRow(qPrintable(QString("%1, four lost").arg(k))) << QString(k) << 4;
    }
  }
  void lostAnswersMakeOneRecord() {
    QFETCH(QString, kind);
    QFETCH(int, lost);
    const std::string ten = "Once " + std::to_string(QDateTime::currentMSecsSinceEpoch());
    const std::optional<QString>& ketQua = ketQua_;
    const bool& xong = xong_;
    std::string path;
    KhungThem* k = nullptr;
    QString luu;
    if (kind == "customer") {
      cho(mbh_them::themKhachMbh(win.get()));
      k = form("formKhach");
      QVERIFY(k);
      k->findChild<QLineEdit*>("tenKhach")->setText(QString::fromStdString(ten));
      path = "/api/v1/customers";
      luu = "luuKhach";
    } else if (kind == "product") {
      cho(mbh_them::themMonMbh(win.get(), false, {}, std::nullopt));
      k = form("formMon");
      QVERIFY(k);
      k->findChild<QLineEdit*>("tenMon")->setText(QString::fromStdString(ten));
      k->findChild<QLineEdit*>("giaMon")->setText("2.5");
      path = "/api/v1/products";
      luu = "luuMon";
    } else {
      cho(kind == "customer category" ? mbh_them::themNhomKhachMbh(win.get()) : mbh_them::themNhomMonMbh(win.get()));
      k = form("formMotO");
      QVERIFY(k);
      k->findChild<QLineEdit*>("tenNhom")->setText(QString::fromStdString(ten));
      path = kind == "customer category" ? "/api/v1/customer-groups" : "/api/v1/categories";
      luu = "luuMotO";
    }
    dev->fault(Json{{"path", path}, {"mode", "lose"}, {"times", lost}});
    for (int lan = 0; lan < 6 && !xong; ++lan) {
      QPointer<KhungThem> khung(k);
      if (!khung) break;
      bam(k, luu);
      QTRY_VERIFY_WITH_TIMEOUT(xong || (khung && !khung->ban() && khung->loi()), 20000);
    }
    QVERIFY(xong);
    QCOMPARE(ketQua, std::optional<QString>(QString::fromStdString(ten)));
    QCOMPARE(soBanGhi(kind, ten), 1);
    const QList<Json> sent = dev->postedTo(path);
    QVERIFY(sent.size() >= 2);
    for (const Json& b : sent) {
      QVERIFY(b["req_id"].is_string());
      QCOMPARE(b["req_id"], sent[0]["req_id"]);
    }
  }

  // Both tries of a save lost: the form says that it is not known yet whether the customer was
  // made (not that it failed), the create stays on disk, and the next start finishes it under
  // its id: one record, written locally.
  void openOutcomeIsSaidAndFinishedAtStart() {
    const QString ten = "Tran Binh " + QString::number(QDateTime::currentMSecsSinceEpoch());
    const std::optional<QString>& ketQua = ketQua_;
    const bool& xong = xong_;
    moFormKhach();
    KhungThem* k = form("formKhach");
    QVERIFY(k);
    k->findChild<QLineEdit*>("tenKhach")->setText(ten);
    // Every answer lost, the HTTP layer's own resends too.
    dev->fault(Json{{"path", "/api/v1/customers"}, {"mode", "lose"}});
    QPointer<KhungThem> khung(k);
    bam(k, "luuKhach");
    QTRY_VERIFY_WITH_TIMEOUT(xong || (khung && !khung->ban() && khung->loi()), 60000);
    QVERIFY(!xong);
    QVERIFY2(k->loi()->startsWith("The server did not answer, so it is not known yet whether \"" + ten + "\" was saved."),
             qPrintable(*k->loi()));
    // Why, in words that do not blame a network that is up.
    QVERIFY2(k->loi()->contains("The connection to the server broke before its answer arrived.") &&
                 !k->loi()->contains("cannot reach the Internet"),
             qPrintable(*k->loi()));
    const QList<Json> truoc = dev->postedTo("/api/v1/customers");
    QVERIFY(truoc.size() >= 2);
    for (const Json& b : truoc) QCOMPARE(b["req_id"], truoc[0]["req_id"]);
    QVERIFY(awaitTask(db->getSetting(ViecTao::kKhoa)).value_or("").contains(ten));
    bam(k, "dongKhach");
    QTRY_VERIFY(xong);
    QCOMPARE(ketQua, std::optional<QString>());

    // The next start, the back end answering again.
    dev->reset();
    const QList<ViecTao::KetQua> giai = awaitTask(ViecTao::chung().giaiQuyet());
    QCOMPARE(giai.size(), 1);
    QCOMPARE(giai[0].ket, ViecTao::Ket::xong);
    QCOMPARE(giai[0].tenLuu, ten);
    QCOMPARE(soBanGhi("customer", ten.toStdString()), 1);
    const QList<Json> sau = dev->postedTo("/api/v1/customers");
    QCOMPARE(sau.size(), 1);
    QCOMPARE(sau[0]["req_id"], truoc[0]["req_id"]);
    QVERIFY(awaitTask(ViecTao::chung().tatCa()).isEmpty());
    QCOMPARE(dbt::num(file, "SELECT COUNT(*) FROM customers WHERE name = '" + ten + "'"), 1);
  }

  // Another name after a failure is another record: it gets an id of its own.
  void otherValuesGetANewId() {
    app::chayNen([](QWidget* w) -> QCoro::Task<> { co_await mbh_them::themNhomMonMbh(w); }(win.get()));
    KhungThem* k = form("formMotO");
    QVERIFY(k);
    dev->reply("/api/v1/categories", 500, Json{{"success", false}, {"message", "Busy"}}, 1);
    k->findChild<QLineEdit*>("tenNhom")->setText("Teas");
    bam(k, "luuMotO");
    QTRY_VERIFY(k->loi());
    k->findChild<QLineEdit*>("tenNhom")->setText("Cakes");
    bam(k, "luuMotO");
    QTRY_COMPARE(dev->postedTo("/api/v1/categories").size(), 2);
    const QList<Json> sent = dev->postedTo("/api/v1/categories");
    QVERIFY(sent[0]["req_id"] != sent[1]["req_id"]);
  }

  // The customer is made on the back end, its local row fails: it counts as saved (the form
  // closes with its name) and is posted once.
  void customerSavedWhenTheLocalWriteFails() {
    dbt::exec(file, {"CREATE TRIGGER no_customers BEFORE INSERT ON customers BEGIN SELECT RAISE(ABORT, 'disk full'); END"});
    const std::optional<QString>& ketQua = ketQua_;
    const bool& xong = xong_;
    moFormKhach();
    KhungThem* k = form("formKhach");
    QVERIFY(k);
    k->findChild<QLineEdit*>("tenKhach")->setText("Vu Lan");
    auto* nhom = k->findChild<QComboBox*>("nhomKhach");
    QVERIFY(nhom);
    nhom->setCurrentIndex(3);  // the third customer category of the demo chain
    emit nhom->activated(3);
    bam(k, "luuKhach");
    // The form goes with a save: it is looked at only while it is there.
    const QPointer<KhungThem> kp(k);
    QTRY_VERIFY(xong || (kp && !kp->ban() && kp->loi()));
    QVERIFY2(xong, qPrintable(kp ? kp->loi().value_or("") : QString()));
    QCOMPARE(ketQua, std::optional<QString>("Vu Lan"));
    QCOMPARE(dev->postedTo("/api/v1/customers").size(), 1);
    QCOMPARE(soBanGhi("customer", "Vu Lan"), 1);
    // The next download brings it with its category, where the download reads it.
    const Json c = awaitTask(khach->api.catalog(location));
    Json nhan;
    for (const Json& r : c["data"]["customers"])
      if (r.value("name", std::string()) == "Vu Lan") nhan = r;
    QCOMPARE(nhan.value("customer_group_id", Json()), Json(3));
  }
};
VP_TEST(ThemNhanhTest)
}  // namespace them_nhanh_thu

#include "them_nhanh_test.moc"
