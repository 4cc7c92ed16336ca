// The sales screen of the demo hotel against the devserver and a fake bill printer on
// 127.0.0.1: a check-out that a kill cut off (kept on disk, its answer never seen) is finished
// at the next start: found out under its request id, its invoice printed, the clerk told with
// the change to give back, and it leaves the disk; one whose answer comes after a sign-out is
// shown at once by the hotel's next screen.
#include <QTest>

#include "await_task.h"
#include "db/app_db.h"
#include "db_fixture.h"
#include "base/chay_nen.h"
#include "hotel/folio.h"
#include "hotel/folio_tra_phong.h"
#include "hotel/viec_tra_phong.h"
#include "man_hinh_ban_dev_test.h"
#include "may_in_gia.h"
#include "pos_screen_thu.h"
#include "print/printer_config.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/text.h"
#include "screens_fixture.h"
#include "test_registry.h"
#include "theo_toc_do.h"

class PosScreenKhachSanTest : public ManHinhBanDevTest {
  Q_OBJECT

  std::unique_ptr<MayInGia> mayIn;  // the bill printer

  // A signed-in front desk of the demo hotel with its bill printer, without its screen yet.
  bool chuanBiKhachSan() {
    TuyChon tc;
    tc.user = "manager";
    tc.viTri = 3;
    tc.cuaHang = 3;
    tc.tenQuan = QStringLiteral("Q003 Harbour Hotel");
    chuanBi(tc);
    awaitTask(q->db->setSetting("mau_hoa_don", R"({"cheDo":"chu"})"));
    mayIn = std::make_unique<MayInGia>();
    mayIn->noiDanhTinh();
    if (!mayIn->batDau()) return false;
    awaitTask(PrinterConfig::saveBill(q->db, Json{{"ip", "127.0.0.1"}, {"port", mayIn->port()}}));
    return true;
  }
  mo_nhanh::LopHop* tren() { return mo_nhanh::LopHop::tren(win.get()); }
  QString chu(const char* name) {
    Text* t = tren() ? tren()->findChild<Text*>(name) : nullptr;
    return t ? t->text() : QStringLiteral("(none)");
  }
  QString kept() { return dbt::str(q->file, "SELECT COALESCE((SELECT value FROM app_settings WHERE key = 'ks.tra_phong'), '')"); }

 private slots:
  void cleanup() {
    ManHinhBanDevTest::cleanup();
    mayIn.reset();
  }

  void startFinishesAKilledCheckOut() {
    QVERIFY(chuanBiKhachSan());
    const Json f = awaitTask(khach->api.layPhong({"stays", "501"}));
    const double con = f["balance"].get<double>();
    const Json body{{"req_id", "co-start-1"}, {"balance_seen", con},
                    {"payments", Json::array({{{"method", "cash"}, {"amount", con + 50000}}})}};
    // What the killed terminal's request did at the back end, and what it had kept on disk.
    const Json done = awaitTask(khach->api.guiPhong({"stays", "501", "checkout"}, body));
    ViecTraPhong::Viec v;
    v.req = "co-start-1";
    v.duong = QStringList{"stays", "501", "checkout"};
    v.than = body;
    v.stayIds = {501};
    v.phong = {"101"};
    awaitTask(q->db->setSetting(ViecTraPhong::kKhoa, QString::fromStdString(ViecTraPhong::goi({v}).dump())));
    QVERIFY(moManHinh());
    QTRY_VERIFY_WITH_TIMEOUT(mayIn->dong().contains("[cut]"), 10000);
    const QString invoice = QString::fromStdString(done["invoice_no"].get<std::string>());
    QVERIFY2(mayIn->dong().join('\n').contains(invoice), qPrintable(mayIn->dong().join('\n')));
    QTRY_COMPARE(chu("tieuDe"), QStringLiteral("Checked out — room 101"));
    QVERIFY2(chu("noiDung").startsWith("This check-out was made before the program stopped"), qPrintable(chu("noiDung")));
    QVERIFY(chu("noiDung").contains("Give back change: 50,000"));
    QCOMPARE(kept(), QString("[]"));
    const QList<Json> posts = dev->postedTo("/api/v1/hotel/stays/501/checkout");
    QCOMPARE(posts.size(), 2);
    QCOMPARE(posts[1]["req_id"], Json("co-start-1"));
  }

  // A check-out whose answer did not come before the cashier signed out is finished by the next
  // sign-in of the store, which says so: the program did not stop.
  void aCheckOutFinishedAtTheNextSignInSaysTheSessionEnded() {
    QVERIFY(chuanBiKhachSan());
    QVERIFY(moManHinh());
    const Json f = awaitTask(khach->api.layPhong({"stays", "501"}));
    const double con = f["balance"].get<double>();
    ViecTraPhong::Viec v;
    v.req = "co-session-1";
    v.duong = QStringList{"stays", "501", "checkout"};
    v.than = Json{{"req_id", "co-session-1"}, {"balance_seen", con},
                  {"payments", Json::array({{{"method", "cash"}, {"amount", con + 50000}}})}};
    v.stayIds = {501};
    v.phong = {"101"};
    khach->client.receiveTimeoutMs = 300;
    dev->hang("/api/v1/hotel/stays/501/checkout", 2);
    const ViecTraPhong::KetQua kq = awaitTask(ViecTraPhong::chung().gui(khach->api, v));
    QCOMPARE(kq.ket, ViecTraPhong::Ket::chuaRo);
    QVERIFY(kept().contains("co-session-1"));
    // Signed out and in again.
    QVERIFY(moManHinh());
    QTRY_VERIFY_WITH_TIMEOUT(mayIn->dong().contains("[cut]"), 10000);
    QTRY_COMPARE(chu("tieuDe"), QStringLiteral("Checked out — room 101"));
    QVERIFY2(chu("noiDung").startsWith("This check-out was made before the last sign-out or change of store"),
             qPrintable(chu("noiDung")));
    QCOMPARE(kept(), QString("[]"));
  }

  // A check-out on its way when the front desk signs out, its answer coming after the screen
  // went (before the next one opened, or while it shows): the hotel's next screen prints its
  // invoice once, says it was made before the last sign-out, and shows the room as left.
  void aCheckOutAnsweredAfterASignOutShowsAtTheHotelsNextScreen_data() {
    QTest::addColumn<bool>("truocManHinh");
    QTest::newRow("answered before the next screen") << true;
    QTest::newRow("answered on the next screen") << false;
  }
  void aCheckOutAnsweredAfterASignOutShowsAtTheHotelsNextScreen() {
    QFETCH(bool, truocManHinh);
    QVERIFY(chuanBiKhachSan());
    QVERIFY(moManHinh());
    const std::string url = "/api/v1/hotel/stays/501/checkout";
    const auto dangO = [this](qint64 stay) {
      PosScreenThu t(screen);
      if (!t.dsPhongDangO() || !t.dsPhongDangO()->hotel) return -1;
      for (const PhongDangO& p : t.dsPhongDangO()->rooms)
        if (p.stayId == stay) return 1;
      return 0;
    };
    QTRY_COMPARE(dangO(501), 1);
    const Folio f = Folio::tuJson(awaitTask(khach->api.layPhong({"stays", "501"})));
    auto* tp = new TraPhong(khach->api, {f});
    tp->datViec(&ViecTraPhong::chung());
    dev->slow(url, theoTocDo(2500), 1);
    auto xong = std::make_shared<bool>(false);
    app::chayNen([](QPointer<TraPhong> t, std::shared_ptr<bool> xong) -> QCoro::Task<> {
      if (t) co_await t->gui();
      *xong = true;
    }(tp, xong));
    QTRY_VERIFY(!dev->postedTo(url).isEmpty());
    // The dialog goes with the session, before the answer.
    tp->dong();
    delete tp;
    dongManHinh();
    if (truocManHinh) QTRY_VERIFY_WITH_TIMEOUT(*xong, theoTocDo(10'000));
    QVERIFY(moManHinh());
    if (!truocManHinh) QVERIFY(!*xong);  // the answer still on its way
    QTRY_VERIFY_WITH_TIMEOUT(*xong, theoTocDo(10'000));
    QTRY_COMPARE_WITH_TIMEOUT(chu("tieuDe"), QStringLiteral("Checked out — room 101"), theoTocDo(10'000));
    QVERIFY2(chu("noiDung").startsWith("This check-out was made before the last sign-out or change of store"),
             qPrintable(chu("noiDung")));
    tren()->dong();
    QTRY_COMPARE(dangO(501), 0);
    QCOMPARE(mayIn->dong().count("[cut]"), 1);
    QTRY_COMPARE(kept(), QString("[]"));
    QCOMPARE(dev->postedTo(url).size(), 1);
  }
};
VP_TEST(PosScreenKhachSanTest)

#include "pos_screen_khach_san_test.moc"
