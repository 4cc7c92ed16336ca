// The table layout editor shows an area's name under every tile whole where it fits: smaller
// type, then two lines, before an ellipsis.
#include <QApplication>
#include <QTest>

#include "khong_cat.h"
#include "screens/so_do_ban/so_do_ban.h"
#include "screens_fixture.h"
#include "test_registry.h"

class SoDoBanTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { vpNapTaiNguyen(); }

  void areaNamesOnTheTilesAreWhole_data() {
    QTest::addColumn<QString>("ten");
    // Left empty when either layout is acceptable; the test then takes the whole name or both
    // words.
    QTest::addColumn<QStringList>("ve");  // the lines drawn under a tile's number
    QTest::newRow("one line") << "BAR" << QStringList{"BAR"};
    QTest::newRow("smaller") << "GROUND-ONE" << QStringList{"GROUND-ONE"};
    QTest::newRow("two words, smaller or two lines") << "BAR COUNTER" << QStringList{};
    QTest::newRow("two lines") << "ROOFTOP TERRACE" << QStringList{"ROOFTOP", "TERRACE"};
  }
  void areaNamesOnTheTilesAreWhole() {
    QFETCH(QString, ten);
    QFETCH(QStringList, ve);
    SoDoBan so;
    so.soBan = 3;
    // One area holds all three tables, so the same name is drawn under each tile.
    so.khu = {KhuVuc{ten, {1, 2, 3}}};
    QWidget win;
    SuaSoDoBanView v(so, &win);
    v.resize(1280, 800);
    QVERIFY(vpCuaSo(win, QSize(1280, 800)));
    QApplication::processEvents();
    QWidget* luoi = v.luoi()->viewport();
    // Rendering into this object collects the strings painted, so the checks read text rather than
    // pixels.
    ChuDaVe d(luoi->size());
    luoi->render(&d);
    const QStringList chu = d.chu();
    // Proves the tiles were painted; with nothing collected, the ellipsis loop below would pass
    // without checking anything.
    QVERIFY2(chu.contains("1"), qPrintable(chu.join('|')));
    QVERIFY2(!d.biCat(ten), qPrintable(chu.join('|')));
    for (const QString& c : chu) QVERIFY2(!c.endsWith(QStringLiteral("…")), qPrintable(chu.join('|')));
    if (!ve.isEmpty()) {
      // Matches whole drawn strings: "ROOFTOP TERRACE" painted as one line would fail, since
      // "ROOFTOP" and "TERRACE" must each be drawn alone.
      for (const QString& c : ve) QVERIFY2(chu.contains(c), qPrintable(chu.join('|')));
    } else {
      QVERIFY2(chu.contains(ten) || (chu.contains("BAR") && chu.contains("COUNTER")), qPrintable(chu.join('|')));
    }
  }
};
VP_TEST(SoDoBanTest)
#include "so_do_ban_test.moc"
