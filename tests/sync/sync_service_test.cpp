// Outbox upload and catalog download against the devserver, over a real SQLite file.
#include <algorithm>
#include <cmath>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>
#include <QTest>
#include <SQLiteCpp/Database.h>

#include "dev_server_test.h"
#include "api/loi_api.h"
#include "api/pos_api.h"
#include "base/nhat_ky_app.h"
#include "nhat_ky_thu.h"
#include "await_task.h"
#include "base/chay_nen.h"
#include "db/app_db.h"
#include "db_fixture.h"
#include "sync/anh_mon.h"
#include "services/session.h"
#include "sync/sync_service.h"
#include "sync/tien_do.h"
#include "print/printer_config.h"
#include "test_registry.h"
#include "theo_toc_do.h"

class SyncServiceTest : public DevServerTest {
  Q_OBJECT
  static constexpr qint64 kNow = 1'800'000'000'000;
  std::unique_ptr<PrefStore> prefs;
  std::unique_ptr<Session> session;
  std::shared_ptr<AppDb> db;
  std::unique_ptr<AnhMon> anh;
  std::shared_ptr<SyncService> sync;
  std::unique_ptr<QTemporaryDir> dir;
  int traBoNho_ = 0;  // hand-backs run (the hook outlives a test's pulls)

  QCoro::Task<> lamMoiMayIn() {
    auto job = PrinterConfig::pullFromServer(khach->api, db);
    co_await job;
  }
  void enqueue(const QString& uuid, const QString& type, qint64 location = 101,
               const QString& payload = R"({"invoice_no":"HD1","total":10})") {
    awaitTask(db->enqueue(uuid, type, payload, location));
  }
  SyncQueueData row(const QString& uuid) {
    for (const SyncQueueData& r : awaitTask(db->pendingBatch(100000))) if (r.uuid == uuid) return r;
    for (const SyncQueueData& r : awaitTask(db->hoaDonGanDay())) if (r.uuid == uuid) return r;
    return {};
  }
  QString status(const QString& uuid) { return row(uuid).status; }
  // A pull that fails, with the running flag and the progress cleared after it.
  bool pullFailsAndClears() {
    try {
      awaitTask(sync->pull());
      return false;
    } catch (const std::exception&) {
    }
    return !sync->dangKeo() && !tien_do::tienDoThucDon().value().has_value();
  }
  int posts(const std::string& path, std::vector<size_t>* sizes = nullptr, const char* key = "logs") {
    int n = 0;
    for (const auto& r : dev->requests())
      if (r["path"] == path && r["method"] == "POST") {
        ++n;
        if (sizes) sizes->push_back(r["body"][key].size());
      }
    return n;
  }

  // An upload's counts; (-1, -1) when it raised.
  static KetQuaDay ketQua(QCoro::Task<KetQuaDay> job) {
    try {
      return awaitTask(std::move(job));
    } catch (const std::exception& e) {
      qWarning("upload raised: %s", e.what());
      return KetQuaDay{-1, -1};
    }
  }
  // The tokens each outbox row was posted under, in order.
  QHash<QString, QStringList> tokenCuaHang() {
    QHash<QString, QStringList> out;
    for (const auto& r : dev->requests())
      if (r["path"] == "/api/v1/invoices" && r["method"] == "POST") {
        const QString auth = QString::fromStdString(r["headers"].value("authorization", std::string()));
        for (const Json& it : r["body"]["invoices"]) out[QString::fromStdString(it["uuid"].get<std::string>())] << auth.mid(7);
      }
    return out;
  }

 private slots:
  void init() {
    DevServerTest::init();
    dir = std::make_unique<QTemporaryDir>();
    khach->dangNhap();
    prefs = std::make_unique<PrefStore>(dir->path() + "/prefs.json");
    session = std::make_unique<Session>(*prefs);
    awaitTask(session->save(1, 1, 101, 1, QString("Demo"), khach->token, 1));
    db = AppDb::overFile(dir->path() + "/store.sqlite", [] { return kNow; });
    anh = std::make_unique<AnhMon>(khach->client, [this] { return dir->path(); }, [] { return kNow; }, khongCho);
    sync = std::make_shared<SyncService>(khach->api, db, *session, anh.get());
    tien_do::tienDoThucDon().setValue(std::nullopt);
    dev->reset();
  }
  void cleanup() {
    // A picture run started by a download reads the products first; let it finish.
    awaitTask(db->coSanPham());
    QTRY_VERIFY_WITH_TIMEOUT(app::soViecNen() == 0 && !anh->dangTai(), 20000);
    sync.reset();
    anh.reset();
    awaitTask(db->close());
    DevServerTest::cleanup();
  }

  void acceptedDoneRefusedWaits() {
    QCOMPARE(awaitTask(sync->pushOutbox()), (KetQuaDay{0, 0}));
    enqueue("inv-ok", "invoice");
    enqueue("inv-far", "invoice", 999);
    enqueue("log-1", "order_log", 101, R"({"action":"open_table","uuid":"ignored-not","table":3})");
    enqueue("other", "something_else");
    QCOMPARE(awaitTask(sync->pushOutbox()), (KetQuaDay{2, 1}));
    QVERIFY(!sync->dangDay());
    QCOMPARE(status("inv-ok"), QString("DONE"));
    const SyncQueueData far = row("inv-far");
    QCOMPARE(far.status, QString("FAILED"));
    QCOMPARE(far.lastError.value_or(""), QString("location_forbidden: unknown location"));
    QCOMPARE(far.nextTryAt, kNow + 30 * 60 * 1000);
    QCOMPARE(status("other"), QString("PENDING"));
    const Json inv = dev->last("/api/v1/invoices")["body"]["invoices"][0];
    QCOMPARE(inv["uuid"], "inv-ok");
    QCOMPARE(inv["location_id"], 101);
    QCOMPARE(inv["payload"]["invoice_no"], "HD1");
    // The audit record's payload keys are copied in, and replace uuid and location_id.
    const Json log = dev->last("/api/v1/order-logs")["body"]["logs"][0];
    QCOMPARE(log["action"], "open_table");
    QCOMPARE(log["uuid"], "ignored-not");
  }

  void windowsOf200SentTogether() {
    for (int i = 0; i < 450; ++i) enqueue(QString("log-%1").arg(i, 3, 10, QChar('0')), "order_log", 101, "{}");
    // Answered after 400 ms without results: three windows in a row would take 1.2 s.
    dev->fault({{"path", "/api/v1/order-logs"}, {"status", 200}, {"delay_ms", 400},
                {"body", {{"success", true}, {"data", Json::array()}}}});
    QElapsedTimer t;
    t.start();
    QCOMPARE(awaitTask(sync->pushOutbox()), (KetQuaDay{0, 0}));
    QVERIFY2(t.elapsed() < 1100, qPrintable(QString::number(t.elapsed())));  // not 3 × 400 in a row
    std::vector<size_t> sizes;
    QCOMPARE(posts("/api/v1/order-logs", &sizes), 3);
    std::sort(sizes.begin(), sizes.end());
    QCOMPARE(sizes, (std::vector<size_t>{50, 200, 200}));
  }


  // One pass of three windows stores the verdicts of all three in one transaction (one synced
  // commit), not one each.
  void aPassStoresItsVerdictsInOneCommit() {
    for (int i = 0; i < 450; ++i)
      enqueue(QString("inv-%1").arg(i, 3, 10, QChar('0')), "invoice", 101,
              QString(R"({"invoice_no":"HD%1","total":10})").arg(i));
    const QString file = awaitTask(db->duongDan());
    {
      SQLite::Database side(file.toStdString(), SQLite::OPEN_READWRITE);
      side.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    QCOMPARE(dbt::walFrames(file, true), 0);
    QCOMPARE(awaitTask(sync->pushOutbox()), (KetQuaDay{450, 0}));
    QCOMPARE(posts("/api/v1/invoices"), 3);
    QCOMPARE(dbt::walFrames(file, true), 1);
    SQLite::Database side(file.toStdString(), SQLite::OPEN_READONLY);
    QCOMPARE(side.execAndGet("SELECT COUNT(*) FROM sync_queue WHERE status = 'DONE'").getInt(), 450);
  }

  // Two sales under one invoice number (two terminals with one number): the back end takes the
  // first and refuses the second, which is kept, waits as a refusal and is explained in words; a
  // repeat of the first is still its own.
  void aNumberHeldByAnotherSaleIsRefusedAndTold() {
    const QString first = R"({"invoice_code":"BL.261225.1.1.00007","final_total":10})";
    const QString other = R"({"invoice_code":"BL.261225.1.1.00007","final_total":25})";
    enqueue("sale-a", "invoice", 101, first);
    QCOMPARE(awaitTask(sync->pushOutbox()), (KetQuaDay{1, 0}));
    enqueue("sale-b", "invoice", 101, other);
    QCOMPARE(awaitTask(sync->pushOutbox()), (KetQuaDay{0, 1}));
    const SyncQueueData b = row("sale-b");
    QCOMPARE(b.status, QString("FAILED"));
    QCOMPARE(b.lastError.value_or(""), QString("number_taken: invoice_code BL.261225.1.1.00007 is already held by another sale"));
    QCOMPARE(b.nextTryAt, kNow + 30 * 60 * 1000);
    QVERIFY(SyncService::laTuChoi(*b.lastError));
    QVERIFY(SyncService::cauLyDo(*b.lastError).startsWith("The head office already holds another sale under this invoice number"));
    // The first sale sent again (a lost answer) is answered as its own.
    awaitTask(db->thuLaiNgay());
    const Json again = awaitTask(khach->api.pushInvoices(Json::array({Json{{"uuid", "sale-a"}, {"location_id", 101},
                                                                         {"payload", Json::parse(first.toStdString())}}})));
    QCOMPARE(again[0]["status"], "duplicate");
    int held = 0;
    const Json rows = dev->control("/__dev/invoices")["data"];
    for (const Json& r : rows) held += r["invoice_code"] == "BL.261225.1.1.00007";
    QCOMPARE(held, 1);
  }

  void wrongStoreWaitsAndExplains() {
    enqueue("a", "invoice");
    enqueue("b", "invoice");
    dev->reply("/api/v1/invoices", 200,
               {{"success", true}, {"data", {{{"uuid", "a"}, {"status", "wrong_store"}, {"error", "store 7"}},
                                             {{"uuid", "b"}, {"status", "error"}, {"error", nullptr}}}}});
    // Nothing accepted: the upload stops after one pass.
    QCOMPARE(awaitTask(sync->pushOutbox()), (KetQuaDay{0, 2}));
    QCOMPARE(posts("/api/v1/invoices"), 1);
    const SyncQueueData a = row("a"), b = row("b");
    QCOMPARE(a.lastError.value_or(""), QString("wrong_store: store 7"));
    QCOMPARE(a.nextTryAt, kNow + 30 * 60 * 1000);
    QCOMPARE(b.lastError.value_or(""), QString("error: "));
    QCOMPARE(b.nextTryAt, kNow + AppDb::doTre(0, false));
    QVERIFY(SyncService::cauLyDo(*a.lastError).startsWith("Sold in another store"));
    QVERIFY(SyncService::cauLyDo(*b.lastError).startsWith("The server failed to save it"));
    QVERIFY(SyncService::cauLyDo("invalid: x").startsWith("The server rejected"));
    QVERIFY(SyncService::cauLyDo(" location_forbidden : y").startsWith("This computer is not allowed"));
    QCOMPARE(SyncService::cauLyDo("weird: the tail"), QString("the tail"));
    QCOMPARE(SyncService::cauLyDo("no colon here"), QString("no colon here"));
  }

  // A row the back end already holds (sent from another database with the same uuid) is
  // answered "duplicate", which counts as accepted.
  void duplicateTurnsDone() {
    enqueue("dup-inv", "invoice");
    enqueue("dup-log", "order_log", 101, "{}");
    QCOMPARE(awaitTask(sync->pushOutbox()), (KetQuaDay{2, 0}));
    auto other = AppDb::overFile(dir->path() + "/other.sqlite", [] { return kNow; });
    awaitTask(other->enqueue("dup-inv", "invoice", R"({"invoice_no":"HD1","total":10})", 101));
    awaitTask(other->enqueue("dup-log", "order_log", "{}", 101));
    SyncService again(khach->api, other, *session, nullptr);
    QCOMPARE(awaitTask(again.pushOutbox()), (KetQuaDay{2, 0}));
    QCOMPARE(awaitTask(other->thongKeHangDoi()).value("DONE"), 2);
    QVERIFY(awaitTask(other->pendingBatch(10)).isEmpty());
    for (const SyncQueueData& r : awaitTask(other->hoaDonGanDay())) {
      QCOMPARE(r.status, QString("DONE"));
      QVERIFY(!r.lastError.has_value());
    }
    awaitTask(other->close());
  }

  void unmentionedRowSentOnce() {
    enqueue("x", "invoice");
    enqueue("y", "invoice");
    dev->reply("/api/v1/invoices", 200,
               {{"success", true}, {"data", {{{"uuid", "x"}, {"status", "received"}, {"error", nullptr}}}}});
    QCOMPARE(awaitTask(sync->pushOutbox()), (KetQuaDay{1, 0}));
    QCOMPARE(posts("/api/v1/invoices"), 1);
    QCOMPARE(status("y"), QString("PENDING"));
    QCOMPARE(row("y").attempts, 0);
  }

  void networkDownMarksNothing() {
    enqueue("n1", "invoice");
    enqueue("n2", "order_log", 101, "{}");
    dev->drop("/api/v1/invoices");
    QCOMPARE(awaitTask(sync->pushOutbox()), (KetQuaDay{0, 2}));
    QCOMPARE(posts("/api/v1/order-logs"), 0);  // the audit records of a broken batch wait
    QCOMPARE(status("n1"), QString("PENDING"));
    QCOMPARE(status("n2"), QString("PENDING"));
    QCOMPARE(row("n1").attempts, 0);
  }

  // The session that began an upload ends while the back end holds its first window; a sale
  // of that session is made meanwhile. ketThuc: how (a sign-out with nobody after; a sign-in of
  // the same cashier, of another user of the store, or at another store; the window's own token
  // refused); dongTruoc: the next sign-in switched the store file before the answer came. Every
  // sale goes once, under a session of its own store, and is marked in its own file.
  void anUploadKeepsItsSessionAndFileAcrossASessionEnd_data() {
    QTest::addColumn<QString>("ketThuc");
    QTest::addColumn<bool>("dongTruoc");
    QTest::newRow("sign-out, nobody signs in") << "out" << false;
    QTest::newRow("sign-in again, same cashier") << "again" << true;
    QTest::newRow("sign-in as another user") << "other" << true;
    QTest::newRow("store switch") << "store" << true;
    QTest::newRow("store switch, answered before the file switch") << "store" << false;
    QTest::newRow("refused token") << "401" << false;
  }
  void anUploadKeepsItsSessionAndFileAcrossASessionEnd() {
    QFETCH(QString, ketThuc);
    QFETCH(bool, dongTruoc);
    const QString tepA = awaitTask(db->duongDan());
    const QString tepB = dir->path() + "/store2.sqlite";
    // Sales of their own in every row (the devserver keeps what it received).
    const QString p = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8) + '-';
    const auto u = [&p](const char* n) { return p + n; };
    enqueue(u("a1"), "invoice");
    enqueue(u("a2"), "invoice");
    const QString tA = khach->token;
    const int tre = theoTocDo(1500);
    if (ketThuc == "401")
      dev->fault({{"path", "/api/v1/invoices"}, {"mode", "reply"}, {"status", 401}, {"delay_ms", tre}, {"times", 1},
                  {"body", {{"success", false}, {"error", "UNAUTHENTICATED"}, {"message", "Token expired."}}}});
    else
      dev->slow("/api/v1/invoices", tre, 1);
    auto first = sync->pushOutbox();
    // A failed check leaves no pass running into the next row.
    const auto ende = qScopeGuard([this] { QTest::qWaitFor([this] { return !sync->dangDay(); }, 20'000); });
    QTRY_COMPARE(posts("/api/v1/invoices"), 1);
    enqueue(u("a3"), "invoice");  // the session's last sale, made while its upload waited
    // The old connection closed, as a sign-in does once the next one is open (db stays an open
    // one for the tear-down).
    auto dongCu = [&](std::shared_ptr<AppDb> moi) {
      awaitTask(db->close());
      db = std::move(moi);
    };
    // The next session over its store's file, as a sign-in opens it.
    auto vao = [&](const char* user, qint64 cuaHang, bool dong) {
      khach->dangNhap(user, cuaHang);
      auto moi = AppDb::overFile(cuaHang == 1 ? tepA : tepB, [] { return kNow; });
      if (dong) dongCu(moi);
      return moi;
    };
    QString tSau;     // the token the store's next session sends a3 under
    QString tB;       // the other store's
    if (ketThuc == "out") {
      // Locked: the token stays the session's until someone signs in.
      QCOMPARE(ketQua(std::move(first)), (KetQuaDay{3, 0}));
      tSau = tA;
      auto a = vao("cashier", 1, true);
      QCOMPARE(ketQua(SyncService(khach->api, a, *session, nullptr).pushOutbox()), (KetQuaDay{0, 0}));
    } else if (ketThuc == "401") {
      QCOMPARE(ketQua(std::move(first)), (KetQuaDay{0, 2}));
      QTRY_COMPARE(khach->locks, 1);  // the session ends
      auto a = vao("cashier", 1, true);
      tSau = khach->token;
      QCOMPARE(ketQua(SyncService(khach->api, a, *session, nullptr).pushOutbox()), (KetQuaDay{3, 0}));
    } else if (ketThuc == "store") {
      auto b = vao("manager", 2, dongTruoc);
      tB = khach->token;
      awaitTask(b->enqueue(u("b1"), "invoice", R"({"invoice_no":"B1","total":5})", 102));
      // Answered before the switch: the pass ends over the old connection.
      if (!dongTruoc) {
        QCOMPARE(ketQua(std::move(first)), (KetQuaDay{2, 0}));
        dongCu(b);
      }
      QCOMPARE(ketQua(SyncService(khach->api, b, *session, nullptr).pushOutbox()), (KetQuaDay{1, 0}));
      if (dongTruoc) QCOMPARE(ketQua(std::move(first)), (KetQuaDay{2, 0}));
      QCOMPARE(dbt::num(tepA, "SELECT COUNT(*) FROM sync_queue WHERE status = 'DONE'"), 2);
      // Back at the first store: its next session sends what was left.
      khach->dangNhap("cashier", 1);
      tSau = khach->token;
      dongCu(AppDb::overFile(tepA, [] { return kNow; }));
      QCOMPARE(ketQua(SyncService(khach->api, db, *session, nullptr).pushOutbox()), (KetQuaDay{1, 0}));
    } else {
      // The same store's next session starts its upload while the first window is held.
      auto a = vao(ketThuc == "again" ? "cashier" : "pos1", 1, dongTruoc);
      tSau = khach->token;
      QVERIFY(tSau != tA);
      QCOMPARE(ketQua(SyncService(khach->api, a, *session, nullptr).pushOutbox()), (KetQuaDay{1, 0}));
      QCOMPARE(ketQua(std::move(first)), (KetQuaDay{2, 0}));
      if (!dongTruoc) dongCu(a);
    }
    const QHash<QString, QStringList> tokens = tokenCuaHang();
    const QStringList lanDau = ketThuc == "401" ? QStringList{tA, tSau} : QStringList{tA};
    QCOMPARE(tokens.value(u("a1")), lanDau);
    QCOMPARE(tokens.value(u("a2")), lanDau);
    QCOMPARE(tokens.value(u("a3")), QStringList{tSau});
    if (ketThuc == "store") QCOMPARE(tokens.value(u("b1")), QStringList{tB});
    QCOMPARE(dbt::num(tepA, "SELECT COUNT(*) FROM sync_queue WHERE status = 'DONE'"), 3);
    if (ketThuc == "store") QCOMPARE(dbt::str(tepB, "SELECT group_concat(uuid || ':' || status) FROM sync_queue"), u("b1") + ":DONE");
    int held = 0;
    const Json recorded = dev->control("/__dev/invoices")["data"];
    for (const Json& r : recorded) held += QString::fromStdString(r["uuid"].get<std::string>()).startsWith(p + 'a');
    QCOMPARE(held, 3);
  }

  // A press of "Synchronize" while an upload and a download of this service run: each waits
  // for the one running and counts what it did, then runs its own (which finds nothing new).
  void aPressWaitsForTheRunningPassAndDownload() {
    enqueue("j1", "invoice");
    const int tre = theoTocDo(600);
    dev->slow("/api/v1/invoices", tre, 1);
    auto running = sync->pushOutbox();
    QVERIFY(sync->dangDay());
    QCOMPARE(ketQua(sync->dayVaCho()), (KetQuaDay{1, 0}));
    QCOMPARE(ketQua(std::move(running)), (KetQuaDay{1, 0}));
    QCOMPARE(posts("/api/v1/invoices"), 1);
    dev->slow("/api/v1/catalog", tre, 1);
    auto pulling = sync->pull();
    QVERIFY(sync->dangKeo());
    const KetQuaKeo r = awaitTask(sync->keoVaCho());
    const KetQuaKeo first = awaitTask(std::move(pulling));
    QVERIFY(first.mon > 0);
    QCOMPARE(r, first);
    QCOMPARE(dev->requestsTo("/api/v1/catalog").size(), 2);
  }

  void secondPushReturnsAtOnce() {
    enqueue("s1", "invoice");
    dev->slow("/api/v1/invoices", 200);
    auto first = sync->pushOutbox();
    QVERIFY(sync->dangDay());
    QCOMPARE(awaitTask(sync->pushOutbox()), (KetQuaDay{0, 0}));
    QCOMPARE(awaitTask(std::move(first)), (KetQuaDay{1, 0}));
    QVERIFY(!sync->dangDay());
  }

  void quitUploadWaitsAtMostTheLimit() {
    QVERIFY(awaitTask(sync->dayToiDa(2000)));  // nothing due: ends at once
    enqueue("q1", "invoice");
    dev->slow("/api/v1/invoices", 700);
    QElapsedTimer t;
    t.start();
    QVERIFY(!awaitTask(sync->dayToiDa(150)));
    QVERIFY(t.elapsed() < 600);
    // The upload goes on and still lands.
    QVERIFY(sync->dangDay());
    QTRY_VERIFY_WITH_TIMEOUT(!sync->dangDay(), 5000);
    QCOMPARE(status("q1"), QString("DONE"));
    enqueue("q2", "invoice");
    QVERIFY(awaitTask(sync->dayToiDa(3000)));
    QCOMPARE(status("q2"), QString("DONE"));
  }

  void orderLogsNow() {
    enqueue("inv", "invoice");
    enqueue("l1", "order_log", 101, R"({"action":"kitchen_report"})");
    QCOMPARE(awaitTask(sync->pushOrderLogsNow()), 1);
    QCOMPARE(awaitTask(db->thongKeHangDoi()).value("DONE"), 1);
    QCOMPARE(status("inv"), QString("PENDING"));
    enqueue("l2", "order_log", 101, "{}");
    dev->drop("/api/v1/order-logs");
    QCOMPARE(awaitTask(sync->pushOrderLogsNow()), 0);
    QCOMPARE(status("l2"), QString("PENDING"));
    QCOMPARE(row("l2").attempts, 0);
  }

  void firstPullFillsWithProgressThenSince() {
    QList<TienDoThucDon> seen;
    auto conn = connect(&tien_do::tienDoThucDon(), &TienDoNotifier::changed, this, [&] {
      if (const auto& v = tien_do::tienDoThucDon().value()) seen << *v;
    });
    const KetQuaKeo r = awaitTask(sync->pull());
    QVERIFY(r.mon > 0 && r.bienThe >= r.mon && r.khach > 0);
    QCOMPARE(awaitTask(db->tatCaSanPham()).size(), r.mon);
    const QList<Customer> khach = awaitTask(db->tatCaKhach());
    QCOMPARE(khach.size(), r.khach);
    // Demo customers arrive in their groups (group promotions follow the group).
    QVERIFY(std::all_of(khach.cbegin(), khach.cend(), [](const Customer& c) { return c.groupId.has_value(); }));
    const auto vars = awaitTask(db->tatCaBienThe());
    QCOMPARE(vars.size(), r.bienThe);
    QVERIFY(vars[0].sellPrice > 0);
    QVERIFY(vars[0].barcode.has_value());
    QVERIFY(!QString::fromStdString(dev->last("/api/v1/catalog")["query"].get<std::string>()).contains("since"));
    // The pictures follow, then the finished stage.
    QTRY_VERIFY_WITH_TIMEOUT(tien_do::tienDoThucDon().value() && tien_do::tienDoThucDon().value()->chang == ChangTai::xong, 10000);
    disconnect(conn);
    QVERIFY(!sync->lanDau());
    QCOMPARE(anh->ketQuaCuoi()->soDaTai, r.mon);
    QVERIFY(!seen.isEmpty());
    QCOMPARE(seen.first().chang, ChangTai::batDau);
    int last = -1;
    bool wrote = false, photos = false;
    for (const auto& v : seen) {
      QVERIFY2(static_cast<int>(v.chang) >= last, "stages go forward");
      last = static_cast<int>(v.chang);
      wrote = wrote || v.chang == ChangTai::ghiVaoMay;
      photos = photos || v.chang == ChangTai::taiAnh;
    }
    QVERIFY(wrote && photos);
    const auto moc = awaitTask(db->getSetting(sync->khoaMoc()));
    QVERIFY(moc.has_value());
    QCOMPARE(sync->khoaMoc(), QString("sync.lastSync.catalog.1.101"));

    // A later download asks with the stored time and shows nothing.
    tien_do::tienDoThucDon().setValue(std::nullopt);
    awaitTask(sync->pull());
    QVERIFY(QString::fromStdString(dev->last("/api/v1/catalog")["query"].get<std::string>()).contains("since="));
    QVERIFY(!tien_do::tienDoThucDon().value().has_value());
  }

  void pullFailureKeepsTimeAndEmptiesProgress() {
    dev->drop("/api/v1/catalog");
    QVERIFY(pullFailsAndClears());
    QVERIFY(!awaitTask(db->getSetting(sync->khoaMoc())).has_value());
    QVERIFY(!awaitTask(db->coSanPham()));
  }

  // A catalog nested a million levels deep inside a row is refused on the pool thread as
  // unreadable, with nothing written and the process alive.
  void deepCatalogWritesNothing() {
    constexpr int kDeep = 1000000;
    const std::string body = R"({"success":true,"data":{"products":[{"id":1,"name":"A"},{"id":2,"name":)" +
                             std::string(kDeep, '[') + std::string(kDeep, ']') +
                             R"(}]},"meta":{"server_time":"T1"}})";
    dev->reply("/api/v1/catalog", 200, body, 1);
    std::exception_ptr failure;
    try {
      awaitTask(sync->pull());
    } catch (...) {
      failure = std::current_exception();
    }
    QVERIFY(failure);
    QCOMPARE(loi_api::loiDeHieu(failure).ma(), QString("BAD_RESPONSE"));
    QVERIFY(!awaitTask(db->coSanPham()));
    QVERIFY(!awaitTask(db->getSetting(sync->khoaMoc())).has_value());
  }

  // Rows without an id, or that are not objects, are skipped (and counted); the others are
  // stored. A server time that is not text is not stored.
  void rowsWithoutIdSkipped() {
    const Json products = Json::parse(
        R"([{"name":"no id 1"},{"id":1,"name":"A"},{"name":"no id 2"},"text",{"id":2,"name":"B"},{"id":null}])");
    dev->reply("/api/v1/catalog", 200,
               {{"success", true}, {"data", {{"products", products}}}, {"meta", {{"server_time", {{"t", 1}}}}}}, 1);
    QCOMPARE(awaitTask(sync->pull()).mon, 2);
    QStringList ids;
    for (const auto& p : awaitTask(db->tatCaSanPham())) ids << p.productId;
    ids.sort();
    QCOMPARE(ids, (QStringList{"1", "2"}));
    QVERIFY(!awaitTask(db->getSetting(sync->khoaMoc())).has_value());
  }

  // A variation priced below 0 or beyond the keypad's bound is not written (a stored one keeps
  // its price) and is named in the log; the rest of the reply is written.
  void pricesNoTillTakesAreNotStored() {
    QTemporaryDir logs;
    NhatKy::setFolder(logs.path());
    awaitTask(NhatKy::moi());
    awaitTask(db->ghiBienThe({VariationsCompanion::insert("v-neg", "1", OptText("Old"), 30.0)}));
    const Json variations = Json::parse(
        R"([{"id":"v-neg","product_id":1,"sell_price_inc_tax":-1},{"id":"v-big","product_id":1,"sell_price_inc_tax":1e308},
            {"id":"v-huge","product_id":1,"sell_price_inc_tax":1.2e19},{"id":"v-ok","product_id":1,"sell_price_inc_tax":12.5}])");
    dev->reply("/api/v1/catalog", 200,
               {{"success", true}, {"data", {{"products", Json::array({{{"id", 1}, {"name", "A"}}})}, {"variations", variations}}}}, 1);
    awaitTask(sync->pull());
    NhatKy::xa();
    NhatKy::reset();
    NhatKy::setFolder(QString());
    QMap<QString, double> gia;
    for (const Variation& v : awaitTask(db->tatCaBienThe())) gia.insert(v.variationId, v.sellPrice);
    QCOMPARE(gia, (QMap<QString, double>{{"v-neg", 30.0}, {"v-ok", 12.5}}));
    QString log;
    for (const QString& f : QDir(logs.path()).entryList({"pos-*.log"}, QDir::Files)) {
      QFile file(logs.filePath(f));
      if (file.open(QIODevice::ReadOnly)) log += QString::fromUtf8(file.readAll());
    }
    QVERIFY2(log.contains("3 variations refused") && log.contains("v-neg (-1)") && log.contains("v-big (1e+308)") &&
                 log.contains("v-huge (1.2e+19)"),
             qPrintable(log));
  }

  // A price that is no number ("NaN", "Infinity", "1e400", "12.345.678", a word) changed on
  // the back end is refused at the next pull and named in the log: the variation keeps the
  // price it had, it never sells free; a price that is a number is taken as before.
  void pricesThatAreNoNumberKeepTheStoredPrice_data() {
    QTest::addColumn<QString>("price");
    QTest::newRow("NaN") << "NaN";
    QTest::newRow("Infinity") << "Infinity";
    QTest::newRow("1e400") << "1e400";
    QTest::newRow("12.345.678") << "12.345.678";
    QTest::newRow("a word") << "free";
  }
  void pricesThatAreNoNumberKeepTheStoredPrice() {
    QFETCH(QString, price);
    awaitTask(sync->pull());
    const auto gia = [this](const QString& id) {
      for (const Variation& v : awaitTask(db->tatCaBienThe()))
        if (v.variationId == id) return std::optional<double>(v.sellPrice);
      return std::optional<double>();
    };
    const std::optional<double> before = gia("1"), other = gia("2");
    QVERIFY(before && *before > 0);
    // The back end's prices are put back whatever the outcome (a reset keeps them).
    struct Lai {
      DevServerFixture* dev;
      Json truoc1, truoc2;
      ~Lai() {
        dev->control("/__dev/price", {{"variation_id", 1}, {"price", truoc1}});
        dev->control("/__dev/price", {{"variation_id", 2}, {"price", truoc2}});
      }
    } lai{dev.get(), *before, *other};
    NhatKyThu log;
    dev->control("/__dev/price", {{"variation_id", 1}, {"price", price.toStdString()}});
    dev->control("/__dev/price", {{"variation_id", 2}, {"price", "12.5"}});
    awaitTask(sync->pull());
    QCOMPARE(gia("1"), before);
    QCOMPARE(gia("2"), std::optional<double>(12.5));
    const QString t = log.chu();
    QVERIFY2(t.contains("1 variations refused") && t.contains(QStringLiteral("1 (\"%1\")").arg(price)), qPrintable(t));
  }

  void refusedCatalogRaisesTheBackEndsError() {
    dev->reply("/api/v1/catalog", 200, {{"success", false}, {"error", "NO_STORE"}, {"message", "No store"}});
    QString code;
    try {
      awaitTask(sync->pull());
    } catch (const PosApiException& e) {
      code = e.ma;
    }
    QCOMPARE(code, QString("NO_STORE"));
    QVERIFY(!tien_do::tienDoThucDon().value().has_value());
    QVERIFY(!awaitTask(db->coSanPham()));
  }

  void secondPullReturnsAtOnce() {
    dev->slow("/api/v1/catalog", 200);
    auto first = sync->pull();
    QVERIFY(sync->dangKeo());
    QCOMPARE(awaitTask(sync->pull()), (KetQuaKeo{}));
    QVERIFY(awaitTask(std::move(first)).mon > 0);
  }

  // Every pull that ran, failed or downloaded, is followed by the hand-back of freed memory
  // (its replies and rows are freed by then); a call turned away at once is not.
  void everyPullThatRanEndsWithTheHandBack() {
    traBoNho_ = 0;
    sync->traBoNho = [this] { ++traBoNho_; };
    sync->traBoNhoMs = 50;
    dev->drop("/api/v1/catalog");
    QVERIFY(pullFailsAndClears());
    QTRY_COMPARE(traBoNho_, 1);
    dev->reset();
    QVERIFY(awaitTask(sync->pull()).mon > 0);
    QCOMPARE(traBoNho_, 1);  // not before the wait
    QTRY_COMPARE(traBoNho_, 2);
    dev->slow("/api/v1/catalog", 200);
    auto first = sync->pull();
    QCOMPARE(awaitTask(sync->pull()), (KetQuaKeo{}));
    awaitTask(std::move(first));
    // A mark set now with twice the hand-back's wait comes after every hand-back asked for so
    // far, the turned-away call's (had it asked for one) among them.
    bool daDenMoc = false;
    QTimer::singleShot(2 * sync->traBoNhoMs, [&daDenMoc] { daDenMoc = true; });
    QTRY_VERIFY(daDenMoc);
    QCOMPARE(traBoNho_, 3);
  }

  void writingProgressEvery25() {
    Json products = Json::array(), vars = Json::array();
    for (int i = 1; i <= 40; ++i) products.push_back({{"id", i}, {"name", "P"}, {"image", nullptr}});
    for (int i = 1; i <= 20; ++i) vars.push_back({{"id", i}, {"product_id", 1}});
    dev->reply("/api/v1/catalog", 200, {{"success", true}, {"data", {{"products", products}, {"variations", vars}}}}, 1);
    QList<qint64> counts;
    auto conn = connect(&tien_do::tienDoThucDon(), &TienDoNotifier::changed, this, [&] {
      const auto& v = tien_do::tienDoThucDon().value();
      if (v && v->chang == ChangTai::ghiVaoMay) counts << v->daXong;
    });
    awaitTask(db->setSetting(sync->khoaMoc(), "old"));
    QCOMPARE(awaitTask(sync->pull()), (KetQuaKeo{20, 0, 40}));
    disconnect(conn);
    QCOMPARE(counts, (QList<qint64>{25, 50, 60}));
    // No server time in the reply: the stored one stays.
    QCOMPARE(awaitTask(db->getSetting(sync->khoaMoc())).value_or(""), QString("old"));
  }

  // A write that fails mid-way keeps the batches written before it and stores no server time.
  void brokenWriteKeepsEarlierBatches() {
    Json products = Json::array();
    for (int i = 0; i < 3 * SyncService::kLoGhi; ++i) products.push_back({{"id", "p" + std::to_string(i)}, {"name", "P"}});
    dev->reply("/api/v1/catalog", 200,
               {{"success", true}, {"data", {{"products", products}}}, {"meta", {{"server_time", "T1"}}}}, 1);
    awaitTask(db->coSanPham());  // the file and its tables exist
    {
      SQLite::Database raw((dir->path() + "/store.sqlite").toStdString(), SQLite::OPEN_READWRITE);
      // A row in the second batch.
      const std::string refused = "p" + std::to_string(SyncService::kLoGhi + SyncService::kLoGhi / 2);
      raw.exec("CREATE TRIGGER no_row BEFORE INSERT ON products WHEN NEW.product_id = '" + refused +
               "' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
    QVERIFY(pullFailsAndClears());
    QCOMPARE(awaitTask(db->tatCaSanPham()).size(), SyncService::kLoGhi);  // the first batch only
    QVERIFY(!awaitTask(db->getSetting(sync->khoaMoc())).has_value());
  }

  // Every download ends with the kitchen printers of the back end; their failure fails nothing.
  void pullRefreshesTheKitchenPrinters() {
    sync->lamMoiMayIn = [this] { return lamMoiMayIn(); };
    dev->fault({{"path", "/api/v1/printers"}, {"status", 200}, {"times", 1},
                {"body", {{"success", true},
                          {"data", {{"printers", {{{"name", "Hot"}, {"ip", "127.0.0.1"}, {"port", 9105}},
                                                  {{"name", nullptr}, {"ip", "127.0.0.2"}}}},
                                    {"mapping", {{"7", "Hot"}}}}},
                          {"meta", {{"franchise_id", 101}}}}}});
    QVERIFY(awaitTask(sync->pull()).mon > 0);
    const QList<KitchenPrinter> kitchen = awaitTask(PrinterConfig::loadKitchen(db));
    QCOMPARE(kitchen.size(), 1);
    QCOMPARE(kitchen[0].name, QString("Hot"));
    QCOMPARE(kitchen[0].port, 9105);
    QCOMPARE(awaitTask(PrinterConfig::loadProductMap(db)).value("7"), QString("Hot"));

    dev->fault({{"path", "/api/v1/printers"}, {"mode", "drop"}});
    QVERIFY(awaitTask(sync->pull()).mon >= 0);
    QCOMPARE(awaitTask(PrinterConfig::loadKitchen(db)).size(), 1);
  }

  void columnMapping() {
    const ProductsCompanion p = *SyncService::sanPham({{"id", 7}, {"name", "Tea"}, {"category_name", nullptr},
                                                       {"image", " a.png "}, {"deleted_at", "2026-01-01"}});
    QCOMPARE(p.productId.value(), QString("7"));
    QCOMPARE(p.name.value(), OptText("Tea"));
    QCOMPARE(p.categoryName.value(), OptText());
    QCOMPARE(p.image.value(), OptText(" a.png "));
    QCOMPARE(p.deletedAt.value(), OptText("2026-01-01"));
    QVERIFY(!p.price.present() && !p.updatedAt.present());
    const VariationsCompanion v = *SyncService::bienThe(
        {{"id", "v1"}, {"product_id", 7}, {"sell_price_inc_tax", "12.50"}, {"ma_vach", "   "}, {"sub_sku", " 123 "}});
    QCOMPARE(v.sellPrice.value(), 12.5);
    QCOMPARE(v.barcode.value(), OptText("123"));
    QCOMPARE(v.productId.value(), QString("7"));
    const VariationsCompanion w = *SyncService::bienThe({{"id", 2}, {"product_id", 7}, {"ma_vach", " 89 "}, {"sub_sku", "x"}});
    QCOMPARE(w.sellPrice.value(), 0.0);
    QCOMPARE(w.barcode.value(), OptText("89"));
    // A price that is no number is marked for the catalog readers to refuse, never read as 0.
    QVERIFY(std::isnan(SyncService::bienThe({{"id", 3}, {"product_id", 7}, {"sell_price_inc_tax", "abc"}})->sellPrice.value()));
    QCOMPARE(SyncService::bienThe({{"id", 3}, {"product_id", 7}})->barcode.value(), OptText());
    const CustomersCompanion c = *SyncService::khach({{"id", 5}, {"name", "An"}, {"mobile", "090"}, {"customer_group_id", "4"}});
    QCOMPARE(c.groupId.value(), OptInt(4));
    QCOMPARE(SyncService::khach({{"id", 5}, {"customer_group_id", "vip"}})->groupId.value(), OptInt());
    QCOMPARE(SyncService::khach({{"id", 5}, {"customer_group_id", 9}})->groupId.value(), OptInt(9));
    // No row without an id: absent, null, empty, or not an object at all.
    for (const Json& j : {Json{{"name", "Tea"}}, Json{{"id", nullptr}}, Json{{"id", ""}}, Json("7"), Json::array()}) {
      QVERIFY(!SyncService::sanPham(j));
      QVERIFY(!SyncService::bienThe(j));
      QVERIFY(!SyncService::khach(j));
    }
  }
};
VP_TEST(SyncServiceTest)
#include "sync_service_test.moc"
