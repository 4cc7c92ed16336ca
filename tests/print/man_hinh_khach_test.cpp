// The customer display: where its window goes, what its server answers (the page, the
// snapshot, its fallbacks and 404, never cached), the browser it starts and ends, and the page
// itself as a headless Chromium draws it.
#include <csignal>

#include <QCoro/QCoroProcess>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "base/nhat_ky_app.h"
#include "http_tho.h"
#include "print/man_hinh_khach.h"
#include "test_registry.h"

namespace {

using MH = ManHinhKhach::ManHinhMay;

TraLoiTho getKhach(quint16 port, const char* path, const QByteArray& host = {}) {
  const QByteArray h = host.isNull() ? "127.0.0.1:" + QByteArray::number(port) : host;
  return guiTho(port, QByteArray("GET ") + path + " HTTP/1.1\r\nHost: " + h + "\r\n\r\n");
}

bool conChayKhach(qint64 pid) { return pid > 0 && ::kill(pid_t(pid), 0) == 0; }

QByteArray docTepKhach(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A browser that stays until it is ended (one that ends at once has not opened the display).
QString trinhDuyetSong(const QTemporaryDir& dir) {
  const QString path = dir.path() + "/stays.sh";
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return {};
  f.write("#!/bin/sh\nexec sleep 60\n");
  f.close();
  f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return path;
}

}  // namespace

class ManHinhKhachTest : public QObject {
  Q_OBJECT
 private slots:
  void windowPlace_data() {
    QTest::addColumn<int>("ca");
    QTest::addColumn<QString>("place");
    QTest::newRow("second at x 1920.4") << 0 << "1960,40";
    QTest::newRow("mirrored") << 1 << "none";
    QTest::newRow("one screen") << 2 << "none";
    QTest::newRow("query failed") << 3 << "none";
    QTest::newRow("primary without position") << 4 << "-1241,740";
    QTest::newRow("unknown position skipped") << 5 << "none";
  }
  void windowPlace() {
    QFETCH(int, ca);
    QFETCH(QString, place);
    const MH chinh{"a", QPointF(0, 0)};
    std::optional<ManHinhKhach::DsManHinh> ds = ManHinhKhach::DsManHinh{chinh, {}};
    switch (ca) {
      case 0: ds->tatCa = {chinh, MH{"b", QPointF(1920.4, 0)}}; break;
      case 1: ds->tatCa = {chinh, MH{"b", QPointF(0, 0)}}; break;
      case 2: ds->tatCa = {chinh}; break;
      case 3: ds.reset(); break;
      case 4: ds = ManHinhKhach::DsManHinh{MH{"a", std::nullopt}, {MH{"a", QPointF(5, 5)}, MH{"b", QPointF(-1280.5, 700)}}}; break;
      default: ds->tatCa = {chinh, MH{"b", std::nullopt}}; break;
    }
    const std::optional<QPoint> p = ManHinhKhach::viTriPhu(ds);
    QCOMPARE(p ? QStringLiteral("%1,%2").arg(p->x()).arg(p->y()) : QStringLiteral("none"), place);
  }

  void serverAnswers() {
    QTemporaryDir dir;
    ManHinhKhach m;
    m.timUngDung = [b = trinhDuyetSong(dir)] { return std::optional<QString>(b); };
    m.choSongMs = 50;
    m.hoiManHinh = [] { return std::optional<ManHinhKhach::DsManHinh>(); };
    QCOMPARE(awaitTask(m.bat()), false);
    QVERIFY(m.dangBat());
    const quint16 port = m.cong();
    TraLoiTho r = getKhach(port, "/");
    QCOMPARE(r.status, 200);
    QCOMPARE(r.header("Content-Type"), QByteArray("text/html; charset=utf-8"));
    QCOMPARE(r.header("Cache-Control"), QByteArray("no-store"));
    QVERIFY(r.body.contains("<title>Vantiro customer display</title>"));
    // Before a provider exists, and when it throws (logged, the server goes on): {}.
    r = getKhach(port, "/s");
    QCOMPARE(r.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
    QCOMPARE(r.body, QByteArray("{}"));
    int calls = 0;
    m.layAnh = [&calls]() -> std::optional<Json> {
      if (++calls == 1) throw std::runtime_error("boom");
      return Json{{"quan", "Q\xff"}, {"mon", Json::array()}};
    };
    r = getKhach(port, "/s");
    QCOMPARE(r.status, 200);
    QCOMPARE(r.body, QByteArray("{}"));
    // A text that is not UTF-8 is answered with its bad bytes replaced, not dropped.
    r = getKhach(port, "/s");
    QCOMPARE(r.header("Cache-Control"), QByteArray("no-store"));
    QCOMPARE(QString::fromUtf8(r.body), QString::fromUtf8("{\"quan\":\"Q\xef\xbf\xbd\",\"mon\":[]}"));
    // A page of another site whose name was rebound to this machine reads no order.
    for (const QByteArray& host : {QByteArray("evil.test:") + QByteArray::number(port), QByteArray("127.0.0.1"),
                                   QByteArray("localhost:") + QByteArray::number(port), QByteArray("")}) {
      r = getKhach(port, "/s", host);
      QCOMPARE(r.status, 403);
      QVERIFY2(!r.body.contains("quan"), host.constData());
    }
    r = getKhach(port, "/x");
    QCOMPARE(r.status, 404);
    QVERIFY(r.body.isEmpty());
    QCOMPARE(r.header("Cache-Control"), QByteArray("no-store"));
    // Turning on again keeps the port.
    awaitTask(m.bat());
    QCOMPARE(m.cong(), port);
    awaitTask(m.tat());
    QVERIFY(!m.dangBat());
    QCOMPARE(getKhach(port, "/").status, 0);
  }

  void browserStartedAndEnded() {
    QTemporaryDir dir;
    const QString script = dir.path() + "/browser.sh";
    QFile f(script);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QString("#!/bin/sh\necho $$ > '%1/pid'\nfor a in \"$@\"; do echo \"$a\"; done > '%1/args'\nexec sleep 30\n").arg(dir.path()).toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ManHinhKhach m;
    m.timUngDung = [script] { return std::optional<QString>(script); };
    m.choSongMs = 50;
    m.hoiManHinh = [] {
      return std::optional<ManHinhKhach::DsManHinh>(
          ManHinhKhach::DsManHinh{MH{"a", QPointF(0, 0)}, {MH{"a", QPointF(0, 0)}, MH{"b", QPointF(1920, 0)}}});
    };
    QCOMPARE(awaitTask(m.bat()), true);
    QTRY_VERIFY(!docTepKhach(dir.path() + "/args").isEmpty());
    const QStringList args = QString::fromUtf8(docTepKhach(dir.path() + "/args")).trimmed().split('\n');
    QCOMPARE(args.first(), QStringLiteral("--app=http://127.0.0.1:%1/").arg(m.cong()));
    QVERIFY(args.contains("--window-position=1960,40"));
    QCOMPARE(args.last(), QString("--start-fullscreen"));
    const qint64 first = docTepKhach(dir.path() + "/pid").trimmed().toLongLong();
    QVERIFY(conChayKhach(first));
    // A new window ends the one before, through the process it started.
    QFile::remove(dir.path() + "/args");
    awaitTask(m.bat());
    QTRY_VERIFY(!docTepKhach(dir.path() + "/args").isEmpty());
    QVERIFY(!conChayKhach(first));
    const qint64 second = docTepKhach(dir.path() + "/pid").trimmed().toLongLong();
    QVERIFY(second != first);
    awaitTask(m.tat());
    QVERIFY(!conChayKhach(second));
    // A browser that cannot start: bat fails at once, and the caller turns the display off.
    m.timUngDung = [dir = dir.path()] { return std::optional<QString>(dir + "/missing"); };
    QElapsedTimer lau;
    lau.start();
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, awaitTask(m.bat()));
    QVERIFY2(lau.elapsed() < 5000, qPrintable(QString::number(lau.elapsed())));
    awaitTask(m.tat());
    QVERIFY(!m.dangBat());
    // A browser that ends right after its start has not opened the display: bat fails, naming
    // how it ended, whatever time it was given.
    m.timUngDung = [] { return std::optional<QString>("/bin/false"); };
    m.choSongMs = 60000;
    try {
      awaitTask(m.bat());
      QFAIL("a browser that ended at once was taken as opened");
    } catch (const std::runtime_error& e) {
      QCOMPARE(QString::fromUtf8(e.what()), QString("the browser closed at once (exit code 1)"));
    }
    awaitTask(m.tat());
    QVERIFY(!m.dangBat());
  }

  void pageInHeadlessChromium() {
    const std::optional<QString> chrome = ManHinhKhach::timTrinhDuyet();
    if (!chrome) QSKIP("no Chromium on this machine");
    QTemporaryDir dir;
    ManHinhKhach m;
    m.timUngDung = [b = trinhDuyetSong(dir)] { return std::optional<QString>(b); };
    m.choSongMs = 50;
    awaitTask(m.bat());
    // 15 lines, then a 16th whose name is markup: only it is highlighted, the first 4 are gone.
    int calls = 0;
    m.layAnh = [&calls]() -> std::optional<Json> {
      Json mon = Json::array();
      const int n = ++calls == 1 ? 15 : 16;
      for (int i = 1; i <= n; ++i)
        mon.push_back({{"ten", i == 16 ? std::string("<b>bold</b>") : "Item " + std::to_string(i)}, {"sl", i}, {"tien", "1.00"}});
      return Json{{"quan", "Riverside"}, {"ban", "Table 4"}, {"mon", mon}, {"dong", {{"Product amount", "16.00"}}},
                  {"tong", "16.00 USD"}, {"doi", {"≈ 65,600 KHR"}}, {"nhan", {{"tong", "Total Amount"}}}};
    };
    QTemporaryDir profile;
    QProcess p;
    p.start(*chrome, {"--headless", "--no-sandbox", "--disable-gpu", "--user-data-dir=" + profile.path(), "--virtual-time-budget=2500",
                      "--dump-dom", QStringLiteral("http://127.0.0.1:%1/").arg(m.cong())});
    QVERIFY(p.waitForStarted());
    awaitTask(qCoro(p).waitForFinished(std::chrono::seconds(60)));
    const QString dom = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(calls >= 2, qPrintable(dom.left(400)));
    static const QRegularExpression dong(QStringLiteral("<div class=\"(dong(?: moi)?)\">.*?class=\"ten\">(.*?)</span>"));
    QStringList ten, moi;
    for (auto it = dong.globalMatch(dom); it.hasNext();) {
      const auto mm = it.next();
      ten << mm.captured(2);
      if (mm.captured(1) == "dong moi") moi << mm.captured(2);
    }
    QCOMPARE(ten.size(), 12);
    QCOMPARE(ten.first(), QString("Item 5"));
    QCOMPARE(moi, QStringList({"&lt;b&gt;bold&lt;/b&gt;"}));
    QVERIFY(dom.contains("16.00 USD"));
    QVERIFY(dom.contains("Total Amount"));
    QVERIFY(dom.contains("class=\"panel an\""));  // the welcome and thank-you panels hidden
    awaitTask(m.tat());
  }
};

VP_TEST(ManHinhKhachTest)
#include "man_hinh_khach_test.moc"
