// The allocator settings: a large block keeps a mapping of its own, so that freeing it gives
// its pages back, also after a larger one was freed (glibc would otherwise raise its threshold).
#include <QProcess>
#include <QTest>
#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/bo_nho.h"
#include "test_registry.h"

namespace {
// Through a volatile pointer, so that the compiler keeps every allocation and free.
void* (*volatile cap)(std::size_t) = std::malloc;
void (*volatile tra)(void*) = std::free;
}  // namespace

class BoNhoTest : public QObject {
  Q_OBJECT

 private slots:
  void largeBlocksMappedAfterALargerOneWasFreed_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("mapped");
    QTest::newRow("half the threshold") << qint64(bo_nho::kNguongMap / 2) << false;
    QTest::newRow("the threshold") << qint64(bo_nho::kNguongMap) << true;
    QTest::newRow("1 MB") << qint64(1 << 20) << true;
    QTest::newRow("8 MB") << qint64(8 << 20) << true;
  }
  void largeBlocksMappedAfterALargerOneWasFreed() {
#if !defined(__GLIBC__)
    QSKIP("glibc's allocator only");
#elif defined(VP_SANITIZE_BUILD)
    QSKIP("AddressSanitizer's allocator takes the place of glibc's: its settings and figures do not apply");
#else
    QFETCH(qint64, size);
    QFETCH(bool, mapped);
    bo_nho::gioiHanVung();
    // A 16 MB block, mapped and freed: glibc's own rule raises the threshold to its size here.
    {
      void* big = cap(16 << 20);
      QVERIFY(big);
      std::memset(big, 1, 16 << 20);
      tra(big);
    }
    const std::size_t before = mallinfo2().hblks;
    void* p = cap(std::size_t(size));
    QVERIFY(p);
    std::memset(p, 1, std::size_t(size));
    const std::size_t held = mallinfo2().hblks;
    tra(p);
    QCOMPARE(held, before + (mapped ? 1 : 0));
    QCOMPARE(mallinfo2().hblks, before);
#endif
  }

  // Hand-backs at once from the start of a process end well (where nothing used glibc's
  // allocator before, as in a sanitizer build, the first one sets it up).
  void handBacksAtOnceInANewProcess() {
    for (int i = 0; i < 30; ++i) {
      QProcess p;
      p.start(QStringLiteral(VP_TRA_BO_NHO_CON), {});
      QVERIFY2(p.waitForFinished(60'000), qPrintable(QString::number(i)));
      QCOMPARE(p.exitStatus(), QProcess::NormalExit);
      QCOMPARE(p.exitCode(), 0);
    }
  }
};

VP_TEST(BoNhoTest)
#include "bo_nho_test.moc"
