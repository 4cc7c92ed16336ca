// The return slip: 42 or 32 columns by the store's paper, aligned lines that end at the last
// column, names and the reason cut to fit, the refund with its base currency, the store line of
// the template or the signed-in store's name, and the bytes a printer receives.
#include <QTest>

#include "may_in_gia.h"
#include "ngon_ngu_thu.h"
#include "print/phieu_tra.h"
#include "services/ty_gia.h"
#include "test_registry.h"

namespace {

Json ketQua(const QString& ten, const QString& lyDo) {
  return Json{{"so", "TH260301-001"}, {"goc", "HD260301-03"}, {"ngay", "2026-03-01 10:20"}, {"tien", 5},
              {"hoan_tien", "bank_transfer"}, {"ly_do", lyDo.toStdString()},
              {"dong", Json::array({{{"ten", ten.toStdString()}, {"sl", 1.5}, {"gia", 2000}}, {{"ten", "Tea"}, {"sl", 1}, {"gia", 2}}})}};
}

}  // namespace

class PhieuTraTest : public QObject {
  Q_OBJECT
 private slots:
  void cleanup() { TyGia::veMacDinh(); }

  void widthsAndCuts_data() {
    QTest::addColumn<QString>("sellPaper");
    QTest::addColumn<int>("w");
    QTest::newRow("58mm") << "58mm" << 32;
    QTest::newRow("80mm") << "80mm" << 42;
    QTest::newRow("not set") << "" << 42;
  }
  void widthsAndCuts() {
    QFETCH(QString, sellPaper);
    QFETCH(int, w);
    TyGia::goc = QStringLiteral("VND");
    const CaiDatQuan caiDat = CaiDatQuan::tuJson(sellPaper.isEmpty() ? QString("{}") : QString(R"({"sell_paper":"%1"})").arg(sellPaper));
    QCOMPARE(phieu_tra::rong(caiDat), w);
    const QString name = QStringLiteral("Grilled pork ribs, large!");  // 25 characters
    const QString reason = QString(40, QLatin1Char('r'));
    const QList<DongIn> l = phieu_tra::dong(ketQua(name, reason), w, "Riverside");
    QCOMPARE(l.size(), 14);
    QCOMPARE(l[0], (DongIn{"Riverside", true}));
    QCOMPARE(l[1], (DongIn{"PHIEU TRA HANG / RETURN", true}));
    // Every aligned line ends at column w.
    for (int i : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11}) QCOMPARE(l[i].chu.size(), w);
    QCOMPARE(l[2].chu, phieu_tra::canh("No:", "TH260301-001", w));
    QVERIFY(l[5].chu == QString(w, QLatin1Char('-')));
    // The name: cut to 20 at 32 columns, whole at 42.
    QVERIFY(l[6].chu.startsWith(name.left(w - 12) + QLatin1Char(' ')));
    // Amounts grouped, at the đồng's decimals.
    QVERIFY(l[6].chu.endsWith(QStringLiteral("1.5 x 2,000")));
    QCOMPARE(l[7].chu.endsWith(QStringLiteral("1 x 2")), true);
    QCOMPARE(l[9], (DongIn{phieu_tra::canh("REFUND:", "5 VND", w), true}));
    QCOMPARE(l[10].chu, phieu_tra::canh("Method:", "Bank transfer", w));  // by its shown name
    // A 40-character reason keeps its first w - 8.
    QCOMPARE(l[11].chu, "Reason:" + QString(1, QLatin1Char(' ')) + reason.left(w - 8));
    QCOMPARE(l[12].chu, QString());
    QCOMPARE(l[13].chu, QStringLiteral("Customer signature: ............"));
    QVERIFY(!l[13].dam && !l[10].dam);
  }

  // On a Vietnamese terminal the slip's fixed texts and the refund method print in Vietnamese.
  // A line's refund that its units' price does not give back at the currency's decimals (100,000
  // over three units) prints under it, so that the item lines add up to the refund; one that
  // does adds nothing.
  void aLineRefundThatDoesNotDivide() {
    TyGia::goc = QStringLiteral("VND");
    Json kq = ketQua("Noodles 5", "Cold");
    kq["tien"] = 125000;
    kq["dong"] = Json::array({{{"ten", "Noodles 5"}, {"sl", 3}, {"gia", 33333.3333}, {"tien", 100000}},
                              {{"ten", "Tea 1"}, {"sl", 1}, {"gia", 25000}, {"tien", 25000}}});
    const QList<DongIn> l = phieu_tra::dong(kq, 42, "Riverside");
    QCOMPARE(l.size(), 15);
    // Grouped, at the đồng.
    QCOMPARE(l[6].chu, phieu_tra::canh("Noodles 5", "3 x 33,333", 42));
    QCOMPARE(l[7].chu, phieu_tra::canh(QString(), "= 100,000", 42));
    QCOMPARE(l[8].chu, phieu_tra::canh("Tea 1", "1 x 25,000", 42));
    QCOMPARE(l[10], (DongIn{phieu_tra::canh("REFUND:", "125,000 VND", 42), true}));
  }

  void vietnameseSlip() {
    NgonNguThu vi;
    TyGia::goc = QStringLiteral("VND");
    const QList<DongIn> l = phieu_tra::dong(ketQua("Tea", "wrong"), 42, "Riverside");
    QCOMPARE(l.size(), 14);
    QCOMPARE(l[1], (DongIn{"PHIẾU TRẢ HÀNG", true}));
    QCOMPARE(l[2].chu, phieu_tra::canh("Số:", "TH260301-001", 42));
    QCOMPARE(l[3].chu, phieu_tra::canh("Hoá đơn:", "HD260301-03", 42));
    QCOMPARE(l[4].chu, phieu_tra::canh("Ngày:", "2026-03-01 10:20", 42));
    QCOMPARE(l[9], (DongIn{phieu_tra::canh("HOÀN TIỀN:", "5 VND", 42), true}));
    // A refund is printed at the đồng, never a fraction of one.
    Json k = ketQua("Tea", "wrong");
    k["tien"] = 25156.25;
    QCOMPARE(phieu_tra::dong(k, 42, "Riverside")[9], (DongIn{phieu_tra::canh("HOÀN TIỀN:", "25,156 VND", 42), true}));
    QCOMPARE(l[10].chu, phieu_tra::canh("Hình thức:", "Chuyển khoản", 42));
    QCOMPARE(l[11].chu, phieu_tra::canh("Lý do:", "wrong", 42));
    QCOMPARE(l[13].chu, QStringLiteral("Chữ ký khách: ............"));
  }

  void tooLongValuePushesPast() {
    QCOMPARE(phieu_tra::canh("No:", QString(40, 'x'), 32), "No: " + QString(40, 'x'));
  }

  // The store line's text, or the session's store when the template has none; the bytes: the
  // lines, the feed, a cut.
  void storeNameAndBytes() {
    TyGia::goc = QStringLiteral("USD");
    MauHoaDon mau = MauHoaDon::macDinh();
    mau.tim("store")->chu = QStringLiteral("Cafe on the River");
    QCOMPARE(phieu_tra::tenQuan(mau, "Q001"), QStringLiteral("Cafe on the River"));
    mau.dong.removeIf([](const DongMau& d) { return d.khoa == QLatin1String("store"); });
    QCOMPARE(phieu_tra::tenQuan(mau, "Q001 Riverside"), QStringLiteral("Q001 Riverside"));
    const QStringList printed =
        MayInGia::giaiMa(phieu_tra::bytes(ketQua("Tea", "Spilled"), CaiDatQuan::tuJson(QString(R"({"sell_paper":"58mm"})")), mau,
                                          "Q001 Riverside"));
    QVERIFY(printed.contains(QStringLiteral("Q001 Riverside")));
    QVERIFY(printed.contains(phieu_tra::canh("REFUND:", "5.00 USD", 32)));
    QCOMPARE(printed.last(), QStringLiteral("[cut]"));
    QVERIFY(!printed.join('\n').contains("[barcode]") && !printed.join('\n').contains("[QR]"));
  }
};
VP_TEST(PhieuTraTest)

#include "phieu_tra_test.moc"
