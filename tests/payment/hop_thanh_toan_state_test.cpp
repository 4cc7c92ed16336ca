// The payment dialog's state: the keypad, the pre-filled amount, method and currency chips,
// what is enough to confirm, the result of each method and the room list's age.
#include <cmath>
#include <limits>

#include <QTest>

#include "payment/hop_thanh_toan_state.h"
#include "services/ty_gia.h"
#include "test_registry.h"

namespace {

// Input for a dialog that offers nothing but cash: the share due in the base currency, the
// currencies offered and USD as the default. Tests switch on the other methods by filling in the
// fields they need.
VaoHopThanhToan vao(double tong, QStringList ds = {"USD"}) {
  VaoHopThanhToan v;
  v.tong = tong;
  v.dsTien = std::move(ds);
  v.tienMacDinh = QStringLiteral("USD");
  return v;
}

// A picker that ends at once with no debtor. Its presence is what makes credit available; the
// tests hand over the choice themselves through nhanKhachNo.
QCoro::Task<std::optional<KhachNo>> khongChon() { co_return std::nullopt; }

}  // namespace

// The tests drive the dialog's state without a widget: they build it from an input, press keys or
// choose chips, then read the text, the amounts and the result. The amount typed is kept as text
// in cash, with the flag thay telling whether the next key replaces it or adds to it. Due, missing
// and change amounts are in the chosen currency, so they depend on the rates that init puts in
// force. A result exists only when the state says that enough is given.
class HopThanhToanStateTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    TyGia::veMacDinh();
    TyGia::goc = QStringLiteral("USD");
    // A rate of 4100, not the default 4000, so an amount worked out with the default table would
    // show.
    TyGia::bang = {{QStringLiteral("KHR"), 4100.0}};
  }
  // Runs after each test and data row, so the rates set here or in a test do not reach other
  // classes.
  void cleanup() { TyGia::veMacDinh(); }

  // Each row starts from a typed text or, with an empty one, from the pre-filled amount still
  // selected, and gives the text after the last key.
  void keypad_data() {
    QTest::addColumn<QString>("cur");
    QTest::addColumn<double>("tong");
    QTest::addColumn<QString>("truoc");  // typed before ("" with the pre-filled amount selected)
    QTest::addColumn<QStringList>("phim");
    QTest::addColumn<QString>("sau");
    QTest::newRow("a digit replaces the pre-filled amount") << "USD" << 12.5 << "" << QStringList{"5"} << "5";
    // The riel takes no decimals, so the dot adds nothing, but it still counts as a key and
    // removes the selected amount.
    QTest::newRow("dot in KHR only clears") << "KHR" << 1.0 << "" << QStringList{"."} << "";
    QTest::newRow("dot in USD gives 0.") << "USD" << 1.0 << "" << QStringList{"."} << "0.";
    // A lone 0 is replaced, not extended, by 000 as well as by 7, so the text is not "0000".
    QTest::newRow("000 after 0") << "USD" << 1.0 << "0" << QStringList{"000"} << "000";
    QTest::newRow("7 after 0") << "USD" << 1.0 << "0" << QStringList{"7"} << "7";
    QTest::newRow("11 chars take one digit") << "USD" << 1.0 << "12345678901" << QStringList{"1"} << "123456789011";
    // The limit for digits is 12 characters. 11 + 3 would pass it, and the key is refused as a
    // whole rather than cut to the one zero that fits.
    QTest::newRow("11 chars refuse 000") << "USD" << 1.0 << "12345678901" << QStringList{"000"} << "12345678901";
    QTest::newRow("12 chars take no digit") << "USD" << 1.0 << "123456789012" << QStringList{"9"} << "123456789012";
    // The dot is not held to that limit, so the text may reach 13 characters; the second dot is
    // ignored.
    QTest::newRow("12 chars still take one dot") << "USD" << 1.0 << "123456789012" << QStringList{".", "."} << "123456789012.";
    QTest::newRow("del clears the selection") << "USD" << 12.5 << "" << QStringList{"del"} << "";
    QTest::newRow("del removes the last") << "USD" << 1.0 << "45" << QStringList{"del", "del", "del"} << "";
    QTest::newRow("second dot ignored") << "USD" << 1.0 << "4.5" << QStringList{".", "1"} << "4.51";
    QTest::newRow("no third decimal of the dollar") << "USD" << 1.0 << "4.5" << QStringList{"1", "9"} << "4.51";
    // One decimal is there and the dollar has two, so three more zeros do not fit and none is
    // added.
    QTest::newRow("000 refused after a decimal") << "USD" << 1.0 << "4.5" << QStringList{"000"} << "4.5";
  }
  void keypad() {
    QFETCH(QString, cur);
    QFETCH(double, tong);
    QFETCH(QString, truoc);
    QFETCH(QStringList, phim);
    QFETCH(QString, sau);
    VaoHopThanhToan v = vao(tong, {"USD", "KHR"});
    v.tienMacDinh = cur;
    HopThanhToanState s(v);
    if (!truoc.isEmpty()) {
      s.cash = truoc;
      // The dialog opens with the amount selected. Without this the first key would replace the
      // text just set.
      s.thay = false;
    }
    for (const QString& k : phim) s.bam(k);
    QCOMPARE(s.cash, sau);
  }

  // A share of 0 can be confirmed at once. The pre-filled text has the decimals of its currency,
  // "0.00" in dollars and "0" in riel, and an amount in riel is already converted: 2 × 4100 =
  // 8200.
  void opensWithTheAmountDueSelected() {
    HopThanhToanState zero(vao(0));
    QCOMPARE(zero.cash, QStringLiteral("0.00"));
    QVERIFY(zero.thay);
    QVERIFY(zero.duTien());
    VaoHopThanhToan k = vao(0, {"KHR"});
    k.tienMacDinh = "KHR";
    QCOMPARE(HopThanhToanState(k).cash, QStringLiteral("0"));
    // A default currency not offered falls back to the first offered.
    VaoHopThanhToan f = vao(2, {"KHR", "USD"});
    f.tienMacDinh = "EUR";
    HopThanhToanState fs(f);
    QCOMPARE(fs.cur(), QStringLiteral("KHR"));
    QCOMPARE(fs.cash, QStringLiteral("8200"));
  }

  // The 3 typed in dollars is dropped on the switch, since it would mean another sum in riel. The
  // new amount due, 10 × 4100 = 41,000, comes up selected, and the line below it converts back to
  // 10.00 USD.
  void switchingCurrencyRefillsTheAmountDue() {
    HopThanhToanState s(vao(10, {"USD", "KHR"}));
    s.bam("3");
    QCOMPARE(s.cash, QStringLiteral("3"));
    s.chonTien("KHR");
    QCOMPARE(s.cash, QStringLiteral("41000"));
    QVERIFY(s.thay);
    QCOMPARE(s.phaiTra(), 41000.0);
    QCOMPARE(s.quyDoi(), QStringLiteral("≈ 10.00 USD"));
    // A currency without a rate converts at 1.
    HopThanhToanState x(vao(10, {"USD", "EUR"}));
    x.chonTien("EUR");
    QCOMPARE(x.phaiTra(), 10.0);
  }

  // A currency the share cannot be converted to within the bound (a huge bill, or a rate in
  // force that yields no finite amount) is not offered and the dialog says so in words; every
  // amount of the dialog stays a number, and tapping a chip no longer ends the program.
  void aCurrencyTheShareCannotReachIsNotOffered_data() {
    QTest::addColumn<double>("tong");
    QTest::addColumn<double>("rate");
    QTest::addColumn<bool>("offered");
    QTest::newRow("normal") << 120.0 << 4100.0 << true;
    // 5e11 × 4100 is 2.05e15 KHR, so an ordinary rate can also lead out of range when the share is
    // large.
    QTest::newRow("huge share at a normal rate") << 5e11 << 4100.0 << false;
    // 12 × 1e306 is still a finite double, yet the currency must be refused.
    QTest::newRow("rate 1e306 in force") << 12.0 << 1e306 << false;
    QTest::newRow("rate infinite in force") << 12.0 << std::numeric_limits<double>::infinity() << false;
    QTest::newRow("rate NaN in force") << 12.0 << std::numeric_limits<double>::quiet_NaN() << false;
  }
  void aCurrencyTheShareCannotReachIsNotOffered() {
    QFETCH(double, tong);
    QFETCH(double, rate);
    QFETCH(bool, offered);
    TyGia::bang = {{QStringLiteral("KHR"), rate}};
    VaoHopThanhToan v = vao(tong, {"USD", "KHR"});
    v.tienMacDinh = "KHR";
    HopThanhToanState s(v);
    QCOMPARE(s.dsTien().contains("KHR"), offered);
    // The default KHR falls back to USD when it is not offered, so the dialog still opens with a
    // usable currency.
    QCOMPARE(s.cur(), offered ? QStringLiteral("KHR") : QStringLiteral("USD"));
    QCOMPARE(s.quyDoi().contains("Too large to pay in KHR"), !offered);
    QVERIFY(!s.quyDoi().contains("inf") && !s.quyDoi().contains("nan"));
    // Visits each currency still offered and presses a key in it, so both the pre-filled and the
    // typed amount are tried. The last two calls have no expected value; they only have to return.
    for (const QString& c : s.dsTien()) {
      s.chonTien(c);
      QVERIFY(std::isfinite(s.phaiTra()));
      s.bam("5");
      QVERIFY(std::isfinite(s.thieu()));
      QVERIFY(std::isfinite(s.tienThoi()));
      (void)s.duTien();
      (void)s.ketQua(false);
    }
  }

  void enoughAndChange_data() {
    QTest::addColumn<double>("tong");
    QTest::addColumn<QString>("cash");
    QTest::addColumn<bool>("du");
    QTest::addColumn<double>("thoi");
    QTest::addColumn<double>("thieu");
    // 9.9999 of 10 is within the tolerance. The missing amount is then 0 too, not 0.0001, so the
    // dialog never asks for more while it can be confirmed.
    QTest::newRow("a hair below counts as enough") << 10.0 << "9.9999" << true << 0.0 << 0.0;
    QTest::newRow("short") << 10.0 << "9.5" << false << 0.0 << 0.5;
    QTest::newRow("change") << 7.25 << "20" << true << 12.75 << 0.0;
    QTest::newRow("empty is 0") << 1.0 << "" << false << 0.0 << 1.0;
    // Too large for a double, so it reads as 0 and the whole share is still missing.
    QTest::newRow("unreadable is 0") << 1.0 << "1e999" << false << 0.0 << 1.0;
  }
  void enoughAndChange() {
    QFETCH(double, tong);
    QFETCH(QString, cash);
    QFETCH(bool, du);
    QFETCH(double, thoi);
    QFETCH(double, thieu);
    HopThanhToanState s(vao(tong));
    s.cash = cash;
    s.thay = false;
    QCOMPARE(s.duTien(), du);
    QCOMPARE(s.tienThoi(), thoi);
    QCOMPARE(s.thieu(), thieu);
    // A result is given exactly when enough is given, so a caller can test the result alone.
    QCOMPARE(s.ketQua(false).has_value(), du);
    if (du) {
      // The argument comes back as inHoaDon in the result.
      const KetQuaTra r = *s.ketQua(true);
      QCOMPARE(r.cach, QStringLiteral("cash"));
      QCOMPARE(r.tienNhan, doc_so_test_tron(cash));
      QCOMPARE(r.tienThoi, thoi);
      QVERIFY(r.inHoaDon);
    }
  }

  // The chips follow a fixed order, not the order in which the inputs were set. A room list that
  // is known but empty still brings its chip.
  void chipsFollowTheInputs() {
    VaoHopThanhToan v = vao(5);
    QCOMPARE(HopThanhToanState(v).chips().size(), 1);
    v.coChuyenKhoan = true;
    v.dsPhong = DsPhongDangO{true, QList<PhongDangO>{}, QDateTime::currentDateTime()};
    v.coTraTruoc = true;  // without a back-end client: no "Prepaid"
    v.chonKhachNo = khongChon;
    QStringList keys;
    for (const auto& [k, l] : HopThanhToanState(v).chips()) keys << k;
    QCOMPARE(keys, QStringList({"cash", "room_charge", "bank_transfer", "credit"}));
  }

  // A room charge needs a room before it can be confirmed; the typed amount plays no part. The
  // result then takes the exact share in the chosen currency, 20 × 4100 = 82,000 KHR, with no
  // change.
  void roomCharge() {
    VaoHopThanhToan v = vao(20, {"USD", "KHR"});
    const QDateTime luc(QDate(2025, 3, 5), QTime(10, 0));
    v.dsPhong = DsPhongDangO{true, QList<PhongDangO>{}, luc};
    HopThanhToanState s(v);
    s.chonCach("room_charge");
    QCOMPARE(s.tieuDe(), QStringLiteral("Pay by room charge"));
    QVERIFY(!s.duTien());
    // The age is in whole minutes, rounded down: 119 seconds is 1 and 120 is 2.
    QCOMPARE(s.tuoiPhong(luc.addSecs(119)), 1);
    QCOMPARE(s.tuoiPhong(luc.addSecs(120)), 2);
    s.chonTien("KHR");
    s.chonPhong(PhongDangO{7, "ST-7", "101", "Ana"});
    QCOMPARE(s.tieuDe(), QStringLiteral("Pay by room charge — Room 101"));
    const KetQuaTra r = *s.ketQua(false);
    QCOMPARE(r.cach, QStringLiteral("room_charge"));
    QCOMPARE(r.tienTe, QStringLiteral("KHR"));
    QCOMPARE(r.tienNhan, 82000.0);
    QCOMPARE(r.tienThoi, 0.0);
    QCOMPARE(r.phong->stayId, 7);
  }

  // Credit can be confirmed only with a debtor. Cancelling the picker changes nothing, whether or
  // not a debtor was chosen before, and the result has 0 received because no money is taken.
  void creditNeedsADebtor() {
    VaoHopThanhToan v = vao(9);
    v.ghiNoNgay = true;
    v.chonKhachNo = khongChon;
    HopThanhToanState s(v);
    QCOMPARE(s.cach, QStringLiteral("credit"));
    QVERIFY(!s.duTien());
    s.nhanKhachNo(std::nullopt);  // the picker cancelled: still on credit, still disabled
    QVERIFY(!s.duTien());
    s.nhanKhachNo(KhachNo{"C9", "Bao"});
    s.nhanKhachNo(std::nullopt);  // cancelled again: the debtor stays
    const KetQuaTra r = *s.ketQua(false);
    QCOMPARE(r.cach, QStringLiteral("credit"));
    QCOMPARE(r.tienNhan, 0.0);
    QCOMPARE(r.khachNo, std::optional<KhachNo>(KhachNo{"C9", "Bao"}));
    // A debtor chosen: the chip opens no picker; without one it does.
    QVERIFY(!s.chonCach("credit"));
    HopThanhToanState t(v);
    t.chonCach("cash");
    // chonCach returns true when the caller has to open the picker. This second state went to cash
    // and back with no debtor chosen, so it asks for one.
    QVERIFY(t.chonCach("credit"));
    // ghiNoNgay without a picker opens on cash.
    v.chonKhachNo = {};
    QCOMPARE(HopThanhToanState(v).cach, QStringLiteral("cash"));
  }

 private:
  // The received amount is expected at four decimals, so the typed text is rounded the same way
  // before the comparison.
  static double doc_so_test_tron(const QString& s) { return std::round(s.toDouble() * 10000) / 10000; }
};
VP_TEST(HopThanhToanStateTest)

#include "hop_thanh_toan_state_test.moc"
