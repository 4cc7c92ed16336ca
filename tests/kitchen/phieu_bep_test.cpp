// Kitchen ticket composition in text mode: the staff row with the guests, the process rule, the
// cancellation form, wrapping, sizes; and the bytes (beeps, feed, cut).
#include <QTest>

#include "kitchen/dinh_tuyen_bep.h"
#include "kitchen/phieu_bep.h"
#include "may_in_gia.h"
#include "await_task.h"
#include "test_registry.h"

namespace {

// Joins a row's segments into plain text. Size (co) and weight (dam) are lost here, so tests that
// care about them read the segments directly.
QString chu(const QList<DoanBep>& row) {
  QString s;
  for (const DoanBep& d : row) s += d.chu;
  return s;
}

QStringList chuCacDong(const QList<QList<DoanBep>>& rows) {
  QStringList out;
  for (const auto& r : rows) out << chu(r);
  return out;
}

// The default kitchen template switched to text mode. On K80 the tests below expect 40 columns, a
// margin of 2 and 38 for content; on K58 they expect 28.
MauHoaDon mauChu(const QString& kho = QStringLiteral("K80")) {
  MauHoaDon m = MauHoaDon::bepMacDinh();
  m.cheDo = QStringLiteral("chu");
  m.khoGiay = kho;
  return m;
}

// The values go in by position, so their order must follow the fields of PhieuBepIn. The false is
// huy, an ordinary ticket, and the closing 4 is soKhach; tests copy this ticket and change single
// fields.
PhieuBepIn phieuMau() {
  return PhieuBepIn{QStringLiteral("Table 5"), QStringLiteral("12:30 16/12"), false, QStringLiteral("Garden"), QStringLiteral("Kitchen"),
                  {{2, QStringLiteral("Pho bo")}}, QStringLiteral("Admin"), QStringLiteral("DH.0001"), 4};
}

// Only the lines with these keys, in this order.
MauHoaDon chiDong(MauHoaDon m, const QStringList& keys) {
  // Copies are gathered before m.dong is replaced, since tim points into the template's own lines.
  // A key the template lacks is skipped silently, so a misspelt key shows up only as a missing
  // row.
  QList<DongMau> keep;
  for (const QString& k : keys)
    if (const DongMau* d = m.tim(k)) keep << *d;
  m.dong = keep;
  return m;
}

}  // namespace

class PhieuBepTest : public QObject {
  Q_OBJECT
 private slots:
  void staffRowCarriesGuests() {
    MauHoaDon m = chiDong(mauChu(), {"nhan_vien", "so_khach"});
    // With the label cleared the row starts with the bare name, so the expected text holds nothing
    // but the margin, the name, the padding and the guests.
    m.tim("nhan_vien")->nhan.clear();
    m.tim("so_khach")->nhan = QStringLiteral("Guests:");
    const QStringList rows = chuCacDong(mau_hoa_don::dungDongBep(m, phieuMau()));
    // The guests are pushed to the right edge: 2 for the margin, 5 for "Admin", 24 spaces and 9
    // for "Guests: 4" make the 40 columns.
    QCOMPARE(rows, QStringList{QStringLiteral("  Admin") + QString(24, ' ') + QStringLiteral("Guests: 4")});
    // Guests placed first: alone first, then again on the staff row.
    MauHoaDon dao = chiDong(m, {"so_khach", "nhan_vien"});
    const QStringList two = chuCacDong(mau_hoa_don::dungDongBep(dao, phieuMau()));
    QCOMPARE(two.size(), 2);
    QCOMPARE(two[0], QStringLiteral("  Guests: 4"));
    QVERIFY(two[1].endsWith(QStringLiteral("Guests: 4")));
    // No guests: nothing anywhere.
    PhieuBepIn p = phieuMau();
    // Zero means the count is not known or not wanted on paper: the label goes with the number,
    // and the staff row ends at the name without padding.
    p.soKhach = 0;
    QCOMPARE(chuCacDong(mau_hoa_don::dungDongBep(m, p)), QStringList{QStringLiteral("  Admin")});
  }

  void processRuleAndCancellation() {
    MauHoaDon m = chiDong(mauChu(), {"process", "mon"});
    // Big print is turned off for the items, so the row checked below is the plain form.
    m.tim("mon")->setTo(false);
    const QStringList rows = chuCacDong(mau_hoa_don::dungDongBep(m, phieuMau()));
    // The title with its two spaces takes 9 of the 38 columns. The 29 left cannot be halved, so
    // the odd dash goes to the right: 14 and 15.
    QCOMPARE(rows[0], QStringLiteral("  ") + QString(14, '-') + QStringLiteral(" PROCESS ") + QString(15, '-'));
    QCOMPARE(rows[1], QStringLiteral("  2 x Pho bo"));
    QCOMPARE(rows[2], QStringLiteral("  ") + QString(38, '-'));
    PhieuBepIn huy = phieuMau();
    huy.huy = true;
    // The same template serves both kinds of ticket; the huy flag alone swaps the process title
    // for the cancellation title.
    const auto cancel = mau_hoa_don::dungDongBep(m, huy);
    const QStringList c = chuCacDong(cancel);
    QCOMPARE(c.size(), 3);  // no process row
    QVERIFY(c[0].contains(QStringLiteral(" CANCELLED ITEMS ")));
    QVERIFY(c[0].startsWith(QStringLiteral("  ***")));
    QCOMPARE(c[0].size(), 40);
    // Segment 0 is not the title, so the bold flag is read from segment 1.
    QVERIFY(cancel[0][1].dam);
    // The ticket still holds a quantity of 2; the minus sign is added by the composition, so
    // callers pass cancelled quantities as positive numbers.
    QCOMPARE(c[1], QStringLiteral("  -2 x Pho bo"));
  }

  void wrappingAndSizes() {
    MauHoaDon m = chiDong(mauChu(QStringLiteral("K58")), {"khu_ban", "mon"});
    PhieuBepIn p = phieuMau();
    p.khu = QStringLiteral("Upstairs terrace");
    p.mon = {{12, QStringLiteral("Grilled pork with broken rice and egg")}};
    // Area and table are joined as "Upstairs terrace - Table 5" before wrapping. "Upstairs
    // terrace" needs 16 characters and "terrace - Table" 15, both over the limit of 14, which
    // gives three rows.
    const auto rows = mau_hoa_don::dungDongBep(m, p);
    // A big area-table line wraps at 14 characters, at size 2.
    QCOMPARE(chu(rows[0]), QStringLiteral("  Upstairs"));
    QCOMPARE(rows[0].last().co, 2);
    QCOMPARE(chu(rows[1]), QStringLiteral("  terrace -"));
    QCOMPARE(chu(rows[2]), QStringLiteral("  Table 5"));
    // Big items print at size 1 and wrap at the full width (28 - 2 - 3 = 23), the name continuing
    // under its first piece.
    QCOMPARE(chu(rows[3]), QStringLiteral("  12 x Grilled pork with"));
    // One row can mix sizes: its second segment is at size 1, its third back at size 0.
    QCOMPARE(rows[3][1].co, 1);
    QCOMPARE(rows[3][2].co, 0);
    // "Grilled pork with" takes 17 of the 23 characters and " broken" would make it 24, so the
    // break falls there. The indent of 7 is the margin of 2 plus the 5 of "12 x ".
    QCOMPARE(chu(rows[4]), QString(7, ' ') + QStringLiteral("broken rice and egg"));
  }

  void customLinesInTextMode() {
    MauHoaDon m = chiDong(mauChu(), {"mon"});
    DongMau qr = DongMau::moi(QStringLiteral("qr"));
    qr.nhan = QStringLiteral("Menu");
    qr.chu = QStringLiteral("https://example.test/m");
    DongMau ke = DongMau::moi(QStringLiteral("ke"));
    ke.chu = QStringLiteral("doi");
    // Each prepend goes to the very front, so the later one ends up first: qr, then ke, then the
    // items.
    m.dong.prepend(ke);
    m.dong.prepend(qr);
    const QStringList rows = chuCacDong(mau_hoa_don::dungDongBep(m, phieuMau()));
    QCOMPARE(rows[0], QStringLiteral("  Menu"));
    QCOMPARE(rows[1], QStringLiteral("  https://example.test/m"));
    // The "doi" style of a rule is drawn with equals signs over the 38 content columns.
    QCOMPARE(rows[2], QStringLiteral("  ") + QString(38, '='));
  }

  // A note or a name holding printer commands (GS V 0 cuts, ESC p opens the drawer) prints as
  // text: no command but the ticket's own, and the rows keep their widths.
  void commandsInTextsPrintAsText() {
    PhieuBepIn p = phieuMau();
    // Built from QChars because the command ends in a NUL, which would end an ordinary C string.
    const QString cut = QString(QChar(0x1d)) + "V" + QChar(0);
    const QString drawer = QString(QChar(0x1b)) + "p" + QChar(0) + QChar(0x19) + QChar(0xfa);
    p.mon = {{1, "Pho bo (" + cut + "it hanh" + drawer + ")"}};
    p.ban = "Ta" + QString(QChar(0x1b)) + "ble 5";
    p.nhanVien = "Ad" + cut + "min";
    const QByteArray bytes = awaitTask(mau_hoa_don::bytesPhieuBep(mauChu(), p, false));
    // The length is given explicitly; without it the array would stop before the NUL.
    const QByteArray gsV0("\x1dV\x00", 3);
    // Two of the ticket's fields carry a cut, so a single one getting through would raise this
    // count.
    QCOMPARE(bytes.count(gsV0), 1);  // the ticket's own cut, at its end
    QVERIFY(bytes.endsWith(gsV0));
    QVERIFY(!bytes.contains("\x1bp"));
    QVERIFY(!bytes.contains('\x19'));
    const QString all = MayInGia::giaiMa(bytes).join('\n');
    // Only the control characters vanish. The V of the cut and the p of the drawer command stay as
    // letters, and 0xfa, a printable u with an accent, comes out as u.
    QVERIFY2(all.contains(QStringLiteral("1 x Pho bo (Vit hanhpu)")), qPrintable(all));
    QVERIFY(all.contains(QStringLiteral("Table 5")));
    QVERIFY(all.contains(QStringLiteral("AdVmin")));
    // The composed rows are checked as well as the bytes: no control character below 0x20 and none
    // from 0x7f to 0x9f may remain, as each would count towards a row's width without printing.
    for (const auto& row : mau_hoa_don::dungDongBep(mauChu(), p))
      for (const DoanBep& d : row)
        for (const QChar c : d.chu) QVERIFY(c.unicode() >= 0x20 && (c.unicode() < 0x7f || c.unicode() > 0x9f));
  }

  void bytesBeepFeedAndCut() {
    const MauHoaDon m = mauChu();
    const QStringList on = MayInGia::giaiMa(awaitTask(mau_hoa_don::bytesPhieuBep(m, phieuMau(), true)));
    const QStringList off = MayInGia::giaiMa(awaitTask(mau_hoa_don::bytesPhieuBep(m, phieuMau(), false)));
    QVERIFY(on.contains(QStringLiteral("[beep x3]")));
    // Searches the joined text for the opening of the mark, so a beep of any count would be found.
    QVERIFY(!off.join('\n').contains(QStringLiteral("[beep")));
    QCOMPARE(off.last(), QStringLiteral("[cut]"));
    QVERIFY(off.join('\n').contains(QStringLiteral("2 x Pho bo")));
    // A graphic template prints the drawn ticket, the same bytes as the graphic composition.
    MauHoaDon anh = m;
    anh.cheDo = QStringLiteral("anh");
    const QByteArray drawn = awaitTask(mau_hoa_don::bytesPhieuBep(anh, phieuMau(), false));
    // The dish name is part of the picture now, so it must not be readable as text; the ticket is
    // one raster image.
    QVERIFY(!MayInGia::giaiMa(drawn).join('\n').contains("Pho bo"));
    QCOMPARE(MayInGia::anhRaster(drawn).size(), 1);
    QCOMPARE(drawn, awaitTask(mau_hoa_don::bytesPhieuBepAnh(anh, phieuMau(), false)));
  }
};
VP_TEST(PhieuBepTest)

class DinhTuyenBepTest : public QObject {
  Q_OBJECT
  static KitchenPrinter may(const char* name, QStringList cats, bool on = true, const char* ip = "10.0.0.1") {
    KitchenPrinter p;
    p.name = name;
    p.ip = ip;
    p.cats = cats;
    p.enabled = on;
    return p;
  }
 private slots:
  void route_data() {
    QTest::addColumn<bool>("bTat");
    QTest::addColumn<bool>("tach");
    QTest::addColumn<QString>("map");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("expected");  // "" when no printer takes it
    QTest::newRow("group") << false << true << "" << "Food" << "B";
    QTest::newRow("map beats group") << false << true << "A" << "Food" << "A";
    QTest::newRow("map to disabled falls back") << true << true << "B" << "Drinks" << "A";
    QTest::newRow("map to unknown falls back") << false << true << "Z" << "Food" << "B";
    QTest::newRow("no group") << false << true << "" << "Dessert" << "";
    QTest::newRow("split off: only the first") << false << false << "" << "Food" << "";
    QTest::newRow("split off, first takes its group") << false << false << "" << "Drinks" << "A";
  }
  void route() {
    QFETCH(bool, bTat);
    QFETCH(bool, tach);
    QFETCH(QString, map);
    QFETCH(QString, category);
    QFETCH(QString, expected);
    // Printers are filtered before one is chosen. With B off, or with tach false, only A remains,
    // so a map entry naming B matches nothing and the category decides.
    const auto printers =
        dinh_tuyen_bep::mayThamGia({may("A", {"Drinks"}), may("B", {"Food"}, !bTat)}, tach);
    QMap<QString, QString> pm;
    // An empty cell leaves the product out of the map altogether, instead of mapping it to a
    // printer without a name.
    if (!map.isEmpty()) pm.insert("p1", map);
    const auto got = dinh_tuyen_bep::chonMay(printers, pm, "p1", category);
    QCOMPARE(got.value_or(QString()), expected);
  }

  void orderOfPrintersAndSharedNames() {
    const QList<KitchenPrinter> printers{may("Bar", {"Drinks"}, true, "10.0.0.1"), may("Hot", {"Food"}),
                                         may("Bar", {"Tea"}, true, "10.0.0.9")};
    auto line = [](const char* id, const char* cat) {
      return DongInBep{CartLine(id, "", id, 1, 1.0, {.category = cat}), 0, 1};
    };
    // The product map is empty, so categories alone decide. Beer matches the first "Bar" and tea
    // the last, yet both lines land in one entry because entries are kept by name.
    const TuyenBep t = dinh_tuyen_bep::xep(printers, {}, {line("soup", "Food"), line("tea", "Tea"), line("beer", "Drinks"),
                                                          line("cake", "Dessert")});
    QCOMPARE(t.may.size(), 2);
    QCOMPARE(t.may[0].may.name, QString("Hot"));
    QCOMPARE(t.may[1].may.name, QString("Bar"));
    QCOMPARE(t.may[1].may.ip, QString("10.0.0.9"));  // the last "Bar"
    QCOMPARE(t.may[1].dong.size(), 2);
    // A line no printer takes is handed back in khongMay, so the caller can still report it.
    QCOMPARE(t.khongMay.size(), 1);
    QCOMPARE(t.khongMay[0].line.productId, QString("cake"));
    QCOMPARE(dinh_tuyen_bep::nhanBan(12), QString("Table 12"));
    // Counter tickets are numbered from 9000 up: 9003 - 9000 gives Counter 3.
    QCOMPARE(dinh_tuyen_bep::nhanBan(9003), QString("Counter 3"));
  }

  void areaOnTheTicket_data() {
    QTest::addColumn<qint64>("ban");
    QTest::addColumn<QString>("khu");
    QTest::newRow("the first area that holds it") << qint64(5) << "Garden";
    QTest::newRow("only the second") << qint64(6) << "Hall";
    QTest::newRow("in no area") << qint64(7) << "";
    // 9001 is listed under Garden below, yet the answer is empty: a counter has no area even when
    // the plan names one.
    QTest::newRow("counter ticket") << qint64(9001) << "";
  }
  void areaOnTheTicket() {
    QFETCH(qint64, ban);
    QFETCH(QString, khu);
    SoDoBan soDo;
    soDo.soBan = 10;
    // Table 5 stands in both areas, so the order of this list decides its answer.
    soDo.khu = {{"Garden", {1, 5, 9001}}, {"Hall", {5, 6}}};
    QCOMPARE(dinh_tuyen_bep::khuCuaBan(soDo, ban), khu);
  }
};
VP_TEST(DinhTuyenBepTest)

#include "phieu_bep_test.moc"
