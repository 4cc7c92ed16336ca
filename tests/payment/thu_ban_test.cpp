// Checkout of a table against a real store file and journal: the order of its effects, the
// deposit, equal shares, a stopped split, the one-at-a-time guard, a failed counter, a failed
// queue and the start-up re-queue from the bill backup journal.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/Database.h>


#include "await_task.h"
#include "base/nhat_ky_app.h"
#include "base/pref_store.h"
#include "db/app_db.h"
#include "db_fixture.h"
#include "gioi_han_tep.h"
#include "order/ban_json.h"
#include "payment/so_den.h"
#include "payment/so_hoa_don.h"
#include "payment/so_lieu_ca.h"
#include "payment/thanh_toan.h"
#include "payment/thu_ban.h"
#include "print/thu_tren_bill.h"
#include "services/session.h"
#include "services/ty_gia.h"
#include "sqlite_day.h"
#include "temp_app_data.h"
#include "test_registry.h"

namespace {

const QDateTime kLuc(QDate(2025, 3, 5), QTime(14, 30));

// The screen side of a checkout: scripted dialogs, every effect written down in order.
struct ManHinhGia {
  QStringList suKien;                     // the effects, in order
  QList<std::optional<KetQuaTra>> tra;    // the payment dialogs' answers, in order
  QList<VaoHopThanhToan> hop;             // the dialogs opened
  std::optional<bool> coc;                // the deposit confirmation's answer
  QList<std::optional<bool>> hoiDung;     // "Stop the split payment?" answers
  std::optional<bool> khoa = false;       // the lock
  bool giuLai = true;
  std::optional<double> no;               // the debtor's debt
  QList<BillSauThu> bills;
  QList<KetQuaThu> dong;
  QList<QList<CartLine>> dongDoi;
  QStringList tin;                        // messages
  std::function<void()> khiMoHop;         // run when a payment dialog opens

  ManHinhThu mh() {
    ManHinhThu m;
    m.snack = [this](QString t) { tin << t; };
    m.info = [this](QString title, QString text) -> QCoro::Task<> {
      suKien << "info " + title;
      tin << text;
      co_return;
    };
    m.khoaBan = [this]() -> QCoro::Task<std::optional<bool>> {
      suKien << "lock";
      co_return khoa;
    };
    m.giuKhoaLai = [this]() -> QCoro::Task<bool> {
      suKien << "relock";
      co_return giuLai;
    };
    m.moKhoa = [this] { suKien << "unlock"; };
    m.datDong = [this](const QList<CartLine>& l) { dongDoi << l; };
    m.xacNhanCoc = [this](double dung, double thoi) -> QCoro::Task<std::optional<bool>> {
      suKien << QStringLiteral("deposit %1 %2").arg(dung).arg(thoi);
      co_return coc;
    };
    m.hopThanhToan = [this](VaoHopThanhToan v) -> QCoro::Task<std::optional<KetQuaTra>> {
      hop << v;
      suKien << QStringLiteral("dialog %1").arg(v.tong);
      if (khiMoHop) khiMoHop();
      co_return tra.isEmpty() ? std::nullopt : tra.takeFirst();
    };
    m.hoi = [this](QString title, QString) -> QCoro::Task<std::optional<bool>> {
      suKien << "ask " + title;
      co_return hoiDung.isEmpty() ? std::nullopt : hoiDung.takeFirst();
    };
    m.hoanThe = [this](const QList<KetQuaTra>&) { suKien << "reverse"; };
    m.noKhach = [this](QString id) -> QCoro::Task<std::optional<double>> {
      suKien << "debt " + id;
      co_return no;
    };
    m.log = [this](QString a, nhat_ky_don::ChiTiet ct) { suKien << "log " + a + " " + ct.newV.value_or(""); };
    m.dayOutbox = [this] { suKien << "upload"; };
    m.dongBan = [this](const KetQuaThu& k) {
      suKien << "clear";
      dong << k;
    };
    m.inBill = [this](BillSauThu b) {
      suKien << "print";
      bills << b;
    };
    return m;
  }
};

KetQuaTra tien(double nhan, double thoi = 0, bool in = false, const QString& cur = "USD") {
  return KetQuaTra{.cach = "cash", .tienTe = cur, .tienNhan = nhan, .tienThoi = thoi, .inHoaDon = in};
}

}  // namespace

class ThuBanTest : public QObject {
  Q_OBJECT
  TempAppData data_;
  QTemporaryDir dir_;
  std::unique_ptr<PrefStore> prefs_;
  std::unique_ptr<Session> session_;
  std::shared_ptr<AppDb> db_;
  std::unique_ptr<SoHoaDon> so_;
  std::unique_ptr<SoDen> den_;
  std::unique_ptr<ThuBan> thu_;
  QString file_;
  int n_ = 0;

  BanThu ban(double gia = 100, qint64 so = 4) {
    BanThu b;
    b.soBan = so;
    b.vao.lines = {CartLine("11", "1", "Pho", 1, gia)};
    b.code = QStringLiteral("DH.250305.5.2.00004");
    b.customer = QStringLiteral("Walk-in");
    return b;
  }
  // The table's row as the open-tables store keeps it.
  void moBan(qint64 so, const QString& code) {
    awaitTask(db_->luuBan(so, QString::fromStdString(Json{{"code", code.toStdString()}, {"lines", Json::array()}}.dump())));
  }
  KetQuaThu tra(BanThu b, ManHinhGia& g, int chia = 1, CaiDatQuan cd = {}) {
    return awaitTask(thu_->pay(std::move(b), std::move(cd), g.mh(), chia));
  }
  qint64 hang() { return dbt::num(file_, "SELECT COUNT(*) FROM sync_queue WHERE sync_type = 'invoice'"); }
  qint64 banMo() { return dbt::num(file_, "SELECT COUNT(*) FROM open_orders"); }

 private slots:
  void init() {
    sqlite_day::caiDat();  // before any store file is opened
    TyGia::veMacDinh();
    prefs_ = std::make_unique<PrefStore>(data_.root() + QStringLiteral("/p%1.json").arg(++n_));
    session_ = std::make_unique<Session>(*prefs_);
    awaitTask(session_->save(3, 5, 77, 2, QStringLiteral("Riverside"), QStringLiteral("tok"), 1));
    file_ = dir_.filePath(QStringLiteral("s%1.sqlite").arg(n_));
    db_ = AppDb::overFile(file_);
    awaitTask(db_->getSetting("-"));  // the file and its tables exist
    so_ = std::make_unique<SoHoaDon>(db_, session_.get(), nullptr, nullptr,
                                     [](const QString& loai, const QDateTime& t) { return loai + "." + t.toString("yyMMdd") + ".5.2."; });
    den_ = std::make_unique<SoDen>(dir_.filePath(QStringLiteral("j%1.jsonl").arg(n_)));
    thu_ = std::make_unique<ThuBan>(*so_, den_.get(), [this] { return db_; }, session_.get(),
                                    [] { return kLuc.toMSecsSinceEpoch(); });
  }
  void cleanup() {
    thu_.reset();
    den_.reset();
    so_.reset();
    if (db_) awaitTask(db_->close());
    db_.reset();
    session_.reset();
    prefs_.reset();
  }

  void cashSaleInOrder() {
    moBan(4, "DH.250305.5.2.00004");
    ManHinhGia g;
    g.tra = {tien(120, 20, true)};
    const KetQuaThu k = tra(ban(), g);
    QVERIFY(k.daGhi);
    QCOMPARE(k.soHoaDon, QStringLiteral("BL.250305.5.2.00001"));
    QCOMPARE(g.suKien, QStringList({"lock", "dialog 100", "upload", "log payment tendered 120.00 USD · change 20.00 USD",
                                    "clear", "print"}));
    // The same record in the journal and in the outbox; the table's row is gone.
    const QList<DongSoDen> j = awaitTask(den_->docHet());
    QCOMPARE(j.size(), 1);
    QCOMPARE(j[0].uuid, k.uuid);
    QCOMPARE(j[0].maHoaDon, k.soHoaDon);
    QCOMPARE(dbt::str(file_, "SELECT payload FROM sync_queue"), QString::fromStdString(k.record.dump()));
    QCOMPARE(dbt::str(file_, "SELECT location_id FROM sync_queue"), QStringLiteral("77"));
    QCOMPARE(banMo(), 0);
    // The bill: one payer's tendered amount and change.
    QCOMPARE(g.bills.size(), 1);
    QCOMPARE(g.bills[0].soHoaDon, k.soHoaDon);
    QCOMPARE(thu_tren_bill::giaTri(g.bills[0].thu), (GiaTriHoaDon{{"pay_amount", "120.00 USD\n(Cash)"}, {"change", "20.00 USD"}}));
    QCOMPARE(g.dong[0].caEntries.size(), 1);
    QCOMPARE(QString::fromStdString(g.dong[0].caEntries[0].dump()),
             QStringLiteral(R"({"code":"BL.250305.5.2.00001","total":100.0,"method":"cash","currency":"USD","surcharge":0.0,)"
                            R"("reduction":0.0,"vat":0.0,"cash":120.0,"change":20.0,"at":"14:30"})"));
    // Printing is asked by a payer or by the store; neither: no bill.
    ManHinhGia h;
    h.tra = {tien(5)};
    tra(ban(5), h);
    QVERIFY(h.bills.isEmpty());
    ManHinhGia s;
    s.tra = {tien(5)};
    tra(ban(5), s, 1, CaiDatQuan::tuJson(QStringLiteral(R"({"print_sell_invoice": true})")));
    QCOMPARE(s.bills.size(), 1);
  }

  // An order whose amount is out of range is not taken: nothing locked, recorded or cleared.
  void amountOutOfRange() {
    moBan(4, "DH.250305.5.2.00004");
    ManHinhGia g;
    g.tra = {tien(120)};
    const KetQuaThu k = tra(ban(1e15), g);
    QVERIFY(!k.daGhi);
    QCOMPARE(g.tin, QStringList({"The amount of this order is too large."}));
    QVERIFY(g.suKien.isEmpty());
    QCOMPARE(hang(), 0);
    QCOMPARE(banMo(), 1);
  }

  void depositAgainstTheBill_data() {
    QTest::addColumn<double>("coc");
    QTest::addColumn<int>("chia");
    QTest::addColumn<QStringList>("suKien");
    QTest::addColumn<QList<double>>("ca");   // shift totals
    QTest::addColumn<QString>("payments");   // methods and amounts of the record
    QTest::newRow("equal") << 100.0 << 1 << QStringList{"lock", "deposit 100 0", "upload", "log payment paid from the table deposit · deposit #9 100.00", "clear", "print"}
                           << QList<double>{100} << "deposit:100";
    QTest::newRow("above") << 130.0 << 1
                           << QStringList{"lock", "deposit 100 30", "upload", "log payment paid from the table deposit · deposit #9 100.00 (change 30.00)", "clear", "print",
                                          "info Return the deposit change"}
                           << QList<double>{100} << "deposit:100";
    QTest::newRow("below, split in 3") << 10.0 << 3
                                       << QStringList{"lock", "dialog 30", "dialog 30", "dialog 30", "upload",
                                                      "log payment SPLIT EQUALLY 3 ways — 1/3 30.00: tendered 30.00 USD · change 0.00 USD | 2/3 30.00: tendered 30.00 USD · change 0.00 USD | 3/3 30.00: tendered 30.00 USD · change 0.00 USD · deposit #9 10.00",
                                                      "clear"}
                                       << QList<double>{30, 30, 30, 10} << "deposit:10 cash:30 cash:30 cash:30";
  }
  void depositAgainstTheBill() {
    QFETCH(double, coc);
    QFETCH(int, chia);
    QFETCH(QStringList, suKien);
    QFETCH(QList<double>, ca);
    QFETCH(QString, payments);
    ManHinhGia g;
    g.coc = true;
    g.tra = {tien(30), tien(30), tien(30)};
    BanThu b = ban();
    b.coc = CocBan{"cash", 9, "C-9", coc};
    thu_->khoaCa = QStringLiteral("ca.hd");
    const KetQuaThu k = tra(b, g, chia);
    QCOMPARE(g.suKien, suKien);
    // The summaries the screen lists are the shift's lines on disk and the journal line's array,
    // one per payer and the deposit's, in order.
    QCOMPARE(so_lieu_ca::docDong(awaitTask(db_->getSetting("ca.hd")).value_or(QString()).toUtf8()), k.caEntries);
    const QList<DongSoDen> j = awaitTask(den_->docHet());
    QCOMPARE(j.size(), 1);
    Json mang = Json::array();
    for (const Json& e : k.caEntries) mang.push_back(e);
    QCOMPARE(j[0].ca, mang);
    QList<double> tong;
    for (const Json& e : k.caEntries) tong << e["total"].get<double>();
    QCOMPARE(tong, ca);
    QStringList p;
    for (const Json& l : k.record["payments"]) p << QString::fromStdString(l["method"].get<std::string>()) + ":" + QString::number(l["amount"].get<double>());
    QCOMPARE(p.join(' '), payments);
    QCOMPARE(k.cocTrongCa, coc > 100 ? std::optional<double>(100 - coc) : std::nullopt);
    // The change handed back above the bill is in the deposit's summary: the shift holds it
    // with the sale, once.
    QCOMPARE(SoLieuCa::tinh(k.caEntries, {}).cocTienMat, coc > 100 ? 100 - coc : 0.0);
    if (!g.bills.isEmpty() && coc > 100)
      QCOMPARE(thu_tren_bill::dong(g.bills[0].thu, "1,234.50"), QStringList({"Deposit paid: 100.00", "Deposit change returned: 30.00"}));
    if (chia == 3) {
      QCOMPARE(g.hop[1].nhanChia, std::optional<QString>("Guest 2 of 3"));
      QCOMPARE(k.caEntries.last()["method"], Json("deposit"));
    }
  }

  // A bill of 0.00 without a deposit goes to the payment dialog: the deposit is not offered.
  void aFreeBillWithoutDepositAsksNoDeposit() {
    ManHinhGia g;
    g.coc = true;
    g.tra = {tien(0)};
    const KetQuaThu k = tra(ban(0), g);
    QVERIFY(k.daGhi);
    QCOMPARE(g.suKien.mid(0, 2), QStringList({"lock", "dialog 0"}));
    QCOMPARE(k.record["payments"].size(), size_t(1));
    QCOMPARE(k.record["payments"][0]["method"], Json("cash"));
  }

  void depositCancelledLeavesTheTableAsItWas() {
    ManHinhGia g;
    g.khoa = true;
    BanThu b = ban();
    b.coc = CocBan{"cash", 9, "C-9", 100};
    const KetQuaThu k = tra(b, g);
    QVERIFY(!k.daGhi);
    QCOMPARE(g.suKien, QStringList({"lock", "deposit 100 0", "unlock"}));
    QCOMPARE(hang(), 0);
  }

  void stoppedSplitRecordsNothing() {
    // A running timed line: billed up to the press of Pay, running again after the stop.
    BanThu b = ban();
    LuatGio luat;
    luat.t = "hour";
    b.vao.lines << CartLine("12", "1", "Pool", 1, 10, CartLine::Them{.gioBatDau = kLuc.addSecs(-3600), .luatGio = luat});
    ManHinhGia g;
    g.khoa = true;
    g.tra = {tien(50), std::nullopt, std::nullopt, tien(50)};
    g.hoiDung = {false, true};  // Cancel: guest 2 again; then OK: stop everything
    const KetQuaThu k = tra(b, g, 2);
    QVERIFY(!k.daGhi);
    QCOMPARE(g.suKien.mid(0, 7), QStringList({"lock", QStringLiteral("dialog %1").arg(g.hop[0].tong), QStringLiteral("dialog %1").arg(g.hop[1].tong),
                                               "ask Stop the split payment?", QStringLiteral("dialog %1").arg(g.hop[1].tong),
                                               "ask Stop the split payment?", "reverse"}));
    QCOMPARE(g.suKien.last(), QStringLiteral("unlock"));
    QCOMPARE(g.dongDoi.size(), 2);
    QVERIFY(g.dongDoi.first()[0].gioKetThuc.has_value());
    QVERIFY(!g.dongDoi.last()[0].gioKetThuc.has_value());
    QCOMPARE(hang(), 0);
    QVERIFY(!QFile::exists(den_->duongDan()));
  }

  // Stopping the timers at Pay and starting them again on the way out tells the screen of the
  // timed lines only; applied to the table's lines as they are by then, the other lines keep
  // what happened to them meanwhile (a kitchen print, a line added).
  void timersTouchOnlyTheTimedLines_data() {
    QTest::addColumn<QList<int>>("gio");      // per line: 0 untimed, 1 running, 2 stopped already
    QTest::addColumn<QStringList>("baoDoi");  // the uids of each report to the screen
    QTest::newRow("one running") << QList<int>{0, 1} << QStringList{"b", "b"};
    QTest::newRow("two running, one plain between") << QList<int>{1, 0, 1} << QStringList{"a c", "a c"};
    QTest::newRow("stopped already") << QList<int>{0, 2} << QStringList{};
  }
  void timersTouchOnlyTheTimedLines() {
    QFETCH(QList<int>, gio);
    QFETCH(QStringList, baoDoi);
    LuatGio luat;
    luat.t = "hour";
    BanThu b = ban();
    b.vao.lines.clear();
    const QStringList uid{"a", "b", "c"};
    for (int i = 0; i < gio.size(); ++i) {
      CartLine::Them them{.uid = uid[i]};
      if (gio[i] > 0) {
        them.gioBatDau = kLuc.addSecs(-5400);
        them.luatGio = luat;
        if (gio[i] == 2) them.gioKetThuc = kLuc.addSecs(-1800);
      }
      b.vao.lines << CartLine(uid[i], "1", "Line " + uid[i], 1, 10, them);
    }
    // The table as the screen holds it; a kitchen print and a new line arrive while the payment
    // dialog is open.
    QList<CartLine> live = b.vao.lines;
    ManHinhGia g;
    g.tra = {std::nullopt};
    ManHinhThu mh = g.mh();
    QStringList bao;
    mh.datDong = [&](const QList<CartLine>& doi) {
      QStringList u;
      for (const CartLine& l : doi) u << l.uid;
      bao << u.join(' ');
      ThuBan::apGio(live, doi);
    };
    g.khiMoHop = [&] {
      for (CartLine& l : live) l.sentQty = 1;
      live << CartLine("9", "1", "Tea", 1, 2);
    };
    QVERIFY(!awaitTask(thu_->pay(b, {}, mh)).daGhi);
    QCOMPARE(bao, baoDoi);
    QCOMPARE(live.size(), gio.size() + 1);
    for (int i = 0; i < gio.size(); ++i) {
      QCOMPARE(live[i].sentQty, 1);
      QCOMPARE(live[i].gioKetThuc.has_value(), gio[i] == 2);  // running again after the abandon
      if (gio[i] > 0) QCOMPARE(live[i].qty, gio[i] == 1 ? 2 : 1);  // 90 minutes running, 60 stopped
    }
  }

  void theLockAgainRefused() {
    ManHinhGia g;
    g.khoa = true;
    g.giuLai = false;
    g.tra = {tien(100)};
    QVERIFY(!tra(ban(), g).daGhi);
    QCOMPARE(g.suKien, QStringList({"lock", "dialog 100", "relock", "reverse"}));
    QCOMPARE(hang(), 0);
  }

  void oneCheckoutAtATime() {
    moBan(4, "DH.250305.5.2.00004");
    ManHinhGia g;
    g.tra = {tien(100)};
    std::optional<KetQuaThu> hai;
    // A second Pay while the first one's dialog is open.
    ManHinhGia h;
    h.tra = {tien(100)};
    g.khiMoHop = [&] { hai = awaitTask(thu_->pay(ban(), {}, h.mh())); };
    QVERIFY(tra(ban(), g).daGhi);
    QVERIFY(hai && !hai->daGhi);
    QVERIFY(h.hop.isEmpty());
    QCOMPARE(h.tin, QStringList({"A payment is already in progress"}));
    QCOMPARE(hang(), 1);
    QVERIFY(!thu_->dangThu());
  }

  void counterFailureAbandonsCleanly() {
    // A session without a location: the counter cannot give a number.
    PrefStore p(data_.root() + "/none.json");
    Session none(p);
    SoHoaDon so(db_, &none);
    ThuBan thu(so, den_.get(), [this] { return db_; }, &none);
    moBan(4, "DH.250305.5.2.00004");
    ManHinhGia g;
    g.khoa = true;
    g.tra = {tien(100)};
    const KetQuaThu k = awaitTask(thu.pay(ban(), {}, g.mh()));
    QVERIFY(!k.daGhi);
    QCOMPARE(g.suKien, QStringList({"lock", "dialog 100", "relock", "reverse", "unlock", "info Payment NOT recorded"}));
    QCOMPARE(hang(), 0);
    QCOMPARE(banMo(), 1);
    // A store file that cannot be opened: the sale's transaction fails before any number was
    // used, and nothing is journaled.
    std::shared_ptr<AppDb> hong = AppDb::overFile(dir_.filePath("broken.sqlite"));
    awaitTask(hong->close());
    SoHoaDon soHong(hong, session_.get());
    ThuBan thuHong(soHong, den_.get(), [hong] { return hong; }, session_.get());
    ManHinhGia h;
    h.tra = {tien(100)};
    QVERIFY(!awaitTask(thuHong.pay(ban(), {}, h.mh())).daGhi);
    QCOMPARE(h.suKien.last(), QStringLiteral("info Payment NOT recorded"));
    QVERIFY(!h.suKien.contains("clear"));
    QVERIFY(!QFile::exists(den_->duongDan()));
  }

  void storeServerNumberLeavesTheCounter() {
    // Numbered by the store server: the record carries its number, the local counter stays.
    struct QuanThuBan : CapSoQuan {
      bool noiQuan() const override { return true; }
      QCoro::Task<std::optional<QString>> capSo(QString) override { co_return QStringLiteral("BL.250305.5.9.00042"); }
    } quan;
    SoHoaDon so(db_, session_.get(), nullptr, &quan);
    ThuBan thu(so, den_.get(), [this] { return db_; }, session_.get(), [] { return kLuc.toMSecsSinceEpoch(); });
    moBan(4, "DH.250305.5.2.00004");
    ManHinhGia g;
    g.tra = {tien(100)};
    const KetQuaThu k = awaitTask(thu.pay(ban(), {}, g.mh()));
    QCOMPARE(k.soHoaDon, QStringLiteral("BL.250305.5.9.00042"));
    QCOMPARE(k.record["invoice_code"], Json("BL.250305.5.9.00042"));
    QCOMPARE(dbt::str(file_, "SELECT payload FROM sync_queue"), QString::fromStdString(k.record.dump()));
    QCOMPARE(awaitTask(den_->docHet()).value(0).maHoaDon, k.soHoaDon);
    QCOMPARE(dbt::num(file_, "SELECT COUNT(*) FROM invoice_codes"), 0);
    QCOMPARE(banMo(), 0);
  }

  void theBillIsDatedAsItsInvoice() {
    // However late its print begins, the paid bill carries the invoice's own time, as a reprint does.
    moBan(4, "DH.250305.5.2.00004");
    ManHinhGia g;
    g.tra = {tien(120, 20, true)};
    const KetQuaThu k = tra(ban(), g);
    QVERIFY(k.daGhi);
    QCOMPARE(g.bills.size(), 1);
    QCOMPARE(g.bills.first().luc, kLuc);
    QCOMPARE(k.record["transaction_date"], Json(kLuc.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString()));
  }

  void queueFailureIsReportedAndRecoveredAtStart() {
    moBan(4, "DH.250305.5.2.00004");
    moBan(6, "DH.250305.5.2.00006");
    // The outbox refuses every row: the sale's transaction (counter, queue, table row) rolls
    // back after its journal line was written.
    dbt::exec(file_, {"CREATE TRIGGER hong BEFORE INSERT ON sync_queue BEGIN SELECT RAISE(ABORT, 'queue broken'); END"});
    thu_->lanThuHangDoi = 2;
    ManHinhGia g;
    g.tra = {tien(100)};
    const KetQuaThu k = tra(ban(), g);
    QVERIFY(k.daGhi);
    QVERIFY(!g.suKien.contains("upload"));
    QVERIFY(g.suKien.contains("clear"));
    QCOMPARE(g.tin.size(), 1);
    QVERIFY(g.tin[0].contains(k.soHoaDon) && g.tin[0].contains("backup log"));
    QCOMPARE(hang(), 0);
    QCOMPARE(banMo(), 2);
    // Its number stays used although the database's counter did not keep it.
    ManHinhGia h;
    h.tra = {tien(5)};
    const KetQuaThu k2 = tra(ban(5, 7), h);
    QCOMPARE(k.soHoaDon, QStringLiteral("BL.250305.5.2.00001"));
    QCOMPARE(k2.soHoaDon, QStringLiteral("BL.250305.5.2.00002"));
    QCOMPARE(dbt::num(file_, "SELECT COUNT(*) FROM invoice_codes"), 0);
    // The next start: both sales are queued from the journal, the paid table closed and the
    // counter raised past their numbers; the other table and a second re-queue are left alone.
    dbt::exec(file_, {"DROP TRIGGER hong"});
    QCOMPARE(awaitTask(so_den::xepLai(*den_, db_)), 2);
    QCOMPARE(dbt::rows(file_, "SELECT uuid FROM sync_queue ORDER BY id"), QStringList({k.uuid, k2.uuid}));
    QCOMPARE(dbt::str(file_, "SELECT payload FROM sync_queue ORDER BY id"), QString::fromStdString(k.record.dump()));
    QCOMPARE(dbt::rows(file_, "SELECT table_no FROM open_orders"), QStringList({"6"}));
    QCOMPARE(awaitTask(so_den::xepLai(*den_, db_)), 0);
    SoHoaDon sau(db_, session_.get(), nullptr, nullptr, [](const QString& loai, const QDateTime& t) { return loai + "." + t.toString("yyMMdd") + ".5.2."; });
    QCOMPARE(awaitTask(sau.soHoaDon(kLuc)), QStringLiteral("BL.250305.5.2.00003"));
  }

  // The re-queue reads only the lines written after the last one it checked; a journal that no
  // longer holds that line (replaced, cut) is read whole again. The rows of the earlier sales
  // are gone from the outbox here, so a line read again shows as queued again.
  void requeueReadsOnlyNewLines_data() {
    QTest::addColumn<QString>("sau");       // what happens to the journal after the first re-queue
    QTest::addColumn<QStringList>("xep");   // the sales queued by the second one
    QTest::newRow("nothing new") << "" << QStringList{};
    QTest::newRow("one sale more") << "more" << QStringList{"u4"};
    QTest::newRow("journal replaced") << "replaced" << QStringList{"r1", "r2"};
    QTest::newRow("journal cut below its mark") << "cut" << QStringList{"u1"};
  }
  void requeueReadsOnlyNewLines() {
    QFETCH(QString, sau);
    QFETCH(QStringList, xep);
    auto ban1 = [this](const QString& uuid) {
      QVERIFY(awaitTask(den_->ghi("BL.250305.5.2.0000" + uuid.right(1),
                                  Json{{"location_id", 77}, {"table_name", "Table 4"}, {"order_code", uuid.toStdString()}}, uuid)));
    };
    for (const char* u : {"u1", "u2", "u3"}) ban1(u);
    QCOMPARE(awaitTask(so_den::xepLai(*den_, db_)), 3);
    dbt::exec(file_, {"DELETE FROM sync_queue"});
    if (sau == "more") {
      ban1("u4");
    } else if (sau == "replaced") {
      QVERIFY(QFile::remove(den_->duongDan()));
      ban1("r1");
      ban1("r2");
    } else if (sau == "cut") {
      QFile f(den_->duongDan());
      QVERIFY(f.open(QIODevice::ReadWrite));
      const QByteArray dau = f.readLine();
      QVERIFY(f.resize(dau.size()));
    }
    QCOMPARE(awaitTask(so_den::xepLai(*den_, db_)), int(xep.size()));
    QCOMPARE(dbt::rows(file_, "SELECT uuid FROM sync_queue ORDER BY id"), xep);
    // Read once: a third start queues nothing.
    dbt::exec(file_, {"DELETE FROM sync_queue"});
    QCOMPARE(awaitTask(so_den::xepLai(*den_, db_)), 0);
  }

  // A sale late in a long shift writes its own summaries, not the shift's so far again: the
  // pages its commit writes do not grow with the shift.
  void aSaleLateInAShiftWritesItsOwnLines() {
    thu_->khoaCa = QStringLiteral("ca.hd");
    const std::string line = Json{{"so", "BL.1"}, {"tong", 10}, {"ghi", std::string(200, 'x')}}.dump() + "\n";
    std::string earlier;
    for (int i = 0; i < 1500; ++i) earlier += line;  // about 330 KB of a day's sales
    awaitTask(db_->setSetting("ca.hd", QString::fromStdString(earlier)));
    {
      SQLite::Database side(file_.toStdString(), SQLite::OPEN_READWRITE);
      side.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    QCOMPARE(dbt::walFrames(file_), 0);
    ManHinhGia g;
    g.tra = {tien(100)};
    const KetQuaThu k = tra(ban(), g);
    QVERIFY(k.daGhi);
    const int khung = dbt::walFrames(file_);
    QVERIFY2(khung > 0 && khung <= 16, qPrintable(QString::number(khung)));
    const QList<Json> luu = so_lieu_ca::docDong(awaitTask(db_->getSetting("ca.hd")).value_or(QString()).toUtf8());
    QCOMPARE(luu.size(), 1500 + k.caEntries.size());
    QCOMPARE(luu.mid(1500), k.caEntries);
  }

  // A sale the store file refused (a full disk) is in the bill backup journal with its shift
  // summaries: queued again while the disk is still full, its summaries come back to the caller
  // (the shift counts them); once there is room they join the shift kept in the store file, in
  // the re-queue's transaction, once; a sale made before the shift kept began does not.
  void aSaleOnlyTheJournalHoldsJoinsTheShift() {
    thu_->khoaCa = QStringLiteral("ca.hd");
    so_lieu_ca::PhienCa ca;
    ca.nv = 1;
    ca.batDau = QDateTime::currentMSecsSinceEpoch() - 60'000;
    awaitTask(db_->setSetting("ca.phien", so_lieu_ca::ghiPhien(ca)));
    const auto luu = [this] { return so_lieu_ca::docDong(awaitTask(db_->getSetting("ca.hd")).value_or(QString()).toUtf8()); };
    ManHinhGia g;
    g.tra = {tien(100)};
    const KetQuaThu k1 = tra(ban(), g);
    QCOMPARE(luu(), k1.caEntries);
    // The disk fills: the sale is in the journal only.
    sqlite_day::day() = true;
    ManHinhGia h;
    h.tra = {tien(30)};
    const KetQuaThu k2 = tra(ban(30, 6), h);
    QVERIFY(k2.daGhi);
    const QList<DongSoDen> j = awaitTask(den_->docHet());
    QCOMPARE(j.size(), 2);
    QCOMPARE(j[1].uuid, k2.uuid);
    QCOMPARE(j[1].ca, Json(Json::array({k2.caEntries[0]})));
    // The re-queue fails on the full disk; what the shift misses comes back all the same.
    auto full = std::make_shared<CaTuSoDen>();
    QVERIFY(!awaitTask(so_den::xepLaiNeuDuoc(*den_, db_, full)));
    QCOMPARE(full->ban, QList<QList<Json>>{k2.caEntries});
    sqlite_day::day() = false;
    QCOMPARE(hang(), 1);
    QCOMPARE(luu(), k1.caEntries);
    // Room again: queued with its summaries, once.
    auto room = std::make_shared<CaTuSoDen>();
    QCOMPARE(awaitTask(so_den::xepLaiNeuDuoc(*den_, db_, room)), std::optional<int>(1));
    QCOMPARE(hang(), 2);
    QCOMPARE(luu(), k1.caEntries + k2.caEntries);
    QCOMPARE(awaitTask(so_den::xepLai(*den_, db_)), 0);
    dbt::exec(file_, {"DELETE FROM app_settings WHERE key = 'so_den.xep_lai'"});  // the journal read whole again
    QCOMPARE(awaitTask(so_den::xepLai(*den_, db_)), 0);
    QCOMPARE(luu(), k1.caEntries + k2.caEntries);
    // A sale journaled only, before the shift the store file keeps began: queued, not its.
    sqlite_day::day() = true;
    ManHinhGia i;
    i.tra = {tien(7)};
    const KetQuaThu k3 = tra(ban(7, 8), i);
    sqlite_day::day() = false;
    QVERIFY(k3.daGhi);
    ca.batDau = QDateTime::currentMSecsSinceEpoch() + 3'600'000;
    awaitTask(db_->setSetting("ca.phien", so_lieu_ca::ghiPhien(ca)));
    auto later = std::make_shared<CaTuSoDen>();
    QCOMPARE(awaitTask(so_den::xepLaiNeuDuoc(*den_, db_, later)), std::optional<int>(1));
    QVERIFY(later->ban.isEmpty());
    QCOMPARE(hang(), 3);
    QCOMPARE(luu(), k1.caEntries + k2.caEntries);
  }

  // While the day goes on, the re-queue's mark passes the journal's sales the outbox holds and
  // stops at the first it does not hold (one the store file refused), so that the next
  // re-queue still queues that one; a mark that moved meanwhile is never written over.
  void reQueueMarkPassesTheOutboxSalesOnly() {
    const auto moc = [this] { return awaitTask(db_->getSetting("so_den.xep_lai")); };
    const auto cuoi = [&] { return doc_json::soNguyen(*doc_json::phanTich(moc().value_or("{}").toUtf8()), "cuoi").value_or(-1); };
    ManHinhGia g;
    g.tra = {tien(100)};
    tra(ban(), g);
    ManHinhGia h;
    h.tra = {tien(30)};
    tra(ban(30, 6), h);
    QVERIFY(awaitTask(so_den::dichMoc(*den_, db_)));
    QCOMPARE(cuoi(), QFileInfo(den_->duongDan()).size());
    QVERIFY(!awaitTask(so_den::dichMoc(*den_, db_)));  // nothing after it
    const std::optional<QString> sauHai = moc();
    QCOMPARE(awaitTask(so_den::xepLai(*den_, db_)), 0);
    // A sale the store file refused, then one it took: the mark stays before the refused one.
    sqlite_day::day() = true;
    ManHinhGia i;
    i.tra = {tien(7)};
    QVERIFY(tra(ban(7, 8), i).daGhi);
    sqlite_day::day() = false;
    ManHinhGia k;
    k.tra = {tien(9)};
    tra(ban(9, 9), k);
    QCOMPARE(hang(), 3);
    QVERIFY(!awaitTask(so_den::dichMoc(*den_, db_)));
    QCOMPARE(moc(), sauHai);
    QCOMPARE(awaitTask(so_den::xepLai(*den_, db_)), 1);
    QCOMPARE(hang(), 4);
    QCOMPARE(cuoi(), QFileInfo(den_->duongDan()).size());
    // Written only over the mark it was worked out from.
    QVERIFY(!awaitTask(db_->doiSetting("so_den.xep_lai", sauHai, QStringLiteral("{}"))));
    QVERIFY(!awaitTask(db_->doiSetting("so_den.xep_lai", std::nullopt, QStringLiteral("{}"))));
    QCOMPARE(cuoi(), QFileInfo(den_->duongDan()).size());
    QVERIFY(awaitTask(db_->doiSetting("so_den.xep_lai", moc(), QStringLiteral("{}"))));
    QCOMPARE(moc(), std::optional<QString>("{}"));
  }

  // With the shift kept on disk, each sale appends its summaries in its own transaction: a
  // transaction that rolls back appends nothing.
  void shiftLinesGoWithTheSale() {
    thu_->khoaCa = QStringLiteral("ca.hd");
    ManHinhGia g;
    g.tra = {tien(100)};
    const KetQuaThu k1 = tra(ban(), g);
    QCOMPARE(k1.caEntries.size(), 1);
    auto luu = [this] {
      return so_lieu_ca::docDong(awaitTask(db_->getSetting("ca.hd")).value_or(QString()).toUtf8());
    };
    QCOMPARE(luu(), k1.caEntries);
    // A sale whose writes all roll back appends nothing; the next one appends its own.
    dbt::exec(file_, {"CREATE TRIGGER hong BEFORE INSERT ON sync_queue BEGIN SELECT RAISE(ABORT, 'queue broken'); END"});
    thu_->lanThuHangDoi = 2;
    ManHinhGia h;
    h.tra = {tien(5)};
    const KetQuaThu k2 = tra(ban(5, 7), h);
    QVERIFY(k2.daGhi);
    QCOMPARE(hang(), 1);
    QCOMPARE(luu(), k1.caEntries);
    dbt::exec(file_, {"DROP TRIGGER hong"});
    ManHinhGia i;
    i.tra = {tien(7)};
    const KetQuaThu k3 = tra(ban(7, 8), i);
    QCOMPARE(hang(), 2);
    QCOMPARE(luu(), k1.caEntries + k3.caEntries);
  }

  // The store's own worker commits while the re-queue reads the journal, as the other loaders
  // of the start do: every line is queued all the same.
  void requeueBesideTheStoresWrites() {
    constexpr int kN = 4000;
    for (int i = 1; i <= kN; ++i)
      QVERIFY(den_->ghiDong(den_->bayGio(), QStringLiteral("BL.250305.5.2.%1").arg(i, 5, 10, QLatin1Char('0')),
                            QStringLiteral("w%1").arg(i), R"({"location_id":77,"table_name":"Table 4"})"));
    bool xong = false;
    int n = -1;
    auto requeue = [](SoDen& den, std::shared_ptr<AppDb> db, bool& xong, int& n) -> QCoro::Task<> {
      n = co_await so_den::xepLai(den, db);
      xong = true;
    }(*den_, db_, xong, n);
    int ghi = 0;
    while (!xong) awaitTask(db_->setSetting(QStringLiteral("other"), QString::number(++ghi)));
    QCOMPARE(n, kN);
    QCOMPARE(hang(), kN);
    QVERIFY(ghi > 1);
  }

  // A re-queue that fails says why in the log, not "std::exception".
  void requeueFailureNamesItsCause() {
    QTemporaryDir logs;
    NhatKy::setFolder(logs.path());
    awaitTask(NhatKy::moi());
    QVERIFY(awaitTask(den_->ghi("BL.250305.5.2.00001", Json{{"location_id", 77}}, "b1")));
    dbt::exec(file_, {"CREATE TRIGGER hong BEFORE INSERT ON sync_queue BEGIN SELECT RAISE(ABORT, 'queue broken'); END"});
    QCOMPARE(awaitTask(so_den::xepLai(*den_, db_)), 0);
    NhatKy::xa();
    NhatKy::reset();
    NhatKy::setFolder(QString());
    QString log;
    for (const QString& f : QDir(logs.path()).entryList({"pos-*.log"}, QDir::Files)) {
      QFile file(logs.filePath(f));
      if (file.open(QIODevice::ReadOnly)) log += QString::fromUtf8(file.readAll());
    }
    QVERIFY2(log.contains("re-queue from the backup log failed: queue broken"), qPrintable(log));
    QCOMPARE(hang(), 0);
  }

  // The journal cannot be written: the sale is recorded in the database, the cashier is told
  // which copy is missing, and its line is written before the next sale's once it can be.
  void journalFailureStillRecords() {
    QFile block(dir_.filePath("blocked"));
    QVERIFY(block.open(QIODevice::WriteOnly));
    block.close();
    SoDen chan(dir_.filePath("blocked/j.jsonl"));  // its folder is a file
    ThuBan thu(*so_, &chan, [this] { return db_; }, session_.get());
    ManHinhGia g;
    g.tra = {tien(100)};
    const KetQuaThu k = awaitTask(thu.pay(ban(), {}, g.mh()));
    QVERIFY(k.daGhi);
    QCOMPARE(g.tin, QStringList({"Invoice " + k.soHoaDon + " is saved, but its copy in the backup log could not be written — report to support"}));
    QCOMPARE(hang(), 1);
    QCOMPARE(chan.soGiuLai(), 1);
    QVERIFY(QFile::remove(dir_.filePath("blocked")));
    ManHinhGia h;
    h.tra = {tien(5)};
    const KetQuaThu k2 = awaitTask(thu.pay(ban(5, 7), {}, h.mh()));
    QVERIFY(h.tin.isEmpty());
    QCOMPARE(chan.soGiuLai(), 0);
    const QList<DongSoDen> j = awaitTask(chan.docHet());
    QCOMPARE(j.size(), 2);
    QCOMPARE(j[0].uuid, k.uuid);
    QCOMPARE(j[0].payload, k.record);
    QCOMPARE(j[1].uuid, k2.uuid);
  }

  // The disk is full: neither the database nor the journal takes the sale. Nothing is recorded
  // and the cashier is told so in words; the table stays as it was, the charges are given
  // back. With room again the same table is paid under the number the failed one did not use.
  void fullDiskRecordsNothing() {
    moBan(4, "DH.250305.5.2.00004");
    thu_->lanThuHangDoi = 2;
    ManHinhGia g;
    g.tra = {tien(100)};
    g.khoa = true;
    KetQuaThu k;
    {
      const DiaDaySqlite full;
      // The journal's file grows by a few bytes, then no more (a write beyond fails as on a
      // full disk, with what fitted written).
      const GioiHanTep journalFull(QFileInfo(den_->duongDan()).size() + 40);
      k = tra(ban(), g);
    }
    QVERIFY(!k.daGhi);
    QCOMPARE(g.suKien, QStringList({"lock", "dialog 100", "relock", "reverse", "unlock", "info Payment NOT recorded"}));
    QCOMPARE(g.tin.size(), 1);
    QVERIFY2(g.tin[0].startsWith("The disk of this terminal is full, so this payment could not be saved."), qPrintable(g.tin[0]));
    QCOMPARE(hang(), 0);
    QCOMPARE(banMo(), 1);
    ManHinhGia h;
    h.tra = {tien(100)};
    const KetQuaThu k2 = tra(ban(), h);
    QVERIFY(k2.daGhi);
    QVERIFY2(h.tin.isEmpty(), qPrintable(h.tin.join('|')));
    QCOMPARE(k2.soHoaDon, QStringLiteral("BL.250305.5.2.00001"));
    QCOMPARE(hang(), 1);
    QCOMPARE(banMo(), 0);
    // The journal holds the paid sale's line alone: nothing of the refused one, no cut line.
    const QList<DongSoDen> j = awaitTask(den_->docHet());
    QCOMPARE(j.size(), 1);
    QCOMPARE(j[0].uuid, k2.uuid);
  }

  // The database is full but the journal takes the line: the sale is recorded (the journal
  // holds it) and queued from the journal as soon as the database takes writes again.
  void fullDatabaseKeepsTheSaleInTheJournal() {
    moBan(4, "DH.250305.5.2.00004");
    thu_->lanThuHangDoi = 2;
    ManHinhGia g;
    bool xepLai = false;
    g.tra = {tien(100)};
    KetQuaThu k;
    {
      const DiaDaySqlite full;
      ManHinhThu m = g.mh();
      m.xepLaiSau = [&xepLai] { xepLai = true; };
      k = awaitTask(thu_->pay(ban(), {}, m));
      QVERIFY(k.daGhi);
      QVERIFY(xepLai);
      QVERIFY(g.suKien.contains("clear"));
      QCOMPARE(g.tin, QStringList({"Invoice " + k.soHoaDon + " is kept in the backup log, but the disk is full: it is queued for upload once there is room. Free space on the disk or call support."}));
      QCOMPARE(awaitTask(so_den::xepLaiNeuDuoc(*den_, db_)), std::nullopt);  // still full
    }
    QCOMPARE(hang(), 0);
    QCOMPARE(awaitTask(so_den::xepLaiNeuDuoc(*den_, db_)), std::optional<int>(1));
    QCOMPARE(dbt::str(file_, "SELECT uuid FROM sync_queue"), k.uuid);
    QCOMPARE(banMo(), 0);
  }

  // A sale kept in the journal only, then a start while the database is still full: the
  // re-queue fails, yet the numbering of that start knows the journal's number, so the next sale
  // (in the journal only too) takes another; with room again both are queued under their own.
  void aStartOnAFullDiskKnowsTheJournalsNumbers() {
    thu_->lanThuHangDoi = 1;
    const auto stem = [](const QString& loai, const QDateTime& t) { return loai + "." + t.toString("yyMMdd") + ".5.2."; };
    KetQuaThu k1, k2;
    {
      const DiaDaySqlite full;
      ManHinhGia g;
      g.tra = {tien(100)};
      k1 = tra(ban(), g);
      QVERIFY(k1.daGhi);
      // The next start over the same store file and journal.
      SoHoaDon sau(db_, session_.get(), nullptr, nullptr, stem);
      QCOMPARE(awaitTask(so_den::xepLaiNeuDuoc(*den_, db_)), std::nullopt);
      awaitTask(sau.napSoDen(*den_));
      QCOMPARE(sau.daCapCua("DH.250305.5.2.", 77), 4);  // the paid order's code counts too
      ThuBan thu(sau, den_.get(), [this] { return db_; }, session_.get(), [] { return kLuc.toMSecsSinceEpoch(); });
      thu.lanThuHangDoi = 1;
      ManHinhGia h;
      h.tra = {tien(5)};
      k2 = awaitTask(thu.pay(ban(5, 7), {}, h.mh()));
      QVERIFY(k2.daGhi);
    }
    QCOMPARE(k1.soHoaDon, QStringLiteral("BL.250305.5.2.00001"));
    QCOMPARE(k2.soHoaDon, QStringLiteral("BL.250305.5.2.00002"));
    QCOMPARE(awaitTask(so_den::xepLaiNeuDuoc(*den_, db_)), std::optional<int>(2));
    QCOMPARE(dbt::rows(file_, "SELECT json_extract(payload, '$.invoice_code') FROM sync_queue ORDER BY id"),
             QStringList({k1.soHoaDon, k2.soHoaDon}));
    QCOMPARE(dbt::num(file_, "SELECT max_no FROM invoice_codes WHERE prefix = 'DH.250305.5.2.'"), 4);
  }

  void creditSaleAsksTheDebtAfterTheQueue() {
    ManHinhGia g;
    g.no = 40;
    g.tra = {KetQuaTra{.cach = "credit", .tienTe = "USD", .inHoaDon = true, .khachNo = KhachNo{"C7", "Lan"}}};
    TyGia::goc = QStringLiteral("KHR");
    const KetQuaThu k = tra(ban(), g, 1, CaiDatQuan::tuJson(QStringLiteral(R"({"print_debt": true})")));
    const QStringList slip = thu_tren_bill::dong(g.bills[0].thu, "1,234.50");
    TyGia::veMacDinh();
    QCOMPARE(g.suKien.mid(2), QStringList({"upload", "log payment ON CREDIT — debt of Lan (#C7)", "clear", "debt C7", "print"}));
    QCOMPARE(k.record["customer_name"], Json("Lan"));
    QCOMPARE(thu_tren_bill::khach(g.bills[0].ban.customer, g.bills[0].thu, "1,234.50"), std::optional<QString>("Lan — ON CREDIT"));
    // In the riel, which has no decimals.
    QCOMPARE(slip, QStringList({"ON CREDIT: Lan", "Amount owed: 100 KHR", "Previous debt: 40 KHR", "TOTAL DEBT: 140 KHR",
                                "Signature: ...................."}));
  }

  void noItemsAndPointsAboveTheBill() {
    ManHinhGia g;
    BanThu leer = ban();
    leer.vao.lines.clear();
    QVERIFY(!tra(leer, g).daGhi);
    QCOMPARE(g.tin, QStringList({"No items"}));
    BanThu b = ban(9.99);
    b.diem = DiemDoi{1000, "r1", 10};
    b.vao.tienDiem = 10;
    QVERIFY(!tra(b, g).daGhi);
    QCOMPARE(g.suKien, QStringList({"info Points larger than the bill"}));
    QCOMPARE(g.tin.last(), QStringLiteral("1000 points (−10.00) are more than this bill (9.99). Remove the points and use them again."));
  }

  // A redemption whose request's answer is not known is never paid, given back or not.
  void unsettledPointsAreNotPaid_data() {
    QTest::addColumn<QString>("cho");
    QTest::newRow("redemption on its way") << "doi";
    QTest::newRow("give-back on its way") << "hoan";
  }
  void unsettledPointsAreNotPaid() {
    QFETCH(QString, cho);
    ManHinhGia g;
    g.tra = {tien(100)};
    BanThu b = ban();
    b.diem = DiemDoi{10, "r1", cho == "hoan" ? 1.0 : 0.0, cho};
    b.vao.tienDiem = b.diem->tien;
    QVERIFY(!tra(b, g).daGhi);
    QCOMPARE(g.suKien, QStringList({"info Points not settled"}));
    QVERIFY(g.hop.isEmpty());
    QCOMPARE(hang(), 0);
  }

  void paidBelowTheProvisionalBill() {
    ManHinhGia g;
    g.tra = {tien(45)};
    BanThu b = ban(45);
    b.tongIn = 50;
    b.lanIn = 2;
    tra(b, g);
    QVERIFY(g.suKien.contains("log pay_below_provisional 45.00"));
  }

  void texts() {
    const PhongDangO p{7, "ST-7", "101", "Ana"};
    const KetQuaTra phong{.cach = "room_charge", .tienTe = "USD", .tienNhan = 20, .phong = p};
    QCOMPARE(ThuBan::moTaTra(phong), QStringLiteral("charged to Room 101 · Ana (ST-7)"));
    const KetQuaTra the{.cach = "prepaid", .tienTe = "USD", .tienNhan = 2, .tienThoi = 0.5,
                        .truThe = KetQuaTruThe{55, "CARD12345", "Minh", "rq", 8, 12.5}};
    QCOMPARE(ThuBan::moTaTra(the), QStringLiteral("prepaid card ****2345 8.00 USD (txn 55, balance 12.50) · tendered 2.00 USD · change 0.50 USD"));
    const auto khach = [](std::optional<QString> c, const QList<KetQuaTra>& kq) {
      return thu_tren_bill::khach(c, thanh_toan::thuTrenBill(0, 0, kq, QList<double>(kq.size(), 10.0), 20, std::nullopt), "1,234.50");
    };
    QCOMPARE(khach(std::nullopt, {the}), std::optional<QString>("Minh · PREPAID ****2345 -8.00 · BAL 12.50"));
    QCOMPARE(khach(QStringLiteral("Ana"), {phong, phong}),
             std::optional<QString>("Room 101 · Ana — CHARGED TO ROOM · Room 101 · Ana — CHARGED TO ROOM"));
  }
};
VP_TEST(ThuBanTest)

#include "thu_ban_test.moc"
