#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>

#include "api/config.h"
#include "platform/installer.h"
#include "base/pref_store.h"
#include "api/api_client.h"
#include "services/tu_cap_nhat.h"
#include "await_task.h"
#include "fake_update_server.h"
#include "gioi_han_tep.h"
#include "test_files.h"
#include "test_registry.h"

namespace {

QByteArray payload(int n, char seed = 'a') {
  QByteArray b;
  for (int i = 0; i < n; ++i) b.append(char(seed + i % 23));
  return b;
}

}  // namespace

class TuCapNhatTest : public QObject {
  Q_OBJECT

  // One updater over a private folder, with its waits recorded instead of slept.
  struct Fixture {
    QTemporaryDir dir;
    int locks = 0;
    ApiClient http{[this] { ++locks; }, [] { return std::optional<QString>("tok"); }};
    int quits = 0;
    QList<int> waits;
    TuCapNhat upd;
    Fixture() : upd(&http, dir.path() + "/updates", [this] { ++quits; }) {
      upd.cho = [this](int ms) {
        waits << ms;
        return khongCho();
      };
    }
    QString folder() const { return dir.path() + "/updates"; }
  };

  std::unique_ptr<PrefStore> prefs_;
  QTemporaryDir prefsDir_;

  // The server in force becomes a custom one on 127.0.0.1 (plain http allowed).
  void useServer(const FakeUpdateServer& srv) { awaitTask(Config::dat(srv.base(), QString())); }

  BanCapNhat version(const FakeUpdateServer& srv, const QByteArray& body, qint64 size) {
    BanCapNhat b;
    b.phienBan = "6.2.126";
    b.duongDan = srv.url("/files/setup");
    b.bam = sha(body);
    b.kichThuoc = size;
    return b;
  }

 private slots:
  void init() {
    prefs_ = std::make_unique<PrefStore>(prefsDir_.path() + "/prefs.json");
    Config::setPrefs(prefs_.get());
    Config::reset();
  }
  void cleanup() {
    Config::reset();
    Config::setPrefs(nullptr);
  }

  void versionComparison_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("expected");
    QTest::newRow("same") << "6.2.125" << 0;
    QTest::newRow("patch") << "6.2.126" << 1;
    QTest::newRow("minor, shorter") << "6.3" << 1;
    QTest::newRow("build suffix") << "6.2.125-1" << 1;
    QTest::newRow("plus suffix zero") << "6.2.125+0" << 0;
    QTest::newRow("older, shorter") << "6.2" << -1;
    QTest::newRow("blanks around parts") << " 6 . 2 . 124 " << -1;
    QTest::newRow("numeric not textual") << "6.10.0" << 1;
    QTest::newRow("non-number parts count 0") << "x.y" << -1;
    QTest::newRow("major") << "7" << 1;
  }
  void versionComparison() {
    QFETCH(QString, version);
    QFETCH(int, expected);
    QCOMPARE(TuCapNhat::soSanh(version), expected);
    QCOMPARE(TuCapNhat::moiHon(version), expected > 0);
  }

  void feedRecord() {
    auto b = BanCapNhat::doc("{\"data\":{\"version\":\" 6.2.130 \",\"url\":\" https://a.example/s.exe \",\"sha256\":\" ABCDEF \","
"        \"size\":1000,\"urls\":[\"  https://b.example/s.exe \",\"ftp://c.example/s.exe\",7,\"https://a.example/s.exe\"],"
"        \"min_version\":\"6.2.126\"}}");
    QVERIFY(b);
    QCOMPARE(b->phienBan, "6.2.130");
    QCOMPARE(b->bam, "abcdef");
    QCOMPARE(b->kichThuoc, 1000);
    QCOMPARE(b->ghiChu, "");
    QCOMPARE(b->duongDanPhu, (QStringList{"https://b.example/s.exe", "https://a.example/s.exe"}));
    QCOMPARE(b->noiTai(), (QStringList{"https://b.example/s.exe", "https://a.example/s.exe"}));
    QVERIFY(b->batBuoc());

    // "url" equal to the only kept entry: one address in all.
    b = BanCapNhat::doc("{\"version\":\"6.3\",\"url\":\"https://a.example/s\",\"sha256\":\"ab\",\"urls\":[\" https://a.example/s \",\"x\"]}");
    QVERIFY(b);
    QCOMPARE(b->noiTai(), QStringList{"https://a.example/s"});
    QCOMPARE(b->kichThuoc, 0);
    QVERIFY(!b->batBuoc());
    b = BanCapNhat::doc("{\"version\":\"6.3\",\"url\":\"https://a\",\"sha256\":\"ab\",\"min_version\":\"6.2.125\"}");
    QVERIFY(b && !b->batBuoc());

    QVERIFY(!BanCapNhat::doc("{\"version\":\"6.3\",\"url\":\"https://a\"}"));            // no digest
    QVERIFY(!BanCapNhat::doc("{\"version\":\"6.3\",\"sha256\":\"ab\"}"));                // no address
    QVERIFY(!BanCapNhat::doc("{\"data\":[1],\"version\":\"6.3\",\"url\":\"u\",\"sha256\":\"a\"}"));  // data not an object
    // A version that would leave the updates folder as part of the file name.
    for (const char* v : {"9.9.9/x", "9.9.9\\\\..\\\\x", "..", "9.9 9", "9.9.9:x"}) {
      const std::string body = Json{{"version", v}, {"url", "https://a"}, {"sha256", "ab"}}.dump();
      QVERIFY2(!BanCapNhat::doc(QByteArray::fromStdString(body)), v);
    }
    QVERIFY(BanCapNhat::doc("{\"version\":\"6.3.0-rc.1+b7\",\"url\":\"https://a\",\"sha256\":\"ab\"}"));
    QVERIFY(!BanCapNhat::doc("[1]"));
    QVERIFY(!BanCapNhat::doc("not json"));
  }

  void addressRule() {
    // Maker's server in force: https only.
    QVERIFY(TuCapNhat::diaChiDuocPhep("https://cdn.example/setup.exe"));
    QVERIFY(!TuCapNhat::diaChiDuocPhep("http://cdn.example/setup.exe"));
    QVERIFY(!TuCapNhat::diaChiDuocPhep("http://127.0.0.1/setup.exe"));
    QVERIFY(!TuCapNhat::diaChiDuocPhep("ftp://cdn.example/setup.exe"));
    // A custom server on a public address: still https only.
    awaitTask(Config::dat("http://203.0.113.5:8080", QString()));
    QVERIFY(!TuCapNhat::diaChiDuocPhep("http://203.0.113.5:8080/setup.exe"));
    // A custom server on a private address: plain http too.
    for (const char* s : {"http://192.168.1.20:8080", "http://10.1.2.3", "http://localhost:9000", "http://[::1]:80"}) {
      awaitTask(Config::dat(s, QString()));
      QVERIFY2(TuCapNhat::diaChiDuocPhep(QString(s) + "/setup.exe"), s);
    }
  }

  void feedOffersOnlyNewerCompleteVersions() {
    FakeUpdateServer srv;
    Fixture fx;
    // Not allowed while the maker's server is in force: no request is made at all.
    QVERIFY(!awaitTask(fx.upd.kiemTra()));

    useServer(srv);
    auto& feed = srv.route("/api/v1/app-version");
    feed.body = "{\"success\":true,\"data\":{\"version\":\"6.2.126\",\"url\":\"" + srv.url("/f").toUtf8() +
                "\",\"sha256\":\"AB\",\"notes\":\" n \"}}";
    auto b = awaitTask(fx.upd.kiemTra());
    QVERIFY(b);
    QCOMPARE(b->phienBan, "6.2.126");
    QCOMPARE(b->ghiChu, "n");
    const auto req = srv.requestsFor("/api/v1/app-version").value(0);
    QCOMPARE(req.header("Authorization"), QByteArray("Bearer tok"));
    QCOMPARE(req.header("X-POS-Client"), QByteArray("windows"));

    feed.body = "{\"version\":\"6.2.125\",\"url\":\"http://127.0.0.1/f\",\"sha256\":\"ab\"}";
    QVERIFY(!awaitTask(fx.upd.kiemTra()));
    feed.body = "{\"version\":\"6.2.127\",\"url\":\"http://127.0.0.1/f\"}";
    QVERIFY(!awaitTask(fx.upd.kiemTra()));
    feed.body = "{\"version\":\"6.2.127\",\"url\":\"ftp://127.0.0.1/f\",\"sha256\":\"ab\"}";  // no usable address
    QVERIFY(!awaitTask(fx.upd.kiemTra()));
    feed.body = "{\"version\":\"6.2.127\",\"url\":\"http://127.0.0.1/f\",\"sha256\":\"ab\"}";
    feed.status = 500;
    QVERIFY(!awaitTask(fx.upd.kiemTra()));
  }

  // The feed goes through the client's steps: a redirect to another origin gets no token, and
  // a 401 runs the session hook.
  void feedRedirectKeepsTheTokenHome() {
    FakeUpdateServer srv, other;
    Fixture fx;
    useServer(srv);
    auto& feed = srv.route("/api/v1/app-version");
    feed.status = 302;
    feed.location = other.url("/feed").toUtf8();
    other.route("/feed").body = "{\"version\":\"6.2.126\",\"url\":\"" + other.url("/f").toUtf8() + "\",\"sha256\":\"ab\"}";
    awaitTask(fx.upd.kiemTra());
    QCOMPARE(srv.requestsFor("/api/v1/app-version").value(0).header("Authorization"), QByteArray("Bearer tok"));
    QCOMPARE(other.requestsFor("/feed").size(), 1);
    QCOMPARE(other.requestsFor("/feed").value(0).header("Authorization"), QByteArray());

    feed.status = 401;
    feed.location.clear();
    QVERIFY(!awaitTask(fx.upd.kiemTra()));
    QTRY_COMPARE(fx.locks, 1);
  }

  void downloadResumesAfterCutThenInstallsAndQuits() {
    FakeUpdateServer srv;
    useServer(srv);
    Fixture fx;
    const QByteArray body = payload(1000);
    srv.route("/files/setup").body = body;
    srv.route("/files/setup").cuts = {400};
    srv.route("/api/v1/app-version").body = "{\"data\":{\"version\":\"6.2.126\",\"url\":\"" +
                                            srv.url("/files/setup").toUtf8() + "\",\"sha256\":\"" +
                                            sha(body).toUtf8() + "\",\"size\":1000}}";
    QList<int> progress;
    QObject::connect(&fx.upd.tienDo, &Notifier::changed, [&progress](int v) { progress << v; });

    const auto ban = awaitTask(fx.upd.kiemTra());
    QVERIFY(ban);
    const auto file = awaitTask(fx.upd.tai(*ban));
    QVERIFY(file);
    QCOMPARE(*file, fx.folder() + "/VantiroPOS-Setup-6.2.126.exe");
    QCOMPARE(readFile(*file), body);
    QVERIFY(!QFileInfo::exists(*file + ".part"));
    QCOMPARE(fx.upd.tienDo.value(), 100);
    QVERIFY(progress.contains(40));
    // The cut try waited 1 s, then the next try asked for the rest only.
    QCOMPARE(fx.waits, QList<int>{1000});
    const auto got = srv.requestsFor("/files/setup");
    QCOMPARE(got.size(), 2);
    QVERIFY(got[0].header("Range").isEmpty());
    QCOMPARE(got[1].header("Range"), QByteArray("bytes=400-"));
    QVERIFY(got[1].header("Authorization").isEmpty());  // the download client carries no token
    // The download folder is private to the user.
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(fx.folder()).constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0700));

    // Hand-off: the installer command gets the verified file; then the app quits.
    const QString script = fx.dir.path() + "/fake-installer.sh";
    const QString record = fx.dir.path() + "/installed.txt";
    writeFile(script, ("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record + "'\n").toUtf8());
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const auto before = installer::command();
    installer::setCommand({script.toStdString(), "--from-update"});
    const bool started = awaitTask(fx.upd.caiVaThoat(*file));
    installer::setCommand(before);
    QVERIFY(started);
    QCOMPARE(fx.quits, 1);
    QTRY_VERIFY(QFileInfo(record).size() > 0);
    QTRY_COMPARE(readFile(record), ("--from-update\n" + *file + "\n").toUtf8());

    // An installer that cannot start: false, and the app stays.
    installer::setCommand({(fx.dir.path() + "/missing-program").toStdString()});
    QVERIFY(!awaitTask(fx.upd.caiVaThoat(*file)));
    installer::setCommand(before);
    QCOMPARE(fx.quits, 1);
  }

  // The version handed off is on disk before the installer starts; a later start that is
  // still older than it finds it (the installation did not take), one that runs it or a newer
  // version does not, and the record goes. An installer that did not start leaves no record; a
  // record that cannot be written starts nothing.
  void handOffIsRecordedBeforeTheInstallerStarts() {
    Fixture fx;
    QDir().mkpath(fx.folder());
    const QString file = fx.upd.tepCaiDat("6.3.0");
    writeFile(file, "installer");
    QVERIFY(!fx.upd.banGiaoChuaCai());
    bool daGhi = false;
    fx.upd.chayTrinhCai = [&](QString) {
      daGhi = QFileInfo::exists(fx.upd.tepBanGiao());
      return true;
    };
    QVERIFY(awaitTask(fx.upd.caiVaThoat(file)));
    QVERIFY(daGhi);
    QCOMPARE(fx.quits, 1);
    TuCapNhat later(&fx.http, fx.folder(), [] {});
    QCOMPARE(later.banGiaoChuaCai(), std::optional<QString>("6.3.0"));
    QCOMPARE(later.banGiaoChuaCai(), std::optional<QString>("6.3.0"));  // asked again, still so
    // Installed: this very version (or a newer one) runs.
    writeFile(fx.upd.tepBanGiao(), "6.2.125");
    QVERIFY(!later.banGiaoChuaCai());
    QVERIFY(!QFileInfo::exists(fx.upd.tepBanGiao()));
    // Not started: no record.
    fx.upd.chayTrinhCai = [](QString) { return false; };
    QVERIFY(!awaitTask(fx.upd.caiVaThoat(file)));
    QVERIFY(!fx.upd.banGiaoChuaCai());
    // The record cannot be written (a folder where the file goes): nothing starts.
    QVERIFY(QDir().mkpath(fx.upd.tepBanGiao()));
    int started = 0;
    fx.upd.chayTrinhCai = [&started](QString) { return ++started > 0; };
    QVERIFY(!awaitTask(fx.upd.caiVaThoat(file)));
    QCOMPARE(started, 0);
    QCOMPARE(fx.quits, 1);
    QVERIFY(fx.upd.lyDoThatBai().contains("cannot be recorded"));
  }

  void existingPart_data() {
    QTest::addColumn<int>("partBytes");
    QTest::addColumn<bool>("ignoreRange");
    QTest::addColumn<QByteArray>("range");
    QTest::newRow("resume from 400 of 1000") << 400 << false << QByteArray("bytes=400-");
    QTest::newRow("200 to a range restarts") << 400 << true << QByteArray("bytes=400-");
    QTest::newRow("oversized part deleted") << 1200 << false << QByteArray();
  }
  void existingPart() {
    QFETCH(int, partBytes);
    QFETCH(bool, ignoreRange);
    QFETCH(QByteArray, range);
    FakeUpdateServer srv;
    useServer(srv);
    Fixture fx;
    const QByteArray body = payload(1000);
    srv.route("/files/setup").body = body;
    srv.route("/files/setup").ignoreRange = ignoreRange;
    QDir().mkpath(fx.folder());
    // The part on disk holds the real first bytes (or too many of them).
    writeFile(fx.folder() + "/VantiroPOS-Setup-6.2.126.exe.part", (body + body).left(partBytes));
    const auto file = awaitTask(fx.upd.tai(version(srv, body, 1000)));
    QVERIFY(file);
    QCOMPARE(readFile(*file), body);
    const auto got = srv.requestsFor("/files/setup");
    QCOMPARE(got.size(), 1);
    QCOMPARE(got[0].header("Range"), range);
    QVERIFY(fx.waits.isEmpty());
  }

  void failingAddressesRotateWithGrowingWaits() {
    FakeUpdateServer srv;
    useServer(srv);
    Fixture fx;
    for (const QByteArray p : {"/a", "/b", "/c"}) srv.route(p).status = 503;
    BanCapNhat b = version(srv, "x", 0);
    b.duongDanPhu = {srv.url("/a"), srv.url("/b")};
    b.duongDan = srv.url("/c");
    QVERIFY(!awaitTask(fx.upd.tai(b)));
    QByteArrayList paths;
    for (const auto& r : srv.requests) paths << r.path;
    QCOMPARE(paths, (QByteArrayList{"/a", "/b", "/c", "/a", "/b", "/c", "/a", "/b"}));
    QCOMPARE(fx.waits, (QList<int>{1000, 2000, 4000, 8000, 15000, 15000, 15000}));
    QCOMPARE(fx.upd.tienDo.value(), -1);
    QVERIFY(!fx.upd.lyDoThatBai().isEmpty());
  }

  // A disk that refuses the download (a file-size limit plays the full disk) is told as the
  // disk's, not retried as a network failure, and leaves no part behind; with room again the
  // same version downloads whole.
  void fullDiskStopsTheDownloadAndKeepsNoPart() {
    FakeUpdateServer srv;
    useServer(srv);
    Fixture fx;
    const QByteArray body = payload(64 * 1024);
    srv.route("/files/setup").body = body;
    const BanCapNhat b = version(srv, body, body.size());
    const QString part = fx.folder() + "/VantiroPOS-Setup-6.2.126.exe.part";
    std::optional<QString> file;
    {
      GioiHanTep full(20000);
      file = awaitTask(fx.upd.tai(b));
    }
    QCOMPARE(file, std::nullopt);
    QCOMPARE(fx.upd.loiDia(), std::optional<bool>(true));
    QCOMPARE(srv.requestsFor("/files/setup").size(), 1);
    QVERIFY(fx.waits.isEmpty());
    QVERIFY(!QFileInfo::exists(part));
    QVERIFY2(fx.upd.lyDoThatBai().contains("not written"), qPrintable(fx.upd.lyDoThatBai()));
    QCOMPARE(fx.upd.tienDo.value(), -1);

    file = awaitTask(fx.upd.tai(b));
    QVERIFY(file);
    QCOMPARE(readFile(*file), body);
    QCOMPARE(fx.upd.loiDia(), std::nullopt);
  }

  // A refused status on connections the server holds open: the updater's own abort ends each
  // try, and the download goes on only once that abort has returned. Going on inside it cuts the
  // abort short (its connection stays open, and a host takes six: the seventh try waits for a
  // free one) and, after the last try, frees the reply while the abort still uses it.
  void refusedStatusOnHeldConnectionsEndsEveryTry() {
    FakeUpdateServer srv;
    useServer(srv);
    Fixture fx;
    auto& route = srv.route("/files/setup");
    route.status = 404;
    route.body = payload(4000);
    route.hold = true;
    route.cuts = QList<qint64>(8, 1);
    QVERIFY(!awaitTask(fx.upd.tai(version(srv, route.body, 4000))));
    QCOMPARE(srv.requestsFor("/files/setup").size(), 8);
    QVERIFY2(fx.upd.lyDoThatBai().contains("HTTP status 404"), qPrintable(fx.upd.lyDoThatBai()));
    QCOMPARE(fx.upd.tienDo.value(), -1);
  }

  void secondChecksumMismatchStops() {
    FakeUpdateServer srv;
    useServer(srv);
    Fixture fx;
    srv.route("/files/setup").body = payload(300, 'k');
    BanCapNhat b = version(srv, payload(300), 300);  // the feed's digest is of another file
    QVERIFY(!awaitTask(fx.upd.tai(b)));
    QCOMPARE(srv.requestsFor("/files/setup").size(), 2);
    QVERIFY(fx.waits.isEmpty());  // a mismatch retries at once
    QVERIFY(!QFileInfo::exists(fx.folder() + "/VantiroPOS-Setup-6.2.126.exe.part"));
    QVERIFY(!QFileInfo::exists(fx.folder() + "/VantiroPOS-Setup-6.2.126.exe"));
    QVERIFY2(fx.upd.lyDoThatBai().contains("does not match the checksum"), qPrintable(fx.upd.lyDoThatBai()));
    QCOMPARE(fx.upd.tienDo.value(), -1);
  }

  void finishedFileIsReadyAndStrayFilesGo() {
    FakeUpdateServer srv;
    useServer(srv);
    Fixture fx;
    const QByteArray body = payload(500);
    srv.route("/files/setup").body = body;
    QDir().mkpath(fx.folder());
    writeFile(fx.folder() + "/VantiroPOS-Setup-6.2.120.exe", "old");
    writeFile(fx.folder() + "/VantiroPOS-Setup-6.2.121.exe.part", "old part");
    writeFile(fx.folder() + "/other.txt", "kept");
    writeFile(fx.folder() + "/VantiroPOS-Setup-6.2.126.exe", body);
    auto file = awaitTask(fx.upd.tai(version(srv, body, 500)));
    QVERIFY(file);
    QVERIFY(srv.requests.isEmpty());
    QCOMPARE(fx.upd.tienDo.value(), 100);
    QStringList left = QDir(fx.folder()).entryList(QDir::Files);
    left.sort();
    QCOMPARE(left, (QStringList{"VantiroPOS-Setup-6.2.126.exe", "other.txt"}));

    // A finished file that no longer matches is replaced by a fresh download.
    writeFile(*file, "damaged");
    file = awaitTask(fx.upd.tai(version(srv, body, 500)));
    QVERIFY(file);
    QCOMPARE(readFile(*file), body);
    QCOMPARE(srv.requests.size(), 1);
  }

  void oneDownloadPerVersion() {
    FakeUpdateServer srv;
    useServer(srv);
    Fixture fx;
    const QByteArray body = payload(2000);
    srv.route("/files/setup").body = body;
    const BanCapNhat b = version(srv, body, 2000);
    auto first = fx.upd.tai(b);
    auto second = fx.upd.tai(b);
    const auto r1 = awaitTask(std::move(first));
    const auto r2 = awaitTask(std::move(second));
    QVERIFY(r1 && r2);
    QCOMPARE(*r1, *r2);
    QCOMPARE(srv.requestsFor("/files/setup").size(), 1);
  }

  void plainHttpDownloadRefusedOnMakersServer() {
    FakeUpdateServer srv;
    Fixture fx;
    srv.route("/files/setup").body = "x";
    QVERIFY(!awaitTask(fx.upd.tai(version(srv, "x", 1))));
    QVERIFY(srv.requests.isEmpty());
    QVERIFY(fx.upd.lyDoThatBai().contains("https"));
  }
};
VP_TEST(TuCapNhatTest)
#include "tu_cap_nhat_test.moc"
