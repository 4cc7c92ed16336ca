// The sales screen's kitchen ticket when its session ends while the ticket prints, as the program
// runs it: the application shell (the sales screen while signed in, the sign-in page else), the
// program's back-end client (a 401 ends the session), sign-ins against the devserver over each
// store's own file, and a slow fake kitchen printer on 127.0.0.1. The ticket of a table that is
// not on screen prints once; its own store's next screen finds its lines sent and prints nothing
// again (a press there waits for the print still in hand), another store sees nothing of it, and
// its audit record names its table, its order code and the cashier who printed it.
#include <QApplication>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include "api/api_client.h"
#include "api/pos_api.h"
#include "await_task.h"
#include "base/chay_nen.h"
#include "base/notifier.h"
#include "db/app_db.h"
#include "db_fixture.h"
#include "kitchen/bep_ban.h"
#include "may_in_gia.h"
#include "pos_app.h"
#include "pos_screen_thu.h"
#include "print/printer_config.h"
#include "hotel/folio.h"
#include "hotel/viec_ghi_phong.h"
#include "i18n/ngon_ngu.h"
#include "khong_cat.h"
#include "nen_thu.h"
#include "order/don_tu_xa.h"
#include "order/man_hinh_ban.h"
#include "screens/hotel/folio_phong.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/pos_screen_state.h"
#include "screens/sign_in/man_hinh_khoa.h"
#include "screens_fixture.h"
#include "services/toan_cuc.h"
#include "test_registry.h"
#include "theo_toc_do.h"
#include "vo_ung_dung_dev_test.h"

class PosScreenPhienTest : public VoUngDungDevTest {
  Q_OBJECT
  std::unique_ptr<MayInGia> bep;

  static QString tenQuan(qint64 cuaHang) {
    return cuaHang == 1   ? QStringLiteral("Q001 Riverside Café")
           : cuaHang == 2 ? QStringLiteral("Q002 Old Quarter Bistro")
                          : QStringLiteral("Q003 Harbour Hotel");
  }
  qint64 quanDau = 1;  // the store of the first sign-in, whose file is the fixture's
  QString tepQuan(qint64 cuaHang) const {
    return cuaHang == quanDau ? q->dir.filePath("store.sqlite") : q->dir.filePath(QString("store%1.sqlite").arg(cuaHang));
  }
  int phieu() const { return int(bep->dong().count(QStringLiteral("[cut]"))); }

  // The first sign-in, the kitchen printer of the store, and the shell showing the sales screen
  // (truoc: what else the store's file holds, written before).
  bool batDau(const char* user, qint64 cuaHang = 1, const std::function<void()>& truoc = {}) {
    TuyChon tc;
    tc.user = user;
    tc.viTri = cuaHang;
    tc.cuaHang = cuaHang;
    tc.tenQuan = tenQuan(cuaHang);
    chuanBi(tc);
    quanDau = cuaHang;
    bep = std::make_unique<MayInGia>();
    bep->noiDanhTinh();
    bep->docCham = 4;  // set before it listens: the ticket's bytes wait on the terminal's side
    if (!bep->batDau()) return false;
    awaitTask(PrinterConfig::saveKitchen(q->db, {KitchenPrinter{"Hot", "127.0.0.1", bep->port(), {"Food"}, true}}));
    // The program's client: a 401 locks the session and rebuilds.
    datClient([this] {
      if (!q || !q->session->daDangNhap()) return;
      q->session->khoaMay();
      PosApp::ketThucPhien();
    });
    if (truoc) truoc();
    return chayVo([this](QWidget* parent) -> QWidget* {
      if (q && q->session->daDangNhap()) return new PosScreen(parent);
      auto* page = new QWidget(parent);
      page->setObjectName("trangDangNhap");
      return page;
    });
  }

  // The sign-in page's work: the devserver's sign-in, the session saved, the store's own file
  // opened (the one before closed after), its upload service, and the shell rebuilt.
  bool dangNhap(const char* user, qint64 cuaHang) {
    const Json s = khach->dangNhap(user, cuaHang);
    const qint64 viTri = s["device"]["location_id"].get<qint64>();
    awaitTask(q->session->save(1, cuaHang, viTri, 1, tenQuan(cuaHang), khach->token, s["user"]["id"].get<qint64>()));
    QStringList roles, perms;
    for (const Json& r : s["roles"]) roles << QString::fromStdString(r.get<std::string>());
    for (const Json& r : s["permissions"]) perms << QString::fromStdString(r.get<std::string>());
    awaitTask(q->session->luuQuyen(perms, roles));
    awaitTask(q->session->luuTenNhanVien(QString::fromStdString(s["user"]["name"].get<std::string>())));
    const std::shared_ptr<AppDb> cu = q->db;
    q->file = tepQuan(cuaHang);
    q->viTri = viTri;
    q->db = AppDb::overFile(q->file);
    q->sync = std::make_shared<SyncService>(*api, q->db, *q->session, nullptr);
    app::setDb(q->db);
    app::datSync(q->sync);
    awaitTask(cu->close());
    return vaoLai();
  }

  // "Lock the till", then "Sign in as another user" on the lock page: the session ends.
  bool dangXuat() {
    PosScreen* truoc = manHinh();
    PosScreenThu t(truoc);
    app::chayNen(t.khoaMay());
    ManHinhKhoa* lock = nullptr;
    if (!QTest::qWaitFor([&] { return (lock = truoc->findChild<ManHinhKhoa*>()) != nullptr; })) return false;
    QPushButton* khac = lock->findChild<QPushButton*>("nutKhacNguoi");
    if (!khac) return false;
    khac->click();
    return QTest::qWaitFor([&] { return root->screen() != truoc && !manHinh(); });
  }

  QStringList banGhiBep(const QString& file) const {
    return dbt::rows(file,
                     "SELECT COALESCE(json_extract(payload, '$.table_name'), '-') || ',' || "
                     "COALESCE(json_extract(payload, '$.order_code'), '-') || ',' || "
                     "COALESCE(json_extract(payload, '$.user_name'), '-') || ',' || location_id FROM sync_queue "
                     "WHERE json_extract(payload, '$.action') = 'print_kitchen'");
  }
  mo_nhanh::LopHop* tren() { return mo_nhanh::LopHop::tren(win.get()); }
  QString chu(const char* name) {
    Text* t = tren() ? tren()->findChild<Text*>(name) : nullptr;
    return t ? t->text() : QStringLiteral("(none)");
  }
  QString dangIn(const QString& file) const {
    return dbt::str(file, "SELECT COALESCE((SELECT value FROM app_settings WHERE key = 'bep.dang_in'), '')");
  }

 private slots:
  void cleanup() {
    VoUngDungDevTest::cleanup();
    bep.reset();
  }

  // ketThuc: how the session ends while table 5's ticket prints ("" it does not).
  void aKitchenTicketPrintingWhenTheSessionEndsPrintsOnceInItsStore_data() {
    QTest::addColumn<QString>("ketThuc");
    QTest::addColumn<QByteArray>("nguoiSau");  // who signs in next (to the first store)
    QTest::newRow("screen stays") << "" << QByteArray();
    QTest::newRow("sign-out, same cashier") << "out" << QByteArray("cashier");
    QTest::newRow("sign-in as another user") << "out" << QByteArray("pos1");
    QTest::newRow("store switch and back") << "store" << QByteArray("manager");
    QTest::newRow("refused token") << "401" << QByteArray("cashier");
  }
  void aKitchenTicketPrintingWhenTheSessionEndsPrintsOnceInItsStore() {
    QFETCH(QString, ketThuc);
    QFETCH(QByteArray, nguoiSau);
    const char* nguoi = ketThuc == "store" ? "manager" : "cashier";
    QVERIFY(batDau(nguoi));
    const QString tenNguoi = QString::fromStdString(q->dangNhap["user"]["name"].get<std::string>());
    const QString tepA = q->file;
    const qint64 viTriA = q->viTri;
    PosScreenThu t(manHinh());
    awaitTask(t.moBanMoi(5, 2));
    t.capNhat([&] { t.cac().cua(5).lines = {CartLine("1", "", "Soup", 8, 2.0, {.category = "Food", .uid = "soup-5"})}; });
    const QString ma = t.cac().tim(5)->code.value_or(QString());
    QVERIFY(!ma.isEmpty());
    t.chonBan(1);  // the cashier is on another table
    QTRY_COMPARE(t.banHienTai(), 1);
    const NenThu<> in(t.printKitchen(5));
    QTRY_VERIFY(!bep->duLieu().isEmpty());
    QVERIFY(dangIn(tepA).contains("\"uids\""));
    if (ketThuc == "out") {
      QVERIFY(dangXuat());
    } else if (ketThuc == "store") {
      // The manager picks the other store: nothing of the ticket reaches its file.
      QVERIFY(dangXuat());
      QVERIFY(dangNhap("manager", 2));
      QVERIFY(!dangIn(tepA).contains("\"xong\":true"));  // still printing
      bep->docCham = 512;
      QTRY_VERIFY_WITH_TIMEOUT(in.xong(), 30'000);
      QTRY_VERIFY(dangIn(tepA).contains("\"xong\":true"));
      PosScreenThu b(manHinh());
      QVERIFY(!b.cac().tim(5));
      QCOMPARE(dangIn(q->file), QString());
      QVERIFY(banGhiBep(q->file).isEmpty());
      QVERIFY(dangXuat());
    } else if (ketThuc == "401") {
      // Any call of the screen's session refused: the sign-in page comes back at once.
      QVERIFY(hetPhien());
    }
    if (!nguoiSau.isEmpty()) {
      QVERIFY(dangNhap(nguoiSau.constData(), 1));
      QCOMPARE(q->file, tepA);
      if (ketThuc != "store") {
        // A press of the table on the new screen while the old one's print is in hand waits for
        // it, then finds nothing new.
        QVERIFY(!in.xong());
        PosScreenThu t2(manHinh());
        QTRY_VERIFY(t2.cac().tim(5));
        QCOMPARE(t2.cac().tim(5)->lines[0].sentQty, 0);
        const NenThu<> in2(t2.printKitchen(5));
        bep->docCham = 512;
        QTRY_VERIFY_WITH_TIMEOUT(in.xong() && in2.xong(), 30'000);
        QCOMPARE(t2.tinNhan(), QString("Nothing new for the kitchen"));
      }
    } else {
      bep->docCham = 512;
    }
    QTRY_VERIFY_WITH_TIMEOUT(in.xong(), 30'000);
    PosScreenThu t2(manHinh());
    QTRY_VERIFY(t2.cac().tim(5) && t2.cac().tim(5)->lines[0].sentQty == 8);
    QTRY_COMPARE(dangIn(tepA), QString("[]"));
    QVERIFY(t2.bep() && !t2.bep()->bepKhongRo(5) && t2.bep()->monBepLoi(5).isEmpty());
    awaitTask(t2.printKitchen(5));
    QCOMPARE(phieu(), 1);
    // Its record names table 5 and its order code, not the table on screen, under the cashier
    // and store that printed it.
    QTRY_COMPARE(banGhiBep(tepA), QStringList{QString("Table 5,%1,%2,%3").arg(ma, tenNguoi).arg(viTriA)});
    if (ketThuc.isEmpty()) return;
    // The screen after that prints nothing either.
    QVERIFY(dangXuat());
    QVERIFY(dangNhap("cashier", 1));
    PosScreenThu t3(manHinh());
    QTRY_VERIFY(t3.cac().tim(5));
    QCOMPARE(t3.cac().tim(5)->lines[0].sentQty, 8);
    awaitTask(t3.printKitchen(5));
    QCOMPARE(phieu(), 1);
  }

  // A folio payment (or a discount) of room 101 on its way when the front desk signs out,
  // switches store or has its token refused: its end is kept in the hotel's file, the other store
  // is told nothing, and the hotel's next sign-in tells it once and its bill shows it once.
  void aFolioWriteAtASessionEndIsToldOnceAtTheHotelsNextSignIn_data() {
    QTest::addColumn<QString>("viec");     // "payment" or "discount"
    QTest::addColumn<QString>("loi");      // what befalls the write
    QTest::addColumn<QString>("ketThuc");  // "store": a switch to the café; "out": a sign-out; "401": refused token
    QTest::addColumn<QString>("dong");     // the line told at the hotel's next sign-in
    QTest::addColumn<int>("lan");          // the writes recorded
    QTest::newRow("answered after the switch") << "payment" << "slow" << "store" << "• Saved: " << 1;
    QTest::newRow("answer lost, repeat refused as a session") << "payment" << "lost+403" << "store" << "• Saved: " << 1;
    QTest::newRow("refused after the switch") << "payment" << "409" << "store" << "• Not saved: " << 0;
    QTest::newRow("refused token") << "payment" << "401" << "401" << "• Not saved: " << 0;
    QTest::newRow("answered after a sign-out, on the next screen") << "payment" << "slow" << "out" << "• Saved: " << 1;
    QTest::newRow("discount answered after the switch") << "discount" << "slow" << "store" << "• Saved: " << 1;
    QTest::newRow("discount lost, repeat refused as a session") << "discount" << "lost+403" << "store" << "• Saved: " << 1;
  }
  void aFolioWriteAtASessionEndIsToldOnceAtTheHotelsNextSignIn() {
    QFETCH(QString, viec);
    QFETCH(QString, loi);
    QFETCH(QString, ketThuc);
    QFETCH(QString, dong);
    QFETCH(int, lan);
    NhoFolio::xoa();
    FolioPhong::quenMaGhi();
    QVERIFY(batDau("manager", 3));
    const QString tepKs = q->file;
    const bool tra = viec == "payment";
    const std::string url = tra ? "/api/v1/hotel/stays/501/payment" : "/api/v1/hotel/stays/501/charge";
    const QString moTa = tra ? "the payment of 70,000 (Cash) for room 101" : "the discount of 10,000 for room 101";
    // What the bill shows of the write: paid, or the discounts (negative).
    auto soCua = [tra](const Folio& f) { return tra ? f.daThu : f.tongGiam(); };
    const double buoc = tra ? 70000 : -10000;
    auto daThu = [&] { return soCua(Folio::tuJson(awaitTask(khach->api.layPhong({"stays", "501"})))); };
    auto ghiKs = [&] { return dbt::str(tepKs, "SELECT COALESCE((SELECT value FROM app_settings WHERE key = 'ks.ghi'), '')"); };
    const double truoc = daThu();
    PosScreenThu t(manHinh());
    QTRY_VERIFY(t.dsPhongDangO() && t.dsPhongDangO()->hotel);
    t.moTab(man_hinh_ban::kKhachSan);
    t.capNhat([&] { t.stayCanMo() = 501; });
    HopFolio* panel = nullptr;
    QTRY_VERIFY((panel = win->findChild<HopFolio*>("hopFolio")) && panel->trangThai().daTai());
    FolioPhong& p = panel->trangThai();
    QVERIFY(p.folio()->quanLy);
    p.hop.thuTien = [](QList<PhuongThuc>, std::optional<double>) -> QCoro::Task<std::optional<Json>> {
      co_return Json{{"amount", 70000.0}, {"method", "cash"}, {"note", ""}};
    };
    p.hop.giamGia = [](Folio) -> QCoro::Task<std::optional<Json>> {
      co_return Json{{"type", "giam_gia"}, {"desc", "Regular"}, {"qty", 1}, {"price", 10000}};
    };
    // The answer comes after the session ended; the client waits longer than that.
    const int tre = theoTocDo(2500);
    client->receiveTimeoutMs = theoTocDo(5000);
    if (loi == "slow") dev->slow(url, tre, 1);
    if (loi == "lost+403") {
      dev->fault({{"path", url}, {"mode", "lost"}, {"times", 1}});
      dev->reply(url, 403, Json{{"success", false}, {"error", "NOT_A_HOTEL"}, {"message", "This store is not a hotel."}}, 1);
    }
    if (loi == "409")
      dev->fault({{"path", url}, {"mode", "reply"}, {"status", 409}, {"delay_ms", tre}, {"times", 1},
                  {"body", {{"success", false}, {"error", "STAY_NOT_IN_HOUSE"}, {"message", "This stay has already checked out."}}}});
    if (loi == "401") dev->reply(url, 401, Json{{"success", false}, {"error", "UNAUTHENTICATED"}, {"message", "Token expired."}}, 1);
    PosScreen* truocMh = manHinh();
    app::chayNen(tra ? p.thuTien() : p.giamGia());
    QTRY_VERIFY(!dev->postedTo(url).isEmpty());
    if (ketThuc == "store") {
      QVERIFY(dangXuat());
      QVERIFY(dangNhap("manager", 1));
      // Still on its way under the café's session (a lost one's repeat may have been refused).
      if (loi == "slow" || loi == "409") QVERIFY2(ghiKs().contains("\"ket\":\"cho\""), qPrintable(ghiKs()));
      // The café is told nothing of it; the hotel's file keeps its end.
      QTRY_VERIFY_WITH_TIMEOUT(!ghiKs().contains("\"ket\":\"cho\"") || loi == "lost+403", theoTocDo(10'000));
      if (loi == "lost+403") QTRY_COMPARE_WITH_TIMEOUT(dev->postedTo(url).size(), 2, theoTocDo(10'000));
      QVERIFY(!tren());
      QCOMPARE(dbt::str(q->file, "SELECT COALESCE((SELECT value FROM app_settings WHERE key = 'ks.ghi'), '')"), QString());
      QVERIFY(dangXuat());
    } else if (ketThuc == "out") {
      QVERIFY(dangXuat());
      QVERIFY2(ghiKs().contains("\"ket\":\"cho\""), qPrintable(ghiKs()));
    } else {
      // The refused token ends the session at once: the sign-in page.
      QTRY_VERIFY(root->screen() != truocMh && !manHinh());
    }
    // The hotel's next sign-in (after a sign-out, before the answer came: told when it comes).
    QVERIFY(dangNhap("manager", 3));
    QTRY_COMPARE_WITH_TIMEOUT(chu("tieuDe"), QString("Earlier front desk changes"), theoTocDo(10'000));
    const QString text = chu("noiDung");
    QVERIFY2(text.startsWith("These front desk changes were sent before the last sign-out or change of store:"), qPrintable(text));
    QVERIFY2(text.contains(dong + moTa), qPrintable(text));
    QCOMPARE(text.count("\n"), 1);
    tren()->dong();
    QTRY_COMPARE(ghiKs(), QString("[]"));
    QCOMPARE(daThu(), truoc + lan * buoc);
    // The room's bill on this screen shows it once.
    PosScreenThu t2(manHinh());
    QTRY_VERIFY(t2.dsPhongDangO() && t2.dsPhongDangO()->hotel);
    t2.moTab(man_hinh_ban::kKhachSan);
    t2.capNhat([&] { t2.stayCanMo() = 501; });
    QTRY_VERIFY((panel = win->findChild<HopFolio*>("hopFolio")) && panel->trangThai().daTai() && panel->trangThai().folio());
    QCOMPARE(soCua(*panel->trangThai().folio()), truoc + lan * buoc);
    // Told once: the sign-in after that says nothing.
    QVERIFY(dangXuat());
    QVERIFY(dangNhap("manager", 3));
    PosScreenThu t3(manHinh());
    QTRY_VERIFY(t3.dsPhongDangO() && t3.dsPhongDangO()->hotel);
    QVERIFY(!tren());
    QCOMPARE(dev->postedTo(url).size(), loi == "lost+403" ? 3 : 1);
  }

  // The words of earlier front desk changes at a start (a run that stopped left a payment saved,
  // a discount refused and a move still open): whole in every palette and both languages.
  void theWordsOfEarlierFrontDeskChangesFit_data() {
    QTest::addColumn<QString>("palette");
    QTest::addColumn<QString>("lang");
    for (const char* p : {"toi", "sang", "thanchi"})
      for (const char* l : {"en", "vi"}) QTest::newRow(qPrintable(QString("%1-%2").arg(p, l))) << p << l;
  }
  void theWordsOfEarlierFrontDeskChangesFit() {
    QFETCH(QString, palette);
    QFETCH(QString, lang);
    PosMau::datTheoMa(palette);
    qApp->setPalette(PosApp::buildPalette());
    qApp->setStyleSheet(PosApp::buildStyleSheet());
    const auto bo = qScopeGuard([this] {
      qApp->setStyleSheet(QString());
      PosMau::dat(BoMau::toi());
      if (q) awaitTask(NgonNgu::doi("en", *q->prefs));
    });
    const std::string move = "/api/v1/hotel/stays/501/move";
    dev->hang(move);
    QVERIFY(batDau("manager", 3, [this, lang] {
      client->receiveTimeoutMs = 200;
      awaitTask(NgonNgu::doi(lang, *q->prefs));
      QList<ViecGhiPhong::Viec> ds(3);
      ds[0].req = "pay-1";
      ds[0].duong = QStringList{"stays", "501", "payment"};
      ds[0].than = Json{{"req_id", "pay-1"}, {"amount", 70000}, {"method", "cash"}, {"note", ""}};
      ds[0].moTa = {"the payment of {0} ({1}) for room {2}", {"70,000.00", "Cash", "101"}};
      ds[0].ket = ViecGhiPhong::Ket::xong;
      ds[1].req = "disc-1";
      ds[1].duong = QStringList{"stays", "501", "charge"};
      ds[1].than = Json{{"req_id", "disc-1"}};
      ds[1].moTa = {"the discount of {0} for room {1}", {"15,000.00", "101"}};
      ds[1].ket = ViecGhiPhong::Ket::tuChoi;
      ds[1].loi = "This stay has already checked out.";
      ds[2].req = "move-1";
      ds[2].duong = QStringList{"stays", "501", "move"};
      ds[2].than = Json{{"req_id", "move-1"}, {"room_id", 5}, {"reason", ""}};
      ds[2].moTa = {"the move from room {0} to room {1}", {"101", "105"}};
      awaitTask(q->db->setSetting(ViecGhiPhong::kKhoa, QString::fromStdString(ViecGhiPhong::goi(ds).dump())));
    }));
    QTRY_COMPARE_WITH_TIMEOUT(chu("tieuDe"), ngon_ngu::tr("Earlier front desk changes"), theoTocDo(10'000));
    QCOMPARE(chu("noiDung").count('\n'), 3);
    QVERIFY2(chu("noiDung").startsWith(ngon_ngu::tr("These front desk changes were sent before the program stopped:")),
             qPrintable(chu("noiDung")));
    mo_nhanh::LopHop* hop = tren();
    QVERIFY(hop);
    QTRY_VERIFY2(vpBiCat(hop).isEmpty(), qPrintable(vpBiCat(hop).join('\n')));
    vpChoYen(hop);
    QVERIFY(win->grab().save(vpThuMucAnh() + "/truoc_do-" + palette + "-" + lang + ".png"));
    hop->dong();
    // The open move stays for the next sign-in; the told ones leave the disk.
    QTRY_VERIFY(!dbt::str(q->file, "SELECT value FROM app_settings WHERE key = 'ks.ghi'").contains("pay-1"));
    QVERIFY(dbt::str(q->file, "SELECT value FROM app_settings WHERE key = 'ks.ghi'").contains("move-1"));
    dev->clearFaults();
  }

  // Table 3's first draft is on its way (held by the back end) when the cashier moves the order
  // to table 8 and the session ends: the next screen of the store waits for that draft before it
  // pushes table 8, so the back end ends with the order at table 8, not back at table 3.
  void aTableMovedWhileItsDraftIsOnItsWayStaysMovedAfterTheSessionEnds_data() {
    QTest::addColumn<QString>("ketThuc");
    QTest::addColumn<QByteArray>("nguoiSau");
    QTest::newRow("sign-out, same cashier") << "out" << QByteArray("cashier");
    QTest::newRow("sign-in as another user") << "out" << QByteArray("pos1");
    QTest::newRow("store switch and back") << "store" << QByteArray("manager");
    QTest::newRow("refused token") << "401" << QByteArray("cashier");
  }
  void aTableMovedWhileItsDraftIsOnItsWayStaysMovedAfterTheSessionEnds() {
    QFETCH(QString, ketThuc);
    QFETCH(QByteArray, nguoiSau);
    QVERIFY(batDau(ketThuc == "store" ? "manager" : "cashier", 1, [this] { awaitTask(q->db->setSetting("lan.vai", "tat")); }));
    PosScreenThu t(manHinh());
    dev->hold(1);
    awaitTask(t.moBanMoi(3, 2));
    t.capNhat([&] { t.cac().cua(3).lines = {CartLine("1", "", "Soup", 2, 2.0, {.category = "Food", .uid = "soup-3"})}; });
    awaitTask(t.luuBan(3));
    QTRY_COMPARE(dev->held().size(), size_t(1));
    const QString uuid = t.cac().tim(3)->uuid.value_or(QString());
    QVERIFY(!uuid.isEmpty());
    const NenThu<> doi(t.changeTable());
    QVERIFY(QTest::qWaitFor([&] { return vpBamTrongHop(win.get(), "ban_8"); }));
    QTRY_VERIFY(doi.xong());
    QVERIFY(t.cac().banCoMo(8) && !t.cac().tim(3));
    if (ketThuc == "out") {
      QVERIFY(dangXuat());
    } else if (ketThuc == "store") {
      QVERIFY(dangXuat());
      QVERIFY(dangNhap("manager", 2));
      PosScreenThu b(manHinh());
      QVERIFY(!b.cac().tim(8));
      QVERIFY(dangXuat());
    } else {
      QVERIFY(hetPhien());
    }
    QVERIFY(dangNhap(nguoiSau.constData(), 1));
    PosScreenThu t2(manHinh());
    QTRY_VERIFY(t2.cac().banCoMo(8));
    QVERIFY(t2.cac().chuaDay.contains(8));
    awaitTask(t2.nhipDaySau());
    QCOMPARE(dev->held().size(), size_t(1));
    QCOMPARE(dev->release(), 1);
    QTRY_VERIFY(t2.banMo().dangDay().isEmpty() && t2.cac().chuaDay.isEmpty());
    const Json mo = awaitTask(khach->api.keoBanDangMo());
    QCOMPARE(mo.size(), size_t(1));
    QCOMPARE(mo[0]["uuid"], Json(uuid.toStdString()));
    QCOMPARE(mo[0].value("table_no", qint64(0)), qint64(8));
  }

  // A provisional bill asked from a staff phone is printing on a slow bill printer when the
  // session ends (a sign-out, a refused token): it prints once, and the phone is told so once,
  // under the session that took the request; the next sign-in to the store owes it nothing.
  void aPhoneProvisionalBillPrintingWhenTheSessionEndsIsAnswered_data() {
    QTest::addColumn<QString>("ketThuc");
    QTest::newRow("sign-out") << "out";
    QTest::newRow("refused token") << "401";
  }
  void aPhoneProvisionalBillPrintingWhenTheSessionEndsIsAnswered() {
    QFETCH(QString, ketThuc);
    MayInGia bill;
    bill.noiDanhTinh();
    bill.docCham = 4;  // set before it listens: the bill's bytes wait on the terminal's side
    QVERIFY(bill.batDau());
    QVERIFY(batDau("cashier", 1, [this, &bill] {
      awaitTask(PrinterConfig::saveBill(q->db, Json{{"ip", "127.0.0.1"}, {"port", bill.port()}}));
    }));
    const QString tokenA = q->session->token().value_or(QString());
    PosScreenThu t(manHinh());
    awaitTask(t.moBanMoi(2, 2));
    t.capNhat([&] { t.cac().cua(2).lines = {CartLine("1", "", "Soup", 1, 2.0, {.category = "Food", .uid = "soup-2"})}; });
    const qint64 id = dev->donWeb({{"loai", "prebill"}, {"table_number", 2}, {"customer_name", "Minh"}}, q->viTri);
    const std::string kitchen = "/api/v1/web-orders/" + std::to_string(id) + "/kitchen";
    awaitTask(t.pollWebOrders());
    QTRY_VERIFY(!bill.duLieu().isEmpty());
    QCOMPARE(dev->donWebTrenMay(id)["status"], Json("accepted"));
    QVERIFY(dev->postedTo(kitchen).isEmpty());
    if (ketThuc == "out") {
      QVERIFY(dangXuat());
    } else {
      QVERIFY(hetPhien());
    }
    QVERIFY(dev->postedTo(kitchen).isEmpty());  // still printing
    bill.docCham = 1 << 16;
    QTRY_COMPARE_WITH_TIMEOUT(dev->postedTo(kitchen).size(), 1, 30'000);
    QCOMPARE(dev->postedTo(kitchen)[0], (Json{{"tt", "ok"}}));
    QCOMPARE(QString::fromStdString(dev->requestsTo(kitchen)[0]["headers"].value("authorization", "")), "Bearer " + tokenA);
    QCOMPARE(int(bill.dong().count(QStringLiteral("[cut]"))), 1);
    QTRY_COMPARE(dbt::str(q->file, "SELECT COALESCE((SELECT value FROM app_settings WHERE key = 'don_web.tra_loi'), '')"),
                 QString("[]"));
    QVERIFY(dangNhap("cashier", 1));
    PosScreenThu t2(manHinh());
    QTRY_VERIFY(t2.cac().tim(2));
    awaitTask(t2.pollWebOrders());
    QCOMPARE(dev->postedTo(kitchen).size(), 1);
  }
};
VP_TEST(PosScreenPhienTest)

#include "pos_screen_phien_test.moc"
