// The session's figures: one order per invoice whatever its payers, the prepaid and deposit
// parts, the transfer as what is left, the net deposits, and the drawer reconciliation.
#include <QFloat16>
#include <QTest>

#include "payment/so_lieu_ca.h"
#include "test_registry.h"

namespace {
Json jCa(const char* text) { return *doc_json::phanTich(std::string_view(text)); }
}  // namespace

class SoLieuCaTest : public QObject {
  Q_OBJECT
 private slots:
  void emptySession() {
    const SoLieuCa s = SoLieuCa::tinh({}, {});
    QCOMPARE(s.soDon, 0);
    QCOMPARE(s.doanhThu, 0.0);
    QCOMPARE(s.demBanDau(), 0.0);
    QCOMPARE(so_lieu_ca::chenhLech(s.chenhLech(0, s.demBanDau())), QString("+0.00"));
  }

  void figuresByMethod() {
    const QList<Json> hd = {
        // One invoice split between a cash and a transfer payer: one order, extras once.
        jCa(R"({"code":"A1","total":30,"method":"cash","surcharge":2,"reduction":1.5,"vat":3})"),
        jCa(R"({"code":"A1","total":20,"method":"bank_transfer","surcharge":0,"reduction":0,"vat":0})"),
        // A prepaid card paid 30 of 50.
        jCa(R"({"code":"A2","total":50,"method":"prepaid","prepaid":30,"surcharge":0,"reduction":0,"vat":0})"),
        // Room, credit, and a bill paid partly from a deposit.
        jCa(R"({"code":"A3","total":12.5,"method":"room_charge"})"),
        jCa(R"({"code":"A4","total":8,"method":"credit"})"),
        jCa(R"({"code":"A5","total":10,"method":"cash"})"),
        jCa(R"({"code":"A5","total":5,"method":"deposit","surcharge":0})"),
        // A method the figures do not know counts as transfer; a missing total counts 0.
        jCa(R"({"code":"A6","total":"4.25","method":"vietqr_other"})"),
        jCa(R"({"code":"A6","method":"cash"})"),
    };
    const SoLieuCa s = SoLieuCa::tinh(hd, {{"cash", 40}, {"cash", -25}, {"bank_transfer", 10}});
    QCOMPARE(s.soDon, 6);
    QCOMPARE(s.doanhThu, 139.75);
    QCOMPARE(s.tienMat, 60.0);  // 30 + (50 - 30) + 10
    QCOMPARE(s.theTraTruoc, 30.0);
    QCOMPARE(s.tinhPhong, 12.5);
    QCOMPARE(s.ghiNo, 8.0);
    QCOMPARE(s.truCoc, 5.0);
    QCOMPARE(s.chuyenKhoan, 24.25);  // 20 + 4.25
    QCOMPARE(s.phuThu, 2.0);
    QCOMPARE(s.giamGia, 1.5);
    QCOMPARE(s.vat, 3.0);
    QCOMPARE(s.cocTienMat, 15.0);
    QCOMPARE(s.cocChuyenKhoan, 10.0);
    // Deposits in cash raise the counted start and the expected cash.
    QCOMPARE(s.demBanDau(), 75.0);
    QCOMPARE(s.duKien(0), 75.0);
    QCOMPARE(s.chenhLech(0, s.demBanDau()), 0.0);
  }

  void reconciliation_data() {
    QTest::addColumn<QString>("float_");
    QTest::addColumn<QString>("counted");
    QTest::addColumn<QString>("diff");
    QTest::newRow("float 100, nothing else") << "100" << "0" << "-100.00";
    QTest::newRow("counted raised with it") << "100" << "100" << "+0.00";
    QTest::newRow("more in the drawer") << "0" << "12.345" << "+12.35";
    QTest::newRow("not a number counts 0") << "abc" << "1,5" << "+0.00";
    QTest::newRow("blanks around") << " 20 " << "5" << "-15.00";
  }
  void reconciliation() {
    QFETCH(QString, float_);
    QFETCH(QString, counted);
    QFETCH(QString, diff);
    const SoLieuCa s = SoLieuCa::tinh({}, {});
    QCOMPARE(so_lieu_ca::chenhLech(s.chenhLech(so_lieu_ca::docSo(float_), so_lieu_ca::docSo(counted))), diff);
  }

  void orderOfEntriesDoesNotMatter() {
    QList<Json> hd;
    for (int i = 0; i < 10; ++i) hd << Json{{"code", "X" + std::to_string(i)}, {"total", 0.1}, {"method", "cash"}};
    const SoLieuCa a = SoLieuCa::tinh(hd, {});
    std::reverse(hd.begin(), hd.end());
    const SoLieuCa b = SoLieuCa::tinh(hd, {});
    QCOMPARE(a.tienMat, 1.0);
    QCOMPARE(b.tienMat, a.tienMat);
    QCOMPARE(a.chuyenKhoan, 0.0);
  }

  // A typed amount of the shift: bounded where it is read, and never a value the rounding
  // cannot take.
  void typedAmounts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("tien");
    QTest::addColumn<bool>("quaLon");
    QTest::newRow("plain") << "100.125" << 100.125 << false;
    QTest::newRow("blanks and sign") << " +20 " << 20.0 << false;
    QTest::newRow("negative") << "-5" << -5.0 << false;
    QTest::newRow("point first") << ".5" << 0.5 << false;
    QTest::newRow("empty") << "" << 0.0 << false;
    QTest::newRow("a word") << "abc" << 0.0 << false;
    QTest::newRow("nan") << "nan" << 0.0 << false;
    QTest::newRow("inf") << "inf" << 0.0 << false;
    QTest::newRow("-inf") << "-inf" << 0.0 << false;
    QTest::newRow("comma") << "1,5" << 0.0 << false;
    QTest::newRow("at the bound") << "999999999999" << 999999999999.0 << false;
    QTest::newRow("one above") << "1000000000000" << 0.0 << true;
    QTest::newRow("16 digits") << "1234567890123456" << 0.0 << true;
    QTest::newRow("20 digits") << "12345678901234567890" << 0.0 << true;
    QTest::newRow("negative beyond") << "-1e13" << 0.0 << true;
    QTest::newRow("beyond a double") << "1e400" << 0.0 << true;
    QTest::newRow("400 digits") << QString(400, QLatin1Char('9')) << 0.0 << true;
    QTest::newRow("tiny") << "1e-400" << 0.0 << false;
    QTest::newRow("huge exponent") << "1e99999999999999999999" << 0.0 << true;
    QTest::newRow("other digits") << QString::fromUtf8("١٢") << 0.0 << false;
  }
  void typedAmounts() {
    QFETCH(QString, text);
    QFETCH(double, tien);
    QFETCH(bool, quaLon);
    const so_lieu_ca::TienNhap n = so_lieu_ca::docTien(text);
    QCOMPARE(n.quaLon, quaLon);
    QCOMPARE(n.tien, tien);
    // What is taken can be rounded and reconciled.
    const SoLieuCa s = SoLieuCa::tinh({}, {});
    QCOMPARE(s.chenhLech(n.tien, n.tien), 0.0);
  }

  // The shift kept on disk reads back as written; unreadable lines are skipped; an ended one
  // (empty) is none.
  void keptShiftReadsBack() {
    so_lieu_ca::CaDaLuu ca;
    ca.nv = 42;
    ca.batDau = 1'700'000'000'000;
    ca.moCa = true;
    ca.tienDauCa = 100.5;
    const QList<Json> hd{Json{{"code", "A1"}, {"total", 30}, {"method", "cash"}}, Json{{"code", "A2"}, {"total", 5}, {"method", "card"}}};
    const QString lines = QString::fromStdString(so_lieu_ca::dongHoaDon(hd)) + "{torn";
    const std::optional<so_lieu_ca::CaDaLuu> r =
        so_lieu_ca::docCa(so_lieu_ca::ghiPhien(ca), lines, so_lieu_ca::ghiCoc({{"cash", 40}, {"bank_transfer", -5}}));
    QVERIFY(r);
    QCOMPARE(r->nv, std::optional<qint64>(42));
    QCOMPARE(r->batDau, ca.batDau);
    QVERIFY(r->moCa);
    QCOMPARE(r->tienDauCa, 100.5);
    QCOMPARE(r->hoaDon, hd);
    QCOMPARE(r->coc.size(), 2);
    QCOMPARE(r->coc[1].cach, QString("bank_transfer"));
    QCOMPARE(r->coc[1].tien, -5.0);
    QVERIFY(!so_lieu_ca::docCa(QString(), lines, std::nullopt));
    QVERIFY(!so_lieu_ca::docCa(std::nullopt, std::nullopt, std::nullopt));
  }
};

VP_TEST(SoLieuCaTest)
#include "so_lieu_ca_test.moc"
