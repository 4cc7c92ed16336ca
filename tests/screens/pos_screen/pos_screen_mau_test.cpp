// The sales screen's template entries: "Design invoice template" stores what the designer hands
// back (and says so), a document that cannot be stored shows "Not saved" with the reason, and
// the printer settings entry asks for its permission.
#include <QLineEdit>
#include <QTest>

#include "api/api_client.h"
#include "api/pos_api.h"
#include "await_task.h"
#include "db_fixture.h"
#include "may_in_gia.h"
#include "phien_thu.h"
#include "pos_screen_thu.h"
#include "print/mau_hoa_don.h"
#include "screens/kit/khung_man_hinh.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/mau_hoa_don/thiet_ke_hoa_don.h"
#include "screens/mau_hoa_don/trinh_sua_mau_hoa_don.h"
#include "screens_fixture.h"
#include "sync/cau_hinh_quan.h"
#include "test_registry.h"

namespace {

// A signed-in cashier over a store file of its own, with the store configuration sync (its pushes
// go nowhere and stay marked).
struct QuanMau : PhienThu {
  ApiClient client{[] {}, [] { return std::optional<QString>(); }};
  PosApi api{client};
  QuanMau()
      : PhienThu(R"({"user_id":42,"business_id":3,"location_id":77,"franchise_id":5,"pos_no":2,)"
                 R"("ten_nhan_vien":"Cam Cashier","vai_tro_pos":"thu_ngan"})") {
    app::setCauHinh(std::make_shared<CauHinhQuan>(api, db));
    awaitTask(db->setSetting("-", "-"));  // the tables exist
  }
  ~QuanMau() { app::setCauHinh(nullptr); }
  QString get(const QString& key) { return awaitTask(db->getSetting(key)).value_or("<none>"); }
};

struct ManMau {
  QWidget win;
  PosScreen* screen;
  ManMau() {
    screen = new PosScreen(&win);
    screen->resize(1280, 800);
    vpCuaSo(win);
    vpChoManHinhBan(screen);
  }
};

// Opens the designer from the settings menu, renames the store on the bill template and saves.
QCoro::Task<> luuTuThietKe(PosScreenThu& t, QWidget& win) {
  auto job = t.onSetting("invoice_template");
  mau_hoa_don::ThietKeHoaDon* page = nullptr;
  for (int i = 0; i < 200 && !(page = win.findChild<mau_hoa_don::ThietKeHoaDon*>()); ++i) QTest::qWait(10);
  if (!page) throw std::runtime_error("no designer");
  page->trangThai().mau().tim("store")->chu = "Pho 24";
  page->trangThai().mau().cheDo = "chu";
  page->trangThai().bep.dongCuoi = 6;
  page->luu();
  co_await job;
}

}  // namespace

class PosScreenMauTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { vpNapTaiNguyen(); }
  void cleanup() { vpDongHopMo(); }

  void designerResultIsStored() {
    QuanMau q;
    MayInGia printer;
    printer.noiDanhTinh();
    QVERIFY(printer.batDau());
    awaitTask(q.db->setSetting("printers.bill", QString(R"({"ip":"127.0.0.1","port":%1})").arg(printer.port())));
    ManMau m;
    PosScreenThu t(m.screen);
    QVERIFY(t.choSanSang());
    awaitTask(luuTuThietKe(t, m.win));
    QCOMPARE(MauHoaDon::tuJson(q.get("mau_hoa_don")).tim("store")->chu, QString("Pho 24"));
    MauHoaDon dung = MauHoaDon::tuJson(q.get("mau_hoa_don"));
    QCOMPARE(ThuVienMau::tuJson(q.get("mau_hd_ds"), dung).ds.size(), 1);
    QCOMPARE(MauHoaDon::tuJson(q.get("mau_phieu_bep"), true).dongCuoi, 6);
    QCOMPARE(q.get("logo_quan"), QString("<none>"));  // the logo did not change
    QCOMPARE(q.get("mau_hd_ds.ban"), QString("1"));   // marked for the next sync
    QCOMPARE(MauHoaDon::tuJson(t.mauHoaDon()).tim("store")->chu, QString("Pho 24"));
    QCOMPARE(MauHoaDon::tuJson(t.mauPhieuBep(), true).dongCuoi, 6);
    QCOMPARE(t.tinNhan(), QString("Invoice template saved (K80)"));
    // The next bill prints with it.
    t.capNhat([&] {
      t.cac().cua(1).openedAt = QDateTime::currentDateTime();
      t.cac().cua(1).lines = {CartLine("1", "11", "Tea", 2, 2.5)};
      t.banHienTai() = 1;
    });
    awaitTask(t.printBill());
    QTRY_VERIFY(printer.dong().contains("[cut]"));
    QVERIFY2(printer.dong().join('\n').contains("Pho 24"), qPrintable(printer.dong().join('\n')));
  }

  // The printer settings and the designer get the current table's bill as one document: its
  // lines with its totals; a table without lines gives the sample bill.
  void testBillOfTheCurrentTable() {
    QuanMau q;
    ManMau m;
    PosScreenThu t(m.screen);
    QVERIFY(t.choSanSang());
    t.capNhat([&] { t.banHienTai() = 2; });
    QVERIFY(!t.vaoCaiDatMayIn().giaTri.coDon());
    QCOMPARE(t.vaoCaiDatMayIn().giaTri.monIn(), mau_hoa_don::monMau());
    t.capNhat([&] {
      t.cac().cua(2).openedAt = QDateTime::currentDateTime();
      t.cac().cua(2).lines = {CartLine("1", "11", "Pho bo", 1, 35000)};
    });
    const HoaDonThu hd = t.vaoCaiDatMayIn().giaTri;
    QVERIFY(hd.coDon());
    QCOMPARE(hd.monIn(), (QList<MonHoaDon>{{35000, 1, "Pho bo"}}));
    QVERIFY2(hd.giaTriIn().gia("grand_total").startsWith("35000.00"), qPrintable(hd.giaTriIn().gia("grand_total")));
    QCOMPARE(hd.giaTriIn().gia("pay_amount"), QString());
  }

  void aDocumentThatCannotBeStoredIsReported() {
    QuanMau q;
    dbt::exec(q.file, {"CREATE TRIGGER day_du BEFORE INSERT ON app_settings WHEN NEW.key = 'mau_hd_ds' "
                       "BEGIN SELECT RAISE(ABORT, 'disk is full'); END"});
    ManMau m;
    PosScreenThu t(m.screen);
    QVERIFY(t.choSanSang());
    awaitTask(luuTuThietKe(t, m.win));
    QCOMPARE(t.tinNhan(), QString("Not saved: disk is full"));
    // What was stored before the failure stays; nothing after it is stored.
    QCOMPARE(MauHoaDon::tuJson(q.get("mau_hoa_don")).tim("store")->chu, QString("Pho 24"));
    QCOMPARE(q.get("mau_hd_ds"), QString("<none>"));
    QCOMPARE(q.get("mau_phieu_bep"), QString("<none>"));
  }

  void printerSettingsNeedTheirPermission() {
    QuanMau q;
    awaitTask(q.session->luuQuyen({QStringLiteral("statistics")}));
    ManMau m;
    PosScreenThu t(m.screen);
    auto job = t.openPrinterSetting();
    QTRY_VERIFY(m.win.findChild<QWidget*>("hopThongTin"));
    vpDongHopMo();
    awaitTask(std::move(job));
    awaitTask(q.session->luuQuyen({}));
    // Allowed: the printer settings page opens over the window; "Close" ends it.
    auto open = t.openPrinterSetting();
    QWidget* page = nullptr;
    QTRY_VERIFY((page = m.win.findChild<QWidget*>("vpKhungMayIn")));
    QVERIFY(!m.win.findChild<QWidget*>("hopThongTin"));
    auto* khung = qobject_cast<KhungManHinh*>(page);
    QVERIFY(khung);
    khung->dong();
    awaitTask(std::move(open));
    // What the printer settings get: the library with the template in use, the kitchen template.
    const luu_mau::VaoCaiDatMayIn v = t.vaoCaiDatMayIn();
    QCOMPARE(v.thuVien.ds.size(), 1);
    QCOMPARE(v.mauBep.loai, QString("bep"));
    QVERIFY(v.luuThuVien && v.inThuMau && v.luuMauBep);
    QVERIFY(v.giaTri.giaTri.co("date"));
  }
};
VP_TEST(PosScreenMauTest)
#include "pos_screen_mau_test.moc"
