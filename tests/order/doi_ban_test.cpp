// Moving and merging tables on this terminal: what follows the order, what stays, the refusals,
// and the one-transaction write of the result.
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "db/app_db.h"
#include "order/doi_ban.h"
#include "test_registry.h"

namespace {

// Product "10" gives the second id "10v" and the name "Item 10" at a fixed price of 2.5, so two
// lines made from one product differ only in uid and quantities. That is what lets the merge test
// tell them apart by uid. sent defaults to 0.
CartLine dong(QString uid, QString product, qint64 qty, qint64 sent = 0) {
  CartLine::Them t;
  t.uid = std::move(uid);
  t.sentQty = sent;
  return CartLine(product, product + "v", "Item " + product, qty, 2.5, std::move(t));
}

// A fixed moment rather than the current time, so opened times can be compared exactly and shifted
// by a known number of seconds.
const QDateTime kLuc(QDate(2026, 12, 17), QTime(9, 0));

// An order with 2 guests and the customer "Walk-in". Code "DH.1" gives uuid "u-DH.1", so a
// result's uuid shows which order it came from. The uuid is built from d.code because the code
// parameter has already been moved from.
DonBan don(QString code, QList<CartLine> lines, QDateTime luc) {
  DonBan d;
  d.code = std::move(code);
  d.uuid = "u-" + *d.code;
  d.lines = std::move(lines);
  d.openedAt = luc;
  d.guests = 2;
  d.customer = "Walk-in";
  return d;
}

}  // namespace

class DoiBanTest : public QObject {
  Q_OBJECT
 private slots:
  void moveCarriesTheOrder() {
    CacBan cac;
    DonBan d = don("DH.1", {dong("L1", "10", 2, 2), dong("L2", "11", 1)}, kLuc);
    // Both flags start true because the move treats them differently: daInBill is cleared on the
    // destination, serving stays.
    d.daInBill = true;
    d.serving = true;
    d.note = "window";
    // Stored as a copy, so d keeps the values from before the move for the comparisons below.
    cac.ban[3] = d;
    cac.datTruoc.insert(8);  // a booking without a deposit gives way
    // This name must be replaced by the moved order's "Walk-in". The entry has neither lines nor
    // an opened time, so it does not count as an occupied destination.
    cac.cua(8).customer = "Booked";
    const doi_ban::KetQua k = doi_ban::chuyen(cac, 3, 8);
    QVERIFY(k.xong());
    QCOMPARE(k.uuid, std::optional<QString>("u-DH.1"));
    QCOMPARE(k.nguon["daInBill"], Json(true));  // the close notice has the state as it was
    QVERIFY(!cac.tim(3));
    const DonBan& m = *cac.tim(8);
    QVERIFY(!m.daInBill);
    QVERIFY(m.serving);
    QCOMPARE(m.code, d.code);
    QCOMPARE(m.uuid, d.uuid);
    QCOMPARE(m.openedAt, d.openedAt);
    QCOMPARE(m.note, d.note);
    QCOMPARE(m.customer, std::optional<QString>("Walk-in"));
    QCOMPARE(m.lines.size(), 2);
    QCOMPARE(m.lines[0].uid, QString("L1"));
    QCOMPARE(m.lines[0].sentQty, qint64(2));
    QVERIFY(!cac.datTruoc.contains(8));
  }

  void moveRefused_data() {
    QTest::addColumn<int>("den");
    QTest::addColumn<int>("loi");
    QTest::newRow("destination opened meanwhile") << 4 << int(doi_ban::Loi::dichCoKhach);
    QTest::newRow("destination holds a deposit") << 5 << int(doi_ban::Loi::dichCoCoc);
    QTest::newRow("the same table") << 3 << int(doi_ban::Loi::cungBan);
  }
  // Each row tries to move table 3 to a destination that must refuse it, and the refusal must
  // leave the tables and the bookings as they were.
  void moveRefused() {
    QFETCH(int, den);
    QFETCH(int, loi);
    CacBan cac;
    cac.ban[3] = don("DH.1", {dong("L1", "10", 1)}, kLuc);
    cac.ban[4] = don("DH.2", {}, kLuc);  // open by its time alone
    // Table 5 is booked like table 8 in the move test; the deposit is what turns the booking into
    // a refusal.
    cac.cua(5).coc = CocBan{"cash", 9, "", 20};
    cac.datTruoc.insert(5);
    const CacBan truoc = cac;
    QCOMPARE(int(doi_ban::chuyen(cac, 3, den).loi), loi);
    QCOMPARE(cac.ban, truoc.ban);
    QCOMPARE(cac.datTruoc, truoc.datTruoc);
    // Table 7 was never filled and table 9 is free, so the empty source is the only reason to
    // refuse.
    QCOMPARE(int(doi_ban::chuyen(cac, 7, 9).loi), int(doi_ban::Loi::nguonTrong));
  }

  // Table 2 is merged into table 1. The two orders differ in code, time, guests and sent quantity,
  // so each check shows which side a value came from.
  void mergeAppendsAndKeepsTarget() {
    CacBan cac;
    DonBan vao = don("DH.1", {dong("A", "10", 1)}, kLuc);
    vao.daInBill = true;
    vao.coc = CocBan{"cash", 4, "", 10};  // the target's deposit does not stop a merge
    vao.diem = DiemDoi{5, "r", 1};
    vao.guests = 4;
    cac.ban[1] = vao;
    cac.ban[2] = don("DH.2", {dong("B", "10", 2, 1)}, kLuc.addSecs(-600));
    // Sources are kept by order code, not by table, so the merge has to carry "qr" over from DH.2
    // to DH.1.
    cac.nguonTheoMa["DH.2"] = {"qr"};
    cac.themChuaDay(2);
    const doi_ban::KetQua k = doi_ban::gop(cac, 2, 1);
    QVERIFY(k.xong());
    // The uuid reported is the source's, the order that ends here; the target keeps its own code.
    QCOMPARE(k.uuid, std::optional<QString>("u-DH.2"));
    QVERIFY(!cac.tim(2));
    QVERIFY(!cac.laChuaDay(2));
    const DonBan& t = *cac.tim(1);
    QCOMPARE(t.lines.size(), 2);  // the same product stays two lines
    QCOMPARE(t.lines[1].uid, QString("B"));
    QCOMPARE(t.lines[1].sentQty, qint64(1));
    QCOMPARE(t.openedAt, std::optional<QDateTime>(kLuc.addSecs(-600)));  // the earlier time
    QVERIFY(!t.daInBill);
    QCOMPARE(t.code, std::optional<QString>("DH.1"));
    // The source's 2 guests are not added: the result is 4, not 6.
    QCOMPARE(t.guests, std::optional<qint64>(4));
    QVERIFY(t.coc && t.diem);
    QCOMPARE(cac.nguonTheoMa.value("DH.1"), (QSet<QString>{"qr"}));
    // A later source time leaves the target's.
    cac.ban[6] = don("DH.6", {dong("C", "12", 1)}, kLuc.addSecs(3600));
    QVERIFY(doi_ban::gop(cac, 6, 1).xong());
    QCOMPARE(cac.tim(1)->openedAt, std::optional<QDateTime>(kLuc.addSecs(-600)));
  }

  void mergeRefused_data() {
    QTest::addColumn<int>("tu");
    QTest::addColumn<int>("vao");
    QTest::addColumn<int>("loi");
    // Points and a deposit on the source share one refusal code; the merge above shows that the
    // same two on the target are accepted.
    QTest::newRow("source has points") << 2 << 1 << int(doi_ban::Loi::nguonDiemCoc);
    QTest::newRow("source has a deposit") << 3 << 1 << int(doi_ban::Loi::nguonDiemCoc);
    QTest::newRow("target free") << 1 << 9 << int(doi_ban::Loi::dichTrong);
    QTest::newRow("source free") << 9 << 1 << int(doi_ban::Loi::nguonTrong);
    QTest::newRow("itself") << 1 << 1 << int(doi_ban::Loi::cungBan);
  }
  void mergeRefused() {
    QFETCH(int, tu);
    QFETCH(int, vao);
    QFETCH(int, loi);
    CacBan cac;
    cac.ban[1] = don("DH.1", {dong("A", "10", 1)}, kLuc);
    cac.ban[2] = don("DH.2", {dong("B", "10", 1)}, kLuc);
    cac.ban[2].diem = DiemDoi{5, "r", 1};
    cac.ban[3] = don("DH.3", {dong("C", "10", 1)}, kLuc);
    cac.ban[3].coc = CocBan{"cash", 4, "", 10};
    const CacBan truoc = cac;
    QCOMPARE(int(doi_ban::gop(cac, tu, vao).loi), loi);
    QCOMPARE(cac.ban, truoc.ban);
  }

  // The destination's row and the source's deletion land together.
  void diskInOneTransaction() {
    QTemporaryDir dir;
    auto db = AppDb::overFile(dir.filePath("t.sqlite"));
    // Table 3 needs a row first, or the single row found at the end would not show that the
    // deletion happened.
    awaitTask(db->luuBan(3, "{\"a\":1}"));
    awaitTask(db->ghiVaXoaBan(8, "{\"b\":2}", 3));
    const QList<OpenOrder> rows = awaitTask(db->banDangMo());
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].tableNo, qint64(8));
    QCOMPARE(rows[0].payload, QString("{\"b\":2}"));
  }
};
VP_TEST(DoiBanTest)
#include "doi_ban_test.moc"
