// The sales screen's kitchen ticket when its session ends while the ticket prints, as the program
// runs it: the application shell (the sales screen while signed in, the sign-in page else), the
// program's back-end client (a 401 ends the session), sign-ins against the devserver over each
// store's own file, and a slow fake kitchen printer on 127.0.0.1. The ticket of a table that is
// not on screen prints once; its own store's next screen finds its lines sent and prints nothing
// again (a press there waits for the print still in hand), another store sees nothing of it, and
// its audit record names its table, its order code and the cashier who printed it.
#include <QPushButton>
#include <QTest>

#include "api/api_client.h"
#include "api/pos_api.h"
#include "await_task.h"
#include "base/chay_nen.h"
#include "base/notifier.h"
#include "db/app_db.h"
#include "db_fixture.h"
#include "kitchen/bep_ban.h"
#include "man_hinh_ban_dev_test.h"
#include "may_in_gia.h"
#include "pos_app.h"
#include "pos_screen_thu.h"
#include "print/printer_config.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/pos_screen_state.h"
#include "screens/sign_in/man_hinh_khoa.h"
#include "screens_fixture.h"
#include "services/toan_cuc.h"
#include "test_registry.h"

class PosScreenPhienTest : public ManHinhBanDevTest {
  Q_OBJECT
  std::unique_ptr<MayInGia> bep;
  // The program's client: the session's token, and a 401 locks the session and rebuilds.
  std::unique_ptr<ApiClient> client;
  std::unique_ptr<PosApi> api;
  PosApp* root = nullptr;

  static QString tenQuan(qint64 cuaHang) {
    return cuaHang == 1 ? QStringLiteral("Q001 Riverside Café") : QStringLiteral("Q002 Old Quarter Bistro");
  }
  QString tepQuan(qint64 cuaHang) const {
    return cuaHang == 1 ? q->dir.filePath("store.sqlite") : q->dir.filePath(QString("store%1.sqlite").arg(cuaHang));
  }
  PosScreen* manHinh() const { return root ? qobject_cast<PosScreen*>(root->screen()) : nullptr; }
  int phieu() const { return int(bep->dong().count(QStringLiteral("[cut]"))); }

  // The first sign-in, the kitchen printer of the store, and the shell showing the sales screen.
  bool batDau(const char* user) {
    TuyChon tc;
    tc.user = user;
    tc.viTri = 1;
    chuanBi(tc);
    bep = std::make_unique<MayInGia>();
    bep->noiDanhTinh();
    bep->docCham = 4;  // set before it listens: the ticket's bytes wait on the terminal's side
    if (!bep->batDau()) return false;
    awaitTask(PrinterConfig::saveKitchen(q->db, {KitchenPrinter{"Hot", "127.0.0.1", bep->port(), {"Food"}, true}}));
    client = std::make_unique<ApiClient>(
        [this] {
          if (!q || !q->session->daDangNhap()) return;
          q->session->khoaMay();
          PosApp::ketThucPhien();
        },
        [this] { return q ? q->session->token() : std::nullopt; });
    api = std::make_unique<PosApi>(*client);
    app::datApi(api.get());
    PosApp::setScreenFactory([this](QWidget* parent) -> QWidget* {
      if (q && q->session->daDangNhap()) return new PosScreen(parent);
      auto* page = new QWidget(parent);
      page->setObjectName("trangDangNhap");
      return page;
    });
    win = std::make_unique<QWidget>();
    root = PosApp::chay(win.get());
    if (!vpCuaSo(*win)) return false;
    return manHinh() && PosScreenThu(manHinh()).choSanSang();
  }

  // The sign-in page's work: the devserver's sign-in, the session saved, the store's own file
  // opened (the one before closed after), its upload service, and the shell rebuilt.
  bool dangNhap(const char* user, qint64 cuaHang) {
    const Json s = khach->dangNhap(user, cuaHang);
    const qint64 viTri = s["device"]["location_id"].get<qint64>();
    awaitTask(q->session->save(1, cuaHang, viTri, 1, tenQuan(cuaHang), khach->token, s["user"]["id"].get<qint64>()));
    QStringList roles, perms;
    for (const Json& r : s["roles"]) roles << QString::fromStdString(r.get<std::string>());
    for (const Json& r : s["permissions"]) perms << QString::fromStdString(r.get<std::string>());
    awaitTask(q->session->luuQuyen(perms, roles));
    awaitTask(q->session->luuTenNhanVien(QString::fromStdString(s["user"]["name"].get<std::string>())));
    const std::shared_ptr<AppDb> cu = q->db;
    q->file = tepQuan(cuaHang);
    q->viTri = viTri;
    q->db = AppDb::overFile(q->file);
    q->sync = std::make_shared<SyncService>(*api, q->db, *q->session, nullptr);
    app::setDb(q->db);
    app::datSync(q->sync);
    awaitTask(cu->close());
    q->session->setDaDangNhap(true);
    app::rootRebuild().raise();
    return manHinh() && PosScreenThu(manHinh()).choSanSang();
  }

  // "Lock the till", then "Sign in as another user" on the lock page: the session ends.
  bool dangXuat() {
    PosScreen* truoc = manHinh();
    PosScreenThu t(truoc);
    app::chayNen(t.khoaMay());
    ManHinhKhoa* lock = nullptr;
    if (!QTest::qWaitFor([&] { return (lock = truoc->findChild<ManHinhKhoa*>()) != nullptr; })) return false;
    QPushButton* khac = lock->findChild<QPushButton*>("nutKhacNguoi");
    if (!khac) return false;
    khac->click();
    return QTest::qWaitFor([&] { return root->screen() != truoc && !manHinh(); });
  }

  QStringList banGhiBep(const QString& file) const {
    return dbt::rows(file,
                     "SELECT COALESCE(json_extract(payload, '$.table_name'), '-') || ',' || "
                     "COALESCE(json_extract(payload, '$.order_code'), '-') || ',' || "
                     "COALESCE(json_extract(payload, '$.user_name'), '-') || ',' || location_id FROM sync_queue "
                     "WHERE json_extract(payload, '$.action') = 'print_kitchen'");
  }
  QString dangIn(const QString& file) const {
    return dbt::str(file, "SELECT COALESCE((SELECT value FROM app_settings WHERE key = 'bep.dang_in'), '')");
  }

 private slots:
  void cleanup() {
    if (root) {
      // Signed out: the screen's tear-down runs, then the shell goes.
      if (q) q->session->khoaMay();
      PosApp::ketThucPhien();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      delete root;
      root = nullptr;
    }
    PosApp::setScreenFactory(nullptr);
    ManHinhBanDevTest::cleanup();
    api.reset();
    client.reset();
    bep.reset();
  }

  // ketThuc: how the session ends while table 5's ticket prints ("" it does not).
  void aKitchenTicketPrintingWhenTheSessionEndsPrintsOnceInItsStore_data() {
    QTest::addColumn<QString>("ketThuc");
    QTest::addColumn<QByteArray>("nguoiSau");  // who signs in next (to the first store)
    QTest::newRow("screen stays") << "" << QByteArray();
    QTest::newRow("sign-out, same cashier") << "out" << QByteArray("cashier");
    QTest::newRow("sign-in as another user") << "out" << QByteArray("pos1");
    QTest::newRow("store switch and back") << "store" << QByteArray("manager");
    QTest::newRow("refused token") << "401" << QByteArray("cashier");
  }
  void aKitchenTicketPrintingWhenTheSessionEndsPrintsOnceInItsStore() {
    QFETCH(QString, ketThuc);
    QFETCH(QByteArray, nguoiSau);
    const char* nguoi = ketThuc == "store" ? "manager" : "cashier";
    QVERIFY(batDau(nguoi));
    const QString tenNguoi = QString::fromStdString(q->dangNhap["user"]["name"].get<std::string>());
    const QString tepA = q->file;
    const qint64 viTriA = q->viTri;
    PosScreenThu t(manHinh());
    awaitTask(t.moBanMoi(5, 2));
    t.capNhat([&] { t.cac().cua(5).lines = {CartLine("1", "", "Soup", 8, 2.0, {.category = "Food", .uid = "soup-5"})}; });
    const QString ma = t.cac().tim(5)->code.value_or(QString());
    QVERIFY(!ma.isEmpty());
    t.chonBan(1);  // the cashier is on another table
    QTRY_COMPARE(t.banHienTai(), 1);
    bool xong = false;
    app::chayNen([](PosScreenThu t, bool& xong) -> QCoro::Task<> {
      co_await t.printKitchen(5);
      xong = true;
    }(t, xong));
    QTRY_VERIFY(!bep->duLieu().isEmpty());
    QVERIFY(dangIn(tepA).contains("\"uids\""));
    if (ketThuc == "out") {
      QVERIFY(dangXuat());
    } else if (ketThuc == "store") {
      // The manager picks the other store: nothing of the ticket reaches its file.
      QVERIFY(dangXuat());
      QVERIFY(dangNhap("manager", 2));
      QVERIFY(!dangIn(tepA).contains("\"xong\":true"));  // still printing
      bep->docCham = 512;
      QTRY_VERIFY_WITH_TIMEOUT(xong, 30'000);
      QTRY_VERIFY(dangIn(tepA).contains("\"xong\":true"));
      PosScreenThu b(manHinh());
      QVERIFY(!b.cac().tim(5));
      QCOMPARE(dangIn(q->file), QString());
      QVERIFY(banGhiBep(q->file).isEmpty());
      QVERIFY(dangXuat());
    } else if (ketThuc == "401") {
      // Any call of the screen's session refused: the sign-in page comes back at once.
      PosScreen* truoc = manHinh();
      dev->reply("/api/v1/me", 401, Json{{"success", false}, {"error", "UNAUTHENTICATED"}, {"message", "Token expired."}}, 1);
      try {
        awaitTask(api->me());
      } catch (...) {
      }
      QTRY_VERIFY(root->screen() != truoc && !manHinh());
    }
    if (!nguoiSau.isEmpty()) {
      QVERIFY(dangNhap(nguoiSau.constData(), 1));
      QCOMPARE(q->file, tepA);
      if (ketThuc != "store") {
        // A press of the table on the new screen while the old one's print is in hand waits for
        // it, then finds nothing new.
        QVERIFY(!xong);
        PosScreenThu t2(manHinh());
        QTRY_VERIFY(t2.cac().tim(5));
        QCOMPARE(t2.cac().tim(5)->lines[0].sentQty, 0);
        bool xong2 = false;
        app::chayNen([](PosScreenThu t, bool& xong) -> QCoro::Task<> {
          co_await t.printKitchen(5);
          xong = true;
        }(t2, xong2));
        bep->docCham = 512;
        QTRY_VERIFY_WITH_TIMEOUT(xong && xong2, 30'000);
        QCOMPARE(t2.tinNhan(), QString("Nothing new for the kitchen"));
      }
    } else {
      bep->docCham = 512;
    }
    QTRY_VERIFY_WITH_TIMEOUT(xong, 30'000);
    PosScreenThu t2(manHinh());
    QTRY_VERIFY(t2.cac().tim(5) && t2.cac().tim(5)->lines[0].sentQty == 8);
    QTRY_COMPARE(dangIn(tepA), QString("[]"));
    QVERIFY(t2.bep() && !t2.bep()->bepKhongRo(5) && t2.bep()->monBepLoi(5).isEmpty());
    awaitTask(t2.printKitchen(5));
    QCOMPARE(phieu(), 1);
    // Its record names table 5 and its order code, not the table on screen, under the cashier
    // and store that printed it.
    QTRY_COMPARE(banGhiBep(tepA), QStringList{QString("Table 5,%1,%2,%3").arg(ma, tenNguoi).arg(viTriA)});
    if (ketThuc.isEmpty()) return;
    // The screen after that prints nothing either.
    QVERIFY(dangXuat());
    QVERIFY(dangNhap("cashier", 1));
    PosScreenThu t3(manHinh());
    QTRY_VERIFY(t3.cac().tim(5));
    QCOMPARE(t3.cac().tim(5)->lines[0].sentQty, 8);
    awaitTask(t3.printKitchen(5));
    QCOMPARE(phieu(), 1);
  }
};
VP_TEST(PosScreenPhienTest)

#include "pos_screen_phien_test.moc"
