// Voiding, merging and moving tables on the sales screen without a store LAN, against the
// devserver: the back end's open orders follow each change (the voided and the merged-away one
// closed, the moved one at its new table), a close the back end did not take is sent again by the
// next start, and a terminal on an empty data folder restores only what is open. A removal of
// what the kitchen was told of reaches the back end even when the debounced save never ran.
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "base/chay_nen.h"
#include "base/pref_store.h"
#include "db/app_db.h"
#include "man_hinh_ban_dev_test.h"
#include "db_fixture.h"
#include "nen_thu.h"
#include "services/duyet_quan_ly.h"
#include "order/ban_mo.h"
#include "pos_screen_thu.h"
#include "screens_fixture.h"
#include "services/session.h"
#include "services/toan_cuc.h"
#include "sync/sync_service.h"
#include "temp_app_data.h"
#include "test_registry.h"

namespace doi_ban_thu {

using Mon = QMap<QString, qint64>;
// The back end's open orders: table -> quantities by product id.
using BanMayChu = QMap<qint64, Mon>;

}  // namespace doi_ban_thu

class PosScreenDoiBanTest : public ManHinhBanDevTest {
  Q_OBJECT

  // A signed-in manager terminal of the demo store Q001 without a store LAN, its open tables
  // restored.
  bool moQuay(QString caiDat = QStringLiteral("{}")) {
    TuyChon tc;
    tc.caiDat = std::move(caiDat);
    tc.user = "pos1";
    tc.vaiTro = tc.quyen = tc.tenNhanVien = false;
    chuanBi(tc);
    awaitTask(q->session->luuQuyen(QStringList(), QStringList{"quan_ly"}));
    awaitTask(q->db->setSetting("lan.vai", "tat"));
    return moManHinh();
  }
  // The back end's open orders: table -> quantities by product id.
  QMap<qint64, doi_ban_thu::Mon> donMayChu() {
    QMap<qint64, doi_ban_thu::Mon> out;
    for (const Json& o : awaitTask(khach->api.keoBanDangMo()))
      for (const Json& it : o["items"])
        out[o["table_no"].get<qint64>()][QString::number(it["product_id"].get<qint64>())] += it["quantity"].get<qint64>();
    return out;
  }
  // Opens tables with one line each (table, product id, quantity) and saves them.
  void moBan(PosScreenThu& t, const QList<std::tuple<qint64, const char*, qint64>>& ds) {
    const qint64 toi = q->session->userId().value_or(0);
    t.capNhat([&] {
      for (const auto& [ban, id, sl] : ds) {
        DonBan& d = t.cac().cua(ban);
        d.openedAt = QDateTime::currentDateTime().addSecs(-ban * 60);
        d.code = QString("DH.T.%1").arg(ban);
        d.uuid = QString("u-%1").arg(ban);
        d.nv = toi;
        d.lines << CartLine(id, id, QString("Item %1").arg(id), sl, 10);
      }
    });
    for (const auto& [ban, id, sl] : ds) awaitTask(t.luuBan(ban));
  }
  // Taps a table in the open chooser; false when it did not show.
  [[nodiscard]] bool chon(const char* ban) { return QTest::qWaitFor([&] { return vpBamTrongHop(win.get(), ban); }); }
  // Voids the table's order through its confirmation; false when that did not show.
  [[nodiscard]] bool huy(PosScreenThu& t, qint64 ban) {
    t.capNhat([&] { t.banHienTai() = ban; });
    auto job = t.deleteOrder();
    if (!QTest::qWaitFor([&] { return vpBamTrongHop(win.get(), "OK"); })) return false;
    awaitTask(std::move(job));
    return true;
  }

 private slots:
  // A void, a merge and a move: the back end lists the target with both tables' lines and the
  // moved order at its new table, nothing else; a terminal on an empty data folder restores
  // exactly that.
  void voidMergeMoveReachTheBackEnd() {
    QVERIFY(moQuay());
    PosScreenThu t(screen);
    moBan(t, {{3, "4", 1}, {7, "2", 2}, {9, "1", 1}, {4, "3", 1}});
    QTRY_COMPARE(donMayChu().keys(), (QList<qint64>{3, 4, 7, 9}));
    QVERIFY(huy(t, 3));
    t.capNhat([&] { t.banHienTai() = 7; });
    app::chayNen(t.joinTable());
    QVERIFY(chon("ban_9"));
    QTRY_VERIFY(!t.cac().tim(9));
    t.capNhat([&] { t.banHienTai() = 4; });
    app::chayNen(t.changeTable());
    QVERIFY(chon("ban_8"));
    QTRY_COMPARE(t.banHienTai(), 8);
    const QMap<qint64, doi_ban_thu::Mon> mo{{7, {{"2", 2}, {"1", 1}}}, {8, {{"3", 1}}}};
    QTRY_COMPARE(donMayChu(), mo);
    QTRY_COMPARE(t.banMo().soDongCho(), 0);

    // A terminal with an empty data folder.
    QTemporaryDir dir;
    auto db = AppDb::overFile(dir.filePath("fresh.sqlite"));
    BanMo::PhuThuoc pt;
    pt.db = [db] { return db; };
    pt.api = [this] { return &khach->api; };
    pt.phien = [] { return PhienBan{101, 1, 5}; };
    BanMo fresh(pt);
    QCOMPARE(awaitTask(fresh.napBanDangMo()).tuMayChu, 2);
    QCOMPARE(fresh.cac.ban.keys(), (QList<qint64>{7, 8}));
    QCOMPARE(fresh.cac.ban[7].lines.size(), 2);
    QCOMPARE(fresh.cac.ban[7].lines[1].productId, QString("1"));
    QCOMPARE(fresh.cac.ban[8].uuid, std::optional<QString>("u-4"));
    awaitTask(db->close());
  }

  // Table 3's first draft is on its way (held by the back end) when the table is moved, merged
  // into another or voided, also when the screen then ends (a sign-out: the next screen restores
  // the tables and pushes what is marked): once the draft lands the back end holds the order
  // where the terminal does, never back at table 3.
  void aChangeWhileTheTablesDraftIsOnItsWayEndsAsTheTerminalHasIt_data() {
    using M = doi_ban_thu::BanMayChu;
    QTest::addColumn<QString>("doi");
    QTest::addColumn<bool>("hetManHinh");
    QTest::addColumn<M>("mo");  // the back end's open orders at the end
    QTest::newRow("move") << "move" << false << M{{7, {{"2", 2}}}, {8, {{"4", 1}}}};
    QTest::newRow("move, then the screen ends") << "move" << true << M{{7, {{"2", 2}}}, {8, {{"4", 1}}}};
    QTest::newRow("merge into table 7") << "merge" << false << M{{7, {{"2", 2}, {"4", 1}}}};
    QTest::newRow("merge, then the screen ends") << "merge" << true << M{{7, {{"2", 2}, {"4", 1}}}};
    QTest::newRow("void") << "void" << false << M{{7, {{"2", 2}}}};
  }
  void aChangeWhileTheTablesDraftIsOnItsWayEndsAsTheTerminalHasIt() {
    QFETCH(QString, doi);
    QFETCH(bool, hetManHinh);
    QFETCH(doi_ban_thu::BanMayChu, mo);
    QVERIFY(moQuay());
    PosScreenThu t(screen);
    moBan(t, {{7, "2", 2}});
    QTRY_COMPARE(donMayChu().keys(), QList<qint64>{7});
    dev->hold(1);
    moBan(t, {{3, "4", 1}});
    QTRY_COMPARE(dev->held().size(), size_t(1));
    QCOMPARE(dev->held()[0]["uuids"], Json::array({"u-3"}));
    if (doi == "void") {
      QVERIFY(huy(t, 3));
    } else {
      t.capNhat([&] { t.banHienTai() = doi == "move" ? 3 : 7; });
      const NenThu<> job(doi == "move" ? t.changeTable() : t.joinTable());
      QVERIFY(chon(doi == "move" ? "ban_8" : "ban_3"));
      QTRY_VERIFY(job.xong());
    }
    QVERIFY(!t.cac().tim(3));
    if (hetManHinh) {
      QVERIFY(moManHinh());
      PosScreenThu t2(screen);
      QTRY_VERIFY(t2.cac().banCoMo(doi == "move" ? 8 : 7));
      awaitTask(t2.nhipDaySau());
    }
    QCOMPARE(dev->held().size(), size_t(1));
    QCOMPARE(dev->release(), 1);
    PosScreenThu t3(screen);
    QTRY_VERIFY(t3.banMo().dangDay().isEmpty() && t3.cac().chuaDay.isEmpty() && t3.banMo().soDongCho() == 0);
    QTRY_COMPARE(donMayChu(), mo);
    QVERIFY(dev->held().empty());
  }

  // A void whose close the back end never answered (it hangs): the order stays listed, the close
  // waits on disk, and the next start, with no open table left to restore, neither takes the
  // order back from the back end nor forgets the close: it sends it. So does a merge's close
  // whose answer was lost after the back end took it (the repeat is answered "duplicate").
  void closeSurvivesARestart() {
    QVERIFY(moQuay());
    PosScreenThu t(screen);
    moBan(t, {{3, "4", 1}});
    QTRY_COMPARE(donMayChu().keys(), QList<qint64>{3});
    dev->hang("/api/v1/invoices", 1);
    QVERIFY(huy(t, 3));
    QVERIFY(!t.cac().banCoMo(3));
    QCOMPARE(t.banMo().soDongCho(), 1);
    // The close reached the back end, which holds it unanswered: the order is still open there.
    const auto dongDen = [this] {
      for (const Json& b : dev->postedTo("/api/v1/invoices"))
        for (const Json& i : b.value("invoices", Json::array()))
          if (i.is_object() && i.value("payload", Json::object()).value("status", std::string()) == "void") return true;
      return false;
    };
    QTRY_VERIFY(dongDen());
    QCOMPARE(donMayChu().keys(), QList<qint64>{3});

    QVERIFY(moManHinh());
    PosScreenThu t2(screen);
    QTRY_VERIFY(donMayChu().isEmpty());
    QTRY_COMPARE(t2.banMo().soDongCho(), 0);
    QVERIFY(!t2.cac().banCoMo(3));

    moBan(t2, {{7, "2", 2}});
    moBan(t2, {{5, "1", 1}});
    QTRY_VERIFY(donMayChu().contains(5));
    dev->fault({{"path", "/api/v1/invoices"}, {"mode", "lose"}, {"times", 1}});
    t2.capNhat([&] { t2.banHienTai() = 7; });
    const NenThu<> gop(t2.joinTable());
    QVERIFY(chon("ban_5"));
    QTRY_VERIFY(gop.xong());
    QVERIFY(!t2.cac().tim(5));
    QVERIFY(moManHinh());
    PosScreenThu t3(screen);
    QTRY_COMPARE(t3.banMo().soDongCho(), 0);
    QTRY_COMPARE(donMayChu(), (QMap<qint64, doi_ban_thu::Mon>{{7, {{"2", 2}, {"1", 1}}}}));
  }

  // A line the kitchen was told of, removed with the manager's approval: the table is on disk
  // at once, marked not yet pushed, so a terminal that stops before its debounced save (here the
  // save never runs) still has the back end's open order lose the line at its next push tick.
  void removalOfASentLineIsPushedWithoutItsSave() {
    QVERIFY(moQuay(QString(R"({"change_after_kitchen":"1","change_password_sha":"%1"})").arg(duyet_quan_ly::bam("8888"))));
    PosScreenThu t(screen);
    t.capNhat([&] {
      DonBan& d = t.cac().cua(3);
      d.openedAt = QDateTime::currentDateTime();
      d.code = "DH.T.3";
      d.uuid = "u-3";
      d.nv = q->session->userId();
      d.lines << CartLine("2", "2", "Item 2", 2, 10, {.sentQty = 2, .uid = "tea"})
              << CartLine("4", "4", "Item 4", 1, 10, {.sentQty = 1, .uid = "cake"});
      t.banHienTai() = 3;
    });
    awaitTask(t.luuBan(3));
    QTRY_COMPARE(donMayChu(), (QMap<qint64, doi_ban_thu::Mon>{{3, {{"2", 2}, {"4", 1}}}}));
    const auto cot = [this](const char* path) {
      return dbt::str(q->file, QString("SELECT json_extract(payload, '%1') FROM open_orders WHERE table_no = 3").arg(path));
    };
    QTRY_COMPARE(cot("$.chuaDay"), QString("0"));
    t.banMo().henMs = 600000;  // the debounced save never runs: the terminal stops before it
    auto job = t.xoaMonCoHoi(t.cac().cua(3).lines[0]);
    QVERIFY(QTest::qWaitFor([&] { return vpBamTrongHop(win.get(), "Yes"); }));
    QLineEdit* field = nullptr;
    QTRY_VERIFY((field = win->findChild<QLineEdit*>("matKhauDuyet")));
    field->setText("8888");
    emit field->returnPressed();
    awaitTask(std::move(job));
    QCOMPARE(t.cac().cua(3).lines.size(), 1);
    QTRY_COMPARE(cot("$.lines[0].uid"), QString("cake"));
    QCOMPARE(dbt::str(q->file, "SELECT json_array_length(payload, '$.lines') FROM open_orders WHERE table_no = 3"), QString("1"));
    QCOMPARE(cot("$.chuaDay"), QString("1"));
    awaitTask(t.banMo().nhipDaySau());
    QTRY_COMPARE(donMayChu(), (QMap<qint64, doi_ban_thu::Mon>{{3, {{"4", 1}}}}));
  }
};

VP_TEST(PosScreenDoiBanTest)
#include "pos_screen_doi_ban_test.moc"
