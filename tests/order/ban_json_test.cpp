// The table JSON: the writer's exact text, the reader's rules, its all-or-nothing failure, and
// the order codes it raises.
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "db/app_db.h"
#include "order/ban_json.h"
#include "lan/tron_ban.h"
#include "order/ma_don.h"
#include "json_thu.h"
#include "test_registry.h"

namespace {

using thu::doc;

// The variation id is the product id with "v" added ("10" gives "10v"), so a mix-up of the two
// shows. The uid is set by the caller because the tests match and compare lines by it.
CartLine dong(QString uid, QString product, QString name, qint64 qty) {
  CartLine::Them t;
  t.uid = std::move(uid);
  t.category = QStringLiteral("Drinks");
  return CartLine(product, product + "v", std::move(name), qty, 2.5, std::move(t));
}

// The same number stands as a literal in the JSON texts of writerGolden and openedTime, so it
// can't be changed here alone.
constexpr qint64 kLuc = 1'789'000'000'000;

}  // namespace

// Works on CacBan objects in memory: goiBan gives a table's text, goiBanJson its document, and
// dungBan reads a document into a table. The not-yet-pushed marks, the order sources and the order
// counter belong to CacBan rather than to the single table, so the tests check them separately
// from the table.
class BanJsonTest : public QObject {
  Q_OBJECT

 private slots:
  // The comparison is of exact text, so key order and number format count too: the deposit of 50
  // has to come out as 50.0. A change to the writer's key order fails here even if the reader
  // would accept it.
  void writerGolden() {
    CacBan cac;
    DonBan& d = cac.cua(5);
    d.code = "DH.260917.305.3.00001";
    d.uuid = "u-1";
    d.openedAt = QDateTime::fromMSecsSinceEpoch(kLuc);
    d.nv = 7;
    d.discAmt = 1.5;
    d.note = "no ice";
    d.customer = "Walk-in";
    d.guests = 2;
    d.khachId = "K9";
    d.kmOff = true;
    d.coc = CocBan{"cash", 4, "C-4", 50};
    d.serving = true;
    d.lanIn = 1;
    d.tongIn = 12.5;
    CartLine l = dong("L1", "10", "Tea", 2);
    l.sentQty = 2;
    l.billQty = 1;
    l.giamPt = 10;
    l.giamTien = 0.5;  // read back from "reduction"
    d.lines << l;
    cac.themChuaDay(5);
    // The sources are a set kept under the order code, not in the table. The expected text has
    // them in sorted order, "qr" before "staff", which keeps the output the same from run to run.
    cac.nguonTheoMa["DH.260917.305.3.00001"] = {"staff", "qr"};
    QCOMPARE(ban_json::goiBan(cac, 5),
             QString(R"({"code":"DH.260917.305.3.00001","uuid":"u-1","openedAt":1789000000000,"nv":7,"chuaDay":true,)"
                     R"("disc":null,"discAmt":1.5,"surcharge":null,"vat":null,"note":"no ice","customer":"Walk-in",)"
                     R"("guests":2,"khachId":"K9","kmOff":true,"coc":{"id":4,"tien":50.0,"cach":"cash","ma":"C-4"},)"
                     R"("nguon":["qr","staff"],"serving":true,"daInBill":null,"lanIn":1,"tongIn":12.5,"lines":[)"
                     R"({"uid":"L1","productId":"10","variationId":"10v","name":"Tea","category":"Drinks","price":2.5,)"
                     R"("qty":2,"reduction":0.5,"note":"","redPct":10.0,"sentQty":2,"kitchenSent":true,"billQty":1}]})"));
    // A table without any value: nulls, no optional keys, an empty list.
    QCOMPARE(ban_json::goiBan(cac, 6),
             QString(R"({"code":null,"uuid":null,"openedAt":null,"nv":null,"chuaDay":false,"disc":null,"discAmt":null,)"
                     R"("surcharge":null,"vat":null,"note":null,"customer":null,"guests":null,"serving":null,)"
                     R"("daInBill":null,"lanIn":null,"tongIn":null,"lines":[]})"));
    // What is written reads back to the same table.
    CacBan lai;
    // The target starts empty, so whatever it holds afterwards came from the document.
    ban_json::dungBan(lai, 5, ban_json::goiBanJson(cac, 5));
    QCOMPARE(lai.ban[5], cac.ban[5]);
    // Comparing the two tables does not cover the mark and the sources, which sit beside the
    // tables in CacBan.
    QVERIFY(lai.laChuaDay(5));
    QCOMPARE(lai.nguonTheoMa["DH.260917.305.3.00001"], (QSet<QString>{"staff", "qr"}));
  }

  // What the store LAN carries: the cleaned document reads back to the same order without the
  // local not-yet-pushed mark, and the LAN side reads the same line ids and kitchen quantities.
  void cleanedForTheLan() {
    CacBan cac;
    DonBan& d = cac.cua(5);
    d.code = "DH.1.00003";
    d.openedAt = QDateTime::fromMSecsSinceEpoch(kLuc);
    d.guests = 4;
    d.lines << dong("A", "1", "Tea", 2) << dong("B", "2", "Cake", 3);
    // One line is sent in part (1 of 2) and one in full (3 of 3), so a reader that knew only sent
    // or not sent would get the first one wrong.
    d.lines[0].sentQty = 1;
    d.lines[1].sentQty = 3;
    cac.themChuaDay(5);
    const Json sach = tron_ban::lamSach(ban_json::goiBanJson(cac, 5));
    QVERIFY(!sach.contains("chuaDay") && !sach.contains("note"));
    CacBan lai;
    ban_json::dungBan(lai, 5, sach);
    // The nulls are gone from the cleaned document, yet the tables are equal because a missing key
    // reads as no value.
    QCOMPARE(lai.ban[5], cac.ban[5]);
    QVERIFY(!lai.laChuaDay(5));
    for (int i = 0; i < 2; ++i) {
      QCOMPARE(tron_ban::uidCua(sach["lines"][i]), cac.ban[5].lines[i].uid);
      QCOMPARE(tron_ban::soDaGuiBep(sach["lines"][i]), cac.ban[5].lines[i].sentQty);
    }
  }

  void openedTime() {
    // Five milliseconds after kLuc, so a time taken from the clock can be told from the fallback
    // time passed to dungBan.
    const Clock clock = [] { return kLuc + 5; };
    CacBan cac;
    // Without "openedAt" the fallback argument is used; the clock comes in only when there is no
    // fallback either, as for table 2.
    ban_json::dungBan(cac, 1, doc(R"({"customer":"A"})"), kLuc, clock);
    QCOMPARE(cac.ban[1].openedAt->toMSecsSinceEpoch(), kLuc);
    // The table has no lines; its opening time is what makes it count as open, since a customer
    // alone does not (see forgetAndOpen).
    QVERIFY(cac.banCoMo(1));
    ban_json::dungBan(cac, 2, doc(R"({"openedAt":null})"), std::nullopt, clock);
    QCOMPARE(cac.ban[2].openedAt->toMSecsSinceEpoch(), kLuc + 5);
    // The fraction is cut off, not rounded: .9 of a millisecond still gives kLuc.
    ban_json::dungBan(cac, 3, doc(R"({"openedAt":1789000000000.9})"), std::nullopt, clock);
    QCOMPARE(cac.ban[3].openedAt->toMSecsSinceEpoch(), kLuc);
    QCOMPARE(cac.ban[3].openedAt->timeSpec(), Qt::LocalTime);
  }

  // A "sentQty" number decides. Without one, "kitchenSent" true means the whole quantity (3 of 3)
  // and anything else means 0; a null "sentQty" counts as missing.
  void sentQuantity_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<qint64>("sent");
    QTest::newRow("kitchenSent true") << R"({"qty":3,"price":1,"kitchenSent":true})" << qint64(3);
    QTest::newRow("kitchenSent false") << R"({"qty":3,"price":1,"kitchenSent":false})" << qint64(0);
    QTest::newRow("neither") << R"({"qty":3,"price":1})" << qint64(0);
    QTest::newRow("sentQty wins") << R"({"qty":3,"price":1,"sentQty":1,"kitchenSent":true})" << qint64(1);
    QTest::newRow("sentQty null") << R"({"qty":3,"price":1,"sentQty":null,"kitchenSent":true})" << qint64(3);
  }
  void sentQuantity() {
    QFETCH(QString, line);
    QFETCH(qint64, sent);
    CacBan cac;
    ban_json::dungBan(cac, 1, doc(qPrintable(R"({"lines":[)" + line + "]}")));
    QCOMPARE(cac.ban[1].lines.at(0).sentQty, sent);
  }

  void linesMatchedByUidOnce() {
    CacBan cac;
    cac.cua(1).lines << dong("A", "1", "Old", 1) << dong("B", "2", "Bee", 1);
    // Set only to be cleared: the document's line has no note, and the matched line must not hold
    // on to this one.
    cac.cua(1).lines[0].note = "kept?";
    // A former line is reused only if uid, product and variation all agree, and only once. The
    // first "A" meets this, "B" has another product, and the second "A" comes after its former
    // line was used.
    ban_json::dungBan(cac, 1, doc(R"({"lines":[
        {"uid":"A","productId":"1","variationId":"1v","name":"New","category":"X","price":3,"qty":4},
        {"uid":"B","productId":"9","variationId":"9v","name":"Other","price":1,"qty":1},
        {"uid":"A","productId":"1","variationId":"1v","name":"Again","price":3,"qty":2}]})"));
    const QList<CartLine>& ls = cac.ban[1].lines;
    QCOMPARE(ls.size(), 3);
    // Same uid, product and variation: the former line, its name and category kept.
    QCOMPARE(ls[0].uid, QString("A"));
    QCOMPARE(ls[0].name, QString("Old"));
    QCOMPARE(ls[0].category, QString("Drinks"));
    // Quantity and note follow the document even on a reused line; name and category do not.
    QCOMPARE(ls[0].qty, 4);
    QCOMPARE(ls[0].note, QString());
    // Same uid, other product: a new line from the document.
    QCOMPARE(ls[1].uid, QString("B"));
    QCOMPARE(ls[1].name, QString("Other"));
    QCOMPARE(ls[1].category, QString());
    // The uid repeated in the document: a line of its own, with a uid of its own.
    QCOMPARE(ls[2].name, QString("Again"));
    // Two lines with one uid could not be told apart later, so the repeated one must get a fresh
    // uid.
    QVERIFY(ls[2].uid != "A" && !ls[2].uid.isEmpty());
    // A line without uid gets one.
    ban_json::dungBan(cac, 2, doc(R"({"lines":[{"productId":1,"variationId":2,"price":1,"qty":1}]})"));
    QVERIFY(!cac.ban[2].lines[0].uid.isEmpty());
    // Ids given as numbers are accepted and kept as text.
    QCOMPARE(cac.ban[2].lines[0].productId, QString("1"));
  }

  void lenientKeysAndSources() {
    CacBan cac;
    cac.nguonTheoMa["C1"] = {"staff"};
    cac.themChuaDay(1);
    cac.cua(1).note = "old note";
    cac.cua(1).serving = true;
    // A store-LAN document: no nulls, no "chuaDay".
    ban_json::dungBan(cac, 1, doc(R"({"code":"C1","nguon":["qr","staff",5],"khachId":42,"khachNhom":"x",
        "diem":{"req":"r","n":10.7,"tien":2},"lanIn":"2","tongIn":true,"kmOff":"yes"})"));
    const DonBan& d = cac.ban[1];
    // The sources in the document are added to those already known for the code, and the number 5
    // is taken as text.
    QCOMPARE(cac.nguonTheoMa["C1"], (QSet<QString>{"staff", "qr", "5"}));
    QCOMPARE(d.khachId, QString("42"));
    QCOMPARE(d.khachNhom, std::nullopt);
    // The points are cut to a whole number, 10.7 to 10.
    QCOMPARE(d.diem, (DiemDoi{10, "r", 2}));
    // For these keys a value of the wrong type reads as no value. Others, such as "guests" or
    // "note", make the whole read fail; failedReadChangesNothing covers those.
    QCOMPARE(d.lanIn, std::nullopt);
    QCOMPARE(d.tongIn, std::nullopt);
    QVERIFY(!d.kmOff);
    // Keys the document lacks are cleared; the not-yet-pushed mark stays.
    QCOMPARE(d.note, std::nullopt);
    QVERIFY(!d.serving);
    QVERIFY(cac.laChuaDay(1));
    // "nguon" without a code is ignored.
    ban_json::dungBan(cac, 2, doc(R"({"nguon":["qr"]})"));
    // Only the entry for C1 is there, so the sources without a code left no entry under an empty
    // one.
    QCOMPARE(cac.nguonTheoMa.size(), 1);
  }

  // Reading a table raises the counter to the number at the end of its code if that is higher, so
  // later codes continue after it. Digits that don't fit in 64 bits are ignored: the largest
  // value, 9223372036854775807, still counts, while twenty nines leave the 7 as it was.
  void codeRaisesCounter_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<qint64>("truoc");
    QTest::addColumn<qint64>("sau");
    QTest::newRow("raised") << "DH.260916.305.3.00042" << qint64(0) << qint64(42);
    QTest::newRow("not lowered") << "DH.260916.305.3.00042" << qint64(50) << qint64(50);
    QTest::newRow("no digits at the end") << "DH.260916.305.3.x" << qint64(7) << qint64(7);
    QTest::newRow("beyond 64 bits") << "DH.99999999999999999999" << qint64(7) << qint64(7);
    QTest::newRow("largest 64-bit") << "DH.9223372036854775807" << qint64(7) << qint64(9223372036854775807);
  }
  void codeRaisesCounter() {
    QFETCH(QString, code);
    QFETCH(qint64, truoc);
    QFETCH(qint64, sau);
    CacBan cac;
    cac.soDonMax = truoc;
    ban_json::dungBan(cac, 1, Json{{"code", code.toStdString()}});
    QCOMPARE(cac.soDonMax, sau);
  }

  // A document with a value of the wrong type changes nothing: not the table, not the counter,
  // not the marks.
  void failedReadChangesNothing_data() {
    // Nearly every text starts with a valid code ending in 99. If the reader applied values as it
    // went, the counter would already be at 99 when the bad value turned up.
    QTest::addColumn<QString>("text");
    QTest::newRow("guests text") << R"({"code":"DH.1.00099","chuaDay":true,"guests":"two"})";
    QTest::newRow("note number") << R"({"code":"DH.1.00099","note":5})";
    QTest::newRow("lines object") << R"({"code":"DH.1.00099","lines":{}})";
    QTest::newRow("line no object") << R"({"code":"DH.1.00099","lines":[1]})";
    QTest::newRow("line without price") << R"({"code":"DH.1.00099","lines":[{"qty":1}]})";
    QTest::newRow("coc id text") << R"({"code":"DH.1.00099","coc":{"id":"x"}})";
    QTest::newRow("not an object") << R"([1])";
    // Values outside their bounds, from another terminal or a file.
    QTest::newRow("order percent 150") << R"({"code":"DH.1.00099","disc":150})";
    QTest::newRow("order percent -50") << R"({"code":"DH.1.00099","disc":-50})";
    QTest::newRow("order discount beyond the keypad") << R"({"code":"DH.1.00099","discAmt":1e13})";
    QTest::newRow("surcharge beyond the keypad") << R"({"code":"DH.1.00099","surcharge":-1e13})";
    QTest::newRow("VAT 150") << R"({"code":"DH.1.00099","vat":150})";
    QTest::newRow("points negative") << R"({"code":"DH.1.00099","diem":{"n":-3,"tien":1}})";
    QTest::newRow("points money beyond the keypad") << R"({"code":"DH.1.00099","diem":{"n":3,"tien":1e13}})";
    QTest::newRow("deposit negative") << R"({"code":"DH.1.00099","coc":{"id":1,"tien":-5}})";
    QTest::newRow("line price negative") << R"({"code":"DH.1.00099","lines":[{"qty":1,"price":-1}]})";
    QTest::newRow("line percent 150") << R"({"code":"DH.1.00099","lines":[{"qty":1,"price":1,"redPct":150}]})";
  }
  void failedReadChangesNothing() {
    QFETCH(QString, text);
    CacBan cac;
    cac.cua(1).note = "keep";
    cac.cua(1).lines << dong("A", "1", "Tea", 1);
    cac.nguonTheoMa["DH.1.00099"] = {"qr"};
    // A full copy taken before the read, so that a half-replaced table shows up in the comparison,
    // not just a missing note.
    const CacBan truoc = cac;
    QVERIFY_THROWS_EXCEPTION(LoiDinhDang, ban_json::dungBan(cac, 1, doc(qPrintable(text))));
    QCOMPARE(cac.ban, truoc.ban);
    // Still 0, so the 99 from the code was not applied before the failure.
    QCOMPARE(cac.soDonMax, 0);
    QVERIFY(!cac.laChuaDay(1));
  }

  void forgetAndOpen() {
    CacBan cac;
    QVERIFY(!cac.banCoMo(1));
    cac.cua(1).customer = "A";
    // Customer data alone does not open a table; the first line does.
    QVERIFY(!cac.banCoMo(1));
    cac.cua(1).lines << dong("A", "1", "Tea", 1);
    QVERIFY(cac.banCoMo(1));
    cac.datTruoc.insert(1);
    cac.themChuaDay(1);
    cac.xoaBanKhoiMay(1);
    QVERIFY(!cac.tim(1));
    QVERIFY(!cac.laChuaDay(1));
    // Removing the table from the terminal drops its order and its mark but leaves the booking,
    // which is kept apart from both.
    QVERIFY(cac.datTruoc.contains(1));
  }
};
VP_TEST(BanJsonTest)

class MaDonTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  // maDon hands this out through a function that reads it at each call.
  std::shared_ptr<AppDb> db_;
  // The clock for the codes, in milliseconds since the epoch; it sets the date part of the prefix.
  qint64 now_ = 0;

  // The prefix is made from the date, for example "DH.260917.305.3.". The database and the time
  // are looked up through this test object at each call, so init must have run before the result
  // is used. Passing std::nullopt stands for a terminal without a location id.
  MaDon maDon(std::optional<qint64> viTri = 101) {
    return MaDon([](const QDateTime& t) { return "DH." + t.toString("yyMMdd") + ".305.3."; },
                 [this] { return db_; }, [viTri] { return viTri; }, [this] { return now_; });
  }

 private slots:
  // Runs before each test function. The directory lives as long as the test object, so each
  // function gets a database file of its own name; otherwise a mark written by one would raise the
  // numbers expected in another.
  void init() {
    db_ = AppDb::overFile(dir_.filePath(QString("ma%1.sqlite").arg(QTest::currentTestFunction())));
    now_ = QDateTime(QDate(2026, 9, 17), QTime(10, 0)).toMSecsSinceEpoch();
  }

  void firstCodeAndMark() {
    CacBan cac;
    MaDon m = maDon();
    QCOMPARE(m.newCode(cac), QString("DH.260917.305.3.00001"));
    QCOMPARE(awaitTask(db_->soHoaDonDaCap("DH.260917.305.3.", 101)), 1);
    QCOMPARE(awaitTask(m.mocHomNay()), 1);
    // Without a location id no mark is written, and no mark is read.
    MaDon khong = maDon(std::nullopt);
    // The number comes from the counter in cac, which both MaDon objects share here, so it goes on
    // to 2 although this one has no mark.
    QCOMPARE(khong.newCode(cac), QString("DH.260917.305.3.00002"));
    // Still 1, since the second code was made without a location id.
    QCOMPARE(awaitTask(db_->soHoaDonDaCap("DH.260917.305.3.", 101)), 1);
    QCOMPARE(awaitTask(khong.mocHomNay()), 0);
  }

  void counterAcrossDatesAndTakenCodes() {
    CacBan cac;
    MaDon m = maDon();
    // A code of the day before raises the counter to 42, and the new date does not start it again
    // at 1.
    ban_json::dungBan(cac, 1, Json{{"code", "DH.260916.305.3.00042"}});
    // A code another table holds is skipped.
    cac.cua(2).code = "DH.260917.305.3.00043";
    // 43 would be next but table 2 holds it. That code was assigned directly, without raising the
    // counter, so only the check against the tables can skip it.
    QCOMPARE(m.newCode(cac), QString("DH.260917.305.3.00044"));
    ma_don::nangSoDon(cac, "DH.260917.305.3.00120");
    QCOMPARE(m.giuMaDon(cac, 3), QString("DH.260917.305.3.00121"));
    // A table that already holds a code gets the same one back, and no number is used up.
    QCOMPARE(m.giuMaDon(cac, 3), QString("DH.260917.305.3.00121"));
    cac.soDonMax = 123455;
    // Five digits are the least width, not a limit: 123456 is written in full.
    QCOMPARE(m.newCode(cac), QString("DH.260917.305.3.123456"));
  }

  void reservedCodeGivenBack() {
    CacBan cac;
    MaDon m = maDon();
    const QString code = m.giuMaDon(cac, 4);
    // Giving back takes effect only if the code is the one the table holds and the table has not
    // been opened. The calls below break one condition at a time before both are met.
    MaDon::traMaDon(cac, 4, "another");
    QCOMPARE(cac.ban[4].code, code);
    cac.ban[4].openedAt = QDateTime::currentDateTime();
    MaDon::traMaDon(cac, 4, code);
    QCOMPARE(cac.ban[4].code, code);
    cac.ban[4].openedAt.reset();
    MaDon::traMaDon(cac, 4, code);
    // The reservation was all the table had, so the whole entry goes and not just its code.
    QVERIFY(!cac.tim(4));
    // The number is not made again.
    QCOMPARE(m.newCode(cac), QString("DH.260917.305.3.00002"));
  }

  void startupRaise() {
    CacBan cac;
    awaitTask(db_->datMocSoHoaDon("DH.260917.305.3.", 101, 77));
    // The counter has to take the day's mark before the first code is made: with 77 stored the
    // next is 78, while an untouched counter would start again at 1.
    cac.soDonMax = awaitTask(maDon().mocHomNay());
    QCOMPARE(maDon().newCode(cac), QString("DH.260917.305.3.00078"));
    // Closing the database first is what makes the next read fail.
    awaitTask(db_->close());
    QCOMPARE(awaitTask(maDon().mocHomNay()), 0);  // a failure reads as no mark
  }
};
VP_TEST(MaDonTest)

#include "ban_json_test.moc"
