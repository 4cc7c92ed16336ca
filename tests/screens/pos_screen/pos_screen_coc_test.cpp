// Table deposits, the customers tab and the quick-add forms on the sales screen, against the
// devserver and a fake bill printer on 127.0.0.1: the demo booking restored at start, a deposit
// taken with its slip, a failed take that keeps the booking, a take whose reply is lost and
// that the same request then finds, a refund whose answer is lost, a deposit a paid bill used
// that never comes back, the bookings kept for a restart without the back end, what a kill left
// on disk settled at the next start, refund (approval asked) and keep (none), the customer form with
// "Save & add another", its local row with the category, the phone search and the selection.
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>

#include "await_task.h"
#include "khong_cat.h"
#include "pos_app.h"
#include "base/chay_nen.h"
#include "base/pref_store.h"
#include "db/app_db.h"
#include "db_fixture.h"
#include "man_hinh_ban_dev_test.h"
#include "may_in_gia.h"
#include "pos_screen_thu.h"
#include "lan/noi_lan_ban.h"
#include "nen_thu.h"
#include "order/ban_json.h"
#include "order/tong_don.h"
#include "print/printer_config.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/quick_add/mbh_them.h"
#include "screens_fixture.h"
#include "services/session.h"
#include "services/toan_cuc.h"
#include "sync/sync_service.h"
#include "temp_app_data.h"
#include "test_registry.h"

namespace coc_thu {

QWidget* trongHop(QWidget* win, const QString& name) {
  for (QWidget* w : mo_nhanh::hopDangMo(win)) {
    if (w->objectName() == name) return w;
    if (auto* c = w->findChild<QWidget*>(name)) return c;
  }
  return nullptr;
}

QString chuHien(QWidget* win, const QString& name) {
  for (QWidget* w : mo_nhanh::hopDangMo(win))
    for (Text* t : w->findChildren<Text*>(name))
      if (t->isVisible()) return t->text();
  return QStringLiteral("(none)");
}

}  // namespace coc_thu

using namespace coc_thu;

class PosScreenCocTest : public ManHinhBanDevTest {
  Q_OBJECT

  std::unique_ptr<MayInGia> mayIn;  // the bill printer

  // A signed-in terminal of the demo store Q001 with its bill printer, its open tables restored.
  bool moQuay(const QString& caiDat = QStringLiteral("{}"), const std::function<void()>& truocKhiMo = {}) {
    TuyChon tc;
    tc.caiDat = caiDat;
    chuanBi(tc);
    awaitTask(q->db->ghiKhach({CustomersCompanion::insert("1", QString("Nguyen An"), QString("+84901000037"), qint64(2)),
                               CustomersCompanion::insert("2", QString("Tran Binh"), QString("+84901000074"))}));
    mayIn = std::make_unique<MayInGia>();
    if (!mayIn->batDau()) return false;
    awaitTask(PrinterConfig::saveBill(q->db, Json{{"ip", "127.0.0.1"}, {"port", mayIn->port()}}));
    if (truocKhiMo) truocKhiMo();
    return moManHinh();
  }
  // The back end's open deposits of the store, as the terminal's client reads them.
  Json dsCoc() { return awaitTask(khach->api.dsCoc()); }
  int soCocCuaBan(qint64 ban) {
    int n = 0;
    for (const Json& d : dsCoc()) n += d["table_no"] == Json(ban) ? 1 : 0;
    return n;
  }
  QString caiDat(const char* key) {
    const QStringList r = dbt::rows(q->file, QStringLiteral("SELECT value FROM app_settings WHERE key = '%1'").arg(key));
    return r.isEmpty() ? QString() : r[0];
  }
  QList<Json> coc(const char* method) { return dev->requestsTo("/api/v1/deposits", method); }

 private slots:
  void cleanup() {
    ManHinhBanDevTest::cleanup();
    mayIn.reset();
  }

  // Start: the demo booking with its deposit; a take with its slip; a restart brings it back.
  void bookingWithDepositTakenAndRestored() {
    QVERIFY(moQuay());
    PosScreenThu t(screen);
    QTRY_VERIFY(t.cac().tim(6) && t.cac().tim(6)->coc);
    QVERIFY(t.cac().datTruoc.contains(6));
    QCOMPARE(t.cac().tim(6)->customer, std::optional<QString>("Nguyen An"));
    QCOMPARE(t.cac().tim(6)->guests, std::optional<qint64>(4));
    QCOMPARE(t.cac().henLuc.value(6).time(), QTime(19, 0));
    // Table 4 booked for 4 guests with 12.5 in cash.
    t.capNhat([&] {
      t.cac().datTruoc.insert(4);
      t.cac().cua(4).guests = 4;
      t.cac().cua(4).customer = "Hoa";
    });
    const QDateTime hen(QDate::currentDate().addDays(2), QTime(18, 30));
    awaitTask(t.nhanCoc(4, "cash", hen, "Hoa", std::optional<QString>("17"), 12.5, 4));
    QVERIFY(t.cac().tim(4)->coc);
    QCOMPARE(t.cac().tim(4)->coc->tien, 12.5);
    const Json body = coc("POST").last()["body"];
    QCOMPARE(body["table_no"], Json(4));
    QCOMPARE(body["contact_id"], Json(17));
    QCOMPARE(body["guests"], Json(4));
    QCOMPARE(body["booked_for"], Json(hen.toString("yyyy-MM-dd HH:mm:ss").toStdString()));
    QVERIFY(QString::fromStdString(body["req_id"].get<std::string>()).endsWith("-1"));
    QCOMPARE(t.cocTrongCa().size(), 1);
    QTRY_VERIFY(mayIn->dong().join('\n').contains("PHIEU NHAN COC / DEPOSIT RECEIPT"));
    QVERIFY(mayIn->dong().join('\n').contains("So khach: 4"));
    const QStringList log = dbt::rows(q->file, "SELECT json_extract(payload, '$.new_value') FROM sync_queue"
                                               " WHERE json_extract(payload, '$.action') = 'deposit_receive'");
    QCOMPARE(log.size(), 1);
    QVERIFY(log[0].startsWith("Table 4 \u2022 12.50 cash \u2022 DP"));
    // A restart: the reload attaches both bookings again.
    QVERIFY(moManHinh(false));
    PosScreenThu t2(screen);
    QTRY_VERIFY(t2.cac().tim(4) && t2.cac().tim(4)->coc && t2.cac().tim(6) && t2.cac().tim(6)->coc);
    QVERIFY(t2.cac().datTruoc.contains(4));
    QCOMPARE(t2.cac().henLuc.value(4), hen);
  }

  // A deposit whose slip is still going to a slow printer when the cashier signs in again: the
  // next screen's start leaves it to that print, so the slip prints once and the job leaves the
  // disk once it is out.
  void aSlipPrintingAtASignInAgainPrintsOnce() {
    QVERIFY(moQuay());
    PosScreenThu t(screen);
    QTRY_VERIFY(t.cac().tim(6) && t.cac().tim(6)->coc);
    int dong = 0;  // the printer's connections closed
    QObject::connect(mayIn.get(), &MayInGia::dongKetNoi, mayIn.get(), [&dong](int) { ++dong; });
    mayIn->docCham = 16;  // the slip takes a second or so
    t.capNhat([&] {
      t.cac().datTruoc.insert(4);
      t.cac().cua(4).customer = "Hoa";
    });
    awaitTask(t.nhanCoc(4, "cash", QDateTime(QDate::currentDate().addDays(2), QTime(18, 30)), "Hoa", std::nullopt, 12.5, 2));
    QTRY_VERIFY(!mayIn->duLieu().isEmpty());
    QVERIFY(caiDat("coc.viec").contains("\"xong\":true"));
    // Signed out and in again while the slip prints.
    QVERIFY(moManHinh(false));
    PosScreenThu t2(screen);
    QTRY_VERIFY(!t2.dangTaiMon());
    QTRY_VERIFY_WITH_TIMEOUT(caiDat("coc.viec") == "[]" && dong == mayIn->ketNoi().size(), 10'000);
    QCOMPARE(mayIn->dong().join('\n').count("PHIEU NHAN COC / DEPOSIT RECEIPT"), 1);
  }

  // Through the dialog: the Book tab, 4 guests on the keypad, "12,5" typed as the deposit, the
  // transfer method; the deposit is taken for the booking as shown, 13 (the đồng has no decimals).
  void bookThroughTheDialog() {
    // The program's style sheet (the fields' padding) is in force, as in the program.
    qApp->setStyleSheet(PosApp::buildStyleSheet());
    const auto bo = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    QVERIFY(moQuay());
    PosScreenThu t(screen);
    QTRY_VERIFY(t.cac().tim(6) && t.cac().tim(6)->coc);
    const NenThu<> mo(t.openTableDialog(4, 1));
    QTRY_VERIFY(trongHop(win.get(), "hopMoBan"));
    QVERIFY(vpBamTrongHop(win.get(), "phimKhach_C"));
    QVERIFY(vpBamTrongHop(win.get(), "phimKhach_4"));
    QVERIFY(vpBamTrongHop(win.get(), "cachCoc_bank_transfer"));
    QVERIFY(vpBamTrongHop(win.get(), "oTienCoc"));
    QTRY_VERIFY(trongHop(win.get(), "tienCoc"));
    auto* o = qobject_cast<QLineEdit*>(trongHop(win.get(), "tienCoc"));
    // The amount's hint shows whole, and the deposit's two ways are never narrower than their
    // words.
    QCoreApplication::processEvents();
    QVERIFY2(vpVuaO(o, o->placeholderText()), qPrintable(QString("%1 of %2").arg(vpRongChuO(o)).arg(o->fontMetrics().horizontalAdvance(o->placeholderText()))));
    for (const char* ten : {"cachCoc_cash", "cachCoc_bank_transfer"}) {
      auto* c = win->findChild<NutBam*>(ten);
      QVERIFY(c);
      auto* chu = qobject_cast<Text*>(c->noiDung());
      QVERIFY2(chu && c->width() - chu->fontMetrics().horizontalAdvance(chu->hienThi()) >= 16, ten);  // room on both sides
    }
    o->setText("12,5");
    QVERIFY(QTest::qWaitFor([&] { return vpBamTrongHop(win.get(), "OK"); }));
    QTRY_VERIFY(chuHien(win.get(), "tienCocMoBan").startsWith("13 "));  // shown at the đồng
    QVERIFY(vpBamTrongHop(win.get(), "xacNhanMoBan"));
    QTRY_VERIFY(mo.xong());
    QVERIFY(t.cac().datTruoc.contains(4));
    QCOMPARE(t.cac().tim(4)->guests, std::optional<qint64>(4));
    QVERIFY(t.cac().tim(4)->coc);
    // Taken as shown: at the đồng.
    QCOMPARE(t.cac().tim(4)->coc->tien, 13.0);
    QCOMPARE(t.cac().tim(4)->coc->cach, QString("bank_transfer"));
    const Json body = coc("POST").last()["body"];
    QCOMPARE(body["amount"], Json(13.0));
    QCOMPARE(body["guests"], Json(4));
    QCOMPARE(body["method"], Json("bank_transfer"));
  }

  // A refused take keeps the booking and reloads; a take whose reply is lost shows up on its
  // table with that reload.
  void failedTakeKeepsBookingAndReloads() {
    QVERIFY(moQuay());
    PosScreenThu t(screen);
    QTRY_VERIFY(t.cac().tim(6) && t.cac().tim(6)->coc);
    t.capNhat([&] { t.cac().datTruoc.insert(4); });
    const int gets = int(coc("GET").size());
    dev->reply("/api/v1/deposits", 500, Json{{"success", false}, {"message", "Server down"}}, 1);
    app::chayNen(t.nhanCoc(4, "cash", QDateTime::currentDateTime().addSecs(3600), "Hoa", std::nullopt, 20, 2));
    QTRY_COMPARE(chuHien(win.get(), "tieuDe"), QString("Deposit not received"));
    QVERIFY(chuHien(win.get(), "noiDung").startsWith("The booking is saved without a deposit. "));
    QVERIFY(t.cac().datTruoc.contains(4));
    QVERIFY(!t.cac().tim(4) || !t.cac().tim(4)->coc);
    QTRY_VERIFY(int(coc("GET").size()) > gets);
    vpDongHopMo();
    // Created, its answer cut: the same request again finds out that it was made; it is said,
    // counted and printed once, and the back end holds it once.
    mayIn->xoa();
    const int posts = int(coc("POST").size());
    dev->cut("/api/v1/deposits", 0, 1);
    app::chayNen(t.nhanCoc(4, "bank_transfer", QDateTime::currentDateTime().addSecs(3600), "Hoa", std::nullopt, 30, 2));
    QTRY_VERIFY(t.cac().tim(4) && t.cac().tim(4)->coc);
    QCOMPARE(t.cac().tim(4)->coc->tien, 30.0);
    QCOMPARE(t.cac().tim(4)->coc->cach, QString("bank_transfer"));
    QTRY_VERIFY(t.tinNhan().startsWith("Table 4 booked — deposit 30 received"));
    QCOMPARE(chuHien(win.get(), "tieuDe"), QString("(none)"));  // no "Deposit not received"
    QCOMPARE(t.cocTrongCa().size(), 1);
    const QList<Json> sent = coc("POST").mid(posts);
    QVERIFY(sent.size() >= 2);
    for (const Json& r : sent) QCOMPARE(r["body"]["req_id"], sent[0]["body"]["req_id"]);
    QCOMPARE(soCocCuaBan(4), 1);
    QTRY_COMPARE(mayIn->dong().join('\n').count("PHIEU NHAN COC / DEPOSIT RECEIPT"), 1);
    QTRY_COMPARE(caiDat("coc.viec"), QString("[]"));  // settled and printed: nothing left on disk
  }

  // A refund whose answer is lost: the repeat under its id answers as the first close did; the
  // refund is said, counted and printed once, and the deposit is gone on the back end.
  void refundWithItsAnswerLost() {
    QVERIFY(moQuay());
    PosScreenThu t(screen);
    QTRY_VERIFY(t.cac().tim(6) && t.cac().tim(6)->coc);
    const CocBan c = *t.cac().tim(6)->coc;
    const std::string path = "/api/v1/deposits/" + std::to_string(c.id) + "/close";
    dev->fault(Json{{"path", path}, {"mode", "lose"}, {"times", 1}});
    mayIn->xoa();
    const NenThu<> hoan(t.dongCoc(6, c, "refund"));
    QVERIFY(QTest::qWaitFor([&] { return vpBamTrongHop(win.get(), "OK"); }));
    QTRY_VERIFY(hoan.xong());
    QCOMPARE(chuHien(win.get(), "tieuDe"), QString("(none)"));  // no "Deposit not changed"
    QVERIFY(t.tinNhan().startsWith("Deposit refunded: "));
    QVERIFY(!t.cac().tim(6) || !t.cac().tim(6)->coc);
    QCOMPARE(t.cocTrongCa().size(), 1);
    QCOMPARE(t.cocTrongCa()[0].tien, -200000.0);
    QCOMPARE(soCocCuaBan(6), 0);
    const QList<Json> closes = dev->requestsTo(path, "POST");
    QVERIFY(closes.size() >= 2);
    for (const Json& r : closes) QCOMPARE(r["body"]["req_id"], closes[0]["body"]["req_id"]);
    QTRY_COMPARE(mayIn->dong().join('\n').count("PHIEU HOAN COC / DEPOSIT REFUND"), 1);
    QTRY_COMPARE(dbt::num(q->file, "SELECT COUNT(*) FROM sync_queue WHERE json_extract(payload, '$.action') = 'deposit_refund'"), 1);
  }

  // A deposit a paid bill used never comes back: the back end closes it when the sale arrives,
  // and while the sale waits in the outbox the terminal leaves that deposit off every table.
  void usedDepositNeverComesBack_data() {
    QTest::addColumn<bool>("upload");
    QTest::newRow("sale uploaded") << true;
    QTest::newRow("sale still in the outbox") << false;
  }
  void usedDepositNeverComesBack() {
    QFETCH(bool, upload);
    QVERIFY(moQuay());
    PosScreenThu t(screen);
    QTRY_VERIFY(t.cac().tim(6) && t.cac().tim(6)->coc);
    if (!upload) dev->drop("/api/v1/invoices");
    // The guest of the booking arrives: the table opens with its deposit.
    awaitTask(t.moBanMoi(6, 4, "Nguyen An"));
    QVERIFY(t.cac().tim(6)->coc && !t.cac().datTruoc.contains(6));
    t.capNhat([&] {
      t.cac().cua(6).lines << CartLine("1", "1", "Tea", 1, 31500);
      t.banHienTai() = 6;
    });
    app::chayNen(t.pay());
    QVERIFY(QTest::qWaitFor([&] { return vpBamTrongHop(win.get(), "Pay"); }));  // paid by the deposit
    QTRY_VERIFY(!t.cac().tim(6) || !t.cac().banCoMo(6));
    vpDongHopMo();  // "Give 168,500.00 back to the customer."
    QTRY_COMPARE(dbt::num(q->file, "SELECT COUNT(*) FROM sync_queue WHERE sync_type = 'invoice'"), 1);
    // The change left the drawer (the deposit came in an earlier shift): the shift holds it, once.
    const double truCoc = t.soLieuCa().truCoc;
    QVERIFY(truCoc > 0 && truCoc <= 31500.0);
    QCOMPARE(t.soLieuCa().cocTienMat, truCoc - 200000.0);
    QCOMPARE(t.cocTrongCa().size(), 0);
    // A push already under way makes this one return at once: pushed until the sale is off.
    awaitTask(q->sync->pushOutbox());
    if (upload)
      QTRY_VERIFY((awaitTask(q->sync->pushOutbox()),
                   dbt::num(q->file, "SELECT COUNT(*) FROM sync_queue WHERE sync_type = 'invoice' AND status = 'DONE'") == 1));
    QCOMPARE(soCocCuaBan(6), upload ? 0 : 1);
    // "Synchronize Data" reloads the deposits: the used one stays away.
    awaitTask(t.napCoc());
    QVERIFY(!t.cac().tim(6) || !t.cac().tim(6)->coc);
    QVERIFY(!t.cac().datTruoc.contains(6));
    // Nor does a restart bring it back.
    QVERIFY(moManHinh());
    PosScreenThu t2(screen);
    QTRY_VERIFY(t2.daNapCa());
    QCOMPARE(t2.soLieuCa().cocTienMat, truCoc - 200000.0);
    QTRY_COMPARE_WITH_TIMEOUT(app::soViecNen(), 0, 10000);  // the start's work ended, its own load of the deposits too
    awaitTask(t2.napCoc());
    QVERIFY(!t2.cac().tim(6) || !t2.cac().tim(6)->coc);
    QVERIFY(!t2.cac().datTruoc.contains(6));
  }

  // A restart without the back end shows the bookings and deposits last known, so a booked
  // guest's deposit is still deducted.
  void offlineRestartKeepsBookings() {
    QVERIFY(moQuay());
    PosScreenThu t(screen);
    QTRY_VERIFY(t.cac().tim(6) && t.cac().tim(6)->coc);
    const QDateTime hen(QDate::currentDate().addDays(2), QTime(18, 30));
    t.capNhat([&] {
      t.cac().datTruoc.insert(4);
      t.cac().henLuc.insert(4, hen);
      t.cac().cua(4).customer = "Hoa";
      t.cac().cua(4).guests = 3;
      t.cac().datTruoc.insert(5);  // a booking without a deposit
      t.cac().henLuc.insert(5, hen.addSecs(3600));
      t.cac().cua(5).customer = "Lan";
    });
    awaitTask(t.nhanCoc(4, "cash", hen, "Hoa", std::nullopt, 70000, 3));
    QVERIFY(t.cac().tim(4)->coc);
    QTRY_VERIFY(caiDat("coc_ban.v1").contains("\"table_no\":4"));
    dev->drop("/api/v1/*");  // the back end is gone
    QVERIFY(moManHinh());
    PosScreenThu t2(screen);
    QTRY_VERIFY(t2.cac().tim(4) && t2.cac().tim(4)->coc && t2.cac().tim(6) && t2.cac().tim(6)->coc);
    QCOMPARE(t2.cac().tim(4)->coc->tien, 70000.0);
    QCOMPARE(t2.cac().tim(6)->coc->tien, 200000.0);
    QVERIFY(t2.cac().datTruoc.contains(4) && t2.cac().datTruoc.contains(5) && t2.cac().datTruoc.contains(6));
    QCOMPARE(t2.cac().henLuc.value(4), hen);
    QCOMPARE(t2.cac().tim(4)->guests, std::optional<qint64>(3));
    QCOMPARE(t2.cac().tim(5)->customer, std::optional<QString>("Lan"));
    QCOMPARE(t2.cac().tim(6)->customer, std::optional<QString>("Nguyen An"));
  }

  // A VIP guest's booking keeps her group across a restart, so that the table opened for her
  // gets the group's promotion ("VIP: 15% off the bill", group 3): the demo booking of table 6
  // names her by id only, and the catalog's customer of that id gives the group; a booking made
  // here for a customer the catalog does not hold keeps the group chosen in the dialog on disk,
  // also for a restart without the back end.
  void vipGroupSurvivesARestart_data() {
    QTest::addColumn<bool>("online");
    QTest::newRow("online") << true;
    QTest::newRow("offline") << false;
  }
  void vipGroupSurvivesARestart() {
    QFETCH(bool, online);
    QVERIFY(moQuay(QStringLiteral("{}"), [this] {
      awaitTask(q->db->ghiKhach({CustomersCompanion::insert("6", QString("Nguyen An"), QString("+84901000006"), qint64(3))}));
    }));
    PosScreenThu t(screen);
    QTRY_VERIFY(t.cac().tim(6) && t.cac().tim(6)->coc);
    QCOMPARE(t.cac().tim(6)->khachId, std::optional<QString>("6"));
    // Table 4 booked for customer 31 of group 3, whom the catalog does not hold yet.
    const QDateTime hen(QDate::currentDate().addDays(1), QTime(12, 0));
    t.capNhat([&] {
      t.cac().datTruoc.insert(4);
      t.cac().henLuc.insert(4, hen);
      t.cac().cua(4).customer = "Bao";
      t.cac().cua(4).khachId = "31";
      t.cac().cua(4).khachNhom = 3;
    });
    awaitTask(t.nhanCoc(4, "cash", hen, "Bao", std::optional<QString>("31"), 50000, 2));
    QTRY_VERIFY(caiDat("coc_ban.v1").contains("\"table_no\":4"));
    if (!online) dev->drop("/api/v1/*");
    QVERIFY(moManHinh(online));
    PosScreenThu t2(screen);
    QTRY_VERIFY(t2.cac().tim(6) && t2.cac().tim(6)->coc && t2.cac().tim(4) && t2.cac().tim(4)->coc);
    QTRY_COMPARE(t2.cac().tim(6)->khachNhom, std::optional<qint64>(3));
    QCOMPARE(t2.cac().tim(4)->khachNhom, std::optional<qint64>(3));
    // The guests arrive: each table's bill of 200,000 has the VIP promotion, 30,000 off.
    for (const auto& [ban, ten] : {std::pair<qint64, QString>{6, "Nguyen An"}, {4, "Bao"}}) {
      awaitTask(t2.moBanMoi(ban, 2, ten));
      t2.capNhat([&] { t2.cac().cua(ban).lines << CartLine("40", "40", "Beer 4", 1, 200000); });
      QTRY_VERIFY(!t2.dsKhuyenMai().isEmpty());
      const TongDon tong = *TongDon::tinh(t2.dauVaoTong(ban));
      QVERIFY2(tong.kmBan && tong.kmBan->khuyenMai.id == 5, qPrintable(QString::number(ban)));
      QCOMPARE(tong.giamKm, 30000.0);
    }
  }

  // The demo booking of table 6 opened and paid with its deposit on another terminal (its table
  // received over the store LAN, then its close): here it is no longer booked, "Booked" counts
  // none, and the bookings kept on disk say so, so that signing in again shows it free.
  void aBookingPaidOnAnotherTerminalEnds() {
    QVERIFY(moQuay());
    PosScreenThu t(screen);
    QTRY_VERIFY(t.cac().tim(6) && t.cac().tim(6)->coc);
    QVERIFY(t.cac().datTruoc.contains(6));
    QTRY_VERIFY(caiDat("coc_ban.v1").contains("\"table_no\":6"));
    const CocBan coc = *t.cac().tim(6)->coc;
    // POS 1 opens it for the guest: the table as the store server hands it over.
    CacBan ben;
    ben.cua(6).openedAt = QDateTime::currentDateTime();
    ben.cua(6).uuid = "pos1-6";
    ben.cua(6).customer = "Nguyen An";
    ben.cua(6).coc = coc;
    ben.cua(6).lines = {CartLine("40", "40", "Beer 4", 1, 150000)};
    t.noiLan()->apBanLan(6, ban_json::goiBanJson(ben, 6));
    QVERIFY(t.cac().banCoMo(6) && !t.cac().datTruoc.contains(6));
    // POS 1 pays it with the deposit: the back end closes the deposit, the store server the table.
    awaitTask(khach->api.pushInvoices(Json::array(
        {{{"uuid", "u-pos1-6"}, {"location_id", q->viTri},
          {"payload", {{"invoice_code", "BL.POS1.6"}, {"status", "final"}, {"final_total", 150000}, {"table_name", "Table 6"},
                       {"payments", Json::array({{{"method", "deposit"}, {"deposit_id", coc.id}, {"amount", 150000}}})}}}}})));
    QCOMPARE(soCocCuaBan(6), 0);
    t.noiLan()->apBanLan(6, std::nullopt);
    QVERIFY(!t.cac().banCoMo(6) && !t.cac().datTruoc.contains(6));
    awaitTask(t.napCoc());
    QVERIFY(!t.cac().datTruoc.contains(6));
    QTRY_VERIFY(!caiDat("coc_ban.v1").contains("\"table_no\":6"));
    // Signed in again: free.
    QVERIFY(moManHinh());
    PosScreenThu t2(screen);
    awaitTask(t2.napCoc());
    QVERIFY(!t2.cac().datTruoc.contains(6));
  }

  // What a kill left on disk is settled at the next start: a take whose answer never came is
  // sent again under its id and printed; a refund done whose slip was cut off is printed.
  void jobsLeftByAKillAreSettledAtStart() {
    QString req;
    QVERIFY(moQuay("{}", [&] {
      ViecCoc::Viec nhan;
      nhan.req = req = QStringLiteral("dp-%1-1").arg(QDateTime::currentMSecsSinceEpoch() * 1000);
      nhan.ban = 4;
      nhan.than = Json{{"req_id", req.toStdString()}, {"table_no", 4}, {"amount", 30}, {"method", "cash"}, {"location_id", nullptr},
                       {"customer_name", "Hoa"}, {"booked_for", "2031-05-01 19:00:00"}, {"guests", 2}, {"staff", "Demo"}};
      nhan.tenKhach = "Hoa";
      nhan.hen = QDateTime(QDate(2031, 5, 1), QTime(19, 0));
      nhan.soKhach = 2;
      ViecCoc::Viec hoan;
      hoan.req = "dc-1-1";
      hoan.dong = hoan.hoan = hoan.xong = true;
      hoan.ban = 9;
      hoan.coc = CocBan{"cash", 77, "DP100077", 50};
      hoan.maHoan = "HC100077";
      hoan.tenKhach = "Binh";
      awaitTask(q->db->setSetting(ViecCoc::kKhoa, QString::fromStdString(ViecCoc::goi({nhan, hoan}).dump())));
    }));
    PosScreenThu t(screen);
    QTRY_VERIFY(t.cac().tim(4) && t.cac().tim(4)->coc);
    QCOMPARE(t.cac().tim(4)->coc->tien, 30.0);
    QVERIFY(t.cac().datTruoc.contains(4));
    QCOMPARE(t.cac().henLuc.value(4), QDateTime(QDate(2031, 5, 1), QTime(19, 0)));
    const QList<Json> posts = coc("POST");
    QCOMPARE(posts.size(), 1);
    QCOMPARE(posts[0]["body"]["req_id"], Json(req.toStdString()));
    QTRY_COMPARE(mayIn->dong().join('\n').count("PHIEU NHAN COC / DEPOSIT RECEIPT"), 1);
    QTRY_COMPARE(mayIn->dong().join('\n').count("PHIEU HOAN COC / DEPOSIT REFUND"), 1);
    QTRY_COMPARE(caiDat("coc.viec"), QString("[]"));
    QCOMPARE(soCocCuaBan(4), 1);
  }

  // Refunding asks for the approval password when the store requires one; keeping does not.
  // A kept deposit amount that is no deposit (a damaged store file) is never sent nor read as
  // one: the take stays in the file unsent while the next one goes; a close's amount reads as none.
  void aKeptAmountThatIsNoDepositIsNeverSent_data() {
    QTest::addColumn<QString>("tien");  // the kept amount as JSON text
    QTest::newRow("1e300") << "1e300";
    QTest::newRow("below 0") << "-5";
    QTest::newRow("a text") << "\"thirty\"";
    QTest::newRow("largest + 1") << "1000000000000";
    QTest::newRow("none") << "null";
  }
  void aKeptAmountThatIsNoDepositIsNeverSent() {
    QFETCH(QString, tien);
    const Json amount = Json::parse(tien.toStdString());
    const qint64 now = QDateTime::currentMSecsSinceEpoch() * 1000;
    auto take = [&](const QString& req, qint64 ban, const Json& so) {
      ViecCoc::Viec v;
      v.req = req;
      v.ban = ban;
      v.than = Json{{"req_id", req.toStdString()}, {"table_no", ban}, {"amount", so}, {"method", "cash"}, {"location_id", nullptr},
                    {"customer_name", "Hoa"}, {"booked_for", "2031-05-01 19:00:00"}, {"guests", 2}, {"staff", "Demo"}};
      return v;
    };
    const ViecCoc::Viec hong = take(QStringLiteral("dp-%1-1").arg(now), 4, amount);
    const ViecCoc::Viec tot = take(QStringLiteral("dp-%1-2").arg(now), 5, Json(30));
    QVERIFY(moQuay("{}", [&] {
      awaitTask(q->db->setSetting(ViecCoc::kKhoa, QString::fromStdString(ViecCoc::goi({hong, tot}).dump())));
    }));
    // The jobs are settled in order: once the second is sent and done, the first was passed.
    QTRY_VERIFY(!caiDat("coc.viec").contains(tot.req));
    for (const Json& p : coc("POST")) QVERIFY(p["body"]["req_id"] != Json(hong.req.toStdString()));
    QCOMPARE(coc("POST").size(), 1);
    const QList<ViecCoc::Viec> con = ViecCoc::doc(Json::parse(caiDat("coc.viec").toStdString()));
    QCOMPARE(con.size(), 1);
    QCOMPARE(con[0].req, hong.req);
    QCOMPARE(doc_json::giaTri(con[0].than, "amount"), amount);
    // A close's kept amount is read through the same bound.
    Json dong = ViecCoc::goi({hong});
    dong[0]["coc"] = Json{{"id", 77}, {"tien", amount}, {"cach", "cash"}, {"ma", "DP100077"}};
    QCOMPARE(ViecCoc::doc(dong)[0].coc.tien, 0.0);
    dong[0]["coc"]["tien"] = 50;
    QCOMPARE(ViecCoc::doc(dong)[0].coc.tien, 50.0);
  }

  void refundNeedsApprovalKeepDoesNot() {
    QVERIFY(moQuay(R"({"change_require_password":"1","change_password_sha":"00"})"));
    PosScreenThu t(screen);
    QTRY_VERIFY(t.cac().tim(6) && t.cac().tim(6)->coc);
    const CocBan c = *t.cac().tim(6)->coc;
    const NenThu<> hoan(t.dongCoc(6, c, "refund"));
    QVERIFY(QTest::qWaitFor([&] { return vpBamTrongHop(win.get(), "OK"); }));  // the confirmation
    QTRY_VERIFY(trongHop(win.get(), "matKhauDuyet"));
    vpDongHopMo();  // no approval: nothing happens
    QTRY_VERIFY(hoan.xong());
    QVERIFY(t.cac().tim(6)->coc);
    QVERIFY(dev->requestsTo("/api/v1/deposits/" + std::to_string(c.id) + "/close").isEmpty());
    // Keep: no password.
    const NenThu<> giu(t.dongCoc(6, c, "forfeit"));
    QVERIFY(QTest::qWaitFor([&] { return vpBamTrongHop(win.get(), "OK"); }));
    QTRY_VERIFY(giu.xong());
    QVERIFY(!t.cac().tim(6) || !t.cac().tim(6)->coc);
    QVERIFY(!t.cac().datTruoc.contains(6));
    QVERIFY(!t.cac().tim(6) || !t.cac().tim(6)->customer);
    QCOMPARE(dev->postedTo("/api/v1/deposits/" + std::to_string(c.id) + "/close").last()["action"], Json("forfeit"));
    QVERIFY(t.cocTrongCa().isEmpty());
    mayIn->xoa();
    // The next reload does not bring it back.
    awaitTask(t.napCoc());
    QVERIFY(!t.cac().tim(6) || !t.cac().tim(6)->coc);
  }

  // The customer form: "Save & add another" keeps the city and the category; the local row
  // carries the category; the tab finds the new customer by phone digits and selects it.
  void addCustomerThenFindAndSelect() {
    QVERIFY(moQuay());
    PosScreenThu t(screen);
    const NenThu<std::optional<QString>> them(mbh_them::themKhachMbh(screen));
    QTRY_VERIFY(trongHop(win.get(), "formKhach"));
    QWidget* f = trongHop(win.get(), "formKhach");
    auto o = [f](const char* n) { return f->findChild<QLineEdit*>(QLatin1String(n)); };
    // A blank name is refused without a request.
    QVERIFY(vpBamTrongHop(win.get(), "luuKhach"));
    QCOMPARE(chuHien(win.get(), "chuThongDiep"), QString("Enter a name first."));
    QVERIFY(dev->postedTo("/api/v1/customers").isEmpty());
    o("tenKhach")->setText("  Quach Tinh ");
    o("sdtKhach")->setText("   ");
    o("tinhKhach")->setText("Hue");
    auto* nhom = f->findChild<QComboBox*>("nhomKhach");
    QCOMPARE(nhom->itemText(0), QString("\u2014 none \u2014"));
    nhom->setCurrentIndex(3);  // the third customer category of the demo chain
    emit nhom->activated(3);
    QVERIFY(vpBamTrongHop(win.get(), "luuTiepKhach"));
    QTRY_COMPARE(chuHien(win.get(), "chuThongDiep"), QString("Saved \"Quach Tinh\". Enter the next one."));
    Json gui = dev->postedTo("/api/v1/customers").last();
    QVERIFY(gui["req_id"].is_string() && !gui["req_id"].get<std::string>().empty());
    gui.erase("req_id");
    QCOMPARE(gui, (Json{{"name", "Quach Tinh"}, {"province", "Hue"}, {"group_id", 3}}));
    QVERIFY(o("tenKhach")->text().isEmpty());
    QCOMPARE(o("tinhKhach")->text(), QString("Hue"));
    QCOMPARE(nhom->currentIndex(), 3);
    const QStringList row = dbt::rows(q->file, "SELECT customer_id, name, mobile, group_id FROM customers WHERE name = 'Quach Tinh'");
    QCOMPARE(row, QStringList{"25,Quach Tinh,,3"});
    // The second one, saved with "Save": the dialog closes with its name.
    o("tenKhach")->setText("Pham Dung");
    o("sdtKhach")->setText("0987 65");
    QVERIFY(vpBamTrongHop(win.get(), "luuKhach"));
    QTRY_VERIFY(them.xong());
    QCOMPARE(*them.ketQua(), std::optional<QString>("Pham Dung"));
    // The tab: found by phone digits, selected onto the current table.
    awaitTask(t.napKhach());
    t.capNhat([&] {
      t.tabHienTai() = 2;
      t.tuKhoa() = "987";
      t.banHienTai() = 3;
    });
    auto* list = screen->findChild<QListView*>("dsKhachTab");
    QVERIFY(list && list->isVisible());
    QCOMPARE(list->model()->rowCount(), 1);
    QCOMPARE(list->model()->index(0, 0).data().toString(), QString("Pham Dung"));
    const QRect r = list->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(r.right() - 50, r.center().y()));
    QTRY_COMPARE(t.cac().tim(3) ? t.cac().tim(3)->customer : std::nullopt, std::optional<QString>("Pham Dung"));
    QVERIFY(t.cac().tim(3)->khachId);
    QCOMPARE(t.cac().tim(3)->khachNhom, std::optional<qint64>(3));  // the category kept for the second one
    t.capNhat([&] { t.tuKhoa() = "zzzz"; });
    QCOMPARE(screen->findChild<QStackedWidget*>("thanKhach")->currentIndex(), 0);  // "No customers yet"
  }

  // Moving and merging without a store server: the refusals, the result on disk in one step,
  // the staff rule on the merged table.
  void moveAndMergeHere() {
    QVERIFY(moQuay(R"({"seller_edit_other_order":"0"})"));
    PosScreenThu t(screen);
    QTRY_VERIFY(t.cac().tim(6) && t.cac().tim(6)->coc);
    const qint64 toi = q->session->userId().value_or(0);
    auto mo = [&](qint64 ban, std::optional<qint64> nv, const char* uid) {
      DonBan& d = t.cac().cua(ban);
      d.openedAt = QDateTime::currentDateTime().addSecs(-ban * 60);
      d.code = QString("DH.%1").arg(ban);
      d.uuid = QString("u-%1").arg(ban);
      d.nv = nv;
      CartLine::Them th;
      th.uid = uid;
      d.lines << CartLine("1", "1", "Tea", 1, 2.5, th);
    };
    t.capNhat([&] {
      mo(3, toi, "A");
      t.cac().cua(3).daInBill = true;
      mo(8, toi + 1, "B");  // another staff member's
      mo(9, toi, "C");
      t.banHienTai() = 3;
    });
    awaitTask(t.luuBan(3));
    auto chon = [&](const char* ban) { QVERIFY(QTest::qWaitFor([&] { return vpBamTrongHop(win.get(), ban); })); };
    // A booked table with a deposit is refused: its booking would be lost.
    app::chayNen(t.changeTable());
    chon("ban_6");
    QTRY_COMPARE(chuHien(win.get(), "tieuDe"), QString("Cannot move"));
    vpDongHopMo();
    QVERIFY(t.cac().tim(3)->lines.size() == 1 && t.cac().tim(6)->coc);
    // To a free table: the order moves without its bill mark, the source row goes with it.
    app::chayNen(t.changeTable());
    chon("ban_7");
    QTRY_COMPARE(t.banHienTai(), 7);
    QVERIFY(!t.cac().tim(3));
    QVERIFY(!t.cac().tim(7)->daInBill);
    QTRY_VERIFY(dbt::rows(q->file, "SELECT table_no FROM open_orders ORDER BY table_no").contains("7"));
    QVERIFY(!dbt::rows(q->file, "SELECT table_no FROM open_orders").contains("3"));
    // Another staff member's table cannot be merged in under the store's rule.
    app::chayNen(t.joinTable());
    chon("ban_8");
    QTRY_COMPARE(chuHien(win.get(), "tieuDe"), QString("Not allowed"));
    vpDongHopMo();
    QVERIFY(t.cac().tim(8));
    QCOMPARE(t.cac().tim(7)->lines.size(), 1);
    // One's own: merged, its lines after the target's, its row gone.
    const std::optional<QDateTime> som = t.cac().tim(9)->openedAt;  // earlier than the target's
    app::chayNen(t.joinTable());
    chon("ban_9");
    QTRY_VERIFY(!t.cac().tim(9));
    QCOMPARE(t.cac().tim(7)->lines.size(), 2);
    QCOMPARE(t.cac().tim(7)->lines[1].uid, QString("C"));
    QCOMPARE(t.cac().tim(7)->openedAt, som);
    QTRY_VERIFY(!dbt::rows(q->file, "SELECT table_no FROM open_orders").contains("9"));
    QTRY_COMPARE(dbt::rows(q->file, "SELECT json_extract(payload, '$.action') || ':' || json_extract(payload, '$.new_value')"
                                    " FROM sync_queue WHERE json_extract(payload, '$.action') IN ('transfer_table', 'merge_table')"
                                    " ORDER BY id"),
                 (QStringList{"transfer_table:Table 3 -> Table 7", "merge_table:Table 9 -> Table 7"}));
    // Serving: flipped on a table with lines, refused on one without.
    t.toggleServing();
    QVERIFY(t.cac().tim(7)->serving);
    t.capNhat([&] { t.banHienTai() = 1; });
    t.toggleServing();
    QVERIFY(!t.cac().tim(1) || !t.cac().tim(1)->serving);
  }

  // The one-field forms: a blank name sends nothing; a saved category is offered by the next
  // form; the product category needs the store rule or a manager.
  void categoryForms() {
    QVERIFY(moQuay(R"({"seller_edit_product":"0"})"));
    PosScreenThu t(screen);
    const NenThu<std::optional<QString>> them(mbh_them::themNhomKhachMbh(screen));
    QTRY_VERIFY(trongHop(win.get(), "formMotO"));
    QVERIFY(vpBamTrongHop(win.get(), "luuMotO"));
    QCOMPARE(chuHien(win.get(), "chuThongDiep"), QString("Enter a name first."));
    QVERIFY(dev->postedTo("/api/v1/customer-groups").isEmpty());
    trongHop(win.get(), "formMotO")->findChild<QLineEdit*>("tenNhom")->setText(" Students ");
    QVERIFY(vpBamTrongHop(win.get(), "luuMotO"));
    QTRY_VERIFY(them.xong());
    QCOMPARE(*them.ketQua(), std::optional<QString>("Students"));
    Json gui = dev->postedTo("/api/v1/customer-groups").last();
    QVERIFY(gui["req_id"].is_string() && !gui["req_id"].get<std::string>().empty());
    gui.erase("req_id");
    QCOMPARE(gui, (Json{{"name", "Students"}}));
    // The next customer form offers it.
    app::chayNen([](QWidget* ctx) -> QCoro::Task<> { co_await mbh_them::themKhachMbh(ctx); }(screen));
    QTRY_VERIFY(trongHop(win.get(), "formKhach"));
    auto* nhom = trongHop(win.get(), "formKhach")->findChild<QComboBox*>("nhomKhach");
    QCOMPARE(nhom->itemText(nhom->count() - 1), QString("Students"));
    vpDongHopMo();
    // A cashier under a store rule that forbids editing products gets no product-category form.
    if (!q->session->laQuanLy()) {
      app::chayNen(t.addCategory());
      QTRY_COMPARE(chuHien(win.get(), "tieuDe"), QString("Not allowed"));
      QVERIFY(!trongHop(win.get(), "formMotO"));
    }
  }

  // The options failure: the explanation, the error, "Try again"; a malformed list fails too.
  void formNeedsTheServer() {
    QVERIFY(moQuay());
    dev->reply("/api/v1/catalog-options", 200, Json{{"success", true}, {"data", {{"categories", "Drinks"}}}}, 1);
    app::chayNen([](QWidget* ctx) -> QCoro::Task<> { co_await mbh_them::themKhachMbh(ctx); }(screen));
    QTRY_VERIFY(trongHop(win.get(), "khungTaiLoi"));
    QVERIFY(chuHien(win.get(), "canMayChu").startsWith("This form needs the server"));
    QVERIFY(vpBamTrongHop(win.get(), "thuLai"));
    QTRY_VERIFY(trongHop(win.get(), "formKhach"));
  }
};
VP_TEST(PosScreenCocTest)
#include "pos_screen_coc_test.moc"
