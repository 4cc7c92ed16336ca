// Room kitchen tickets over two fake printers on 127.0.0.1: routing by product map and group,
// a printer that does not answer, items without a printer, and no printer at all; a ticket on
// its way across a store switch and a kill.
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "db/app_db.h"
#include "hotel/bep_phong.h"
#include "hotel/folio.h"
#include "may_in_gia.h"
#include "print/print_service.h"
#include "print/printer_config.h"
#include "test_registry.h"
#include "theo_toc_do.h"

namespace {

struct BepPhongThu {
  QTemporaryDir dir;
  std::shared_ptr<AppDb> db;
  MayInGia bar, hot;
  std::shared_ptr<PrintService> in;
  QList<Json> logs;

  BepPhongThu() {
    db = AppDb::overFile(dir.path() + "/store.sqlite");
    for (MayInGia* p : {&bar, &hot}) {
      p->noiDanhTinh();
      p->batDau();
    }
    awaitTask(PrinterConfig::saveKitchen(db, {{"Bar", "127.0.0.1", bar.port(), {"Drinks"}, true},
                                              {"Hot", "127.0.0.1", hot.port(), {"Food"}, true}}));
    in = std::make_shared<PrintService>([d = db] { return d; });
    in->hen.ketNoi = 1000;
  }
  ~BepPhongThu() {
    vanChay().append(in);
    awaitTask(db->close());
  }
  static QList<std::shared_ptr<PrintService>>& vanChay() {
    static QList<std::shared_ptr<PrintService>> list;
    return list;
  }
  std::optional<KetQuaBepPhong> in1(const QList<MonBepPhong>& items, int lien = 1, bool tach = true) {
    bep_phong::ThamSo ts;
    ts.mau = MauHoaDon::bepMacDinh();
    ts.mau.cheDo = QStringLiteral("chu");  // text tickets, readable on the fake printer
    ts.inTach = tach;
    ts.in = in.get();
    ts.db = [this] { return db; };
    ts.nhanVien = "Anna";
    ts.soLien = lien;
    ts.ghiLog = [this](Json m) { logs << m; };
    Folio f;
    f.id = 501;
    f.phong = "101";
    f.ma = "LT.501";
    f.soNguoi = 2;
    return awaitTask(bep_phong::inBepPhong(ts, f, items));
  }
  static int soPhieu(const MayInGia& p) { return int(p.dong().count(QStringLiteral("[cut]"))); }
};

const MonBepPhong kBia{810, "Drinks", 12, 2, "Beer"};
const MonBepPhong kSup{811, "Food", 13, 1, "Fish soup (no chili)"};
const MonBepPhong kKhan{812, "Linen", std::nullopt, 1, "Towel"};

}  // namespace

class BepPhongTest : public QObject {
  Q_OBJECT
 private slots:
  // Every item printed: none back; the product map beats the group; the ticket names the room.
  void printsAndRoutes() {
    BepPhongThu k;
    awaitTask(PrinterConfig::saveProductMap(k.db, {{"13", "Bar"}}));
    const MonBepPhong tra{std::nullopt, "Drinks", std::nullopt, 1, "Tea"};
    QVERIFY(!k.in1({kBia, kSup, tra}, 2));
    QCOMPARE(BepPhongThu::soPhieu(k.bar), 2);  // two copies, one ticket each
    QCOMPARE(BepPhongThu::soPhieu(k.hot), 0);
    const QString giay = k.bar.dong().join('\n');
    QVERIFY(giay.contains("Room 101"));
    QVERIFY(giay.contains("LT.501"));
    QVERIFY(giay.contains("2 x Beer"));
    QVERIFY(giay.contains("Fish soup (no chili)"));
    QVERIFY(giay.contains("1 x Tea"));
    QCOMPARE(k.logs.size(), 1);
    QCOMPARE(k.logs[0]["phong"], Json("101"));
    QCOMPARE(k.logs[0]["stay_id"], Json(501));
    QCOMPARE(k.logs[0]["mon"].size(), 3u);
    QVERIFY(!k.logs[0].contains("may_loi"));
    // Split printing off: only the first printer takes part, so the soup has no printer.
    awaitTask(PrinterConfig::saveProductMap(k.db, {}));
    const std::optional<KetQuaBepPhong> kq = k.in1({kSup}, 1, false);
    QCOMPARE(kq->hong, QList<MonBepPhong>{kSup});
    QVERIFY(kq->lai.isEmpty());
    QCOMPARE(BepPhongThu::soPhieu(k.hot), 0);
  }

  // A dead printer and an item no printer takes: both come back, only the printer's items can
  // be printed again, and the other printer's items are not returned.
  void failedPrinterAndUnassigned() {
    BepPhongThu k;
    k.bar.dung();
    const std::optional<KetQuaBepPhong> kq = k.in1({kBia, kSup, kKhan});
    QVERIFY(kq);
    QCOMPARE(kq->lai, QList<MonBepPhong>{kBia});
    QCOMPARE(kq->hong, (QList<MonBepPhong>{kBia, kKhan}));
    QCOMPARE(BepPhongThu::soPhieu(k.hot), 1);
    const QStringList loi = kq->loi.split('\n');
    QVERIFY(loi.value(0).startsWith("Kitchen printer \"Bar\" did not print — "));
    QCOMPARE(loi.mid(1), (QStringList{"  · Beer ×2", "", "Some items have no kitchen printer", "  · Towel ×1",
                                      "Assign them to a printer on the admin web ▸ KITCHEN PRINT."}));
    QCOMPARE(k.logs[0]["may_loi"], Json::array({"Bar"}));
    QCOMPARE(k.logs[0]["khong_co_may_in"], Json::array({"Towel"}));
    QVERIFY(!kq->khongRo);
    QVERIFY(!kq->lai[0].khongRo);
  }

  // A printer that jams partway through its ticket may have printed it: its items come back to
  // be printed again, marked so in the failed items' stored form too; the text says it took the
  // ticket and asks the kitchen first. A later failure keeps the mark.
  void jammedPrinterMayHavePrinted() {
    BepPhongThu k;
    k.bar.dung();
    k.bar.docCham = 64;
    k.bar.docToiDa = 100;
    QVERIFY(k.bar.batDau());
    awaitTask(PrinterConfig::saveKitchen(k.db, {{"Bar", "127.0.0.1", k.bar.port(), {"Drinks"}, true},
                                                {"Hot", "127.0.0.1", k.hot.port(), {"Food"}, true}}));
    k.in->hen.xacNhanGoc = theoTocDo(100);
    k.in->hen.xacNhanToiDa = theoTocDo(200);
    const std::optional<KetQuaBepPhong> kq = k.in1({kBia, kSup});
    QVERIFY(kq);
    QCOMPARE(BepPhongThu::soPhieu(k.hot), 1);
    QVERIFY(kq->khongRo);
    MonBepPhong bia = kBia;
    bia.khongRo = true;
    QCOMPARE(kq->lai, QList<MonBepPhong>{bia});
    QCOMPARE(kq->hong, QList<MonBepPhong>{bia});
    const QStringList loi = kq->loi.split('\n');
    QVERIFY2(loi.value(0).startsWith("Kitchen printer \"Bar\" took the ticket — "), qPrintable(kq->loi));
    QCOMPARE(loi.last(),
             QString("Ask the kitchen whether the ticket came out before printing again: if it did, tap \"Told the kitchen\"."));
    BepLoiPhong::ghi(501, kq->hong);
    const QString stored = BepLoiPhong::json();
    BepLoiPhong::xoaHet();
    BepLoiPhong::napJson(stored);
    QCOMPARE(BepLoiPhong::cua(501), QList<MonBepPhong>{bia});
    BepLoiPhong::xoaHet();
    // Printed again to a printer that is gone: it did not print this time, the first may be there.
    k.bar.dung();
    const std::optional<KetQuaBepPhong> again = k.in1(kq->lai);
    QVERIFY(again && again->khongRo);
    QVERIFY(again->loi.startsWith("Kitchen printer \"Bar\" did not print — "));
    QVERIFY(again->loi.endsWith("tap \"Told the kitchen\"."));
    QCOMPARE(again->lai, QList<MonBepPhong>{bia});
  }

  // Copies with a failing printer: one whose first copy printed counts as printed (nothing to
  // print again, the missing copies named in the audit record); one that printed no copy gives
  // its items back to be printed again. No pass follows one with a failure.
  void copiesWithAFailure_data() {
    QTest::addColumn<bool>("lan1");      // the bar printer prints its first copy
    QTest::addColumn<int>("phieuBar");   // tickets printed there
    QTest::addColumn<int>("phieuHot");
    QTest::addColumn<bool>("traLai");    // the beer comes back to be printed again
    QTest::newRow("dies after its first copy") << true << 1 << 2 << false;
    QTest::newRow("prints no copy") << false << 0 << 1 << true;
  }
  void copiesWithAFailure() {
    QFETCH(bool, lan1);
    QFETCH(int, phieuBar);
    QFETCH(int, phieuHot);
    QFETCH(bool, traLai);
    BepPhongThu k;
    // Paper out for every connection after its first job (or from the start).
    k.bar.kichBan.sau = MayInGia::TrangThai{};
    auto hetGiay = [&k] {
      k.bar.kichBan.truoc.eot2 = quint8(0x12 | 0x20);
      k.bar.kichBan.truoc.gs = quint8(0x0C);
    };
    if (lan1) QObject::connect(&k.bar, &MayInGia::coDuLieu, &k.bar, [hetGiay](int) { hetGiay(); });
    else hetGiay();
    const std::optional<KetQuaBepPhong> kq = k.in1({kBia, kSup}, 3);
    QCOMPARE(BepPhongThu::soPhieu(k.bar), phieuBar);
    QCOMPARE(BepPhongThu::soPhieu(k.hot), phieuHot);
    QCOMPARE(kq.has_value(), traLai);
    if (traLai) {
      QCOMPARE(kq->lai, QList<MonBepPhong>{kBia});
      QCOMPARE(kq->hong, QList<MonBepPhong>{kBia});
    }
    QCOMPARE(k.logs[0]["may_loi"], Json::array({"Bar"}));
  }

  void noPrinterAtAll() {
    BepPhongThu k;
    awaitTask(PrinterConfig::saveKitchen(k.db, {}));
    const std::optional<KetQuaBepPhong> kq = k.in1({kBia, kKhan});
    QCOMPARE(kq->hong, (QList<MonBepPhong>{kBia, kKhan}));
    QVERIFY(kq->lai.isEmpty());
    QCOMPARE(kq->loi, QStringLiteral("No kitchen printer configured — open ⚙ Printer Setting\n\n  · Beer ×2\n  · Towel ×1"));
    QVERIFY(k.logs.isEmpty());
    QCOMPARE(BepPhongThu::soPhieu(k.bar) + BepPhongThu::soPhieu(k.hot), 0);
  }

  // The failed items follow the store's database: a switch empties them and reads the new
  // store's, saves go to the database in use, and switching back restores the first store's.
  void failedItemsFollowTheStoreDatabase() {
    QTemporaryDir dir;
    const std::shared_ptr<AppDb> a = AppDb::overFile(dir.path() + "/a.sqlite");
    const std::shared_ptr<AppDb> b = AppDb::overFile(dir.path() + "/b.sqlite");
    BepLoiPhong::xoaHet();
    const MonBepPhong m{810, "Food", 31, 2, "Club sandwich"}, n{811, "Drinks", 32, 1, "Cola"};
    awaitTask(bep_phong::theoCsdl(a));
    BepLoiPhong::ghi(501, {m});
    const QString luuA = awaitTask(a->getSetting("bep.loi_phong")).value_or(QString());
    QVERIFY(luuA.contains("\"501\""));
    awaitTask(bep_phong::theoCsdl(b));
    QVERIFY(BepLoiPhong::cua(501).isEmpty());
    BepLoiPhong::ghi(777, {n});
    QVERIFY(awaitTask(b->getSetting("bep.loi_phong")).value_or(QString()).contains("\"777\""));
    QCOMPARE(awaitTask(a->getSetting("bep.loi_phong")).value_or(QString()), luuA);
    awaitTask(bep_phong::theoCsdl(a));
    QCOMPARE(BepLoiPhong::cua(501), QList<MonBepPhong>{m});
    QVERIFY(BepLoiPhong::cua(777).isEmpty());
    // The same database again keeps what the store holds.
    BepLoiPhong::ghi(9, {n});
    awaitTask(bep_phong::theoCsdl(a));
    QCOMPARE(BepLoiPhong::cua(9), QList<MonBepPhong>{n});
    BepLoiPhong::khiLuu = {};
    BepLoiPhong::xoaHet();
    awaitTask(a->close());
    awaitTask(b->close());
  }

  // A ticket still on its way to a slow printer when the store is switched and switched back
  // (a sign-out and in): the new binding leaves it to its print (nothing kept as failed, nothing
  // told), and the print's end takes its job out of its own store's file.
  void aTicketPrintingAcrossAStoreSwitchIsLeftToItsPrint() {
    BepPhongThu k;
    k.hot.dung();
    k.hot.docCham = 16;
    QVERIFY(k.hot.batDau());
    awaitTask(PrinterConfig::saveKitchen(k.db, {{"Hot", "127.0.0.1", k.hot.port(), {"Food"}, true}}));
    BepLoiPhong::xoaHet();
    awaitTask(bep_phong::theoCsdl(k.db));
    bep_phong::ThamSo ts;
    ts.mau = MauHoaDon::bepMacDinh();
    ts.mau.cheDo = QStringLiteral("chu");
    ts.in = k.in.get();
    ts.db = [&k] { return k.db; };
    Folio f;
    f.id = 501;
    f.phong = "101";
    QCoro::Task<std::optional<KetQuaBepPhong>> print = bep_phong::inBepPhong(ts, f, {kSup});
    QTRY_VERIFY(!k.hot.duLieu().isEmpty());
    QVERIFY(awaitTask(k.db->getSetting("bep.loi_phong")).value_or(QString()).contains("\"in:"));
    const std::shared_ptr<AppDb> other = AppDb::overFile(k.dir.path() + "/other.sqlite");
    awaitTask(bep_phong::theoCsdl(other));
    const std::shared_ptr<AppDb> again = AppDb::overFile(k.dir.path() + "/store.sqlite");
    QCOMPARE(awaitTask(bep_phong::theoCsdl(again)), QStringList{});
    QVERIFY(BepLoiPhong::cua(501).isEmpty());
    k.hot.docCham = 1 << 16;
    awaitTask(std::move(print));
    QTRY_VERIFY(!awaitTask(k.db->getSetting("bep.loi_phong")).value_or(QString()).contains("\"in:"));
    QVERIFY(BepLoiPhong::cua(501).isEmpty());
    BepLoiPhong::khiLuu = {};
    BepLoiPhong::xoaHet();
    awaitTask(other->close());
    awaitTask(again->close());
  }

  // A front desk killed while a room-service ticket went to a slow printer: the next start keeps
  // its items as failed and not confirmed (the kitchen may have them) and names the room, the
  // job leaves the file, and the start after tells nothing more and keeps the items.
  void ticketPrintingWhenKilledIsNotConfirmedAtTheNextStart() {
    QTemporaryDir dir;
    const QString file = dir.filePath("store.sqlite");
    MayInGia hot;
    hot.noiDanhTinh();
    hot.docCham = 16;
    QVERIFY(hot.batDau());
    {
      auto db = AppDb::overFile(file);
      awaitTask(PrinterConfig::saveKitchen(db, {KitchenPrinter{"Hot", "127.0.0.1", hot.port(), {"Food"}, true}}));
      awaitTask(db->close());
    }
    QProcess child;
    child.start(VP_BEP_PHONG_CON, {file});
    QVERIFY2(child.waitForStarted(), "child did not start");
    QByteArray out;
    while (!out.contains("I\n") && child.waitForReadyRead(10'000)) out += child.readAll();
    QVERIFY2(out.contains("I\n"), out.constData());
    QTRY_VERIFY(!hot.duLieu().isEmpty());
    child.kill();  // SIGKILL
    QVERIFY(child.waitForFinished());
    QVERIFY(!out.contains("P\n"));
    BepLoiPhong::xoaHet();
    MonBepPhong m{810, "Food", 31, 2, "Club sandwich"};
    m.khongRo = true;
    {
      auto db = AppDb::overFile(file);
      QCOMPARE(awaitTask(bep_phong::theoCsdl(db)), QStringList{"101"});
      QCOMPARE(BepLoiPhong::cua(501), QList<MonBepPhong>{m});
      const QString kept = awaitTask(db->getSetting("bep.loi_phong")).value_or(QString());
      QVERIFY2(!kept.contains("\"in:") && kept.contains("\"501\""), qPrintable(kept));
      awaitTask(db->close());
    }
    BepLoiPhong::xoaHet();
    {
      auto db = AppDb::overFile(file);
      QCOMPARE(awaitTask(bep_phong::theoCsdl(db)), QStringList{});
      QCOMPARE(BepLoiPhong::cua(501), QList<MonBepPhong>{m});
      awaitTask(db->close());
    }
    BepLoiPhong::khiLuu = {};
    BepLoiPhong::xoaHet();
  }
};

VP_TEST(BepPhongTest)
#include "bep_phong_test.moc"
