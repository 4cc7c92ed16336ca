// The sign-in rules without widgets: against the development back end, with the dialogs, the store
// switch and the rebuild played by the test.
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "api/api_client.h"
#include "api/pos_api.h"
#include "db/app_db.h"
#include "dev_server_test.h"
#include "services/chan_sai.h"
#include "services/dang_nhap.h"
#include "services/session.h"
#include "gioi_han_tep.h"
#include "temp_app_data.h"
#include "test_registry.h"

namespace {

using Json = DevServerFixture::Json;
constexpr qint64 kDay = 24LL * 3600 * 1000;

QCoro::Task<std::optional<CuaHangChon>> chon(std::optional<CuaHangChon> c) { co_return c; }
// The store switch of the test: the store's own database in place of the one open.
QCoro::Task<> doiCsdl(std::shared_ptr<AppDb>& slot, qint64 b, qint64 f) {
  if (const std::shared_ptr<AppDb> old = std::exchange(slot, app_db::open(int(b), int(f)))) {
    auto closing = old->close();
    co_await closing;
  }
}
QCoro::Task<bool> traVe(bool v) { co_return v; }

QList<qint64> ids(const QList<CuaHangChon>& ds) {
  QList<qint64> out;
  for (const CuaHangChon& c : ds) out << c.id;
  return out;
}

std::optional<CuaHangChon> theoTen(const QList<CuaHangChon>& ds, const QString& part) {
  for (const CuaHangChon& c : ds)
    if (c.ten.contains(part)) return c;
  return std::nullopt;
}

// One terminal: its preferences, session, client and slow-down, and what its screen and app
// shell do when the rules ask (each recorded).
struct May {
  QTemporaryDir dir;
  qint64 now = QDateTime::currentMSecsSinceEpoch();
  PrefStore prefs{dir.path() + "/prefs.json"};
  Session session{prefs, [this] { return now; }};
  ApiClient client{[] {}, [this] { return session.token(); }};
  PosApi api{client};
  ChanSai chan{[this] { return now; }};

  bool shown = true;
  int rebuilds = 0;
  int batDau = 0;
  int csdlReads = 0;
  QList<std::pair<qint64, qint64>> switches;
  bool savedBeforeSwitch = false;
  std::shared_ptr<AppDb> db;
  // The store choice: what it was given, and the store it answers (by part of its name).
  QList<QList<CuaHangChon>> choices;
  std::optional<qint64> lanTruoc;
  QString choiceUser;
  QString choose;
  // The device store pick: what it was given, what it answers, and the session it saw.
  QList<QList<CuaHangChon>> picks;
  QString pick;
  bool savedBeforePick = false;

  DangNhap flow{session, api, chan, cong(), [this] { return now; }};

  DangNhap::Cong cong() {
    DangNhap::Cong c;
    c.conHien = [this] { return shown; };
    c.rebuild = [this] { ++rebuilds; };
    c.chonCuaHang = [this](QList<CuaHangChon> ds, std::optional<qint64> last, QString user) {
      choices << ds;
      lanTruoc = last;
      choiceUser = user;
      return chon(choose.isEmpty() ? std::nullopt : theoTen(ds, choose));
    };
    c.chonThietBi = [this](QList<CuaHangChon> ds) {
      picks << ds;
      savedBeforePick = session.token() && session.tenDangNhap() && session.maChuoi() && session.mkBamLuc() &&
                        !session.vaiTro().isEmpty();
      return chon(pick.isEmpty() ? std::nullopt : theoTen(ds, pick));
    };
    c.moCsdl = [this](qint64 b, qint64 f) {
      switches << std::pair(b, f);
      savedBeforeSwitch = session.token().has_value();
      return doiCsdl(db, b, f);
    };
    c.csdl = [this] {
      ++csdlReads;
      return db;
    };
    return c;
  }

  DangNhap::KetQua go(const QString& user, const QString& pw, const QString& chain) {
    return awaitTask(flow.dangNhap(user, pw, chain, [this] { ++batDau; }));
  }
  std::optional<QString> mark() { return awaitTask(db->getSetting("pham_vi.quan")); }
  ~May() {
    if (db) awaitTask(db->close());
  }
};

}  // namespace

class DangNhapTest : public DevServerTest {
  Q_OBJECT

  void unreachable() { awaitTask(Config::dat("http://127.0.0.1:1", QString())); }

 private slots:

  void inputChecks_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("pw");
    QTest::addColumn<QString>("chain");
    QTest::addColumn<bool>("custom");
    QTest::addColumn<QString>("code");  // empty: the request goes
    QTest::addColumn<QString>("message");
    QTest::newRow("empty password") << "cashier" << "" << "demo" << false << "EMPTY" << "Password is empty.";
    QTest::newRow("blank chain") << "cashier" << "x" << "   " << true << "EMPTY" << "Chain code is empty.";
    QTest::newRow("bad chain") << "cashier" << "x" << "a_b" << false << "BAD_CHAIN"
                               << "The chain code may only contain a-z, 0-9 and \"-\" (3 to 20 characters).";
    QTest::newRow("short chain") << "cashier" << "x" << "ab" << false << "BAD_CHAIN"
                                 << "The chain code may only contain a-z, 0-9 and \"-\" (3 to 20 characters).";
    QTest::newRow("one letter, custom server") << "cashier" << "x" << "Q" << true << "" << "";
    QTest::newRow("empty user name") << "" << "demo1234" << "demo" << true << "" << "";
  }
  void inputChecks() {
    QFETCH(QString, user);
    QFETCH(QString, pw);
    QFETCH(QString, chain);
    QFETCH(bool, custom);
    QFETCH(QString, code);
    QFETCH(QString, message);
    if (!custom) awaitTask(Config::dat(QString(), QString()));
    May m;
    const DangNhap::KetQua r = m.go(user, pw, chain);
    const Json sent = dev->last("/api/v1/auth/login");
    QVERIFY(!r.daVao);
    QVERIFY(r.loi);
    if (!code.isEmpty()) {
      QCOMPARE(r.loi->ma(), code);
      QCOMPARE(r.loi->thongBao(), message);
      QVERIFY(sent.is_null());
      QCOMPARE(m.batDau, 0);
      QVERIFY(!r.xoaMatKhau);
      QCOMPARE(r.focusMatKhau, pw.isEmpty());
      return;
    }
    QVERIFY(sent.is_object());
    QCOMPARE(m.batDau, 1);
    if (!user.isEmpty()) {
      // Any non-empty chain code passes with a custom server; the back end decides.
      QCOMPARE(sent["body"]["ma_chuoi"], "q");
    } else {
      QCOMPARE(sent["body"]["username"], "");
      QCOMPARE(r.loi->ma(), QString("INVALID_CREDENTIALS"));
      QVERIFY(r.xoaMatKhau && r.focusMatKhau);
    }
  }

  void severalStores() {
    May m;
    m.choose = "Q002";
    const DangNhap::KetQua first = m.go("  manager ", "demo1234", " DEMO ");
    QVERIFY(first.daVao && !first.loi);
    // The choice got the back end's stores in its order, no last-used store yet, the trimmed name.
    QCOMPARE(m.choices.size(), 1);
    QCOMPARE(ids(m.choices[0]), (QList<qint64>{1, 2, 3}));
    QCOMPARE(m.lanTruoc, std::nullopt);
    QCOMPARE(m.choiceUser, QString("manager"));
    QCOMPARE(dev->last("/api/v1/auth/login")["body"]["franchise_id"], 2);
    // The store's database first, marked as the store's, then the session.
    QCOMPARE(m.switches, (QList<std::pair<qint64, qint64>>{{1, 2}}));
    QVERIFY(!m.savedBeforeSwitch);
    QCOMPARE(m.mark(), std::optional<QString>(AppDb::dauChuQuan(1, 2)));
    QVERIFY(m.session.daDangNhap() && !m.session.offline());
    QCOMPARE(m.session.franchiseId(), std::optional<qint64>(2));
    QCOMPARE(m.session.maChuoi(), std::optional<QString>("demo"));
    QCOMPARE(m.session.tenDangNhap(), std::optional<QString>("manager"));
    QVERIFY(m.session.tenNhanVien() && m.session.mkBamLuc() && !m.session.vaiTro().isEmpty());
    QCOMPARE(m.rebuilds, 1);
    QVERIFY(m.picks.isEmpty());

    // Next time the store used last is named; no choice leaves the user out.
    m.session.khoaMay();
    m.choose.clear();
    const DangNhap::KetQua cancelled = m.go("manager", "demo1234", "demo");
    QCOMPARE(m.lanTruoc, std::optional<qint64>(2));
    QCOMPARE(cancelled.loi->ma(), QString("PICK_CANCELLED"));
    QCOMPARE(cancelled.loi->thongBao(), QString("No store chosen."));
    QCOMPARE(cancelled.loi->goiY(),
             std::optional<QString>("This account manages several stores. Choose the store to sell in to continue."));
    QVERIFY(!cancelled.xoaMatKhau && !m.session.daDangNhap());
    QCOMPARE(m.rebuilds, 1);
    QCOMPARE(m.switches.size(), 1);

    // The screen went before the answer: no dialog, nothing to show.
    m.shown = false;
    const DangNhap::KetQua gone = m.go("manager", "demo1234", "demo");
    QVERIFY(!gone.daVao && !gone.loi);
    QCOMPARE(m.choices.size(), 2);
  }

  void deviceStorePick() {
    May m;
    m.pick = "Harbour";
    const DangNhap::KetQua r = m.go("newdevice", "demo1234", "demo");
    QVERIFY(r.daVao);
    QCOMPARE(m.picks.size(), 1);
    QCOMPARE(ids(m.picks[0]), (QList<qint64>{1, 2, 3}));
    // Asked once the session was saved; the picked store is assigned and gets its database.
    QVERIFY(m.savedBeforePick);
    QCOMPARE(dev->last("/api/v1/devices/franchise")["body"]["franchise_id"], 3);
    QCOMPARE(m.session.franchiseId(), std::optional<qint64>(3));
    QVERIFY(m.session.posNo().has_value());
    QCOMPARE(m.session.tenQuan(), std::optional<QString>(m.picks[0][2].ten));
    QCOMPARE(m.switches, (QList<std::pair<qint64, qint64>>{{1, 3}}));
    QCOMPARE(m.mark(), std::optional<QString>(AppDb::dauChuQuan(1, 3)));
    // Sales are booked at the chosen store's location, not the chain's.
    QCOMPARE(m.session.locationId(), std::optional<qint64>(103));
    // Signed in again after a restart and put back into that store: the same terminal number.
    const std::optional<qint64> number = m.session.posNo();
    QVERIFY(m.go("newdevice", "demo1234", "demo").daVao);
    QCOMPARE(m.picks.size(), 2);
    QCOMPARE(m.session.posNo(), number);
    QCOMPARE(m.session.locationId(), std::optional<qint64>(103));

    // "Later": signed in on the database that was open, without a store.
    May later;
    QVERIFY(later.go("newdevice", "demo1234", "demo").daVao);
    QCOMPARE(later.picks.size(), 1);
    QVERIFY(later.switches.isEmpty());
    QCOMPARE(later.session.franchiseId(), std::nullopt);
    QVERIFY(later.session.daDangNhap());

    // The screen went: no pick at all.
    May gone;
    gone.shown = false;
    QVERIFY(gone.go("newdevice", "demo1234", "demo").daVao);
    QVERIFY(gone.picks.isEmpty());
  }

  void deviceStoreSteps_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("shown");  // the stores the dialog got, "-" for no dialog
    QTest::newRow("no stores") << "/api/v1/franchises" << 200 << R"({"success":true,"data":[]})" << "-";
    QTest::newRow("list fails") << "/api/v1/franchises" << 500 << "" << "-";
    QTest::newRow("id of another kind") << "/api/v1/franchises" << 200
                                        << R"({"success":true,"data":[{"franchise_id":"3","name":"x"}]})" << "-";
    QTest::newRow("store without id skipped, name as text")
        << "/api/v1/franchises" << 200 << R"({"success":true,"data":[{"name":"nope"},{"franchise_id":7,"name":42}]})"
        << "7:42";
    QTest::newRow("assignment fails") << "/api/v1/devices/franchise" << 500 << "" << "1:,2:,3:";
    QTest::newRow("terminal number of another kind")
        << "/api/v1/devices/franchise" << 200 << R"({"success":true,"data":{"device":{"franchise_id":2,"pos_no":"4"}}})"
        << "1:,2:,3:";
  }
  void deviceStoreSteps() {
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(QString, shown);
    May m;
    QVERIFY(m.go("newdevice", "demo1234", "demo").daVao);
    dev->fault({{"path", path.toStdString()}, {"mode", "reply"}, {"status", status}, {"body", body.toStdString()}});
    QList<CuaHangChon> seen;
    bool asked = false;
    auto pick = [&](QList<CuaHangChon> ds) {
      asked = true;
      seen = ds;
      return chon(ds.isEmpty() ? std::nullopt : std::optional<CuaHangChon>(ds.last()));
    };
    const std::optional<QString> name = awaitTask(dang_nhap::cuaHangChoThietBi(m.api, m.session, pick));
    QCOMPARE(name, std::nullopt);
    QCOMPARE(m.session.franchiseId(), std::nullopt);
    if (shown == "-") {
      QVERIFY(!asked);
      return;
    }
    QStringList got;
    for (const CuaHangChon& c : seen) got << QString::number(c.id) + ":" + (c.id == 7 ? c.ten : QString());
    QCOMPARE(got.join(','), shown);
  }

  void replyReading() {
    const Json ok = Json::parse(R"({"token":"t","device":{"business_id":1,"location_id":5,"franchise_id":2,"pos_no":3,
      "franchise_name":"Q002"},"user":{"id":9,"name":"Mai"},"ma_chuoi":"demo","permissions":["a",1,"b"]})");
    const PhienDangNhap p = dang_nhap::docPhien(ok);
    QCOMPARE(p.token, QString("t"));
    QCOMPARE(p.locationId, 5);
    QCOMPARE(p.franchiseId, std::optional<qint64>(2));
    QCOMPARE(p.posNo, std::optional<qint64>(3));
    QCOMPARE(p.tenNhanVien, std::optional<QString>("Mai"));
    QCOMPARE(p.quyen, (QStringList{"a", "b"}));
    QVERIFY(p.vaiTro.isEmpty());
    const Json bare = Json::parse(R"({"token":"t","device":{"business_id":1,"location_id":5,"franchise_id":null},
      "user":{"id":9}})");
    const PhienDangNhap q = dang_nhap::docPhien(bare);
    QVERIFY(!q.franchiseId && !q.posNo && !q.tenQuan && !q.tenNhanVien && !q.maChuoi);

    // A required field missing or any present field of another kind is a bad reply.
    const std::pair<const char*, const char*> bad[] = {
        {"", "token"},
        {"/token", "7"},
        {"/device", "[]"},
        {"/user", "null"},
        {"/device/business_id", "\"1\""},
        {"/device/location_id", "5.5"},
        {"/device/franchise_id", "\"2\""},
        {"/device/pos_no", "true"},
        {"/device/franchise_name", "12"},
        {"/user/id", "null"},
        {"/user/name", "{}"},
        {"/ma_chuoi", "1"},
        {"/permissions", "{}"},
    };
    for (const auto& [where, value] : bad) {
      Json j = ok;
      if (!*where) j.erase(value);
      else j[Json::json_pointer(where)] = Json::parse(value);
      QVERIFY_THROWS_EXCEPTION(LoiDinhDang, dang_nhap::docPhien(j));
    }
    QVERIFY_THROWS_EXCEPTION(LoiDinhDang,
                             dang_nhap::docDsCuaHang(Json::parse(R"({"stores":[{"franchise_id":1},{"name":"x"}]})")));
    QVERIFY_THROWS_EXCEPTION(LoiDinhDang, dang_nhap::docLanTruoc(Json::parse(R"({"last_franchise_id":"2"})")));

    // Through the flow: a bad session reply allows the offline path, here with nothing stored.
    May m;
    dev->fault({{"path", "/api/v1/auth/login"},
                {"mode", "reply"},
                {"status", 200},
                {"body", R"({"success":true,"data":{"token":"t","device":{"business_id":1,"location_id":1,"franchise_id":"1"},"user":{"id":1}}})"}});
    const DangNhap::KetQua r = m.go("cashier", "demo1234", "demo");
    QCOMPARE(r.loi->ma(), QString("BAD_RESPONSE"));
    QCOMPARE(r.loi->goiY(), std::optional<QString>("This device has never signed in successfully, so there is no "
                                                   "stored password to open it while offline."));
    QVERIFY(!m.session.daDangNhap() && m.switches.isEmpty() && !m.session.token());
  }

  void offlineRules() {
    May m;
    QVERIFY(m.go("cashier", "demo1234", "demo").daVao);
    QCOMPARE(m.switches.size(), 1);
    const int reads = m.csdlReads;
    // An online refusal is not an offline case: the field is emptied.
    m.session.khoaMay();
    const DangNhap::KetQua refused = m.go("cashier", "nope", "demo");
    QCOMPARE(refused.loi->ma(), QString("INVALID_CREDENTIALS"));
    QCOMPARE(refused.loi->thongBao(), QString("Wrong account or password."));
    QVERIFY(refused.xoaMatKhau && refused.focusMatKhau);
    unreachable();

    const DangNhap::KetQua other = m.go("manager", "demo1234", "demo");
    QCOMPARE(other.loi->ma(), QString("OFFLINE_OTHER_USER"));
    QVERIFY(other.loi->goiY()->contains("Sign in as \"cashier\""));
    QVERIFY(other.xoaMatKhau && other.focusMatKhau);

    const DangNhap::KetQua wrong = m.go("cashier", "nope", "demo");
    QCOMPARE(wrong.loi->ma(), QString("INVALID_CREDENTIALS"));
    QCOMPARE(wrong.loi->goiY(), std::optional<QString>("The server cannot be reached, so the device checked against "
                                                       "the password from the last successful sign-in."));
    QVERIFY(!wrong.loi->mangHong());
    QVERIFY(wrong.xoaMatKhau && wrong.focusMatKhau);

    // The same user in other case and blanks signs in offline, also when the screen went; the
    // store's database is opened but not marked again, and the window is not renewed.
    const qint64 stamp = *m.session.mkBamLuc();
    m.now += 3 * kDay;
    m.shown = false;
    const DangNhap::KetQua offline = m.go(" CASHIER ", "demo1234", "demo");
    QVERIFY(offline.daVao && !offline.loi);
    QVERIFY(m.session.daDangNhap() && m.session.offline());
    QCOMPARE(m.switches.last(), (std::pair<qint64, qint64>{1, 1}));
    QCOMPARE(m.csdlReads, reads);
    QCOMPARE(m.session.tenDangNhap(), std::optional<QString>("CASHIER"));
    QCOMPARE(*m.session.mkBamLuc(), stamp);
    QCOMPARE(m.rebuilds, 2);
    m.shown = true;
    m.session.khoaMay();

    // 7 days exactly: expired; the field is emptied but keeps no focus.
    m.now = stamp + 7 * kDay;
    const DangNhap::KetQua expired = m.go("cashier", "demo1234", "demo");
    QCOMPARE(expired.loi->ma(), QString("OFFLINE_EXPIRED"));
    QCOMPARE(expired.loi->thongBao(),
             QString("This device has not connected to the system for 7 days — sign-in is blocked."));
    const QString at = QDateTime::fromMSecsSinceEpoch(stamp).toString("dd/MM/yyyy HH:mm");
    QVERIFY(expired.loi->goiY()->contains("(" + at + ")"));
    QVERIFY(expired.xoaMatKhau && !expired.focusMatKhau);
    m.now = stamp + 8 * kDay + kDay / 2;
    QVERIFY(m.go("cashier", "demo1234", "demo").loi->thongBao().contains(" 8 days"));
    QVERIFY(!m.session.daDangNhap());
  }

  // A disk that takes no write at sign-in (no room; a data folder that cannot be made): said in
  // its words, nothing signed in, and the next sign-in goes through once the disk takes writes,
  // without a restart.
  void diskSaidThenSignsInAgain_data() {
    QTest::addColumn<bool>("full");
    QTest::newRow("full") << true;
    QTest::newRow("data folder cannot be made") << false;
  }
  void diskSaidThenSignsInAgain() {
    QFETCH(bool, full);
    TempAppData data;
    May m;
    DangNhap::KetQua r;
    if (full) {
      const GioiHanTep limit(0);
      r = m.go("cashier", "demo1234", "demo");
    } else {
      const QByteArray old = qgetenv("APPDATA");
      QFile block(data.root() + "/blocked");
      QVERIFY(block.open(QIODevice::WriteOnly));
      block.close();
      qputenv("APPDATA", QFile::encodeName(data.root() + "/blocked/appdata"));
      r = m.go("cashier", "demo1234", "demo");
      qputenv("APPDATA", old);
    }
    QVERIFY(!r.daVao && r.loi);
    QCOMPARE(r.loi->ma(), QString(full ? "DISK_FULL" : "DISK_READ_ONLY"));
    QCOMPARE(r.loi->thongBao(), QString(full ? "The disk of this terminal is full." : "The data folder of this terminal cannot be written."));
    QVERIFY(r.loi->goiY()->contains("no restart is needed"));
    QVERIFY(!m.session.daDangNhap() && m.rebuilds == 0);
    const DangNhap::KetQua again = m.go("cashier", "demo1234", "demo");
    QVERIFY(again.daVao);
    QCOMPARE(m.rebuilds, 1);
    QVERIFY(m.mark().has_value());
  }

  void offlineWithoutStoredName() {
    // A stored offline password without a login name opens for any user, who is then stored.
    May m;
    awaitTask(m.session.luuMatKhauOffline("pw"));
    unreachable();
    const DangNhap::KetQua r = m.go("  someone ", "pw", "demo");
    QVERIFY(r.daVao);
    QCOMPARE(m.session.tenDangNhap(), std::optional<QString>("someone"));
    QVERIFY(m.switches.isEmpty());  // no store known
  }

  void slowDown() {
    May m;
    QVERIFY(m.go("cashier", "demo1234", "demo").daVao);
    m.session.khoaMay();
    unreachable();
    for (int i = 0; i < ChanSai::kMienPhi; ++i) QCOMPARE(m.go("cashier", "x", "demo").loi->ma(), QString("INVALID_CREDENTIALS"));
    const DangNhap::KetQua wait = m.go("cashier", "demo1234", "demo");
    QCOMPARE(wait.loi->ma(), QString("TOO_MANY_TRIES"));
    QCOMPARE(wait.loi->thongBao(), QString("Too many wrong passwords."));
    QCOMPARE(wait.loi->goiY(), std::optional<QString>("Wait 30 seconds, then try again."));
    QVERIFY(wait.xoaMatKhau && wait.focusMatKhau && !m.session.daDangNhap());
    m.now += ChanSai::kChoDauMs;
    QVERIFY(m.go("cashier", "demo1234", "demo").daVao);
    QCOMPARE(m.chan.soLanSai(), 0);
  }

  void unlockRules() {
    qint64 now = 0;
    ChanSai chan([&now] { return now; });
    int tries = 0;
    bool stored = true;
    auto kiem = [&tries](QString pw) {
      ++tries;
      return traVe(pw == " pass");
    };
    auto co = [&stored] { return traVe(stored); };
    const auto unlock = [&](const char* pw) { return awaitTask(dang_nhap::moKhoa(chan, kiem, co, pw)); };
    QCOMPARE(unlock("pass"), std::optional<QString>("Wrong password."));
    // Tries that no stored password could check do not count towards the slow-down.
    stored = false;
    for (int i = 0; i < 2 * ChanSai::kMienPhi; ++i)
      QCOMPARE(unlock("pass"), std::optional<QString>("This device cannot check the password — use \"Sign in as another user\"."));
    QCOMPARE(chan.soLanSai(), 1);
    stored = true;
    for (int i = 1; i < ChanSai::kMienPhi; ++i) QCOMPARE(unlock("x"), std::optional<QString>("Wrong password."));
    QCOMPARE(tries, 3 * ChanSai::kMienPhi);
    QCOMPARE(unlock(" pass"), std::optional<QString>("Too many wrong passwords. Wait 30 seconds, then try again."));
    QCOMPARE(tries, 3 * ChanSai::kMienPhi);  // not tried while the wait runs
    now += ChanSai::kChoDauMs;
    QCOMPARE(unlock(" pass"), std::nullopt);
    QCOMPARE(chan.soLanSai(), 0);
  }
};
VP_TEST(DangNhapTest)
#include "dang_nhap_test.moc"
