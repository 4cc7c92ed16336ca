// Equal shares, the deposit against the bill, and the extra values and lines of the paid bill.
#include <QRandomGenerator>
#include <QTest>

#include "base/money.h"
#include "payment/thanh_toan.h"
#include "print/thu_tren_bill.h"
#include "services/ty_gia.h"
#include "test_registry.h"

class ThanhToanTest : public QObject {
  Q_OBJECT
 private slots:
  // Shares in the smallest unit of the base currency: cents of a dollar, whole đồng (115,000
  // among three printed 38,333 each).
  void equalShares_data() {
    QTest::addColumn<QString>("goc");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("amount");
    QTest::addColumn<QList<double>>("shares");
    QTest::newRow("100 / 3") << "USD" << 3 << 100.0 << QList<double>{33.34, 33.33, 33.33};
    QTest::newRow("0.01 / 3") << "USD" << 3 << 0.01 << QList<double>{0.01, 0, 0};
    QTest::newRow("count 0 is 1") << "USD" << 0 << 12.5 << QList<double>{12.5};
    QTest::newRow("sub-cent rest on the last") << "USD" << 2 << 10.0051 << QList<double>{5.01, 4.9951};
    QTest::newRow("negative") << "USD" << 2 << -0.03 << QList<double>{-0.01, -0.02};
    QTest::newRow("115,000 đồng / 3") << "VND" << 3 << 115000.0 << QList<double>{38334, 38333, 38333};
    QTest::newRow("2 đồng / 3") << "VND" << 3 << 2.0 << QList<double>{1, 1, 0};
  }
  void equalShares() {
    QFETCH(QString, goc);
    QFETCH(int, count);
    QFETCH(double, amount);
    QFETCH(QList<double>, shares);
    TyGia::goc = goc;
    const QList<double> got = thanh_toan::chiaDeuTien(count, amount);
    TyGia::veMacDinh();
    QCOMPARE(got, shares);
  }

  void sharesAlwaysSumToTheBill() {
    QRandomGenerator rng(20);
    for (int i = 0; i < 2000; ++i) {
      const int count = 1 + int(rng.bounded(20));
      const double amount = lamTron4(double(rng.bounded(10'000'000)) / 10000.0);
      const QList<double> shares = thanh_toan::chiaDeuTien(count, amount);
      QCOMPARE(shares.size(), qsizetype(count));
      double sum = 0;
      for (const double s : shares) sum += s;
      QVERIFY2(lamTron4(sum - amount) == 0, qPrintable(QString::number(amount, 'g', 17)));
    }
  }

  void deposit_data() {
    QTest::addColumn<double>("total");
    QTest::addColumn<std::optional<double>>("deposit");
    QTest::addColumn<double>("used");
    QTest::addColumn<double>("change");
    QTest::addColumn<double>("rest");
    QTest::addColumn<bool>("whole");  // the deposit pays the whole bill
    QTest::newRow("none") << 50.0 << std::optional<double>() << 0.0 << 0.0 << 50.0 << false;
    QTest::newRow("equal") << 50.0 << std::optional<double>(50) << 50.0 << 0.0 << 0.0 << true;
    QTest::newRow("above") << 50.0 << std::optional<double>(60) << 50.0 << 10.0 << 0.0 << true;
    QTest::newRow("below") << 100.0 << std::optional<double>(30) << 30.0 << 0.0 << 70.0 << false;
    // A bill of 0 is paid by a deposit only when there is one.
    QTest::newRow("free, none") << 0.0 << std::optional<double>() << 0.0 << 0.0 << 0.0 << false;
    QTest::newRow("free, deposit") << 0.0 << std::optional<double>(40) << 0.0 << 40.0 << 0.0 << true;
  }
  void deposit() {
    QFETCH(double, total);
    QFETCH(std::optional<double>, deposit);
    QFETCH(double, used);
    QFETCH(double, change);
    QFETCH(double, rest);
    QFETCH(bool, whole);
    const thanh_toan::PhanCoc p = thanh_toan::apCoc(total, deposit);
    QCOMPARE(p.dung, used);
    QCOMPARE(p.thoi, change);
    QCOMPARE(p.conLai, rest);
    QCOMPARE(p.duTra(), whole);
  }

  // The credit slip in the base currency, grouped and at its decimals ("Amount owed: 120000.00"
  // was printed for 120,000 đồng).
  void creditSlipNamesTheBaseCurrency() {
    QVERIFY(TyGia::tuApi(Json::parse(R"({"base":"VND","currencies":[{"code":"VND","decimals":0}],"rates":[]})")));
    const QList<KetQuaTra> kq{KetQuaTra{.cach = "credit", .tienTe = "VND", .khachNo = KhachNo{"7", "Tran Khoa"}}};
    const ThuTrenBill no = thanh_toan::thuTrenBill(0, 0, kq, {125000}, 125000, 85000);
    QCOMPARE(thu_tren_bill::dong(no, "1,234.50"),
             QStringList({"ON CREDIT: Tran Khoa", "Amount owed: 125,000 VND", "Previous debt: 85,000 VND",
                          "TOTAL DEBT: 210,000 VND", "Signature: ...................."}));
    QVERIFY(thu_tren_bill::giaTri(no).ds().isEmpty());
    // Debt unknown: no previous or total debt; a deposit comes first. A template's separators.
    TyGia::veMacDinh();  // base USD
    QCOMPARE(thu_tren_bill::dong(thanh_toan::thuTrenBill(2000, 5, kq, {30}, 1030, std::nullopt), "1.234,50"),
             QStringList({"Deposit paid: 2.000,00", "Deposit change returned: 5,00", "ON CREDIT: Tran Khoa",
                          "Amount owed: 1.030,00 USD", "Signature: ...................."}));
  }

  // Each guest's line: the share in the base currency, the method by its shown name (never a
  // key such as "bank_transfer"), the share in the currency the guest paid in when another one,
  // then what the guest tendered and got back in that currency (never "cash VND" for a guest who
  // paid in dollars); every amount grouped at its currency's decimals.
  void splitLinesNameEachTender() {
    TyGia::veMacDinh();  // base USD
    const QList<KetQuaTra> usd{KetQuaTra{.cach = "cash", .tienTe = "USD", .tienNhan = 40, .tienThoi = 6.66},
                               KetQuaTra{.cach = "room_charge", .tienTe = "USD", .phong = PhongDangO{8, "ST-8", "204", ""}},
                               KetQuaTra{.cach = "prepaid", .tienTe = "USD", .truThe = KetQuaTruThe{.tienTru = 5}}};
    QCOMPARE(thu_tren_bill::dong(thanh_toan::thuTrenBill(0, 0, usd, {33.34, 33.33, 33.33}, 100, std::nullopt), "1,234.50"),
             QStringList({"SPLIT EQUALLY: 3 guests", "Guest 1/3: 33.34 USD · Cash", "  Tendered 40.00 USD · change 6.66 USD",
                          "Guest 2/3: 33.33 USD · Room ST-8", "Guest 3/3: 33.33 USD · Prepaid card"}));
    QVERIFY(TyGia::tuApi(Json::parse(R"({"base":"VND","rates":[{"from":"USD","to":"VND","rate":25400},{"from":"KHR","to":"VND","rate":6.2}]})")));
    const QList<KetQuaTra> vnd{KetQuaTra{.cach = "cash", .tienTe = "USD", .tienNhan = 2, .tienThoi = 0.69},
                               KetQuaTra{.cach = "cash", .tienTe = "KHR", .tienNhan = 6000, .tienThoi = 624},
                               KetQuaTra{.cach = "bank_transfer", .tienTe = "VND", .tienNhan = 33333}};
    const QList<double> phan = thanh_toan::chiaDeuTien(3, 100000);
    QCOMPARE(phan, (QList<double>{33334, 33333, 33333}));
    const QStringList lines = thu_tren_bill::dong(thanh_toan::thuTrenBill(0, 0, vnd, phan, 100000, std::nullopt), "1,234.50");
    QCOMPARE(lines, QStringList({"SPLIT EQUALLY: 3 guests", "Guest 1/3: 33,334 VND · Cash", "  = 1.31 USD",
                                 "  Tendered 2.00 USD · change 0.69 USD", "Guest 2/3: 33,333 VND · Cash", "  = 5,376 KHR",
                                 "  Tendered 6,000 KHR · change 624 KHR", "Guest 3/3: 33,333 VND · Bank transfer",
                                 "  Tendered 33,333 VND · change 0 VND"}));
    // Each line holds in the 42 columns of an 80 mm roll.
    for (const QString& l : lines) QVERIFY2(l.size() <= 42, qPrintable(l));
    TyGia::veMacDinh();
  }

  // One payer: the tender with its currency and the method named under it, the change; a
  // method without a tender (a transfer) still names itself and its amount; several payers or a
  // sale on credit have none.
  void paidValues() {
    TyGia::veMacDinh();
    const QList<KetQuaTra> kq{KetQuaTra{.cach = "cash", .tienTe = "USD", .tienNhan = 40, .tienThoi = 6.66},
                              KetQuaTra{.cach = "room_charge", .tienTe = "USD", .phong = PhongDangO{8, "ST-8", "204", ""}}};
    QVERIFY(thu_tren_bill::giaTri(thanh_toan::thuTrenBill(0, 0, kq, {20, 13.34}, 33.34, std::nullopt)).ds().isEmpty());
    QCOMPARE(thu_tren_bill::giaTri(thanh_toan::thuTrenBill(0, 0, {kq[0]}, {33.34}, 33.34, std::nullopt)),
             (GiaTriHoaDon{{"pay_amount", "40.00 USD\n(Cash)"}, {"change", "6.66 USD"}}));
    QCOMPARE(thu_tren_bill::giaTri(thanh_toan::thuTrenBill(0, 0, {KetQuaTra{.cach = "bank_transfer", .tienTe = "USD"}}, {12.5},
                                                           12.5, std::nullopt)),
             (GiaTriHoaDon{{"pay_amount", "12.50 USD\n(Bank transfer)"}}));
  }
};
VP_TEST(ThanhToanTest)
#include "thanh_toan_test.moc"
