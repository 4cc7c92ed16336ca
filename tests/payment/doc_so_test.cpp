// The lenient number readers: every value that is no finite number reads as 0.
#include <cmath>
#include <limits>

#include <QTest>

#include "payment/doc_so.h"
#include "test_registry.h"

// Each table row gives one input with the value expected from both readers, the real one and the
// whole one, so the two are held to the same input side by side. The text rows are read twice, as
// a bare text and as a JSON string, while the JSON rows cover the other value kinds and the two
// floating values that no JSON text can spell. A new row must fill both number columns.
class DocSoTest : public QObject {
  Q_OBJECT
 private slots:
  void texts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("thuc");
    QTest::addColumn<qint64>("nguyen");
    QTest::newRow("empty") << "" << 0.0 << qint64(0);
    QTest::newRow("blanks around") << "  12.5 " << 12.5 << qint64(12);
    QTest::newRow("7.9") << "7.9" << 7.9 << qint64(7);
    // The whole reader cuts toward zero: -7.9 gives -7, where rounding down would give -8.
    QTest::newRow("-7.9") << "-7.9" << -7.9 << qint64(-7);
    QTest::newRow("plus sign") << "+3" << 3.0 << qint64(3);
    QTest::newRow("exponent") << "1e3" << 1000.0 << qint64(1000);
    QTest::newRow("negative exponent") << "25E-1" << 2.5 << qint64(2);
    QTest::newRow("word") << "abc" << 0.0 << qint64(0);
    QTest::newRow("number then word") << "12abc" << 0.0 << qint64(0);
    QTest::newRow("comma decimal") << "12,5" << 0.0 << qint64(0);
    QTest::newRow("inf") << "inf" << 0.0 << qint64(0);
    QTest::newRow("-infinity") << "-infinity" << 0.0 << qint64(0);
    QTest::newRow("nan") << "nan" << 0.0 << qint64(0);
    QTest::newRow("overflow") << "1e400" << 0.0 << qint64(0);
    // 2^53 + 1 has no double of its own and reads as 9007199254740992. The whole reader must keep
    // the last digit, so it cannot go through a double here.
    QTest::newRow("whole beyond double") << "9007199254740993" << 9007199254740992.0 << qint64(9007199254740993);
    // Above the qint64 maximum of about 9.22e18 the whole reader gives 0, not the nearest limit,
    // while the real reader still has a value.
    QTest::newRow("beyond 64 bits") << "1e19" << 1e19 << qint64(0);
    QTest::newRow("hex") << "0x10" << 0.0 << qint64(0);
  }
  void texts() {
    QFETCH(QString, text);
    QFETCH(double, thuc);
    QFETCH(qint64, nguyen);
    QCOMPARE(doc_so::soThuc(text), thuc);
    QCOMPARE(doc_so::soNguyen(text), nguyen);
    // A text inside a JSON value reads the same.
    QCOMPARE(doc_so::soThuc(Json(text.toStdString())), thuc);
    QCOMPARE(doc_so::soNguyen(Json(text.toStdString())), nguyen);
  }

  void jsonValues_data() {
    QTest::addColumn<QString>("json");  // a JSON text; "NAN" and "INF" stand for values built in the program
    QTest::addColumn<double>("thuc");
    QTest::addColumn<qint64>("nguyen");
    QTest::newRow("null") << "null" << 0.0 << qint64(0);
    QTest::newRow("integer") << "42" << 42.0 << qint64(42);
    QTest::newRow("real") << "-7.9" << -7.9 << qint64(-7);
    QTest::newRow("true") << "true" << 0.0 << qint64(0);
    QTest::newRow("array") << "[1]" << 0.0 << qint64(0);
    QTest::newRow("object") << R"({"n":1})" << 0.0 << qint64(0);
    QTest::newRow("largest unsigned") << "18446744073709551615" << 18446744073709551615.0 << qint64(0);
    QTest::newRow("NAN") << "NAN" << 0.0 << qint64(0);
    QTest::newRow("INF") << "INF" << 0.0 << qint64(0);
  }
  void jsonValues() {
    QFETCH(QString, json);
    QFETCH(double, thuc);
    QFETCH(qint64, nguyen);
    // Parsing would throw on these two names, so the values are built directly. INF is the
    // negative infinity.
    const Json v = json == "NAN"   ? Json(std::numeric_limits<double>::quiet_NaN())
                   : json == "INF" ? Json(-std::numeric_limits<double>::infinity())
                                   : Json::parse(json.toStdString());
    QCOMPARE(doc_so::soThuc(v), thuc);
    QCOMPARE(doc_so::soNguyen(v), nguyen);
  }
};
VP_TEST(DocSoTest)
#include "doc_so_test.moc"
