// The number readers that truncate or read a value's text: out-of-range and non-finite numbers
// are none, never an integer conversion.
#include <limits>

#include <QTest>

#include "base/doc_json.h"
#include "test_registry.h"

Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<double>)

namespace {
Json doc(const char* text) { return *doc_json::phanTich(std::string_view(text)); }
}  // namespace

class DocJsonTest : public QObject {
  Q_OBJECT
 private slots:
  void soNguyen_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<std::optional<qint64>>("cat");
    QTest::addColumn<std::optional<qint64>>("chu");
    using N = std::optional<qint64>;
    const N none;
    QTest::newRow("integer") << QByteArray("12") << N(12) << N(12);
    QTest::newRow("negative") << QByteArray("-7") << N(-7) << N(-7);
    QTest::newRow("real truncated toward zero") << QByteArray("3.9") << N(3) << none;
    QTest::newRow("negative real") << QByteArray("-3.9") << N(-3) << none;
    QTest::newRow("whole real") << QByteArray("30.0") << N(30) << none;
    QTest::newRow("text of digits") << QByteArray("\"30\"") << none << N(30);
    QTest::newRow("text of a real") << QByteArray("\"30.5\"") << none << none;
    QTest::newRow("word") << QByteArray("\"abc\"") << none << none;
    QTest::newRow("1e300") << QByteArray("1e300") << none << none;
    QTest::newRow("-1e300") << QByteArray("-1e300") << none << none;
    QTest::newRow("2^63 as a real") << QByteArray("9223372036854775808.0") << none << none;
    QTest::newRow("-2^63 as a real") << QByteArray("-9223372036854775808.0") << N(std::numeric_limits<qint64>::min())
                                     << none;
    QTest::newRow("above 64 bits unsigned") << QByteArray("18446744073709551615") << none << none;
    QTest::newRow("largest") << QByteArray("9223372036854775807") << N(std::numeric_limits<qint64>::max())
                             << N(std::numeric_limits<qint64>::max());
    QTest::newRow("text beyond 64 bits") << QByteArray("\"99999999999999999999\"") << none << none;
    QTest::newRow("true") << QByteArray("true") << none << none;
    QTest::newRow("null") << QByteArray("null") << none << none;
  }
  void soNguyen() {
    QFETCH(QByteArray, json);
    QFETCH(std::optional<qint64>, cat);
    QFETCH(std::optional<qint64>, chu);
    const Json v = doc(json.constData());
    QCOMPARE(doc_json::soNguyenCat(v), cat);
    QCOMPARE(doc_json::soNguyenChu(v), chu);
    const Json o{{"k", v}};
    QCOMPARE(doc_json::soNguyenCat(o, "k"), cat);
    QCOMPARE(doc_json::soNguyenChu(o, "k"), chu);
  }

  void soThucChu_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<std::optional<double>>("expected");
    using D = std::optional<double>;
    QTest::newRow("integer") << QByteArray("12") << D(12);
    QTest::newRow("real") << QByteArray("12.5") << D(12.5);
    QTest::newRow("text") << QByteArray("\"12.5\"") << D(12.5);
    QTest::newRow("exponent text") << QByteArray("\"1e3\"") << D(1000);
    QTest::newRow("inf text") << QByteArray("\"inf\"") << D();
    QTest::newRow("nan text") << QByteArray("\"nan\"") << D();
    QTest::newRow("overflowing text") << QByteArray("\"1e999\"") << D();
    QTest::newRow("word") << QByteArray("\"ten\"") << D();
    QTest::newRow("null") << QByteArray("null") << D();
  }
  void soThucChu() {
    QFETCH(QByteArray, json);
    QFETCH(std::optional<double>, expected);
    QCOMPARE(doc_json::soThucChu(doc(json.constData())), expected);
  }

  void catNguyenOfNonFinite() {
    QCOMPARE(doc_json::catNguyen(std::numeric_limits<double>::infinity()), std::nullopt);
    QCOMPARE(doc_json::catNguyen(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
    QCOMPARE(doc_json::catNguyen(-0.5), std::optional<qint64>(0));
  }
};

VP_TEST(DocJsonTest)
#include "doc_json_test.moc"
