// The favourite-groups text: the reader's forms and failures, and a write-read round trip.
#include <QTest>

#include "order/nhom_yeu_thich.h"
#include "test_registry.h"

// Reads favourite-groups texts with NhomYeuThich::tuJson and compares what sangJson writes back,
// so one string per row shows names, ids and their order. The reader takes the JSON object, a bare
// array of groups and an older comma list, and answers no groups at all when any part of the JSON
// has the wrong shape. The other slots build groups in code, for the round trip, the count and the
// independence of a copy. The optional text is declared as a metatype because it travels through
// the data table.
Q_DECLARE_METATYPE(std::optional<QString>)

class NhomYeuThichTest : public QObject {
  Q_OBJECT
 private slots:
  // What each stored text reads as, shown in the written form.
  void reads_data() {
    QTest::addColumn<std::optional<QString>>("text");
    QTest::addColumn<QString>("written");
    const QString none = R"({"nhom":[]})";
    const auto t = [](const char* s) { return std::optional<QString>(QString::fromUtf8(s)); };
    QTest::newRow("no text") << std::optional<QString>() << none;
    QTest::newRow("blank") << t("  \n ") << none;
    // The parts are trimmed, empty ones dropped and repeats kept once at their first place, which
    // leaves a, b, c in a single group.
    QTest::newRow("older comma list") << t(" a , b,, a ,c ") << R"({"nhom":[{"ten":"FAVOURITES","mon":["a","b","c"]}]})";
    QTest::newRow("commas and blanks only") << t(" , ,, ") << none;
    QTest::newRow("object") << t(R"( {"nhom":[{"ten":"Drinks","mon":["1","2"]},{"ten":"Empty","mon":[]}]} )")
                            << R"({"nhom":[{"ten":"Drinks","mon":["1","2"]},{"ten":"Empty","mon":[]}]})";
    QTest::newRow("top-level array") << t(R"([{"mon":["x"],"ten":"A"}])") << R"({"nhom":[{"ten":"A","mon":["x"]}]})";
    // A missing or null name becomes "GROUP", while a name with nothing left after its stars and
    // blanks becomes "FAVOURITES".
    QTest::newRow("no ten") << t(R"([{"mon":["x"]}])") << R"({"nhom":[{"ten":"GROUP","mon":["x"]}]})";
    QTest::newRow("ten null") << t(R"([{"ten":null}])") << R"({"nhom":[{"ten":"GROUP","mon":[]}]})";
    QTest::newRow("ten of blanks and stars") << t(R"([{"ten":" ★ ★★ "}])") << R"({"nhom":[{"ten":"FAVOURITES","mon":[]}]})";
    // Stars and blanks are stripped from the front only; the star at the end belongs to the name.
    QTest::newRow("leading star prefix") << t(R"([{"ten":"★ ★ Trà sữa ★"}])")
                                         << R"({"nhom":[{"ten":"Trà sữa ★","mon":[]}]})";
    QTest::newRow("ten a number") << t(R"([{"ten":12}])") << R"({"nhom":[{"ten":"12","mon":[]}]})";
    // Ids are compared as text, so the number 1 and the text "1" are the same id and five entries
    // become three.
    QTest::newRow("numeric and repeated ids") << t(R"([{"ten":"A","mon":[1,"2",1,"1",2.5]}])")
                                              << R"({"nhom":[{"ten":"A","mon":["1","2","2.5"]}]})";
    QTest::newRow("mon null") << t(R"([{"ten":"A","mon":null}])") << R"({"nhom":[{"ten":"A","mon":[]}]})";
    QTest::newRow("no nhom") << t(R"({"groups":[]})") << none;
    QTest::newRow("nhom null") << t(R"({"nhom":null})") << none;
    QTest::newRow("nhom an object") << t(R"({"nhom":{"ten":"A"}})") << none;
    // One bad element discards the whole text, the valid group "A" before it included.
    QTest::newRow("an element a number") << t(R"({"nhom":[{"ten":"A","mon":["1"]},5]})") << none;
    QTest::newRow("mon a string") << t(R"({"nhom":[{"ten":"A","mon":["1"]},{"ten":"B","mon":"2"}]})") << none;
    QTest::newRow("broken JSON") << t(R"({"nhom":[)") << none;
    // Neither "{" nor "[" first: the older form, quotes and all.
    QTest::newRow("top value a string") << t("\"a,b\"")
                                        << QString("{\"nhom\":[{\"ten\":\"FAVOURITES\",\"mon\":[\"\\\"a\",\"b\\\"\"]}]}");
  }
  void reads() {
    QFETCH(std::optional<QString>, text);
    QFETCH(QString, written);
    QCOMPARE(NhomYeuThich::tuJson(text).sangJson(), written);
  }

  void writeReadRoundTrip() {
    NhomYeuThich g;
    // Two groups may share a name and are not merged. Id 7 stands in both and counts twice: 3 + 0
    // + 1 = 4 in tongMon.
    g.nhom = {NhomMon{"Cà phê", TapMon{"10", "7", "x-1"}}, NhomMon{"", TapMon{}}, NhomMon{"Cà phê", TapMon{"7"}}};
    const QString text = g.sangJson();
    QCOMPARE(text, QString(R"({"nhom":[{"ten":"Cà phê","mon":["10","7","x-1"]},{"ten":"","mon":[]},)"
                           R"({"ten":"Cà phê","mon":["7"]}]})"));
    NhomYeuThich back = NhomYeuThich::tuJson(text);
    // An empty name reads as "FAVOURITES"; everything else comes back as written.
    g.nhom[1].ten = "FAVOURITES";
    QCOMPARE(back, g);
    QCOMPARE(back.tongMon(), 4);
  }

  void copyIsDeep() {
    NhomYeuThich g = NhomYeuThich::tuJson(QStringLiteral("a,b"));
    NhomYeuThich c = g.sao();
    // Changing the copy's ids and name must not reach g, which still writes the two ids it was
    // read with.
    c.nhom[0].mon.them("z");
    c.nhom[0].ten = "Other";
    QCOMPARE(g.sangJson(), QStringLiteral(R"({"nhom":[{"ten":"FAVOURITES","mon":["a","b"]}]})"));
    QCOMPARE(c.tongMon(), 3);
  }
};

VP_TEST(NhomYeuThichTest)
#include "nhom_yeu_thich_test.moc"
