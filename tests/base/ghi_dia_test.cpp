// The process's disk state: each writer fails and recovers on its own; the state is failing
// while any writer is, and its listeners hear of each start and end.
#include <QSignalSpy>
#include <QTest>

#include <cerrno>

#include <QFile>
#include <QTemporaryDir>

#include "base/ghi_dia.h"
#include "gioi_han_tep.h"
#include "test_registry.h"

class GhiDiaTest : public QObject {
  Q_OBJECT
 private slots:
  void eachWriterRecoversOnItsOwn() {
    ghi_dia::xoaHet();
    QSignalSpy doi(&ghi_dia::tin(), &ghi_dia::Tin::doi);
    ghi_dia::baoLoi(ghi_dia::kCsdl, true, "database or disk is full");
    ghi_dia::baoLoi(ghi_dia::kSoDen, false, "journal line not written");
    // Another file took a write in space it already held: the database still takes none.
    ghi_dia::baoDuoc(ghi_dia::kSoDen);
    ghi_dia::baoDuoc(ghi_dia::kKhoBan);
    QVERIFY(ghi_dia::tinhTrang() && ghi_dia::tinhTrang()->hetCho);
    QVERIFY(ghi_dia::dangLoi(ghi_dia::kCsdl) && !ghi_dia::dangLoi(ghi_dia::kSoDen));
    QTRY_COMPARE(doi.count(), 1);
    ghi_dia::baoDuoc(ghi_dia::kCsdl);
    QVERIFY(!ghi_dia::tinhTrang());
    QTRY_COMPARE(doi.count(), 2);
  }

  void noRoomErrors_data() {
    QTest::addColumn<int>("soLoi");
    QTest::addColumn<bool>("hetCho");
    QTest::newRow("no space") << ENOSPC << true;
    QTest::newRow("file too large") << EFBIG << true;
    QTest::newRow("quota") << EDQUOT << true;
    QTest::newRow("read-only folder") << EROFS << false;
    QTest::newRow("denied") << EACCES << false;
  }
  void noRoomErrors() {
    QFETCH(int, soLoi);
    QFETCH(bool, hetCho);
    QCOMPARE(ghi_dia::hetCho(soLoi), hetCho);
    QCOMPARE(LoiGhiDia("x", soLoi).hetCho(), hetCho);
  }

  // A whole-file write that the disk refuses leaves the old file as it was and says so (a small
  // file's buffered bytes failed only at the flush, which Qt's commit took for a success: the
  // file was left empty).
  void wholeFileWriteKeepsTheOldOne_data() {
    QTest::addColumn<int>("bytes");
    QTest::newRow("buffered") << 3000;
    QTest::newRow("larger than the buffer") << 200'000;
  }
  void wholeFileWriteKeepsTheOldOne() {
    QFETCH(int, bytes);
    QTemporaryDir dir;
    const QString f = dir.path() + "/pic.png";
    ghi_dia::ghiCaTep(f, "old");
    bool threw = false;
    {
      const GioiHanTep full(64);
      try {
        ghi_dia::ghiCaTep(f, QByteArray(bytes, 'x'));
      } catch (const LoiGhiDia& e) {
        threw = e.hetCho();
      }
    }
    QVERIFY(threw);
    QFile r(f);
    QVERIFY(r.open(QIODevice::ReadOnly));
    QCOMPARE(r.readAll(), QByteArray("old"));
    ghi_dia::ghiCaTep(f, QByteArray(bytes, 'y'));
    QCOMPARE(QFileInfo(f).size(), qint64(bytes));
  }

  // The tries of the catch-up run for the failing sources only, one a source and owner, until
  // they are let go.
  void triesRunForFailingSourcesOnly() {
    ghi_dia::xoaHet();
    int a = 0, b = 0, c = 0;
    const int chuA = 0, chuB = 0;
    ghi_dia::datThuLai(ghi_dia::kCaiDat, &chuA, [&a] { ++a; });
    ghi_dia::datThuLai(ghi_dia::kCaiDat, &chuA, [&a] { a += 10; });  // replaces the first
    ghi_dia::datThuLai(ghi_dia::kNhatKy, &chuA, [&b] { ++b; });
    ghi_dia::datThuLai(ghi_dia::kCaiDat, &chuB, [&c] { ++c; });
    ghi_dia::thuLai();
    QCOMPARE((QList<int>{a, b, c}), (QList<int>{0, 0, 0}));
    ghi_dia::baoLoi(ghi_dia::kCaiDat, true, "x");
    QCOMPARE(ghi_dia::nguonLoi(), QStringList{"cai_dat"});
    ghi_dia::thuLai();
    QCOMPARE((QList<int>{a, b, c}), (QList<int>{10, 0, 1}));
    ghi_dia::boThuLai(&chuB, ghi_dia::kCaiDat);
    ghi_dia::baoLoi(ghi_dia::kNhatKy, false, "y");
    ghi_dia::thuLai();
    QCOMPARE((QList<int>{a, b, c}), (QList<int>{20, 1, 1}));
    ghi_dia::boThuLai(&chuA);
    ghi_dia::thuLai();
    QCOMPARE((QList<int>{a, b, c}), (QList<int>{20, 1, 1}));
    ghi_dia::xoaHet();
  }
};
VP_TEST(GhiDiaTest)
#include "ghi_dia_test.moc"
