// The product picture cache against the devserver's "/uploads/img/", with an injected clock and
// waits that are recorded instead of slept.
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QDirIterator>
#include <QFile>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "api/config.h"
#include "dev_server_test.h"
#include "paced_server.h"
#include "api/api_client.h"
#include "base/nhat_ky_app.h"
#include "await_task.h"
#include "sync/anh_mon.h"
#include "gioi_han_tep.h"
#include "test_registry.h"

namespace {
// Bodies that pass through a JSON fault unchanged (ASCII only).
QByteArray gif(int size) { return QByteArray("GIF89a").leftJustified(size - 1, 'x') + ';'; }
// A picture of 40 × 30 in that format, as Qt writes it.
QByteArray drawn(const char* format) {
  QImage img(40, 30, QImage::Format_RGB32);
  img.fill(QColor(30, 120, 200));
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, format, 90);
  return out;
}
const QByteArray kHtml = QByteArray("<!DOCTYPE html><html><head><title>Busy</title></head><body>Try later</body></html>");
const QByteArray kSvg = QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'><rect width='64' height='64'/></svg>");

using Kq = AnhMon::KqTai;
}  // namespace

Q_DECLARE_METATYPE(AnhMon::KqTai)

class AnhMonTest : public DevServerTest {
  Q_OBJECT
  static constexpr qint64 kNow = 1'800'000'000'000;
  std::unique_ptr<QTemporaryDir> dir;
  std::unique_ptr<AnhMon> anh;
  QString root;
  qint64 now = kNow;
  QList<int> waits;
  QList<std::pair<int, int>> reports;

  QString folder(int franchise = 1) const { return root + "/anh_mon/1_" + QString::number(franchise); }
  int run(QStringList names, qint64 franchise = 1) {
    reports.clear();
    waits.clear();
    return awaitTask(anh->taiConThieu(1, franchise, std::move(names), [this](int d, int t) { reports << std::pair{d, t}; }));
  }
  // The picture paths the server was asked for, in order.
  QStringList asked() {
    QStringList out;
    for (const auto& r : dev->requests()) {
      const QString p = QString::fromStdString(r["path"].get<std::string>());
      if (p.startsWith("/uploads/img/")) out << p.mid(13);
    }
    return out;
  }
  void refuse(const QString& picture, int status, int times = 1, const QByteArray& body = "{}",
              const char* type = "application/json") {
    dev->fault({{"path", ("/uploads/img/" + picture).toStdString()}, {"status", status}, {"times", times},
                {"body", body.toStdString()}, {"content_type", type}});
  }
  static QStringList files(const QString& path) {
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  }
  // The largest size TCP gives a socket buffer (the last of the three values of
  // /proc/sys/net/ipv4/tcp_rmem or tcp_wmem); 8 MB where the system does not say.
  static qint64 tcpToiDa(const char* name) {
    QFile f(QStringLiteral("/proc/sys/net/ipv4/") + QLatin1String(name));
    const QList<QByteArray> v = f.open(QIODevice::ReadOnly) ? f.readAll().simplified().split(' ') : QList<QByteArray>();
    bool ok = false;
    const qint64 n = v.size() == 3 ? v[2].toLongLong(&ok) : 0;
    return ok && n > 0 ? n : 8LL * 1024 * 1024;
  }
  static QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

 private slots:
  void init() {
    DevServerTest::init();
    dir = std::make_unique<QTemporaryDir>();
    root = dir->path();
    now = kNow;
    anh = std::make_unique<AnhMon>(
        khach->client, [this] { return root; }, [this] { return now; },
        [this](int ms) {
          waits << ms;
          return khongCho(ms);
        });
  }
  void cleanup() {
    QTRY_VERIFY_WITH_TIMEOUT(!anh->dangTai(), 10000);
    anh.reset();
    DevServerTest::cleanup();
  }

  void safeNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");  // "-": none; "#" or "#.ext": a hash (with that extension)
    QTest::newRow("plain") << "demo-1.png" << "demo-1.png";
    QTest::newRow("trimmed") << "  b_2.JPG \t" << "b_2.JPG";
    QTest::newRow("up and up") << "../../x.png" << "x.png";
    QTest::newRow("mixed slashes") << "a/b\\..\\c" << "c";
    QTest::newRow("absolute") << "/etc/passwd" << "passwd";
    QTest::newRow("windows drive") << "C:\\Windows\\win.ini" << "win.ini";
    QTest::newRow("dot dot") << ".." << "-";
    QTest::newRow("dot") << "." << "-";
    QTest::newRow("empty") << "" << "-";
    QTest::newRow("blank") << "   " << "-";
    QTest::newRow("ends in slash") << "pics/" << "-";
    QTest::newRow("ends in dot dot") << "x/.." << "-";
    QTest::newRow("ends in spaced dot") << "x\\ . " << "-";
    QTest::newRow("space inside") << "my photo.png" << "#.png";
    QTest::newRow("unicode") << "cà phê.jpg" << "#.jpg";
    QTest::newRow("nul") << QString::fromUtf16(u"a\0b.png", 7) << "#.png";
    QTest::newRow("percent") << "..%2F..%2Fx.gif" << "#.gif";
    QTest::newRow("colon stream") << "a.png:evil" << "#";
    QTest::newRow("long extension") << "über.verylongext" << "#";
  }
  void safeNames() {
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QVERIFY(!anh->tep(name).has_value());  // no folder opened yet
    const auto safe = AnhMon::tenSach(name);
    if (expected == "-") {
      QVERIFY2(!safe.has_value(), qPrintable(safe.value_or("")));
      awaitTask(anh->mo(1, 1));
      QVERIFY(!anh->tep(name).has_value());
      return;
    }
    QVERIFY(safe.has_value());
    if (expected.startsWith('#')) {
      static const QRegularExpression hashed("^[0-9a-f]{40}$");
      const QString ext = expected.mid(1);
      QVERIFY2(safe->endsWith(ext) && hashed.match(safe->chopped(ext.size())).hasMatch(), qPrintable(*safe));
      QCOMPARE(AnhMon::tenSach(name), safe);  // stable
      QVERIFY(AnhMon::tenSach(name + "x") != safe);
    } else {
      QCOMPARE(*safe, expected);
    }
    static const QRegularExpression strict("^[A-Za-z0-9._-]+$");
    QVERIFY(strict.match(*safe).hasMatch());
    QVERIFY(*safe != "." && *safe != "..");
    const QString open = awaitTask(anh->mo(1, 1));
    QCOMPARE(open, folder());
    QVERIFY(QDir(open).exists());
    QCOMPARE(awaitTask(anh->mo(1, 1)), open);  // asked again: the same folder, still open
    QCOMPARE(awaitTask(anh->mo(1, 1)), open);
    const auto f = anh->tep(name);
    QVERIFY(f.has_value());
    QCOMPARE(QFileInfo(*f).absolutePath(), QFileInfo(open).absoluteFilePath());
    QCOMPARE(QFileInfo(*f).fileName(), *safe);
  }

  void pictureTest_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("picture");
    const QByteArray pad(16, '\0');
    QTest::newRow("jpeg") << QByteArray("\xFF\xD8\xFF\xE0", 4) + pad << true;
    QTest::newRow("png") << QByteArray("\x89PNG\r\n\x1A\n", 8) + pad << true;
    QTest::newRow("gif") << gif(12) << true;
    QTest::newRow("webp") << QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16) << true;
    QTest::newRow("bitmap") << QByteArray("BM") + pad << true;
    QTest::newRow("riff wave") << QByteArray("RIFF\x10\0\0\0WAVEfmt ", 16) << false;
    QTest::newRow("riff short") << QByteArray("RIFF\x10\0\0\0WEB", 11) << false;
    QTest::newRow("png 11 bytes") << QByteArray("\x89PNG\r\n\x1A\n\0\0\0", 11) << false;
    QTest::newRow("html") << kHtml << false;
    QTest::newRow("json") << QByteArray(R"({"success":false,"message":"busy"})") << false;
    QTest::newRow("empty") << QByteArray() << false;
  }
  void pictureTest() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, picture);
    QCOMPARE(AnhMon::laAnh(bytes), picture);
  }

  // A picture is whole in each format, and not once cut short (by its last byte or by half),
  // emptied at its head or too short to be one.
  void wholePicture_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("whole");
    const QByteArray gifDrawn = gif(80) + QByteArray(30, '\0');  // padded after its trailer
    QList<std::pair<const char*, QByteArray>> pictures{
        {"png", drawn("PNG")}, {"jpeg", drawn("JPG")}, {"bmp", drawn("BMP")}, {"gif", gifDrawn}};
    if (const QByteArray webp = drawn("WEBP"); !webp.isEmpty()) pictures.append({"webp", webp});
    for (const auto& [name, bytes] : pictures) {
      QVERIFY2(bytes.size() >= 64, name);
      QTest::addRow("%s whole", name) << bytes << true;
      QTest::addRow("%s without its last byte", name) << bytes.chopped(name == std::string("gif") ? 31 : 1) << false;
      QTest::addRow("%s cut in half", name) << bytes.left(bytes.size() / 2) << false;
      QTest::addRow("%s head emptied", name) << QByteArray(16, '\0') + bytes.mid(16) << false;
    }
    QTest::newRow("jpeg with bytes after its end") << drawn("JPG") + QByteArray(200, 'z') << true;
    QTest::newRow("gif of 63 bytes") << gif(63) << false;
    QTest::newRow("empty") << QByteArray() << false;
  }
  void wholePicture() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, whole);
    QCOMPARE(AnhMon::nguyenVen(bytes), whole);
    // Its first 32 and last 1 KB tell the same as the whole.
    QCOMPARE(AnhMon::nguyenVen(bytes.left(32), bytes.right(AnhMon::kDuoiByte), bytes.size()), whole);
  }

  // A picture of the folder cut short, emptied or damaged at its head is removed and downloaded
  // again; a whole one is not asked for.
  void damagedPictureDownloadedAgain() {
    const QStringList names{"demo-1.png", "demo-2.png", "demo-3.png", "demo-4.png"};
    QCOMPARE(run(names), 4);
    const QString f = folder();
    const auto rewrite = [&f](const QString& name, const QByteArray& bytes) {
      QFile out(f + "/" + name);
      QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
      out.write(bytes);
    };
    const QByteArray whole = read(f + "/demo-1.png");
    QVERIFY(AnhMon::nguyenVen(whole));
    rewrite("demo-1.png", whole.left(whole.size() / 2));
    rewrite("demo-2.png", QByteArray());
    rewrite("demo-3.png", QByteArray(16, '\0') + read(f + "/demo-3.png").mid(16));
    dev->reset();
    QCOMPARE(run(names), 3);
    QCOMPARE(asked(), (QStringList{"demo-1.png", "demo-2.png", "demo-3.png"}));
    QCOMPARE(anh->ketQuaCuoi(), (KetQuaAnh{3, 0, 0, false}));
    for (const QString& n : names) QVERIFY2(AnhMon::nguyenVen(read(f + "/" + n)), qPrintable(n));
    QCOMPARE(files(f), names);
    dev->reset();
    QCOMPARE(run(names), 0);
    QVERIFY(asked().isEmpty());
  }

  // A picture the server itself holds cut short is not kept and not asked for again in this run
  // of the program; the next start asks once more.
  void cutShortOnTheServerAskedOnceAStart() {
    refuse("cut.gif", 200, -1, QByteArray("GIF89a").leftJustified(200, 'x'), "image/gif");
    const QStringList names{"cut.gif", "demo-1.png"};
    QCOMPARE(run(names), 1);
    QCOMPARE(anh->ketQuaCuoi(), (KetQuaAnh{1, 0, 1, false}));
    QCOMPARE(files(folder()), QStringList{"demo-1.png"});
    QCOMPARE(run(names), 0);
    QCOMPARE(asked(), (QStringList{"cut.gif", "demo-1.png"}));
    AnhMon later(khach->client, [this] { return root; }, [this] { return now; }, [](int ms) { return khongCho(ms); });
    QCOMPARE(awaitTask(later.taiConThieu(1, 1, names)), 0);
    QCOMPARE(asked(), (QStringList{"cut.gif", "demo-1.png", "cut.gif"}));
    QCOMPARE(files(folder()), QStringList{"demo-1.png"});
  }

  // One download over a file that holds "old": only a picture replaces it.
  void oneDownload_data() {
    QTest::addColumn<int>("status");  // 0: the devserver's own picture
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<Kq>("expected");
    QTest::newRow("server picture") << 0 << QByteArray() << Kq::ok;
    QTest::newRow("64-byte gif") << 200 << gif(64) << Kq::ok;
    // An answer that is no picture comes back the same each time: that picture is skipped.
    QTest::newRow("63-byte gif") << 200 << gif(63) << Kq::khongCo;
    QTest::newRow("html page") << 200 << kHtml << Kq::khongCo;
    QTest::newRow("svg") << 200 << kSvg << Kq::khongCo;
    QTest::newRow("redirect to a file") << 302 << QByteArray("file:///etc/passwd") << Kq::khongCo;
    QTest::newRow("redirect to nowhere") << 301 << QByteArray() << Kq::khongCo;
    QTest::newRow("500") << 500 << gif(100) << Kq::biChan;
    QTest::newRow("503") << 503 << QByteArray() << Kq::biChan;
    QTest::newRow("429") << 429 << QByteArray() << Kq::biChan;
    QTest::newRow("403") << 403 << QByteArray() << Kq::biChan;
    QTest::newRow("404") << 404 << QByteArray() << Kq::khongCo;
    QTest::newRow("410") << 410 << QByteArray() << Kq::khongCo;
  }
  void oneDownload() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(Kq, expected);
    if (status == 301 || status == 302)
      dev->fault({{"path", "/uploads/img/demo-5.png"}, {"status", status}, {"times", 1}, {"location", body.toStdString()}});
    else if (status)
      refuse("demo-5.png", status, 1, body, body == kSvg ? "image/svg+xml" : body.startsWith('<') ? "text/html" : "image/gif");
    const QString f = awaitTask(anh->mo(1, 1)) + "/demo-5.png";
    QFile old(f);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    const Kq kq = awaitTask(anh->taiMot("demo-5.png", f));
    QCOMPARE(AnhMon::tenKq(kq), AnhMon::tenKq(expected));
    QCOMPARE(asked(), QStringList{"demo-5.png"});
    const QByteArray got = read(f);
    if (expected != Kq::ok) {
      QCOMPARE(got, QByteArray("old"));
    } else if (status) {
      QCOMPARE(got, body);
    } else {
      QVERIFY(got.startsWith("\x89PNG") && got.size() >= 64);
    }
    QCOMPARE(files(folder()), QStringList{"demo-5.png"});  // nothing left beside it
  }

  // An oversized picture is dropped while it streams: announced, at its headers; unannounced,
  // once past the cap; either way far less than the whole goes out, and the old file stays.
  void oversizedPictureDropped_data() {
    QTest::addColumn<bool>("announced");
    QTest::newRow("with Content-Length") << true;
    QTest::newRow("without Content-Length") << false;
  }
  void oversizedPictureDropped() {
    QFETCH(bool, announced);
    // What goes out after the cap is what the sockets' buffers take in before the drop: the
    // client's read-ahead, the sender's buffer and the receiver's, which TCP grows up to the
    // system's limit as the first megabytes are read fast (32 MB on Debian). Unannounced, the
    // bound is the cap plus those; the body is larger than that by far, so a client that reads
    // it whole is caught.
    const qint64 mb = 1024 * 1024;
    const qint64 bound = AnhMon::kToiDaByte + tcpToiDa("tcp_rmem") + tcpToiDa("tcp_wmem") + 2 * mb;
    PacedServer server;
    server.bodySize = std::max(50 * mb, bound + 32 * mb);
    server.chunk = 64 * 1024;
    server.sendLength = announced;
    server.contentType = "image/gif";
    server.fill = "GIF89a";
    awaitTask(Config::dat(server.url(QString()), QString()));
    const QString f = awaitTask(anh->mo(1, 1)) + "/big.gif";
    QFile old(f);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    QCOMPARE(AnhMon::tenKq(awaitTask(anh->taiMot("big.gif", f))), AnhMon::tenKq(Kq::khongCo));
    QCOMPARE(read(f), QByteArray("old"));
    QCOMPARE(files(folder()), QStringList{"big.gif"});
    // Announced, the drop comes before the body is read: the receiver's buffer has not grown.
    const qint64 limit = announced ? 8 * mb : bound;
    QVERIFY2(server.bodySent < limit, QByteArray::number(server.bodySent) + " of " + QByteArray::number(limit));
  }

  void failedWriteLeavesNothing() {
    const QString open = awaitTask(anh->mo(1, 1));
    QVERIFY(QDir(open).mkdir("taken.png"));  // the file's place is a folder: the final move fails
    QCOMPARE(awaitTask(anh->taiMot("demo-1.png", open + "/taken.png")), Kq::khongCo);
    QCOMPARE(awaitTask(anh->taiMot("demo-1.png", open + "/no/such/demo-1.png")), Kq::khongCo);
    QCOMPARE(files(open), QStringList{"taken.png"});
    QCOMPARE(asked().size(), 2);
  }

  // A picture that the disk has no room for is not kept (neither cut short nor empty, which the
  // next run would take for a picture it has): it is downloaded again once there is room.
  void fullDiskKeepsNoPicture() {
    const QString open = awaitTask(anh->mo(1, 1));
    {
      const GioiHanTep full(16);
      QCOMPARE(awaitTask(anh->taiMot("demo-3.png", open + "/demo-3.png")), Kq::khongCo);
    }
    QCOMPARE(files(open), QStringList{});
    QCOMPARE(awaitTask(anh->taiMot("demo-3.png", open + "/demo-3.png")), Kq::ok);
    QVERIFY(read(open + "/demo-3.png").startsWith("\x89PNG"));
  }

  // Every download but the first waits 1 s; a refusal is retried after 30 s, then after 60 s.
  void pacingAndRetries() {
    refuse("demo-2.png", 500, 2);
    QCOMPARE(run({"demo-1.png", "demo-2.png", "demo-1.png", "demo-3.png", "nothere.png"}), 3);
    QCOMPARE(asked(), (QStringList{"demo-1.png", "demo-2.png", "demo-2.png", "demo-2.png", "demo-3.png", "nothere.png"}));
    QCOMPARE(waits, (QList<int>{1000, 30000, 60000, 1000, 1000}));
    QCOMPARE(reports, (QList<std::pair<int, int>>{{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}}));
    QCOMPARE(anh->ketQuaCuoi(), (KetQuaAnh{3, 0, 1, false}));
    QCOMPARE(anh->soAnhMoi().value(), 3);
    QCOMPARE(files(folder()), (QStringList{"demo-1.png", "demo-2.png", "demo-3.png"}));
    QCOMPARE(anh->nghiDen(), 0);

    // What is on disk is never asked for again; the picture the server lacked is tried again.
    dev->reset();
    QCOMPARE(run({"demo-3.png", "nothere.png", "x/demo-1.png", "demo-4.png"}), 1);
    QCOMPARE(asked(), (QStringList{"nothere.png", "demo-4.png"}));
    QCOMPARE(reports, (QList<std::pair<int, int>>{{0, 2}, {1, 2}, {2, 2}}));
    QCOMPARE(anh->ketQuaCuoi(), (KetQuaAnh{1, 0, 1, false}));
    QCOMPARE(anh->soAnhMoi().value(), 4);
    QCOMPARE(anh->tep("demo-4.png").value_or(""), folder() + "/demo-4.png");
  }

  // Any three refusals in a run end it, even with successes between, and pause every run 300 s.
  void threeRefusalsStopAndPause() {
    refuse("demo-2.png", 500);
    refuse("demo-4.png", 503, 1);
    refuse("demo-5.png", 429, 1);
    const QStringList names{"demo-1.png", "demo-2.png", "nothere.png", "demo-4.png", "demo-5.png", "demo-6.png"};
    QCOMPARE(run(names), 3);
    QCOMPARE(asked(), (QStringList{"demo-1.png", "demo-2.png", "demo-2.png", "nothere.png", "demo-4.png", "demo-4.png",
                                   "demo-5.png"}));
    QCOMPARE(waits, (QList<int>{1000, 30000, 1000, 1000, 60000, 1000}));
    QCOMPARE(reports, (QList<std::pair<int, int>>{{0, 6}, {1, 6}, {2, 6}, {3, 6}, {4, 6}}));
    QCOMPARE(anh->ketQuaCuoi(), (KetQuaAnh{3, 2, 1, true}));
    QCOMPARE(anh->nghiDen(), kNow + 300000);
    QVERIFY(!anh->dangTai());

    dev->reset();
    now = kNow + 299999;
    QCOMPARE(run(names), 0);
    QVERIFY(asked().isEmpty());
    QVERIFY(reports.isEmpty());
    QCOMPARE(anh->ketQuaCuoi(), (KetQuaAnh{3, 2, 1, true}));

    now = kNow + 300000;
    QCOMPARE(run(names), 2);
    QCOMPARE(asked(), (QStringList{"nothere.png", "demo-5.png", "demo-6.png"}));
    QCOMPARE(anh->ketQuaCuoi(), (KetQuaAnh{2, 0, 1, false}));
    QCOMPARE(anh->nghiDen(), kNow + 300000);
  }

  // A picture that is no picture (an SVG, an HTML page, a redirect to a file address) is skipped
  // alone and logged, run after run; it neither stops the run nor pauses the later ones, so the
  // pictures after it load.
  void noPictureIsSkippedAlone() {
    QTemporaryDir logs;
    NhatKy::reset();
    NhatKy::setFolder(logs.path());
    awaitTask(NhatKy::moi());
    const auto done = qScopeGuard([] {
      NhatKy::reset();
      NhatKy::setFolder(QString());
    });
    const QStringList names{"demo-1.png", "logo.svg", "demo-2.png", "moved.png", "page.png", "demo-3.png"};
    for (int lan = 0; lan < 3; ++lan) {
      dev->reset();
      refuse("logo.svg", 200, -1, kSvg, "image/svg+xml");
      refuse("page.png", 200, -1, kHtml, "text/html");
      dev->fault({{"path", "/uploads/img/moved.png"}, {"status", 302}, {"location", "file:///etc/shadow"}});
      const int written = run(names);
      QCOMPARE(written, lan == 0 ? 3 : 0);
      QCOMPARE(anh->ketQuaCuoi(), (KetQuaAnh{written, 0, 3, false}));
      QCOMPARE(anh->nghiDen(), 0);
      QCOMPARE(asked(), lan == 0 ? names : (QStringList{"logo.svg", "moved.png", "page.png"}));
      QVERIFY(!waits.contains(AnhMon::kChoBiChanMs));
    }
    QCOMPARE(files(folder()), (QStringList{"demo-1.png", "demo-2.png", "demo-3.png"}));
    NhatKy::xa();
    QString text;
    for (const QString& f : QDir(logs.path()).entryList(QDir::Files)) text += QString::fromUtf8(read(logs.path() + '/' + f));
    QVERIFY2(text.contains(QRegularExpression(" W anh +picture logo\\.svg skipped: the answer \\(\\d+ bytes\\) is not a picture\n")), qPrintable(text));
    QVERIFY2(text.contains(QRegularExpression(" W anh +picture moved\\.png skipped: a redirect \\(302\\) that is not followed\n")), qPrintable(text));
    QVERIFY(text.contains("picture page.png skipped"));
  }

  // A second run while one is going answers 0 at once; a store switch meanwhile does not move
  // the running store's pictures into the other store's folder.
  void whileRunning() {
    awaitTask(anh->mo(1, 1));
    dev->slow("/uploads/img/demo-1.png", 300, 1);
    auto first = anh->taiConThieu(1, 1, {"demo-1.png", "demo-2.png"});
    QVERIFY(anh->dangTai());
    QCOMPARE(awaitTask(anh->taiConThieu(1, 1, {"demo-3.png"})), 0);
    QCOMPARE(awaitTask(anh->taiConThieu(1, 2, {"demo-3.png"})), 0);
    QCOMPARE(awaitTask(anh->mo(1, 2)), folder(2));
    QCOMPARE(awaitTask(std::move(first)), 2);
    QVERIFY(!anh->dangTai());
    QCOMPARE(asked(), (QStringList{"demo-1.png", "demo-2.png"}));
    QCOMPARE(files(folder(1)), (QStringList{"demo-1.png", "demo-2.png"}));
    QVERIFY(files(folder(2)).isEmpty());
    QCOMPARE(anh->tep("demo-1.png").value_or(""), folder(2) + "/demo-1.png");  // the open folder is the last one
  }

  // Hostile names are asked for and stored under their last piece only, inside the folder.
  void hostileNamesStayInside() {
    dev->fault({{"path", "/uploads/img/c*"}, {"status", 200}, {"body", gif(80).toStdString()}, {"content_type", "image/gif"}});
    QCOMPARE(run({"../../demo-3.png", "sub\\..\\demo-4.png", "cà phê.gif", "..", "", "  ", "a/.", "../"}), 3);
    QCOMPARE(asked(), (QStringList{"demo-3.png", "demo-4.png", "c%C3%A0%20ph%C3%AA.gif"}));
    const QString hashed = *AnhMon::tenSach("cà phê.gif");
    QStringList expected{"demo-3.png", "demo-4.png", hashed};
    expected.sort();
    QCOMPARE(files(folder()), expected);
    QCOMPARE(read(folder() + "/" + hashed), gif(80));
    QStringList all;
    for (QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories); it.hasNext();)
      all << QDir(folder()).relativeFilePath(it.next());
    all.sort();
    QCOMPARE(all, expected);
  }

  // A folder that cannot be made fails the run and keeps the last result.
  void folderFailurePassesOn() {
    QCOMPARE(run({"demo-1.png"}), 1);
    const auto before = anh->ketQuaCuoi();
    QFile blocker(root + "/blocker");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString good = root;
    root = good + "/blocker";
    bool threw = false;
    try {
      run({"demo-2.png"}, 3);
    } catch (const std::exception&) {
      threw = true;
    }
    QVERIFY(threw);
    QVERIFY(!anh->dangTai());
    QCOMPARE(anh->ketQuaCuoi(), before);
    root = good;
    QCOMPARE(run({"demo-2.png"}, 3), 1);
  }
};
VP_TEST(AnhMonTest)
#include "anh_mon_test.moc"
