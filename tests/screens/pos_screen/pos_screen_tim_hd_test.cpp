// "Find invoice", the reprint and the customer return from the sales screen, against the
// devserver and a fake bill printer on 127.0.0.1: one search 450 ms after quick keys and at once
// on Enter, late answers of older searches dropped, date picks that never invert and survive
// leaving the tab, the note at 300 rows, a cancelled invoice never reprinted, a reprint from the
// detail, and a return with a wrong then the right password, its message, audit record and slip
// at 42 and 32 columns, Enter doing nothing while the return is being recorded.
#include <QCalendarWidget>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include "await_task.h"
#include "base/chay_nen.h"
#include "base/nhat_ky_app.h"
#include "base/pref_store.h"
#include "db/app_db.h"
#include "db_fixture.h"
#include "i18n/ngon_ngu.h"
#include "json_thu.h"
#include "man_hinh_ban_dev_test.h"
#include "may_in_gia.h"
#include "nen_thu.h"
#include "ngon_ngu_thu.h"
#include "pos_screen_thu.h"
#include "order/man_hinh_ban.h"
#include "order/tong_don.h"
#include "print/phieu_tra.h"
#include "print/printer_config.h"
#include "screens/hotel/kit_phong.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/payment/tra_hang.h"
#include "screens_fixture.h"
#include "services/session.h"
#include "services/toan_cuc.h"
#include "services/ty_gia.h"
#include "sync/sync_service.h"
#include "temp_app_data.h"
#include "test_registry.h"

namespace {

QWidget* hopTen(QWidget* win, const QString& name) {
  for (QWidget* w : mo_nhanh::hopDangMo(win)) {
    if (w->objectName() == name) return w;
    if (auto* c = w->findChild<QWidget*>(name)) return c;
  }
  return nullptr;
}

// The button of that name: a plain one, or the dialog kit's button around one.
NutBam* nut(QWidget* box, const QString& name) {
  if (!box) return nullptr;
  for (QWidget* w : box->findChildren<QWidget*>(name)) {
    if (auto* b = qobject_cast<NutBam*>(w)) return b;
    if (auto* n = qobject_cast<man_hinh_phong::Nut*>(w)) return n->nut();
  }
  return nullptr;
}

// Clicks the button of that name: false when there is none (the caller's check stops the test).
[[nodiscard]] bool bam(QWidget* box, const QString& name) {
  NutBam* b = nut(box, name);
  if (!b) {
    qWarning("no button %s", qPrintable(name));
    return false;
  }
  QTest::mouseClick(b, Qt::LeftButton);
  return true;
}

// The shown text of that name (one going away may still be there, hidden).
QString chuCua(QWidget* box, const QString& name) {
  if (box)
    for (Text* t : box->findChildren<Text*>(name))
      if (t->isVisible()) return t->text();
  return QStringLiteral("(none)");
}

// Types the text key by key, as a keyboard would (any letter, not only ASCII).
void go(QWidget* w, const QString& text) {
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &release);
  }
}

// An envelope of n search rows.
QByteArray nDong(int n) {
  Json rows = Json::array();
  for (int i = 0; i < n; ++i)
    rows.push_back({{"id", i + 1}, {"invoice_no", "BL." + std::to_string(i)}, {"date", "2026-01-02 10:00:00"}, {"customer", ""},
                    {"total", 10}, {"discount", 0}, {"paid", 10}, {"status", "paid"}});
  return QByteArray::fromStdString(Json{{"success", true}, {"data", {{"invoices", rows}}}}.dump());
}

}  // namespace

class PosScreenTimHdTest : public ManHinhBanDevTest {
  Q_OBJECT

  std::unique_ptr<MayInGia> mayIn;  // the bill printer

  // A signed-in terminal of the demo store Q001 with its bill printer, on "Find invoice".
  bool moQuay(const QString& caiDat = QStringLiteral("{}")) {
    TuyChon tc;
    tc.caiDat = caiDat;
    chuanBi(tc);
    awaitTask(q->db->setSetting("mau_hoa_don", R"({"cheDo":"chu"})"));
    mayIn = std::make_unique<MayInGia>();
    mayIn->noiDanhTinh();
    if (!mayIn->batDau()) return false;
    awaitTask(PrinterConfig::saveBill(q->db, Json{{"ip", "127.0.0.1"}, {"port", mayIn->port()}}));
    if (!moManHinh()) return false;
    PosScreenThu t(screen);
    t.capNhat([&] { t.tabHienTai() = 4; });
    return QTest::qWaitFor([&] { return t.lanTimHd() == 1 && !t.dangTimHd(); });
  }
  int soTim() { return int(dev->requestsTo("/api/v1/invoices", "GET").size()); }
  QString qCuoi() {
    QUrlQuery u(thu::chu(dev->last("/api/v1/invoices"), "query"));
    return u.queryItemValue("q", QUrl::FullyDecoded);
  }
  // The row of today's demo invoice whose customer or number contains text.
  Json dong(PosScreenThu& t, const QString& text) {
    for (const Json& r : t.ketQuaTimHd())
      if (QString::fromStdString(r.dump()).contains(text)) return r;
    return Json();
  }

  // The return dialog opened from the sales screen (viec: its flow, started here) with the
  // invoice no looked up and shown; none when it did not come.
  TraHang* moTraHang(PosScreenThu t, const QString& no, std::optional<NenThu<>>& viec) {
    viec.emplace(t.returnGoods());
    TraHang* hop = nullptr;
    if (!QTest::qWaitFor([&] { return (hop = qobject_cast<TraHang*>(hopTen(win.get(), "hopTraHang"))) != nullptr; })) return nullptr;
    auto* o = hop->findChild<QLineEdit*>("oTimHd");
    QTest::keyClicks(o, no);
    QTest::keyClick(o, Qt::Key_Return);
    if (!QTest::qWaitFor([&] { return hop->state().hoaDon && !hop->state().ban; })) return nullptr;
    return hop;
  }

 private slots:
  void cleanup() {
    ManHinhBanDevTest::cleanup();
    mayIn.reset();
  }

  void searchBoxWaitsThenSearchesOnce() {
    QVERIFY(moQuay());
    PosScreenThu t(screen);
    QVERIFY(t.timHd()->isVisible());
    QCOMPARE(soTim(), 1);
    QCOMPARE(t.ketQuaTimHd().size(), 3);  // today's demo invoices
    QLineEdit* o = t.timHdCtrl();
    QVERIFY(o);
    // Four quick keys: nothing at once, one search 450 ms after the last.
    go(o, QStringLiteral("Hoà "));
    QElapsedTimer sau;
    sau.start();
    QCOMPARE(soTim(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(soTim(), 2, 2000);
    QVERIFY2(sau.elapsed() >= 440, qPrintable(QString::number(sau.elapsed())));
    QCOMPARE(qCuoi(), QStringLiteral("Hoà"));
    QTRY_COMPARE(t.ketQuaTimHd().size(), 1);
    // Enter before the delay: one search at once and none after (once no delay is pending and
    // the search ended, nothing else can start one).
    QTest::keyClicks(o, QStringLiteral("x"));
    QTest::keyClick(o, Qt::Key_Return);
    QVERIFY(t.dangTimHd());
    QTRY_VERIFY(!t.timerTimHd()->isActive() && !t.dangTimHd());
    QCOMPARE(soTim(), 3);
    QCOMPARE(qCuoi(), QStringLiteral("Hoà x"));
    QTRY_VERIFY(t.ketQuaTimHd().isEmpty() && !t.dangTimHd());
    QVERIFY(t.timHd()->findChild<QWidget*>("khongCoHd")->isVisible());
    // The delay goes with the screen: a key typed just before it closes searches nothing.
    QTest::keyClicks(o, QStringLiteral("y"));
    screen->roiKhoi();
    QTRY_VERIFY(!t.timerTimHd() && !t.dangTimHd());  // the delay went with the screen
    QCOMPARE(soTim(), 3);
  }

  void lateAnswerOfAnOlderSearchIsDropped() {
    QVERIFY(moQuay());
    PosScreenThu t(screen);
    dev->slow("/api/v1/invoices", 400, 1);
    t.timHdCtrl()->setText(QStringLiteral("Trần"));
    auto first = t.taiHoaDon();
    t.timHdCtrl()->setText(QStringLiteral("Mekong"));
    awaitTask(t.taiHoaDon());
    QCOMPARE(t.ketQuaTimHd().size(), 1);
    awaitTask(std::move(first));
    QCOMPARE(soTim(), 3);
    QCOMPARE(t.ketQuaTimHd().size(), 1);
    QVERIFY(QString::fromStdString(t.ketQuaTimHd()[0].dump()).contains("Mekong"));
    // A failed search keeps the rows under its banner.
    dev->drop("/api/v1/invoices");
    awaitTask(t.taiHoaDon());
    QVERIFY(t.loiTimHd());
    QCOMPARE(t.ketQuaTimHd().size(), 1);
    QTRY_VERIFY(t.timHd()->findChild<QWidget*>("bangLoiTimHd")->isVisible());
  }

  void datePicksKeepTheRangeAndSurviveLeaving() {
    QVERIFY(moQuay());
    PosScreenThu t(screen);
    const QDate today = QDate::currentDate();
    // Not picked yet: coming back resets both days to today.
    t.capNhat([&] {
      t.tuNgayHd() = QDateTime(today.addDays(-3), QTime(8, 0));
      t.tabHienTai() = 1;
    });
    t.capNhat([&] { t.tabHienTai() = 4; });
    QCOMPARE(t.tuNgayHd().date(), today);
    QTRY_COMPARE(soTim(), 2);
    // A from date after the to date moves the to date with it. The program's default locale is
    // set after its window exists (as at start-up); the picker marks the day it opens on.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    auto resetLocale = qScopeGuard([before] { QLocale::setDefault(before); });
    auto pick = t.chonNgayHd(true);
    QTRY_VERIFY(hopTen(win.get(), "hopChonNgay"));
    QWidget* box = hopTen(win.get(), "hopChonNgay");
    auto* lich = box->findChild<QCalendarWidget*>("lich");
    QCOMPARE(lich->maximumDate(), today.addDays(1));
    QCOMPARE(lich->minimumDate(), today.addDays(-730));
    auto* cells = lich->findChild<QTableView*>();
    QTRY_COMPARE(cells->selectionModel()->selectedIndexes().size(), 1);
    QCOMPARE(cells->selectionModel()->selectedIndexes()[0].data().toInt(), today.day());
    QCOMPARE(lich->selectedDate(), today);
    lich->setSelectedDate(today.addDays(1));
    QVERIFY(bam(box, "OK"));
    awaitTask(std::move(pick));
    QCOMPARE(t.tuNgayHd().date(), today.addDays(1));
    QCOMPARE(t.denNgayHd().date(), today.addDays(1));
    QCOMPARE(soTim(), 3);
    QUrlQuery u(thu::chu(dev->last("/api/v1/invoices"), "query"));
    QCOMPARE(u.queryItemValue("from"), today.addDays(1).toString("yyyy-MM-dd"));
    // A to date before the from date moves the from date.
    pick = t.chonNgayHd(false);
    QTRY_VERIFY(hopTen(win.get(), "hopChonNgay"));
    box = hopTen(win.get(), "hopChonNgay");
    box->findChild<QCalendarWidget*>("lich")->setSelectedDate(today.addDays(-2));
    QVERIFY(bam(box, "OK"));
    awaitTask(std::move(pick));
    QCOMPARE(t.tuNgayHd().date(), today.addDays(-2));
    QCOMPARE(t.denNgayHd().date(), today.addDays(-2));
    // Closed without a date: nothing changes, nothing is searched.
    const int n = soTim();
    pick = t.chonNgayHd(true);
    QTRY_VERIFY(hopTen(win.get(), "hopChonNgay"));
    QVERIFY(bam(hopTen(win.get(), "hopChonNgay"), "Cancel"));
    awaitTask(std::move(pick));
    QCOMPARE(soTim(), n);
    // Leaving the tab and coming back keeps the picked days and searches again.
    t.capNhat([&] { t.tabHienTai() = 1; });
    t.capNhat([&] { t.tabHienTai() = 4; });
    QCOMPARE(t.tuNgayHd().date(), today.addDays(-2));
    QCOMPARE(t.denNgayHd().date(), today.addDays(-2));
    QTRY_COMPARE(soTim(), n + 1);
  }

  void noteAtThreeHundredRows_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("note");
    QTest::newRow("300") << 300 << true;
    QTest::newRow("299") << 299 << false;
  }
  void noteAtThreeHundredRows() {
    QFETCH(int, rows);
    QFETCH(bool, note);
    QVERIFY(moQuay());
    PosScreenThu t(screen);
    dev->reply("/api/v1/invoices", 200, std::string(nDong(rows).constData()), 1);
    awaitTask(t.taiHoaDon());
    QCOMPARE(t.ketQuaTimHd().size(), rows);
    QTRY_COMPARE(t.timHd()->findChild<Text*>("gioiHanHd")->isVisible(), note);
    QCOMPARE(t.timHd()->findChild<Text*>("demHd")->text(), QString::number(rows) + " invoice(s)");
    QCOMPARE(t.timHd()->ds()->model()->rowCount(), rows);
  }

  // The cancelled invoice: its row's print button answers "Cancelled invoice", its detail has no
  // Print. Another row's detail prints on the bill printer and is recorded.
  void cancelledNeverPrintsAndTheDetailReprints() {
    QVERIFY(moQuay());
    PosScreenThu t(screen);
    DsHoaDonList* ds = t.timHd()->ds();
    int huy = -1;
    for (int i = 0; i < ds->model()->rowCount(); ++i)
      if (ds->mo()->dong(i).huy) huy = i;
    QVERIFY(huy >= 0);
    const QModelIndex idx = ds->model()->index(huy, 0);
    ds->scrollTo(idx);
    const quint64 tu = app::thuTuNen();
    QTest::mouseClick(ds->viewport(), Qt::LeftButton, {}, ds->oIn(idx).center());
    QTRY_VERIFY(hopTen(win.get(), "hopThongTin"));
    QCOMPARE(chuCua(hopTen(win.get(), "hopThongTin"), "noiDung"), QStringLiteral("This invoice was cancelled — it cannot be reprinted."));
    vpDongHopMo();
    QTRY_VERIFY(app::soViecNenTu(tu) == 0 && mayIn->ranh());  // the tap's work ended, no print on its way
    QVERIFY(mayIn->dong().isEmpty());
    // A tap elsewhere on the row opens its detail: no Print.
    QTest::mouseClick(ds->viewport(), Qt::LeftButton, {}, ds->visualRect(idx).topLeft() + QPoint(30, 10));
    QTRY_VERIFY(hopTen(win.get(), "hopChiTietHd"));
    QVERIFY(!nut(hopTen(win.get(), "hopChiTietHd"), "Print"));
    QVERIFY(nut(hopTen(win.get(), "hopChiTietHd"), "Close"));
    vpDongHopMo();
    // The transfer-only invoice: its detail, then Print.
    auto show = t.xemHoaDon(dong(t, "Mekong"));
    QTRY_VERIFY(hopTen(win.get(), "hopChiTietHd"));
    QWidget* box = hopTen(win.get(), "hopChiTietHd");
    QCOMPARE(box->findChildren<QWidget*>("dongHd").size(), 2);
    QVERIFY(chuCua(box->findChild<QWidget*>("tongHd"), "giaTri").startsWith("216,000 "));
    QVERIFY(bam(box, "Print"));
    awaitTask(std::move(show));
    QTRY_VERIFY(mayIn->dong().contains("[cut]"));
    const QString bill = mayIn->dong().join('\n');
    const QString no = thu::chu(dong(t, "Mekong"), "invoice_no");
    QVERIFY2(bill.contains(no) && bill.contains("Table 8") && !bill.contains("[QR]"), qPrintable(bill));
    QTRY_COMPARE(dbt::num(q->file, QString("SELECT COUNT(*) FROM sync_queue WHERE json_extract(payload, '$.action') = "
                                            "'reprint_invoice' AND json_extract(payload, '$.item_name') = '%1'")
                                        .arg(no)),
                 qint64(1));
  }

  void returnWithTheSlip() {
    const QString logs = QDir::tempPath() + "/vp-tra-hang-log-" + QString::number(QCoreApplication::applicationPid());
    QDir(logs).removeRecursively();
    NhatKy::setFolder(logs);
    awaitTask(NhatKy::moi());
    QVERIFY(moQuay());
    PosScreenThu t(screen);
    const QString no = thu::chu(dong(t, "Mekong"), "invoice_no");
    std::optional<NenThu<>> viec;
    TraHang* hop = moTraHang(t, no, viec);
    QVERIFY(hop);
    auto* o = hop->findChild<QLineEdit*>("oTimHd");
    // Transfer only: shown although the form starts at cash.
    QCOMPARE(*hop->state().cachHien(), QStringLiteral("bank_transfer"));
    QWidget* beer = hop->findChild<QWidget*>("dong-2");
    QVERIFY(beer);
    QVERIFY(bam(beer, "cong"));
    QCOMPARE(hop->state().sl(hop->state().dong()[1]), 1.0);
    // Checks first: no reason.
    QVERIFY(bam(hop, "Record the return"));
    QTRY_COMPARE(chuCua(hop, "loi"), QStringLiteral("Enter the reason for the return."));
    QTest::keyClicks(hop->findChild<QLineEdit*>("oLyDo"), QStringLiteral("Too warm"));
    QTest::keyClicks(hop->findChild<QLineEdit*>("oMatKhau"), QStringLiteral("zq-wrong-77"));
    QVERIFY(bam(hop, "Record the return"));
    QTRY_COMPARE(chuCua(hop, "loi"), QStringLiteral("Wrong approval password."));
    QVERIFY(hopTen(win.get(), "hopTraHang"));
    // The right password, while the answer is slow: Enter in the search does nothing meanwhile.
    hop->findChild<QLineEdit*>("oMatKhau")->setText(QStringLiteral("8888"));
    const QString reqId = hop->state().maYeuCau;
    const int lookups = int(dev->requestsTo("/api/v1/returns/lookup").size());
    dev->slow("/api/v1/returns", 400, 1);
    QVERIFY(bam(hop, "Record the return"));
    QVERIFY(hop->state().ban);
    o->setText(QStringLiteral("HD-OTHER"));
    QTest::keyClick(o, Qt::Key_Return);
    QCOMPARE(hop->state().maYeuCau, reqId);
    QTRY_VERIFY_WITH_TIMEOUT(viec->xong(), 3000);
    QCOMPARE(int(dev->requestsTo("/api/v1/returns/lookup").size()), lookups);
    // The refused try, then the return under its id: twice when its first answer came too late,
    // as the return asks again under the same id.
    const QList<Json> posts = dev->postedTo("/api/v1/returns");
    QVERIFY2(posts.size() == 2 || posts.size() == 3, qPrintable(QString::number(posts.size())));
    for (qsizetype i = 1; i < posts.size(); ++i) QCOMPARE(thu::chu(posts[i], "req_id"), reqId);
    QCOMPARE(posts.last()["hoan_tien"], Json("bank_transfer"));
    // The message names the refund and the base currency; the slip prints at 42 columns.
    QCOMPARE(t.tinNhan().left(7), QStringLiteral("Return "));
    // The refund shown and printed at the đồng, grouped.
    QVERIFY2(t.tinNhan().endsWith(" recorded — refund 24,546 " + TyGia::goc), qPrintable(t.tinNhan()));
    QTRY_VERIFY(mayIn->dong().contains("[cut]"));
    // The refund is the shift's, by its method (no cash left the drawer).
    QCOMPARE(t.soLieuCa().hoanKhac, -24546.0);
    QCOMPARE(t.soLieuCa().hoanTienMat, 0.0);
    QStringList slip = mayIn->dong();
    QVERIFY(slip.contains(phieu_tra::canh("REFUND:", "24,546 " + TyGia::goc, 42)));
    QVERIFY(slip.contains(phieu_tra::canh("Invoice:", no, 42)));
    QVERIFY(slip.contains("Vantiro POS"));  // the default template's store line
    // The audit record, and no password anywhere in the records or the log.
    const QString rec = dbt::str(q->file, "SELECT payload FROM sync_queue WHERE json_extract(payload, '$.action') = 'sell_return'");
    const Json r = Json::parse(rec.toStdString(), nullptr, false);
    QVERIFY2(r.is_object(), qPrintable(rec));
    QCOMPARE(r.value("amount", Json()), Json(24546.0));
    QCOMPARE(QString::fromStdString(r.value("item_name", std::string())), no);
    QVERIFY(QString::fromStdString(r.value("new_value", std::string())).startsWith("TH"));
    const QString all = dbt::rows(q->file, "SELECT payload FROM sync_queue").join('\n');
    QVERIFY(!all.contains("\"8888\"") && !all.contains("zq-wrong-77") && !all.contains("mat_khau"));
    NhatKy::xa();
    QString logText;
    for (const QFileInfo& f : QDir(logs).entryInfoList(QDir::Files)) {
      QFile file(f.absoluteFilePath());
      QVERIFY(file.open(QIODevice::ReadOnly));
      logText += QString::fromUtf8(file.readAll());
    }
    QVERIFY(logText.contains("/returns"));
    QVERIFY(!logText.contains("zq-wrong-77"));
    NhatKy::reset();
    QDir(logs).removeRecursively();

    // On 58 mm paper the slip is 32 columns wide.
    mayIn->xoa();
    t.caiDatQuan() = CaiDatQuan::tuJson(QString(R"({"sell_paper":"58mm"})"));
    hop = moTraHang(t, no, viec);
    QVERIFY(hop);
    QVERIFY(bam(hop->findChild<QWidget*>("dong-1"), "tatCa"));
    QTest::keyClicks(hop->findChild<QLineEdit*>("oLyDo"), QStringLiteral("Cold"));
    QTest::keyClicks(hop->findChild<QLineEdit*>("oMatKhau"), QStringLiteral("8888"));
    QVERIFY(bam(hop, "Record the return"));
    QTRY_VERIFY(viec->xong());
    QTRY_VERIFY(mayIn->dong().contains("[cut]"));
    slip = mayIn->dong();
    QVERIFY(slip.contains(phieu_tra::canh("Invoice:", no, 32)));
    QVERIFY(slip.contains(phieu_tra::canh("Reason:", "Cold", 32)));
  }

  // The day of the half-price breakfasts: a bill of Breakfast 1 (50,000) and Breakfast 2
  // (40,000) at half price on a weekday morning and two teas (35,000), 115,000, paid here and
  // uploaded. Each return refunds what the guest paid for the goods, the same figure in the
  // dialog, the message, the slip and the back end's record, and the three add up to the bill.
  void aReturnRefundsWhatTheGuestPaid() {
    QVERIFY(moQuay());
    PosScreenThu t(screen);
    QTRY_VERIFY(!t.dsKhuyenMai().isEmpty());
    t.capNhat([&] {
      t.banHienTai() = 3;
      DonBan& d = t.cac().cua(3);
      d.openedAt = QDateTime(QDate(2026, 12, 21), QTime(8, 0));  // a Monday at 08:00
      d.lines = {CartLine("19", "31", "Breakfast 1", 1, 50000), CartLine("20", "32", "Breakfast 2", 1, 40000),
                 CartLine("7", "11", "Tea 1", 2, 35000)};
    });
    const TongDon tong = *TongDon::tinh(t.dauVaoTong(3));
    QCOMPARE(tong.giamKm, 45000.0);
    QCOMPARE(tong.total, 115000.0);
    QVERIFY(vpTraQuaHop(t, *win));
    const QString no = dbt::str(q->file, "SELECT json_extract(payload, '$.invoice_code') FROM sync_queue WHERE sync_type = 'invoice'");
    QVERIFY(!no.isEmpty());
    // The sale's upload, which the checkout starts.
    QTRY_COMPARE_WITH_TIMEOUT(dbt::num(q->file, "SELECT COUNT(*) FROM sync_queue WHERE sync_type = 'invoice' AND status = 'DONE'"), 1, 10000);
    struct Tra {
      int dong;
      double n;
      QString mot;   // the dialog's refund
      double tien;
    };
    // Amounts as the đồng is shown: grouped, no decimals.
    const QList<QList<Tra>> luot{{{1, 1, "25,000", 25000}}, {{3, 1, "35,000", 35000}}, {{2, 1, "", 0}, {3, 1, "55,000", 55000}}};
    double daHoan = 0;
    for (const QList<Tra>& tra : luot) {
      mayIn->xoa();
      std::optional<NenThu<>> viec;
      TraHang* hop = moTraHang(t, no, viec);
      QVERIFY(hop);
      auto* o = hop->findChild<QLineEdit*>("oTimHd");
      // The half-price breakfast's row says what the guest paid for it.
      if (daHoan == 0)
        QTRY_COMPARE(chuCua(hop->findChild<QWidget*>("dong-1"), "giaDong"), QStringLiteral("1 × 50,000 · paid 25,000"));
      for (const Tra& x : tra) QVERIFY(bam(hop->findChild<QWidget*>("dong-" + QString::number(x.dong)), "cong"));
      QCOMPARE(chuCua(hop, "uocTinh"),
               "Refund " + tra.last().mot + " — what the guest paid for these items.");
      // VP_SHOT_DIR: the dialog in both languages and every palette, to look at.
      if (const QString dir = qEnvironmentVariable("VP_SHOT_DIR"); !dir.isEmpty() && daHoan == 0) {
        for (const char* lang : {"vi", "en"}) {
          awaitTask(NgonNgu::doi(lang, *q->prefs));
          QTest::keyClick(o, Qt::Key_Return);
          QTRY_VERIFY(hop->state().hoaDon && !hop->state().ban);
          for (const Tra& x : tra) QVERIFY(bam(hop->findChild<QWidget*>("dong-" + QString::number(x.dong)), "cong"));
          if (QString(lang) == "en") break;
          for (const char* palette : {"toi", "sang", "thanchi"}) {
            PosMau::datTheoMa(palette);
            QCoreApplication::processEvents();
            win->grab().save(QString("%1/tra_hang_da_tra_%2_%3.png").arg(dir, lang, palette));
          }
          PosMau::datTheoMa("toi");
        }
        for (const char* palette : {"toi", "sang", "thanchi"}) {
          PosMau::datTheoMa(palette);
          QCoreApplication::processEvents();
          win->grab().save(QString("%1/tra_hang_da_tra_en_%2.png").arg(dir, palette));
        }
        PosMau::datTheoMa("toi");
      }
      QTest::keyClicks(hop->findChild<QLineEdit*>("oLyDo"), QStringLiteral("Wrong order"));
      QTest::keyClicks(hop->findChild<QLineEdit*>("oMatKhau"), QStringLiteral("8888"));
      QVERIFY(bam(hop, "Record the return"));
      QTRY_VERIFY_WITH_TIMEOUT(viec->xong(), 5000);
      const QString tien = tra.last().mot;
      QVERIFY2(t.tinNhan().endsWith(" recorded — refund " + tien + " " + TyGia::goc), qPrintable(t.tinNhan()));
      QTRY_VERIFY(mayIn->dong().contains("[cut]"));
      const QStringList slip = mayIn->dong();
      if (const QString dir = qEnvironmentVariable("VP_SHOT_DIR"); !dir.isEmpty())
        MayInGia::anhBanIn(mayIn->duLieu()).save(QString("%1/phieu_tra_%2.png").arg(dir).arg(int(tra.last().tien)));
      QVERIFY2(slip.contains(phieu_tra::canh("REFUND:", tra.last().mot + " " + TyGia::goc, 42)), qPrintable(slip.join('\n')));
      // The back end's record of it.
      const Json rec = awaitTask(khach->api.traHang(dev->postedTo("/api/v1/returns").last()));
      QCOMPARE(rec["tien"].get<double>(), tra.last().tien);
      daHoan += tra.last().tien;
    }
    QCOMPARE(daHoan, 115000.0);
    QVERIFY(awaitTask(khach->api.timHoaDonTra(no)).contains("chan"));
    // The drawer took the sale and gave the three refunds back in cash: the shift holds them
    // all, and End Session's expected cash is what the drawer holds.
    QCOMPARE(t.soLieuCa().tienMat, 115000.0);
    QCOMPARE(t.soLieuCa().hoanTienMat, -115000.0);
    QCOMPARE(t.soLieuCa().duKien(0), 0.0);
  }

  // A return the back end recorded while the terminal that sent it was killed (kept on disk
  // without its answer): the next start finds it out with its request id, prints its slip,
  // writes its audit record and says so, once; a second start does nothing.
  void startFinishesAKilledReturn() {
    QVERIFY(moQuay());
    PosScreenThu t(screen);
    const QString no = thu::chu(dong(t, "Mekong"), "invoice_no");
    const Json inv = awaitTask(khach->api.timHoaDonTra(no));
    Json body{{"invoice_id", inv["id"]}, {"qty", {{"2", 1}}}, {"hoan_tien", "bank_transfer"}, {"hang_ve", "kho"},
              {"ly_do", "Too warm"},     {"mat_khau", "8888"}, {"req_id", "r-start-1"}};
    const Json rec = awaitTask(khach->api.traHang(body));  // what the killed terminal's request did
    body.erase("mat_khau");
    // And one refunded in cash, from the drawer.
    const Json invHoa = awaitTask(khach->api.timHoaDonTra(thu::chu(dong(t, "Hoà"), "invoice_no")));
    const std::string line = std::to_string(invHoa["dong"][0]["line_id"].get<qint64>());
    Json tienMat{{"invoice_id", invHoa["id"]}, {"qty", {{line, 1}}}, {"hoan_tien", "cash"}, {"hang_ve", "kho"},
                 {"ly_do", "Too sweet"},       {"mat_khau", "8888"}, {"req_id", "r-start-2"}};
    const Json recMat = awaitTask(khach->api.traHang(tienMat));
    tienMat.erase("mat_khau");
    awaitTask(q->db->setSetting("tra_hang.cho", QString::fromStdString(Json::array({Json{{"req_id", "r-start-1"}, {"than", body}},
                                                                                  Json{{"req_id", "r-start-2"}, {"than", tienMat}}})
                                                                           .dump())));
    // The restart.
    screen->roiKhoi();
    win.reset();
    mayIn->xoa();
    win = std::make_unique<QWidget>();
    screen = new PosScreen(win.get());
    screen->resize(1280, 800);
    QVERIFY(vpCuaSo(*win));
    PosScreenThu t2(screen);
    QTRY_VERIFY_WITH_TIMEOUT(mayIn->dong().contains("[cut]"), 10000);
    const QStringList slip = mayIn->dong();
    QVERIFY(slip.contains(phieu_tra::canh("No:", thu::chu(rec, "so"), 42)));
    QVERIFY(slip.contains(phieu_tra::canh("Invoice:", no, 42)));
    QTRY_COMPARE(dbt::num(q->file, "SELECT COUNT(*) FROM sync_queue WHERE json_extract(payload, '$.action') = 'sell_return'"), qint64(2));
    QTRY_COMPARE(dbt::str(q->file, "SELECT value FROM app_settings WHERE key = 'tra_hang.cho'"), QString("[]"));
    QCOMPARE(dev->postedTo("/api/v1/returns").size(), 4);
    QVERIFY(!dev->postedTo("/api/v1/returns")[2].contains("mat_khau"));
    // Both refunds are the shift's, each once: the cash one out of the drawer.
    const double hoan = man_hinh_ban::soHd(rec["tien"]), hoanMat = man_hinh_ban::soHd(recMat["tien"]);
    QVERIFY(hoan > 0 && hoanMat > 0);
    QCOMPARE(t2.soLieuCa().hoanKhac, -hoan);
    QCOMPARE(t2.soLieuCa().hoanTienMat, -hoanMat);
    QCOMPARE(t2.soLieuCa().duKien(0), -hoanMat);
    // Another start: nothing left.
    screen->roiKhoi();
    win.reset();
    mayIn->xoa();
    win = std::make_unique<QWidget>();
    screen = new PosScreen(win.get());
    screen->resize(1280, 800);
    QVERIFY(vpCuaSo(*win));
    PosScreenThu t3(screen);
    QTRY_VERIFY(!t3.dangTaiMon());
    QTRY_VERIFY_WITH_TIMEOUT(app::soViecNen() == 0 && mayIn->ranh(), 10000);  // the start's work ended
    QVERIFY(mayIn->dong().isEmpty());
    QCOMPARE(dev->postedTo("/api/v1/returns").size(), 4);
    QCOMPARE(dbt::num(q->file, "SELECT COUNT(*) FROM sync_queue WHERE json_extract(payload, '$.action') = 'sell_return'"), qint64(2));
    QTRY_VERIFY(t3.daNapCa());
    QCOMPARE(t3.soLieuCa().hoanKhac, -hoan);
    QCOMPARE(t3.soLieuCa().hoanTienMat, -hoanMat);
  }

  // A return whose slip is still going to a slow printer when the cashier signs in again: the
  // next screen's start leaves it to that print, so the slip prints once and the return leaves
  // the disk once it is out.
  void aSlipPrintingAtASignInAgainPrintsOnce() {
    QVERIFY(moQuay());
    PosScreenThu t(screen);
    const QString no = thu::chu(dong(t, "Mekong"), "invoice_no");
    int dong = 0;  // the printer's connections closed
    QObject::connect(mayIn.get(), &MayInGia::dongKetNoi, mayIn.get(), [&dong](int) { ++dong; });
    mayIn->docCham = 16;  // the slip takes a second or so
    app::chayNen(t.returnGoods());
    QTRY_VERIFY(hopTen(win.get(), "hopTraHang"));
    auto* hop = qobject_cast<TraHang*>(hopTen(win.get(), "hopTraHang"));
    auto* o = hop->findChild<QLineEdit*>("oTimHd");
    QTest::keyClicks(o, no);
    QTest::keyClick(o, Qt::Key_Return);
    QTRY_VERIFY(hop->state().hoaDon && !hop->state().ban);
    QVERIFY(bam(hop->findChild<QWidget*>("dong-2"), "cong"));
    QTest::keyClicks(hop->findChild<QLineEdit*>("oLyDo"), QStringLiteral("Too warm"));
    QTest::keyClicks(hop->findChild<QLineEdit*>("oMatKhau"), QStringLiteral("8888"));
    QVERIFY(bam(hop, "Record the return"));
    QTRY_VERIFY(!mayIn->duLieu().isEmpty());
    // The answer is kept with the job; its write may land just after the slip starts.
    QTRY_VERIFY(dbt::str(q->file, "SELECT value FROM app_settings WHERE key = 'tra_hang.cho'").contains("ket_qua"));
    // Signed out and in again while the slip prints.
    screen->roiKhoi();
    win.reset();
    win = std::make_unique<QWidget>();
    screen = new PosScreen(win.get());
    screen->resize(1280, 800);
    QVERIFY(vpCuaSo(*win));
    PosScreenThu t2(screen);
    QTRY_VERIFY(!t2.dangTaiMon());
    QTRY_VERIFY_WITH_TIMEOUT(dbt::str(q->file, "SELECT value FROM app_settings WHERE key = 'tra_hang.cho'") == "[]" &&
                                 dong == mayIn->ketNoi().size(),
                             10'000);
    QCOMPARE(mayIn->dong().count("[cut]"), 1);
    QCOMPARE(dbt::num(q->file, "SELECT COUNT(*) FROM sync_queue WHERE json_extract(payload, '$.action') = 'sell_return'"), qint64(1));
  }

  // "Record the return" whose answer never comes after the back end recorded it: the dialog does
  // not say "not done", and a new look-up of the invoice keeps the request id, so that recording
  // again cannot refund twice; the return stays on disk for the next start.
  void unknownReturnKeepsItsId() {
    QVERIFY(moQuay());
    PosScreenThu t(screen);
    const QString no = thu::chu(dong(t, "Mekong"), "invoice_no");
    app::chayNen(t.returnGoods());
    QTRY_VERIFY(hopTen(win.get(), "hopTraHang"));
    auto* hop = qobject_cast<TraHang*>(hopTen(win.get(), "hopTraHang"));
    auto* o = hop->findChild<QLineEdit*>("oTimHd");
    QTest::keyClicks(o, no);
    QTest::keyClick(o, Qt::Key_Return);
    QTRY_VERIFY(hop->state().hoaDon && !hop->state().ban);
    QVERIFY(bam(hop->findChild<QWidget*>("dong-2"), "cong"));
    QTest::keyClicks(hop->findChild<QLineEdit*>("oLyDo"), QStringLiteral("Too warm"));
    QTest::keyClicks(hop->findChild<QLineEdit*>("oMatKhau"), QStringLiteral("8888"));
    const QString req = hop->state().maYeuCau;
    dev->fault(Json{{"path", "/api/v1/returns"}, {"mode", "lose"}, {"times", 1}});
    dev->reply("/api/v1/returns", 503, Json{{"success", false}, {"message", "down"}});
    QVERIFY(bam(hop, "Record the return"));
    QTRY_VERIFY(!hop->state().ban && hop->state().loi);
    QVERIFY2(hop->state().loi->contains("may already be recorded"), qPrintable(*hop->state().loi));
    QVERIFY(hopTen(win.get(), "hopTraHang"));
    const Json again = awaitTask(khach->api.timHoaDonTra(no));
    QCOMPARE(again["dong"][1]["con"], Json(3.0));  // recorded once at the back end
    // A new look-up of the same invoice: the same request id, and the word why.
    QTest::keyClick(o, Qt::Key_Return);
    QTRY_VERIFY(hop->state().hoaDon && !hop->state().ban);
    QCOMPARE(hop->state().maYeuCau, req);
    QVERIFY(hop->state().loi && hop->state().loi->contains("may already be recorded"));
    const QString kept = dbt::str(q->file, "SELECT value FROM app_settings WHERE key = 'tra_hang.cho'");
    QVERIFY(kept.contains(req) && !kept.contains("8888"));
    for (const Json& p : dev->postedTo("/api/v1/returns")) QCOMPARE(thu::chu(p, "req_id"), req);
    vpDongHopMo();
  }

  // The back end's own word for a sale without a customer is shown in the language shown.
  void returnNamesAWalkInInTheLanguageShown() {
    NgonNguThu vi;
    QVERIFY(moQuay());
    PosScreenThu t(screen);
    dev->reply("/api/v1/returns/lookup", 200,
               Json{{"success", true},
                    {"data", {{"id", 9}, {"so", "BL.9"}, {"ngay", "2026-03-01 10:20"}, {"khach", "Walk-in"},
                              {"dong", Json::array({{{"line_id", 1}, {"ten", "Tea"}, {"gia", 2}, {"con", 1}}})}}}});
    app::chayNen(t.returnGoods());
    QTRY_VERIFY(hopTen(win.get(), "hopTraHang"));
    auto* hop = qobject_cast<TraHang*>(hopTen(win.get(), "hopTraHang"));
    auto* o = hop->findChild<QLineEdit*>("oTimHd");
    QTest::keyClicks(o, "BL.9");
    QTest::keyClick(o, Qt::Key_Return);
    QTRY_VERIFY(hop->state().hoaDon && !hop->state().ban);
    QTRY_COMPARE(chuCua(hop, "dauHoaDon"), QStringLiteral("BL.9 · 2026-03-01 10:20 · Khách lẻ"));  // drawn after the state
    vpDongHopMo();
  }

  // The store rule: a sales assistant of a store without returns is told, and nothing opens.
  void returnsNotAllowed() {
    QVERIFY(moQuay());
    PosScreenThu t(screen);
    t.caiDatQuan() = CaiDatQuan::tuJson(QString(R"({"allow_return":"0"})"));
    auto job = t.returnGoods();
    QTRY_VERIFY(hopTen(win.get(), "hopThongTin"));
    QVERIFY(chuCua(hopTen(win.get(), "hopThongTin"), "noiDung").contains("customer return"));
    QVERIFY(!hopTen(win.get(), "hopTraHang"));
    vpDongHopMo();
    awaitTask(std::move(job));
  }
};
VP_TEST(PosScreenTimHdTest)

#include "pos_screen_tim_hd_test.moc"
