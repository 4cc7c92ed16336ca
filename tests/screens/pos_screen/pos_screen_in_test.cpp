// Bills printed from the sales screen on a fake printer on 127.0.0.1: a roll template prints on
// the store's paper, a page template keeps its own; the paid bill is recorded and its button
// falls back to idle as the provisional bill does.
#include <QScopeGuard>
#include <QTest>

#include "await_task.h"
#include "db_fixture.h"
#include "may_in_gia.h"
#include "phien_thu.h"
#include "pos_screen_thu.h"
#include "print/mau_hoa_don.h"
#include "screens_fixture.h"
#include "test_registry.h"

namespace {

// A signed-in cashier over a store file of its own whose bill printer is a fake one.
constexpr const char* kThuNgan =
    R"({"user_id":42,"business_id":3,"location_id":77,"franchise_id":5,"pos_no":2,"ten_nhan_vien":"Cam Cashier","vai_tro_pos":"thu_ngan"})";

struct QuayIn : PhienThu {
  MayInGia may;
  QuayIn(const QString& caiDat, const std::optional<QString>& mau, const char* phien = kThuNgan) : PhienThu(phien) {
    may.noiDanhTinh();
    may.batDau();
    awaitTask(db->setSetting("printers.bill", QString(R"({"ip":"127.0.0.1","port":%1})").arg(may.port())));
    awaitTask(db->setSetting("cai_dat_quan", caiDat));
    if (mau) awaitTask(db->setSetting("mau_hoa_don", *mau));
  }
  qint64 soBanGhi(const QString& action) const {
    return dbt::num(file, "SELECT COUNT(*) FROM sync_queue WHERE json_extract(payload, '$.action') = '" + action + "'");
  }
};

struct ManHinhIn {
  QWidget win;
  PosScreen* screen;
  ManHinhIn() {
    screen = new PosScreen(&win);
    screen->resize(1280, 800);
    vpCuaSo(win);
    vpChoManHinhBan(screen);
  }
};

// A template of the given paper in text mode (its rules show the width in characters).
QString mauChuIn(const QString& kho) {
  MauHoaDon m = MauHoaDon::macDinh();
  m.cheDo = QStringLiteral("chu");
  m.khoGiay = kho;
  return m.sangJson();
}

// Table 1 open with one line, current.
void moBanIn(PosScreenThu& t) {
  t.capNhat([&] {
    t.cac().cua(1).openedAt = QDateTime::currentDateTime();
    t.cac().cua(1).code = QStringLiteral("DH.260917.5.2.00001");
    t.cac().cua(1).lines = {CartLine("1", "11", "Tea", 2, 2.5)};
    t.banHienTai() = 1;
  });
}

}  // namespace

class PosScreenInTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { vpNapTaiNguyen(); }
  void cleanup() { vpDongHopMo(); }

  // "sell_paper" decides the roll of a roll template, the built-in one included; a page
  // template keeps A4 (and so asks for a Windows printer).
  void billOnTheStoresPaper_data() {
    QTest::addColumn<QString>("caiDat");
    QTest::addColumn<QString>("kho");   // the stored template's paper; empty: none stored (graphic)
    QTest::addColumn<int>("cot");       // characters of a text bill's rule; dots of a graphic one
    QTest::addColumn<QString>("loi");   // the message of a bill that does not print
    QTest::newRow("58 mm store, 80 mm template") << R"({"sell_paper":"58mm"})" << "K80" << 32 << "";
    QTest::newRow("80 mm store, 58 mm template") << R"({"sell_paper":"80mm"})" << "K58" << 42 << "";
    QTest::newRow("store without sell_paper") << R"({"thanks_message":"Thank you"})" << "K58" << 42 << "";
    QTest::newRow("58 mm store, built-in template") << R"({"sell_paper":"58"})" << "" << 384 << "";
    QTest::newRow("80 mm store, built-in template") << R"({"sell_paper":"80mm"})" << "" << 576 << "";
    QTest::newRow("58 mm store, A4 template") << R"({"sell_paper":"58mm"})" << "A4" << 0
                                             << "Bill printer error: A4/A5 prints through a Windows printer — open Printer Setting and choose \"Windows printer\"";
  }
  void billOnTheStoresPaper() {
    QFETCH(QString, caiDat);
    QFETCH(QString, kho);
    QFETCH(int, cot);
    QFETCH(QString, loi);
    QuayIn c(caiDat, kho.isEmpty() ? std::nullopt : std::optional<QString>(mauChuIn(kho)));
    ManHinhIn m;
    PosScreenThu t(m.screen);
    QVERIFY(t.choSanSang());
    QTRY_VERIFY(!t.caiDatQuan().rong());
    moBanIn(t);
    awaitTask(t.printBill());
    if (!loi.isEmpty()) {
      QCOMPARE(t.tinNhan(), loi);
      QVERIFY(c.may.duLieu().isEmpty());
      return;
    }
    QTRY_VERIFY(c.may.dong().contains("[cut]"));  // the whole job arrived
    if (kho.isEmpty()) {
      const QList<QImage> anh = MayInGia::anhRaster(c.may.duLieu());
      QVERIFY(!anh.isEmpty());
      QCOMPARE(anh[0].width(), cot);
      return;
    }
    const QString giay = c.may.dong().join('\n');
    QVERIFY2(giay.contains(QString(cot, '-')), qPrintable(giay));
    QVERIFY2(!giay.contains(QString(cot + 1, '-')), qPrintable(giay));
  }

  // The paid bill after a payment and the provisional bill alike: one "print_provisional"
  // record, the button ok for the table and back to idle a moment later.
  void paidBillLikeTheProvisional_data() {
    QTest::addColumn<bool>("daTra");
    QTest::newRow("provisional") << false;
    QTest::newRow("paid") << true;
  }
  void paidBillLikeTheProvisional() {
    QFETCH(bool, daTra);
    PosScreenThu::macDinh().nutVe = 1000;
    const auto lai = qScopeGuard([] { PosScreenThu::macDinh().nutVe = 2000; });
    QuayIn c(R"({"sell_paper":"80mm"})", mauChuIn("K80"));
    ManHinhIn m;
    PosScreenThu t(m.screen);
    QVERIFY(t.choSanSang());
    moBanIn(t);
    if (daTra) {
      BillSauThu bill;
      bill.ban.soBan = 1;
      bill.ban.vao.lines = t.cac().cua(1).lines;
      bill.ban.code = t.cac().cua(1).code;
      bill.soHoaDon = QStringLiteral("BL.260917.5.2.00007");
      t.capNhat([&] { t.cac().cua(1) = DonBan{}; });  // cleared by the checkout
      awaitTask(t.printBillSauThu(bill));
    } else {
      awaitTask(t.printBill());
    }
    QCOMPARE(t.ttBill(), PrintBtnState::ok);
    QCOMPARE(t.banTtBill(), std::optional<qint64>(1));
    QTRY_VERIFY(c.may.dong().contains("[cut]"));
    QTRY_COMPARE(c.soBanGhi("print_provisional"), 1);
    QCOMPARE(dbt::str(c.file, "SELECT json_extract(payload, '$.order_code') FROM sync_queue "
                              "WHERE json_extract(payload, '$.action') = 'print_provisional'"),
             QStringLiteral("DH.260917.5.2.00001"));
    QTRY_COMPARE(t.ttBill(), PrintBtnState::idle);
  }

  // A unit tapped and a unit removed while the provisional bill prints stay as they are after
  // it; each line's billQty is what the bill showed, and only the timed line takes the units
  // the bill brought up to now.
  void linesChangedDuringThePrintKeepTheirChange() {
    QuayIn c(R"({"sell_paper":"80mm"})", mauChuIn("K80"));
    c.may.kichBan.treMs = 250;  // every answer comes late: the print takes a while
    ManHinhIn m;
    PosScreenThu t(m.screen);
    QVERIFY(t.choSanSang());
    QVERIFY(!t.caiDatQuan().rong());  // the stored text template is in force
    const QDateTime start = QDateTime::currentDateTime().addSecs(-95 * 60);
    t.capNhat([&] {
      DonBan& d = t.cac().cua(1);
      d.openedAt = QDateTime::currentDateTime();
      d.code = QStringLiteral("DH.260917.5.2.00001");
      d.lines = {CartLine("1", "11", "Tea", 2, 2.5, {.uid = "tea"}), CartLine("2", "12", "Cake", 3, 4.0, {.uid = "cake"}),
                 CartLine("9", "", "Pool table", 1, 60.0, {.uid = "pool", .gioBatDau = start, .luatGio = LuatGio{}})};
      t.banHienTai() = 1;
    });
    auto job = t.printBill();
    QTRY_COMPARE(t.ttBill(), PrintBtnState::printing);
    t.capNhat([&] {
      QList<CartLine>& l = t.cac().cua(1).lines;
      l[0].qty = 3;  // one more tea tapped
      l[1].qty = 2;  // one cake removed
    });
    awaitTask(std::move(job));
    QCOMPARE(t.ttBill(), PrintBtnState::ok);
    const QList<CartLine>& l = t.cac().cua(1).lines;
    QCOMPARE(l.size(), 3);
    QCOMPARE(l[0].qty, 3);
    QCOMPARE(l[0].billQty, 2);
    QCOMPARE(l[1].qty, 2);
    QCOMPARE(l[1].billQty, 3);
    QCOMPARE(l[2].qty, LuatGio{}.soDonVi(95));
    QCOMPARE(l[2].billQty, l[2].qty);
    QTRY_VERIFY(c.may.dong().join(QLatin1Char(0x0a)).contains("Tea"));
  }

  // A bill names the staff member as the session does, also when the name holds letters the
  // kitchen tickets would print under the login name instead.
  void billNamesTheStaffMember_data() {
    QTest::addColumn<bool>("daTra");
    QTest::newRow("provisional") << false;
    QTest::newRow("paid") << true;
  }
  void billNamesTheStaffMember() {
    QFETCH(bool, daTra);
    QuayIn c(R"({"sell_paper":"80mm"})", mauChuIn("K80"),
             R"({"user_id":42,"business_id":3,"location_id":77,"franchise_id":5,"pos_no":2,"ten_nhan_vien":"Cẩm Thu","ten_dang_nhap":"camthu","vai_tro_pos":"thu_ngan"})");
    QCOMPARE(c.session->nhanVienInDuoc(), QString("camthu"));
    ManHinhIn m;
    PosScreenThu t(m.screen);
    QTRY_VERIFY(!t.dangTaiMon());
    QTRY_VERIFY(!t.caiDatQuan().rong());  // the stored text template is in force
    moBanIn(t);
    QCOMPARE(t.hoaDonThuBan().giaTri.gia("staff"), QString("Cẩm Thu"));  // the designer's test bill
    if (daTra) {
      BillSauThu bill;
      bill.ban.soBan = 1;
      bill.ban.vao.lines = t.cac().cua(1).lines;
      bill.ban.code = t.cac().cua(1).code;
      bill.soHoaDon = QStringLiteral("BL.260917.5.2.00008");
      awaitTask(t.printBillSauThu(bill));
    } else {
      awaitTask(t.printBill());
    }
    QTRY_VERIFY(c.may.dong().contains("[cut]"));
    const QString giay = c.may.dong().join('\n');
    QVERIFY2(giay.contains("Cam Thu"), qPrintable(giay));
    QVERIFY2(!giay.contains("camthu"), qPrintable(giay));
  }
};

VP_TEST(PosScreenInTest)
#include "pos_screen_in_test.moc"
