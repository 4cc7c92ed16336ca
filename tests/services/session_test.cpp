/*
 * Runs a Session over a real preferences file in a temporary data folder, with a clock that the
 * tests move by hand. A test writes prefs.json if it needs one, builds the session through
 * loaded(), and checks what the session answers and, after a flush, what the file holds. A second
 * loaded() reads the same file into a new store and session, as a restart of the program would.
 * The key file, the identity, the log and the disk state are shared by the whole process, so init,
 * cleanup or the test itself has to put them back.
 */
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <nlohmann/json.hpp>

#include "platform/bao_ve_du_lieu.h"
#include "services/bao_mat_windows.h"
#include "base/ghi_dia.h"
#include "base/nhat_ky_app.h"
#include "base/pref_store.h"
#include "services/session.h"
#include "await_task.h"
#include "temp_app_data.h"
#include "test_registry.h"

using json = nlohmann::ordered_json;

namespace {
constexpr qint64 kDayMs = 24LL * 3600 * 1000;
constexpr qint64 kT0 = 1741168800000LL;  // 2025-03-05 10:00 UTC

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

class SessionTest : public QObject {
  Q_OBJECT
  std::unique_ptr<TempAppData> data_;
  // Declared after data_, so it is destroyed before the folder that holds its file.
  std::unique_ptr<PrefStore> prefs_;
  // The session's clock reads this at each call, so assigning it moves time for a session that
  // already exists.
  qint64 now_ = kT0;

  QString prefsPath() const { return data_->root() + "/prefs.json"; }
  // The file is closed when this returns, so a loaded() that follows reads the whole text. A
  // failed QVERIFY here leaves only this helper, not the test that called it.
  void writePrefs(const json& j) {
    QFile f(prefsPath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromStdString(j.dump()));
  }
  // Reads the disk, not the store's memory, so a test that has just saved calls prefs_->flush()
  // first. A missing or empty file makes the parse throw.
  json storedPrefs() const { return json::parse(readAll(prefsPath()).toStdString()); }
  // Replacing prefs_ destroys the store that an earlier session was built on, so the tests go on
  // with the newest session only.
  std::unique_ptr<Session> loaded() {
    prefs_ = std::make_unique<PrefStore>(prefsPath());
    auto s = std::make_unique<Session>(*prefs_, [this] { return now_; });
    awaitTask(s->load());
    return s;
  }

 private slots:
  // Qt Test calls this before each test function and each data row, so no row sees the preferences
  // or the key file of another.
  void init() {
    data_ = std::make_unique<TempAppData>();
    now_ = kT0;
    bao_ve_du_lieu::setKeyFile((data_->root() + "/device.key").toStdString());
    bao_ve_du_lieu::setIdentity("", "");
  }
  // Also runs after a failed check, which returns early from the test; the identity and log folder
  // are therefore put back here and not only at the end of a test. The store goes while its folder
  // still exists.
  void cleanup() {
    prefs_.reset();
    bao_ve_du_lieu::setKeyFile("");
    bao_ve_du_lieu::setIdentity("", "");
    NhatKy::reset();
    NhatKy::setFolder(QString());
  }

  // The load cases: stored preferences in, fields and rewritten preferences out.
  void load_data() {
    QTest::addColumn<QString>("stored");  // JSON; "$OWN" and "$FOREIGN" stand for sealed "tok-dp"
    QTest::addColumn<QString>("token");   // "" for none
    QTest::addColumn<QString>("chain");
    QTest::addColumn<QStringList>("perms");
    QTest::addColumn<QStringList>("keysGone");
    QTest::addColumn<QString>("chainStored");
    // The plain token is taken into memory and its old key removed; load() then expects to find it
    // sealed under device_token_dp.
    QTest::newRow("legacy token moved") << R"({"device_token":"tok-plain"})" << "tok-plain" << "" << QStringList{}
                                        << QStringList{"device_token"} << "";
    QTest::newRow("own protected token") << R"({"device_token_dp":"$OWN"})" << "tok-dp" << "" << QStringList{}
                                         << QStringList{} << "";
    // Sealed under another identity, the blob cannot be opened: the session has no token and the
    // useless key is removed.
    QTest::newRow("foreign blob deleted") << R"({"device_token_dp":"$FOREIGN"})" << "" << "" << QStringList{}
                                          << QStringList{"device_token_dp"} << "";
    // The damaged blob does not hide the plain token. Only device_token is expected to go, because
    // device_token_dp is rewritten with the sealed "old-token".
    QTest::newRow("damaged blob, legacy plain") << R"({"device_token_dp":"%%%","device_token":"old-token"})" << "old-token"
                                                << "" << QStringList{} << QStringList{"device_token"} << "";
    // Blanks at the ends are cut and letters lowered, and the result is written back to the file
    // too.
    QTest::newRow("chain code normalised") << R"({"ma_chuoi":"  ABC-1 "})" << "" << "abc-1" << QStringList{}
                                           << QStringList{} << "abc-1";
    // The blank part between the commas is dropped, leaving two permissions; the empty role text
    // gives no roles.
    QTest::newRow("permissions a, ,b") << R"({"quyen_pos":"a, ,b","vai_tro_pos":""})" << "" << ""
                                       << QStringList{"a", "b"} << QStringList{} << "";
  }
  void load() {
    QFETCH(QString, stored);
    QFETCH(QString, token);
    QFETCH(QString, chain);
    QFETCH(QStringList, perms);
    QFETCH(QStringList, keysGone);
    QFETCH(QString, chainStored);
    // The other identity is set only while sealing. It must be put back before loaded(), or the
    // blob would open as the session's own.
    if (stored.contains("$FOREIGN")) {
      bao_ve_du_lieu::setIdentity("other-machine", "uid:4242");
      stored.replace("$FOREIGN", *BaoMatWindows::boc("tok-dp"));
      bao_ve_du_lieu::setIdentity("", "");
    }
    if (stored.contains("$OWN")) stored.replace("$OWN", *BaoMatWindows::boc("tok-dp"));
    writePrefs(json::parse(stored.toStdString()));

    auto s = loaded();
    QCOMPARE(s->token().value_or(QString()), token);
    QCOMPARE(s->maChuoi().value_or(QString()), chain);
    // The permissions are a set without a fixed order, so they are sorted before the comparison.
    QStringList got(s->quyen().begin(), s->quyen().end());
    got.sort();
    QCOMPARE(got, perms);
    QVERIFY(s->vaiTro().isEmpty());
    // No row stores a role, and a session without roles counts as laQuanLy; sessionKeyAndSets
    // shows that one role ends this.
    QVERIFY(s->laQuanLy());
    // An empty permission set allows everything. With {"a", "b"} stored, "x" is refused and "a",
    // the first entry, is allowed.
    QCOMPARE(s->duocDung("x"), perms.isEmpty());
    QVERIFY(s->duocDung(perms.value(0, "x")));
    QVERIFY(!s->daDangNhap());
    prefs_->flush();
    const json after = storedPrefs();
    for (const QString& k : keysGone) QVERIFY2(!after.contains(k.toStdString()), qPrintable(k));
    if (!chainStored.isEmpty()) QCOMPARE(QString::fromStdString(after["ma_chuoi"].get<std::string>()), chainStored);
    // A token present in memory is kept only in protected form.
    if (!token.isEmpty()) {
      // The raw bytes are searched, so the plain token would be found under any key of the file.
      QVERIFY(!readAll(prefsPath()).contains(token.toUtf8()));
      QCOMPARE(BaoMatWindows::moBoc(QString::fromStdString(after["device_token_dp"].get<std::string>())),
               std::optional<QString>(token));
    }
  }

  void saveKeepsTokenProtectedAndLogs() {
    QTemporaryDir logs;
    NhatKy::setFolder(logs.path());
    awaitTask(NhatKy::moi());
    writePrefs(json{{"device_token", "stale"}});
    auto s = loaded();
    awaitTask(s->save(5, std::nullopt, 6, 2, QString("  Quan 1 "), "secret-token-xyz", 7));
    // Missing or blank arguments leave the stored values alone: number 2 and the name "Quan 1",
    // trimmed by save, are still there below.
    awaitTask(s->setStore(std::nullopt, std::nullopt, QString("   ")));
    QCOMPARE(s->token(), std::optional<QString>("secret-token-xyz"));
    QCOMPARE(s->posNo(), std::optional<qint64>(2));
    QCOMPARE(s->tenQuan(), std::optional<QString>("Quan 1"));
    QVERIFY(!s->franchiseId());
    prefs_->flush();
    const QByteArray file = readAll(prefsPath());
    QVERIFY(!file.contains("secret-token-xyz"));
    QVERIFY(!file.contains("\"device_token\""));
    auto again = loaded();
    QCOMPARE(again->token(), std::optional<QString>("secret-token-xyz"));
    QCOMPARE(again->businessId(), std::optional<qint64>(5));
    QCOMPARE(again->userId(), std::optional<qint64>(7));
    again->khoaMay();
    NhatKy::xa();
    // The log folder was made for this test, so its first file is the log and the name need not be
    // known.
    const QString log = QString::fromUtf8(readAll(logs.path() + "/" + QDir(logs.path()).entryList(QDir::Files).value(0)));
    QVERIFY(log.contains("I auth  signed in: business=5 location=6 user=7 store=- pos=2\n"));
    QVERIFY(log.contains("I auth  locked\n"));
    QVERIFY(!log.contains("secret-token-xyz"));
  }

  // A token whose key file cannot be written (its folder cannot be made) holds for this run: the
  // disk's state says the sign-in is not kept, and once the key file can be written the catch-up
  // seals and stores it.
  void unsealedTokenToldAndStoredOnceItCanBe() {
    // The disk state outlives a test, so it is emptied here and again at the end.
    ghi_dia::xoaHet();
    auto first = loaded();
    awaitTask(first->save(5, std::nullopt, 6, 2, QString("Q1"), "token-of-a", 7));
    QVERIFY(!ghi_dia::dangLoi(ghi_dia::kPhien));
    // A plain file stands where the key's folder would have to be, so neither the folder nor
    // device.key can be made until it is removed.
    const QString blocker = data_->root() + "/blocked";
    QFile b(blocker);
    QVERIFY(b.open(QIODevice::WriteOnly));
    b.close();
    bao_ve_du_lieu::setKeyFile((blocker + "/device.key").toStdString());
    auto s = loaded();
    QCOMPARE(s->token(), std::nullopt);  // the key that sealed A is not there
    awaitTask(s->save(5, std::nullopt, 6, 2, QString("Q1"), "token-of-b", 8));
    QCOMPARE(s->token(), std::optional<QString>("token-of-b"));
    QVERIFY(ghi_dia::dangLoi(ghi_dia::kPhien));
    QVERIFY(!ghi_dia::tinhTrang()->hetCho);
    // Still refused: the catch-up changes nothing.
    ghi_dia::thuLai();
    // The flush and the event round give the retry a chance to act; without them the check below
    // could pass merely because nothing had run yet.
    prefs_->flush();
    QCoreApplication::processEvents();
    QVERIFY(ghi_dia::dangLoi(ghi_dia::kPhien));
    // The key file can be made again.
    QVERIFY(QFile::remove(blocker));
    ghi_dia::thuLai();
    // Polls while events are handled, since the catch-up need not be finished when thuLai returns.
    QTRY_VERIFY(!ghi_dia::dangLoi(ghi_dia::kPhien));
    prefs_->flush();
    // Keeps the old store alive while loaded() sets a new one, so what is read back comes from the
    // flush above and not from the old store's end.
    const std::unique_ptr<PrefStore> mine = std::move(prefs_);
    auto again = loaded();
    QCOMPARE(again->token(), std::optional<QString>("token-of-b"));
    QCOMPARE(again->userId(), std::optional<qint64>(8));
    ghi_dia::xoaHet();
  }

  // A damaged preferences file is set aside (kept) and the session starts empty, said on an
  // error line.
  void damagedPrefsGiveEmptySessionAndErrorLine() {
    QTemporaryDir logs;
    NhatKy::setFolder(logs.path());
    awaitTask(NhatKy::moi());
    QFile f(prefsPath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The object is cut off after the comma, so it cannot be parsed, and user_id 4 must not be
    // taken from the readable part.
    f.write("{\"user_id\": 4,");
    f.close();
    auto s = loaded();  // does not raise
    QVERIFY(!s->userId());
    QVERIFY(!s->token());
    QCOMPARE(s->nhanVien(), QString("NV ?"));
    const QString log = QString::fromUtf8(readAll(logs.path() + "/" + QDir(logs.path()).entryList(QDir::Files).value(0)));
    QVERIFY2(log.contains(" E pref  preferences file damaged: set aside as prefs.json.hong-"), qPrintable(log));
    QCOMPARE(QDir(QFileInfo(prefsPath()).absolutePath()).entryList({"prefs.json.hong-*"}, QDir::Files).size(), 1);
  }

  // The window is seven days and daysLeft counts whole days left: after 2 days 5 remain, after 6 d
  // 23.5 h half an hour remains, which gives 0 though the password is still accepted. A stored
  // time 2 minutes ahead of the clock is tolerated; a full day ahead is refused, so setting the
  // clock back does not lengthen the window.
  void offlineWindow_data() {
    QTest::addColumn<qint64>("age");  // how long ago the password was stored
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("daysLeft");
    QTest::newRow("8 days") << 8 * kDayMs << false << 0;
    QTest::newRow("6 d 23.5 h") << 7 * kDayMs - 30 * 60 * 1000 << true << 0;
    QTest::newRow("2 days") << 2 * kDayMs << true << 5;
    QTest::newRow("just stored") << qint64(0) << true << 7;
    QTest::newRow("2 min ahead") << -2LL * 60 * 1000 << true << 7;
    QTest::newRow("a day ahead (clock set back)") << -kDayMs << false << 0;
  }
  void offlineWindow() {
    QFETCH(qint64, age);
    QFETCH(bool, accepted);
    QFETCH(int, daysLeft);
    auto s = loaded();
    QVERIFY(!awaitTask(s->coMatKhauOffline()));
    // With no password stored there is no value at all, which differs from the 0 given once the
    // window has run out.
    QVERIFY(!s->ngayConOffline());
    awaitTask(s->luuMatKhauOffline("Mat-khau 1"));
    // The password was stored at kT0; only now does the clock move, so age is exactly the time
    // passed.
    now_ = kT0 + age;
    QCOMPARE(awaitTask(s->kiemMatKhauOffline("Mat-khau 1")), accepted);
    // A password outside its window counts as not there.
    QCOMPARE(awaitTask(s->coMatKhauOffline()), accepted);
    QCOMPARE(s->ngayConOffline(), std::optional<int>(daysLeft));
    QVERIFY(!awaitTask(s->kiemMatKhauOffline("mat-khau 1")));
    // The window is read from the store: a new session sees the same.
    auto again = loaded();
    // Still the time of storing, not now_: neither the checks nor a reload renews the window.
    QCOMPARE(again->mkBamLuc(), std::optional<qint64>(kT0));
    QCOMPARE(awaitTask(again->matKhauOfflineConHan()), accepted);
  }

  void newSaltEachTime() {
    auto s = loaded();
    awaitTask(s->luuMatKhauOffline("pw"));
    prefs_->flush();
    const json first = storedPrefs();
    awaitTask(s->luuMatKhauOffline("pw"));
    prefs_->flush();
    const json second = storedPrefs();
    QCOMPARE(first["mk_muoi"].get<std::string>().size(), size_t(12));
    QCOMPARE(first["mk_bam"].get<std::string>().size(), size_t(44));
    // The password is the same both times, so only a new salt can make the hashes differ.
    QVERIFY(first["mk_bam"] != second["mk_bam"]);
    QVERIFY(first["mk_muoi"] != second["mk_muoi"]);
    QVERIFY(awaitTask(s->kiemMatKhauOffline("pw")));
    // Hash of the salt text, ":" and the password.
    QCOMPARE(Session::bam("pw", QString::fromStdString(second["mk_muoi"].get<std::string>())),
             QString::fromStdString(second["mk_bam"].get<std::string>()));
  }

  // The staff name comes first, then the login, then "NV " with the user id, then "NV ?"; blank
  // names count as missing. The printed name prefers the login when the staff name has letters
  // outside Latin-1, such as "Đức", but keeps that name if there is no login. "José" fits Latin-1
  // and stays.
  void names_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("nhanVien");
    QTest::addColumn<QString>("inDuoc");
    QTest::newRow("staff name") << R"({"ten_nhan_vien":" An ","ten_dang_nhap":"an01","user_id":3})" << "An" << "An";
    QTest::newRow("blank staff, login") << R"({"ten_nhan_vien":"  ","ten_dang_nhap":" an01 "})" << "an01" << "an01";
    QTest::newRow("user id only") << R"({"user_id":9})" << "NV 9" << "NV 9";
    QTest::newRow("nothing") << R"({"ten_nhan_vien":" ","ten_dang_nhap":""})" << "NV ?" << "NV ?";
    QTest::newRow("vietnamese, login") << R"({"ten_nhan_vien":"Nguyễn Văn Đức","ten_dang_nhap":"duc"})"
                                       << "Nguyễn Văn Đức" << "duc";
    QTest::newRow("vietnamese, no login") << R"({"ten_nhan_vien":"Đức"})" << "Đức" << "Đức";
    QTest::newRow("latin-1 kept") << R"({"ten_nhan_vien":"José","ten_dang_nhap":"jo"})" << "José" << "José";
  }
  void names() {
    QFETCH(QString, stored);
    QFETCH(QString, nhanVien);
    QFETCH(QString, inDuoc);
    writePrefs(json::parse(stored.toStdString()));
    auto s = loaded();
    QCOMPARE(s->nhanVien(), nhanVien);
    QCOMPARE(s->nhanVienInDuoc(), inDuoc);
  }

  void sessionKeyAndSets() {
    auto s = loaded();
    QCOMPARE(s->sessionKey(), QString("ac72368a586a18c1"));  // "0:0"
    // The user comes before the business in the hashed text, and a missing one counts as 0, as in
    // the key above.
    writePrefs(json{{"user_id", 7}, {"business_id", 3}});
    s = loaded();
    QCOMPARE(s->sessionKey(), QString("111c309fc0cfd2b7"));  // "7:3"
    awaitTask(s->luuQuyen({"ban_hang", "", " "}, QStringList{"thu_ngan"}));
    QVERIFY(s->duocDung("ban_hang"));
    QVERIFY(s->duocDung(" "));  // kept without trimming
    QVERIFY(!s->duocDung("xoa_mon"));
    QVERIFY(!s->laQuanLy());
    // Without a second argument only the permissions are replaced; the roles stay as they were.
    awaitTask(s->luuQuyen({"x"}));
    QCOMPARE(s->vaiTro(), QSet<QString>{"thu_ngan"});
    awaitTask(s->luuTenNhanVien(QString("  ")));
    QVERIFY(!s->tenNhanVien());
    auto again = loaded();
    QCOMPARE(again->quyen(), QSet<QString>{"x"});
    QCOMPARE(again->vaiTro(), QSet<QString>{"thu_ngan"});
  }
};
VP_TEST(SessionTest)
#include "session_test.moc"
