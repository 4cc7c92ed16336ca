// The sales screen: its timers and their periods, the ticks that redraw without a save, loaders
// that finish after the tear-down, the tab rules as drawn, the manager approval with its audit
// rows, and a hundred rebuilds (lock, another user, store switch) without a leak or a crash.
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "await_task.h"
#include "cho_thu.h"
#include "base/chay_nen.h"
#include "base/hen_gio.h"
#include "base/notifier.h"
#include "base/pref_store.h"
#include "i18n/ngon_ngu.h"
#include "screens/kit/theme.h"
#include "db/app_db.h"
#include "db_fixture.h"
#include "order/catalog.h"
#include "pos_app.h"
#include "pos_screen_thu.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/sign_in/man_hinh_dau.h"
#include "screens/sign_in/man_hinh_khoa.h"
#include "screens_fixture.h"
#include "services/duyet_quan_ly.h"
#include "services/session.h"
#include "services/toan_cuc.h"
#include "temp_app_data.h"
#include "test_registry.h"

namespace {

using Opt = std::optional<QString>;

// A signed-in session over a store file of its own, set as the application's globals.
struct Quan {
  TempAppData data;
  std::unique_ptr<PrefStore> prefs;
  std::unique_ptr<Session> session;
  std::shared_ptr<AppDb> db;
  QString file;
  int soFile = 0;

  explicit Quan(const QString& vaiTro = QString()) {
    QFile f(data.root() + "/prefs.json");
    f.open(QIODevice::WriteOnly);
    f.write(QString(R"({"user_id":42,"business_id":3,"location_id":77,"franchise_id":5,"pos_no":2,)"
                    R"("ten_nhan_vien":"Cam Cashier","ma_chuoi":"demo","ten_quan":"Q001","vai_tro_pos":"%1"})")
                .arg(vaiTro)
                .toUtf8());
    f.close();
    prefs = std::make_unique<PrefStore>(data.root() + "/prefs.json");
    session = std::make_unique<Session>(*prefs);
    awaitTask(session->load());
    session->setDaDangNhap(true);
    app::datSession(session.get());
    moiFile();
  }
  ~Quan() {
    app::datSession(nullptr);
    app::setDb(nullptr);
    awaitTask(db->close());
  }
  // A new store file (a store switch).
  void moiFile() {
    if (db) awaitTask(db->close());
    file = data.root() + QStringLiteral("/store%1.sqlite").arg(++soFile);
    db = AppDb::overFile(file);
    app::setDb(db);
  }
  void dat(const QString& key, const QString& value) { awaitTask(db->setSetting(key, value)); }
  // Lets the loaders that wait on the database finish: its worker answers in order.
  void lang(int rounds = 10) {
    for (int i = 0; i < rounds; ++i) {
      awaitTask(db->getSetting(QStringLiteral("-")));
      QCoreApplication::processEvents();
    }
  }
  qint64 soBanGhi(const QString& action) const {
    return dbt::num(file, QStringLiteral("SELECT COUNT(*) FROM sync_queue WHERE sync_type = 'order_log' AND "
                                         "json_extract(payload, '$.action') = '%1'")
                              .arg(action));
  }
};

// Holds the database's worker at its first statement until mo (or the end of the scope).
struct Tam {
  QSemaphore cho;
  bool daMo = false;
  void mo() {
    if (!std::exchange(daMo, true)) cho.release();
  }
  ~Tam() { mo(); }
};

// A window holding one sales screen.
struct ManHinh {
  QWidget win;
  PosScreen* screen;
  // hien: shown in a window (which lets the set-up's loaders run while it waits for the
  // window); else the set-up runs on the hidden screen and no loader has finished yet.
  explicit ManHinh(bool hien = true) {
    screen = new PosScreen(&win);
    screen->resize(1280, 800);
    if (hien) {
      vpCuaSo(win);
      vpChoManHinhBan(screen);
    } else {
      thu().batDau();
    }
  }
  PosScreenThu thu() { return PosScreenThu(screen); }
};

void xoaHoan() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

mo_nhanh::LopHop* hopMo(QWidget* win) {
  const QList<QWidget*> open = mo_nhanh::hopDangMo(win);
  return open.isEmpty() ? nullptr : qobject_cast<mo_nhanh::LopHop*>(open.last());
}

}  // namespace

class PosScreenTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { vpNapTaiNguyen(); }
  void init() { app::chanDuyet().dung(); }

  void timersAndPushPeriod_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("seconds");
    QTest::newRow("5") << "5" << 10;
    QTest::newRow("500") << "500" << 120;
    QTest::newRow("abc") << "abc" << 20;
    QTest::newRow("missing") << QString() << 20;
    QTest::newRow("20") << "20" << 20;
  }
  void timersAndPushPeriod() {
    QFETCH(QString, setting);
    QFETCH(int, seconds);
    Quan q;
    if (!setting.isNull()) q.dat("sync_interval", setting);
    // The store file opens only once the first period was read: a read that finishes at once
    // resumes its loader inside the set-up, which would already have replaced it.
    Tam tam;
    awaitTask(q.db->close());
    q.db = std::make_shared<AppDb>([&tam, file = q.file] {
      tam.cho.acquire();
      return file;
    });
    app::setDb(q.db);
    ManHinh m(false);
    PosScreenThu t = m.thu();
    QVERIFY(t.hien());
    QTimer* first = t.timerDay();
    QVERIFY(first);
    QCOMPARE(first->interval(), 20'000);
    tam.mo();
    q.lang();
    QTRY_COMPARE(t.timerDay()->interval(), seconds * 1000);
    QVERIFY(t.timerDay()->isActive());
    // The setting equal to the start value does not restart the timer.
    if (setting == "20") QCOMPARE(t.timerDay(), first);
    // The other timers of the set-up with their periods.
    QCOMPARE(t.timerDonWeb()->interval(), 120'000);
    QCOMPARE(t.timerChuong()->interval(), 2'000);
    QCOMPARE(t.timerKeoVe()->interval(), 60'000);
    QCOMPARE(t.timerKho()->interval(), 3'000);
    QCOMPARE(t.timerGio()->interval(), 30'000);

    // The tear-down stops every timer.
    m.screen->roiKhoi();
    QVERIFY(!t.hien());
    QVERIFY(!t.timerDay() && !t.timerDonWeb() && !t.timerChuong() && !t.timerKeoVe() && !t.timerKho() &&
            !t.timerGio() && !t.timerLuu());
  }

  void changeOfStateSavesOnceAfterTheLast() {
    Quan q;
    ManHinh m;
    PosScreenThu t = m.thu();
    q.lang();
    QTRY_VERIFY(!t.timerLuu() || !t.timerLuu()->isActive());
    QSignalSpy saved(m.screen->state(), &PosScreenState::daLuuBan);
    t.capNhat([&] { t.banHienTai() = 4; });
    t.capNhat([&] { t.tabHienTai() = 0; });
    QVERIFY(t.timerLuu() && t.timerLuu()->isActive());
    QCOMPARE(t.timerLuu()->interval(), 400);
    QTRY_COMPARE(saved.count(), 1);
    QCOMPARE(saved.at(0).at(0).toLongLong(), 4);
  }

  void timeBillingTickRedrawsWithoutSave() {
    Quan q;
    ManHinh m;
    PosScreenThu t = m.thu();
    q.lang();
    // The loaders' own changes of state have had their save.
    QTRY_VERIFY(!t.timerLuu() || !t.timerLuu()->isActive());
    QSignalSpy drawn(m.screen->state(), &PosScreenState::daVe);
    const QDateTime start = QDateTime::currentDateTime().addSecs(-61 * 60);
    t.cac().cua(1).lines = {CartLine("p1", "v1", "Billiards", 1, 50000, CartLine::Them{.gioBatDau = start, .luatGio = LuatGio{}})};
    // No table open and no web order waiting: the quantity follows, nothing is redrawn.
    t.nhipGio();
    QCOMPARE(t.cac().cua(1).lines[0].qty, 2);
    QCOMPARE(drawn.count(), 0);
    // A table open: redrawn, and still no save scheduled.
    t.cac().cua(1).openedAt = start;
    t.cac().cua(1).lines[0].qty = 1;
    t.nhipGio();
    QCOMPARE(t.cac().cua(1).lines[0].qty, 2);
    QCOMPARE(drawn.count(), 1);
    QVERIFY(!t.timerLuu() || !t.timerLuu()->isActive());
  }

  void catalogAndConfigurationApplied() {
    Quan q;
    awaitTask(q.db->ghiSanPham({ProductsCompanion::insert("p1", Opt("Latte"), Opt("Coffee")),
                                ProductsCompanion::insert("p2", Opt("Scone"), Opt("Cakes"))}));
    awaitTask(q.db->ghiBienThe({VariationsCompanion::insert("v1", "p1", Opt(), 3.5),
                                VariationsCompanion::insert("v2", "p2", Opt(), 2.0)}));
    q.dat("cai_dat_quan", R"({"sell_mode":"fast"})");
    q.dat("pos.ban_nhanh", "1");
    ManHinh m;
    PosScreenThu t = m.thu();
    QVERIFY(t.choSanSang());
    QTRY_VERIFY(t.banNhanh());
    QCOMPARE(t.catalogBan().dsNhomHang, QStringList({"Cakes", "Coffee"}));
    // Counter mode: the empty table 1 becomes this terminal's counter ticket.
    QCOMPARE(t.banHienTai(), 9002);
  }

  void productsWrittenBeforeTheSetUpAreLoaded() {
    Quan q;
    awaitTask(q.db->ghiSanPham({ProductsCompanion::insert("p1", Opt("Latte"), Opt("Coffee"))}));
    awaitTask(q.db->ghiBienThe({VariationsCompanion::insert("v1", "p1", Opt(), 3.5)}));
    // Made (its catalog read under way), then a product written before it is first shown.
    QWidget win;
    auto* screen = new PosScreen(&win);
    screen->resize(1280, 800);
    awaitTask(q.db->ghiSanPham({ProductsCompanion::insert("p2", Opt("Scone"), Opt("Cakes"))}));
    awaitTask(q.db->ghiBienThe({VariationsCompanion::insert("v2", "p2", Opt(), 2.0)}));
    vpCuaSo(win);
    PosScreenThu t(screen);
    QVERIFY(t.choSanSang());
    QCOMPARE(t.catalogBan().dsNhomHang, QStringList({"Cakes", "Coffee"}));
  }

  void loaderAfterTearDownChangesNothing() {
    Quan q;
    awaitTask(q.db->ghiSanPham({ProductsCompanion::insert("p1", Opt("Latte"), Opt("Coffee"))}));
    awaitTask(q.db->ghiBienThe({VariationsCompanion::insert("v1", "p1", Opt(), 3.5)}));
    q.dat("cai_dat_quan", R"({"seller_view_order":"0"})");
    {
      // Torn down while the loaders wait on the database, which is busy with a long write first
      // (a job that finishes at once lets its awaiting code go on without suspending).
      QList<ProductsCompanion> many;
      for (int i = 0; i < 20000; ++i) many << ProductsCompanion::insert(QString("x%1").arg(i), Opt("Item"), Opt("Bulk"));
      auto busy = q.db->ghiSanPham(many);
      ManHinh m(false);
      QVERIFY(m.thu().hien());
      PosScreenThu t = m.thu();
      auto load = t.loadReal();
      auto config = t.napCauHinhTuDia();
      m.screen->roiKhoi();
      awaitTask(std::move(busy));
      awaitTask(std::move(load));
      awaitTask(std::move(config));
      QVERIFY(t.dangTaiMon());
      QVERIFY(t.catalogBan().dsNhom.isEmpty());
      QVERIFY(t.caiDatQuan().bat("seller_view_order"));  // still the empty settings: allowed
      QVERIFY(!t.timerLuu());
    }
    {
      // Destroyed while they wait: their continuations touch nothing.
      auto* m = new ManHinh(false);
      delete m;
      q.lang();
      xoaHoan();
    }
  }

  void tabsByStoreSettings_data() {
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<bool>("orders");
    QTest::addColumn<bool>("invoices");
    QTest::newRow("assistant, orders off") << "thu_ngan" << R"({"seller_view_order":"0"})" << false << true;
    QTest::newRow("assistant, reports off") << "thu_ngan" << R"({"seller_view_report":"false"})" << true << false;
    QTest::newRow("assistant, nothing set") << "thu_ngan" << "{}" << true << true;
    QTest::newRow("manager, both off") << "quan_ly" << R"({"seller_view_order":"0","seller_view_report":"0"})" << true
                                       << true;
  }
  void tabsByStoreSettings() {
    QFETCH(QString, role);
    QFETCH(QString, settings);
    QFETCH(bool, orders);
    QFETCH(bool, invoices);
    Quan q(role);
    q.dat("cai_dat_quan", settings);
    ManHinh m;
    PosScreenThu t = m.thu();
    q.lang();
    QWidget* chip3 = m.screen->findChild<QWidget*>("chip3");
    QWidget* chip4 = m.screen->findChild<QWidget*>("chip4");
    QCOMPARE(chip3->isVisibleTo(m.screen), orders);
    QCOMPARE(chip4->isVisibleTo(m.screen), invoices);
    QVERIFY(!m.screen->findChild<QWidget*>("chip5")->isVisibleTo(m.screen));  // not a hotel
    // Reached by a feature, a tab the user may not see shows the not-allowed panel.
    t.capNhat([&] { t.tabHienTai() = 3; });
    auto* body = m.screen->findChild<QStackedWidget*>("viewBody");
    QWidget* shown = body->currentWidget();
    if (orders) {
      QCOMPARE(shown->objectName(), QString("orderView"));
    } else {
      QCOMPARE(shown->objectName(), QString("khongDuocXem"));
      QCOMPARE(shown->property("vpViec").toString(), QString("view orders"));
      // VP_SHOT_DIR: pictures of the panel in both palettes and languages, to look at.
      if (const QString dir = qEnvironmentVariable("VP_SHOT_DIR"); !dir.isEmpty()) {
        for (const char* lang : {"en", "vi"}) {
          for (const char* palette : {"toi", "sang"}) {
            awaitTask(NgonNgu::doi(lang, *q.prefs));
            PosMau::datTheoMa(palette);
            QCoreApplication::processEvents();
            m.win.grab().save(QString("%1/khong_duoc_xem_%2_%3.png").arg(dir, lang, palette));
          }
        }
        awaitTask(NgonNgu::doi("en", *q.prefs));
        PosMau::datTheoMa("toi");
      }
    }
  }

  void approval() {
    Quan q("thu_ngan");
    ManHinh m;
    PosScreenThu t = m.thu();
    q.lang();
    const QString digest = duyet_quan_ly::bam("1234");

    // No digest: the "not set" dialog, false, nothing recorded.
    {
      auto ask = t.hoiMatKhauDuyet("", "void the order");
      QTRY_VERIFY(hopMo(&m.win));
      hopMo(&m.win)->dong();
      QCOMPARE(awaitTask(std::move(ask)), false);
    }
    // Typed with a trailing blank: refused, "approve_fail", the message bar says so.
    // False when no password field came, or one that shows what is typed.
    auto typeInto = [&](const QString& pw) {
      QLineEdit* field = choDen([&] { return m.win.findChild<QLineEdit*>("matKhauDuyet"); });
      if (!field || field->echoMode() != QLineEdit::Password) return false;
      field->setText(pw);
      emit field->returnPressed();
      return true;
    };
    {
      auto ask = t.hoiMatKhauDuyet(digest, "void the order");
      QVERIFY(typeInto("1234 "));
      QCOMPARE(awaitTask(std::move(ask)), false);
      QCOMPARE(q.soBanGhi("approve_fail"), 1);
      QCOMPARE(t.tinNhan(), QString("Wrong approval password"));
      const QString payload = dbt::str(q.file, "SELECT payload FROM sync_queue WHERE json_extract(payload, '$.action') = 'approve_fail'");
      QVERIFY(payload.contains(R"("new_value":"void the order","meta":{"ma":"change_password","viec":"void the order"})"));
      QVERIFY(!payload.contains("1234"));
      xoaHoan();
    }
    // The right password, the digest in upper case: granted, "approve_ok".
    {
      auto ask = t.hoiMatKhauDuyet(digest.toUpper(), "refund a deposit");
      QVERIFY(typeInto("1234"));
      QCOMPARE(awaitTask(std::move(ask)), true);
      QCOMPARE(q.soBanGhi("approve_ok"), 1);
      xoaHoan();
    }
    // Cancel writes nothing.
    {
      auto ask = t.hoiMatKhauDuyet(digest, "remove an item");
      QTRY_VERIFY(m.win.findChild<QWidget*>("hopXacNhan"));
      mo_nhanh::dong(m.win.findChild<QWidget*>("hopXacNhan"), QVariant(false));
      QCOMPARE(awaitTask(std::move(ask)), false);
      xoaHoan();
    }
    QCOMPARE(dbt::num(q.file, "SELECT COUNT(*) FROM sync_queue"), 2);
    // Five wrong in a row: the next approval waits and says for how long, without a password.
    for (int i = 0; i < ChanDuyet::kMienPhi; ++i) app::chanDuyet().sai();
    {
      auto ask = t.hoiMatKhauDuyet(digest, "remove an item");
      QTRY_VERIFY(hopMo(&m.win));
      QVERIFY(!m.win.findChild<QLineEdit*>("matKhauDuyet"));
      hopMo(&m.win)->dong();
      QCOMPARE(awaitTask(std::move(ask)), false);
    }
    QCOMPARE(dbt::num(q.file, "SELECT COUNT(*) FROM sync_queue"), 2);
  }

  void storeRuleRefusal() {
    Quan q("thu_ngan");
    ManHinh m;
    PosScreenThu t = m.thu();
    QCOMPARE(awaitTask(t.choPhep(true, "discount")), true);
    auto ask = t.choPhep(false, "discount");
    QTRY_VERIFY(hopMo(&m.win));
    hopMo(&m.win)->dong();
    QCOMPARE(awaitTask(std::move(ask)), false);
    // A manager passes without a dialog.
    Quan boss("quan_ly");
    QCOMPARE(awaitTask(t.choPhep(false, "discount")), true);
  }

  void hundredRebuilds() {
    Quan q("thu_ngan");
    PosApp::setScreenFactory(manHinhDau);
    QWidget host;
    host.resize(1280, 800);
    PosApp* root = PosApp::chay(&host);
    vpCuaSo(host);
    int timers = -1;
    for (int i = 0; i < 100; ++i) {
      auto* screen = qobject_cast<PosScreen*>(root->screen());
      QVERIFY(screen);
      switch (i % 3) {
        case 0: {
          // Lock, then "Sign in as another user" on the lock screen: the session ends.
          PosScreenThu t(screen);
          app::chayNen(t.khoaMay());
          ManHinhKhoa* lock = nullptr;
          QTRY_VERIFY((lock = screen->findChild<ManHinhKhoa*>()));
          emit lock->xong(true);
          QTRY_VERIFY(root->screen() != screen);
          QVERIFY(!qobject_cast<PosScreen*>(root->screen()));  // the sign-in page
          q.session->setDaDangNhap(true);
          app::rootRebuild().raise();
          break;
        }
        case 1:
          // Another sign-in.
          app::rootRebuild().raise();
          break;
        default:
          // A store switch.
          q.moiFile();
          app::rootRebuild().raise();
          break;
      }
      QVERIFY(root->screen() != screen);
      q.lang(2);
      xoaHoan();
      QCOMPARE(host.findChildren<PosScreen*>().size(), 1);
      QCOMPARE(host.findChildren<PosScreenState*>().size(), 1);
      // The flat layout, made after the new screen's first frame, is counted in every round.
      auto* moi = host.findChild<PosScreen*>();
      QVERIFY(moi);
      QTRY_VERIFY(PosScreenThu(moi).tc());
      const int now = int(host.findChildren<QTimer*>().size());
      // One screen's timers (give or take a one-shot in flight), not one more per rebuild.
      if (timers < 0) timers = now;
      QVERIFY2(now <= timers + 2, qPrintable(QString::number(now)));
      QCOMPARE(HenGio::chung().soDangCho(), 0);
    }
    PosApp::setScreenFactory(nullptr);
    delete root;
    q.lang();
    xoaHoan();
  }
};

VP_TEST(PosScreenTest)
#include "pos_screen_test.moc"
