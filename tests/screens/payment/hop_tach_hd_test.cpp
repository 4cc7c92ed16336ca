// Splitting a bill and the invoice rules from the sales screen: the equal split through its
// dialogs, the split by items to a free table, and the rules dialog with its customer action.
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "base/chay_nen.h"
#include "base/pref_store.h"
#include "db/app_db.h"
#include "db_fixture.h"
#include "man_hinh_ban_dev_test.h"
#include "nen_thu.h"
#include "lan/cong_quan.h"
#include "pos_screen_thu.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/payment/hop_thanh_toan.h"
#include "screens_fixture.h"
#include "services/session.h"
#include "services/toan_cuc.h"
#include "services/ty_gia.h"
#include "sync/sync_service.h"
#include "temp_app_data.h"
#include "test_registry.h"

namespace {

// The topmost open dialog box of the window with that object name, or null.
QWidget* hop(QWidget* win, const QString& name) {
  for (QWidget* w : mo_nhanh::hopDangMo(win)) {
    if (w->objectName() == name) return w;
    if (auto* c = w->findChild<QWidget*>(name)) return c;
  }
  return nullptr;
}

void bamTrong(QWidget* box, const QString& name) {
  QVERIFY2(box, qPrintable(name));
  auto* b = box->findChild<NutBam*>(name);
  QVERIFY2(b, qPrintable(name));
  QTest::mouseClick(b, Qt::LeftButton);
}

QString chuTrong(QWidget* box, const QString& name) {
  auto* t = box ? box->findChild<Text*>(name) : nullptr;
  return t ? t->text() : QStringLiteral("(none)");
}

}  // namespace

class HopTachHdTest : public ManHinhBanDevTest {
  Q_OBJECT

  // One signed-in terminal of the demo store with its own database and the sales screen.
  bool moQuay(const QString& caiDat) {
    TuyChon tc;
    tc.business = 3;
    tc.cuaHang = 5;
    tc.tenQuan = QStringLiteral("Riverside");
    tc.nhanVien = 1;
    tc.vaiTro = tc.quyen = tc.tenNhanVien = false;
    tc.caiDat = caiDat;
    chuanBi(tc);
    awaitTask(q->db->ghiKhach({CustomersCompanion::insert("C1", QString("Bao Tran"), QString("0901")),
                               CustomersCompanion::insert("C2", QString("Chi Vo"), std::nullopt)}));
    return moManHinh();
  }

 private slots:
  void equalSplitThroughItsDialogs() {
    QVERIFY(moQuay(R"({})"));
    PosScreenThu t(screen);
    t.banHienTai() = 4;
    t.cac().cua(4).lines = {CartLine("11", "1", "Pho", 2, 50)};
    t.cac().cua(4).guests = 1;
    t.cac().cua(4).kmOff = true;  // no demo promotion of the hour
    const NenThu<> tach(t.splitBill());
    QTRY_VERIFY(hop(win.get(), "hopTachHd"));
    // The demo store's đồng has no decimals.
    QCOMPARE(chuTrong(hop(win.get(), "hopTachHd"), "phuDe"), QStringLiteral("Table 4 · 100"));
    bamTrong(hop(win.get(), "hopTachHd"), "chiaDeu");
    QTRY_VERIFY(hop(win.get(), "hopChiaDeu"));
    QWidget* box = hop(win.get(), "hopChiaDeu");
    // A stored count of 1 opens at 2, where "−" does nothing.
    QCOMPARE(chuTrong(box, "soKhach"), QStringLiteral("2"));
    bamTrong(box, "tru");
    QCOMPARE(chuTrong(box, "soKhach"), QStringLiteral("2"));
    QCOMPARE(chuTrong(box, "moiKhach"), QStringLiteral("50"));
    bamTrong(box, "cong");
    // Whole đồng that add up to the bill.
    QCOMPARE(chuTrong(box, "moiKhach"), QStringLiteral("33 – 34"));
    bamTrong(box, "Collect payment");
    // Three payment dialogs, one per guest, each for its share.
    QList<double> shares;
    for (int i = 0; i < 3; ++i) {
      QTRY_VERIFY(hop(win.get(), "hopThanhToan"));
      auto* h = qobject_cast<HopThanhToan*>(hop(win.get(), "hopThanhToan"));
      QVERIFY(h);
      shares << h->state().vao().tong;
      QCOMPARE(*h->state().vao().nhanChia, QStringLiteral("Guest %1 of 3").arg(i + 1));
      h->traBangEnter();
      QTRY_VERIFY(hop(win.get(), "hopThanhToan") != h);
    }
    QTRY_VERIFY(tach.xong());
    QCOMPARE(shares, (QList<double>{34, 33, 33}));
    QVERIFY(!t.cac().banCoMo(4));
    QTRY_COMPARE(dev->control("/__dev/invoices")["data"].size(), size_t(1));
    QCOMPARE(dev->control("/__dev/invoices")["data"][0]["final_total"], Json(100.0));
  }

  void splitByItemsToAFreeTable() {
    QVERIFY(moQuay(R"({})"));
    PosScreenThu t(screen);
    t.banHienTai() = 3;
    awaitTask(t.moBanMoi(3));
    t.cac().cua(3).lines = {CartLine("1", "1", "Coffee", 3, 2, {.uid = "cf"}), CartLine("2", "2", "Tea", 1, 1.5, {.uid = "te"})};
    t.cac().cua(3).disc = 10;
    t.cac().cua(3).note = "window seat";
    t.cac().cua(3).daInBill = true;
    const NenThu<> tach(t.splitBill());
    QTRY_VERIFY(hop(win.get(), "hopTachHd"));
    bamTrong(hop(win.get(), "hopTachHd"), "tachMon");
    QTRY_VERIFY(hop(win.get(), "hopTachMon"));
    QWidget* box = hop(win.get(), "hopTachMon");
    bamTrong(box, "Choose table ▸");  // nothing chosen: disabled
    QVERIFY(hop(win.get(), "hopTachMon"));
    // All of every line: the red line, and still disabled.
    bamTrong(box, "tat_cf");
    bamTrong(box, "tat_te");
    QCOMPARE(chuTrong(box, "tomTat"), QStringLiteral("All items selected — use Change Table to move the whole order."));
    bamTrong(box, "Choose table ▸");
    QVERIFY(hop(win.get(), "hopTachMon"));
    bamTrong(box, "tru_cf");
    QCOMPARE(chuTrong(box, "so_cf"), QStringLiteral("2 / 3"));
    QCOMPARE(chuTrong(box, "tomTat"), QStringLiteral("Moving 3 item(s) · 6"));
    bamTrong(box, "Choose table ▸");
    QTRY_VERIFY(hop(win.get(), "hopChonBan"));
    // An open table's cell counts its lines as items; a free one shows no count.
    const auto soMon = [&](const char* ban) {
      QStringList ra;
      for (Text* x : hop(win.get(), "hopChonBan")->findChild<NutBam*>(ban)->findChildren<Text*>())
        if (!x->text().isEmpty()) ra << x->text();
      return ra;
    };
    QCOMPARE(soMon("ban_3"), QStringList({"3", "2 items"}));
    QCOMPARE(soMon("ban_7"), QStringList({"7"}));
    // The current table cannot be chosen; a free one can.
    bamTrong(hop(win.get(), "hopChonBan"), "ban_3");
    QVERIFY(hop(win.get(), "hopChonBan"));
    bamTrong(hop(win.get(), "hopChonBan"), "ban_7");
    QTRY_VERIFY(tach.xong());
    const DonBan& s = t.cac().cua(3);
    const DonBan& d = t.cac().cua(7);
    QCOMPARE(s.lines.size(), 1);
    QCOMPARE(s.lines[0].qty, 1);
    QCOMPARE(s.lines[0].uid, QStringLiteral("cf"));
    QCOMPARE(d.lines.size(), 2);
    QCOMPARE(d.lines[0].qty, 2);
    QVERIFY(d.lines[0].uid != QLatin1String("cf"));
    QCOMPARE(d.lines[1].uid, QStringLiteral("te"));
    QCOMPARE(d.openedAt, s.openedAt);
    QCOMPARE(d.disc, std::optional<double>(10));
    QVERIFY(!d.note);
    QVERIFY(!s.daInBill);
    QCOMPARE(t.banHienTai(), 3);
    QCOMPARE(t.tinNhan(), QStringLiteral("Moved 3 item(s) to Table 7 (audited)."));
    QTRY_COMPARE(dbt::num(q->file, "SELECT COUNT(*) FROM sync_queue WHERE sync_type = 'order_log' AND "
                                   "json_extract(payload, '$.action') = 'split_bill' AND "
                                   "json_extract(payload, '$.new_value') = 'Table 3 -> Table 7: 2× Coffee, 1× Tea'"),
                 1);
    // Both tables saved; the new one under an order code of its own, of this terminal's stem
    // (it had none, and the back end numbered its draft "DH.00001").
    QTRY_COMPARE(dbt::num(q->file, "SELECT COUNT(*) FROM open_orders"), 2);
    QVERIFY(s.code && d.code);
    QVERIFY2(d.code != s.code && d.code->startsWith(s.code->section('.', 0, 3) + '.'), qPrintable(d.code.value_or("(none)")));
    QTRY_COMPARE(dbt::str(q->file, "SELECT json_extract(payload, '$.code') FROM open_orders WHERE table_no = 7"), *d.code);
  }

  // The split by items takes the store server's payment lock first: on a store LAN whose
  // server cannot be reached the cashier is asked once, and only going on opens the item dialog.
  void splitByItemsTakesTheLock_data() {
    QTest::addColumn<bool>("dongBo");    // the table sync of a store LAN
    QTest::addColumn<QString>("tra");    // the answer to "Store server not reachable"
    QTest::addColumn<bool>("moHop");     // the item dialog opens
    QTest::newRow("no store LAN") << false << "" << true;
    QTest::newRow("server away, the cashier goes on") << true << "OK" << true;
    QTest::newRow("server away, the cashier stops") << true << "Cancel" << false;
  }
  void splitByItemsTakesTheLock() {
    QFETCH(bool, dongBo);
    QFETCH(QString, tra);
    QFETCH(bool, moHop);
    QVERIFY(moQuay(R"({})"));
    PosScreenThu t(screen);
    QTRY_VERIFY(t.noiLan());
    if (dongBo) t.noiLan()->taoDongBo(std::make_shared<CongChuaNoi>());
    t.banHienTai() = 3;
    awaitTask(t.moBanMoi(3));
    t.cac().cua(3).lines = {CartLine("1", "1", "Coffee", 3, 2, {.uid = "cf"})};
    const NenThu<> tach(t.splitBill());
    QTRY_VERIFY(hop(win.get(), "hopTachHd"));
    bamTrong(hop(win.get(), "hopTachHd"), "tachMon");
    if (!tra.isEmpty()) {
      QTRY_VERIFY(!hop(win.get(), "hopTachHd") && hop(win.get(), "OK"));
      QTest::mouseClick(hop(win.get(), tra), Qt::LeftButton);
    }
    if (moHop) {
      QTRY_VERIFY(hop(win.get(), "hopTachMon"));
      vpDongHopMo();
    }
    QTRY_VERIFY(tach.xong());
    QVERIFY(!hop(win.get(), "hopTachMon"));
    QCOMPARE(t.cac().cua(3).lines.size(), 1);
  }

  void rulesDialogAndItsCustomerAction() {
    QVERIFY(moQuay(R"({"rule_customer": "1", "rule_customer_from": "100", "rule_customer_phone": "1", "rule_discount_note": "1"})"));
    PosScreenThu t(screen);
    // The screen is ready: the store's rules are in.
    QVERIFY(t.caiDatQuan().luatKhach() && t.caiDatQuan().luatLyDoGiam());
    t.banHienTai() = 5;
    t.cac().cua(5).lines = {CartLine("1", "1", "Lobster", 1, 120, {.reduction = 5})};
    t.cac().cua(5).kmOff = true;
    std::optional<NenThu<bool>> kq;
    kq.emplace(t.kiemLuatHoaDon(false));
    QTRY_VERIFY(hop(win.get(), "hopLuatHoaDon"));
    QWidget* box = hop(win.get(), "hopLuatHoaDon");
    QStringList lines;
    for (Text* l : box->findChildren<Text*>("luat")) lines << l->text();
    QVERIFY2(lines.size() == 2, qPrintable(lines.join(" | ")));
    QCOMPARE(lines, QStringList({"• Choose a customer from the customer list (required from 100).",
                                 "• A discount was given — write the reason in the order note."}));
    QVERIFY(box->findChild<NutBam*>("note"));
    bamTrong(box, "khach");
    // The customer picker; a customer without a phone number is chosen.
    QTRY_VERIFY(vpHangKhach(win.get(), "C2").isValid());
    QVERIFY(vpChonKhach(win.get(), "C2"));
    QTRY_VERIFY(kq->xong());
    QVERIFY(!*kq->ketQua());  // the checkout does not go on by itself
    QCOMPARE(t.cac().cua(5).khachId, std::optional<QString>("C2"));
    QCOMPARE(t.cac().cua(5).customer, std::optional<QString>("Chi Vo"));
    // Tested anew: now the phone rule, and the reason.
    kq.emplace(t.kiemLuatHoaDon(false));
    QTRY_VERIFY(hop(win.get(), "hopLuatHoaDon"));
    lines.clear();
    for (Text* l : hop(win.get(), "hopLuatHoaDon")->findChildren<Text*>("luat")) lines << l->text();
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].startsWith("• The customer has no phone number"));
    bamTrong(hop(win.get(), "hopLuatHoaDon"), "note");
    QTRY_VERIFY(hop(win.get(), "hopGhiChu"));
    auto* field = hop(win.get(), "hopGhiChu")->findChild<QPlainTextEdit*>("ghiChu");
    QVERIFY(field);
    field->setPlainText("  regular guest  ");
    bamTrong(hop(win.get(), "hopGhiChu"), "Save");
    QTRY_VERIFY(kq->xong());
    QCOMPARE(t.cac().cua(5).note, std::optional<QString>("regular guest"));
    // With a phone-less customer swapped for one with a phone, every rule is met.
    t.cac().cua(5).khachId = "C1";
    QVERIFY(awaitTask(t.kiemLuatHoaDon(false)));
  }
};
VP_TEST(HopTachHdTest)

#include "hop_tach_hd_test.moc"
