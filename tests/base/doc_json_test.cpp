/*
 * These tests hold the JSON helpers to one set of rules. Typed readers give a value or none, and
 * the parser takes a text whole or in pieces and refuses nesting beyond 512 levels. The writers
 * must match the library's own dump byte for byte, so most expected texts come from the library
 * itself rather than from literals. Data functions supply rows to the test function of the same
 * name, and one timing test guards against quadratic reading of large objects.
 */
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include <QElapsedTimer>
#include <QTest>

#include "base/doc_json.h"
#include "test_registry.h"
#include "thoi_gian_cpu.h"

namespace {

// One reader's answer as text: "-" for none.
template <typename T>
QString hien(const std::optional<T>& v) {
  if (!v) return QStringLiteral("-");
  // The branches must be if constexpr, since each compiles only for its own type. The bool branch
  // keeps true from being written as the number 1, and 17 significant digits are enough to tell
  // any two doubles apart.
  if constexpr (std::is_same_v<T, QString>) return *v;
  else if constexpr (std::is_same_v<T, QStringList>) return '[' + v->join('|') + ']';
  else if constexpr (std::is_same_v<T, bool>) return *v ? QStringLiteral("true") : QStringLiteral("false");
  else if constexpr (std::is_same_v<T, double>) return QString::number(*v, 'g', 17);
  else return QString::number(*v);
}

// For fixtures that have to parse: a bad one aborts the whole run instead of failing a row. Tests
// of refused input call phanTich directly.
Json doc(const QByteArray& text) {
  auto d = doc_json::phanTich(text);
  if (!d) qFatal("fixture is not JSON: %s", text.constData());
  return *d;
}

// Nests depth levels around a single 1, so depth 2 with braces gives {"a":{"a":1}}. The reserve
// counts 6 characters a level, 5 to open an object and 1 to close it; arrays need only 2.
std::string longDoc(int depth, char open, char close) {
  std::string s;
  s.reserve(std::size_t(depth) * 6);
  for (int i = 0; i < depth; ++i) s += open == '{' ? "{\"a\":" : "[";
  s += "1";
  for (int i = 0; i < depth; ++i) s += close;
  return s;
}

}  // namespace

// The text handed to phanTichDan in pieces of that size (with an empty piece between when asked).
std::optional<Json> theoPhan(const QByteArray& text, int piece, bool empties = false) {
  // The reader calls the lambda until it returns false. The offset lives outside the lambda and is
  // advanced by the full piece size; mid cuts the last piece short, and the offset then lies at or
  // past the end.
  qsizetype at = 0;
  bool empty = false;
  return doc_json::phanTichDan([&](QByteArray& p) {
    // The flag flips on each call, so the first piece is empty and empty ones alternate with real
    // ones. An empty piece with true means go on; only false ends the text.
    if (empties && (empty = !empty)) {
      p.clear();
      return true;
    }
    if (at >= text.size()) return false;
    p = text.mid(at, piece);
    at += piece;
    return true;
  });
}

class DocJsonTest : public QObject {
  Q_OBJECT
 private slots:
  // Every reader applied to the member "k" of one document.
  void motQuyTac_data() {
    // Each column after json bears the name of the reader whose answer it holds, as hien writes
    // it, and motQuyTac finds it by that name. A dash is no value, which keeps it apart from the
    // empty text that the row "empty string" expects.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("chuoi");
    QTest::addColumn<QString>("vanBan");
    QTest::addColumn<QString>("soNguyen");
    QTest::addColumn<QString>("soThuc");
    QTest::addColumn<QString>("bat");
    QTest::addColumn<QString>("dsChuoi");
    QTest::addColumn<QString>("soThucHoacChu");
    QTest::addColumn<QString>("soNguyenHoacChu");
    // clang-format off
    QTest::newRow("absent")         << QByteArray(R"({})")            << "-" << "-" << "-" << "-" << "-" << "-" << "-" << "-";
    QTest::newRow("not an object")  << QByteArray(R"(["k"])")         << "-" << "-" << "-" << "-" << "-" << "-" << "-" << "-";
    QTest::newRow("null")           << QByteArray(R"({"k":null})")    << "-" << "-" << "-" << "-" << "-" << "-" << "-" << "-";
    QTest::newRow("string")         << QByteArray(R"({"k":"abc"})")   << "abc" << "abc" << "-" << "-" << "-" << "-" << "-" << "-";
    QTest::newRow("empty string")   << QByteArray(R"({"k":""})")      << "" << "" << "-" << "-" << "-" << "-" << "-" << "-";
    QTest::newRow("integer")        << QByteArray(R"({"k":42})")      << "-" << "42" << "42" << "42" << "-" << "-" << "42" << "42";
    QTest::newRow("negative")       << QByteArray(R"({"k":-7})")      << "-" << "-7" << "-7" << "-7" << "-" << "-" << "-7" << "-7";
    // A whole real is still no integer: soNguyen refuses 2.0 although nothing would be lost.
    // vanBan keeps the ".0" of the JSON form, while the plain 2 comes from the formatting in hien.
    QTest::newRow("real 2.0")       << QByteArray(R"({"k":2.0})")     << "-" << "2.0" << "-" << "2" << "-" << "-" << "2" << "-";
    QTest::newRow("real")           << QByteArray(R"({"k":0.125})")   << "-" << "0.125" << "-" << "0.125" << "-" << "-" << "0.125" << "-";
    // The integer readers keep every digit. As a double the value rounds up to 2 to the power 63,
    // the same number the next row gives.
    QTest::newRow("largest int64")  << QByteArray(R"({"k":9223372036854775807})")
                                    << "-" << "9223372036854775807" << "9223372036854775807" << "9.2233720368547758e+18"
                                    << "-" << "-" << "9.2233720368547758e+18" << "9223372036854775807";
    // One above the int64 range, but it still fits an unsigned 64-bit integer, so vanBan keeps all
    // its digits while the integer readers refuse it instead of wrapping.
    QTest::newRow("beyond int64")   << QByteArray(R"({"k":9223372036854775808})")
                                    << "-" << "9223372036854775808" << "-" << "9.2233720368547758e+18"
                                    << "-" << "-" << "9.2233720368547758e+18" << "-";
    // Too low for any 64-bit integer, so the parser already holds it as a double; vanBan therefore
    // gives the shortest real form and not the digits of the source.
    QTest::newRow("below int64")    << QByteArray(R"({"k":-9223372036854775809})")
                                    << "-" << "-9.223372036854776e+18" << "-" << "-9.2233720368547758e+18"
                                    << "-" << "-" << "-9.2233720368547758e+18" << "-";
    QTest::newRow("true")           << QByteArray(R"({"k":true})")    << "-" << "true" << "-" << "-" << "true" << "-" << "-" << "-";
    QTest::newRow("false")          << QByteArray(R"({"k":false})")   << "-" << "false" << "-" << "-" << "false" << "-" << "-" << "-";
    // dsChuoi leaves out the items that are not strings instead of refusing the list: 1 and null
    // go, a and b stay in order.
    QTest::newRow("array")          << QByteArray(R"({"k":[1,"a",null,"b"]})")
                                    << "-" << R"([1,"a",null,"b"])" << "-" << "-" << "-" << "[a|b]" << "-" << "-";
    QTest::newRow("object")         << QByteArray(R"({"k":{"a":1}})") << "-" << R"({"a":1})" << "-" << "-" << "-" << "-" << "-" << "-";
    // The blanks around the number are ignored by the reader that accepts text, yet chuoi and
    // vanBan return them untouched.
    QTest::newRow("number as text") << QByteArray(R"({"k":" 12.5 "})") << " 12.5 " << " 12.5 " << "-" << "-" << "-" << "-" << "12.5" << "-";
    QTest::newRow("integer as text") << QByteArray(R"({"k":"-42"})")  << "-42" << "-42" << "-" << "-" << "-" << "-" << "-42" << "-42";
    // The text follows the same rule as the number: "4.0" reads as the real 4 but not as an
    // integer, just as "1e3" below gives 1000 only as a real.
    QTest::newRow("real text, no integer") << QByteArray(R"({"k":"4.0"})") << "4.0" << "4.0" << "-" << "-" << "-" << "-" << "4" << "-";
    QTest::newRow("exponent as text") << QByteArray(R"({"k":"1e3"})") << "1e3" << "1e3" << "-" << "-" << "-" << "-" << "1000" << "-";
    QTest::newRow("integer text beyond int64") << QByteArray(R"({"k":"9223372036854775808"})")
                                    << "9223372036854775808" << "9223372036854775808" << "-" << "-" << "-" << "-"
                                    << "9.2233720368547758e+18" << "-";
    QTest::newRow("infinity as text") << QByteArray(R"({"k":"inf"})") << "inf" << "inf" << "-" << "-" << "-" << "-" << "-" << "-";
    QTest::newRow("NaN as text")    << QByteArray(R"({"k":"nan"})")   << "nan" << "nan" << "-" << "-" << "-" << "-" << "-" << "-";
    // A text too large for a double gives no value rather than infinity, in line with the rows for
    // "inf" and "nan".
    QTest::newRow("overflowing text") << QByteArray(R"({"k":"1e999"})") << "1e999" << "1e999" << "-" << "-" << "-" << "-" << "-" << "-";
    QTest::newRow("text with a unit") << QByteArray(R"({"k":"12 kg"})") << "12 kg" << "12 kg" << "-" << "-" << "-" << "-" << "-" << "-";
    QTest::newRow("blank text")     << QByteArray(R"({"k":"  "})")    << "  " << "  " << "-" << "-" << "-" << "-" << "-" << "-";
    QTest::newRow("unicode")        << QByteArray(R"({"k":"Cà phê ៛"})") << "Cà phê ៛" << "Cà phê ៛" << "-" << "-" << "-" << "-" << "-" << "-";
    // clang-format on
  }
  void motQuyTac() {
    QFETCH(QByteArray, json);
    const Json o = doc(json);
    // Null when there is no such member; byValue then returns none and only the form that takes a
    // key is checked.
    const Json* v = doc_json::truong(o, "k");
    const auto check = [&](const char* column, const QString& byKey, const std::optional<QString>& byValue) {
      // Looks the column up as QFETCH would, but by a name known only at run time. A QCOMPARE that
      // fails in here leaves just the lambda, so the checks of the other readers still run.
      const QString expected = *static_cast<const QString*>(QTest::qData(column, qMetaTypeId<QString>()));
      QCOMPARE(byKey, expected);
      if (byValue) QCOMPARE(*byValue, expected);  // the value form agrees with the member form
    };
    const auto byValue = [&](auto reader) -> std::optional<QString> {
      if (!v) return std::nullopt;
      return hien(reader(*v));
    };
    check("chuoi", hien(doc_json::chuoi(o, "k")), byValue([](const Json& j) { return doc_json::chuoi(j); }));
    check("vanBan", hien(doc_json::vanBan(o, "k")), byValue([](const Json& j) { return doc_json::vanBan(j); }));
    check("soNguyen", hien(doc_json::soNguyen(o, "k")), byValue([](const Json& j) { return doc_json::soNguyen(j); }));
    check("soThuc", hien(doc_json::soThuc(o, "k")), byValue([](const Json& j) { return doc_json::soThuc(j); }));
    check("bat", hien(doc_json::bat(o, "k")), byValue([](const Json& j) { return doc_json::bat(j); }));
    check("dsChuoi", hien(doc_json::dsChuoi(o, "k")), byValue([](const Json& j) { return doc_json::dsChuoi(j); }));
    check("soThucHoacChu", hien(doc_json::soThucHoacChu(o, "k")),
          byValue([](const Json& j) { return doc_json::soThucHoacChu(j); }));
    check("soNguyenHoacChu", hien(doc_json::soNguyenHoacChu(o, "k")),
          byValue([](const Json& j) { return doc_json::soNguyenHoacChu(j); }));
  }

  // A parsed document never holds a non-finite number; a built one can.
  void soKhongHuuHanLaKhong() {
    for (const double x : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()}) {
      // The library writes such a number as null, so vanBan has to refuse it as well, or the
      // caller would get the word null as a text.
      const Json o{{"k", x}};
      QVERIFY(!doc_json::soThuc(o, "k"));
      QVERIFY(!doc_json::soThucHoacChu(o, "k"));
      QVERIFY(!doc_json::vanBan(o, "k"));
      QVERIFY(!doc_json::soNguyen(o, "k"));
    }
  }

  void doSau_data() {
    QTest::addColumn<int>("depth");
    QTest::addColumn<char>("open");
    QTest::addColumn<bool>("parses");
    // 512 levels are the last accepted and 513 the first refused, for both kinds of nesting. The
    // rows of a million levels check that the refusal comes before the depth can exhaust the
    // stack.
    QTest::newRow("arrays, 512 levels") << 512 << '[' << true;
    QTest::newRow("arrays, 513 levels") << 513 << '[' << false;
    QTest::newRow("objects, 512 levels") << 512 << '{' << true;
    QTest::newRow("objects, 513 levels") << 513 << '{' << false;
    QTest::newRow("arrays, 1,000,000 levels") << 1'000'000 << '[' << false;
    QTest::newRow("objects, 1,000,000 levels") << 1'000'000 << '{' << false;
  }
  void doSau() {
    QFETCH(int, depth);
    QFETCH(char, open);
    QFETCH(bool, parses);
    const std::string text = longDoc(depth, open, open == '[' ? ']' : '}');
    const auto byText = doc_json::phanTich(std::string_view(text));
    const auto byBytes = doc_json::phanTich(QByteArrayView(text.data(), qsizetype(text.size())));
    QCOMPARE(byText.has_value(), parses);
    QCOMPARE(byBytes.has_value(), parses);
    if (parses) {
      QVERIFY(doc_json::sauHopLe(*byText));
      // A document the parser accepts must also be one that vanBan can write, so both limits have
      // to stay equal.
      QVERIFY(doc_json::vanBan(*byText));
    }
  }

  void doSauCuaGiaTriDung() {
    Json v = 1;
    // The scalar adds no level, so 512 wraps give exactly 512 levels. Values built in code do not
    // pass the parser's limit, which is why sauHopLe and vanBan have to check the depth
    // themselves.
    for (int i = 0; i < 512; ++i) v = Json::array({std::move(v)});
    QVERIFY(doc_json::sauHopLe(v));
    QVERIFY(doc_json::vanBan(v));
    v = Json::array({std::move(v)});
    QVERIFY(!doc_json::sauHopLe(v));
    QVERIFY(!doc_json::vanBan(v));  // not written out
  }

  void mauKhongHopLe_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("parses");
    QTest::newRow("blanks after the value") << QByteArray("{\"a\":1} \n\t") << true;
    QTest::newRow("blanks before the value") << QByteArray(" \n[1]") << true;
    QTest::newRow("a scalar") << QByteArray("12") << true;
    QTest::newRow("trailing bytes") << QByteArray("{\"a\":1} x") << false;
    QTest::newRow("two values") << QByteArray("1 2") << false;
    QTest::newRow("two objects") << QByteArray("{}{}") << false;
    // The length is given because the constructor would otherwise stop at the NUL and the row
    // would test a plain, valid {}. The 3 bytes are the two braces and the NUL.
    QTest::newRow("a NUL after the value") << QByteArray("{}\0", 3) << false;
    QTest::newRow("a NUL, then more") << QByteArray("[1]\0[2]", 7) << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("blanks only") << QByteArray("  ") << false;
    QTest::newRow("unclosed") << QByteArray("{\"a\":[1,2}") << false;
    QTest::newRow("cut short") << QByteArray("nul") << false;
    // The byte C3 opens a two-byte sequence, but 28 is no continuation byte.
    QTest::newRow("invalid UTF-8") << QByteArray("\"\xC3\x28\"") << false;
    QTest::newRow("comment") << QByteArray("/* x */ 1") << false;
  }
  void mauKhongHopLe() {
    QFETCH(QByteArray, text);
    QFETCH(bool, parses);
    QCOMPARE(doc_json::phanTich(text).has_value(), parses);
    QCOMPARE(doc_json::phanTich(std::string_view(text.constData(), std::size_t(text.size()))).has_value(), parses);
    // With pieces of 1 byte every token is split; 1 << 20 is longer than any row here, so the text
    // arrives in one piece. The verdict must not depend on the cut.
    for (int piece : {1, 2, 5, 1 << 20}) QCOMPARE(theoPhan(text, piece).has_value(), parses);
  }

  // Read in pieces of any size, a document is the one read whole: blanks inside strings and
  // escaped quotes and backslashes kept, a repeated key keeping its last value, empty pieces
  // skipped; deep nesting refused as the whole read refuses it.
  void docTheoPhan_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("blanks inside and between") << QByteArray("  {\"a b\" :\t\"x  \\n  y\" ,\n\n \"c\": [ 1 ,  2.50 , true ,null ]  }  ");
    QTest::newRow("escaped quote, then blanks") << QByteArray("{\"q\":\"say \\\"hi   there\\\"  \",\"z\":\"\\\\\",\"w\":\"a\\\\\\\"  b\"}");
    QTest::newRow("repeated key") << QByteArray(R"({"k":1,"k":{"n":[{"m":"v"}]},"u":"\u00e9\ud83d\ude00"})");
    QTest::newRow("numbers") << QByteArray("[-0, 18446744073709551615, -9223372036854775808, 1e308, 0.1]");
    // At 100,000 bytes the string, and the run of blanks in the next row, spread over many pieces
    // even at the size of 4096.
    QTest::newRow("a long string") << "[\"" + QByteArray(100'000, 'x') + "\"]";
    QTest::newRow("a long run of blanks") << "[1," + QByteArray(100'000, ' ') + "2]";
  }
  void docTheoPhan() {
    QFETCH(QByteArray, text);
    const std::optional<Json> whole = doc_json::phanTich(text);
    QVERIFY(whole);
    for (int piece : {1, 2, 3, 7, 4096, 1 << 20}) {
      const std::optional<Json> got = theoPhan(text, piece, true);
      QVERIFY2(got, QByteArray::number(piece));
      // Comparing the dumps checks the order of keys and the kinds of numbers as well as the
      // values.
      QCOMPARE(QString::fromStdString(got->dump()), QString::fromStdString(whole->dump()));
    }
    // The depth limit has to hold across pieces too: a million levels are refused, and 512 still
    // pass when cut every 3 bytes.
    QVERIFY(!theoPhan(longDoc(1'000'000, '[', ']').c_str(), 4096));
    QVERIFY(theoPhan(longDoc(512, '{', '}').c_str(), 3));
  }

  void phanTichGiuThuTuVaKieu() {
    const auto d = doc_json::phanTich(QByteArrayView("{\"z\":2,\"a\":2.0,\"m\":\"x\"}"));
    QVERIFY(d);
    // The keys must come back in the order z, a, m and not sorted, and 2.0 must not turn into 2.
    QCOMPARE(QString::fromStdString(d->dump()), QStringLiteral("{\"z\":2,\"a\":2.0,\"m\":\"x\"}"));
  }

  // The document built is the library's own, repeated keys included (first place, last value),
  // in small objects and in those large enough to be indexed.
  void khoaLapLai_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("small") << QByteArray(R"({"b":1,"a":{"x":1,"x":[2,{"y":3,"y":4}]},"b":5,"c":null})");
    std::string lon = "{";
    // The 40 members use only 30 names, so k0 to k9 come twice. k3, for instance, is 3, then 33,
    // and finally the object added after the loop, yet it keeps its fourth place.
    for (int i = 0; i < 40; ++i) lon += "\"k" + std::to_string(i % 30) + "\":" + std::to_string(i) + ",";
    lon += R"("k3":{"z":1},"last":[{"k0":1,"k0":2}]})";
    QTest::newRow("large, keys again past the index size") << QByteArray::fromStdString(lon);
    QTest::newRow("nested arrays") << QByteArray(R"([[1,[2,[3,{"a":[4,{"a":5}]}]]],{"":1,"":2}])");
  }
  void khoaLapLai() {
    QFETCH(QByteArray, json);
    const std::optional<Json> d = doc_json::phanTich(json);
    QVERIFY(d);
    QCOMPARE(QString::fromStdString(d->dump()), QString::fromStdString(Json::parse(json.toStdString()).dump()));
  }

  // An object of many keys is read in linear time, near the time of a list of as many pairs (the
  // ordered map's lookup of every key made it quadratic: minutes for these 200,000, a thousand
  // times the list).
  void doiTuongLonTuyenTinh() {
    constexpr int kN = 200'000;
    std::string obj = "{", arr = "[";
    for (int i = 0; i < kN; ++i) {
      // 7919 shares no factor with 200,000, so every number below kN turns up once, in scattered
      // order: 0, 7919, 15838 and so on. The keys are thus distinct, and the largest product,
      // about 1.58 billion, still fits an int.
      const std::string v = "\"" + std::to_string(i * 7919 % kN) + "\"";
      obj += v + ":" + v + ",";
      arr += "[" + v + "," + v + "],";
    }
    // Overwrites the comma left by the last round with the closing bracket.
    obj.back() = '}';
    arr.back() = ']';
    const auto thoiGian = [](const std::string& text) {
      const qint64 t0 = nsCpuLuong();
      const std::optional<Json> d = doc_json::phanTich(std::string_view(text));
      if (!d || d->size() != std::size_t(kN)) qFatal("not read whole");
      // The clock is read before d is destroyed, so freeing the document is not part of the time.
      return nsCpuLuong() - t0;
    };
    qint64 o = std::numeric_limits<qint64>::max(), a = o;
    // The least of three runs is kept for each, since a disturbance can only add time. Alternating
    // the two texts lets a busy spell touch both.
    for (int lan = 0; lan < 3; ++lan) {
      o = std::min(o, thoiGian(obj));
      a = std::min(a, thoiGian(arr));
    }
    // Linear: about 4x the list (the index's allocations), up to 15x on a loaded machine;
    // quadratic: a minute, thousands of times the list.
    QVERIFY2(o < 40 * a, qPrintable(QStringLiteral("object %1 ms, list %2 ms").arg(o / 1e6).arg(a / 1e6)));
  }

  void themMoiNoiVaoCuoi() {
    // Starts as null, not as an empty object; the first themMoi has to turn it into one.
    Json o;
    doc_json::themMoi(o, "b", 1);
    doc_json::themMoi(o, "a", Json::array({2}));
    QCOMPARE(QString::fromStdString(o.dump()), QStringLiteral(R"({"b":1,"a":[2]})"));
    QCOMPARE(o["a"], Json::array({2}));  // found by key as any member
  }

  // A text written as a JSON string is byte for byte the library's own writing of it, and what
  // the library refuses to write (bytes that are no UTF-8) is refused the same way.
  void themChuoiNhuThuVien_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("invoice number") << QByteArray("BL.250305.12.3.00007");
    QTest::newRow("quote") << QByteArray("a\"b");
    QTest::newRow("backslash") << QByteArray("a\\b");
    QTest::newRow("control characters") << QByteArray("tab\tline\nbell\x07\x1f");
    // DEL lies outside the control characters that JSON requires to be escaped, so it is easy to
    // treat differently from the library.
    QTest::newRow("DEL") << QByteArray("x\x7fy");
    QTest::newRow("UTF-8") << QByteArray("Ph\xe1\xbb\x9f b\xc3\xb2");
  }
  void themChuoiNhuThuVien() {
    QFETCH(QByteArray, text);
    const std::string_view t(text.constData(), size_t(text.size()));
    // The text starts non-empty to show that themChuoi appends and leaves what is already there.
    std::string out = "{";
    doc_json::themChuoi(out, t);
    QCOMPARE(QByteArray::fromStdString(out), QByteArray::fromStdString("{" + Json(std::string(t)).dump()));
  }
  void themChuoiKhongPhaiUtf8() {
    std::string out;
    // The byte FF occurs in no valid UTF-8 text.
    QVERIFY_THROWS_EXCEPTION(Json::exception, doc_json::themChuoi(out, "ab\xff"));
  }

  // A value written by themGon is byte for byte the library's own compact writing of it: reals
  // at the edges of their shortest form, integers at their ends, texts to escape, nesting.
  void themGonNhuThuVien_data() {
    // The rows carry only an index; the values wait in gon_, a member, because the test function
    // runs after this one has returned. The index is taken before push_back, so the first row gets
    // 0.
    QTest::addColumn<int>("i");
    gon_.clear();
    const auto row = [this](const char* name, Json v) {
      QTest::newRow(name) << int(gon_.size());
      gon_.push_back(std::move(v));
    };
    const auto thuc = [&](const char* name, double x) { row(name, Json(x)); };
    thuc("0.1", 0.1);
    thuc("0.1 + 0.2", 0.1 + 0.2);
    thuc("2.0", 2.0);
    thuc("minus zero", -0.0);
    thuc("4.5", 4.5);
    thuc("a third", 1.0 / 3.0);
    // The rows around 1e15 and 1e-5 lie where the library changes from plain digits to an
    // exponent: 0.0001 is still written out, 1e-5 is not.
    thuc("1e15", 1e15);
    thuc("1e16", 1e16);
    thuc("123456789012345680000", 123456789012345680000.0);
    thuc("1e-4", 1e-4);
    thuc("1e-5", 1e-5);
    thuc("0.00005", 0.00005);
    thuc("smallest subnormal", std::numeric_limits<double>::denorm_min());
    thuc("smallest normal", std::numeric_limits<double>::min());
    thuc("largest", std::numeric_limits<double>::max());
    thuc("lowest", std::numeric_limits<double>::lowest());
    thuc("2^53 + 2", 9007199254740994.0);
    thuc("5e-324 times 3", 1.5e-323);
    thuc("999999999999.9999", 999999999999.9999);
    thuc("1.27 over 25400", 1.27 / 25400.0);
    // JSON has no form for NaN and the infinities; the library writes null, and themGon has to do
    // the same.
    thuc("NaN", std::numeric_limits<double>::quiet_NaN());
    thuc("infinity", std::numeric_limits<double>::infinity());
    thuc("minus infinity", -std::numeric_limits<double>::infinity());
    row("int64 lowest", Json(std::numeric_limits<qint64>::min()));
    row("int64 highest", Json(std::numeric_limits<qint64>::max()));
    row("uint64 highest", Json(std::numeric_limits<quint64>::max()));
    row("zero", Json(0));
    row("minus one", Json(-1));
    row("true", Json(true));
    row("false", Json(false));
    row("null", Json(nullptr));
    row("texts to escape", Json::array({"a\"b\\c", "tab\tline\n\x01\x1f\x7f", "Ph\xe1\xbb\x9f", ""}));
    row("empty object and array", Json{{"o", Json::object()}, {"a", Json::array()}});
    row("keys to escape, in their order", Json{{"z\"", 1}, {"a\n", 2.5}, {"Ph\xe1\xbb\x9f", nullptr}});
    row("nested", doc(R"({"items":[{"q":1,"p":4.5,"n":null},[[],{}],[1.0,-2,3e300]],"ok":false})"));
    row("a sale's record", doc(R"({"invoice_code":"BL.251225.1.1.00001","location_id":1,"status":"final","franchise_id":null,)"
               R"("final_total":10.0,"tax_amount":0.0,"items":[{"product_id":1,"quantity":2,"unit_price":4.5,)"
               R"("label":"Ph\u1edf","line_net":9.0}],"payments":[{"method":"cash","currency":"USD","amount":10.0,)"
               R"("rate":3.937007874015748e-05,"tendered":10.0,"change":0.0}]})"));
    // Binary data has no JSON form either; the library writes an object with the bytes as a list
    // of numbers.
    row("binary", Json::binary({1, 2, 3}));
  }
  void themGonNhuThuVien() {
    QFETCH(int, i);
    const Json& v = gon_.at(size_t(i));
    std::string out = "[";
    doc_json::themGon(out, v);
    QCOMPARE(QByteArray::fromStdString(out), QByteArray::fromStdString("[" + v.dump()));
  }
  // Whole reals, written on their own path, against the library over a sweep of sizes and signs up
  // to where the library turns to an exponent.
  void themGonSoNguyenThuc() {
    std::vector<double> xs;
    for (int i = -2000; i <= 2000; ++i) xs.push_back(i);
    // Walks the powers of ten up to 1e15 and steps just beside each, where the number of digits
    // changes: for 1000 that is 999, 1000, 1001 and 1007, their negatives, and 8999 to 9007. For p
    // = 1 and d = -1 the negated value is minus zero.
    for (double p = 1; p < 1e16; p *= 10)
      for (const double d : {-1.0, 0.0, 1.0, 7.0}) {
        xs.push_back(p + d);
        xs.push_back(-(p + d));
        xs.push_back(p * 9 + d);
      }
    // Gives 1, 4, 13, 40 and so on, an irregular mix of digits. Below 2 to the power 53 each
    // integer is exact as a double.
    for (std::uint64_t v = 1; v < (std::uint64_t(1) << 53); v = v * 3 + 1) xs.push_back(double(v));
    xs.push_back(999999999999999.0);
    xs.push_back(1e15);
    xs.push_back(9007199254740992.0);
    int n = 0;
    for (const double x : xs) {
      std::string out;
      doc_json::themGon(out, Json(x));
      if (out != Json(x).dump()) QFAIL(qPrintable(QStringLiteral("%1: %2 against %3").arg(x, 0, 'g', 17).arg(QString::fromStdString(out), QString::fromStdString(Json(x).dump()))));
      ++n;
    }
    // The first loop alone adds 4001 values, so this shows that the sweep really ran.
    QVERIFY(n > 4000);
  }
  void themGonKhongPhaiUtf8() {
    std::string out;
    QVERIFY_THROWS_EXCEPTION(Json::exception, doc_json::themGon(out, Json{{"k", "ab\xff"}}));
    // A key is checked as strictly as a value.
    QVERIFY_THROWS_EXCEPTION(Json::exception, doc_json::themGon(out, Json{{"ab\xff", 1}}));
  }

  void giaTriLongNhau() {
    const Json env = doc(R"({"meta":{"t":"x"},"data":[1]})");
    QCOMPARE(doc_json::giaTri(doc_json::giaTri(env, "meta"), "t"), Json("x"));
    // A missing member gives a null value rather than an error, so lookups can be chained without
    // a test at each step.
    QVERIFY(doc_json::giaTri(doc_json::giaTri(env, "missing"), "t").is_null());
    QVERIFY(doc_json::giaTri(doc_json::giaTri(env, "data"), "0").is_null());  // a list has no members
    QCOMPARE(&doc_json::giaTri(env, "data"), doc_json::truong(env, "data"));  // no copy
  }

  void batBuocVaNeuCo() {
    const Json o = doc(R"({"s":"x","n":3,"r":2.0,"z":null,"b":false,"l":["a",1]})");
    QCOMPARE(doc_json::batBuoc<QString>(o, "s"), QStringLiteral("x"));
    QCOMPARE(doc_json::batBuoc<qint64>(o, "n"), qint64(3));
    QCOMPARE(doc_json::batBuoc<double>(o, "r"), 2.0);
    QCOMPARE(doc_json::batBuoc<bool>(o, "b"), false);
    // The list is accepted although it holds a 1, which is dropped: only the container itself has
    // to be of the right kind.
    QCOMPARE(doc_json::batBuoc<QStringList>(o, "l"), QStringList{"a"});
    QCOMPARE(doc_json::neuCo<qint64>(o, "n").value_or(0), qint64(3));
    // For neuCo an absent member and a null one both mean no value; a member of another kind still
    // throws, as the last two checks show.
    QVERIFY(!doc_json::neuCo<qint64>(o, "missing"));
    QVERIFY(!doc_json::neuCo<QString>(o, "z"));

    // Returns the message of the error, or an empty text when nothing was thrown, which then fails
    // the comparison. Exceptions of other types pass through and fail the test.
    const auto loi = [](auto&& f) -> QString {
      try {
        f();
      } catch (const LoiDinhDang& e) {
        return QString::fromUtf8(e.what());
      }
      return QString();
    };
    // Absent, null and another kind are refused, each naming the key.
    QCOMPARE(loi([&] { doc_json::batBuoc<QString>(o, "missing"); }), QStringLiteral("missing or unexpected type of missing"));
    QCOMPARE(loi([&] { doc_json::batBuoc<QString>(o, "z"); }), QStringLiteral("missing or unexpected type of z"));
    QCOMPARE(loi([&] { doc_json::batBuoc<qint64>(o, "r"); }), QStringLiteral("missing or unexpected type of r"));
    QCOMPARE(loi([&] { doc_json::batBuoc<QString>(o, "n"); }), QStringLiteral("missing or unexpected type of n"));
    // A list has no members, so the key counts as missing.
    QCOMPARE(loi([&] { doc_json::batBuoc<bool>(Json::array(), "b"); }), QStringLiteral("missing or unexpected type of b"));
    QCOMPARE(loi([&] { doc_json::neuCo<QString>(o, "n"); }), QStringLiteral("unexpected type of n"));
    QCOMPARE(loi([&] { doc_json::neuCo<QStringList>(o, "s"); }), QStringLiteral("unexpected type of s"));
  }

 private:
  std::vector<Json> gon_;  // the values of themGonNhuThuVien's rows
};
VP_TEST(DocJsonTest)
#include "doc_json_test.moc"

