// Order editing without widgets: the reduction verdicts, the note tags, the editor's keypad and
// save, the line and order discounts, VAT and surcharge texts, and the timer of a timed line.
#include <QTest>

#include "order/sua_don.h"
#include "services/cai_dat_quan.h"
#include "test_registry.h"

namespace {

// A cart line with fixed ids and name, so that a test states only quantity, price and the extra
// fields it is about, such as sentQty or giamPt.
CartLine dong(qint64 qty, double price, CartLine::Them them = {}) { return CartLine("1", "11", "Tea", qty, price, std::move(them)); }

}  // namespace

// Feeds the sua_don functions plain values and compares the outcome, mostly joined into one string
// per row so that a single comparison covers a whole result. The slots follow an edit: tinhSuaDong
// reads the typed fields and tells what was lowered and whether the kitchen or the bill is
// touched, and luatBotDon turns such flags and the settings into a verdict. A result with loi set
// is a refusal, so its other values are not an edit to apply.
class SuaDonTest : public QObject {
  Q_OBJECT
 private slots:
  void luatBot_data() {
    QTest::addColumn<QString>("caiDat");
    QTest::addColumn<bool>("bep");
    QTest::addColumn<bool>("bill");
    QTest::addColumn<bool>("quanLy");
    QTest::addColumn<int>("phut");
    QTest::addColumn<int>("ket");
    using L = sua_don::LuatBot;
    QTest::newRow("no flag, no password") << "{}" << false << false << false << 5 << int(L::duoc);
    // The password has two independent causes, this setting and the bill flag in the next row;
    // either is enough.
    QTest::newRow("password asked for every reduction") << R"({"change_require_password":"1"})" << false << false << false << 5 << int(L::matKhau);
    QTest::newRow("bill flag asks the password") << "{}" << false << true << false << 5 << int(L::matKhau);
    // With changes switched off the assistant is refused outright, while the manager in the next
    // row passes without a password.
    QTest::newRow("assistant: changes off") << R"({"change_allow":"0"})" << false << false << false << 0 << int(L::quyen);
    QTest::newRow("manager: changes off") << R"({"change_allow":"0"})" << false << false << true << 0 << int(L::duoc);
    // After the kitchen the assistant is refused and the manager is asked for the password.
    // Allowing it in the settings does not free the assistant either: the verdict becomes the
    // password.
    QTest::newRow("assistant after the kitchen") << "{}" << true << false << false << 0 << int(L::bep);
    QTest::newRow("manager after the kitchen") << "{}" << true << false << true << 0 << int(L::matKhau);
    QTest::newRow("assistant, kitchen allowed") << R"({"change_after_kitchen":"true"})" << true << false << false << 0 << int(L::matKhau);
    // The limit is inclusive: minute 30 still passes and minute 31 does not. It binds the manager
    // too, unlike the switch for changes.
    QTest::newRow("30 of 30 minutes") << R"({"change_minutes":"30"})" << false << false << false << 30 << int(L::duoc);
    QTest::newRow("31 of 30 minutes") << R"({"change_minutes":"30"})" << false << false << false << 31 << int(L::han);
    QTest::newRow("31 of 30 minutes, manager") << R"({"change_minutes":"30"})" << false << false << true << 31 << int(L::han);
  }
  void luatBot() {
    QFETCH(QString, caiDat);
    QFETCH(bool, bep);
    QFETCH(bool, bill);
    QFETCH(bool, quanLy);
    QFETCH(int, phut);
    QFETCH(int, ket);
    QCOMPARE(int(sua_don::luatBotDon(CaiDatQuan::tuJson(caiDat), bep, bill, quanLy, phut)), ket);
  }

  void batTag_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("ket");
    QTest::newRow("appended") << "Takeaway, VIP guest" << "Dine in" << "Takeaway, VIP guest, Dine in";
    QTest::newRow("removed") << "Takeaway, Dine in, VIP guest" << "VIP guest" << "Takeaway, Dine in";
    // The note is split at the commas, trimmed, rid of its empty parts and joined again, so
    // toggling one tag also tidies the others.
    QTest::newRow("blanks and empty parts") << " ,Takeaway ,, no ice, " << "Rush order" << "Takeaway, no ice, Rush order";
    // A tag that is present is removed once; the second A stays, so the note still holds the tag
    // after this toggle.
    QTest::newRow("first occurrence only") << "A, B, A" << "A" << "B, A";
    QTest::newRow("empty note") << "" << "Takeaway" << "Takeaway";
  }
  void batTag() {
    QFETCH(QString, text);
    QFETCH(QString, tag);
    QFETCH(QString, ket);
    QCOMPARE(sua_don::batTag(text, tag), ket);
  }

  // Toggling the same tag twice gives the same tags back, the toggled one last.
  void batTagTwice() {
    const QString a = sua_don::batTag(sua_don::batTag("Dine in, Rush order", "Dine in"), "Dine in");
    QCOMPARE(a, QString("Rush order, Dine in"));
  }

  void phim_data() {
    QTest::addColumn<QString>("dau");
    QTest::addColumn<QStringList>("phim");
    QTest::addColumn<QString>("ket");
    QTest::newRow("000 after one digit") << "5" << QStringList{"000"} << "5000";
    // The field holds four digits at most, so only two of the three zeros fit after 12.
    QTest::newRow("000 after two digits") << "12" << QStringList{"000"} << "1200";
    // Zeros on 0 or on an empty field leave a plain 0, never a leading run of zeros.
    QTest::newRow("000 on 0") << "0" << QStringList{"000"} << "0";
    QTest::newRow("000 on empty") << "" << QStringList{"000"} << "0";
    QTest::newRow("fifth digit ignored") << "1234" << QStringList{"5"} << "1234";
    QTest::newRow("digit replaces 0") << "0" << QStringList{"7"} << "7";
    // 123 becomes 12, C clears it, the second backspace finds nothing to remove, and 9 is then
    // typed alone.
    QTest::newRow("backspace, clear") << "123" << QStringList{"\u232b", "C", "\u232b", "9"} << "9";
  }
  void phim() {
    QFETCH(QString, dau);
    QFETCH(QStringList, phim);
    QFETCH(QString, ket);
    // Each key works on the text the key before it left.
    for (const QString& p : phim) dau = sua_don::phimSo(dau, p);
    QCOMPARE(dau, ket);
  }

  void buoc_data() {
    QTest::addColumn<QString>("dau");
    QTest::addColumn<int>("huong");
    QTest::addColumn<QString>("ket");
    QTest::newRow("minus at 1") << "1" << -1 << "1";
    QTest::newRow("minus at 2") << "2" << -1 << "1";
    QTest::newRow("plus at 9999") << "9999" << 1 << "9999";
    QTest::newRow("plus at 9998") << "9998" << 1 << "9999";
    // An empty field counts as 0, so one step up gives 1; the steps stay between 1 and 9999.
    QTest::newRow("plus on empty") << "" << 1 << "1";
  }
  void buoc() {
    QFETCH(QString, dau);
    QFETCH(int, huong);
    QFETCH(QString, ket);
    QCOMPARE(sua_don::buocSo(dau, huong), ket);
  }

  void batDauSua() {
    const sua_don::VaoSuaDong a = sua_don::batDauSua(dong(3, 2.5), true, true);
    // The editor's fields start from the line: the price with two decimals, the discount without
    // padding, and an empty discount when the line has none. phanTram tells whether that discount
    // text is a percent or an amount.
    QCOMPARE(a.sl, QString("3"));
    QCOMPARE(a.gia, QString("2.50"));
    QCOMPARE(a.giam, QString());
    QVERIFY(!a.phanTram);
    const sua_don::VaoSuaDong b = sua_don::batDauSua(dong(3, 2.5, {.giamPt = 12.5}), true, true);
    QCOMPARE(b.giam, QString("12.5"));
    QVERIFY(b.phanTram);
    QCOMPARE(sua_don::batDauSua(dong(3, 2.5, {.reduction = 1.5}), true, true).giam, QString("1.5"));
  }

  // Save: what the line becomes and whether the reduction rule is asked, with which flags.
  void luu_data() {
    QTest::addColumn<QString>("sl");
    QTest::addColumn<QString>("gia");
    QTest::addColumn<QString>("giam");
    QTest::addColumn<bool>("pt");
    QTest::addColumn<bool>("suaGia");
    QTest::addColumn<QString>("ket");  // qty price giamPt giamTien | down up lowers kitchen bill
    // The line: 5 × 10.00, 3 sent to the kitchen, none billed, no discount.
    QTest::newRow("empty quantity keeps") << "" << "10.00" << "" << false << true << "5 10 0 0 | 0 0 0 0 0";
    // 0 is raised to 1, the least a line can have. 1 is below the 3 already sent, so the kitchen
    // flag is set as well.
    QTest::newRow("0 gives 1") << "0" << "10.00" << "" << false << true << "1 10 0 0 | 1 0 0 1 0";
    QTest::newRow("5 to 2 after the kitchen") << "2" << "10.00" << "" << false << true << "2 10 0 0 | 1 0 0 1 0";
    // 4 still covers the 3 sent, so this is a reduction that does not touch the kitchen.
    QTest::newRow("5 to 4 within what was sent") << "4" << "10.00" << "" << false << true << "4 10 0 0 | 1 0 0 0 0";
    QTest::newRow("raise only") << "7" << "10.00" << "" << false << true << "7 10 0 0 | 0 1 0 0 0";
    // In the price a comma makes the text unreadable and the old price stays without a message. In
    // a discount amount, further down, "1,000" reads as 1000.
    QTest::newRow("price with a comma keeps") << "5" << "1,000" << "" << false << true << "5 10 0 0 | 0 0 0 0 0";
    QTest::newRow("price not a number") << "5" << "inf" << "" << false << true << "5 10 0 0 | 0 0 0 0 0";
    // The quantity stays at 5, yet the kitchen flag is set: a lower price also affects the 3
    // already sent.
    QTest::newRow("lower price after the kitchen") << "5" << "8" << "" << false << true << "5 8 0 0 | 0 0 1 1 0";
    QTest::newRow("price at the cents") << "5" << "8.125" << "" << false << true << "5 8.13 0 0 | 0 0 1 1 0";
    QTest::newRow("price not editable") << "5" << "8" << "" << false << false << "5 10 0 0 | 0 0 0 0 0";
    // A refused discount changes nothing and sets no flag, so the reduction rule is not asked for
    // an edit that will not happen.
    QTest::newRow("150 % is refused") << "5" << "10" << "150" << true << true << "5 10 0 0 | 0 0 0 0 0 | Enter a percentage from 0 to 100.";
    QTest::newRow("-5 % is refused") << "5" << "10" << "-5" << true << true << "5 10 0 0 | 0 0 0 0 0 | Enter a percentage from 0 to 100.";
    // 100 % of 5 × 10 is 50. A new discount counts as lowering the price although the unit price
    // is the same.
    QTest::newRow("100 %") << "5" << "10" << "100" << true << true << "5 10 100 50 | 0 0 1 1 0";
    // The quantity is not cut to 9,999 but comes back as typed beside the message, so loi has to
    // be looked at before qty is used.
    QTest::newRow("quantity above the keypad") << "10000" << "10" << "" << false << true << "10000 10 0 0 | 0 1 0 0 0 | Enter a quantity from 1 to 9,999.";
    QTest::newRow("price beyond the keypad") << "5" << "1000000000000" << "" << false << true << "5 10 0 0 | 0 0 0 0 0 | A price is at most 999,999,999,999.";
    // Too large for a double, this is treated as no number: the old price stays and no message is
    // given, unlike the readable but too large price in the row before.
    QTest::newRow("price 1e400") << "5" << "1e400" << "" << false << true << "5 10 0 0 | 0 0 0 0 0";
    // The line is worth about 1e16, for which no discount amount is worked out: giamTien stays 0
    // and the message tells why. The price reads 1e+12 only because QString::arg prints six
    // significant digits.
    QTest::newRow("a percent of a line beyond the rounding") << "9999" << "999999999999" << "10" << true << true
                                                             << "9999 1e+12 10 0 | 0 1 1 1 0 | The amount of this order is too large.";
    QTest::newRow("1,000 as an amount, cut to the line") << "5" << "10" << "1,000" << false << true << "5 10 0 50 | 0 0 1 1 0";
    // The discount is cut to the new line, 2 × 8 = 16, not to the old 50, so a line cannot fall
    // below zero.
    QTest::newRow("amount cut to the new quantity and price") << "2" << "8" << "30" << false << true << "2 8 0 16 | 1 0 1 1 0";
    // The same kind of bad input gets a message that fits the mode: a percentage here, an amount
    // in the next row.
    QTest::newRow("discount nan is refused") << "5" << "10" << "nan" << true << true << "5 10 0 0 | 0 0 0 0 0 | Enter a percentage from 0 to 100.";
    QTest::newRow("discount 1e999 is refused") << "5" << "10" << "1e999" << false << true
                                               << "5 10 0 0 | 0 0 0 0 0 | Enter an amount of at most 999,999,999,999.";
  }
  void luu() {
    QFETCH(QString, sl);
    QFETCH(QString, gia);
    QFETCH(QString, giam);
    QFETCH(bool, pt);
    QFETCH(bool, suaGia);
    QFETCH(QString, ket);
    const CartLine l = dong(5, 10, {.sentQty = 3});
    // The last two flags say whether the price and the discount may be edited; the discount is
    // open in all rows here.
    const sua_don::SuaDong s = sua_don::tinhSuaDong(l, {sl, gia, giam, pt, suaGia, true});
    QCOMPARE(QStringLiteral("%1 %2 %3 %4 | %5 %6 %7 %8 %9")
                 .arg(s.qty)
                 .arg(s.price)
                 .arg(s.giamPt)
                 .arg(s.giamTien)
                 .arg(int(s.slBot))
                 .arg(int(s.slThem))
                 .arg(int(s.botGia))
                 .arg(int(s.daGuiBep))
                 .arg(int(s.trenBill)) +
                 (s.loi ? QStringLiteral(" | ") + *s.loi : QString()),
             ket);
    // Only a lower quantity or a lower price needs the rule; raising the quantity alone does not.
    QCOMPARE(s.canLuat(), s.slBot || s.botGia);
  }

  // The action named in the refusal, and the bill flag of a line billed whole.
  void luuViec() {
    // All 5 are billed and none is sent, so any lowering sets the bill flag and leaves the kitchen
    // flag off.
    const CartLine l = dong(5, 10, {.billQty = 5});
    const sua_don::SuaDong a = sua_don::tinhSuaDong(l, {"3", "10", "", false, true, true});
    QCOMPARE(a.viec, QString("reduce the quantity of an item"));
    QVERIFY(a.trenBill && !a.daGuiBep);
    const sua_don::SuaDong b = sua_don::tinhSuaDong(l, {"5", "10", "10", true, true, true});
    QCOMPARE(b.viec, QString("lower the price of an item"));
    QVERIFY(b.trenBill);
    // Discounts not editable: the line's discount stays and is no lowering.
    const CartLine c = dong(2, 10, {.giamPt = 10});
    // The typed 50 % is ignored because the last flag closes the discount, and the line keeps its
    // 10 %.
    const sua_don::SuaDong d = sua_don::tinhSuaDong(c, {"2", "10", "50", true, true, false});
    QCOMPARE(d.giamPt, 10.0);
    QVERIFY(!d.canLuat());
  }

  // Raise against lowering of a line discount: a higher discount asks the rule, a lower one not.
  void giamDong_data() {
    QTest::addColumn<double>("ptCu");
    QTest::addColumn<double>("tienCu");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("pt");
    QTest::addColumn<QString>("ket");  // giamPt giamTien tang
    // The line: 2 × 25.00 (50.00).
    QTest::newRow("none to 10 %") << 0.0 << 0.0 << "10" << true << "10 5 1";
    // 5 % of 50 is 2.50, less than the 5.00 already given, so it is not a raise.
    QTest::newRow("10 % to 5 %") << 10.0 << 0.0 << "5" << true << "5 2.5 0";
    QTest::newRow("150 % is refused") << 0.0 << 0.0 << "150" << true << "0 0 0 !";
    QTest::newRow("-50 % is refused") << 0.0 << 0.0 << "-50" << true << "0 0 0 !";
    QTest::newRow("an amount beyond the keypad is refused") << 0.0 << 0.0 << "1000000000000" << false << "0 0 0 !";
    QTest::newRow("amount above the line cut") << 0.0 << 0.0 << "80" << false << "0 50 1";
    QTest::newRow("1,000 reads 1000 then cut") << 0.0 << 0.0 << "1,000" << false << "0 50 1";
    // What is compared is the money taken off, not the form: an amount of 5 equals 10 % of 50, so
    // changing between them is no raise in either direction.
    QTest::newRow("amount 5 equals 10 %") << 10.0 << 0.0 << "5" << false << "0 5 0";
    QTest::newRow("10 % over an amount of 5") << 0.0 << 5.0 << "10" << true << "10 5 0";
    // The zeros of a refusal do not mean that the discount is removed. Only loi, shown as "!",
    // tells this row from the empty text in the next one, which does remove it.
    QTest::newRow("not a number is refused") << 10.0 << 0.0 << "abc" << true << "0 0 0 !";
    QTest::newRow("empty removes") << 10.0 << 0.0 << "" << true << "0 0 0";
    // 3.33 % of 50 is 1.665, rounded to 1.67, while the percent itself is kept as typed.
    QTest::newRow("3.33 % at the cents") << 0.0 << 0.0 << "3.33" << true << "3.33 1.67 1";
    QTest::newRow("an amount at the cents") << 0.0 << 0.0 << "2.125" << false << "0 2.13 1";
  }
  void giamDong() {
    QFETCH(double, ptCu);
    QFETCH(double, tienCu);
    QFETCH(QString, text);
    QFETCH(bool, pt);
    QFETCH(QString, ket);
    const CartLine l = dong(2, 25, {.reduction = tienCu, .giamPt = ptCu});
    const sua_don::GiamDong g = sua_don::tinhGiamDong(l, text, pt);
    QCOMPARE(QStringLiteral("%1 %2 %3").arg(g.giamPt).arg(g.giamTien).arg(int(g.tang)) + (g.loi ? " !" : ""), ket);
    // The editor says what the line will take off.
    if (!g.loi) QCOMPARE(dong(2, 25, {.reduction = g.giamPt > 0 ? 0.0 : g.giamTien, .giamPt = g.giamPt}).reduction(), g.giamTien);
  }

  void giamCaDon_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("pt");
    QTest::addColumn<double>("hienTai");
    QTest::addColumn<QString>("ket");  // p a moi tang
    // Subtotal 200, line discounts 20.
    QTest::newRow("10 %") << "10" << true << 0.0 << "10 0 20 1";
    QTest::newRow("150 % is refused") << "150" << true << 0.0 << "0 0 0 0 !";
    // A percent is taken of the whole subtotal of 200; the line discounts of 20 are not deducted
    // first.
    QTest::newRow("100 %") << "100" << true << 0.0 << "100 0 200 1";
    // The amount a stays at the 1000 typed, and only the effective reduction moi is cut, to 200 -
    // 20 = 180.
    QTest::newRow("1,000 as an amount, cut") << "1,000" << false << 0.0 << "0 1000 180 1";
    // 5 % gives 10, below the current 20, so tang is not set.
    QTest::newRow("lowered") << "5" << true << 20.0 << "5 0 10 0";
    QTest::newRow("negative is refused") << "-5" << false << 20.0 << "0 0 0 0 !";
    QTest::newRow("inf is refused") << "inf" << true << 0.0 << "0 0 0 0 !";
    // 3.3333 % of 200 is 6.6666, rounded to 6.67. The percent keeps its decimals; an amount, as in
    // the next row, is itself rounded to the cents.
    QTest::newRow("a percent at the cents") << "3.3333" << true << 0.0 << "3.3333 0 6.67 1";
    QTest::newRow("an amount at the cents") << "12.125" << false << 0.0 << "0 12.13 12.13 1";
    QTest::newRow("20 digits are refused") << "99999999999999999999" << false << 0.0 << "0 0 0 0 !";
  }
  void giamCaDon() {
    QFETCH(QString, text);
    QFETCH(bool, pt);
    QFETCH(double, hienTai);
    QFETCH(QString, ket);
    const sua_don::GiamCaDon g = sua_don::tinhGiamCaDon(text, pt, 200, 20, hienTai);
    QCOMPARE(QStringLiteral("%1 %2 %3 %4").arg(g.p).arg(g.a).arg(g.moi).arg(int(g.tang)) + (g.loi ? " !" : ""), ket);
  }

  // The fields start with what OK unedited reads back unchanged.
  void vatVaPhuThu() {
    QCOMPARE(sua_don::batDauGiamCaDon(12.5, std::nullopt), std::make_pair(true, QString("12.5")));
    QCOMPARE(sua_don::batDauGiamCaDon(std::nullopt, 15.0), std::make_pair(false, QString("15")));
    QCOMPARE(sua_don::batDauGiamCaDon(std::nullopt, std::nullopt), std::make_pair(true, QString("0")));
    // The text must carry all the decimals of the rate: if 33.3333 were shown with two, pressing
    // OK without an edit would change the VAT.
    for (const double v : {7.5, 10.0, 0.125, 33.3333}) QCOMPARE(sua_don::docVat(sua_don::chuVat(v)), std::optional<double>(v));
    QCOMPARE(sua_don::chuVat(7.5), QString("7.5"));
    // A rate of 0 is shown as an empty field, and an empty field reads as 0 again, so the pair
    // stays consistent.
    QCOMPARE(sua_don::chuVat(0), QString());
    QCOMPARE(sua_don::docVat(""), std::optional<double>(0));
    // Outside 0 to 100 % or no number: refused, not cut (the screen says so).
    QVERIFY(!sua_don::docVat("150"));
    QVERIFY(!sua_don::docVat("-3"));
    QVERIFY(!sua_don::docVat("nan"));
    // The log form keeps at least one decimal, unlike the text for the input field.
    QCOMPARE(sua_don::soLog(10), QString("10.0"));
    QCOMPARE(sua_don::soLog(7.5), QString("7.5"));
    QCOMPARE(sua_don::chuPhuThu(0), QString());
    QCOMPARE(sua_don::chuPhuThu(1.5), QString("1.50"));
    QCOMPARE(sua_don::docPhuThu("-2"), std::optional<double>(-2.0));  // a negative surcharge is kept
    QVERIFY(!sua_don::docPhuThu("1e999"));
    QVERIFY(!sua_don::docPhuThu("99999999999999999999"));
    QCOMPARE(sua_don::docPhuThu(""), std::optional<double>(0));
  }

  // Stopped at 10:30, resumed at 10:45: the start moves 15 minutes later and the stop is gone.
  void dungTiepGio() {
    const QDate d(2026, 3, 2);
    // A timed line needs a start and a rule; sentQty holds the marker kSentTinhGio here instead of
    // a count of items sent.
    CartLine l = dong(1, 20, {.sentQty = CartLine::kSentTinhGio, .gioBatDau = QDateTime(d, QTime(10, 0)), .luatGio = LuatGio{}});
    sua_don::dungGio(l, QDateTime(d, QTime(10, 30)));
    QCOMPARE(l.gioKetThuc, std::optional<QDateTime>(QDateTime(d, QTime(10, 30))));
    sua_don::tiepGio(l, QDateTime(d, QTime(10, 45)));
    // The pause is taken out by moving the start, 10:00 plus 15 minutes, so no separate record of
    // pauses is needed.
    QCOMPARE(l.gioBatDau, std::optional<QDateTime>(QDateTime(d, QTime(10, 15))));
    QVERIFY(!l.gioKetThuc);
    // From 10:15 to 11:15 is 60 minutes, the same as 30 before the stop and 30 after the resume.
    QCOMPARE(l.phutDung(QDateTime(d, QTime(11, 15))), 60);
    // The description starts with the moved start, not with the 10:00 at which the line began.
    QCOMPARE(l.moTaGio(QDateTime(d, QTime(11, 15))).left(5), QString("10:15"));
  }
};

VP_TEST(SuaDonTest)
#include "sua_don_test.moc"
