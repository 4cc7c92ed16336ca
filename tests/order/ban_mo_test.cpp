// The open tables without the screen: opening, the debounced save, the order of writes, the
// restore that skips and keeps unreadable rows, the snapshot, the push period and the sync rows.
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "base/chay_nen.h"
#include "db/app_db.h"
#include "db_fixture.h"
#include "order/anh_ban.h"
#include "order/ban_mo.h"
#include "order/so_lieu_dong_bo.h"
#include "sqlite_day.h"
#include "test_registry.h"

namespace {

// A timer the test fires by hand.
struct HenTay : HenGioBan {
  struct Ghi {
    int lan = 0;
    int ms = 0;
    std::function<void()> fn;
  };
  std::shared_ptr<Ghi> g = std::make_shared<Ghi>();
  void hen(int ms, std::function<void()> fn) override {
    ++g->lan;
    g->ms = ms;
    g->fn = std::move(fn);
  }
  void huy() override { g->fn = nullptr; }
};

// A store LAN that records the pushes a save starts (one per write of a table).
struct LanGhi : LanBan {
  QList<qint64> daDay;
  bool coDongBo() const override { return true; }
  void day(qint64 so) override { daDay << so; }
};

CartLine mon(const char* product, qint64 qty) { return CartLine(product, "1", "Tea", qty, 2.0); }

}  // namespace

class BanMoTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  QString file_;
  dbt::Clock clock_;
  std::shared_ptr<AppDb> db_;
  std::shared_ptr<LanGhi> lan_;
  std::unique_ptr<BanMo> b_;
  std::shared_ptr<HenTay::Ghi> hen_;
  qint64 hienTai_ = 1;

  std::unique_ptr<BanMo> moi() {
    BanMo::PhuThuoc pt;
    pt.db = [this] { return db_; };
    pt.phien = [] { return PhienBan{101, 305, 9}; };
    pt.gocMa = [](const QDateTime&) { return QStringLiteral("DH.260917.305.3."); };
    pt.clock = clock_.fn();
    pt.lan = lan_;
    auto b = std::make_unique<BanMo>(pt);
    b->banHienTai = [this] { return hienTai_; };
    auto h = std::make_unique<HenTay>();
    hen_ = h->g;
    b->datHenGio(std::move(h));
    return b;
  }
  QMap<qint64, QString> rows() {
    QMap<qint64, QString> m;
    for (const OpenOrder& r : awaitTask(db_->banDangMo())) m.insert(r.tableNo, r.payload);
    return m;
  }
  Json row(qint64 so) { return *doc_json::phanTich(std::string_view(rows().value(so).toStdString())); }
  // Lets the writes started by a save finish: a statement issued now runs after them.
  void xong() { awaitTask(db_->banDangMo()); }

 private slots:
  void init() {
    sqlite_day::caiDat();  // before any store file is opened
    file_ = dir_.filePath(QString("%1.sqlite").arg(QTest::currentTestFunction()));
    db_ = AppDb::overFile(file_, clock_.fn());
    lan_ = std::make_shared<LanGhi>();
    hienTai_ = 1;
    b_ = moi();
  }

  void tenQuickChangesOneWrite() {
    for (int i = 0; i < 10; ++i) {
      b_->cac.cua(1).lines << mon("p", 1);
      b_->henLuu();
    }
    QCOMPARE(hen_->lan, 10);
    QCOMPARE(hen_->ms, 400);
    xong();
    QVERIFY(rows().isEmpty());
    hen_->fn();
    QTRY_COMPARE(lan_->daDay, QList<qint64>{1});
    QCOMPARE(row(1)["lines"].size(), 10u);
  }

  void changeThenSwitchSavesBoth() {
    b_->cac.cua(1).lines << mon("a", 1);
    b_->henLuu();
    hienTai_ = 2;
    b_->cac.cua(2).lines << mon("b", 1);
    b_->henLuu();
    hen_->fn();
    QTRY_COMPARE(lan_->daDay.size(), 2);
    QCOMPARE(rows().keys(), (QList<qint64>{1, 2}));
    // The changed set is emptied by the save: the next one saves the current table only.
    b_->henLuu();
    hen_->fn();
    QTRY_COMPARE(lan_->daDay.size(), 3);
    QCOMPARE(lan_->daDay.last(), 2);
  }

  void tearDownSavesPendingTables() {
    b_->cac.cua(1).lines << mon("a", 1);
    b_->henLuu();
    hienTai_ = 2;
    b_->cac.cua(2).openedAt = QDateTime::currentDateTime();
    awaitTask(b_->luuHet());
    QCOMPARE(rows().keys(), (QList<qint64>{1, 2}));
    QVERIFY(!hen_->fn);  // the pending save was cancelled
  }

  void defaultTimerFiresOnce() {
    BanMo::PhuThuoc pt;
    pt.db = [this] { return db_; };
    pt.lan = lan_;
    BanMo b(pt);
    b.banHienTai = [] { return 4; };
    b.henMs = 30;
    b.cac.cua(4).lines << mon("a", 1);
    QElapsedTimer t;
    t.start();
    b.henLuu();
    b.henLuu();
    QTRY_COMPARE(lan_->daDay, QList<qint64>{4});
    QVERIFY(t.elapsed() >= 30);
    QTRY_VERIFY(!b.coHenLuu() && app::soViecNen() == 0);  // no save still due, none under way
    QCOMPARE(lan_->daDay, QList<qint64>{4});
  }

  // Saves asked for faster than the database writes: the newest state is the one on disk, and a
  // delete followed by a new order of the table does not lose the new order.
  void newestStateWins() {
    std::vector<QCoro::Task<>> saves;
    b_->cac.cua(3).lines << mon("a", 1);
    for (int i = 0; i < 50; ++i) {
      b_->cac.cua(3).note = QString::number(i);
      saves.push_back(b_->luuBan(3));
    }
    b_->cac.xoaBanKhoiMay(3);
    saves.push_back(b_->luuBan(3));
    b_->cac.cua(3).lines << mon("b", 2);
    b_->cac.cua(3).note = "last";
    saves.push_back(b_->luuBan(3));
    for (auto& s : saves) awaitTask(std::move(s));
    QCOMPARE(row(3)["note"], "last");
  }

  void openOrDeleted() {
    b_->cac.cua(1).openedAt = QDateTime::currentDateTime();
    b_->cac.cua(2).lines << mon("a", 1);
    awaitTask(b_->luuBan(1));
    awaitTask(b_->luuBan(2));
    QCOMPARE(rows().size(), 2);
    // The last line removed, the opened time kept: saved, not deleted.
    b_->cac.cua(2).lines.clear();
    b_->cac.cua(2).openedAt = QDateTime::currentDateTime();
    awaitTask(b_->luuBan(2));
    QCOMPARE(row(2)["lines"].size(), 0u);
    // Neither: deleted, and nothing pushed for it.
    lan_->daDay.clear();
    b_->cac.xoaBanKhoiMay(1);
    awaitTask(b_->luuBan(1));
    QCOMPARE(rows().keys(), QList<qint64>{2});
    QVERIFY(lan_->daDay.isEmpty());
    // The disk-only write never deletes and never pushes.
    awaitTask(b_->ghiBanRaDia(2));
    awaitTask(b_->ghiBanRaDia(7));
    QCOMPARE(rows().keys(), QList<qint64>{2});
    QVERIFY(lan_->daDay.isEmpty());
  }

  // The disk is full: a table's write and a move's are not taken as done (nothing pushed on);
  // the push tick writes them again once there is room, the move as one transaction.
  void fullDiskWritesAgainOnTheTick() {
    b_->cac.cua(2).lines << mon("b", 1);
    awaitTask(b_->luuBan(2));
    lan_->daDay.clear();
    b_->cac.cua(1).lines << mon("a", 1);
    {
      const DiaDaySqlite full;
      awaitTask(b_->luuBan(1));
      b_->cac.cua(5).lines = b_->cac.cua(2).lines;
      b_->cac.xoaBanKhoiMay(2);
      awaitTask(b_->luuDoiBan(5, 2));
      awaitTask(b_->nhipDaySau());  // still full: nothing changes
    }
    QCOMPARE(rows().keys(), QList<qint64>{2});
    QVERIFY(lan_->daDay.isEmpty());
    QCOMPARE(b_->banChuaGhi(), QSet<qint64>{1});
    awaitTask(b_->nhipDaySau());
    QCOMPARE(rows().keys(), (QList<qint64>{1, 5}));
    QVERIFY(b_->banChuaGhi().isEmpty());
    QCOMPARE(lan_->daDay, QList<qint64>{1});
    QCOMPARE(row(5)["lines"].size(), 1u);
  }

  void restoreSkipsAndKeepsBadRows() {
    clock_.set(1'789'000'000'000);
    awaitTask(db_->luuBan(1, R"({"code":"DH.260917.305.3.00007","guests":2,"lines":[{"qty":1,"price":2}]})"));
    awaitTask(db_->luuBan(2, "{broken"));
    awaitTask(db_->luuBan(3, R"({"code":"DH.260917.305.3.00099","guests":"two"})"));
    awaitTask(db_->luuBan(4, R"({"openedAt":null,"note":"x"})"));
    const BanMo::KetQuaNap kq = awaitTask(b_->napBanDangMo());
    QCOMPARE(kq.soBan, 2);
    QCOMPARE(kq.tuMayChu, 0);
    QCOMPARE(b_->cac.ban.keys(), (QList<qint64>{1, 4}));
    QCOMPARE(b_->banKhongDoc(), (QSet<qint64>{2, 3}));
    QCOMPARE(b_->cac.soDonMax, 7);  // the unread row raises nothing
    // No opened time in the document: the row's time of last write.
    QCOMPARE(b_->cac.ban[4].openedAt->toMSecsSinceEpoch(), 1'789'000'000'000);
    // Saving an unread table that holds nothing keeps its row.
    awaitTask(b_->luuBan(2));
    awaitTask(b_->luuBan(3));
    QCOMPARE(rows().value(2), QString("{broken"));
    QVERIFY(rows().contains(3));
    // A new order on it replaces the row.
    b_->cac.cua(2).lines << mon("a", 1);
    awaitTask(b_->luuBan(2));
    QCOMPARE(row(2)["lines"].size(), 1u);
    QVERIFY(!b_->banKhongDoc().contains(2));
    b_->cac.xoaBanKhoiMay(2);
    awaitTask(b_->luuBan(2));
    QVERIFY(!rows().contains(2));
  }

  // The queued closes as this build writes them are read at the restore: one whose order a
  // restored table still holds (its change never reached the disk) goes, the rest stay, written
  // back in the same form.
  void restoreReadsTheQueuedCloses() {
    awaitTask(db_->luuBan(1, R"({"uuid":"u-1","lines":[{"qty":1,"price":2}]})"));
    awaitTask(db_->setSetting(BanMo::kKhoaDongCho, R"([{"soBan":1,"uuid":"u-1","code":"DH.1","lyDo":"voided"},)"
                                                   R"({"soBan":4,"uuid":"u-4","code":null,"lyDo":"merged"},{"soBan":5}])"));
    awaitTask(b_->napBanDangMo());
    QCOMPARE(b_->soDongCho(), 1);
    const QString conLai = R"([{"soBan":4,"uuid":"u-4","code":null,"lyDo":"merged"}])";
    QCOMPARE(QString::fromStdString(Json(b_->dongCho()).dump()), conLai);
    QTRY_COMPARE(awaitTask(db_->getSetting(BanMo::kKhoaDongCho)).value_or(QString()), conLai);
  }

  void restoreWhenHidden() {
    awaitTask(db_->luuBan(1, R"({"lines":[]})"));
    b_->conHien = [] { return false; };
    QCOMPARE(awaitTask(b_->napBanDangMo()).soBan, 0);
    QVERIFY(b_->cac.ban.isEmpty());
  }

  void restoreKeepsTablesOpenedMeanwhile() {
    // Table 3 was opened and saved while the restore ran, then got one more line (not saved yet).
    b_->moBanLuc(3);
    b_->cac.cua(3).lines << mon("a", 1);
    awaitTask(b_->luuBan(3));
    b_->cac.cua(3).lines << mon("b", 2);
    awaitTask(db_->luuBan(5, R"({"lines":[{"qty":1,"price":2}]})"));
    const BanMo::KetQuaNap kq = awaitTask(b_->napBanDangMo());
    QCOMPARE(kq.soBan, 1);
    QCOMPARE(b_->cac.ban.keys(), (QList<qint64>{3, 5}));
    QCOMPARE(b_->cac.ban[3].lines.size(), 2);
  }

  void opening() {
    // Marks set only when missing; no staff id without a user id.
    BanMo::PhuThuoc pt;
    pt.phien = [] { return PhienBan{101, 305, std::nullopt}; };
    pt.uuidMoi = [] { return QStringLiteral("u-new"); };
    BanMo khongNv(pt);
    const QDateTime luc = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    khongNv.moBanLuc(1, luc);
    QCOMPARE(khongNv.cac.ban[1].openedAt, luc);
    QCOMPARE(khongNv.cac.ban[1].uuid, QString("u-new"));
    QCOMPARE(khongNv.cac.ban[1].nv, std::nullopt);
    b_->moBanLuc(1);
    const DonBan first = b_->cac.ban[1];
    QCOMPARE(first.nv, 9);
    b_->moBanLuc(1, luc);
    QCOMPARE(b_->cac.ban[1], first);

    QStringList audit;
    BanMo::PhuThuoc pa;
    pa.phien = [] { return PhienBan{101, 305, 9}; };
    pa.gocMa = [](const QDateTime&) { return QStringLiteral("DH.260917.305.3."); };
    pa.ghiNhatKy = [&](QString action, qint64 so, QString code, QString value) {
      audit << action + "|" + QString::number(so) + "|" + code + "|" + value;
    };
    BanMo b(pa);
    b.cac.datTruoc.insert(5);
    b.cac.cua(5).customer = "Anna";
    b.cac.cua(5).khachId = "K1";
    b.cac.cua(5).khachNhom = 3;
    b.moBanMoi(5, 0, "Anna");
    QCOMPARE(b.cac.ban[5].guests, 1);
    QCOMPARE(b.cac.ban[5].khachId, QString("K1"));
    QVERIFY(!b.cac.datTruoc.contains(5));
    QVERIFY(b.cac.banCoMo(5));
    QCOMPARE(audit.last(), QString("open_table|5|DH.260917.305.3.00001|Table 5 \u2022 1 guests \u2022 Anna"));
    b.moBanMoi(5, 3, "Bob");
    QCOMPARE(b.cac.ban[5].khachId, std::nullopt);
    QCOMPARE(b.cac.ban[5].khachNhom, std::nullopt);
    QCOMPARE(b.cac.ban[5].code, QString("DH.260917.305.3.00001"));  // the code stays
    QCOMPARE(audit.last(), QString("open_table|5|DH.260917.305.3.00001|Table 5 \u2022 3 guests \u2022 Bob"));

    b.ghiNguon(6, "qr");  // no code: nothing
    QVERIFY(b.cac.nguonTheoMa.isEmpty());
    b.ghiNguon(5, "qr");
    b.ghiNguon(5, "qr");
    QCOMPARE(b.cac.nguonTheoMa["DH.260917.305.3.00001"], QSet<QString>{"qr"});
  }

  void snapshotGolden() {
    QMap<qint64, Json> in;
    in.insert(12, Json::parse(R"({"openedAt":1789000000000,"daInBill":true,"guests":3.7,"serving":true,"lines":[
        {"name":"Tea","qty":2,"price":2.5,"reduction":0.125,"note":"  hot ","sentQty":2,"billQty":1},
        {"name":"Cake","qty":1,"price":1,"note":"  ","sentQty":0}, 7]})"));
    in.insert(3, Json::parse(R"({"openedAt":null,"resv":1789000900000.5,"lines":[]})"));
    in.insert(9001, Json::parse(R"({"openedAt":1789000000001,"lines":[{"name":"Pool","qty":2,"price":10,"sentQty":1073741824}]})"));
    in.insert(7, Json::parse(R"({"openedAt":null,"lines":[],"guests":2})"));
    QCOMPARE(QString::fromStdString(anh_ban::anhBan(in).dump()),
             QString(R"([{"no":3,"since":null,"bill":false,"bc":false,"guests":0,"open":false,"serving":false,)"
                     R"("resv":1789000900000,"total":0.0,"items":[]},)"
                     R"({"no":12,"since":1789000000000,"bill":true,"bc":true,"guests":3,"open":true,"serving":true,)"
                     R"("total":5.875,"items":[{"n":"Tea","q":2,"note":"hot","k":true},{"n":"Cake","q":1,"k":false}]},)"
                     R"({"no":9001,"since":1789000000001,"bill":false,"bc":true,"guests":0,"open":true,"serving":false,)"
                     R"("total":20.0,"items":[{"n":"Pool","q":2,"k":true}]}])"));
  }

  void snapshotTables() {
    // Tables with lines, then open ones, then booked ones; a booked table carries its time.
    b_->cac.cua(2).lines << mon("a", 1);
    b_->cac.cua(1).openedAt = QDateTime::fromMSecsSinceEpoch(5);
    b_->cac.datTruoc = {8, 9};
    b_->cac.henLuc.insert(8, QDateTime::fromMSecsSinceEpoch(1'789'000'000'000));
    const Json a = b_->anhBanHienTai();
    QCOMPARE(a.size(), 3u);  // 9: booked, no time, nothing else: left out
    QCOMPARE(a[0]["no"], 1);
    QCOMPARE(a[2]["no"], 8);
    QCOMPARE(a[2]["resv"], 1'789'000'000'000);
  }

  void pushPeriod_data() {
    QTest::addColumn<int>("muon");
    QTest::addColumn<int>("chay");
    QTest::newRow("5") << 5 << 10;
    QTest::newRow("10") << 10 << 10;
    QTest::newRow("45") << 45 << 45;
    QTest::newRow("300") << 300 << 120;
  }
  void pushPeriod() {
    QFETCH(int, muon);
    QFETCH(int, chay);
    b_->henDaySau(muon);
    QCOMPARE(b_->chuKyDay(), chay);
    QCOMPARE(so_lieu_dong_bo::chuKyLuu(QString::number(muon)), chay);
  }
};
VP_TEST(BanMoTest)

#include "ban_mo_test.moc"
