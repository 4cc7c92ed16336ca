// A session that ends under the sales screen, as the program runs it: the application shell with
// the program's own first screens (the sales screen while signed in, the sign-in screen else)
// and its own on-401 function over a client of the devserver. The sign-in screen that comes
// back says why, in the words for a refused token; the table's lines are there at the
// next sign-in; the words go once a user signs in again.
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "api/api_client.h"
#include "api/pos_api.h"
#include "await_task.h"
#include "base/chay_nen.h"
#include "base/notifier.h"
#include "main.h"
#include "khong_cat.h"
#include "may_in_gia.h"
#include "print/printer_config.h"
#include "screens/kit/mo_nhanh.h"
#include "pos_app.h"
#include "pos_screen_thu.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/sign_in/login_screen.h"
#include "screens/sign_in/man_hinh_dau.h"
#include "screens/sign_in/man_hinh_khoa.h"
#include "screens_fixture.h"
#include "services/toan_cuc.h"
#include "test_registry.h"
#include "vo_ung_dung_dev_test.h"

class PosScreenHetPhienTest : public VoUngDungDevTest {
  Q_OBJECT

  LoginScreen* dangNhapHien() const { return root ? qobject_cast<LoginScreen*>(root->screen()) : nullptr; }

  // The demo cashier signed in, the program's client (a 401 runs app::hetPhien) and the shell.
  bool batDau() {
    chuanBi();
    auto& ck = PosScreenThu::macDinh();
    ck.donWeb = ck.chuong = ck.keoVe = 3'600'000;
    datClient(app::hetPhien);
    // The upload service calls through the program's client too.
    q->sync = std::make_shared<SyncService>(*api, q->db, *q->session, nullptr);
    app::datSync(q->sync);
    return chayVo(manHinhDau, QSize(1280, 900));
  }

  // The sign-in's work over the same store file, and the shell rebuilt.
  bool dangNhapLai() {
    const Json s = khach->dangNhap("cashier", std::nullopt);
    awaitTask(q->session->save(1, 1, q->viTri, 1, QStringLiteral("Q001 Riverside Café"), khach->token,
                               s["user"]["id"].get<qint64>()));
    return vaoLai();
  }

 private slots:
  void aSessionEndedUnderTheSaleSaysWhyAtTheSignIn_data() {
    QTest::addColumn<QString>("cach");
    QTest::addColumn<QString>("loi");
    const QString tuChoi = "Your session has ended; sign in again. The table's items are kept.";
    QTest::newRow("refused token") << "401" << tuChoi;
    // The token refused while something else is under way: the sync's own call, an open payment
    // dialog, a kitchen ticket still printing on a slow printer.
    QTest::newRow("refused token mid-sync") << "401 sync" << tuChoi;
    QTest::newRow("refused token mid-payment") << "401 pay" << tuChoi;
    QTest::newRow("refused token mid-print") << "401 print" << tuChoi;
    QTest::newRow("sign in as another user") << "out" << "You signed out; sign in to go on. The table's items are kept.";
  }
  void aSessionEndedUnderTheSaleSaysWhyAtTheSignIn() {
    QFETCH(QString, cach);
    QFETCH(QString, loi);
    QVERIFY(batDau());
    PosScreenThu t(manHinh());
    awaitTask(t.moBanMoi(3, 2));
    t.capNhat([&] { t.cac().cua(3).lines = {CartLine("1", "11", "Iced tea", 2, 2.0, {.uid = "tea-3"})}; });
    t.chonBan(3);
    PosScreen* truoc = manHinh();
    const Json hetHan{{"success", false}, {"error", "UNAUTHENTICATED"}, {"message", "Token expired."}};
    std::unique_ptr<MayInGia> bep;
    // Shared with the print, which may outlive a failed check.
    const auto inXong = std::make_shared<bool>(false);
    if (cach == "401 sync") {
      // The sync's first call is refused.
      dev->reply("*", 401, hetHan, 1);
      app::chayNen(t.syncNow());
    } else if (cach.startsWith("401")) {
      if (cach == "401 pay") {
        app::chayNen(t.pay());
        QTRY_VERIFY(mo_nhanh::coHopMo(win.get()));
      } else if (cach == "401 print") {
        bep = std::make_unique<MayInGia>();
        bep->noiDanhTinh();
        bep->docCham = 4;  // the ticket's bytes wait on the terminal's side
        QVERIFY(bep->batDau());
        awaitTask(PrinterConfig::saveKitchen(q->db, {KitchenPrinter{"Hot", "127.0.0.1", bep->port(), {"Food"}, true}}));
        t.capNhat([&] { t.cac().cua(3).lines << CartLine("2", "", "Soup", 1, 3.0, {.category = "Food", .uid = "soup-3"}); });
        app::chayNen([](PosScreenThu t, std::shared_ptr<bool> xong) -> QCoro::Task<> {
          co_await t.printKitchen(3);
          *xong = true;
        }(t, inXong));
        QTRY_VERIFY(!bep->duLieu().isEmpty());
        QVERIFY(!*inXong);
      }
      // The back end refuses the token of the next call of the screen (its web-order poll).
      dev->reply("/api/v1/web-orders", 401, hetHan, 1);
      app::chayNen(t.pollWebOrders());
    } else {
      app::chayNen(t.khoaMay());
      ManHinhKhoa* lock = nullptr;
      QTRY_VERIFY((lock = truoc->findChild<ManHinhKhoa*>()) != nullptr);
      QPushButton* khac = lock->findChild<QPushButton*>("nutKhacNguoi");
      QVERIFY(khac);
      khac->click();
    }
    QTRY_VERIFY(dangNhapHien());
    LoginScreen* s = dangNhapHien();
    QWidget* hop = s->findChild<QWidget*>("oPhien");
    QVERIFY(hop && hop->isVisible());
    QCOMPARE(s->findChild<QLabel*>("phienChu")->text(), loi);
    QCOMPARE(s->viSaoHetPhien(), loi);
    vpChoYen(s);
    QVERIFY(win->grab().save(vpThuMucAnh() + "/het_phien-" + cach + ".png"));
    // Signed in again: the table's line is there, and the next sign-in screen says nothing.
    QVERIFY(dangNhapLai());
    PosScreenThu t2(manHinh());
    if (bep) {
      // The ticket ends in its own store's file: printed once, its line sent.
      bep->docCham = 512;
      QTRY_VERIFY_WITH_TIMEOUT(*inXong, 30'000);
      QTRY_VERIFY(t2.cac().tim(3) && t2.cac().tim(3)->lines.size() == 2 && t2.cac().tim(3)->lines[1].sentQty == 1);
      QCOMPARE(bep->dong().count(QStringLiteral("[cut]")), 1);
    }
    // Nothing was paid: the table is open with its lines.
    QTRY_VERIFY(t2.cac().tim(3) && t2.cac().tim(3)->lines.size() == (bep ? 2 : 1));
    QCOMPARE(t2.cac().tim(3)->lines[0].uid, QString("tea-3"));
    q->session->khoaMay();
    app::rootRebuild().raise();
    QTRY_VERIFY(dangNhapHien());
    QVERIFY(!dangNhapHien()->findChild<QWidget*>("oPhien")->isVisible());
    QCOMPARE(dangNhapHien()->viSaoHetPhien(), QString());
  }
};

VP_TEST(PosScreenHetPhienTest)
#include "pos_screen_het_phien_test.moc"
