// The bill backup journal when its disk is full: a line cut short is closed before the next one,
// in the same run and after a kill, so that every sale written whole stays readable.
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "base/ghi_dia.h"
#include "gioi_han_tep.h"
#include "payment/so_den.h"
#include "test_registry.h"

namespace {

QByteArray doc(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

QStringList soCua(SoDen& den) {
  QStringList out;
  for (const DongSoDen& d : awaitTask(den.docHet())) out << d.maHoaDon;
  return out;
}

bool ghi(SoDen& den, int n) {
  return awaitTask(den.ghi(QStringLiteral("BL.%1").arg(n), Json{{"invoice_code", "BL." + std::to_string(n)}, {"note", std::string(200, 'n')}},
                           QStringLiteral("u%1").arg(n)));
}

}  // namespace

class SoDenTest : public QObject {
  Q_OBJECT
 private slots:
  // A write cut short by the full disk, then room again: the next sale starts a line of its
  // own; the part stays as an unread line, and the failure is reported as a full disk.
  void cutLineClosedBeforeTheNext() {
#ifdef Q_OS_WIN
    QSKIP("the file-size limit is a POSIX one");
#endif
    QTemporaryDir dir;
    SoDen den(dir.filePath("j.jsonl"));
    QVERIFY(ghi(den, 1));
    ghi_dia::xoaHet();
    {
      const GioiHanTep full(QFile(den.duongDan()).size() + 40);
      QVERIFY(!ghi(den, 2));
      QVERIFY(den.hetCho());
      QVERIFY(ghi_dia::tinhTrang() && ghi_dia::tinhTrang()->hetCho);
      QVERIFY(!doc(den.duongDan()).endsWith('\n'));  // cut short
    }
    QVERIFY(ghi(den, 3));
    QVERIFY(!ghi_dia::tinhTrang());
    QCOMPARE(soCua(den), (QStringList{"BL.1", "BL.3"}));
    QCOMPARE(doc(den.duongDan()).count('\n'), 3);
    QCOMPARE(awaitTask(den.soDong()), 2);
  }

  // A line's time is the local time of the journal's clock as Qt writes it in ISO form with
  // milliseconds, in the years of four digits and beyond them.
  void lineTimeAsQtWritesIt_data() {
    QTest::addColumn<QDateTime>("luc");
    QTest::newRow("afternoon") << QDateTime(QDate(2026, 12, 25), QTime(14, 7, 9, 45));
    QTest::newRow("midnight") << QDateTime(QDate(2025, 1, 1), QTime(0, 0, 0, 0));
    QTest::newRow("last millisecond of a year") << QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999));
    QTest::newRow("year 1000") << QDateTime(QDate(1000, 3, 4), QTime(5, 6, 7, 8));
    QTest::newRow("year 999") << QDateTime(QDate(999, 3, 4), QTime(5, 6, 7, 8));
    QTest::newRow("year 12000") << QDateTime(QDate(12000, 3, 4), QTime(5, 6, 7, 8));
  }
  void lineTimeAsQtWritesIt() {
    QFETCH(QDateTime, luc);
    QTemporaryDir dir;
    const qint64 ms = luc.toMSecsSinceEpoch();
    SoDen den(dir.filePath("j.jsonl"), [ms] { return ms; });
    QCOMPARE(den.bayGio(), QDateTime::fromMSecsSinceEpoch(ms).toString(Qt::ISODateWithMs));
    QVERIFY(den.ghiDong(den.bayGio(), QStringLiteral("BL.\"1\""), QStringLiteral("u1"), "{\"invoice_code\":\"BL.\\\"1\\\"\"}"));
    const QList<DongSoDen> lines = awaitTask(den.docHet());
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines[0].ghiLuc, QDateTime::fromMSecsSinceEpoch(ms).toString(Qt::ISODateWithMs));
    QCOMPARE(lines[0].maHoaDon, QStringLiteral("BL.\"1\""));
    QCOMPARE(doc(den.duongDan()),
             QByteArray::fromStdString(Json{{"ghi_luc", den.bayGio().toStdString()}, {"ma_hoa_don", "BL.\"1\""}, {"uuid", "u1"},
                                            {"payload", Json{{"invoice_code", "BL.\"1\""}}}}
                                           .dump()) +
                 '\n');
  }

  // The writer killed while its journal could not grow, a line cut short at its end: the next
  // run closes it before its first line (and the start-up re-queue does too).
  void killedWhileFullThenWrittenAgain() {
#ifdef Q_OS_WIN
    QSKIP("the file-size limit is a POSIX one");
#endif
    QTemporaryDir dir;
    const QString path = dir.filePath("j.jsonl");
    QProcess full;
    full.start(VP_SO_DEN_CON, {path, "1", "1", "40"});
    QVERIFY(full.waitForStarted());
    QStringList lines;
    while (!lines.contains("CHO") && full.waitForReadyRead(10'000))
      while (full.canReadLine()) lines << QString::fromUtf8(full.readLine().trimmed());
    QCOMPARE(lines, (QStringList{"OK 1", "LOI 2", "CHO"}));
    full.kill();
    QVERIFY(full.waitForFinished());
    QVERIFY(!doc(path).endsWith('\n'));

    QProcess again;
    again.start(VP_SO_DEN_CON, {path, "2", "3"});
    QVERIFY(again.waitForFinished());
    QCOMPARE(again.exitCode(), 0);
    SoDen den(path);
    QCOMPARE(soCua(den), (QStringList{"BL.1", "BL.2", "BL.3"}));

    // A cut line left at the start is closed by the start-up re-queue's first look.
    QFile f(path);
    QVERIFY(f.open(QIODevice::Append));
    f.write("{\"ghi_luc\":\"2025");
    f.close();
    SoDen start(path);
    QVERIFY(start.dongDuoiRach());
    QVERIFY(doc(path).endsWith("\"2025\n"));
    QVERIFY(start.dongDuoiRach());  // closed once
    QCOMPARE(doc(path).count('\n'), 5);
  }
};
VP_TEST(SoDenTest)
#include "so_den_test.moc"
