// The ESC/POS bytes, byte for byte: folded text, two-column rows, Code 128 C, QR codes, beeps,
// and the fixed documents built from them.
#include <QRegularExpression>
#include <QLocale>
#include <QTest>

#include "may_in_gia.h"
#include "print/esc_pos.h"
#include "print/print_service.h"
#include "print/so_tien_in.h"
#include "services/ty_gia.h"
#include "test_registry.h"

namespace {

// Takes ints so that values above 127, such as 241 or 0xFF, can be written in a list; the cast
// makes them the char with the same byte.
QByteArray b(std::initializer_list<int> v) {
  QByteArray out;
  for (int x : v) out.append(static_cast<char>(x));
  return out;
}

// The bytes a fresh builder adds after its reset.
QByteArray sau(const EscPos& p) { return p.bytes().mid(2); }

}  // namespace

// These tests check the builder alone. EscPos starts with the reset 27 64, which the tests either
// spell out or strip with sau().
class EscPosTest : public QObject {
  Q_OBJECT
 private slots:
  void encodesFoldedSingleBytes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("pho") << QStringLiteral("Phở bò tái") << QByteArray("Pho bo tai");
    QTest::newRow("dang") << QStringLiteral("Đặng") << QByteArray("Dang");
    // Each accented Vietnamese letter folds to one base letter of the same case. The column counts
    // of row() rely on one byte for each printed letter.
    QTest::newRow("all vowels") << QStringLiteral("ẮẰẲẴẶẤẦẨẪẬ ếềểễệ ỉ ốồổỗộ ớờởỡợ ứừửữự ỳỵỷỹý đĐ")
                                << QByteArray("AAAAAAAAAA eeeee i ooooo ooooo uuuuu yyyyy dD");
    // A character with no base letter and no Latin-1 byte becomes 63, the question mark.
    QTest::newRow("euro") << QStringLiteral("5€") << b({'5', 63});
    QTest::newRow("latin-1 stays") << QStringLiteral("año") << b({'a', 241, 'o'});
    // The mark is not joined with the letter before it, so e stays and the mark alone becomes a
    // question mark.
    QTest::newRow("combining mark") << QStringLiteral("e\u0301") << b({'e', 63});
    // The emoji is two UTF-16 units in a QString. It has to give one question mark, or the columns
    // after it would shift by one.
    QTest::newRow("outside the BMP, one byte") << QStringLiteral("a\U0001F600b") << b({'a', 63, 'b'});
    // Control characters of a name or a note never reach the printer as commands.
    QTest::newRow("drawer command") << QStringLiteral("Tu") + QChar(0x1b) + "p" + QChar(0) + QChar(0x19) + QChar(0xfa)
                                    << QByteArray("Tupu");  // ú folds to u
    // Without GS and NUL the V is an ordinary letter and prints between a and b.
    QTest::newRow("cut command") << QStringLiteral("a") + QChar(0x1d) + "V" + QChar(0) + "b" << QByteArray("aVb");
    // Tab and line feed inside a text go too: a name cannot start a new line, since the only "\n"
    // is the one line() adds itself.
    QTest::newRow("DEL, C1, tab, line feed") << QStringLiteral("a\u007f\u009bb\tc\nd") << QByteArray("abcd");
  }
  void encodesFoldedSingleBytes() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(EscPos::enc(text), bytes);
    EscPos p;
    p.line(text);
    QCOMPARE(p.bytes(), b({27, 64}) + bytes + "\n");
  }

  void commands() {
    EscPos p;
    // 17 is 0x11, double width and double height. The number of beeps is held between 1 and 9, so
    // beep(0) sends 1 and beep(12) sends 9, while beep() without a number sends 2.
    p.align(1).bold(true).underline(false).size(17).feed(2).cut().beep(0).beep(12).beep();
    QCOMPARE(p.bytes(), b({27, 64, 27, 97, 1, 27, 69, 1, 27, 45, 0, 29, 33, 17, 10, 10, 29, 86, 0, 27, 66, 1, 2, 27, 66, 9, 2,
                           27, 66, 2, 2}));
    EscPos r;
    // raw() passes bytes through without folding or filtering, which pictures need, and feed(0)
    // adds nothing.
    r.raw(b({29, 118, 48, 0})).feed(0);
    QCOMPARE(sau(r), b({29, 118, 48, 0}));
  }

  void rowsKeep42Columns() {
    EscPos p;
    // The gap fills the row to 42 columns: 5 + 32 + 5.
    p.row("abcde", "12345");
    QCOMPARE(sau(p), QByteArray("abcde") + QByteArray(32, ' ') + "12345\n");
    EscPos q;
    // 40 + 10 is already over 42. One blank still separates the two texts and neither is cut, so
    // the row runs to 51 characters and the printer has to break it.
    q.row(QString(40, 'L'), QString(10, 'R'));
    QCOMPARE(sau(q), QByteArray(40, 'L') + " " + QByteArray(10, 'R') + "\n");
    EscPos v;
    // As UTF-8 the two words are longer than the 4 and 1 bytes that print. Counting before folding
    // would leave the amount short of the right edge.
    v.row("Tổng", "đ");  // folded before counting
    QCOMPARE(sau(v), QByteArray("Tong") + QByteArray(37, ' ') + "d\n");
    EscPos c;
    c.row(QStringLiteral("Kh\u001bach"), QStringLiteral("1"));  // a control character takes no column
    QCOMPARE(sau(c), QByteArray("Khach") + QByteArray(36, ' ') + "1\n");
    // doDai() counts what will print, so the two control characters between a and b add nothing.
    QCOMPARE(EscPos::doDai(QStringLiteral("a\u001b\u009bb")), 2);
  }

  void code128C() {
    EscPos p;
    // Set C codes digits in pairs. The text holds 12345, an odd number of digits, so a zero goes
    // in front and the pairs are 01, 23 and 45. The length byte 5 covers the two bytes 123 67 that
    // choose the set, plus the three pairs.
    p.maVach128C("A-1-2b3--4x5");
    QCOMPARE(sau(p), b({29, 104, 70, 29, 119, 2, 29, 72, 0, 29, 107, 73, 5, 123, 67, 1, 23, 45, 10}));
    EscPos even;
    // Four digits need no leading zero: 26 and 11, so the length byte is 2 + 2 = 4.
    even.maVach128C("BL.2611");
    QCOMPARE(sau(even), b({29, 104, 70, 29, 119, 2, 29, 72, 0, 29, 107, 73, 4, 123, 67, 26, 11, 10}));
    // Without digits nothing is added at all, not even the height and width settings or the line
    // feed.
    for (const char* none : {"", "no digits"}) {
      EscPos e;
      e.maVach128C(QString::fromLatin1(none));
      QCOMPARE(sau(e), QByteArray());
    }
  }

  void qrSizesAndLength_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("module");
    QTest::addColumn<int>("length");
    // The module size is held between 1 and 16, so an odd setting still prints a code. The last
    // row is there for the length, which no longer fits in one byte.
    QTest::newRow("0 prints at 1") << 0 << 1 << 4;
    QTest::newRow("6") << 6 << 6 << 4;
    QTest::newRow("40 prints at 16") << 40 << 16 << 4;
    QTest::newRow("300 characters") << 6 << 6 << 300;
  }
  void qrSizesAndLength() {
    QFETCH(int, size);
    QFETCH(int, module);
    QFETCH(int, length);
    const QByteArray data(length, 'Q');
    EscPos p;
    p.qr(QString::fromLatin1(data), size);
    // The length in the store command also counts the three bytes 49 80 48 before the data.
    const int n = length + 3;
    // The order is fixed: model, module size, error correction, then the data into the printer's
    // memory, and last the command that prints what is stored.
    QCOMPARE(sau(p), b({29, 40, 107, 4, 0, 49, 65, 50, 0, 29, 40, 107, 3, 0, 49, 67, module, 29, 40, 107, 3, 0, 49, 69, 49, 29,
                        40, 107, n & 0xFF, n >> 8, 49, 80, 48}) +
                         data + b({29, 40, 107, 3, 0, 49, 81, 48}));
    // Checks the two length bytes as plain numbers, apart from the expression above: 300 + 3 = 303
    // = 1 * 256 + 47, low byte first. They start at 28, after commands of 9, 8 and 8 bytes and
    // three bytes of the fourth.
    if (length == 300) QCOMPARE(sau(p).mid(28, 2), b({47, 1}));
  }

  void qrOutsideAsciiAppendsNothing() {
    EscPos p;
    // The content is checked before the first byte is added. A caller can catch LoiMaQr and go on
    // with the same builder, with no half-written QR command in it.
    QVERIFY_THROWS_EXCEPTION(LoiMaQr, p.qr(QStringLiteral("Phở"), 6));
    QCOMPARE(p.bytes(), b({27, 64}));
  }

  void amountText_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("point");
    QTest::addColumn<QString>("text");
    QTest::newRow("two decimals") << 12.5 << 2 << "" << "." << "12.50";
    // As a double 2.675 is slightly below the half, so 2.67 is the right rounding of the stored
    // number.
    QTest::newRow("stored below the half") << 2.675 << 2 << "" << "." << "2.67";
    // 0.125 is exact in binary and so a true half, which goes up to 0.13 and not to the even 0.12.
    QTest::newRow("exact half away from zero") << 0.125 << 2 << "" << "." << "0.13";
    QTest::newRow("negative half") << -0.5 << 0 << "," << "." << "-1";
    QTest::newRow("whole riel") << 50000.5 << 0 << "" << "." << "50001";
    QTest::newRow("grouped comma") << 1234567.891 << 2 << "," << "." << "1,234,567.89";
    QTest::newRow("grouped dot") << 1234567.891 << 2 << "." << "," << "1.234.567,89";
    QTest::newRow("zero") << 0.0 << 2 << "," << "." << "0.00";
    // A zero never shows a minus sign, whether it came in as minus zero or, as in the next row,
    // was rounded to it.
    QTest::newRow("minus zero") << -0.0 << 2 << "" << "." << "0.00";
    QTest::newRow("small negative rounds to zero") << -0.001 << 2 << "" << "." << "0.00";
    QTest::newRow("negative") << -5.5 << 2 << "" << "." << "-5.50";
  }
  void amountText() {
    QFETCH(double, x);
    QFETCH(int, decimals);
    QFETCH(QString, group);
    QFETCH(QString, point);
    QFETCH(QString, text);
    QCOMPARE(so_tien_in::chu(x, decimals, group, point), text);
  }
};
VP_TEST(EscPosTest)

class PrintDocumentsTest : public QObject {
  Q_OBJECT
 private slots:
  void kitchenRowsAreBlocks() {
    // Two rows of one piece each: the first large and bold, the second at normal size and wider
    // than the roll. The arguments after the rows are the beep, the width and the line feeds
    // before the cut.
    const QByteArray bytes =
        PrintService::buildDoan({{DoanBep{"Bàn 12 xx", 2, true, false}}, {DoanBep{QString(40, 'x'), 0, false, false}}}, true, 32, 2);
    // Styles are switched off before the padding, so the blanks print at normal size and can be
    // counted in plain columns: 9 letters at double width take 18, leaving 32 - 18 = 14.
    const QByteArray row1 = b({29, 33, 17, 27, 69, 1, 27, 45, 0}) + "Ban 12 xx" + b({29, 33, 0, 27, 69, 0, 27, 45, 0}) +
                            QByteArray(32 - 18, ' ') + "\n";
    // 40 characters on a width of 32 get no padding and are not cut. The row states its styles
    // even though they are all off, so it does not depend on the row before it.
    const QByteArray row2 =
        b({29, 33, 0, 27, 69, 0, 27, 45, 0}) + QByteArray(40, 'x') + b({29, 33, 0, 27, 69, 0, 27, 45, 0}) + "\n";
    QCOMPARE(bytes, b({27, 64, 27, 66, 3, 2, 27, 97, 1}) + row1 + row2 + b({27, 97, 0, 10, 10, 29, 86, 0}));
    // A large piece of 10 characters on width 32 takes 20 columns: 12 blanks.
    const QByteArray big = PrintService::buildDoan({{DoanBep{"0123456789", 2, false, false}}}, false, 32, 0);
    QVERIFY(big.contains("0123456789" + b({29, 33, 0, 27, 69, 0, 27, 45, 0}) + QByteArray(12, ' ') + "\n"));
  }

  void kitchenWithoutRows() {
    // A picture one byte wide and one dot high, small enough to follow in the expected bytes.
    const QByteArray raster = b({29, 118, 48, 0, 1, 0, 1, 0, 0xFF});
    // The picture goes right after the reset and before the rows are centred. With the beep off
    // and no rows, the alignment, four line feeds and the cut remain.
    QCOMPARE(PrintService::buildDoan({}, false, 42, 4, raster),
             b({27, 64}) + raster + b({27, 97, 1, 27, 97, 0, 10, 10, 10, 10, 29, 86, 0}));
  }

  void billSwitchesStylesOnlyOnChange() {
    TuyChonTheoMau tc;
    tc.dongThem = {"Print #1"};
    const QByteArray bytes = PrintService::buildTheoMau(
        {DongIn{"A", true, false, false}, DongIn{"B", true, false, false}, DongIn{"TOTAL", true, false, true}}, 1, tc);
    // Bold is sent once for A and B together, and TOTAL adds only the size. After the last line
    // both are switched off, and the extra line turns bold on again for itself. TOTAL is padded to
    // 21 characters, since at double width that fills the 42 columns.
    QCOMPARE(bytes, b({27, 64, 27, 97, 1, 27, 69, 1}) + "A" + QByteArray(41, ' ') + "\n" + "B" + QByteArray(41, ' ') + "\n" +
                        b({29, 33, 17}) + "TOTAL" + QByteArray(16, ' ') + "\n" + b({27, 69, 0, 29, 33, 0}) +
                        b({27, 69, 1}) + "Print #1" + QByteArray(34, ' ') + "\n" + b({27, 69, 0}) +
                        b({27, 97, 0, 10, 29, 86, 0}));
    TuyChonTheoMau k58;
    k58.cot = 32;
    // The same halving on narrow paper: 32 / 2 = 16, one letter and 15 blanks.
    QVERIFY(PrintService::buildTheoMau({DongIn{"T", false, false, true}}, 0, k58).contains("T" + QByteArray(15, ' ') + "\n"));
  }

  // An extra line wider than the row is wrapped at its blanks before it reaches the roll, which
  // would break it where its row ends: between the minus sign and the amount of a promotion.
  // A line that fits is sent as it is.
  void extraLinesWiderThanTheRowWrapAtBlanks() {
    TuyChonTheoMau tc;
    tc.dongThem = {"Promotion: Late night: 20,000 off from 100,000 -20,000.00", "Deposit paid: 5.00"};
    // "Promotion: Late night: 20,000 off from" has 38 characters, and "100,000" would bring it to
    // 46. The amount stays whole, with its minus sign, on the second row.
    const QStringList at42 = MayInGia::giaiMa(PrintService::buildTheoMau({}, 0, tc));
    QCOMPARE(at42, QStringList({"Promotion: Late night: 20,000 off from", "100,000 -20,000.00", "Deposit paid: 5.00", "[cut]"}));
    tc.cot = 32;
    // The bytes are kept because the decoded lines show no trailing blanks; the padding can only
    // be checked on the bytes.
    const QByteArray k58 = PrintService::buildTheoMau({}, 0, tc);
    QCOMPARE(MayInGia::giaiMa(k58),
             QStringList({"Promotion: Late night: 20,000", "off from 100,000 -20,000.00", "Deposit paid: 5.00", "[cut]"}));
    // Each row is padded to the width, none passes it.
    QVERIFY(k58.contains("Promotion: Late night: 20,000" + QByteArray(3, ' ') + "\noff from 100,000 -20,000.00" + QByteArray(5, ' ') + "\n"));
  }

  void billQrAndBarcode() {
    TuyChonTheoMau tc;
    tc.beep = true;
    tc.qr = "00020101";
    tc.quanhQr = {"SCAN TO PAY - KHQR", "12.50 USD"};
    tc.coQr = 5;
    // The bars carry the digits only, 26001 with a zero in front, while the text printed under
    // them is the whole number as it was given.
    tc.maVach = "BL.26-001";
    const QStringList lines = MayInGia::giaiMa(PrintService::buildTheoMau({DongIn{"Body"}}, 2, tc));
    // The order on paper: beeps, body, the captions above the QR code, the code, the barcode with
    // its number, then the two line feeds and the cut.
    QCOMPARE(lines, QStringList({"[beep x2]", "Body", "", "SCAN TO PAY - KHQR", "12.50 USD", "[QR] 00020101", "",
                                 "[barcode] 026001", "", "BL.26-001", "", "", "[cut]"}));
    TuyChonTheoMau none;
    none.qr = "";
    none.quanhQr = {"caption"};
    // This number has no digits, so neither the bars nor the text below them appear. The caption
    // belongs to the QR code and is left out together with it.
    none.maVach = "BL.-";
    const QByteArray plain = PrintService::buildTheoMau({DongIn{"Body"}}, 0, none);
    QCOMPARE(plain, b({27, 64, 27, 97, 1}) + "Body" + QByteArray(38, ' ') + "\n" + b({27, 97, 0, 29, 86, 0}));
    TuyChonTheoMau notAscii;
    // EscPos::qr() throws on this content. The bill must still be built, and without a caption
    // that announces a code which is not there.
    notAscii.qr = QStringLiteral("Phở");
    notAscii.quanhQr = {"caption"};
    QVERIFY(!PrintService::buildTheoMau({}, 0, notAscii).contains("caption"));
  }

  void depositSlips() {
    PhieuCoc c;
    c.soPhieu = "C-7";
    c.ngay = "13/11/2026";
    c.hinhThuc = "cash";
    c.soTien = 20;
    c.nhanVien = "Cam";
    c.tenQuan = "Quán Phở";
    c.ban = "Table 3";
    const QStringList receipt = MayInGia::giaiMa(PrintService::buildDepositSlip(c));
    // Labels and the store name come out folded to plain letters. The guest, the appointment and
    // the number of guests are not set, so they leave no rows. "cash" is printed as "Tien mat".
    QCOMPARE(receipt, QStringList({"Quan Pho", "PHIEU NHAN COC / DEPOSIT RECEIPT", "So phieu: C-7", "Ngay: 13/11/2026", "NV: Cam",
                                   "Ban: Table 3", QString(42, '-'), "TIEN COC:" + QString(24, ' ') + "20.00 USD",
                                   "Hinh thuc:" + QString(24, ' ') + "Tien mat", QString(42, '-'),
                                   "Tien coc duoc tru vao hoa don khi thanh toan.", "", "Khach (ky):", "", "", "", "[cut]"}));
    // The amount names the store's base currency: the slip's own, else the loaded one.
    TyGia::goc = "EUR";
    QVERIFY(MayInGia::giaiMa(PrintService::buildDepositSlip(c)).contains("TIEN COC:" + QString(24, ' ') + "20.00 EUR"));
    c.tienTe = "GBP";
    QVERIFY(MayInGia::giaiMa(PrintService::buildDepositSlip(c)).contains("TIEN COC:" + QString(24, ' ') + "20.00 GBP"));
    // TyGia::goc is shared by the whole program, so it is put back before the refund and before
    // other tests print amounts.
    TyGia::veMacDinh();
    // The same slip becomes a refund. Its title and signature line change, and the sentence about
    // deducting the deposit from the bill has to go, because the money is handed back.
    c.hoan = true;
    // The outer blanks are there to be trimmed: the row must read "Khach: Lan".
    c.khach = "  Lan ";
    c.gioHen = "19:30";
    c.soKhach = 4;
    c.hinhThuc = "bank_transfer";
    const QStringList refund = MayInGia::giaiMa(PrintService::buildDepositSlip(c));
    QCOMPARE(refund.mid(1, 1), QStringList({"PHIEU HOAN COC / DEPOSIT REFUND"}));
    QVERIFY(refund.contains("Khach: Lan"));
    QVERIFY(refund.contains("Gio hen: 19:30"));
    QVERIFY(refund.contains("So khach: 4"));
    QVERIFY(refund.contains("Hinh thuc:" + QString(20, ' ') + "Chuyen khoan"));
    QVERIFY(refund.contains("Khach nhan tien (ky):"));
    QVERIFY(!refund.contains("Tien coc duoc tru vao hoa don khi thanh toan."));
  }

  void shiftReport() {
    // Expected cash is 100 at the start + 250.50 taken + 20 in deposits = 370.50. The count of 365
    // is 5.50 short, so the difference prints with a minus sign.
    BaoCaoCa r;
    r.tonDauCa = 100;
    r.tienMat = 250.5;
    r.cocTienMat = 20;
    r.demThucTe = 365;
    r.doanhThu = 300;
    const QStringList lines = MayInGia::giaiMa(PrintService::buildShiftReport(r));
    QVERIFY(lines.contains("Du kien cuoi ca:" + QString(20, ' ') + "370.50"));
    QVERIFY(lines.contains("Chenh lech:" + QString(26, ' ') + "-5.50"));
    QVERIFY(lines.contains("TIEN COC DAT BAN (nhan - hoan)"));
    QVERIFY(lines.contains("Tien coc tien mat:" + QString(19, ' ') + "20.00"));
    // No deposit was used against a bill in this shift, so that row is absent rather than printed
    // as zero.
    QVERIFY(!lines.contains("  Tru tien coc:" + QString(22, ' ') + "0.00"));
    QVERIFY(lines.contains("Doanh thu:" + QString(22, ' ') + "300.00 USD"));
    TyGia::goc = "EUR";
    QVERIFY(MayInGia::giaiMa(PrintService::buildShiftReport(r)).contains("Doanh thu:" + QString(22, ' ') + "300.00 EUR"));
    TyGia::veMacDinh();
    r.cocTienMat = 0;
    const QStringList plain = MayInGia::giaiMa(PrintService::buildShiftReport(r));
    QVERIFY(!plain.contains("TIEN COC DAT BAN (nhan - hoan)"));
    // Looks for the label alone, so the row is found whatever amount and padding it might have.
    QVERIFY(std::none_of(plain.cbegin(), plain.cend(), [](const QString& l) { return l.startsWith("Tien coc tien mat:"); }));
    QCOMPARE(plain.last(), QStringLiteral("[cut]"));
  }

  // Every way the revenue was taken has its row on paper, so that the rows under the revenue
  // add up to it: cash, transfer, rooms, prepaid cards, on credit and deposits, each only when
  // above 0 (transfer always).
  void shiftReportRowsAddUpToTheRevenue_data() {
    QTest::addColumn<double>("phong");
    QTest::addColumn<double>("the");
    QTest::addColumn<double>("no");
    QTest::addColumn<double>("coc");
    // Adds up to 1,920,000 + 35,000 + 55,000 = 2,010,000; the next row, with rooms and deposits,
    // to 2,170,000.
    QTest::newRow("prepaid and on credit") << 0.0 << 35000.0 << 55000.0 << 0.0;
    QTest::newRow("every method") << 120000.0 << 35000.0 << 55000.0 << 40000.0;
    QTest::newRow("cash only") << 0.0 << 0.0 << 0.0 << 0.0;
  }
  void shiftReportRowsAddUpToTheRevenue() {
    QFETCH(double, phong);
    QFETCH(double, the);
    QFETCH(double, no);
    QFETCH(double, coc);
    BaoCaoCa r;
    r.tienMat = 1920000;
    r.tinhPhong = phong;
    r.theTraTruoc = the;
    r.ghiNo = no;
    r.truCoc = coc;
    // The revenue is built from its parts, so any way of payment that the report leaves out shows
    // up as a difference in the sum below.
    r.doanhThu = r.tienMat + phong + the + no + coc;
    r.tienTe = "VND";
    const QStringList lines = MayInGia::giaiMa(PrintService::buildShiftReport(r));
    // indexOf() with a regular expression wants the whole string to match, hence the ".*" after
    // the label. The rows between these two labels are the ones that split up the revenue.
    const qsizetype dau = lines.indexOf(QRegularExpression("^Doanh thu:.*"));
    const qsizetype cuoi = lines.indexOf(QRegularExpression("^Phu thu:.*"));
    // Both labels must be found in this order; otherwise the loop below would add up the wrong
    // rows or none.
    QVERIFY(dau >= 0 && cuoi > dau);
    double sum = 0;
    QStringList rows;
    for (qsizetype i = dau + 1; i < cuoi; ++i) {
      rows << lines[i].section(':', 0, 0).trimmed();
      sum += lines[i].section(' ', -1).remove(QLatin1Char(',')).toDouble();
    }
    QVERIFY2(qAbs(sum - r.doanhThu) < 0.005, qPrintable(lines.mid(dau, cuoi - dau).join('|')));
    // Grouped as the đồng is shown, without decimals.
    QVERIFY2(lines[dau].endsWith(QLocale(QLocale::English).toString(qint64(r.doanhThu)) + " VND"), qPrintable(lines[dau]));
    // Presence is compared with the amount in both directions, so a missing row and a needless
    // zero row both fail. The names were trimmed above because these rows are indented under the
    // revenue.
    QCOMPARE(rows.contains("Tinh vao phong"), phong > 0);
    QCOMPARE(rows.contains("The tra truoc"), the > 0);
    QCOMPARE(rows.contains("Ghi no"), no > 0);
    QCOMPARE(rows.contains("Tru tien coc"), coc > 0);
  }
};
// Both test classes of this file are registered separately, while the single moc include below
// serves the two of them.
VP_TEST(PrintDocumentsTest)

#include "esc_pos_test.moc"
