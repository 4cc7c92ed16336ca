// The text-mode bill body: golden lines at 42 and 32 columns, the two writers, the items
// table, the number formats, the word wrap and the print language.
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "base/pref_store.h"
#include "i18n/ngon_ngu.h"
#include "print/dong_hoa_don.h"
#include "test_registry.h"

namespace {

// Drops the styles, so a golden test compares the words alone and checks dam, to and cao line by
// line afterwards.
QStringList chu(const QList<DongIn>& lines) {
  QStringList out;
  for (const DongIn& d : lines) out << d.chu;
  return out;
}

// Writes the blanks of a golden line as a count. At 42 columns the three parts must add up to 42:
// "Date:" is 5, sp(21) is 21 and "13/11/2026 14:05" is 16.
QString sp(int n) { return QString(n, QLatin1Char(' ')); }

// The default template switched to text mode. The paper name decides the width that the golden
// lines below are counted for: K80 gives 42 columns and K58 gives 32.
MauHoaDon mauChu(const QString& paper = "K80") {
  MauHoaDon m = MauHoaDon::macDinh();
  m.cheDo = "chu";
  m.khoGiay = paper;
  return m;
}

// Only the given lines shown (the mandatory ones print anyway).
MauHoaDon chiHien(MauHoaDon m, const QStringList& keys) {
  // Every line is set, not only the named ones, so lines that the default template shows are
  // switched off as well.
  for (DongMau& d : m.dong) d.hien = keys.contains(d.khoa);
  return m;
}

}  // namespace

// The tests call the layout functions directly and need no printer. What they share is the current
// language, which ngonNgu() changes, and the temporary folder that holds its preference file.
class DongHoaDonTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;

  // Switches the language the way the program does, but with a preference file in the temporary
  // folder, so the settings of the machine running the tests stay as they are. awaitTask() runs
  // the switch to its end while prefs is still in scope.
  void ngonNgu(const QString& code) {
    PrefStore prefs(dir_.path() + "/prefs.json");
    awaitTask(NgonNgu::doi(code, prefs));
  }

 private slots:
  // Qt Test runs this after each test function and each data row, also after a failed one. A test
  // that stops halfway in Vietnamese therefore leaves English behind for the golden lines of the
  // next.
  void cleanup() { ngonNgu("en"); }

  void goldenBillAt42Columns() {
    const QList<DongIn> lines =
        mau_hoa_don::dungDongIn(mauChu(), mau_hoa_don::giaTriXemTruoc({}), mau_hoa_don::monMau());
    // A large line has half the columns, 21 of 42. The store name of 11 characters gets (21 - 11)
    // / 2 = 5 blanks, while INVOICE at normal width gets (42 - 7) / 2 = 17. "GRAND TOTAL:", one
    // blank and "8.80 USD" make exactly 21, so the total still fits at double size. In the table
    // the name takes 23 columns and the numbers 19. The sample adds up: 8.00 - 0.50 + 0.50 + 0.80
    // = 8.80, and 10.00 paid leaves 1.20.
    QCOMPARE(chu(lines), QStringList({
                             sp(5) + "Vantiro POS",
                             sp(17) + "INVOICE",
                             "Date:" + sp(21) + "13/11/2026 14:05",
                             "Employee:" + sp(28) + "Admin",
                             "Invoice No:" + sp(10) + "BL.261113.305.1.00001",
                             "Table:" + sp(29) + "Table 5",
                             QString(42, '-'),
                             "Item" + sp(19) + " Qty  Price  Amount",
                             "Com chien" + sp(14) + "   2   3.50    7.00",
                             "Tra da" + sp(17) + "   2   0.50    1.00",
                             QString(42, '-'),
                             // Each part of the total above it, the tender and the change below it.
                             "Product amount:" + sp(23) + "8.00",
                             "Reduction:" + sp(28) + "0.50",
                             "Surcharge:" + sp(28) + "0.50",
                             "VAT:" + sp(34) + "0.80",
                             "GRAND TOTAL: 8.80 USD",
                             "Pay amount:" + sp(26) + "10.00",
                             "Change:" + sp(31) + "1.20",
                             QString(42, '-'),
                             sp(10) + "Thank you for coming !",
                         }));
    // Styles: the store name and the grand total are bold and large, the rest plain.
    QVERIFY(lines[0].dam && lines[0].to);
    // The indexes follow the golden list above: 1 is INVOICE, 2 the date, 8 the first item, 11 the
    // product amount, 15 the grand total and 16 the amount paid. A line added to the default
    // template shifts them.
    QVERIFY(lines[1].dam && !lines[1].to);
    QVERIFY(!lines[2].dam && !lines[8].dam && !lines[11].dam && !lines[16].dam);
    QVERIFY(lines[15].dam && lines[15].to);
  }

  void goldenBillAt32Columns() {
    const QList<DongIn> lines =
        mau_hoa_don::dungDongIn(mauChu("K58"), mau_hoa_don::giaTriXemTruoc({}), mau_hoa_don::monMau());
    // "Invoice No:" has 11 characters and its value 21, which fills 32 with no blank left between
    // them, so the label stands alone and the value goes right-aligned below it. That extra line
    // moves the grand total from index 15 to 16. The total needs 21 columns and double width
    // leaves 16, so it is laid out over the full 32: 12 + 12 + 8.
    QCOMPARE(chu(lines), QStringList({
                             sp(2) + "Vantiro POS",
                             sp(12) + "INVOICE",
                             "Date:" + sp(11) + "13/11/2026 14:05",
                             "Employee:" + sp(18) + "Admin",
                             "Invoice No:",
                             sp(11) + "BL.261113.305.1.00001",
                             "Table:" + sp(19) + "Table 5",
                             QString(32, '-'),
                             "Item" + sp(9) + " Qty  Price  Amount",
                             "Com chien" + sp(4) + "   2   3.50    7.00",
                             "Tra da" + sp(7) + "   2   0.50    1.00",
                             QString(32, '-'),
                             "Product amount:" + sp(13) + "8.00",
                             "Reduction:" + sp(18) + "0.50",
                             "Surcharge:" + sp(18) + "0.50",
                             "VAT:" + sp(24) + "0.80",
                             "GRAND TOTAL:" + sp(12) + "8.80 USD",
                             "Pay amount:" + sp(16) + "10.00",
                             "Change:" + sp(21) + "1.20",
                             QString(32, '-'),
                             sp(5) + "Thank you for coming !",
                         }));
    // Too wide at double size for 16 columns: tall only, on one line across the 32.
    QVERIFY(!lines[16].to && lines[16].cao);
  }

  // The parts of the total print so that they add up to the printed total, also where the
  // format drops the decimals (1.40 + 1.40 = 2.80 prints 1 + 2 = 3, not 1 + 1 = 3); values that do
  // not add up to the total are formatted one by one.
  void partsAddUpToThePrintedTotal() {
    // The parts are rounded through their running sum. 1.40 prints as 1, the sum 2.80 prints as 3,
    // so the second part gets 3 - 1 = 2.
    const GiaTriHoaDon v{{"product_amount", "1.40"}, {"surcharge", "1.40"}, {"grand_total", "2.80 USD"}};
    GiaTriHoaDon f = mau_hoa_don::dinhDangGiaTriIn(v, "1,235");
    QCOMPARE(f.gia("product_amount"), QString("1"));
    QCOMPARE(f.gia("surcharge"), QString("2"));
    QCOMPARE(f.gia("grand_total"), QString("3 USD"));
    // With two decimals nothing is rounded away, so the same values keep 1.40.
    QCOMPARE(mau_hoa_don::dinhDangGiaTriIn(v, "1,234.50").gia("surcharge"), QString("1.40"));
    // 1.40 + 1.40 is not 9.00, so the parts cannot be fitted to this total and each is rounded
    // alone: 1.40 prints as 1.
    const GiaTriHoaDon khac{{"product_amount", "1.40"}, {"surcharge", "1.40"}, {"grand_total", "9.00 USD"}};
    QCOMPARE(mau_hoa_don::dinhDangGiaTriIn(khac, "1,235").gia("surcharge"), QString("1"));
    // Signs, the texts after a number, and the last running sum taken as the total.
    const GiaTriHoaDon km{{"product_amount", "12.50"}, {"reduction", "2.00"}, {"promotion", "1.575\n(VIP)"},
                          {"vat", "0.81"}, {"points", "0.30"}, {"grand_total", "9.435 USD"}};
    // Reduction, promotion and points are subtracted and VAT is added: 12.50 - 2.00 - 1.575 + 0.81
    // - 0.30 = 9.435, a total that itself falls between two cents.
    f = mau_hoa_don::dinhDangGiaTriIn(km, "1,234.50");
    QVERIFY(f.gia("promotion").endsWith("\n(VIP)"));
    // Reads the printed number back: the text up to the first line break, then up to the first
    // blank, so that "(VIP)" and "USD" do not spoil the conversion.
    const auto so = [&f](const char* k) { return f.gia(k).section('\n', 0, 0).section(' ', 0, 0).toDouble(); };
    // Compared in whole cents, because sums of doubles such as 0.81 and 0.30 are not exact. The
    // check holds whichever way the half cent of the total is rounded.
    QCOMPARE(qRound64((so("product_amount") - so("reduction") - so("promotion") + so("vat") - so("points")) * 100),
             qRound64(so("grand_total") * 100));
    // The cent over goes to the promotion: VAT and the rest keep their own rounding.
    QCOMPARE(mau_hoa_don::phanCongKhop({{"product_amount", 12.5}, {"reduction", -2}, {"promotion", -1.575},
                                        {"surcharge", 1.15}, {"vat", 0.806}, {"points", -0.3}},
                                       2, 10.581),
             (QList<double>{12.5, 2, 1.58, 1.15, 0.81, 0.3}));
    // Parts go in with their sign and come out as the amounts to print, without it. In the call
    // above the total 10.581 prints as 10.58, which needs 1.58 for the promotion; 1.57 would bring
    // the parts to 10.59.
    QCOMPARE(mau_hoa_don::phanCongKhop({{"product_amount", 1.4}, {"surcharge", 1.4}}, 0, 2.8), (QList<double>{1, 2}));
  }

  void valueLines() {
    // Four kinds of line are shown at once: a tax with an empty value, a text kept in the
    // template, a value of two lines and a plain amount.
    MauHoaDon m = chiHien(mauChu(), {"vat", "address", "converted", "pay_amount"});
    // The address comes from the template line itself and not from the values, so it prints
    // although v has no such key.
    m.tim("address")->chu = "12 Ly Thai To";
    GiaTriHoaDon v{{"vat", ""}, {"converted", "36,080 KHR\n1,000 THB"}, {"pay_amount", "10.00 USD"}};
    QStringList got = chu(mau_hoa_don::dungDongIn(m, v, {}));
    // Without "_vat_ep" an empty VAT prints nothing; "converted" is hidden without "_quy_doi_ep".
    QCOMPARE(got.mid(0, 1), QStringList({"Address:" + sp(21) + "12 Ly Thai To"}));
    QVERIFY(!got.join('\n').contains("VAT"));
    QVERIFY(got.contains("Pay amount:" + sp(22) + "10.00 USD"));
    // Keys that start with an underscore steer the layout and are not printed as lines. These two
    // force the VAT and the converted amounts onto the bill.
    v.dat("_vat_ep", "1");
    v.dat("_quy_doi_ep", "1");
    // The VAT line is hidden here to show that the forced key wins over the template. Its value is
    // still empty and prints as 0.00.
    m.tim("vat")->hien = false;
    got = chu(mau_hoa_don::dungDongIn(m, v, {}));
    QVERIFY(got.contains("VAT:" + sp(34) + "0.00"));
    QVERIFY(got.contains("Converted amount:" + sp(15) + "36,080 KHR"));
    // The second line of a value repeats no label and is aligned to the right edge under the
    // first: 33 + 9 = 42.
    QVERIFY(got.contains(sp(33) + "1,000 THB"));
    // A value longer than the line: the label, then its last characters.
    v = GiaTriHoaDon{{"pay_amount", QString(50, 'x') + "END"}};
    got = chu(mau_hoa_don::dungDongIn(chiHien(mauChu(), {"pay_amount"}), v, {}));
    QVERIFY(got.contains("Pay amount:"));
    QVERIFY(got.contains(QString(39, 'x') + "END"));
  }

  // A customer name from a web request, an item name and a template text holding printer
  // commands (ESC p opens the drawer, GS V cuts) print as text in their columns.
  void controlCharactersLeaveOutsideTexts() {
    MauHoaDon m = chiHien(mauChu(), {"customer", "note"});
    // ESC, p, NUL, 0x19 and 0xfa. Only the control characters are dropped: the p and 0xfa, which
    // is ú, are printable and stay in the text.
    const QString drawer = QString(QChar(0x1b)) + "p" + QChar(0) + QChar(0x19) + QChar(0xfa);
    m.tim("note")->chu = "Wi" + QString(QChar(0x1d)) + "fi";
    const GiaTriHoaDon v{{"customer", "Tu" + drawer}};
    // The fields are price, quantity and name: 1.5 times 2 gives the 3.00 expected below.
    const QList<MonHoaDon> items{{1.5, 2, "Pho" + QString(QChar(0x9b)) + " bo"}};
    const QStringList got = chu(mau_hoa_don::dungDongIn(m, v, items));
    // The dropped characters must not count as columns either: 9 + 29 + 4 = 42 with "Tupú" as four
    // characters. If they were removed after the padding, the row would come out too short.
    QVERIFY2(got.contains("Customer:" + sp(29) + "Tup\u00fa"), qPrintable(got.join('|')));
    QVERIFY2(got.contains("Pho bo" + sp(20) + "2   1.50    3.00"), qPrintable(got.join('|')));
    QVERIFY(got.contains("Note: Wifi"));
    // The range 0x7f to 0x9f is DEL and the C1 controls, which some printers also take as
    // commands. Printable Latin-1 such as ú lies above it and passes.
    for (const QString& line : got)
      for (const QChar c : line) QVERIFY(c.unicode() >= 0x20 && (c.unicode() < 0x7f || c.unicode() > 0x9f));
    // A value's own line breaks still make lines.
    const QStringList two = chu(mau_hoa_don::dungDongIn(chiHien(mauChu(), {"customer"}), {{"customer", "A\n" + drawer}}, {}));
    QVERIFY(two.contains("Customer:" + sp(32) + "A"));
    // The second line of the value is filtered as well and is still right-aligned: 40 blanks and
    // two characters.
    QVERIFY(two.contains(sp(40) + "p\u00fa"));
  }

  void mandatoryLineWithoutAValuePrintsNothing() {
    // With no shown lines, no items and no totals, the table frame is what remains: its heading
    // between two rules. The date has a value but its line is hidden.
    const QStringList got = chu(mau_hoa_don::dungDongIn(chiHien(mauChu(), {}), GiaTriHoaDon{{"date", "x"}}, {}));
    QCOMPARE(got, QStringList({QString(42, '-'), "Item" + sp(19) + " Qty  Price  Amount", QString(42, '-')}));
  }

  void titleTaxNumberAndThanks() {
    MauHoaDon m = chiHien(mauChu(), {"title", "thanks"});
    // A title given with the values takes the place of the default INVOICE, and the tax number
    // gets a line of its own below it. Outer blanks are trimmed before centring, so 11 characters
    // get 15 blanks. In the thanks text the empty line is dropped and each remaining line is
    // trimmed and centred.
    const GiaTriHoaDon v{{"_title", " VAT INVOICE "}, {"_vat_tin", "0312"}, {"_thanks", "Cam on!\n\n  See you  "}};
    const QStringList got = chu(mau_hoa_don::dungDongIn(m, v, {}));
    QCOMPARE(got.mid(0, 2), QStringList({sp(15) + "VAT INVOICE", sp(14) + "VAT TIN: 0312"}));
    QCOMPARE(got.mid(got.size() - 3), QStringList({QString(42, '-'), sp(17) + "Cam on!", sp(17) + "See you"}));
  }

  void customLines() {
    MauHoaDon m = chiHien(mauChu(), {});
    DongMau text = DongMau::moi("chu");
    // The empty line in the middle is dropped, and each remaining line is aligned to the right on
    // its own.
    text.chu = "Wifi pho123\n\nright";
    text.can = "phai";
    DongMau rule = DongMau::moi("ke");
    // This kind of rule is drawn with '=' instead of the '-' of the table rules.
    rule.chu = "doi";
    DongMau qr = DongMau::moi("qr");
    qr.nhan = " Scan me ";
    qr.chu = " https://example.com/menu ";
    // Underline is set on purpose, so that the style check at the end proves it is ignored for a
    // QR line.
    qr.gach = true;
    // Replaces the whole list, mandatory lines included, so the output holds just these three and
    // no items table. In text lines the QR code appears as its caption and its content.
    m.dong = {text, rule, qr};
    const QList<DongIn> lines = mau_hoa_don::dungDongIn(m, {}, {});
    QCOMPARE(chu(lines), QStringList({sp(31) + "Wifi pho123", sp(37) + "right", QString(42, '='), sp(17) + "Scan me",
                                      sp(9) + "https://example.com/menu"}));
    QVERIFY(!lines[3].gach && !lines[4].gach);  // a QR line's caption and content print plain
  }

  void itemsTableWraps() {
    MauHoaDon m = chiHien(mauChu(), {});
    m.cotGia = "Don gia";
    m.cotTien = "Thanh T.";  // header right part 20 characters: names get 21
    // Names break at blanks. "Bun bo Hue dac biet" takes 19 of the 21 columns and "them" no longer
    // fits. The word of 30 W has no blank and is cut at 21, leaving 9.
    const QString name = "Bun bo Hue dac biet them gio heo va cha cua";
    const QList<MonHoaDon> items{{4.5, 1, name}, {1, 3, QString(30, 'W')}};
    const QStringList got = chu(mau_hoa_don::dungDongIn(m, {}, items));
    QCOMPARE(got[1], "Item" + sp(17) + " Qty Don gia Thanh T.");
    // The numbers stand on the first line of a wrapped name; the lines after it carry the name
    // alone. The price column is 7 wide and the amount column 8, as wide as their headings.
    QCOMPARE(got[2], "Bun bo Hue dac biet" + sp(2) + " " + "  1    4.50     4.50");
    QCOMPARE(got[3], QString("them gio heo va cha"));
    QCOMPARE(got[4], QString("cua"));
    // Only the first 21 characters are compared, since this line goes on with the numbers of the
    // item.
    QCOMPARE(got[5].left(21), QString(21, 'W'));
    QCOMPARE(got[6], QString(9, 'W'));
  }

  void narrowTableTakesTwoLinesPerItem() {
    MauHoaDon m = chiHien(mauChu("K58"), {});
    // The heading of 15 characters makes the number columns 26 wide with their blanks, which
    // leaves 6 of the 32 for names. That is too little, so the name gets a line of its own and the
    // numbers follow below it.
    m.cotTien = "Thanh tien tong";
    const QStringList got = chu(mau_hoa_don::dungDongIn(m, {}, {{2.5, 2, "Tra chanh"}}));
    QCOMPARE(got, QStringList({QString(32, '-'), "Item" + sp(2) + "Qty  Price Thanh tien tong", "Tra chanh",
                               sp(6) + "  2   2.50" + sp(12) + "5.00", QString(32, '-')}));
  }

  // A format is named by a sample of what it prints: the separator before the last three whole
  // digits is the group mark, and the end of the name shows whether decimals are kept.
  void numberFormats_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<double>("x");
    QTest::addColumn<QString>("text");
    QTest::newRow("dot group") << "1.234,50" << 1234567.891 << "1.234.567,89";
    QTest::newRow("no group") << "1234.50" << 1234567.891 << "1234567.89";
    // Halves round away from zero, so -0.5 becomes -1 and not 0.
    QTest::newRow("whole, half away") << "1,235" << -0.5 << "-1";
    // 1234.5 rounds up to 1235, which is why the expected text equals the name of the format.
    QTest::newRow("whole dot") << "1.235" << 1234.5 << "1.235";
    QTest::newRow("zero") << "1,234.50" << 0.0 << "0.00";
    // A name that is not known falls back to the format "1,234.50" instead of failing.
    QTest::newRow("unknown name") << "x" << 1234.5 << "1,234.50";
  }
  void numberFormats() {
    QFETCH(QString, format);
    QFETCH(double, x);
    QFETCH(QString, text);
    QCOMPARE(mau_hoa_don::dinhDangSo(format, x), text);
  }

  void amountsOfTheValuesAreReformatted() {
    // One value of each sort: an amount with a currency, a dash that is no number, a riel amount,
    // an amount followed by free text, and a quantity.
    const GiaTriHoaDon v{{"grand_total", "8.80 USD"}, {"reduction", "-"}, {"converted", "36080.5 KHR"},
                         {"pay_amount", "1234.5\nfree text"}, {"total_qty", "1234"}};
    // The dash and the free text pass through unchanged. The quantity is no amount and stays
    // "1234", without a group mark. ds() is compared as a list, so the order of the keys has to
    // survive too.
    const GiaTriHoaDon f = mau_hoa_don::dinhDangGiaTriIn(v, "1.234,50");
    // The riel has no decimals: none whatever the format.
    QCOMPARE(f.ds(), (GiaTriHoaDon{{"grand_total", "8,80 USD"}, {"reduction", "-"}, {"converted", "36.081 KHR"},
                                   {"pay_amount", "1.234,50\nfree text"}, {"total_qty", "1234"}})
                         .ds());
  }

  void wordWrap() {
    QCOMPARE(mau_hoa_don::bocTu("  ", 10), QStringList());
    // Width 0 puts each word on its own line rather than cutting it or looping, and a line break
    // separates like a blank.
    QCOMPARE(mau_hoa_don::bocTu("one two\nthree", 0), QStringList({"one", "two", "three"}));
    // "aaaa bbbb" is exactly 9 characters, so a line may fill the width completely.
    QCOMPARE(mau_hoa_don::bocTu("aaaa bbbb cc", 9), QStringList({"aaaa bbbb", "cc"}));
    // A word longer than the width is cut into full pieces, and its rest shares the line with the
    // next word: "ij k" fills the 4 columns.
    QCOMPARE(mau_hoa_don::bocTu("abcdefghij k", 4), QStringList({"abcd", "efgh", "ij k"}));
  }

  void sampleValues() {
    // A zero or blank value does not replace the sample, so the preview shows 0.50 and "Table 5"
    // where a real bill would have nothing to show. "staff" has text and wins. "_vat_ep" is not
    // among the samples and is added at the end.
    const GiaTriHoaDon v = mau_hoa_don::giaTriXemTruoc({{"reduction", "0.00"}, {"table", "  "}, {"_vat_ep", "1"}, {"staff", "Lan"}});
    QCOMPARE(v.gia("reduction"), QString("0.50"));
    QCOMPARE(v.gia("table"), QString("Table 5"));
    QCOMPARE(v.gia("staff"), QString("Lan"));
    QCOMPARE(v.ds().last(), (std::pair<QString, QString>("_vat_ep", "1")));
  }

  void printLanguage() {
    MauHoaDon m = chiHien(mauChu(), {"title", "date"});
    // A label that equals a known default in another language counts as a default and follows the
    // print language, so this one prints as "Date:" in English.
    m.tim("date")->nhan = QStringLiteral("Ngày:");  // typed in Vietnamese
    QStringList got = chu(mau_hoa_don::dungDongIn(m, GiaTriHoaDon{{"date", "1/2"}}, {}));
    QCOMPARE(got[0], sp(17) + "INVOICE");
    QCOMPARE(got[1], "Date:" + sp(34) + "1/2");
    ngonNgu("vi");
    got = chu(mau_hoa_don::dungDongIn(m, GiaTriHoaDon{{"date", "1/2"}}, {}));
    QCOMPARE(got[0], sp(17) + QStringLiteral("HOÁ ĐƠN"));
    QCOMPARE(got[1], QStringLiteral("Ngày:") + sp(34) + "1/2");
    // The heading "Đơn giá" is 7 characters, one more than the English price column, so the name
    // column shrinks from 23 to 22: 3 + 19, then 20 for the numbers.
    QCOMPARE(got[3], QStringLiteral("Món") + sp(19) + QStringLiteral("  SL Đơn giá  T.Tiền"));
  }
};
// The class is declared in a .cpp file, so the moc output has to be included below; without it the
// Q_OBJECT parts of the class are not defined.
VP_TEST(DongHoaDonTest)

#include "dong_hoa_don_test.moc"
