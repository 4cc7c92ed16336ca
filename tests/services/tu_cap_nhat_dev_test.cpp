// The updater against the development back end: its version feed and its demo installer.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "dev_server_test.h"
#include "platform/installer.h"
#include "api/api_client.h"
#include "services/tu_cap_nhat.h"
#include "test_files.h"
#include "test_registry.h"

namespace {

using Json = DevServerFixture::Json;

// The feed lists this address first and the mirror second. Both serve the same bytes, and the
// devserver records requests by path, so a test can tell which address was asked.
const QString kPath = QStringLiteral("/downloads/VantiroPOS-Setup.exe");
const QString kMirror = QStringLiteral("/downloads/mirror/VantiroPOS-Setup.exe");

struct Answer {
  int status = 0;
  QByteArray contentRange;
  // Stays -1 when the answer has no readable Content-Length, so a missing header differs from a
  // real length of 0.
  qint64 length = -1;
  QByteArray body;
};

// Blocks in a local event loop until the reply finishes, so tests can read the answer as a plain
// value. An empty range sends no Range header at all. The status stays 0 when no HTTP answer came,
// because the missing attribute converts to 0.
Answer fetch(const QString& url, const QByteArray& range = {}, bool head = false) {
  QNetworkAccessManager nam;
  QNetworkRequest req{QUrl(url)};
  if (!range.isEmpty()) req.setRawHeader("Range", range);
  QNetworkReply* r = head ? nam.head(req) : nam.get(req);
  QEventLoop loop;
  QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  Answer a;
  a.status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  a.contentRange = r->rawHeader("Content-Range");
  bool ok = false;
  const qint64 len = r->rawHeader("Content-Length").toLongLong(&ok);
  if (ok) a.length = len;
  a.body = r->readAll();
  r->deleteLater();
  return a;
}

// The "range" headers of the installer requests the devserver received, in order.
QList<QByteArray> rangesSeen(DevServerFixture& dev, const QString& path) {
  // An empty entry means the request carried no Range header, so the list shows both how many
  // requests came and which of them were resumes.
  QList<QByteArray> out;
  for (const Json& r : dev.requests())
    if (r["path"] == path.toStdString())
      out << QByteArray::fromStdString(r["headers"].value("range", std::string()));
  return out;
}

}  // namespace

class TuCapNhatDevTest : public DevServerTest {
  Q_OBJECT
  QByteArray installer;  // the devserver's demo installer, fetched whole

  // One updater over a private folder, its waits recorded instead of slept.
  struct Updater {
    // Declared before the updater because members are built in this order: the updater takes the
    // folder path and the client's address in its constructor. Destruction runs the other way, so
    // both outlive it.
    QTemporaryDir dir;
    ApiClient http{{}, {}};
    int quits = 0;
    QList<int> waits;
    TuCapNhat upd;
    Updater() : upd(&http, dir.path() + "/updates", [this] { ++quits; }) {
      // Replaces the updater's pause between tries. The length is noted and khongCho() is returned
      // in place of a real wait, so a single 1000 in waits stands for one pause of 1 s.
      upd.cho = [this](int ms) {
        waits << ms;
        return khongCho();
      };
    }
    QString folder() const { return dir.path() + "/updates"; }
  };

  // The feed offers a version newer than the running one; other fields as given.
  void offerNewer(Json fields = Json::object()) {
    // Overwrites any version passed in fields. The running version is 6.2.125, so this is one
    // patch newer.
    fields["version"] = "6.2.126";
    dev->control("/__dev/app-version", fields);
  }

 private slots:
  void initTestCase() {
    // The base set-up has to come first, since dev is used on the next line.
    DevServerTest::initTestCase();
    const Answer whole = fetch(dev->url() + kPath);
    QCOMPARE(whole.status, 200);
    installer = whole.body;
    // The cut test stops the body after 100,000 bytes. A file above 102,400 bytes makes sure that
    // cut falls inside it.
    QVERIFY(installer.size() > 100 * 1024);
  }

  void feedDescribesTheServedInstaller() {
    const Answer feed = fetch(dev->url() + "/api/v1/app-version");
    QCOMPARE(feed.status, 200);
    const Json d = Json::parse(feed.body.toStdString())["data"];
    const std::string main = (dev->url() + kPath).toStdString();
    QCOMPARE(d["url"], main);
    QCOMPARE(d["urls"], Json::array({main, (dev->url() + kMirror).toStdString()}));
    QCOMPARE(d["size"].get<qint64>(), installer.size());
    QCOMPARE(QString::fromStdString(d["sha256"].get<std::string>()), sha(installer));
    // Identical bytes at both addresses let one checksum cover them, and let a download begun at
    // one be continued at the other.
    QCOMPARE(fetch(dev->url() + kMirror).body, installer);

    // The updater reads it completely; the seed's version is the running one, so nothing is offered.
    const auto ban = BanCapNhat::doc(feed.body);
    QVERIFY(ban);
    QCOMPARE(ban->kichThuoc, installer.size());
    // The main address stands in both "url" and "urls" but is listed once, so there are two places
    // to try, not three.
    QCOMPARE(ban->noiTai(), (QStringList{dev->url() + kPath, dev->url() + kMirror}));
    Updater u;
    QVERIFY(!awaitTask(u.upd.kiemTra()));
    offerNewer();
    const auto offered = awaitTask(u.upd.kiemTra());
    QVERIFY(offered);
    QCOMPARE(offered->phienBan, "6.2.126");
    // Only the version was changed by the control call; the digest offered is still that of the
    // served file.
    QCOMPARE(offered->bam, sha(installer));
  }

  void rangeRequests_data() {
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("from");  // first byte of the body, -1 for no body
    QTest::addColumn<qint64>("to");
    // The installer is not at hand when rows are built against fixed offsets, so the size is
    // written out: 327,680 + 123 = 327,803 bytes, last offset 327,802. The test compares it with
    // the fetched file first, so the two cannot drift apart.
    const qint64 n = 320 * 1024 + 123;  // the demo installer's size
    QTest::newRow("no range: whole file") << QByteArray() << 200 << qint64(0) << n - 1;
    QTest::newRow("from 400") << QByteArray("bytes=400-") << 206 << qint64(400) << n - 1;
    QTest::newRow("last byte") << QByteArray("bytes=" + QByteArray::number(n - 1) + "-") << 206 << n - 1 << n - 1;
    QTest::newRow("closed range") << QByteArray("bytes=10-19") << 206 << qint64(10) << qint64(19);
    QTest::newRow("end beyond the file") << QByteArray("bytes=10-99999999") << 206 << qint64(10) << n - 1;
    // A suffix range counts from the end: the last 100 bytes are offsets 327,703 to 327,802.
    QTest::newRow("suffix") << QByteArray("bytes=-100") << 206 << n - 100 << n - 1;
    // Offsets start at 0, so the size itself is the first offset past the end.
    QTest::newRow("from the size: unsatisfiable") << QByteArray("bytes=" + QByteArray::number(n) + "-") << 416
                                                  << qint64(-1) << qint64(-1);
    QTest::newRow("beyond the size: unsatisfiable") << QByteArray("bytes=99999999-") << 416 << qint64(-1) << qint64(-1);
    QTest::newRow("malformed: ignored") << QByteArray("bytes=abc-") << 200 << qint64(0) << n - 1;
    QTest::newRow("several ranges: ignored") << QByteArray("bytes=0-1,5-9") << 200 << qint64(0) << n - 1;
    QTest::newRow("other unit: ignored") << QByteArray("items=3-") << 200 << qint64(0) << n - 1;
  }
  void rangeRequests() {
    QFETCH(QByteArray, range);
    QFETCH(int, status);
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    const qint64 n = installer.size();
    QCOMPARE(n, 320 * 1024 + 123);
    const Answer a = fetch(dev->url() + kPath, range);
    QCOMPARE(a.status, status);
    if (status == 416) {
      // With no range to name, the header gives a star and the full size, from which a client can
      // learn the real length.
      QCOMPARE(a.contentRange, "bytes */" + QByteArray::number(n));
      QVERIFY(a.body.isEmpty());
      return;
    }
    // Both ends are inclusive, hence the + 1: for bytes=10-19 this takes 10 bytes starting at
    // offset 10.
    QCOMPARE(a.body, installer.mid(from, to - from + 1));
    QCOMPARE(a.length, to - from + 1);
    if (status == 206)
      QCOMPARE(a.contentRange, "bytes " + QByteArray::number(from) + "-" + QByteArray::number(to) + "/" +
                                   QByteArray::number(n));
    else
      QVERIFY(a.contentRange.isEmpty());
    // HEAD gives the same headers without the body.
    const Answer h = fetch(dev->url() + kPath, range, true);
    QCOMPARE(h.status, status);
    QCOMPARE(h.length, to - from + 1);
    QVERIFY(h.body.isEmpty());
  }

  void newerVersionDownloadsResumesAfterCutAndInstalls() {
    offerNewer();
    // The first answer is cut after 100,000 bytes of the body.
    dev->cut(kPath.toStdString(), 100000, 1);
    Updater u;
    const auto ban = awaitTask(u.upd.kiemTra());
    QVERIFY(ban);
    const auto file = awaitTask(u.upd.tai(*ban));
    QVERIFY2(file, qPrintable(u.upd.lyDoThatBai()));
    QCOMPARE(readFile(*file), installer);
    QVERIFY(!QFileInfo::exists(*file + ".part"));
    QCOMPARE(u.upd.tienDo.value(), 100);
    QCOMPARE(u.waits, QList<int>{1000});
    // The next try goes to the next address and asks it for the rest only. (The HTTP stack
    // may repeat a request whose connection closed early: the same whole-file request.)
    const QList<QByteArray> main = rangesSeen(*dev, kPath);
    QVERIFY(!main.isEmpty());
    // Compares with a list of the same length holding only empty entries: the number of requests
    // may vary, but none may carry a Range header.
    QCOMPARE(main, QList<QByteArray>(main.size(), ""));
    QCOMPARE(rangesSeen(*dev, kMirror), QList<QByteArray>{"bytes=100000-"});

    // Hand-off to the installer command with the verified file; then the orderly quit.
    const QString script = u.dir.path() + "/fake-installer.sh";
    const QString record = u.dir.path() + "/installed.txt";
    writeFile(script, ("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record + "'\n").toUtf8());
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The command is shared by the whole process. It is put back before the checks below, because
    // a failing QVERIFY returns from the test at once.
    const auto before = installer::command();
    installer::setCommand({script.toStdString(), "--from-update"});
    const bool started = awaitTask(u.upd.caiVaThoat(*file));
    installer::setCommand(before);
    QVERIFY(started);
    QCOMPARE(u.quits, 1);
    // The installer runs as a process of its own and may write its record after the hand-off has
    // returned, so the check is repeated for a while.
    QTRY_COMPARE(readFile(record), ("--from-update\n" + *file + "\n").toUtf8());
  }

  void partFileLeftOverIsResumedWithRange() {
    offerNewer();
    Updater u;
    const auto ban = awaitTask(u.upd.kiemTra());
    QVERIFY(ban);
    QVERIFY(QDir().mkpath(u.folder()));
    // The leftover holds the file's true first 4000 bytes; the resumed download is appended to
    // them, and the whole must still match the checksum.
    writeFile(u.upd.tepCaiDat(ban->phienBan) + ".part", installer.left(4000));
    const auto file = awaitTask(u.upd.tai(*ban));
    QVERIFY2(file, qPrintable(u.upd.lyDoThatBai()));
    QCOMPARE(readFile(*file), installer);
    QCOMPARE(rangesSeen(*dev, kPath), QList<QByteArray>{"bytes=4000-"});
    // Resuming a leftover is the first try, not a retry, so no pause comes before it.
    QVERIFY(u.waits.isEmpty());
  }

  void failingMainAddressMovesToTheMirror() {
    offerNewer();
    dev->reply(kPath.toStdString(), 503, "", 1);
    Updater u;
    const auto ban = awaitTask(u.upd.kiemTra());
    QVERIFY(ban);
    const auto file = awaitTask(u.upd.tai(*ban));
    QVERIFY2(file, qPrintable(u.upd.lyDoThatBai()));
    QCOMPARE(readFile(*file), installer);
    // A 503 counts as a failed try: one pause of 1 s, then the mirror.
    QCOMPARE(u.waits, QList<int>{1000});
    QCOMPARE(rangesSeen(*dev, kPath).size(), 1);
    QCOMPARE(rangesSeen(*dev, kMirror).size(), 1);
  }

  void wrongChecksumStopsWithClearMessage() {
    offerNewer({{"sha256", std::string(64, '0')}});
    Updater u;
    const auto ban = awaitTask(u.upd.kiemTra());
    QVERIFY(ban);
    QVERIFY(!awaitTask(u.upd.tai(*ban)));
    QCOMPARE(u.upd.lyDoThatBai(),
             "the server offers a file that does not match the checksum of version 6.2.126; update stopped");
    QCOMPARE(u.upd.tienDo.value(), -1);
    // Two whole downloads, one per address, then it stops; nothing is left to install.
    QCOMPARE(rangesSeen(*dev, kPath), QList<QByteArray>{""});
    // No Range here either: the mirror is asked for the whole file, so the rejected bytes are not
    // built upon.
    QCOMPARE(rangesSeen(*dev, kMirror), QList<QByteArray>{""});
    // Unlike a cut or a 503, a checksum mismatch goes to the next address without a pause.
    QVERIFY(u.waits.isEmpty());
    QVERIFY(!QFileInfo::exists(u.upd.tepCaiDat("6.2.126")));
    QVERIFY(!QFileInfo::exists(u.upd.tepCaiDat("6.2.126") + ".part"));
  }
};
VP_TEST(TuCapNhatDevTest)
#include "tu_cap_nhat_dev_test.moc"
