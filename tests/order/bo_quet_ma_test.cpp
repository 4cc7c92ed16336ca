// The barcode wedge: bursts, the key gap, the Enter window and the minimum length.
#include <QTest>

#include "order/bo_quet_ma.h"
#include "test_registry.h"

class BoQuetMaTest : public QObject {
  Q_OBJECT
 private slots:
  // Keys as "char@ms", then Enter at a time: the code handed out ("" for none).
  void thoiGian_data() {
    QTest::addColumn<QStringList>("phim");
    QTest::addColumn<qint64>("enter");
    QTest::addColumn<QString>("ma");
    QTest::newRow("burst, enter 40 ms later") << QStringList{"A@0", "B@20", "C@40", "D@60"} << qint64(100) << "ABCD";
    QTest::newRow("enter at 90 ms passes") << QStringList{"A@0", "B@20", "C@40", "D@60"} << qint64(150) << "ABCD";
    QTest::newRow("enter at 91 ms fails") << QStringList{"A@0", "B@20", "C@40", "D@60"} << qint64(151) << "";
    QTest::newRow("three characters") << QStringList{"A@0", "B@10", "C@20"} << qint64(30) << "";
    QTest::newRow("gap of 45 keeps the burst") << QStringList{"1@0", "2@45", "3@90", "4@135"} << qint64(140) << "1234";
    QTest::newRow("gap of 46 restarts it") << QStringList{"1@0", "2@46", "3@92", "4@138"} << qint64(140) << "";
    QTest::newRow("slow typing") << QStringList{"c@0", "o@200", "f@400", "f@600", "e@800"} << qint64(850) << "";
    QTest::newRow("a late burst after slow keys") << QStringList{"x@0", "4@500", "0@510", "1@520", "2@530"} << qint64(550) << "4012";
  }
  void thoiGian() {
    QFETCH(QStringList, phim);
    QFETCH(qint64, enter);
    QFETCH(QString, ma);
    BoQuetMa b;
    for (const QString& p : phim) b.kyTu(p[0], p.mid(2).toLongLong());
    const std::optional<QString> r = b.enter(enter);
    QCOMPARE(r.value_or(QString()), ma);
    QCOMPARE(r.has_value(), !ma.isEmpty());
    QVERIFY(b.boDem().isEmpty());
  }

  void boDemSauKhoangNgat() {
    BoQuetMa b;
    b.kyTu('a', 0);
    b.kyTu('b', 20);
    b.kyTu('c', 100);
    QCOMPARE(b.boDem(), QString("c"));
    QCOMPARE(b.lucPhimCuoi(), 100);
    // Enter empties the buffer even when it hands nothing out.
    QVERIFY(!b.enter(300));
    b.kyTu('1', 1000);
    QCOMPARE(b.boDem(), QString("1"));
  }
};

VP_TEST(BoQuetMaTest)
#include "bo_quet_ma_test.moc"
