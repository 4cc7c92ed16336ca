// The sales screen with its open tables: opening a table (marks, audit record, save), every
// change saved after the debounce for every table it touched, the tear-down's save, the restore
// at set-up with a bad row kept, the sync settings and status dialogs, and Enter confirming the
// open-table dialog after a dialog opened from it closes.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "await_task.h"
#include "base/chay_nen.h"
#include "base/ghi_dia.h"
#include "base/pref_store.h"
#include "db/app_db.h"
#include "db_fixture.h"
#include "lan/cong_quan.h"
#include "lan/noi_lan_ban.h"
#include "nen_thu.h"
#include "payment/so_den.h"
#include "phien_thu.h"
#include "pos_screen_thu.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens_fixture.h"
#include "services/session.h"
#include "services/toan_cuc.h"
#include "sqlite_day.h"
#include "temp_app_data.h"
#include "test_registry.h"

namespace {

// A signed-in cashier of store 5 (terminal 2, location 77) over a store file of its own.
struct QuanBan : PhienThu {
  QuanBan()
      : PhienThu(R"({"user_id":42,"business_id":3,"location_id":77,"franchise_id":5,"pos_no":2,)"
                 R"("ten_nhan_vien":"Cam Cashier","ma_chuoi":"demo","ten_quan":"Q001","vai_tro_pos":"thu_ngan"})") {}
  // Lets what waits on the database finish: its worker answers in order.
  void lang(int rounds = 10) {
    for (int i = 0; i < rounds; ++i) {
      awaitTask(db->getSetting(QStringLiteral("-")));
      QCoreApplication::processEvents();
    }
  }
  QStringList banTrenDia() const { return dbt::rows(file, "SELECT table_no FROM open_orders ORDER BY table_no"); }
  QString payload(qint64 ban) const {
    return dbt::rows(file, QStringLiteral("SELECT payload FROM open_orders WHERE table_no = %1").arg(ban)).value(0);
  }
};

// A store server that cannot be reached.
struct CongMat : CongQuan {
  [[noreturn]] static void mat() { throw MatMayChuQuan(QStringLiteral("store server gone")); }
  QCoro::Task<Json> thayDoiTu(qint64) override { mat(); co_return Json(); }
  QCoro::Task<KetQuaGhi> ghiBan(qint64, std::optional<qint64>, Json, std::optional<QString>) override { mat(); co_return KetQuaGhi{}; }
  QCoro::Task<KetQuaGhi> khoa(qint64) override { mat(); co_return KetQuaGhi{}; }
  QCoro::Task<> moKhoa(qint64) override { mat(); co_return; }
  QCoro::Task<KetQuaGhi> dongBan(qint64, QString, std::optional<Json>, QString, std::optional<QString>,
                                 std::optional<QString>) override { mat(); co_return KetQuaGhi{}; }
  QCoro::Task<KetQuaGhi> chuyenBan(qint64, qint64, QString, std::optional<QString>) override { mat(); co_return KetQuaGhi{}; }
  QCoro::Task<KetQuaGhi> gopBan(qint64, qint64, QString, std::optional<QString>) override { mat(); co_return KetQuaGhi{}; }
  QCoro::Task<QString> capSo(QString) override { mat(); co_return QString(); }
  QCoro::Task<KhoangBep> giuLuotBep(qint64, KhoangBep) override { mat(); co_return KhoangBep{}; }
  QCoro::Task<> traLuotBep(qint64, KhoangBep) override { mat(); co_return; }
};

struct ManBan {
  QWidget win;
  PosScreen* screen;
  ManBan() {
    screen = new PosScreen(&win);
    screen->resize(1280, 800);
    vpCuaSo(win);
    vpChoManHinhBan(screen);
  }
  PosScreenThu thu() { return PosScreenThu(screen); }
};

mo_nhanh::LopHop* lopTren(QWidget* win) {
  const QList<QWidget*> open = mo_nhanh::hopDangMo(win);
  return open.isEmpty() ? nullptr : qobject_cast<mo_nhanh::LopHop*>(open.last());
}

CartLine dong(const QString& id, qint64 qty) { return CartLine(id, id, "Item " + id, qty, 2.5); }

}  // namespace

class PosScreenBanTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    sqlite_day::caiDat();  // before any store file is opened
    vpNapTaiNguyen();
    PosScreenThu::macDinh().luu = 60;  // the debounce, shortened
    PosScreenThu::macDinh().yenDia = 300;
  }
  void cleanupTestCase() {
    PosScreenThu::macDinh().luu = 400;
    PosScreenThu::macDinh().yenDia = 30'000;
  }

  void openTableMarksAuditsAndSaves() {
    QuanBan q;
    ManBan m;
    PosScreenThu t = m.thu();
    q.lang();
    t.cac().datTruoc.insert(3);
    t.cac().cua(3).customer = "Ann";
    t.cac().cua(3).khachId = "c9";
    awaitTask(t.moBanMoi(3, 0));
    QCOMPARE(t.banHienTai(), 3);
    QCOMPARE(t.tabHienTai(), 1);
    const DonBan& d = *t.cac().tim(3);
    QCOMPARE(d.guests, 1);
    QCOMPARE(d.customer, QString("Walk-in"));
    QVERIFY(!d.khachId);                       // another customer name drops the id
    QCOMPARE(d.code, QString("DH.%1.5.2.00001").arg(QDate::currentDate().toString("yyMMdd")));
    QVERIFY(d.openedAt && d.uuid && d.nv == 42);
    QVERIFY(!t.cac().datTruoc.contains(3));
    const QStringList log = dbt::rows(q.file, "SELECT json_extract(payload, '$.table_name'), "
                                              "json_extract(payload, '$.order_code'), json_extract(payload, '$.new_value') "
                                              "FROM sync_queue WHERE json_extract(payload, '$.action') = 'open_table'");
    QCOMPARE(log, QStringList{QString("Table 3,%1,Table 3 \u2022 1 guests \u2022 Walk-in").arg(*d.code)});
    // Opened without a line: saved all the same, as an open table.
    QTRY_COMPARE(q.banTrenDia(), QStringList{"3"});
    QVERIFY(q.payload(3).contains(R"("lines":[])"));
  }

  // After the customer picker or the add-customer form closes, Enter and the numeric-pad Enter
  // confirm the open-table dialog again.
  void openTableEnterAfterANestedDialog_data() {
    QTest::addColumn<QString>("nut");
    QTest::addColumn<int>("phim");
    for (const char* n : {"timKhachMoBan", "themKhachMoBan"}) {
      QTest::addRow("%s Return", n) << QString(n) << int(Qt::Key_Return);
      QTest::addRow("%s keypad Enter", n) << QString(n) << int(Qt::Key_Enter);
    }
  }
  void openTableEnterAfterANestedDialog() {
    QFETCH(QString, nut);
    QFETCH(int, phim);
    QuanBan q;
    ManBan m;
    PosScreenThu t = m.thu();
    q.lang();
    vpDongHopMo();
    const NenThu<> mo(t.openTableDialog(7));
    QWidget* hop = nullptr;
    QTRY_VERIFY((hop = m.win.findChild<QWidget*>("hopMoBan")));
    mo_nhanh::LopHop* lopMoBan = mo_nhanh::LopHop::cua(hop);
    QTest::mouseClick(hop->findChild<NutBam*>(nut), Qt::LeftButton);
    QTRY_VERIFY(lopTren(&m.win) && lopTren(&m.win) != lopMoBan);
    QPointer<mo_nhanh::LopHop> con = lopTren(&m.win);
    // The user was typing in it.
    if (auto* o = con->findChild<QLineEdit*>()) {
      o->setFocus();
      QTRY_VERIFY(o->hasFocus());
    }
    con->dong();  // closed as by a tap outside
    QTRY_VERIFY(!con);
    QCOMPARE(lopTren(&m.win), lopMoBan);
    QTest::keyClick(m.win.windowHandle(), Qt::Key(phim), phim == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QTRY_VERIFY(mo.xong());
    QVERIFY(t.cac().tim(7) && t.cac().tim(7)->openedAt);
  }

  void everyChangedTableReachesDisk() {
    QuanBan q;
    ManBan m;
    PosScreenThu t = m.thu();
    q.lang();
    QTRY_VERIFY(!t.timerLuu() || !t.timerLuu()->isActive());
    // A change of table 1, then a switch to table 2 and a change there, within the debounce.
    t.capNhat([&] {
      t.banHienTai() = 1;
      t.cac().cua(1).lines << dong("a", 1);
    });
    t.chonBan(2);
    for (int i = 1; i <= 10; ++i) t.capNhat([&] { t.cac().cua(2).lines = {dong("b", i)}; });
    QVERIFY(q.banTrenDia().isEmpty());  // nothing before the debounce ends
    QTRY_COMPARE(q.banTrenDia(), (QStringList{"1", "2"}));
    QVERIFY(q.payload(2).contains(R"("qty":10)"));
    // A table that is neither open nor has lines any more loses its row at its next save.
    t.capNhat([&] { t.cac().xoaBanKhoiMay(2); });
    QTRY_COMPARE(q.banTrenDia(), QStringList{"1"});
  }

  // The store's disk is full: a table change is not saved and the cashier is told in words; a
  // sale is kept in the bill backup journal only. With room again the push tick writes the
  // table, queues the sale and the bar says the disk takes writes again.
  void fullDiskToldAndCaughtUp_data() {
    QTest::addColumn<QString>("palette");
    for (const char* p : {"toi", "sang", "thanchi"}) QTest::newRow(p) << QString(p);
  }

  void fullDiskToldAndCaughtUp() {
    QFETCH(QString, palette);
    const QString before = PosMau::ma();
    PosMau::datTheoMa(palette);
    const auto back = qScopeGuard([&] { PosMau::datTheoMa(before); });
    // The bar writes white on its ground: readable in every palette.
    auto readable = [](const QColor& ground) {
      return ground.isValid() && PosMau::tuongPhan(QColor(Qt::white), ground) >= 4.5;
    };
    QuanBan q;
    ManBan m;
    PosScreenThu t = m.thu();
    q.lang();
    ghi_dia::xoaHet();
    const QString full = QStringLiteral("The disk of this terminal is full.");
    // Another store file of this terminal, which still finds the room its writes need.
    const QString khacTep = QFileInfo(q.file).absolutePath() + QStringLiteral("/khac.sqlite");
    sqlite_day::datConCho(khacTep.toStdString());
    std::shared_ptr<AppDb> khac = AppDb::overFile(khacTep);
    awaitTask(khac->getSetting("-"));
    const auto dongKhac = qScopeGuard([&khac] { awaitTask(khac->close()); });
    {
      const DiaDaySqlite day;
      t.capNhat([&] {
        t.banHienTai() = 1;
        t.cac().cua(1).lines << dong("a", 1);
      });
      QTRY_VERIFY2(t.tinNhan().startsWith(full), qPrintable(t.tinNhan()));
      QVERIFY(readable(t.mauTin()));
      QVERIFY(q.banTrenDia().isEmpty());
      t.capNhat([&] {
        t.banHienTai() = 2;
        t.cac().cua(2).lines << dong("b", 2);
      });
      QVERIFY(vpTraQuaHop(t, m.win));
      QVERIFY(t.cac().tim(2) == nullptr || t.cac().tim(2)->lines.isEmpty());
      QVERIFY2(t.tinNhan().contains("is kept in the backup log, but the disk is full"), qPrintable(t.tinNhan()));
      // The journal took its line, the database still takes none: still told as full.
      QVERIFY(ghi_dia::tinhTrang() && ghi_dia::tinhTrang()->hetCho);
      // A write of the store's data that found room does not make the disk free: table 1
      // still waits, the screen's try to write it is refused and the bar says the disk is
      // full again, never that there is room.
      QSignalSpy told(&ghi_dia::tin(), &ghi_dia::Tin::doi);
      awaitTask(khac->setSetting("k", "v"));
      QTRY_VERIFY(told.count() > 0);  // the database takes writes again
      bool room = false;
      QTRY_VERIFY2((room = room || t.tinNhan().startsWith("There is room"), t.tinNhan().startsWith(full)),
                   qPrintable(t.tinNhan()));
      QVERIFY(!room);
      QVERIFY(q.banTrenDia().isEmpty());
      awaitTask(t.nhipDaySau());  // still full: nothing reaches the disk
      QVERIFY(q.banTrenDia().isEmpty());
    }
    // The tick (the one the state's change started may still run: it is asked again until done).
    QTRY_COMPARE((awaitTask(t.nhipDaySau()), q.banTrenDia()), QStringList{"1"});
    QTRY_COMPARE(dbt::num(q.file, "SELECT COUNT(*) FROM sync_queue WHERE sync_type = 'invoice'"), 1);  // queued by its own task
    QTRY_COMPARE(t.tinNhan(), QString("There is room on the disk again: everything waiting was saved."));
    QVERIFY(readable(t.mauTin()));
  }

  // Every refused write brings the red bar back when a message of the cashier's work took its
  // place; a full disk that takes a write now and then is not said to take writes again until it
  // refused none for a while.
  void everyRefusalToldAndRoomOnlyOnceQuiet() {
    PosScreenThu::macDinh().yenDia = 1'500;
    const auto back = qScopeGuard([] { PosScreenThu::macDinh().yenDia = 300; });
    QuanBan q;
    ManBan m;
    PosScreenThu t = m.thu();
    q.lang();
    ghi_dia::xoaHet();
    const QString full = QStringLiteral("The disk of this terminal is full.");
    {
      const DiaDaySqlite day;
      t.capNhat([&] {
        t.banHienTai() = 1;
        t.cac().cua(1).lines << dong("a", 1);
      });
      QTRY_VERIFY2(t.tinNhan().startsWith(full), qPrintable(t.tinNhan()));
      t.snack(QStringLiteral("Table 3 opened"));
      QCOMPARE(t.tinNhan(), QString("Table 3 opened"));
      // The next write the disk refuses.
      t.capNhat([&] { t.cac().cua(1).lines << dong("b", 1); });
      QTRY_VERIFY2(t.tinNhan().startsWith(full), qPrintable(t.tinNhan()));
    }
    // Room again: the tick writes what waited, but a refusal came a moment ago.
    QTRY_COMPARE((awaitTask(t.nhipDaySau()), q.banTrenDia()), QStringList{"1"});
    QVERIFY(!ghi_dia::tinhTrang());
    QVERIFY2(!t.tinNhan().startsWith("There is room"), qPrintable(t.tinNhan()));
    QTRY_COMPARE_WITH_TIMEOUT(t.tinNhan(), QString("There is room on the disk again: everything waiting was saved."), 10'000);
  }

  // A file beside the store's data that is not written is said in its own words after what still
  // works: a folder that cannot be written says sales are still saved unless the store's data
  // fails too. Each line tells its own source's error: the data's line never the file's, whichever
  // name comes last and whichever was refused last.
  void filesBesideTheDataSaidInTheirWords_data() {
    QTest::addColumn<QString>("nguon");
    QTest::addColumn<QString>("duLieu");
    QTest::addColumn<bool>("hetCho");
    QTest::addColumn<QString>("line");
    const QString phien = "This sign-in is not kept on this terminal: after a restart, sign in online again.";
    const QString may = "The key of this terminal is not saved yet: if the program closes before it is, this computer signs in as a new terminal.";
    const QString caiDat = "A setting changed on this terminal was not saved: it holds until the program closes.";
    const QString nhatKy = "The log of this terminal is not written: its lines wait until it can be.";
    QTest::newRow("sign-in key file") << "phien" << "csdl" << false << phien;
    QTest::newRow("device key, full disk") << "ma_thiet_bi" << "csdl" << true << may;
    QTest::newRow("preferences") << "cai_dat" << "csdl" << false << caiDat;
    QTest::newRow("log folder") << "nhat_ky" << "csdl" << false << nhatKy;
    QTest::newRow("device key and database") << "ma_thiet_bi" << "csdl" << false << may;
    QTest::newRow("preferences and pictures") << "cai_dat" << "anh_mon" << false << caiDat;
    QTest::newRow("log folder and bill journal") << "nhat_ky" << "so_den" << false << nhatKy;
    QTest::newRow("sign-in key file and table file") << "phien" << "kho_ban" << false << phien;
  }
  void filesBesideTheDataSaidInTheirWords() {
    QFETCH(QString, nguon);
    QFETCH(QString, duLieu);
    QFETCH(bool, hetCho);
    QFETCH(QString, line);
    QuanBan q;
    ManBan m;
    PosScreenThu t = m.thu();
    q.lang();
    ghi_dia::xoaHet();
    const auto clean = qScopeGuard([] { ghi_dia::xoaHet(); });
    const QByteArray n = nguon.toLatin1();
    const QByteArray d = duLieu.toLatin1();
    ghi_dia::baoLoi(n.constData(), hetCho, QStringLiteral("cannot write x"));
    const QString first = hetCho ? QStringLiteral("The disk of this terminal is full. Orders")
                                 : QStringLiteral("This terminal cannot write some of its files (cannot write x). Sales are still saved. Call support.");
    QTRY_VERIFY2(t.tinNhan().startsWith(first), qPrintable(t.tinNhan()));
    QVERIFY2(t.tinNhan().endsWith("\n" + line), qPrintable(t.tinNhan()));
    // The store's data failing too: its words come first, with its own error.
    ghi_dia::baoLoi(d.constData(), hetCho, QStringLiteral("db refused"));
    const QString data = hetCho ? first : QStringLiteral("This terminal cannot write its data folder (db refused). Orders");
    QTRY_VERIFY2(t.tinNhan().startsWith(data), qPrintable(t.tinNhan()));
    QVERIFY(t.tinNhan().endsWith("\n" + line));
    // The file refused again, in other words: the data's line keeps the data's (the bar is
    // composed anew at the refusal, before the spy hears of it).
    QSignalSpy refused(&ghi_dia::tin(), &ghi_dia::Tin::tuChoi);
    ghi_dia::baoLoi(n.constData(), hetCho, QStringLiteral("cannot write y"));
    QTRY_COMPARE(refused.count(), 1);
    QVERIFY2(t.tinNhan().startsWith(data) && t.tinNhan().endsWith("\n" + line), qPrintable(t.tinNhan()));
  }

  void tearDownSavesWhatWasPending() {
    QuanBan q;
    {
      ManBan m;
      PosScreenThu t = m.thu();
      q.lang();
      t.capNhat([&] {
        t.banHienTai() = 5;
        t.cac().cua(5).lines << dong("c", 2);
      });
      t.capNhat([&] { t.banHienTai() = 6; });
      m.screen->roiKhoi();  // before the debounce ends
      QVERIFY(!t.timerLuu());
    }
    q.lang();
    QCOMPARE(q.banTrenDia(), QStringList{"5"});
  }

  void restoreAtSetUpKeepsAnUnreadableRow() {
    QuanBan q;
    awaitTask(q.db->luuBan(4, R"({"code":"DH.260916.5.2.00042","openedAt":null,"lines":[)"
                              R"({"productId":"p","variationId":"v","name":"Tea","price":2,"qty":3,"kitchenSent":true}]})"));
    awaitTask(q.db->luuBan(7, R"({"code":"x","lines":"not a list"})"));
    ManBan m;
    PosScreenThu t = m.thu();
    QTRY_VERIFY(t.cac().tim(4));
    const DonBan& d = *t.cac().tim(4);
    QCOMPARE(d.lines.size(), 1);
    QCOMPARE(d.lines[0].sentQty, 3);
    QVERIFY(d.openedAt);  // the row's time of last write
    QVERIFY(!t.cac().tim(7));
    QTRY_COMPARE(t.tinNhan(), QString("1 open table restored"));
    // The counter follows the restored code; the next code of today ends in 00043.
    QCOMPARE(t.cac().soDonMax, 42);
    awaitTask(t.moBanMoi(9));
    QVERIFY(t.cac().tim(9)->code->endsWith(".00043"));
    // Saving table 7 while it holds nothing keeps the unreadable row.
    awaitTask(t.luuBan(7));
    QTRY_COMPARE(q.banTrenDia(), (QStringList{"4", "7", "9"}));
  }

  void syncSetupStoresTheChoice() {
    QuanBan q;
    awaitTask(q.db->setSetting("sync_interval", "45"));
    ManBan m;
    PosScreenThu t = m.thu();
    q.lang();
    QTRY_COMPARE(t.timerDay()->interval(), 45'000);
    auto job = t.caiDongBo();
    QWidget* box = nullptr;
    QTRY_VERIFY((box = m.win.findChild<QWidget*>("caiDongBo")));
    // 45 is no choice of the dialog: 20 is selected, and OK without a change stores 20.
    mo_nhanh::dong(box, QVariant(true));
    awaitTask(std::move(job));
    QCOMPARE(awaitTask(q.db->getSetting("sync_interval")), std::optional<QString>("20"));
    QCOMPARE(t.timerDay()->interval(), 20'000);
    QCOMPARE(t.tinNhan(), QString("Saved."));
    // Another choice, then OK.
    job = t.caiDongBo();
    QTRY_VERIFY((box = m.win.findChild<QWidget*>("caiDongBo")));
    QTest::mouseClick(box->findChild<NutBam*>("chon120"), Qt::LeftButton);
    mo_nhanh::dong(box, QVariant(true));
    awaitTask(std::move(job));
    QCOMPARE(awaitTask(q.db->getSetting("sync_interval")), std::optional<QString>("120"));
    QCOMPARE(t.timerDay()->interval(), 120'000);
    // Cancel changes nothing.
    job = t.caiDongBo();
    QTRY_VERIFY((box = m.win.findChild<QWidget*>("caiDongBo")));
    QTest::mouseClick(box->findChild<NutBam*>("chon10"), Qt::LeftButton);
    mo_nhanh::dong(box, QVariant(false));
    awaitTask(std::move(job));
    QCOMPARE(awaitTask(q.db->getSetting("sync_interval")), std::optional<QString>("120"));
  }

  void statisticsShowsWhatIsPending() {
    QuanBan q;
    // Two sales in the store's backup journal.
    {
      SoDen den(app_db::thuMucDuLieu() + '/' + SoDen::tenTep(3, 5));
      QVERIFY(den.ghiDong(den.bayGio(), "HD-1", "u-1", R"({"n":1})"));
      QVERIFY(den.ghiDong(den.bayGio(), "HD-2", "u-2", R"({"n":2})"));
    }
    ManBan m;
    PosScreenThu t = m.thu();
    q.lang();
    t.cac().cua(1).lines << dong("a", 1);
    t.cac().cua(2).openedAt = QDateTime::currentDateTime();  // open, but no line: not counted
    t.cac().themChuaDay(1);
    const QList<DongTrangThai> rows = awaitTask(t.soLieuDongBo());
    QCOMPARE(rows.size(), 9);  // no store-LAN row without a table sync
    QCOMPARE(rows[3], (DongTrangThai{"Tables not synchronized", "1", true}));
    QCOMPARE(rows[5], (DongTrangThai{"Open tables", "1", false}));
    QCOMPARE(rows[6], (DongTrangThai{"Invoices in the backup log", "2", false}));
    QCOMPARE(rows[8].giaTri, QString("\u2014"));  // no upload yet
    auto job = t.statistics();
    QWidget* box = nullptr;
    QTRY_VERIFY((box = m.win.findChild<QWidget*>("thongKe")));
    QStringList values;
    for (Text* v : box->findChildren<Text*>("giaTri")) values << v->text();
    QCOMPARE(values.size(), 9);
    QCOMPARE(values[0], QString("6.2.125"));
    lopTren(&m.win)->dong();
    awaitTask(std::move(job));
  }

  // With a store-LAN table sync whose server is gone, the table pushed waits for the store
  // server: the status view and "Synchronize everything" show it with the sync's reason.
  void statisticsAndSyncShowTheStoreServerBacklog() {
    QuanBan q;
    ManBan m;
    PosScreenThu t = m.thu();
    q.lang();
    QVERIFY(t.noiLan());
    t.noiLan()->taoDongBo(std::make_shared<CongMat>());
    t.cac().cua(4).lines << dong("a", 1);
    t.noiLan()->day(4);
    QTRY_COMPARE(t.noiLan()->soChuaLen(), 1);
    const QList<DongTrangThai> rows = awaitTask(t.soLieuDongBo());
    QVERIFY(rows.contains(DongTrangThai{"Not on the store server", "1", true}));
    auto job = t.syncNow();
    QWidget* box = nullptr;
    QTRY_VERIFY((box = m.win.findChild<QWidget*>("ketQuaDongBo")));
    QCOMPARE(box->findChild<Text*>("tieuDe")->text(), QString("Not everything is synchronized"));
    QStringList shown;
    for (Text* x : box->findChildren<Text*>()) shown << x->text();
    QVERIFY2(shown.contains("Waiting for the store server (LAN)"), qPrintable(shown.join(" | ")));
    QVERIFY(shown.contains("store server gone"));
    lopTren(&m.win)->dong();
    awaitTask(std::move(job));
  }

  void syncNowWithoutBackEnd() {
    QuanBan q;
    ManBan m;
    PosScreenThu t = m.thu();
    q.lang();
    auto job = t.syncNow();
    QWidget* box = nullptr;
    QTRY_VERIFY((box = m.win.findChild<QWidget*>("ketQuaDongBo")));
    QVERIFY(!m.win.findChild<QWidget*>("dangDongBo"));  // the progress went first
    QCOMPARE(box->findChild<Text*>("tieuDe")->text(), QString("Synchronized"));
    lopTren(&m.win)->dong();
    awaitTask(std::move(job));
  }

  // A sale the back end refused shows on the bottom bar, with its reason, until it is resolved;
  // a sale that only waits for the network does not.
  void refusedSaleOnTheBottomBar() {
    QuanBan q;
    ManBan m;
    PosScreenThu t = m.thu();
    q.lang();
    awaitTask(q.db->enqueue("u1", "invoice", "{}", 77));
    awaitTask(q.db->enqueue("u2", "invoice", "{}", 77));
    awaitTask(q.db->ghiKetQua("u2", false, QStringLiteral("error: timeout")));
    awaitTask(t.capNhatChuaLen());
    NutBam* chip = m.win.findChild<NutBam*>("hoaDonTuChoi");
    QVERIFY(chip);
    QVERIFY(!chip->isVisible());
    awaitTask(q.db->ghiKetQua("u1", false, QStringLiteral("location_forbidden: unknown location"), true));
    awaitTask(t.capNhatChuaLen());
    QVERIFY(chip->isVisible());
    QVERIFY(chip->findChild<Text*>()->text().contains(QStringLiteral("1 sale(s) refused")));
    QVERIFY(chip->toolTip().contains(QStringLiteral("not allowed to sell at that branch")));
    awaitTask(q.db->ghiKetQua("u1", true, std::nullopt));
    awaitTask(t.capNhatChuaLen());
    QVERIFY(!chip->isVisible());
  }

  // The progress can always be closed; the sync goes on behind it and its result still comes.
  void syncProgressCanBeClosed() {
    QuanBan q;
    ManBan m;
    PosScreenThu t = m.thu();
    q.lang();
    auto job = t.syncNow();
    QWidget* progress = m.win.findChild<QWidget*>("dangDongBo");
    QVERIFY(progress);
    NutBam* close = progress->findChild<NutBam*>("dongDongBo");
    QVERIFY(close);
    QTest::mouseClick(close, Qt::LeftButton);
    QTRY_VERIFY(!m.win.findChild<QWidget*>("dangDongBo"));
    QTRY_VERIFY(m.win.findChild<QWidget*>("ketQuaDongBo"));
    lopTren(&m.win)->dong();
    awaitTask(std::move(job));
  }

  void settingsMenuEntries() {
    QuanBan q;
    awaitTask(q.session->luuQuyen({QStringLiteral("statistics")}));
    ManBan m;
    PosScreenThu t = m.thu();
    q.lang();
    // "sync" is not among the permissions: refused with the dialog, nothing run.
    auto job = t.onSetting("sync");
    QTRY_VERIFY(m.win.findChild<QWidget*>("hopThongTin"));
    QVERIFY(!m.win.findChild<QWidget*>("dangDongBo"));
    lopTren(&m.win)->dong();
    awaitTask(std::move(job));
  }
};
VP_TEST(PosScreenBanTest)

#include "pos_screen_ban_test.moc"
