// The back end of the printer settings and the equipment report, on the devserver: a device
// without a store that pulls, is linked to a store and then gets its two kitchen printers and
// 12 mapped products; the daily report taken, and refused while the back end fails.
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "db/app_db.h"
#include "dev_server_test.h"
#include "print/kiem_thiet_bi.h"
#include "print/print_service.h"
#include "print/printer_config.h"
#include "test_registry.h"

class ThietBiDevTest : public DevServerTest {
  Q_OBJECT
  QTemporaryDir dir_;
  std::shared_ptr<AppDb> db_;

 private slots:
  // Qt Test runs this before every test function. It hides the base class's init, which therefore
  // has to be called by hand.
  void init() {
    DevServerTest::init();
    db_ = AppDb::overFile(dir_.path() + "/store.sqlite");
  }
  void cleanup() {
    // The database is closed and released before its file is removed, so the next test starts with
    // no saved printers or settings.
    awaitTask(db_->close());
    db_.reset();
    QFile::remove(dir_.path() + "/store.sqlite");
    DevServerTest::cleanup();
  }

  void deviceWithoutAStoreIsLinkedThenPulls() {
    khach->dangNhap("newdevice");
    // -1 stands for a device without a store, apart from 0, which a store with no mapped products
    // gives.
    QCOMPARE(awaitTask(PrinterConfig::pullFromServer(khach->api, db_)), -1);
    const Json stores = awaitTask(khach->api.franchises());
    QVERIFY(stores.size() >= 2);
    awaitTask(khach->api.setFranchise(2));
    // The same call now returns the number of products mapped.
    QCOMPARE(awaitTask(PrinterConfig::pullFromServer(khach->api, db_)), 12);
    const QList<KitchenPrinter> got = awaitTask(PrinterConfig::loadKitchen(db_));
    QCOMPARE(got.size(), 2);
    QCOMPARE(got[0].port, 9161);
    QCOMPARE(got[1].port, 9162);
  }

  void equipmentReportTakenOrRefused() {
    khach->dangNhap();
    PrintService svc([this] { return db_; });
    KiemThietBi::PhuThuoc p;
    p.db = [this] { return db_; };
    p.gui = [this](Json r) -> QCoro::Task<> {
      auto job = khach->api.baoCaoThietBi(std::move(r));
      co_await job;
    };
    // Held by reference: svc is declared before k, so it outlives it.
    p.inAn = [&svc]() -> PrintService& { return svc; };
    p.mayTinh = []() -> QCoro::Task<Json> { co_return Json{{"host", "till-1"}}; };
    p.ipMay = [] { return QStringList{"192.168.1.20"}; };
    p.docWin = []() -> QCoro::Task<std::optional<QList<MayInWin>>> { co_return std::nullopt; };
    KiemThietBi k(std::move(p));
    dev->reply("/api/v1/equipment/report", 503, Json{{"success", false}, {"message", "down"}});
    awaitTask(k.denHan());
    // A refused report leaves no date behind, which is what lets the second denHan on the same day
    // send again.
    QCOMPARE(awaitTask(db_->getSetting(KiemThietBi::kKhoa)), std::nullopt);
    // Lifts the forced 503; the login is then repeated before the next attempt.
    dev->reset();
    khach->dangNhap();
    awaitTask(k.denHan());
    QCOMPARE(awaitTask(db_->getSetting(KiemThietBi::kKhoa)), KiemThietBi::ngay(QDate::currentDate()));
    const Json got = dev->control("/__dev/equipment", Json::object());
    // One report only: the refused attempt was not kept by the back end.
    QCOMPARE(got["data"].size(), 1u);
    QCOMPARE(got["data"][0]["franchise_id"], 1);
    QCOMPARE(got["data"][0]["report"]["printers"][0]["name"], "BILL");
    QCOMPARE(got["data"][0]["report"]["local_ips"], Json::array({"192.168.1.20"}));
  }
};
VP_TEST(ThietBiDevTest)
#include "thiet_bi_dev_test.moc"
