/*
 * Checks the palette switches, the stored codes, the change signal and the colour calculations of
 * PosMau. The palette in force is shared by the whole process, so init sets dark before each test
 * and cleanupTestCase leaves it dark.
 */
#include <QSignalSpy>
#include <QTest>

#include "base/notifier.h"
#include "screens/kit/theme.h"
#include "test_registry.h"

class ThemeTest : public QObject {
  Q_OBJECT
 private slots:
  void init() { PosMau::dat(BoMau::toi()); }
  void cleanupTestCase() { PosMau::dat(BoMau::toi()); }

  void switches() {
    PosMau::dat(BoMau::thanChi());
    PosMau::doiQua();
    QCOMPARE(PosMau::ma(), QString("sang"));
    PosMau::doiQua();
    QCOMPARE(PosMau::ma(), QString("toi"));
    PosMau::dat(BoMau::sangBo());
    PosMau::doiThanChi();
    QCOMPARE(PosMau::ma(), QString("thanchi"));
    PosMau::doiThanChi();
    QCOMPARE(PosMau::ma(), QString("toi"));
  }

  void codes_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("active");
    QTest::newRow("graphite") << "thanchi" << "Graphite";
    QTest::newRow("light") << "sang" << "Light";
    QTest::newRow("legacy yellow is light") << "vang" << "Light";
    QTest::newRow("unknown is dark") << "xyz" << "Dark";
  }
  void codes() {
    QFETCH(QString, code);
    QFETCH(QString, active);
    // Starting from graphite, the light and dark rows pass only if the code was acted on; init's
    // dark would already satisfy the unknown code.
    PosMau::dat(BoMau::thanChi());
    PosMau::datTheoMa(code);
    QCOMPARE(PosMau::bo().ten, active);
  }

  // Relies on init having set "toi": asking for it again must stay silent, and the change to
  // "sang" must signal once.
  void sameCodeRaisesNothing() {
    QSignalSpy spy(&PosMau::doiBo(), &Notifier::changed);
    PosMau::datTheoMa("toi");
    QCOMPARE(spy.count(), 0);
    PosMau::datTheoMa("sang");
    QCOMPARE(spy.count(), 1);
  }

  void readableText() {
    QCOMPARE(PosMau::chuTren(Qt::white), QColor(Qt::black));
    QCOMPARE(PosMau::chuTren(QColor::fromRgb(0xFF2A65F5)), QColor(Qt::white));
    PosMau::dat(BoMau::sangBo());
    QCOMPARE(PosMau::chuTren(Qt::white), QColor::fromRgba(0xFF0E1B3D));
    // The highest contrast ratio: (1 + 0.05) / (0 + 0.05) = 21.
    QCOMPARE(PosMau::tuongPhan(Qt::black, Qt::white), 21.0);
  }

  void flatHasNoGradientsOrShadows() {
    PosMau::dat(BoMau::thanChi());
    QVERIFY(!PosMau::daiNut() && !PosMau::daiNutDam() && !PosMau::daiTuMau(Qt::red));
    QCOMPARE(PosMau::bongKinh().alpha(), 0);
    QCOMPARE(PosMau::bongNho().alpha(), 0);
    PosMau::dat(BoMau::toi());
    const auto g = PosMau::daiTuMau(QColor::fromHslF(0.5, 0.5, 0.5));
    // Stops the test when there is no gradient, before g is read.
    QVERIFY(g);
    QCOMPARE(g->stops.size(), 3);
    // From lightness 0.5 the first stop rises by 0.10 and the last falls by 0.08; the tolerance
    // leaves room for rounding.
    QVERIFY(qAbs(g->stops[0].second.lightnessF() - 0.6) < 0.01);
    QVERIFY(qAbs(g->stops[2].second.lightnessF() - 0.42) < 0.01);
  }
};
VP_TEST(ThemeTest)
#include "theme_test.moc"
