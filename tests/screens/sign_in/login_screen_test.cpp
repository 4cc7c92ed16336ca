#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "dev_server_test.h"
#include "fake_update_server.h"
#include "gioi_han_tep.h"
#include "khong_cat.h"
#include "test_files.h"
#include "api/api_client.h"
#include "i18n/ngon_ngu.h"
#include "api/pos_api.h"
#include "db/app_db.h"
#include "main.h"
#include "base/notifier.h"
#include "build_settings.h"
#include "screens/sign_in/chon_cua_hang.h"
#include "screens/sign_in/login_screen.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/theme.h"
#include "pos_app.h"
#include "screens_fixture.h"
#include "services/chan_sai.h"
#include <QGraphicsDropShadowEffect>
#include <functional>
#include "base/pref_store.h"
#include "services/session.h"
#include "test_registry.h"
#include "services/toan_cuc.h"

namespace {

constexpr qint64 kDay = 24LL * 3600 * 1000;

// One terminal: its own preferences, session, client and sign-in screen in a shown window.
struct MayBan {
  QTemporaryDir dir;
  qint64 now = QDateTime::currentMSecsSinceEpoch();
  std::unique_ptr<PrefStore> prefs;
  std::unique_ptr<Session> session;
  std::unique_ptr<ApiClient> client;
  std::unique_ptr<PosApi> api;
  ChanSai chan{[this] { return now; }};
  QWidget window;
  QPointer<LoginScreen> screen;

  MayBan() {
    prefs = std::make_unique<PrefStore>(dir.path() + "/prefs.json");
    session = std::make_unique<Session>(*prefs, [this] { return now; });
    client = std::make_unique<ApiClient>([] {}, [this] { return session->token(); });
    api = std::make_unique<PosApi>(*client);
  }
  LoginScreen* moi() {
    delete screen.data();
    screen = new LoginScreen(*session, *api, *prefs, nullptr, chan, &window, [this] { return now; }, [] {});
    screen->resize(1280, 900);
    vpCuaSo(window, QSize(1280, 900));
    screen->show();
    return screen;
  }
  void dien(const QString& user, const QString& pw, const QString& chain) {
    screen->findChild<QLineEdit*>("user")->setText(user);
    screen->findChild<QLineEdit*>("matKhau")->setText(pw);
    screen->findChild<QLineEdit*>("quan")->setText(chain);
  }
  QString matKhau() const { return screen->findChild<QLineEdit*>("matKhau")->text(); }
  QString loiHien(const char* name) const { return screen->findChild<QLabel*>(name)->text(); }
};

QListWidget* dsMo(QWidget& window) {
  auto* layer = mo_nhanh::LopHop::tren(&window);
  return layer ? layer->findChild<QListWidget*>("dsCuaHang") : nullptr;
}

}  // namespace

class LoginScreenTest : public DevServerTest {
  Q_OBJECT

  void diemTatMang() { awaitTask(Config::dat("http://127.0.0.1:1", QString())); }

  // The version check offers `ban` at `url` with checksum `bam` (and `coLon` bytes, when told),
  // required from `batBuocTu` on.
  void banTrenMay(const std::string& ban, const std::string& url, const std::string& bam, std::optional<qint64> coLon,
                  const std::string& batBuocTu) {
    Json data{{"version", ban}, {"url", url}, {"sha256", bam}};
    if (coLon) data["size"] = *coLon;
    data["min_version"] = batBuocTu;
    dev->fault({{"path", "/api/v1/app-version"}, {"mode", "reply"}, {"status", 200}, {"body", {{"success", true}, {"data", data}}}});
  }
  // Version 99.0.0 offered as required.
  void batBuoc99(const std::string& url, const std::string& bam, std::optional<qint64> coLon = std::nullopt) {
    banTrenMay("99.0.0", url, bam, coLon, "99.0.0");
  }

 private slots:
  void initTestCase() {
    vpNapTaiNguyen();
    DevServerTest::initTestCase();
  }

  void inputChecks_data() {
    QTest::addColumn<QString>("pw");
    QTest::addColumn<QString>("chain");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty password") << "" << "demo" << "EMPTY" << "Password is empty.";
    QTest::newRow("empty chain") << "x" << "   " << "EMPTY" << "Chain code is empty.";
    QTest::newRow("bad chain") << "x" << "a_b" << "BAD_CHAIN"
                               << "The chain code may only contain a-z, 0-9 and \"-\" (3 to 20 characters).";
  }
  void inputChecks() {
    QFETCH(QString, pw);
    QFETCH(QString, chain);
    QFETCH(QString, code);
    QFETCH(QString, message);
    // The chain-code rule applies without a custom server only.
    awaitTask(Config::dat(QString(), QString()));
    MayBan m;
    m.moi();
    m.dien("cashier", pw, chain);
    awaitTask(m.screen->dangNhap());
    QVERIFY(m.screen->loi());
    QCOMPARE(m.screen->loi()->ma(), code);
    QCOMPARE(m.loiHien("loiThongBao"), message);
    QVERIFY(dev->last("/api/v1/auth/login").is_null());
    QVERIFY(!m.session->daDangNhap());
  }

  void severalStoresDialogAndSecondRequest() {
    MayBan m;
    const int before = app::rootRebuild().value();
    // A first sign-in marks store 2 as used last.
    m.moi();
    m.dien("manager", "demo1234", "demo");
    {
      auto t = m.screen->dangNhap();
      QTRY_VERIFY(dsMo(m.window));
      QListWidget* list = dsMo(m.window);
      QCOMPARE(list->count(), 3);
      auto* search = mo_nhanh::LopHop::tren(&m.window)->findChild<QLineEdit*>("timCuaHang");
      search->setText("  Q002 ");  // upper case and blanks still match
      QCOMPARE(list->count(), 1);
      emit list->itemClicked(list->item(0));
      awaitTask(std::move(t));
    }
    QCOMPARE(dev->last("/api/v1/auth/login")["body"]["franchise_id"], 2);
    QVERIFY(m.session->daDangNhap());
    QCOMPARE(m.session->franchiseId(), std::optional<qint64>(2));
    QCOMPARE(app::rootRebuild().value(), before + 1);
    // The store's own database, marked as that store's.
    QVERIFY(awaitTask(app::db()->duongDan()).endsWith(app_db::tenTepCsdl(1, 2)));
    QCOMPARE(awaitTask(app::db()->getSetting("pham_vi.quan")), std::optional<QString>(AppDb::dauChuQuan(1, 2)));

    // Next time the store used last comes first; cancelling leaves the error and no session.
    m.session->khoaMay();
    m.moi();
    m.dien("manager", "demo1234", "demo");
    auto t = m.screen->dangNhap();
    QTRY_VERIFY(dsMo(m.window));
    QVERIFY(dsMo(m.window)->item(0)->text().startsWith("Q002"));
    mo_nhanh::LopHop::tren(&m.window)->findChild<QPushButton*>("nutHuy")->click();
    awaitTask(std::move(t));
    QCOMPARE(m.screen->loi()->ma(), QString("PICK_CANCELLED"));
    QCOMPARE(m.loiHien("loiThongBao"), QString("No store chosen."));
    QVERIFY(!m.session->daDangNhap());
    QVERIFY(!m.screen->dangXuLy());
  }

  void storeListOrder() {
    const QList<CuaHangChon> ds{{1, "b Store"}, {2, "Q002 a"}, {3, "A store"}, {4, "c"}};
    auto ids = [](const QList<CuaHangChon>& l) {
      QList<qint64> out;
      for (const auto& c : l) out << c.id;
      return out;
    };
    QCOMPARE(ids(chon_cua_hang::loc(ds, 4, "")), (QList<qint64>{4, 3, 1, 2}));
    QCOMPARE(ids(chon_cua_hang::loc(ds, 4, " STORE ")), (QList<qint64>{3, 1}));
    QCOMPARE(ids(chon_cua_hang::loc(ds, std::nullopt, "")), (QList<qint64>{3, 1, 4, 2}));
    QVERIFY(chon_cua_hang::loc(ds, 1, "zzz").isEmpty());
  }

  void noStoreReplyPicksAndSwitches() {
    MayBan m;
    m.moi();
    m.dien("newdevice", "demo1234", "demo");
    auto t = m.screen->dangNhap();
    QTRY_VERIFY(dsMo(m.window));
    QListWidget* list = dsMo(m.window);
    mo_nhanh::LopHop::tren(&m.window)->findChild<QLineEdit*>("timCuaHang")->setText("HARBOUR");
    QCOMPARE(list->count(), 1);
    emit list->itemClicked(list->item(0));
    awaitTask(std::move(t));
    QVERIFY(m.session->daDangNhap());
    QCOMPARE(m.session->franchiseId(), std::optional<qint64>(3));
    QVERIFY(m.session->posNo().has_value());
    QCOMPARE(dev->last("/api/v1/devices/franchise")["body"]["franchise_id"], 3);
    // The picked store's database is the one in use, and it carries the store's mark.
    QVERIFY(awaitTask(app::db()->duongDan()).endsWith(app_db::tenTepCsdl(1, 3)));
    QCOMPARE(awaitTask(app::db()->getSetting("pham_vi.quan")), std::optional<QString>(AppDb::dauChuQuan(1, 3)));
  }

  void offlineRules() {
    MayBan m;
    m.moi();
    m.dien("  cashier ", "demo1234", " DEMO ");
    awaitTask(m.screen->dangNhap());
    QVERIFY(m.session->daDangNhap());
    QCOMPARE(m.session->maChuoi(), std::optional<QString>("demo"));
    QCOMPARE(m.session->tenDangNhap(), std::optional<QString>("cashier"));
    m.session->khoaMay();
    diemTatMang();

    // Another user.
    m.moi();
    m.dien("manager", "demo1234", "demo");
    awaitTask(m.screen->dangNhap());
    QCOMPARE(m.screen->loi()->ma(), QString("OFFLINE_OTHER_USER"));
    QVERIFY(m.loiHien("loiGoiY").contains("\"cashier\""));
    QVERIFY(m.matKhau().isEmpty());

    // Wrong password: the field is emptied and the error mark is shown.
    m.dien("cashier", "nope", "demo");
    awaitTask(m.screen->dangNhap());
    QCOMPARE(m.screen->loi()->ma(), QString("INVALID_CREDENTIALS"));
    QCOMPARE(m.loiHien("loiThongBao"), QString("Wrong password."));
    QVERIFY(m.screen->findChild<QLabel*>("iconLoi"));
    QVERIFY(m.matKhau().isEmpty());

    // Same user in other case and blanks, right password: offline sign-in.
    m.dien(" CASHIER", "demo1234", "demo");
    awaitTask(m.screen->dangNhap());
    QVERIFY(m.session->daDangNhap());
    QVERIFY(m.session->offline());
    QCOMPARE(m.session->franchiseId(), std::optional<qint64>(1));
    m.session->khoaMay();

    // Exactly 7 days later the window is closed.
    m.now = *m.session->mkBamLuc() + 7 * kDay;
    m.moi();
    m.dien("cashier", "demo1234", "demo");
    awaitTask(m.screen->dangNhap());
    QCOMPARE(m.screen->loi()->ma(), QString("OFFLINE_EXPIRED"));
    QCOMPARE(m.loiHien("loiThongBao"),
             QString("This device has not connected to the system for 7 days — sign-in is blocked."));
    const QString at = QDateTime::fromMSecsSinceEpoch(*m.session->mkBamLuc()).toString("dd/MM/yyyy HH:mm");
    QVERIFY(m.loiHien("loiGoiY").contains("(" + at + ")"));
    QVERIFY(!m.session->daDangNhap());
  }

  void offlineNeverSignedIn() {
    MayBan m;
    diemTatMang();
    m.moi();
    m.dien("cashier", "demo1234", "demo");
    awaitTask(m.screen->dangNhap());
    QVERIFY(m.screen->loi()->choPhepMoOffline());
    QCOMPARE(m.loiHien("loiGoiY"), QString("This device has never signed in successfully, so there is no stored "
                                           "password to open it while offline."));
    QVERIFY(!m.session->daDangNhap());
  }

  void offlineSlowsDownWrongPasswords() {
    MayBan m;
    m.moi();
    m.dien("cashier", "demo1234", "demo");
    awaitTask(m.screen->dangNhap());
    m.session->khoaMay();
    diemTatMang();
    m.moi();
    for (int i = 0; i < ChanSai::kMienPhi; ++i) {
      m.dien("cashier", "wrong", "demo");
      awaitTask(m.screen->dangNhap());
      QCOMPARE(m.screen->loi()->ma(), QString("INVALID_CREDENTIALS"));
    }
    // Now even the right password waits.
    m.dien("cashier", "demo1234", "demo");
    awaitTask(m.screen->dangNhap());
    QCOMPARE(m.screen->loi()->ma(), QString("TOO_MANY_TRIES"));
    QCOMPARE(m.loiHien("loiGoiY"), QString("Wait 30 seconds, then try again."));
    QVERIFY(!m.session->daDangNhap());
    m.now += ChanSai::kChoDauMs;
    m.dien("cashier", "demo1234", "demo");
    awaitTask(m.screen->dangNhap());
    QVERIFY(m.session->daDangNhap());
    QCOMPARE(m.chan.soLanSai(), 0);
  }

  void requiredUpdateBlocksSignIn() {
    const std::string dl = dev->url().toStdString() + "/dl/pos-99.exe";
    batBuoc99(dl, std::string(64, 'a'));
    dev->fault({{"path", "/dl/*"}, {"mode", "slow"}, {"delay_ms", 400}});
    MayBan m;
    QTemporaryDir dir;
    TuCapNhat updater(m.client.get(), dir.path(), [] {});
    updater.cho = [](int) -> QCoro::Task<> { co_return; };
    updater.chayTrinhCai = [](QString) { return false; };
    m.screen = new LoginScreen(*m.session, *m.api, *m.prefs, &updater, m.chan, &m.window, {}, [] {});
    vpCuaSo(m.window, QSize(1280, 900));
    m.screen->resize(1280, 900);
    QTRY_VERIFY(m.screen->dangCaiBatBuoc());
    QCOMPARE(m.loiHien("capNhatBatBuoc"), QString("This update is required. The POS installs it now and opens again by itself."));
    QVERIFY(!m.screen->findChild<QPushButton*>("nutDangNhap")->isEnabled());
    QVERIFY(m.screen->findChild<QPushButton*>("nutDeSau")->isHidden());
    m.dien("cashier", "demo1234", "demo");
    awaitTask(m.screen->dangNhap());
    QVERIFY(dev->last("/api/v1/auth/login").is_null());
    // A failed download gives the sign-in back.
    QTRY_VERIFY_WITH_TIMEOUT(m.screen->loi() && m.screen->loi()->ma() == "UPDATE_FAILED", 30000);
    QVERIFY(!m.screen->dangCaiBatBuoc());
    // The box says the cashier tries it again, and what failed: the download, not an installation.
    QCOMPARE(m.loiHien("capNhatBatBuoc"),
             NgonNgu::dich("This update is required. It could not be downloaded: press Update now to try again."));
    QCOMPARE(m.loiHien("loiThongBao"), NgonNgu::dich("The update could not be downloaded."));
    QVERIFY(m.screen->findChild<QPushButton*>("nutDangNhap")->isEnabled());
    delete m.screen.data();
  }

  // A start after a hand-off of a required version that did not install (the installer ran
  // and the program is still the old one): the screen says so, the cashier can sign in, and
  // nothing is handed off again by itself; "Update now" hands it off again.
  void requiredUpdateThatDidNotInstallLetsTheCashierSell_data() {
    QTest::addColumn<QString>("lang");
    QTest::newRow("en") << "en";
    QTest::newRow("vi") << "vi";
  }
  void requiredUpdateThatDidNotInstallLetsTheCashierSell() {
    QFETCH(QString, lang);
    FakeUpdateServer srv;
    QByteArray body(5000, 'x');
    srv.route("/files/setup").body = body;
    batBuoc99(srv.url("/files/setup").toStdString(), sha(body).toStdString(), body.size());
    MayBan m;
    awaitTask(NgonNgu::doi(lang, *m.prefs));
    qApp->setPalette(PosApp::buildPalette());
    qApp->setStyleSheet(PosApp::buildStyleSheet());
    const auto veLai = qScopeGuard([&m] {
      qApp->setStyleSheet(QString());
      awaitTask(NgonNgu::doi("en", *m.prefs));
    });
    QTemporaryDir dir;
    int giao = 0, thoat = 0;
    auto updater = [&] {
      auto u = std::make_unique<TuCapNhat>(m.client.get(), dir.path(), [&thoat] { ++thoat; });
      u->cho = [](int) -> QCoro::Task<> { co_return; };
      u->chayTrinhCai = [&giao](QString) {
        ++giao;
        return true;  // "started", as the Linux hand-off always is
      };
      return u;
    };
    // The first start hands the required version off by itself and quits.
    auto u1 = updater();
    m.screen = new LoginScreen(*m.session, *m.api, *m.prefs, u1.get(), m.chan, &m.window, {}, [] {});
    vpCuaSo(m.window, QSize(1280, 900));
    QTRY_COMPARE_WITH_TIMEOUT(giao, 1, 20000);
    QCOMPARE(thoat, 1);
    delete m.screen.data();
    u1.reset();
    // The next start finds itself still older than that version.
    auto u2 = updater();
    QCOMPARE(u2->banGiaoChuaCai(), std::optional<QString>("99.0.0"));
    m.screen = new LoginScreen(*m.session, *m.api, *m.prefs, u2.get(), m.chan, &m.window, {}, [] {});
    vpCuaSo(m.window, QSize(1920, 1080));
    m.screen->resize(1920, 1080);
    m.screen->show();
    QTRY_VERIFY(m.screen->banMoi());
    QVERIFY(m.screen->loi());
    QCOMPARE(m.screen->loi()->ma(), QString("UPDATE_FAILED"));
    QCOMPARE(m.loiHien("loiThongBao"), NgonNgu::dich("The update could not be installed."));
    QVERIFY(m.loiHien("loiGoiY").contains("99.0.0"));
    QVERIFY(m.loiHien("loiGoiY").contains("6.2.125"));
    QVERIFY(!m.screen->dangCaiBatBuoc());
    QCOMPARE(m.loiHien("capNhatBatBuoc"),
             NgonNgu::dich("This update is required. It could not be installed: press Update now to try again."));
    QVERIFY(m.screen->findChild<QPushButton*>("nutDangNhap")->isEnabled());
    auto* nut = m.screen->findChild<QPushButton*>("nutCapNhat");
    QVERIFY(nut->isVisibleTo(m.screen));
    // The version is downloaded in the background, and nothing hands it off.
    QTRY_COMPARE_WITH_TIMEOUT(u2->tienDo.value(), 100, 20000);
    QApplication::processEvents();
    QCOMPARE(giao, 1);
    QCOMPARE(thoat, 1);
    vpChoYen(m.screen);
    for (const char* o : {"oLoi", "oCapNhat"}) {
      QWidget* hop = m.screen->findChild<QWidget*>(o);
      QVERIFY2(vpBiCat(hop).isEmpty(), qPrintable(vpBiCat(hop).join('\n')));
    }
    QVERIFY(m.window.grab().save(vpThuMucAnh() + "/cap_nhat_khong_cai-" + lang + ".png"));
    // The cashier signs in on this version.
    m.dien("cashier", "demo1234", "demo");
    awaitTask(m.screen->dangNhap());
    QVERIFY(m.session->daDangNhap());
    m.session->khoaMay();
    // "Update now" hands it off again.
    nut->click();
    QTRY_COMPARE(giao, 2);
    QCOMPARE(thoat, 2);
    delete m.screen.data();
  }

  // A hand-off that did not install is told once, of that hand-off only: at the next start
  // while the feed offers that version again (or cannot say), never at a later start; once
  // the feed offers no newer version, or another one, or another version was installed since,
  // nothing is said and the record goes. A required version told so is not handed off again
  // by itself; another required version is.
  void aHandOffThatDidNotInstallIsToldOnce_data() {
    QTest::addColumn<QString>("kiLuc");    // the hand-off record the start finds
    QTest::addColumn<QString>("nguon1");   // the feed at the first start: "same", "none", "other", "down"
    QTest::addColumn<bool>("batBuoc");
    QTest::addColumn<QString>("goiY1");    // the failure's hint at the first start ("": no box)
    QTest::addColumn<int>("giao1");        // hand-offs by itself at the first start
    const QString dang = QString::fromUtf8(build_settings::kAppVersion);
    const QString lai = "Version 99.0.0 was handed to the installer, but this POS is still version {1}. You can sell on this version; press Update now to try the installation again, or call support.";
    const QString hoTro = "Version 99.0.0 was handed to the installer, but this POS is still version {1}. You can sell on this version; call support if it should have been installed.";
    QTest::newRow("offered again, required") << "99.0.0\n" + dang << "same" << true << lai << 0;
    QTest::newRow("offered again, optional") << "99.0.0\n" + dang << "same" << false << lai << 0;
    QTest::newRow("record of an earlier build") << QString("99.0.0") << "same" << true << lai << 0;
    QTest::newRow("feed unreachable") << "99.0.0\n" + dang << "down" << true << hoTro << 0;
    QTest::newRow("no longer offered") << "99.0.0\n" + dang << "none" << true << QString() << 0;
    QTest::newRow("another version offered") << "99.0.0\n" + dang << "other" << true << QString() << 1;
    QTest::newRow("another version installed since") << QString("99.0.0\n6.0.0") << "same" << true << QString() << 1;
  }
  void aHandOffThatDidNotInstallIsToldOnce() {
    QFETCH(QString, kiLuc);
    QFETCH(QString, nguon1);
    QFETCH(bool, batBuoc);
    QFETCH(QString, goiY1);
    QFETCH(int, giao1);
    const QString dang = QString::fromUtf8(build_settings::kAppVersion);
    goiY1.replace("{1}", dang);
    FakeUpdateServer srv;
    const QByteArray body(3000, 'y');
    srv.route("/files/setup").body = body;
    const auto nguon = [&](const QString& cach) {
      dev->clearFaults();
      if (cach == "down") {
        dev->drop("/api/v1/app-version");
        return;
      }
      const std::string ban = cach == "same" ? "99.0.0" : cach == "other" ? "99.1.0" : dang.toStdString();
      banTrenMay(ban, srv.url("/files/setup").toStdString(), sha(body).toStdString(), body.size(), batBuoc ? ban : std::string("1.0.0"));
    };
    MayBan m;
    QTemporaryDir dir;
    int giao = 0;
    auto updater = [&] {
      auto u = std::make_unique<TuCapNhat>(m.client.get(), dir.path(), [] {});
      u->cho = [](int) -> QCoro::Task<> { co_return; };
      u->chayTrinhCai = [&giao](QString) {
        ++giao;
        return true;
      };
      return u;
    };
    const auto ghi = [](const QString& file, const QString& text) {
      QFile f(file);
      return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) == text.toUtf8().size();
    };
    auto u1 = updater();
    QVERIFY(QDir().mkpath(dir.path()));
    QVERIFY(ghi(u1->tepBanGiao(), kiLuc));
    nguon(nguon1);
    const int hoi = int(dev->requestsTo("/api/v1/app-version").size());
    m.screen = new LoginScreen(*m.session, *m.api, *m.prefs, u1.get(), m.chan, &m.window, {}, [] {});
    vpCuaSo(m.window, QSize(1280, 900));
    // The feed was read and what follows from it done: the box, the offer, the record gone.
    if (!goiY1.isEmpty()) {
      QTRY_VERIFY(m.screen->loi());
      QCOMPARE(m.screen->loi()->ma(), QString("UPDATE_FAILED"));
      QCOMPARE(m.loiHien("loiThongBao"), NgonNgu::dich("The update could not be installed."));
      QCOMPARE(m.loiHien("loiGoiY"), goiY1);
      QVERIFY(QFileInfo::exists(u1->tepBanGiao()));
    } else {
      QTRY_VERIFY(!QFileInfo::exists(u1->tepBanGiao()) && (nguon1 == "none" || m.screen->banMoi()));
      QVERIFY(!m.screen->loi() || m.screen->loi()->ma() != "UPDATE_FAILED");
    }
    if (nguon1 == "same" || nguon1 == "other") {
      QTRY_VERIFY(m.screen->banMoi());
      if (giao1 > 0) {
        QTRY_COMPARE_WITH_TIMEOUT(giao, giao1, 20000);
      } else {
        // Downloaded in the background; nothing is handed off by itself.
        QTRY_COMPARE_WITH_TIMEOUT(u1->tienDo.value(), 100, 20000);
        QApplication::processEvents();
        QCOMPARE(giao, 0);
        if (batBuoc)
          QCOMPARE(m.loiHien("capNhatBatBuoc"),
                   NgonNgu::dich("This update is required. It could not be installed: press Update now to try again."));
      }
    }
    // The feed read once (a dropped connection is tried again by the client itself).
    if (nguon1 != "down") QCOMPARE(int(dev->requestsTo("/api/v1/app-version").size()), hoi + 1);
    if (goiY1.isEmpty()) {
      delete m.screen.data();
      return;
    }
    // The next sign-in screen (after a sign-out, or the next start) with the feed offering that
    // version: nothing more is said, and the required version still waits for "Update now".
    delete m.screen.data();
    u1.reset();
    auto u2 = updater();
    QCOMPARE(u2->banGiaoChuaCai(), std::optional<QString>("99.0.0"));
    nguon("same");
    m.screen = new LoginScreen(*m.session, *m.api, *m.prefs, u2.get(), m.chan, &m.window, {}, [] {});
    QTRY_VERIFY(m.screen->banMoi());
    QVERIFY(!m.screen->loi());
    QTRY_COMPARE_WITH_TIMEOUT(u2->tienDo.value(), 100, 20000);
    QApplication::processEvents();
    QVERIFY(!m.screen->loi());
    QCOMPARE(giao, 0);
    if (batBuoc) {
      QVERIFY(!m.screen->dangCaiBatBuoc());
      QCOMPARE(m.loiHien("capNhatBatBuoc"),
               NgonNgu::dich("This update is required. It could not be installed: press Update now to try again."));
    }
    delete m.screen.data();
  }

  // A required version whose file does not match its checksum is told as that, neither as a
  // failed download nor as a failed installation, in both languages; nothing is handed off.
  void aChecksumFailureIsToldAsWhatItIs_data() {
    QTest::addColumn<QString>("lang");
    QTest::newRow("en") << "en";
    QTest::newRow("vi") << "vi";
  }
  void aChecksumFailureIsToldAsWhatItIs() {
    QFETCH(QString, lang);
    FakeUpdateServer srv;
    srv.route("/files/setup").body = QByteArray(4000, 'z');
    batBuoc99(srv.url("/files/setup").toStdString(), sha(QByteArray(4000, 'w')).toStdString(), 4000);
    MayBan m;
    awaitTask(NgonNgu::doi(lang, *m.prefs));
    const auto veLai = qScopeGuard([&m] { awaitTask(NgonNgu::doi("en", *m.prefs)); });
    QTemporaryDir dir;
    int giao = 0;
    TuCapNhat updater(m.client.get(), dir.path(), [] {});
    updater.cho = [](int) -> QCoro::Task<> { co_return; };
    updater.chayTrinhCai = [&giao](QString) { return ++giao > 0; };
    m.screen = new LoginScreen(*m.session, *m.api, *m.prefs, &updater, m.chan, &m.window, {}, [] {});
    vpCuaSo(m.window, QSize(1280, 900));
    m.screen->resize(1280, 900);
    QTRY_VERIFY_WITH_TIMEOUT(m.screen->loi() && m.screen->loi()->ma() == "UPDATE_FAILED", 20000);
    QCOMPARE(updater.loiTai(), TuCapNhat::LoiTai::saiBam);
    QCOMPARE(m.loiHien("loiThongBao"), NgonNgu::dich("The downloaded update did not match its checksum."));
    const QString goiY = "The file the server offers is not version 99.0.0 as published, so nothing was installed. Report it to support; you can keep working on this version meanwhile.";
    if (lang == "en") QCOMPARE(m.loiHien("loiGoiY"), goiY);
    else QVERIFY(m.loiHien("loiGoiY").contains("99.0.0") && m.loiHien("loiGoiY") != goiY);
    QCOMPARE(m.loiHien("capNhatBatBuoc"),
             NgonNgu::dich("This update is required. Its file did not match its checksum: press Update now to try again, or call support."));
    if (lang == "vi") QVERIFY(m.loiHien("loiThongBao") != "The downloaded update did not match its checksum.");
    QCOMPARE(giao, 0);
    QVERIFY(!QFileInfo::exists(updater.tepBanGiao()));
    QVERIFY(m.screen->findChild<QPushButton*>("nutDangNhap")->isEnabled());
    vpChoYen(m.screen);
    for (const char* o : {"oLoi", "oCapNhat"}) {
      QWidget* hop = m.screen->findChild<QWidget*>(o);
      QVERIFY2(vpBiCat(hop).isEmpty(), qPrintable(vpBiCat(hop).join('\n')));
    }
    QVERIFY(m.window.grab().save(vpThuMucAnh() + "/cap_nhat_sai_bam-" + lang + ".png"));
    delete m.screen.data();
  }

  // A required version that this terminal's disk refuses (a file-size limit plays the full
  // disk) is told in the disk's words, in both languages, neither as a network failure nor as a
  // failed installation: tried once, its part removed, the sign-in given back; once the disk
  // takes writes, "Update now" downloads it whole and hands it off.
  void aDiskThatRefusesARequiredUpdateIsToldInItsWords_data() {
    QTest::addColumn<QString>("lang");
    QTest::newRow("en") << "en";
    QTest::newRow("vi") << "vi";
  }
  void aDiskThatRefusesARequiredUpdateIsToldInItsWords() {
    QFETCH(QString, lang);
    FakeUpdateServer srv;
    QByteArray body(64 * 1024, 'u');
    srv.route("/files/setup").body = body;
    batBuoc99(srv.url("/files/setup").toStdString(), sha(body).toStdString(), body.size());
    MayBan m;
    awaitTask(NgonNgu::doi(lang, *m.prefs));
    const auto veLai = qScopeGuard([&m] { awaitTask(NgonNgu::doi("en", *m.prefs)); });
    QTemporaryDir dir;
    int giao = 0;
    TuCapNhat updater(m.client.get(), dir.path(), [] {});
    updater.cho = [](int) -> QCoro::Task<> { co_return; };
    updater.chayTrinhCai = [&giao](QString) { return ++giao > 0; };
    {
      const GioiHanTep full(20000);
      m.screen = new LoginScreen(*m.session, *m.api, *m.prefs, &updater, m.chan, &m.window, {}, [] {});
      vpCuaSo(m.window, QSize(1280, 900));
      m.screen->resize(1280, 900);
      QTRY_VERIFY_WITH_TIMEOUT(m.screen->loi() && m.screen->loi()->ma() == "UPDATE_FAILED", 20000);
    }
    QCOMPARE(updater.loiDia(), std::optional<bool>(true));
    QCOMPARE(m.loiHien("loiThongBao"), NgonNgu::dich("The disk of this terminal is full."));
    QCOMPARE(m.loiHien("loiGoiY"),
             NgonNgu::dich("The update could not be written on this terminal, and the part already written was removed. Free space on the disk or call support, then press Update again. You can keep working on this version meanwhile."));
    QCOMPARE(m.loiHien("capNhatBatBuoc"),
             NgonNgu::dich("This update is required. The disk of this terminal refused it: press Update now to try again."));
    if (lang == "vi") QVERIFY(m.loiHien("loiThongBao") != "The disk of this terminal is full.");
    QCOMPARE(srv.requestsFor("/files/setup").size(), 1);
    QVERIFY(!QFileInfo::exists(updater.tepCaiDat("99.0.0") + ".part"));
    QCOMPARE(giao, 0);
    QVERIFY(m.screen->findChild<QPushButton*>("nutDangNhap")->isEnabled());
    vpChoYen(m.screen);
    for (const char* o : {"oLoi", "oCapNhat"}) {
      QWidget* hop = m.screen->findChild<QWidget*>(o);
      QVERIFY2(vpBiCat(hop).isEmpty(), qPrintable(vpBiCat(hop).join('\n')));
    }
    QVERIFY(m.window.grab().save(vpThuMucAnh() + "/cap_nhat_day_dia-" + lang + ".png"));

    m.screen->findChild<QPushButton*>("nutCapNhat")->click();
    QTRY_COMPARE_WITH_TIMEOUT(giao, 1, 20000);
    QCOMPARE(readFile(updater.tepCaiDat("99.0.0")), body);
    QCOMPARE(updater.loiDia(), std::nullopt);
    delete m.screen.data();
  }

  // The sign-in screen that follows the end of a session says why, above the fields, in the
  // language in force; a start says nothing; the words go once a sign-in starts, and a session
  // signed in since leaves nothing to say.
  void whyTheSignInScreenCameBack_data() {
    QTest::addColumn<int>("viSao");  // -1: a start
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("loi");
    const QString tuChoi = "Your session has ended; sign in again. The table's items are kept.";
    QTest::newRow("refused token") << int(Session::HetPhien::tuChoi) << "en" << tuChoi;
    QTest::newRow("refused token, vi") << int(Session::HetPhien::tuChoi) << "vi" << tuChoi;
    QTest::newRow("signed out") << int(Session::HetPhien::dangXuat) << "en"
                                << "You signed out; sign in to go on. The table's items are kept.";
    QTest::newRow("session closed, vi") << int(Session::HetPhien::ketCa) << "vi"
                                        << "The session was closed; sign in to start a new one. The open tables are kept.";
    QTest::newRow("a start") << -1 << "en" << QString();
  }
  void whyTheSignInScreenCameBack() {
    QFETCH(int, viSao);
    QFETCH(QString, lang);
    QFETCH(QString, loi);
    MayBan m;
    awaitTask(NgonNgu::doi(lang, *m.prefs));
    const auto veLai = qScopeGuard([&m] { awaitTask(NgonNgu::doi("en", *m.prefs)); });
    m.session->setDaDangNhap(true);
    if (viSao >= 0) m.session->khoaMay(Session::HetPhien(viSao));
    else m.session->khoaMay();
    m.moi();
    QWidget* hop = m.screen->findChild<QWidget*>("oPhien");
    QVERIFY(hop);
    QCOMPARE(hop->isVisible(), !loi.isEmpty());
    QCOMPARE(m.screen->viSaoHetPhien(), loi.isEmpty() ? QString() : NgonNgu::dich(loi));
    if (lang == "vi" && !loi.isEmpty()) QVERIFY(NgonNgu::dich(loi) != loi);
    if (loi.isEmpty()) return;
    vpChoYen(m.screen);
    QVERIFY2(vpBiCat(hop).isEmpty(), qPrintable(vpBiCat(hop).join('\n')));
    QVERIFY(m.window.grab().save(vpThuMucAnh() + QString("/dang_nhap_het_phien-%1-%2.png").arg(viSao).arg(lang)));
    // A sign-in starts (here it is refused): the words have been read.
    m.dien("cashier", "wrong", "demo");
    awaitTask(m.screen->dangNhap());
    QVERIFY(m.screen->loi());
    QVERIFY(!hop->isVisible());
    QCOMPARE(m.screen->viSaoHetPhien(), QString());
    // Signed in, then a plain start of the screen: nothing to say.
    m.session->khoaMay(Session::HetPhien(viSao));
    m.dien("cashier", "demo1234", "demo");
    awaitTask(m.screen->dangNhap());
    QVERIFY(m.session->daDangNhap());
    QCOMPARE(m.session->viSaoHetPhien(), std::nullopt);
  }

  // The sign-in's first focus: the password when a user name is filled in from the last
  // sign-in, else the user name.
  // A server address the preferences cannot store (no file may grow) is not taken: the dialog
  // says so in words and the address in force stays; once the disk takes writes it is taken.
  void serverAddressNotStoredKeepsTheOld() {
    MayBan m;
    m.moi();
    const QString truoc = Config::baseUrl();
    const QString moi = QStringLiteral("http://192.0.2.9:8080");
    auto doi = [&] {
      m.screen->findChild<QPushButton*>("mayChu")->click();
      QDialog* hop = nullptr;
      QTRY_VERIFY((hop = m.screen->findChild<QDialog*>("hopMayChu")));
      hop->findChild<QLineEdit*>("diaChi")->setText(moi);
      hop->findChild<QPushButton*>("nutLuu")->click();
    };
    auto nhan = [&]() -> QLabel* { return m.window.findChild<QLabel*>("noiDung"); };
    auto dong = [&] {
      nhan()->parentWidget()->findChild<QPushButton*>("nutDongHop")->click();
      QTRY_VERIFY(!nhan());
    };
    {
      const GioiHanTep full(0);
      doi();
      QTRY_VERIFY(nhan());
    }
    QCOMPARE(nhan()->text(), "The disk of this terminal is full.\nThe server address was not saved. The POS still points at:\n" + truoc);
    QCOMPARE(nhan()->parentWidget()->findChild<QLabel*>("title")->text(), QString("Server not changed"));
    QCOMPARE(Config::baseUrl(), truoc);
    dong();
    doi();
    QTRY_VERIFY(nhan());
    QCOMPARE(nhan()->parentWidget()->findChild<QLabel*>("title")->text(), QString("Server changed"));
    QVERIFY(nhan()->text().contains(moi));
    QCOMPARE(Config::baseUrl(), moi);
    dong();
  }

  void firstFocus() {
    MayBan m;
    m.moi();
    QTRY_VERIFY(m.screen->findChild<QLineEdit*>("user")->hasFocus());
    awaitTask(m.session->luuTenDangNhap("cashier"));
    m.moi();
    QCOMPARE(m.screen->findChild<QLineEdit*>("user")->text(), QString("cashier"));
    QTRY_VERIFY(m.screen->findChild<QLineEdit*>("matKhau")->hasFocus());
  }

  // The update box reads on its light card whatever palette the sales screens use: the notes
  // and the progress in the card's dark text, light buttons ("Update now" in the sign-in blue);
  // the error box has no empty line between its message and its hint.
  void updateBoxAndErrorBoxRead() {
    // A label's text height at its width, measured apart from the label.
    const auto caoChu = [](QLabel* l) {
      l->ensurePolished();
      return l->fontMetrics().boundingRect(QRect(0, 0, l->contentsRect().width(), 100000), int(Qt::TextWordWrap), l->text()).height();
    };
    FakeUpdateServer srv;
    srv.route("/files/setup").status = 404;  // every try fails at once: the download ends
    dev->fault({{"path", "/api/v1/app-version"},
                {"mode", "reply"},
                {"status", 200},
                {"body",
                 {{"success", true},
                  {"data",
                   {{"version", "99.0.0"},
                    {"url", srv.url("/files/setup").toStdString()},
                    {"sha256", std::string(64, 'a')},
                    {"notes", "Faster table map and printer fixes. Install before the shift starts."}}}}}});
    // The sales screens' dark palette in force (white text), as after a sign-out.
    PosMau::dat(BoMau::toi());
    qApp->setPalette(PosApp::buildPalette());
    qApp->setStyleSheet(PosApp::buildStyleSheet());
    MayBan m;
    QTemporaryDir dir;
    TuCapNhat updater(m.client.get(), dir.path(), [] {});
    updater.cho = [](int) -> QCoro::Task<> { co_return; };
    m.screen = new LoginScreen(*m.session, *m.api, *m.prefs, &updater, m.chan, &m.window, {}, [] {});
    vpCuaSo(m.window, QSize(1280, 900));
    m.screen->resize(1280, 900);
    QTRY_VERIFY(m.screen->banMoi());
    QTRY_COMPARE(srv.requestsFor("/files/setup").size(), 8);  // the background download gave up
    QTRY_COMPARE(updater.tienDo.value(), -1);
    QApplication::processEvents();
    const auto doSang = [](const QColor& c) { return 0.299 * c.redF() + 0.587 * c.greenF() + 0.114 * c.blueF(); };
    auto* ghiChu = m.screen->findChild<QLabel*>("capNhatGhiChu");
    ghiChu->ensurePolished();
    vpChoYen(m.screen);
    QVERIFY2(ghiChu->height() >= caoChu(ghiChu), qPrintable(QString("%1 of %2").arg(ghiChu->height()).arg(caoChu(ghiChu))));
    QVERIFY(doSang(ghiChu->palette().color(QPalette::WindowText)) < 0.4);
    // The buttons' own fill, read from their pictures: light glass and blue, never dark.
    for (const char* ten : {"nutDeSau", "nutCapNhat"}) {
      auto* b = m.screen->findChild<QPushButton*>(ten);
      const QImage anh = b->grab().toImage();
      const QColor giua = anh.pixelColor(4 * anh.width() / 5, anh.height() / 4);
      QVERIFY2(ten == std::string("nutDeSau") ? doSang(giua) > 0.7 : giua.blue() > 180 && giua.red() < 120,
               qPrintable(QString("%1: %2").arg(ten, giua.name())));
    }
    m.screen->findChild<QPushButton*>("nutCapNhat")->click();
    auto* chu = m.screen->findChild<QLabel*>("chuTienDo");
    QVERIFY(chu->isVisible());
    QVERIFY(chu->text().startsWith("Downloading"));
    vpChoYen(m.screen);
    QVERIFY2(ghiChu->height() >= caoChu(ghiChu), qPrintable(QString("%1 of %2").arg(ghiChu->height()).arg(caoChu(ghiChu))));
    chu->ensurePolished();
    QVERIFY(doSang(chu->palette().color(QPalette::WindowText)) < 0.4);
    QTRY_VERIFY(m.screen->loi() && m.screen->loi()->ma() == "UPDATE_FAILED");  // the download is over
    delete m.screen.data();
    qApp->setStyleSheet(QString());
    qApp->setPalette(QPalette());

    // A long hint, then a short one: the message and the hint stay close.
    MayBan e;
    e.moi();
    e.dien("cashier", "demo1234", "demo");
    awaitTask(e.screen->dangNhap());
    e.session->khoaMay();
    awaitTask(Config::dat("http://127.0.0.1:1", QString()));
    e.moi();
    e.dien("cashier", "wrong", "demo");
    awaitTask(e.screen->dangNhap());
    for (int i = 1; i < ChanSai::kMienPhi; ++i) {
      e.dien("cashier", "wrong", "demo");
      awaitTask(e.screen->dangNhap());
    }
    e.dien("cashier", "wrong", "demo");
    awaitTask(e.screen->dangNhap());
    QCOMPARE(e.screen->loi()->ma(), QString("TOO_MANY_TRIES"));
    QApplication::processEvents();
    auto* thongBao = e.screen->findChild<QLabel*>("loiThongBao");
    auto* goiY = e.screen->findChild<QLabel*>("loiGoiY");
    // Each as high as its own text at its width, measured apart from the label.
    vpChoYen(e.screen);
    QVERIFY(goiY->y() - (thongBao->y() + thongBao->height()) <= 12);
    QVERIFY2(thongBao->height() <= caoChu(thongBao) + 4, qPrintable(QString("%1 of %2").arg(thongBao->height()).arg(caoChu(thongBao))));
    QVERIFY2(goiY->height() <= caoChu(goiY) + 4, qPrintable(QString("%1 of %2").arg(goiY->height()).arg(caoChu(goiY))));
  }

  // In Vietnamese a refused sign-in shows the system's hint in Vietnamese, and follows a
  // switch back to English; the back end's own message is shown as it comes.
  void refusalHintFollowsTheLanguage() {
    MayBan m;
    awaitTask(NgonNgu::doi("vi", *m.prefs));
    m.moi();
    m.dien("cashier", "demo1234", "no-such-chain");
    awaitTask(m.screen->dangNhap());
    QVERIFY(m.screen->loi());
    QCOMPARE(m.screen->loi()->ma(), QString("CHAIN_NOT_FOUND"));
    QCOMPARE(m.loiHien("loiGoiY"), NgonNgu::tuDien().value("Check the chain code with your manager."));
    QVERIFY(m.loiHien("loiGoiY") != "Check the chain code with your manager.");
    QCOMPARE(m.loiHien("loiThongBao"), m.screen->loi()->thongBao());
    awaitTask(NgonNgu::doi("en", *m.prefs));
    QCOMPARE(m.loiHien("loiGoiY"), QString("Check the chain code with your manager."));
  }

  // A check made in English is redrawn in Vietnamese after a switch.
  void inputCheckFollowsTheLanguage() {
    MayBan m;
    m.moi();
    m.dien("cashier", "", "demo");
    awaitTask(m.screen->dangNhap());
    QCOMPARE(m.loiHien("loiThongBao"), QString("Password is empty."));
    awaitTask(NgonNgu::doi("vi", *m.prefs));
    QCOMPARE(m.loiHien("loiThongBao"), NgonNgu::tuDien().value("Password is empty."));
    QVERIFY(m.loiHien("loiThongBao") != "Password is empty.");
    awaitTask(NgonNgu::doi("en", *m.prefs));
  }

  // The page's look: top margin by size, the button's text, the language buttons' spacing and
  // the version pill's shadow.
  void pageLook() {
    MayBan m;
    m.moi();
    const auto label = [&](const std::function<bool(const QString&)>& is) -> QLabel* {
      for (QLabel* l : m.screen->findChildren<QLabel*>())
        if (is(l->text())) return l;
      return nullptr;
    };
    QLabel* line = label([](const QString& t) { return t == "Restaurant & hotel chain management system"; });
    QVERIFY(line);
    QCOMPARE(line->parentWidget()->layout()->contentsMargins().top(), 40);
    m.screen->resize(1280, 700);
    QTRY_COMPARE(line->parentWidget()->layout()->contentsMargins().top(), 18);
    QCOMPARE(line->parentWidget()->layout()->contentsMargins().bottom(), 18);
    auto* nut = m.screen->findChild<QPushButton*>("nutDangNhap");
    nut->ensurePolished();
    QCOMPARE(nut->font().pointSizeF(), 15.0);
    QVERIFY(nut->font().bold());
    for (const char* name : {"lang_vi", "lang_en"}) {
      auto* b = m.screen->findChild<QPushButton*>(name);
      b->ensurePolished();
      QCOMPARE(b->font().letterSpacingType(), QFont::AbsoluteSpacing);
      QCOMPARE(b->font().letterSpacing(), 0.5);
    }
    QLabel* pill = label([](const QString& t) { return t.startsWith("Version "); });
    QVERIFY(pill);
    QVERIFY(qobject_cast<QGraphicsDropShadowEffect*>(pill->graphicsEffect()));
  }

  void wrongOnlinePasswordClearsField() {
    MayBan m;
    m.moi();
    m.dien("cashier", "bad", "demo");
    awaitTask(m.screen->dangNhap());
    QCOMPARE(m.screen->loi()->ma(), QString("INVALID_CREDENTIALS"));
    QVERIFY(m.matKhau().isEmpty());
    QCOMPARE(m.screen->findChild<QLineEdit*>("user")->text(), QString("cashier"));
  }
};
VP_TEST(LoginScreenTest)

#include "login_screen_test.moc"
