// The pulsing count badge: it bounces only when its count rises, keeps beating while shown,
// hides for no count, and its frames repaint the badge alone, not the bar it sits on.
#include <QPaintEvent>
#include <QPainter>
#include <QTest>
#include <QVariantAnimation>

#include "screens/pos_screen/so_nhay.h"
#include "test_registry.h"

namespace {

// A widget that counts its paints.
class DemVe : public QWidget {
 public:
  using QWidget::QWidget;
  int lan = 0;
  QRegion vung;  // every region painted so far

 protected:
  void paintEvent(QPaintEvent* e) override {
    ++lan;
    vung += e->region();
    QPainter(this).fillRect(rect(), Qt::darkGray);
  }
};

}  // namespace

class SoNhayTest : public QObject {
  Q_OBJECT
 private slots:
  void bouncesOnlyOnARise_data() {
    QTest::addColumn<int>("truoc");
    QTest::addColumn<int>("sau");
    QTest::addColumn<bool>("nay");
    QTest::newRow("2 to 3") << 2 << 3 << true;
    QTest::newRow("0 to 1") << 0 << 1 << true;
    QTest::newRow("3 to 2") << 3 << 2 << false;
    QTest::newRow("3 to 3") << 3 << 3 << false;
    QTest::newRow("3 to 0") << 3 << 0 << false;
  }
  void bouncesOnlyOnARise() {
    QFETCH(int, truoc);
    QFETCH(int, sau);
    QFETCH(bool, nay);
    QWidget host;
    host.resize(80, 60);
    auto* b = new SoNhay(&host);
    b->ghimGoc(&host);
    b->datSo(truoc);
    if (b->nayAnim()) b->nayAnim()->stop();  // the bounce of the first count is over
    b->datSo(sau);
    QCOMPARE(b->dangNay(), nay);
    QCOMPARE(b->isVisibleTo(&host), sau >= 1);
  }

  void beatsWhileShownAndPausesHidden() {
    QWidget host;
    host.resize(80, 60);
    auto* b = new SoNhay(&host);
    b->ghimGoc(&host);
    QVERIFY(!b->dap());  // nothing runs before the first count
    b->datSo(2);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QCOMPARE(b->dap()->state(), QAbstractAnimation::Running);
    QCOMPARE(b->dap()->loopCount(), -1);
    b->datSo(5);
    b->datSo(1);  // counts that change never stop the beat
    QCOMPARE(b->dap()->state(), QAbstractAnimation::Running);
    b->datSo(0);
    QVERIFY(!b->isVisible());
    QVERIFY(b->dap()->state() != QAbstractAnimation::Running);
  }

  void curves() {
    QCOMPARE(SoNhay::eased(0), 0.0);
    QVERIFY(qAbs(SoNhay::eased(1) - 1) < 1e-9);
    QVERIFY(qAbs(SoNhay::eased(0.5) - 0.5) < 1e-6);
    QVERIFY(SoNhay::eased(0.25) < 0.25);  // slow in
    QVERIFY(SoNhay::eased(0.75) > 0.75);  // slow out
    // Three bumps at 1/6, 1/2 and 5/6, each lower than the one before, none at the ends.
    const double a = SoNhay::nay(1.0 / 6), b = SoNhay::nay(0.5), c = SoNhay::nay(5.0 / 6);
    QVERIFY(qAbs(a - 0.35 * 5 / 6) < 1e-9);
    QVERIFY(a > b && b > c && c > 0);
    QVERIFY(SoNhay::nay(0) < 1e-9 && SoNhay::nay(1) < 1e-9 && SoNhay::nay(1.0 / 3) < 1e-9);
    QCOMPARE(SoNhay::tiLe(1, std::nullopt), 1.16);
    QCOMPARE(SoNhay::tiLe(0, std::nullopt), 1.0);
    QCOMPARE(SoNhay::mauNen(0), QColor(0xC6, 0x28, 0x28));
    QCOMPARE(SoNhay::mauNen(1), QColor(0xFF, 0x17, 0x44));
  }

  // A frame of the beat repaints the badge's square, not a neighbour on the same bar.
  void framesRepaintTheBadgeAlone() {
    DemVe bar;
    bar.resize(200, 100);
    auto* ben = new DemVe(&bar);
    ben->setGeometry(0, 0, 60, 100);
    auto* item = new QWidget(&bar);
    item->setGeometry(120, 0, 80, 80);
    auto* b = new SoNhay(item);
    b->ghimGoc(item);
    b->datSo(3);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QCoreApplication::processEvents();
    const int benTruoc = ben->lan;
    bar.vung = {};
    for (int ms : {100, 300, 500, 700}) {
      b->dap()->setCurrentTime(ms);
      QCoreApplication::processEvents();
    }
    QCOMPARE(ben->lan, benTruoc);
    // The bar paints only under the badge (which is not opaque), never beyond it.
    const QRect oBadge(b->mapTo(&bar, QPoint(0, 0)), b->size());
    QVERIFY(QRegion(oBadge).united(bar.vung) == QRegion(oBadge));
    const QImage img = b->grab().toImage();
    const QColor tam = img.pixelColor(img.width() / 2 - 8, img.height() / 2);
    QVERIFY(tam.red() > 150 && tam.green() < 80);  // the red fill
  }
};

VP_TEST(SoNhayTest)
#include "so_nhay_test.moc"
