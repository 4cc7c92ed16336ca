// The readers of outside numbers: what each kind takes, what it refuses, and the line it logs.
#include <cfloat>
#include <cmath>
#include <limits>

#include <QLocale>
#include <QTest>

#include "base/gioi_han.h"
#include "nhat_ky_thu.h"
#include "test_registry.h"

namespace {

// Parses a fixture or stops the whole test program: qFatal does not return, so the dereference
// below it is reached only with a parsed document. A typing slip in a row's JSON text therefore
// ends the run instead of failing that one row.
Json doc(const char* text) {
  auto d = doc_json::phanTich(std::string_view(text));
  if (!d) qFatal("fixture is not JSON: %s", text);
  return *d;
}

// Folds the reader's three outcomes into one text, so a row can state its expectation as a plain
// string. Absence is tested before the number, which keeps a value that is not there apart from
// one that is there and was refused. The shortest form prints the fewest digits that read back to
// the same double, so 12.50 shows as 12.5.
QString hien(const gioi_han::Doc& d) {
  if (!d.coMat) return QStringLiteral("absent");
  if (!d.so) return QStringLiteral("refused");
  return QString::number(*d.so, 'g', QLocale::FloatingPointShortest);
}

// Finds a kind by the name it carries itself, so the rows use the same words as the log lines. An
// unknown name is fatal, which is why no return follows the loop.
const gioi_han::Loai* loai(const QString& ten) {
  using namespace gioi_han;
  // A new kind has to be added to this list before a row can name it.
  for (const Loai* l : {&kGia, &kTien, &kSoLuong, &kPhanTram, &kThue, &kDiem, &kGiaTriDiem, &kTienCoc, &kGiaPhong, &kSoLe, &kTyGia})
    if (QString::fromUtf8(l->ten.data(), qsizetype(l->ten.size())) == ten) return l;
  qFatal("no kind %s", qPrintable(ten));
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data first fills the rows for
// its namesake. Each QFETCH name and type must match an addColumn in that _data slot; a mismatch
// shows up only at run time.
class GioiHanTest : public QObject {
  Q_OBJECT
 private slots:
  // Each kind against the values a back end or a cashier may give: the JSON value (as its
  // document text) and what the reader makes of it.
  void eachKindItsBound_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("out");
    // The json argument is document text, so a JSON string needs its own escaped quotes: "12.5" is
    // the number, "\"12.5\"" the string. Kind and text together make the row's tag, which a
    // failure prints.
    const auto row = [](const char* kind, const char* json, const char* out) {
      QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(kind, json))) << QString(kind) << QByteArray(json) << QString(out);
    };
    row("price", "12.5", "12.5");
    row("price", "\" 12.5 \"", "12.5");
    row("price", "0", "0");
    row("price", "999999999999", "999999999999");
    // The bound itself, 999999999999, is taken; one more is refused.
    row("price", "1000000000000", "refused");
    row("price", "-0.0001", "refused");
    row("price", "\"NaN\"", "refused");
    row("price", "\"nan\"", "refused");
    row("price", "\"Infinity\"", "refused");
    row("price", "\"inf\"", "refused");
    row("price", "\"1e400\"", "refused");
    // Finite as a double, unlike 1e400 above, so only the kind's upper bound can refuse it.
    row("price", "1e308", "refused");
    row("price", "\"12.345.678\"", "refused");
    row("price", "\"12,5\"", "refused");
    row("price", "\"0x10\"", "refused");
    row("price", "\"\"", "refused");
    row("price", "true", "refused");
    row("price", "[1]", "refused");
    // JSON null counts as absent, while the empty string above is present and refused.
    row("price", "null", "absent");
    row("price", "\"1e3\"", "1000");
    row("amount", "-999999999999", "-999999999999");
    row("amount", "-1000000000000", "refused");
    row("quantity", "9999", "9999");
    row("quantity", "10000", "refused");
    row("quantity", "-1", "refused");
    row("percent", "150", "refused");
    row("percent", "-50", "refused");
    row("percent", "100", "100");
    row("percent", "\"12.5\"", "12.5");
    row("tax rate", "100.5", "refused");
    row("tax rate", "10", "10");
    // A fraction passes this check; docNguyen is what cuts it to a whole number.
    row("points", "7.9", "7.9");
    row("points", "\"12\"", "12");
    row("points", "-1", "refused");
    row("points", "1e13", "refused");
    row("currency decimals", "2", "2");
    // Decimals must be whole as well as in range: 4 passes, 4.5 and 5 do not.
    row("currency decimals", "4.5", "refused");
    row("currency decimals", "\"4\"", "4");
    row("currency decimals", "5", "refused");
    row("currency decimals", "-1", "refused");
    row("rate", "4100", "4100");
    row("rate", "0", "refused");
    row("rate", "-1", "refused");
    row("rate", "1e-320", "refused");  // no normal double
    row("rate", "\"1e-320\"", "refused");
    row("room rate", "1e12", "refused");
    row("deposit", "-5", "refused");
    row("points value", "0.5", "0.5");
  }
  void eachKindItsBound() {
    QFETCH(QString, kind);
    QFETCH(QByteArray, json);
    QFETCH(QString, out);
    const Json v = doc(json.constData());
    QCOMPARE(hien(gioi_han::xet(v, *loai(kind))), out);
    // The same value in a document as the sites read it.
    Json o = Json::object();
    // Read back through giaTri, a null member must still come out as absent and a bad one as
    // refused.
    o["x"] = v;
    QCOMPARE(hien(gioi_han::xet(doc_json::giaTri(o, "x"), *loai(kind))), out);
  }

  // Typed texts: the same rule, "" is absent.
  void typedTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("out");
    QTest::newRow("plain") << "35000" << "35000";
    QTest::newRow("blanks") << "  12.50 " << "12.5";
    QTest::newRow("a point at the end") << "12." << "12";
    QTest::newRow("empty") << "" << "absent";
    QTest::newRow("blank") << "   " << "absent";
    QTest::newRow("two points") << "12.345.678" << "refused";
    QTest::newRow("NaN") << "NaN" << "refused";
    QTest::newRow("Infinity") << "Infinity" << "refused";
    QTest::newRow("1e400") << "1e400" << "refused";
    QTest::newRow("beyond twelve digits") << "1234567890123" << "refused";
    QTest::newRow("a sign alone") << "-" << "refused";
    QTest::newRow("a word after it") << "12abc" << "refused";
  }
  void typedTexts() {
    QFETCH(QString, text);
    QFETCH(QString, out);
    QCOMPARE(hien(gioi_han::xetChu(text, gioi_han::kGia)), out);
  }

  // A refusal names the place, the field and the value in the log; absent and taken values
  // write nothing.
  void aRefusalIsLoggedWithItsFieldAndValue() {
    NhatKyThu log;
    Json o = doc(R"({"sell_price_inc_tax": "NaN", "ok": 5, "gone": null})");
    o["big"] = std::numeric_limits<double>::infinity();  // built, not parsed: JSON text cannot hold it
    QVERIFY(!gioi_han::doc(o, "sell_price_inc_tax", gioi_han::kGia, u"catalog variation v9"));
    QCOMPARE(gioi_han::doc(o, "ok", gioi_han::kGia, u"catalog"), std::optional<double>(5));
    // The fraction is cut off, not rounded: 7.9 gives 7, not 8.
    QCOMPARE(gioi_han::docNguyen(doc(R"({"n": "7.9"})"), "n", gioi_han::kDiem, u"points"), std::optional<qint64>(7));
    QVERIFY(!gioi_han::doc(o, "gone", gioi_han::kGia, u"catalog"));
    QVERIFY(!gioi_han::doc(o, "missing", gioi_han::kGia, u"catalog"));
    QVERIFY(!gioi_han::doc(o, "big", gioi_han::kPhanTram, u"promotion 7"));
    QVERIFY(!gioi_han::docChu(u"12.345.678", gioi_han::kGia, u"quick-add", u"price"));
    const QString t = log.chu();
    QVERIFY2(t.contains(R"(catalog variation v9: sell_price_inc_tax "NaN" refused, not a price from 0 to 999,999,999,999)"), qPrintable(t));
    QVERIFY2(t.contains("promotion 7: big inf refused, not a percent from 0 to 100"), qPrintable(t));
    QVERIFY2(t.contains(R"(quick-add: price "12.345.678" refused)"), qPrintable(t));
    // A refusal prints the field name followed by a blank, so "ok " with its blank looks for such
    // a line and not for the letters inside another word.
    QVERIFY2(!t.contains("ok ") && !t.contains("gone") && !t.contains("missing"), qPrintable(t));
  }

  // A rate is taken when the store's largest amount and one smallest unit, converted either
  // way, stay inside the bound.
  void ratesByWhatTheyYield_data() {
    QTest::addColumn<double>("rate");
    QTest::addColumn<int>("soLeGoc");
    QTest::addColumn<int>("soLeTien");
    QTest::addColumn<bool>("taken");
    QTest::newRow("USD to KHR 4,000") << 4000.0 << 2 << 0 << true;
    QTest::newRow("USD to VND 25,400") << 25400.0 << 2 << 0 << true;
    QTest::newRow("VND to USD 1/25,400") << 1.0 / 25400 << 0 << 2 << true;
    QTest::newRow("KHR to VND 6.2") << 6.2 << 0 << 0 << true;
    QTest::newRow("VND to KWD") << 1.0 / 83000 << 0 << 3 << true;
    QTest::newRow("1e-320") << 1e-320 << 2 << 0 << false;
    // Finite by itself, but an amount near 1e12 times this rate is about 1e318, past the largest
    // double.
    QTest::newRow("1e306") << 1e306 << 2 << 0 << false;
    // Fails in the other direction: 1e12 divided by 1e-300 overflows.
    QTest::newRow("1e-300") << 1e-300 << 2 << 0 << false;
    // Nothing overflows here; 1e12 times 1e15 is 1e27, a finite yield that is still too large. The
    // next row is its mirror, reaching 1e27 by division.
    QTest::newRow("1e15") << 1e15 << 0 << 0 << false;
    QTest::newRow("1e-15") << 1e-15 << 0 << 0 << false;
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << 0 << 0 << false;
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << 0 << 0 << false;
    QTest::newRow("0") << 0.0 << 0 << 0 << false;
    // A normal double, so a check for subnormal values alone would let it through; dividing 1e12
    // by it overflows.
    QTest::newRow("smallest normal") << DBL_MIN << 0 << 0 << false;
  }
  void ratesByWhatTheyYield() {
    QFETCH(double, rate);
    QFETCH(int, soLeGoc);
    QFETCH(int, soLeTien);
    QFETCH(bool, taken);
    QCOMPARE(gioi_han::tyGiaHopLe(rate, soLeGoc, soLeTien), taken);
  }

  // A product of two bounded values stays inside what lamTron4 takes, or gives none.
  void checkedProducts() {
    // The expected value comes from the same multiplication, so the exact comparison holds. This
    // product is about 9e14 and the refused one below about 1e16, so the limit lies between them.
    QCOMPARE(gioi_han::nhan(999999999999.0, 900.0), std::optional<double>(999999999999.0 * 900.0));
    QVERIFY(!gioi_han::nhan(999999999999.0, 9999.0));
    QVERIFY(!gioi_han::nhan(-999999999999.0, 9999.0));
    QVERIFY(!gioi_han::nhan(1e300, 1e300));
    QVERIFY(!gioi_han::nhan(std::numeric_limits<double>::quiet_NaN(), 1));
    // The product is what counts: 1e300 is far past the limit, yet zero times it is zero and is
    // taken.
    QCOMPARE(gioi_han::nhan(0.0, 1e300), std::optional<double>(0.0));
    QVERIFY(gioi_han::tienQuyDoiHopLe(4e15, 0));
    QVERIFY(!gioi_han::tienQuyDoiHopLe(4e17, 2));
    QVERIFY(!gioi_han::tienQuyDoiHopLe(1e-322, 0));
    // With false as the third argument, a converted amount of zero is accepted.
    QVERIFY(gioi_han::tienQuyDoiHopLe(0, 0, false));
  }
};

VP_TEST(GioiHanTest)
#include "gioi_han_test.moc"
