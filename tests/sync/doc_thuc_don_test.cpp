// The one-pass catalog reader gives exactly what reading the whole reply gives, or nothing
// where the whole reply fails.
#include <QTest>

#include "sync/doc_thuc_don.h"
#include "test_registry.h"

namespace {

// The quotes keep an empty text ('') apart from a missing value (null) and from the text "null"
// ('null'), so these can't pass for each other in a comparison.
QString txt(const QString& v) { return "'" + v + "'"; }
QString txt(const std::optional<QString>& v) { return v ? txt(*v) : QStringLiteral("null"); }
// 17 significant digits are enough to tell any two different doubles apart, so prices that differ
// only in their last bit still give different text.
QString txt(double v) { return QString::number(v, 'g', 17); }
QString txt(const std::optional<qint64>& v) { return v ? QString::number(*v) : QStringLiteral("null"); }

// Turns a row into one line of name=value pairs by unfolding the tuple from cols(). A column that
// was never set prints "-", while one set to null prints "null", so two readers must also agree on
// which columns they leave unset.
template <typename Row>
QString rowText(const Row& r) {
  QStringList parts;
  std::apply([&](const auto&... col) {
    ((parts << QString::fromLatin1(col.first) + "=" + (col.second->present() ? txt(col.second->value()) : "-")), ...);
  }, r.cols());
  return parts.join(',');
}

template <typename Row>
QStringList rows(const QList<Row>& list) {
  QStringList out;
  for (const Row& r : list) out << rowText(r);
  return out;
}

// Flattens a whole result into one list so that a single QCOMPARE covers it. The marker entries P,
// V, C and T show a row that lands in the wrong list, and row order counts. The skipped count and
// the refused prices are part of the comparison too.
QStringList all(const ThucDonDoc& d) {
  QStringList gia;
  for (const auto& [id, x] : d.giaTuChoi) gia << id + "=" + x;
  return QStringList{"P"} + rows(d.sanPham) + QStringList{"V"} + rows(d.bienThe) + QStringList{"C"} + rows(d.khach) +
         QStringList{"T", txt(d.serverTime), "skipped", QString::number(d.boQua), "refused"} + gia;
}

// The reference reader throws where a reply can't be read. Turning that into nullopt gives it the
// same form of result as doc_thuc_don::doc.
std::optional<ThucDonDoc> whole(const QByteArray& body) {
  try {
    return doc_thuc_don::docCaBai(body);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

// Qt Test runs each _data slot first, then calls the slot of the same name once per row of that
// table.
class DocThucDonTest : public QObject {
  Q_OBJECT
 private slots:
  // The readable column says only whether both readers must give a result. What the result holds
  // is not spelled out here: it is whatever the whole-document reader returns.
  void sameAsWholeDocument_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("readable");
    QTest::newRow("plain") << QByteArray(
        "{\"success\":true,\"data\":{\"products\":[{\"id\":1,\"name\":\"A\",\"image\":\"a.png\",\"category_name\":null}],"
        "\"variations\":[{\"id\":\"v1\",\"product_id\":1,\"sell_price_inc_tax\":\"12.50\",\"sub_sku\":\"X\"}],"
        "\"customers\":[{\"id\":3,\"name\":\"C\",\"customer_group_id\":\"4\",\"mobile\":\"0901\"}]},"
        "\"meta\":{\"server_time\":\"2026-01-01 10:00:00\"}}") << true;
    QTest::newRow("other order, nested extras") << QByteArray(
        "{\"meta\":{\"x\":[1,{\"y\":2}],\"server_time\":123},\"extra\":{\"a\":[{\"b\":[]}]},\"data\":{\"other\":[{\"id\":9}],"
        "\"products\":[{\"id\":2,\"tags\":[1,2,{\"k\":\"v\"}],\"name\":\"B\",\"image\":{\"url\":\"x\"}}]},\"success\":true}")
                                                 << true;
    // For repeated keys the row does not say which list wins, only that the one-pass reader ends
    // up with the same rows.
    QTest::newRow("repeated list key") << QByteArray(
        "{\"success\":true,\"data\":{\"products\":[{\"id\":1}],\"products\":[{\"id\":2},{\"id\":3}]}}") << true;
    QTest::newRow("repeated data") << QByteArray(
        "{\"success\":true,\"data\":{\"products\":[{\"id\":1}]},\"data\":{\"customers\":[{\"id\":5}]}}") << true;
    QTest::newRow("lists of other kinds") << QByteArray(
        "{\"success\":true,\"data\":{\"products\":{\"id\":1},\"variations\":\"x\",\"customers\":null}}") << true;
    QTest::newRow("elements that are not objects") << QByteArray(
        "{\"success\":true,\"data\":{\"products\":[1,\"x\",null,[1],{}],\"variations\":[true]}}") << true;
    // The ids include a fraction and 18446744073709551615, which is 2^64 - 1 and too large for a
    // signed 64-bit integer.
    QTest::newRow("escapes and numbers") << QByteArray(
        "{\"success\":true,\"data\":{\"products\":[{\"id\":\"\\u00e9\",\"name\":\"Ph\\u1edf \\\"b\\u00f2\\\"\"},{\"id\":1.5},"
        "{\"id\":18446744073709551615},{\"id\":-7}],\"variations\":[{\"id\":1,\"product_id\":1,\"sell_price_inc_tax\":1e2,"
        "\"ma_vach\":\"  \",\"sub_sku\":\"S\"}]},\"meta\":{}}") << true;
    QTest::newRow("rows without an id") << QByteArray(
        "{\"success\":true,\"data\":{\"products\":[{\"name\":\"A\"},{\"id\":1,\"name\":\"B\"},{\"id\":null},{\"id\":\"\"},"
        "{\"name\":\"C\"}],\"customers\":[{\"mobile\":\"09\"},{\"id\":4}]},\"meta\":{\"server_time\":\"t1\"}}") << true;
    QTest::newRow("server time not text") << QByteArray(
        "{\"success\":true,\"data\":{},\"meta\":{\"server_time\":{\"a\":[1]}}}") << true;
    // The text "t1" has already gone by when the list arrives, so what was taken from the first
    // member must still come out as in the whole document.
    QTest::newRow("server time repeated, last not text") << QByteArray(
        "{\"success\":true,\"data\":{},\"meta\":{\"server_time\":\"t1\",\"server_time\":[\"t2\"]}}") << true;
    QTest::newRow("prices no till takes") << QByteArray(
        "{\"success\":true,\"data\":{\"variations\":[{\"id\":\"a\",\"product_id\":1,\"sell_price_inc_tax\":-1},"
        "{\"id\":\"b\",\"product_id\":1,\"sell_price_inc_tax\":1e308},{\"id\":\"c\",\"product_id\":1,\"sell_price_inc_tax\":\"12.5\"}]}}")
                                          << true;
    QTest::newRow("empty lists, no meta") << QByteArray("{\"success\":true,\"data\":{}}") << true;
    QTest::newRow("no data") << QByteArray("{\"success\":true}") << false;
    QTest::newRow("data is a list") << QByteArray("{\"success\":true,\"data\":[1]}") << false;
    QTest::newRow("refused") << QByteArray("{\"success\":false,\"error\":\"NO_STORE\",\"message\":\"m\"}") << false;
    QTest::newRow("success as text") << QByteArray("{\"success\":\"true\",\"data\":{}}") << false;
    // The first success is true and the data is complete, yet the reply counts as refused: the
    // verdict has to wait for the end of the object.
    QTest::newRow("success repeated, last false") << QByteArray("{\"success\":true,\"data\":{},\"success\":false}")
                                                  << false;
    // One product is complete before the text breaks off. The result must be nothing at all, not a
    // partial catalog.
    QTest::newRow("broken") << QByteArray("{\"success\":true,\"data\":{\"products\":[{\"id\":1}") << false;
    QTest::newRow("trailing text") << QByteArray("{\"success\":true,\"data\":{}} x") << false;
    QTest::newRow("a list") << QByteArray("[{\"success\":true}]") << false;
    QTest::newRow("empty") << QByteArray("") << false;
    // Nesting past the parse limit, in a member a row reads, in one it skips, and in meta.
    const auto deep = [](int n) { return QByteArray(n, '[') + QByteArray(n, ']'); };
    QTest::newRow("deep name") << "{\"success\":true,\"data\":{\"products\":[{\"id\":1,\"name\":" + deep(1000000) +
                                      "}]}}" << false;
    QTest::newRow("deep extra") << "{\"success\":true,\"data\":{\"products\":[{\"id\":1,\"x\":" + deep(100000) +
                                       "}]}}" << false;
    QTest::newRow("deep server time") << "{\"success\":true,\"data\":{},\"meta\":{\"server_time\":" + deep(100000) +
                                             "}}" << false;
    // The name sits inside four levels: the reply, data, the products list and the row. With 508
    // nested lists that makes 512 levels, which must still be read.
    QTest::newRow("just within the limit") << "{\"success\":true,\"data\":{\"products\":[{\"id\":1,\"name\":" + deep(508) +
                                                  "}]}}" << true;
  }
  void sameAsWholeDocument() {
    QFETCH(QByteArray, body);
    QFETCH(bool, readable);
    const std::optional<ThucDonDoc> slow = whole(body);
    const std::optional<ThucDonDoc> fast = doc_thuc_don::doc(body);
    QCOMPARE(slow.has_value(), readable);
    QCOMPARE(fast.has_value(), readable);
    // Only readable rows get here with both optionals filled, since a failed QCOMPARE above
    // returns from the slot. Unreadable rows must not be dereferenced.
    if (readable) QCOMPARE(all(*fast), all(*slow));
  }

  // A variation priced below 0 or beyond the keypad's twelve digits is refused and named; the
  // rest of the reply is kept. Both readers agree (sameAsWholeDocument).
  void pricesNoTillTakesAreRefused_data() {
    QTest::addColumn<QByteArray>("price");
    QTest::addColumn<bool>("kept");
    QTest::newRow("-1") << QByteArray("-1") << false;
    QTest::newRow("-0.0001") << QByteArray("-0.0001") << false;
    QTest::newRow("1e308") << QByteArray("1e308") << false;
    QTest::newRow("1.2e19") << QByteArray("1.2e19") << false;
    // The upper bound is inclusive: 999999999999 is kept and 1000000000000 is refused.
    QTest::newRow("one above the bound") << QByteArray("1000000000000") << false;
    QTest::newRow("the bound") << QByteArray("999999999999") << true;
    QTest::newRow("0") << QByteArray("0") << true;
    QTest::newRow("text 12.50") << QByteArray("\"12.50\"") << true;
    // NaN compares false with every number, so a plain "below 0 or above the bound" check would
    // not catch it.
    QTest::newRow("text NaN") << QByteArray("\"NaN\"") << false;
    QTest::newRow("text Infinity") << QByteArray("\"Infinity\"") << false;
    // 1e400 is beyond the range of a double, which ends near 1.8e308.
    QTest::newRow("text 1e400") << QByteArray("\"1e400\"") << false;
    QTest::newRow("text 12.345.678") << QByteArray("\"12.345.678\"") << false;
    QTest::newRow("a word") << QByteArray("\"free\"") << false;
    // This is a JSON text of length zero, unlike the empty byte array in the last row, which
    // leaves the member out.
    QTest::newRow("empty text") << QByteArray("\"\"") << false;
    QTest::newRow("true") << QByteArray("true") << false;
    QTest::newRow("null reads 0") << QByteArray("null") << true;
    QTest::newRow("missing reads 0") << QByteArray() << true;
  }
  void pricesNoTillTakesAreRefused() {
    QFETCH(QByteArray, price);
    QFETCH(bool, kept);
    // The comma belongs to the optional member, so leaving the price out still gives valid JSON.
    const QByteArray gia = price.isEmpty() ? QByteArray() : ",\"sell_price_inc_tax\":" + price;
    // The tested variation v9 stands between two good ones, so a reader that stops or loses its
    // place after a refusal would also lose ok2.
    const QByteArray body = "{\"success\":true,\"data\":{\"products\":[{\"id\":1,\"name\":\"A\"}],\"variations\":["
                            "{\"id\":\"ok\",\"product_id\":1,\"sell_price_inc_tax\":5},{\"id\":\"v9\",\"product_id\":1" +
                            gia + "},{\"id\":\"ok2\",\"product_id\":1}]}}";
    for (const std::optional<ThucDonDoc>& d : {doc_thuc_don::doc(body), whole(body)}) {
      QVERIFY(d);
      QStringList ids;
      for (const VariationsCompanion& v : d->bienThe) ids << v.variationId.value();
      QCOMPARE(ids, kept ? QStringList({"ok", "v9", "ok2"}) : QStringList({"ok", "ok2"}));
      // A refused price is recorded with its variation id and is not counted in boQua, which stays
      // 0 below.
      QCOMPARE(d->giaTuChoi.size(), kept ? 0 : 1);
      if (!kept) QCOMPARE(d->giaTuChoi[0].first, QString("v9"));
      QCOMPARE(d->sanPham.size(), 1);
      QCOMPARE(d->boQua, 0);
    }
  }
};

VP_TEST(DocThucDonTest)
#include "doc_thuc_don_test.moc"
