#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <zlib.h>

#include "base/ghi_dia.h"
#include "base/nhat_ky_app.h"
#include "await_task.h"
#include "gioi_han_tep.h"
#include "test_registry.h"

namespace {

QByteArray gunzip(const QByteArray& in) {
  z_stream zs{};
  if (inflateInit2(&zs, 15 + 16) != Z_OK) return {};
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
  zs.avail_in = uInt(in.size());
  QByteArray out;
  char buf[4096];
  int rc = Z_OK;
  while (rc == Z_OK) {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    rc = inflate(&zs, Z_NO_FLUSH);
    out.append(buf, qsizetype(sizeof buf - zs.avail_out));
  }
  inflateEnd(&zs);
  return rc == Z_STREAM_END ? out : QByteArray();
}

}  // namespace

class NhatKyTest : public QObject {
  Q_OBJECT
  std::unique_ptr<QTemporaryDir> dir_;
  QDateTime now_;

  QString logs() const { return dir_->path() + "/logs"; }
  QStringList lines(const QString& date) const {
    QFile f(logs() + "/pos-" + date + ".log");
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList out = QString::fromUtf8(f.readAll()).split('\n');
    if (!out.isEmpty() && out.last().isEmpty()) out.removeLast();
    return out;
  }
  // The part of a line after its time stamp.
  static QString body(const QString& line) { return line.mid(24); }
  QStringList bodies(const QString& date) const {
    QStringList out;
    for (const QString& l : lines(date)) out << body(l);
    return out;
  }

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    now_ = QDateTime(QDate(2025, 3, 5), QTime(10, 0, 0, 123));
    NhatKy::reset();
    NhatKy::boiCanh = nullptr;
    NhatKy::setFolder(logs());
    NhatKy::setClock([this] { return now_.toMSecsSinceEpoch(); });
    awaitTask(NhatKy::moi());
    QCOMPARE(NhatKy::folder(), logs());
  }
  void cleanup() {
    NhatKy::xa();
    NhatKy::reset();
    NhatKy::setFolder(QString());
    NhatKy::setClock(nullptr);
    NhatKy::setSummaryInterval(NhatKy::kSummaryMs);
    NhatKy::boiCanh = nullptr;
  }

  void lineFormatContextAndStack() {
    NhatKy::boiCanh = [] { return QStringLiteral("q=12 m=3 nv=an"); };
    NhatKy::i("boot", "=== up ===");
    NhatKy::e("loi", "boom", "  frame 1\n\n   \nframe 2\n" + QString("f\n").repeated(20));
    NhatKy::boiCanh = [] { return QString(); };
    NhatKy::w("longtag", "x");
    const QStringList l = lines("2025-03-05");
    QCOMPARE(l.value(0), QString("2025-03-05 10:00:00.123 I boot  [q=12 m=3 nv=an] === up ==="));
    QCOMPARE(l.value(1), QString("2025-03-05 10:00:00.123 E loi   [q=12 m=3 nv=an] boom"));
    QCOMPARE(l.value(2), QString("      frame 1"));
    QCOMPARE(l.value(3), QString("    frame 2"));
    // Twelve stack lines kept, blank ones dropped.
    QCOMPARE(l.value(13), QString("    f"));
    QCOMPARE(l.value(14), QString("2025-03-05 10:00:00.123 W longtag x"));
    QCOMPARE(l.size(), 15);
  }

  // The folder and every day file are the user's alone from the first line of the first start
  // on, whatever the process's file mode mask, and a new day's file too.
  void ownerOnlyFromTheStart() {
#ifdef Q_OS_WIN
    QSKIP("access rights are the folder's on Windows");
#endif
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QVERIFY(!QFileInfo::exists(logs()) || QDir(logs()).removeRecursively());
    awaitTask(NhatKy::moi());
    NhatKy::i("boot", "=== up ===");
    now_ = now_.addDays(1);
    NhatKy::i("boot", "next day");
    for (const QString& day : {QStringLiteral("2025-03-05"), QStringLiteral("2025-03-06")}) {
      const QString path = logs() + "/pos-" + day + ".log";
      QVERIFY2(QFile::exists(path), qPrintable(path));
      QCOMPARE(QFile::permissions(path) & others, QFileDevice::Permissions());
      QVERIFY(QFile::permissions(path) & QFileDevice::WriteOwner);
    }
    QCOMPARE(QFile::permissions(logs()) & others, QFileDevice::Permissions());
  }

  void offBeforeOpenAndFolding() {
    NhatKy::reset();
    NhatKy::i("boot", "lost");
    QVERIFY(QDir(logs()).entryList(QDir::Files).isEmpty());
    awaitTask(NhatKy::moi());
    for (int n = 0; n < 10; ++n) NhatKy::w("sync", "same");
    NhatKy::i("sync", "next");
    NhatKy::i("sync", "next");
    NhatKy::xa();
    QCOMPARE(bodies("2025-03-05"), (QStringList{"W sync  same", "I log   (previous line repeated 9 times)",
                                               "I sync  next", "I log   (previous line repeated 1 times)"}));
  }

  void masking_data() {
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("json password") << R"({"username":"an","password":"p@ss w0rd","x":1})"
                                   << R"({"username":"an","password":"***","x":1})";
    QTest::newRow("bearer") << "Authorization: Bearer eyJh.bG-ci_Oi|J9" << "Authorization: *** ***";
    QTest::newRow("bearer alone") << "sent Bearer abc.def-1 ok" << "sent Bearer *** ok";
    QTest::newRow("query") << "a=1&mat_khau=xyz&pin=1234" << "a=1&mat_khau=***&pin=***";
    QTest::newRow("approval hash") << R"({"change_password_sha": "9f86d08"})" << R"({"change_password_sha": "***"})";
    QTest::newRow("offline hash and salt") << "mk_bam=abc= mk_muoi=Zm9v" << "mk_bam=*** mk_muoi=***";
    QTest::newRow("lan signature") << "X-VP-KY: 0a1b2c" << "X-VP-KY: ***";
    QTest::newRow("lan key") << R"({"khoa":"k3y","quan":4})" << R"({"khoa":"***","quan":4})";
    QTest::newRow("longer key") << R"({"mat_khau_duyet":"8888","n":1})" << R"({"mat_khau_duyet":"***","n":1})";
    QTest::newRow("longer key, unquoted value") << R"({"pin_ban": 4321})" << R"({"pin_ban": ***})";
    QTest::newRow("lowercase bearer") << "header bearer abc+/def==" << "header bearer ***";
    QTest::newRow("base64 token") << "token=ab+c/d=" << "token=***";
    QTest::newRow("basic") << "Authorization: Basic dXNlcjpwdw==" << "Authorization: *** ***";
    QTest::newRow("basic alone") << "sent basic dXNlcjpwdw== to x" << "sent basic *** to x";
    QTest::newRow("single quotes") << "{'password': 'p w', 'x': 1}" << "{'password': '***', 'x': 1}";
    QTest::newRow("single-quoted key, bare value") << "{'token':abc}" << "{'token':***}";
    QTest::newRow("address with user and password") << "server https://an:s3cr%40t@pos.example:8443/api"
                                                   << "server https://***:***@pos.example:8443/api";
    QTest::newRow("nothing secret") << "GET /orders/15 200 12ms" << "GET /orders/15 200 12ms";
  }
  void masking() {
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(NhatKy::che(in), out);
    NhatKy::w("http", in);
    QCOMPARE(lines("2025-03-05").value(0).mid(32), out);
  }

  void httpLinesAndSummary() {
    NhatKy::http("GET", "/orders/15", 200, 10);
    NhatKy::http("GET", "/orders/27", 200, 20);
    NhatKy::http("GET", "/orders/27", 201, 31);
    NhatKy::http("GET", "/menu", 200, 5);
    QVERIFY(lines("2025-03-05").isEmpty());
    NhatKy::http("GET", "/slow/1", 200, 3000);
    NhatKy::http("GET", "/missing", 404, 4);
    NhatKy::http("POST", "/invoices", 200, 40);
    NhatKy::http("GET", "/x", std::nullopt, 15000, "timeout");
    NhatKy::xa();
    QCOMPARE(bodies("2025-03-05"),
             (QStringList{"W http  GET /slow/1 200 3000ms", "W http  GET /missing 404 4ms",
                          "I http  POST /invoices 200 40ms", "W http  GET /x - 15000ms timeout",
                          "I http  GET last 5 min: /orders/{id} ×3 tb 20ms max 31ms · /menu ×1 tb 5ms max 5ms"}));
    NhatKy::xa();  // the map was emptied
    QCOMPARE(lines("2025-03-05").size(), 5);
  }

  void summaryTimer() {
    NhatKy::setSummaryInterval(30);
    NhatKy::http("GET", "/a", 200, 1);
    QTRY_COMPARE(bodies("2025-03-05"), QStringList{"I http  GET last 5 min: /a ×1 tb 1ms max 1ms"});
  }

  void sizeCapThenNewDay() {
    QVERIFY(QDir().mkpath(logs()));
    QFile f(logs() + "/pos-2025-03-05.log");
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(f.resize(NhatKy::kCapBytes + 1));
    f.close();
    NhatKy::i("sync", "one");
    NhatKy::w("sync", "two");
    NhatKy::e("sync", "three");
    NhatKy::i("sync", "four");
    QFile g(logs() + "/pos-2025-03-05.log");
    QVERIFY(g.open(QIODevice::ReadOnly));
    g.seek(NhatKy::kCapBytes + 1);
    QStringList tail = QString::fromUtf8(g.readAll()).split('\n', Qt::SkipEmptyParts);
    for (QString& l : tail) l = body(l);
    QCOMPARE(tail, (QStringList{"W log   today's log passed 8 MB — only errors are written from now on",
                                "E sync  three"}));
    now_ = QDateTime(QDate(2025, 3, 6), QTime(0, 0, 1));
    NhatKy::i("sync", "five");
    QCOMPARE(bodies("2025-03-06"), QStringList{"I sync  five"});
  }

  // A line cut short by a full disk, then room again: the next line starts a line of its own
  // (the part left is a line of its own); so does the first line of the next run.
  void cutLineClosedBeforeTheNext() {
#ifdef Q_OS_WIN
    QSKIP("the file-size limit is a POSIX one");
#endif
    NhatKy::i("sync", "one");
    const QString file = logs() + "/pos-2025-03-05.log";
    {
      const GioiHanTep full(QFileInfo(file).size() + 20);
      NhatKy::i("sync", "two, cut short by the full disk");
    }
    NhatKy::i("sync", "three");
    QStringList l = lines("2025-03-05");
    QCOMPARE(l.size(), 3);
    QCOMPARE(body(l[0]), QString("I sync  one"));
    QCOMPARE(l[1].size(), 20);
    QCOMPARE(body(l[2]), QString("I sync  three"));
    // The next run finds a line cut short by a kill.
    QFile f(file);
    QVERIFY(f.open(QIODevice::Append));
    f.write("2025-03-05 10:00:00.1");
    f.close();
    NhatKy::reset();
    NhatKy::setFolder(logs());
    awaitTask(NhatKy::moi());
    NhatKy::i("boot", "=== up ===");
    l = lines("2025-03-05");
    QCOMPARE(l.size(), 5);
    QCOMPARE(body(l[4]), QString("I boot  === up ==="));
  }

  void midnightSplitsFiles() {
    now_ = QDateTime(QDate(2025, 3, 5), QTime(23, 59, 59, 999));
    NhatKy::i("sync", "before");
    now_ = QDateTime(QDate(2025, 3, 6), QTime(0, 0, 0, 1));
    NhatKy::i("sync", "after");
    QCOMPARE(lines("2025-03-05"), QStringList{"2025-03-05 23:59:59.999 I sync  before"});
    QCOMPARE(lines("2025-03-06"), QStringList{"2025-03-06 00:00:00.001 I sync  after"});
  }

  void cleanUpOldFiles() {
    const auto make = [&](const QString& name, int daysOld) {
      QFile f(logs() + "/" + name);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("x");
      f.flush();
      QVERIFY(f.setFileTime(QDateTime::currentDateTime().addDays(-daysOld), QFileDevice::FileModificationTime));
    };
    make("pos-2020-01-01.log", 15);
    make("other.txt", 15);
    make("pos-2020-01-20.log", 13);
    NhatKy::setClock(nullptr);
    awaitTask(NhatKy::moi());
    QCOMPARE(QDir(logs()).entryList(QDir::Files), QStringList{"pos-2020-01-20.log"});
  }

  void bundleOfLastThree() {
    QByteArray expected;
    for (int d = 1; d <= 5; ++d) {
      const QString name = QStringLiteral("pos-2025-02-0%1.log").arg(d);
      const QByteArray content = QStringLiteral("day %1 ă\n").arg(d).toUtf8();
      QFile f(logs() + "/" + name);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(content);
      if (d >= 3) expected += "\n===== " + name.toUtf8() + " =====\n" + content;
    }
    QFile other(logs() + "/notes.log");
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("not a day file");
    other.close();
    const auto bundle = awaitTask(NhatKy::dongGoi());
    QVERIFY(bundle.has_value());
    QCOMPARE(gunzip(*bundle), expected);

    NhatKy::reset();
    QVERIFY(!awaitTask(NhatKy::dongGoi()).has_value());
  }

  void unusableFolderTurnsLoggingOff() {
    QFile blocker(dir_->path() + "/file");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    NhatKy::setFolder(dir_->path() + "/file/logs");
    awaitTask(NhatKy::moi());
    QCOMPARE(NhatKy::folder(), QString());
    NhatKy::e("loi", "nowhere");  // does not raise
    QVERIFY(!awaitTask(NhatKy::dongGoi()).has_value());
  }

  // A folder that cannot be written at the start is told to the disk's state; its lines wait
  // (the first 1000) and it is tried again, quietly while it still refuses, after 200 lines, at
  // the first line of a new day or by the catch-up. Once it opens, the lines that waited follow
  // a line that says so, each with its own time.
  void unusableFolderToldAndTakenAgain_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("n");  // lines written while the folder cannot be made
    QTest::newRow("after 200 lines") << "lines" << 3;
    QTest::newRow("on a new day") << "day" << 3;
    QTest::newRow("by the catch-up") << "catch-up" << 3;
    QTest::newRow("1200 lines: 1000 kept") << "catch-up" << 1200;
  }
  void unusableFolderToldAndTakenAgain() {
    QFETCH(QString, how);
    QFETCH(int, n);
    ghi_dia::xoaHet();
    const auto clean = qScopeGuard([] { ghi_dia::xoaHet(); });
    // A file in the folder's place.
    const QString blocker = logs();
    NhatKy::reset();
    QVERIFY(QDir(blocker).removeRecursively());
    QFile b(blocker);
    QVERIFY(b.open(QIODevice::WriteOnly));
    b.close();
    const QString folder = logs();
    awaitTask(NhatKy::moi());
    QCOMPARE(NhatKy::folder(), QString());
    QVERIFY(ghi_dia::dangLoi(ghi_dia::kNhatKy));
    QVERIFY(!ghi_dia::tinhTrang()->hetCho);
    for (int i = 0; i < n; ++i) {
      NhatKy::i("sync", QStringLiteral("kept %1").arg(i));
      now_ = now_.addMSecs(1);
    }
    // The tries so far (one at each 200 lines) still met the blocked folder.
    QTRY_VERIFY(!NhatKy::dangThu());
    QCOMPARE(NhatKy::folder(), QString());
    QVERIFY(ghi_dia::dangLoi(ghi_dia::kNhatKy));
    QVERIFY(QFile::remove(blocker));
    if (how == "lines") {
      for (int i = n; i < 199; ++i) NhatKy::i("sync", QStringLiteral("kept %1").arg(i));
      QVERIFY(!NhatKy::dangThu());  // not before the 200th
      QCOMPARE(NhatKy::folder(), QString());
      NhatKy::i("sync", "kept 199");
      n = 200;
    } else if (how == "day") {
      now_ = now_.addDays(1);
      NhatKy::i("sync", "next day");
    } else {
      ghi_dia::thuLai();
    }
    QTRY_COMPARE(NhatKy::folder(), folder);
    QVERIFY(!ghi_dia::dangLoi(ghi_dia::kNhatKy));
    const int kept = std::min(n + (how == "day" ? 1 : 0), 1000);
    const QStringList day = this->lines("2025-03-05");
    const QString note = QStringLiteral("W log   the log folder can be written again: %1 lines kept meanwhile follow").arg(kept);
    QStringList all = day + this->lines("2025-03-06");
    QVERIFY2(all.size() > 1 && body(all.value(how == "day" ? day.size() : 0)).startsWith(note), qPrintable(all.join('\n')));
    if (n > 1000) QVERIFY(all.join('\n').contains(QStringLiteral("%1 later ones were lost").arg(n - 1000)));
    // The lines that waited, with the times they were written at.
    QCOMPARE(day.value(how == "day" ? 0 : 1), QString("2025-03-05 10:00:00.123 I sync  kept 0"));
    QVERIFY(day.contains(QString("2025-03-05 10:00:00.125 I sync  kept 2")));
    QCOMPARE(day.filter(" I sync  kept ").size(), std::min(n, 1000));
    NhatKy::i("sync", "after");
    QVERIFY(this->lines(how == "day" ? "2025-03-06" : "2025-03-05").last().endsWith("I sync  after"));
  }
};
VP_TEST(NhatKyTest)
#include "nhat_ky_test.moc"
