// Outside texts on screen: a name with right-to-left letters, embeddings, overrides, marks or a
// stray isolate ends, laid out between other texts, keeps those texts in their order and in their
// place; a plain name is left as it is.
#include <QFont>
#include <QTest>
#include <QTextLayout>

#include "base/ky_tu_dieu_khien.h"
#include "test_registry.h"

namespace {

const QString kRlo = QString(QChar(0x202E));
const QString kRle = QString(QChar(0x202B));
const QString kRlm = QString(QChar(0x200F));
const QString kRli = QString(QChar(0x2067));
const QString kPdi = QString(QChar(0x2069));
const QString kZwj = QString(QChar(0x200D));
const QString kZwsp = QString(QChar(0x200B));
const QString kPs = QString(QChar(0x2029));

// The x of every cursor position of the text laid out on one left-to-right line.
QList<qreal> viTri(const QString& text) {
  QTextLayout l(text, QFont());
  QTextOption o;
  o.setTextDirection(Qt::LeftToRight);
  l.setTextOption(o);
  l.beginLayout();
  QTextLine line = l.createLine();
  line.setLineWidth(100000);
  l.endLayout();
  QList<qreal> x;
  for (int i = 0; i <= text.size(); ++i) x << line.cursorToX(i);
  return x;
}

}  // namespace

class KyTuDieuKhienTest : public QObject {
  Q_OBJECT
 private slots:
  void plainTextsStayAsTheyAre_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("latin") << "Cà phê sữa đá";
    QTest::newRow("digits and signs") << "Coca 330ml (x2) - 10%";
    QTest::newRow("zero-width joiner") << "Tea" + kZwj + "pot";
    QTest::newRow("empty") << "";
  }
  void plainTextsStayAsTheyAre() {
    QFETCH(QString, text);
    QCOMPARE(ky_tu_dieu_khien::coLap(text), text);
  }

  // The line "2 × <name> 35,000.00": with the name isolated, the quantity before it and the
  // amount after it stay in their order, the amount after the whole name.
  void theTextBesideANameKeepsItsOrder_data() {
    QTest::addColumn<QString>("ten");
    QTest::newRow("override") << "Tea" + kRlo + "cake";
    QTest::newRow("embedding") << kRle + "Tea cake";
    QTest::newRow("hebrew") << QString::fromUtf8("שלום");
    QTest::newRow("arabic with digits") << QString::fromUtf8("قهوة ١٢");
    QTest::newRow("right-to-left mark") << "Tea" + kRlm + " 7";
    QTest::newRow("stray isolate end, then override") << "Tea" + kPdi + kRlo + "cake";
    QTest::newRow("isolate left open") << kRli + QString::fromUtf8("שלום") + " 7";
    QTest::newRow("zero-width space and override") << kZwsp + kRlo + kZwsp + "cake";
    QTest::newRow("paragraph separator") << "Tea" + kPs + kRlo + "cake";
  }
  void theTextBesideANameKeepsItsOrder() {
    QFETCH(QString, ten);
    const QString truoc = QStringLiteral("2 × ");
    const QString sau = QStringLiteral(" 35,000.00");
    const QString lap = ky_tu_dieu_khien::coLap(ten);
    QVERIFY(lap != ten);
    const QString dong = truoc + lap + sau;
    const QList<qreal> x = viTri(dong);
    // Before the name: left to right from the line's start.
    for (qsizetype i = 1; i <= truoc.size(); ++i) QVERIFY2(x[i] > x[i - 1], qPrintable(QString::number(i)));
    // After the name: left to right, and right of every position of the name.
    const qsizetype dau = truoc.size() + lap.size();
    for (qsizetype i = dau + 1; i <= dong.size(); ++i) QVERIFY2(x[i] > x[i - 1], qPrintable(QString::number(i)));
    for (qsizetype i = truoc.size(); i < dau; ++i) QVERIFY2(x[i] <= x[dau + 1], qPrintable(QString::number(i)));
    // The name's own paragraph break is gone; no isolate is left open.
    QVERIFY(!lap.contains(kPs));
    QCOMPARE(lap.count(QChar(0x2068)) + lap.count(kRli) + lap.count(QChar(0x2066)), lap.count(kPdi));
  }
};
VP_TEST(KyTuDieuKhienTest)
#include "ky_tu_dieu_khien_test.moc"
