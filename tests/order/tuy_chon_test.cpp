// The catalog options of the quick-add forms: ids read from text, missing names, missing and
// malformed lists.
#include <QTest>

#include "json_thu.h"
#include "order/tuy_chon.h"
#include "test_registry.h"

// Feeds small JSON documents to TuyChon::tuData and checks both outcomes: odd entries inside a
// well-shaped list are kept with defaults, while a wrongly shaped list throws LoiDinhDang.
class TuyChonTest : public QObject {
  Q_OBJECT
 private slots:
  void reads() {
    const TuyChon t = TuyChon::tuData(thu::doc(R"({"categories":[{"id":"12","name":"Drinks"},{"id":"A1","name":"Odd"},
      {"name":"No id"},{"id":7},{"id":3.5,"name":"Real"}],"customer_groups":[{"id":2,"name":"VIP"}]})"));
    // Text "12" becomes 12, but "A1", an absent id and 3.5 all give no id; 3.5 is not cut to 3.
    // Such entries keep their place and name.
    QCOMPARE(t.nhomMon, (QList<LuaChon>{{12, "Drinks"}, {std::nullopt, "Odd"}, {std::nullopt, "No id"}, {7, ""}, {std::nullopt, "Real"}}));
    QVERIFY(t.donVi.isEmpty());  // "units" missing
    QCOMPARE(t.nhomKhach, (QList<LuaChon>{{2, "VIP"}}));
  }
  void malformedFails_data() {
    QTest::addColumn<QString>("doc");
    QTest::newRow("categories as text") << R"({"categories":"Drinks"})";
    QTest::newRow("an element not an object") << R"({"units":[1]})";
  }
  void malformedFails() {
    QFETCH(QString, doc);
    // Both documents are valid JSON, so the parse yields a value to dereference.
    QVERIFY_THROWS_EXCEPTION(LoiDinhDang, TuyChon::tuData(*doc_json::phanTich(std::string_view(doc.toStdString()))));
  }
};
VP_TEST(TuyChonTest)
#include "tuy_chon_test.moc"
