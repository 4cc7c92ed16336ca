/*
 * Checks a three-way merge of JSON states that hold a list of lines: a common base, their state
 * and mine go in, a merged state and messages for the user come out. merge_data() supplies rows as
 * JSON text, and merge() runs once per row, parsing the text and comparing both results. The
 * expected state is compared with bangNhau, whose own rules equalityAndCleaning() pins down, so a
 * change there alters what the merge rows prove. The remaining tests cover merging a state with
 * itself and the small functions that read numbers and uids.
 */
#include <QTest>

#include "base/doc_json.h"
#include "lan/tron_ban.h"
#include "test_registry.h"

namespace {

// Stops the whole test run on text that does not parse, so a typo in a row cannot pass for a merge
// failure.
Json j(const char* text) {
  auto v = doc_json::phanTich(std::string_view(text));
  if (!v) qFatal("bad JSON in test: %s", text);
  return *v;
}

}  // namespace

class TronBanTest : public QObject {
  Q_OBJECT
 private slots:
  // base ("null": none), theirs, mine -> merged state and messages.
  void merge_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("theirs");
    QTest::addColumn<QString>("mine");
    QTest::addColumn<QString>("merged");
    QTest::addColumn<QStringList>("messages");

    // Quantities merge by difference: theirs plus my change, 3 + (4 - 2) = 5.
    QTest::newRow("2 to 3 there, 2 to 4 here gives 5")
        << R"({"lines":[{"uid":"a","name":"Tea","qty":2}]})" << R"({"lines":[{"uid":"a","name":"Tea","qty":3}]})"
        << R"({"lines":[{"uid":"a","name":"Tea","qty":4}]})" << R"({"lines":[{"uid":"a","name":"Tea","qty":5}]})"
        << QStringList();
    // Equal results do not count as agreement for a quantity: 3 + (3 - 2) = 4. A note set alike on
    // both sides is simply kept.
    QTest::newRow("both raised 2 to 3: each addition counts")
        << R"({"lines":[{"uid":"a","qty":2}]})" << R"({"lines":[{"uid":"a","qty":3}]})"
        << R"({"lines":[{"uid":"a","qty":3}]})" << R"({"lines":[{"uid":"a","qty":4}]})" << QStringList();
    // The kept line has my full quantity, 3, not just the change of 1.
    QTest::newRow("removed there, edited here: kept with a message")
        << R"({"lines":[{"uid":"a","name":"Tea","qty":2}]})" << R"({"lines":[]})"
        << R"({"lines":[{"uid":"a","name":"Tea","qty":3}]})" << R"({"lines":[{"uid":"a","name":"Tea","qty":3}]})"
        << QStringList{"Tea: removed on another device but just edited here, so it was KEPT"};
    QTest::newRow("edited there, removed here: kept with a message")
        << R"({"lines":[{"uid":"a","name":"Tea","qty":2}]})" << R"({"lines":[{"uid":"a","name":"Tea","qty":3}]})"
        << R"({"lines":[]})" << R"({"lines":[{"uid":"a","name":"Tea","qty":3}]})"
        << QStringList{"Tea: just edited on another device, so it was NOT removed"};
    QTest::newRow("removed here, untouched there: gone")
        << R"({"lines":[{"uid":"a","qty":2}]})" << R"({"lines":[{"uid":"a","qty":2}]})" << R"({"lines":[]})"
        << R"({"lines":[]})" << QStringList();
    // The difference gives 2 + (0 - 2) = 0, and a line that reaches 0 leaves the list without a
    // message.
    QTest::newRow("quantity set to 0 here, untouched there: dropped")
        << R"({"lines":[{"uid":"a","qty":2}]})" << R"({"lines":[{"uid":"a","qty":2}]})"
        << R"({"lines":[{"uid":"a","qty":0}]})" << R"({"lines":[]})" << QStringList();
    QTest::newRow("both changed the note: theirs wins")
        << R"({"note":"x","lines":[]})" << R"({"note":"y","lines":[]})" << R"({"note":"z","lines":[]})"
        << R"({"note":"y","lines":[]})"
        << QStringList{R"(note: changed to "y" on another device, so "z" was NOT applied)"};
    QTest::newRow("both set the note alike: no message")
        << R"({"note":"x","lines":[]})" << R"({"note":"y","lines":[]})" << R"({"note":"y","lines":[]})"
        << R"({"note":"y","lines":[]})" << QStringList();
    // The base has the note and mine still equals it, so its absence in theirs is a removal and
    // wins silently.
    QTest::newRow("a key removed on one side only disappears")
        << R"({"note":"x","lines":[]})" << R"({"lines":[]})" << R"({"note":"x","lines":[]})" << R"({"lines":[]})"
        << QStringList();
    QTest::newRow("line field conflict names line and key")
        << R"({"lines":[{"uid":"a","name":"Tea","qty":1,"note":"hot"}]})"
        << R"({"lines":[{"uid":"a","name":"Tea","qty":1,"note":"iced"}]})"
        << R"({"lines":[{"uid":"a","name":"Tea","qty":1,"note":"warm"}]})"
        << R"({"lines":[{"uid":"a","name":"Tea","qty":1,"note":"iced"}]})"
        << QStringList{QString::fromUtf8("Tea \u00B7 note: changed to \"iced\" on another device, so \"warm\" was NOT applied")};
    // Without a base there is no difference to add, so 2 and 3 give the larger, not a sum. The
    // message lists theirs first.
    QTest::newRow("no base: larger quantity with a message")
        << "null" << R"({"lines":[{"uid":"a","name":"Tea","qty":2}]})"
        << R"({"lines":[{"uid":"a","name":"Tea","qty":3}]})" << R"({"lines":[{"uid":"a","name":"Tea","qty":3}]})"
        << QStringList{"Tea: quantities differ between devices (2 / 3), kept 3"};
    // With no base, a missing "guests" cannot be read as a removal, so the side that has it
    // supplies it.
    QTest::newRow("no base: differing field keeps theirs; a one-sided field is taken")
        << "null" << R"({"customer":"An","lines":[]})" << R"({"customer":"Binh","guests":4,"lines":[]})"
        << R"({"customer":"An","guests":4,"lines":[]})"
        << QStringList{R"(customer: the two devices differ ("An" / "Binh"), kept "An")"};
    // The merged uid must stay the number 12 from theirs, because bangNhau tells 12 from "12".
    QTest::newRow("uid 12 and \"12\" are one line")
        << "null" << R"({"lines":[{"uid":12,"name":"Rice","qty":2}]})"
        << R"({"lines":[{"uid":"12","name":"Rice","qty":2}]})" << R"({"lines":[{"uid":12,"name":"Rice","qty":2}]})"
        << QStringList();
    // Their kitchenSent without a sentQty stands for the whole quantity, 3, which beats my 2. The
    // merged quantity is 3 + (4 - 3) = 4, so 3 sent is not all of it and kitchenSent turns false.
    QTest::newRow("kitchen figures: the larger sent, kitchenSent against the merged quantity")
        << R"({"lines":[{"uid":"a","qty":3}]})" << R"({"lines":[{"uid":"a","qty":3,"kitchenSent":true}]})"
        << R"({"lines":[{"uid":"a","qty":4,"sentQty":2}]})"
        << R"({"lines":[{"uid":"a","qty":4,"kitchenSent":false,"sentQty":3}]})" << QStringList();
    // The merged quantity is 3 + (1 - 3) = 1, and both figures of 3 are cut down to it.
    QTest::newRow("sent and billed never exceed the merged quantity")
        << R"({"lines":[{"uid":"a","qty":3,"sentQty":3,"billQty":3}]})"
        << R"({"lines":[{"uid":"a","qty":3,"sentQty":3,"billQty":3}]})"
        << R"({"lines":[{"uid":"a","qty":1,"sentQty":3,"billQty":3}]})"
        << R"({"lines":[{"uid":"a","qty":1,"sentQty":1,"billQty":1}]})" << QStringList();
    QTest::newRow("lines added on both sides keep their order, theirs first")
        << R"({"lines":[]})" << R"({"lines":[{"uid":"t","qty":1}]})" << R"({"lines":[{"uid":"m","qty":1}]})"
        << R"({"lines":[{"uid":"t","qty":1},{"uid":"m","qty":1}]})" << QStringList();
    // bangNhau counts an extra key as a difference, so any of these keys left in the result fails
    // the row.
    QTest::newRow("local-only keys take no part")
        << R"({"lines":[]})" << R"({"chuaDay":true,"lines":[]})" << R"({"phienBanGoc":4,"chuaLenQuan":1,"lines":[]})"
        << R"({"lines":[]})" << QStringList();
  }
  void merge() {
    QFETCH(QString, base);
    QFETCH(QString, theirs);
    QFETCH(QString, mine);
    QFETCH(QString, merged);
    QFETCH(QStringList, messages);
    // The text "null" becomes an absent base, not a JSON null. qPrintable's buffer lasts until the
    // end of the full expression, so j() has to parse it right there.
    const std::optional<Json> b = base == "null" ? std::nullopt : std::optional<Json>(j(qPrintable(base)));
    const Json t = j(qPrintable(theirs)), m = j(qPrintable(mine));
    const Json tCopy = t, mCopy = m;
    const KetQuaTron r = tron_ban::tronBan(b, t, m);
    QVERIFY2(tron_ban::bangNhau(r.trangThai, j(qPrintable(merged))), r.trangThai.dump().c_str());
    QCOMPARE(r.xungDot, messages);
    QCOMPARE(t, tCopy);  // arguments untouched
    QCOMPARE(m, mCopy);
  }

  void stateMergedWithItselfIsItself() {
    const Json s = j(R"({"uuid":"u","note":null,"chuaDay":true,"lines":[{"uid":"a","qty":2,"sentQty":1,"x":null}]})");
    const KetQuaTron r = tron_ban::tronBan(s, s, s);
    // The expected value is the cleaned state, since s carries chuaDay and null fields that the
    // merge drops.
    QVERIFY(tron_ban::bangNhau(r.trangThai, tron_ban::lamSach(s)));
    QVERIFY(r.xungDot.isEmpty());
  }

  void equalityAndCleaning() {
    QVERIFY(tron_ban::bangNhau(j(R"({"a":1})"), j(R"({"a":1.0})")));
    QVERIFY(tron_ban::bangNhau(j(R"({"a":1,"b":[1,{"c":2}]})"), j(R"({"b":[1,{"c":2.0}],"a":1})")));
    QVERIFY(!tron_ban::bangNhau(j("[1,2]"), j("[2,1]")));
    QVERIFY(!tron_ban::bangNhau(j("[]"), j("{}")));
    QVERIFY(!tron_ban::bangNhau(j(R"({"a":1})"), j(R"({"a":"1"})")));
    // A null field differs from a missing one, which is why states are cleaned before such a
    // comparison.
    QVERIFY(!tron_ban::bangNhau(j(R"({"a":1})"), j(R"({"a":1,"b":null})")));
    QVERIFY(tron_ban::bangNhau(j("18446744073709551615"), j("18446744073709551615")));
    // As 64-bit patterns these two are identical, so a comparison that casts one to the other's
    // type would wrongly call them equal.
    QVERIFY(!tron_ban::bangNhau(j("-1"), j("18446744073709551615")));

    const Json a = j(R"({"uuid":"u","lines":[{"uid":"a","qty":1}]})");
    const Json b = j(R"({"uuid":"u","chuaDay":true,"note":null,"lines":[{"uid":"a","qty":1,"note":null}]})");
    // Shows that the raw states differ, so the next check passes because of the cleaning.
    QVERIFY(!tron_ban::bangNhau(a, b));
    QVERIFY(tron_ban::bangNhau(tron_ban::lamSach(a), tron_ban::lamSach(b)));
  }

  void readers() {
    QCOMPARE(tron_ban::soDaGuiBep(j(R"({"qty":3,"sentQty":2})")), 2);
    QCOMPARE(tron_ban::soDaGuiBep(j(R"({"qty":3,"kitchenSent":true})")), 3);
    // A kitchenSent that is not a boolean counts as nothing sent.
    QCOMPARE(tron_ban::soDaGuiBep(j(R"({"qty":3,"kitchenSent":"yes"})")), 0);
    QCOMPARE(tron_ban::soLuong(j(R"({"qty":2.9})"), "qty"), 2);
    // Fractions are cut toward zero; rounding down would give -3.
    QCOMPARE(tron_ban::soLuong(j(R"({"qty":-2.9})"), "qty"), -2);
    QCOMPARE(tron_ban::soLuong(j(R"({"qty":"3"})"), "qty"), 0);
    // 1e300 does not fit in qint64, and converting it directly is undefined in C++. The result is
    // capped at 2^53, up to which a double holds every whole number exactly.
    QCOMPARE(tron_ban::soLuong(j(R"({"qty":1e300})"), "qty"), qint64(1) << 53);
    // A float uid loses its decimals, so 12.0, 12 and "12" can name the same line.
    QCOMPARE(tron_ban::uidCua(j(R"({"uid":12.0})")), QString("12"));
    QCOMPARE(tron_ban::uidCua(j(R"({"uid":"x"})")), QString("x"));
  }
};
VP_TEST(TronBanTest)
#include "tron_ban_test.moc"
