// The sales screen's kitchen: a signed-in screen over a store file with two fake kitchen
// printers on 127.0.0.1 sends new lines once to each printer, shows the failure dialog when a
// printer is off (and "Told the kitchen" marks the lines sent), and prints a cancellation
// ticket after a removal.
#include <QFile>
#include <QTest>

#include "await_task.h"
#include "base/pref_store.h"
#include "db/app_db.h"
#include "kitchen/bep_ban.h"
#include "may_in_gia.h"
#include "pos_screen_thu.h"
#include "quan_bep_thu.h"
#include "print/printer_config.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens_fixture.h"
#include "services/session.h"
#include "services/toan_cuc.h"
#include "temp_app_data.h"
#include "test_registry.h"

namespace {

CartLine mon(const char* id, const char* cat, qint64 qty, qint64 sent = 0) {
  return CartLine(id, "", id, qty, 2.0, {.category = cat, .sentQty = sent, .uid = QString("u-") + id});
}

}  // namespace

class PosScreenBepTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { vpNapTaiNguyen(); }

  void kitchenFromTheScreen() {
    QuanBep q;
    QWidget win;
    auto* screen = new PosScreen(&win);
    screen->resize(1280, 800);
    QVERIFY(vpCuaSo(win));
    PosScreenThu t(screen);
    QVERIFY(t.choSanSang());
    // Ready: the text-mode kitchen template is in.
    QVERIFY(t.mauPhieuBep().has_value());
    // Table 12 lies in the second area of the layout that lists it: the first one names it.
    t.soDoBan().khu = {{"Hall", {3}}, {"Terrace", {12}}, {"Roof", {12}}};
    t.capNhat([&] {
      t.banHienTai() = 12;
      t.cac().cua(12).lines = {mon("soup", "Food", 2), mon("tea", "Drinks", 1)};
    });
    awaitTask(t.printKitchen());
    QCOMPARE(q.phieu(q.hot), 1);
    QCOMPARE(q.phieu(q.bar), 1);
    QVERIFY(q.hot.dong().join('\n').contains("Cam Cashier"));
    QVERIFY(q.hot.dong().join('\n').contains("Terrace - Table 12"));
    QCOMPARE(t.kitchTt(), PrintBtnState::ok);
    QVERIFY(t.cac().cua(t.banHienTai()).serving);
    // Bar is off: the dialog shows; "Told the kitchen", then OK, marks the tea sent.
    q.bar.dung();
    t.capNhat([&] { t.cac().cua(t.banHienTai()).lines.append(mon("beer", "Drinks", 2)); });
    auto press = t.printKitchen();
    QTRY_VERIFY(!mo_nhanh::hopDangMo(&win).isEmpty());
    QCOMPARE(t.kitchTt(), PrintBtnState::error);
    QCOMPARE(t.bep()->monBepLoi(t.banHienTai()).size(), 1);
    auto* told = mo_nhanh::hopDangMo(&win).last()->findChild<NutBam*>("Told the kitchen");
    QVERIFY(told);
    QTest::mouseClick(told, Qt::LeftButton);
    QTRY_VERIFY(!mo_nhanh::hopDangMo(&win).isEmpty() && mo_nhanh::hopDangMo(&win).last()->findChild<NutBam*>("OK"));
    QTest::mouseClick(mo_nhanh::hopDangMo(&win).last()->findChild<NutBam*>("OK"), Qt::LeftButton);
    awaitTask(std::move(press));
    QCOMPARE(t.cac().cua(t.banHienTai()).lines.last().sentQty, 2);
    QVERIFY(t.bep()->monBepLoi(t.banHienTai()).isEmpty());
    // A removal of a sent unit: its cancellation ticket follows.
    t.bep()->thoiGian.huy = 50;
    t.baoHuyBep(t.banHienTai(), t.cac().cua(t.banHienTai()).lines[0], 1);
    QTRY_COMPARE(q.phieu(q.hot), 2);
    QVERIFY(q.hot.dong().join('\n').contains("-1 x soup"));
  }
};
VP_TEST(PosScreenBepTest)

#include "pos_screen_bep_test.moc"
