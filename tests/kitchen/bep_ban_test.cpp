// Kitchen printing over two fake printers on 127.0.0.1: each printer gets its lines once, the
// unsent part only; one item per ticket; copies with a failure; presses that never overlap;
// failures kept per table with their dialog, re-check and "told the kitchen"; the store
// server's claims; cancellation tickets after the last removal of a table.
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "base/chay_nen.h"
#include "db_fixture.h"
#include "base/hen_gio.h"
#include "chu_bep_thu.h"
#include "db/app_db.h"
#include "gioi_han_tep.h"
#include "kitchen/bep_loi.h"
#include "may_in_gia.h"
#include "ngon_ngu_thu.h"
#include "print/phieu_bep_anh.h"
#include "print/print_service.h"
#include "print/printer_config.h"
#include "test_registry.h"
#include "theo_toc_do.h"

namespace {

CartLine mon(const char* id, const char* cat, qint64 qty, qint64 sent = 0) {
  return CartLine(id, "", id, qty, 2.0, {.category = cat, .sentQty = sent, .uid = QString("u-") + id});
}

// Two kitchen printers, "Bar" (Drinks) and "Hot" (Food), over a store file of their own.
struct Bep {
  QTemporaryDir dir;
  std::shared_ptr<AppDb> db;
  MayInGia bar, hot;
  std::shared_ptr<PrintService> in;
  HenGio hen;
  ChuBepThu chu;
  int keu = 0;
  struct Bao {
    qint64 id;
    QString tt;
    std::optional<QString> loi;
  };
  QList<Bao> baoDi;
  std::unique_ptr<BepBan> bep;

  Bep() {
    db = AppDb::overFile(dir.path() + "/store.sqlite");
    for (MayInGia* p : {&bar, &hot}) {
      p->noiDanhTinh();
      p->batDau();
    }
    datMay();
    in = std::make_shared<PrintService>([d = db] { return d; });
    in->hen.ketNoi = 1000;
    BepBan::PhuThuoc pt;
    pt.in = in.get();
    pt.db = [this] { return db; };
    pt.hen = &hen;
    pt.keu = [this] { ++keu; };
    pt.guiBao = [this](qint64 id, QString tt, std::optional<QString> loi) -> QCoro::Task<> {
      baoDi.append({id, tt, loi});
      co_return;
    };
    bep = std::make_unique<BepBan>(chu, pt);
    bep->thoiGian.huy = 60;
    bep->thoiGian.hetOk = 40;
  }
  ~Bep() {
    bep.reset();
    // A job may still be reading the printer's identity when the test ends; it resumes on a
    // later test's event loop, so its service stays alive until the process ends.
    vanChay().append(in);
    awaitTask(db->close());
  }
  static QList<std::shared_ptr<PrintService>>& vanChay() {
    static QList<std::shared_ptr<PrintService>> list;
    return list;
  }
  void datMay(bool barOn = true) {
    KitchenPrinter a{"Bar", "127.0.0.1", bar.port(), {"Drinks"}, barOn};
    KitchenPrinter b{"Hot", "127.0.0.1", hot.port(), {"Food"}, true};
    awaitTask(PrinterConfig::saveKitchen(db, {a, b}));
  }
  QString giay(MayInGia& p) const { return p.dong().join('\n'); }
  int soPhieu(MayInGia& p) const { return int(p.dong().count(QStringLiteral("[cut]"))); }
  void in1(std::optional<qint64> ban = std::nullopt) { awaitTask(bep->printKitchen(ban)); }
};

}  // namespace

class BepBanTest : public QObject {
  Q_OBJECT
 private slots:
  void printsUnsentPartOnceToEachPrinter() {
    Bep k;
    k.chu.lines[1] = {mon("beer", "Drinks", 3, 1), mon("soup", "Food", 2), mon("cake", "Dessert", 1, 1)};
    k.chu.ma[1] = "DH.7";
    k.chu.khach[1] = 4;
    k.in1();
    QCOMPARE(k.soPhieu(k.bar), 1);
    QCOMPARE(k.soPhieu(k.hot), 1);
    QVERIFY(k.giay(k.bar).contains("2 x beer"));
    QVERIFY(!k.giay(k.bar).contains("soup"));
    QVERIFY(k.giay(k.hot).contains("2 x soup"));
    QVERIFY(k.giay(k.hot).contains("Garden - Table 1"));
    QVERIFY(k.giay(k.hot).contains("DH.7"));
    QCOMPARE(k.chu.lines[1][0].sentQty, 3);
    QCOMPARE(k.chu.lines[1][1].sentQty, 2);
    QCOMPARE(k.chu.tt, PrintBtnState::ok);
    QCOMPARE(k.chu.banTt, std::optional<qint64>(1));
    QVERIFY(k.chu.serving.contains(1));
    QVERIFY(k.bep->bepLoiTheoBan.isEmpty());
    QCOMPARE(k.chu.logs.size(), 1);
    QCOMPARE(k.chu.logs[0].action, QString("print_kitchen"));
    QCOMPARE(k.chu.logs[0].meta["mon"].size(), 2u);
    QCOMPARE(k.chu.logs[0].meta["mon"][0]["sl"], Json(2));
    // The button goes back to idle; a second press has nothing new.
    QTRY_COMPARE(k.chu.tt, PrintBtnState::idle);
    k.in1();
    QCOMPARE(k.chu.tinNhan.last(), QString("Nothing new for the kitchen"));
    QCOMPARE(k.soPhieu(k.bar) + k.soPhieu(k.hot), 2);
  }

  void messagesBeforePrinting() {
    Bep k;
    k.in1();
    QCOMPARE(k.chu.tinNhan, QStringList{"No items"});
    k.chu.lines[1] = {mon("soup", "Food", 1)};
    awaitTask(k.bep->printKitchen(1, QSet<QString>{"u-other"}));
    QCOMPARE(k.chu.tinNhan.size(), 1);  // a remote call with nothing pending says nothing
    awaitTask(PrinterConfig::saveKitchen(k.db, {}));
    awaitTask(k.bep->printKitchen(1, QSet<QString>{"u-soup"}, "QR · Ann", 55));
    QCOMPARE(k.chu.tinNhan.last(), QString("No kitchen printer configured — open ⚙ Printer Setting"));
    QCOMPARE(bep_loi::uids(k.bep->bepLoiTheoBan.value(1)), QStringList{"u-soup"});
    QCOMPARE(k.bep->bepLoiTheoBan.value(1)["nv"], Json("QR · Ann"));
    QCOMPARE(k.baoDi.size(), 1);
    QCOMPARE(k.baoDi[0].tt, QString("loi"));
    QCOMPARE(k.baoDi[0].loi, std::optional<QString>("no kitchen printer is set up on this POS"));
  }

  void oneItemPerTicketNumbering() {
    Bep k;
    k.chu.mau.motMonMotPhieu = true;
    awaitTask(PrinterConfig::saveBill(k.db, Json{{"ip", ""}, {"beep", true}}));
    k.chu.lines[1] = {mon("soup", "Food", 1), mon("rice", "Food", 2), mon("egg", "Food", 1), mon("tea", "Drinks", 1)};
    k.in1();
    const QStringList hot = k.hot.dong();
    QCOMPARE(k.soPhieu(k.hot), 3);
    int jobs = 0;
    for (const MayInGia::KetNoi& c : k.hot.ketNoi()) jobs += c.duLieu.isEmpty() ? 0 : 1;
    QCOMPARE(jobs, 1);
    const QString all = hot.join('\n');
    // The time text ends in "  i/n" (the word wrap of the row closes the gap to one blank).
    QVERIFY(all.contains(" 1/3"));
    QVERIFY(all.contains(" 2/3"));
    QVERIFY(all.contains(" 3/3"));
    QCOMPARE(int(hot.count("[beep x3]")), 1);
    QVERIFY(hot.indexOf("[beep x3]") < hot.indexOf(QRegularExpression(".*1/3.*")));
    // A single line on a printer is one ticket without a number.
    QVERIFY(!k.giay(k.bar).contains("1/1"));
  }

  // A kitchen template in graphic mode: each ticket reaches the printer as one drawn picture.
  void graphicTemplatePrintsPictures() {
    Bep k;
    k.chu.mau = MauHoaDon::bepMacDinh();
    QVERIFY(k.chu.mau.inAnh());
    k.chu.mau.motMonMotPhieu = true;
    k.chu.lines[1] = {mon("soup", "Food", 1), mon("rice", "Food", 2), mon("tea", "Drinks", 1)};
    k.in1();
    const QStringList hot = k.hot.dong();
    QCOMPARE(int(hot.count("[cut]")), 2);
    QCOMPARE(int(hot.count("[beep x3]")), 1);
    QVERIFY(!hot.join('\n').contains("soup"));  // drawn, not written
    const QList<QImage> images = MayInGia::anhRaster(k.hot.duLieu());
    QCOMPARE(images.size(), 2);
    QCOMPARE(images[0].width(), mau_hoa_don::rongPhieuBep(k.chu.mau));
    QVERIFY(images[0].height() > 100);
    QCOMPARE(MayInGia::anhRaster(k.bar.duLieu()).size(), 1);
    QCOMPARE(k.chu.lines[1][1].sentQty, 2);
  }

  void copiesWithAFailure() {
    {
      Bep k;
      k.chu.lien = 3;
      k.chu.lines[1] = {mon("soup", "Food", 1), mon("tea", "Drinks", 1)};
      k.in1();
      QCOMPARE(k.soPhieu(k.hot), 3);
      QCOMPARE(k.soPhieu(k.bar), 3);
    }
    // The bar printer dies after its first copy: its line counts as printed, the missing copy
    // is said once, the third pass is not sent and nothing is recorded as failed.
    Bep k;
    k.chu.lien = 3;
    k.chu.lines[1] = {mon("soup", "Food", 1), mon("tea", "Drinks", 1)};
    // Healthy during its first job; paper out for every later connection.
    k.bar.kichBan.sau = MayInGia::TrangThai{};
    QObject::connect(&k.bar, &MayInGia::coDuLieu, &k.bar, [&k](int) {
      k.bar.kichBan.truoc.eot2 = quint8(0x12 | 0x20);
      k.bar.kichBan.truoc.gs = quint8(0x0C);
    });
    k.in1();
    QCOMPARE(k.soPhieu(k.bar), 1);
    QCOMPARE(k.soPhieu(k.hot), 2);
    QCOMPARE(k.chu.lines[1][1].sentQty, 1);
    QCOMPARE(k.chu.lines[1][0].sentQty, 1);
    QVERIFY(k.bep->bepLoiTheoBan.isEmpty());
    QVERIFY(k.chu.hop.isEmpty());
    QVERIFY(k.chu.tinNhan.last().startsWith("Kitchen printer \"Bar\" printed 1 of 3 copies: "));
  }

  // A printer newly found not to answer status requests is named once in a dialog; its lines
  // count as printed.
  void silentPrinterNamedOnce() {
    Bep k;
    k.in->hen.hoiChuaBiet = 50;
    k.hot.kichBan.truoc = MayInGia::TrangThai{std::nullopt, std::nullopt, std::nullopt};
    k.chu.lines[1] = {mon("soup", "Food", 1), mon("tea", "Drinks", 1)};
    k.in1();
    QCOMPARE(k.soPhieu(k.hot), 1);
    QCOMPARE(k.chu.lines[1][0].sentQty, 1);
    QCOMPARE(k.chu.tt, PrintBtnState::ok);
    QCOMPARE(k.chu.thongTinDa.size(), 1);
    QCOMPARE(k.chu.thongTinDa[0].title, QString("Kitchen printer cannot confirm printing"));
    QVERIFY2(k.chu.thongTinDa[0].body.startsWith("Hot does not answer status requests."), qPrintable(k.chu.thongTinDa[0].body));
    QVERIFY(k.in->khongBaoMoi.isEmpty());
    // Said once: the next print on it says nothing more.
    k.chu.lines[1].append(mon("rice", "Food", 1));
    k.in1();
    QCOMPARE(k.soPhieu(k.hot), 2);
    QCOMPARE(k.chu.lines[1][2].sentQty, 1);
    QCOMPARE(k.chu.thongTinDa.size(), 1);
  }

  // A printer that reports its fault before printing: the dialog says once that it did not
  // print, then why, in the language shown.
  void aFaultIsNamedOnceInTheLanguageShown_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("dong");
    QTest::newRow("en") << "en" << "Kitchen printer \"Bar\" did not print — out of paper";
    QTest::newRow("vi") << "vi" << "Máy in bếp \"Bar\" không in được — hết giấy";
  }
  void aFaultIsNamedOnceInTheLanguageShown() {
    QFETCH(QString, lang);
    QFETCH(QString, dong);
    NgonNguThu ngonNgu(lang);
    Bep k;
    k.bar.kichBan.truoc.eot2 = 0x32;  // out of paper
    k.chu.lines[4] = {mon("tea", "Drinks", 1)};
    awaitTask(k.bep->printKitchen(4, std::nullopt, std::nullopt, std::nullopt));
    QCOMPARE(k.soPhieu(k.bar), 0);
    QCOMPARE(k.chu.hop.size(), 1);
    QCOMPARE(k.chu.hop[0].body.split('\n').value(0), dong);
  }

  void failedPrinterKeepsItsLinesUnsent() {
    Bep k;
    k.chu.lines[4] = {mon("soup", "Food", 2), mon("tea", "Drinks", 1), mon("cake", "Dessert", 1)};
    k.bar.dung();
    awaitTask(k.bep->printKitchen(4, std::nullopt, std::nullopt, 91));
    QCOMPARE(k.soPhieu(k.hot), 1);
    QCOMPARE(k.chu.lines[4][0].sentQty, 2);
    QCOMPARE(k.chu.lines[4][1].sentQty, 0);
    QCOMPARE(k.chu.lines[4][2].sentQty, 0);
    QCOMPARE(k.chu.tt, PrintBtnState::error);
    QVERIFY(!k.chu.serving.contains(4));
    QCOMPARE(k.chu.daLuu, QList<qint64>{4});  // not the current table
    const Json rec = k.bep->bepLoiTheoBan.value(4);
    QCOMPARE(bep_loi::uids(rec), (QStringList{"u-tea", "u-cake"}));
    QVERIFY(QString::fromStdString(rec["loi"].get<std::string>()).startsWith("Bar: "));
    QVERIFY(QString::fromStdString(rec["loi"].get<std::string>()).endsWith(" · not assigned to a printer: cake"));
    QCOMPARE(bep_loi::wo(rec), QList<qint64>{91});
    QCOMPARE(k.keu, 1);
    QCOMPARE(k.baoDi.last().tt, QString("loi"));
    QCOMPARE(k.chu.hop.size(), 1);
    QCOMPARE(k.chu.hop[0].title, QString("Table 4: items did not reach the kitchen"));
    const QStringList body = k.chu.hop[0].body.split('\n');
    QVERIFY(body[0].startsWith("Kitchen printer \"Bar\" did not print — "));
    QCOMPARE(body[1], QString("  · tea ×1"));
    QCOMPARE(body[3], QString("Some items have no kitchen printer"));
    QCOMPARE(body[4], QString("  · cake ×1"));
    QCOMPARE(body.last(), QString("Assign them to a printer on the admin web ▸ KITCHEN PRINT."));
    QCOMPARE(k.bep->trangThaiNut(4), PrintBtnState::error);
    QVERIFY(!k.bep->bepKhongRo(4));
    QVERIFY(k.bep->dongBepLoi(4, "u-tea"));
    QVERIFY(!k.bep->dongBepLoi(4, "u-soup"));
    // The printer is back: the reprint sends only the failed line; the record clears and the web
    // order is reported "ok".
    k.bar.batDau();
    k.datMay();
    awaitTask(k.bep->printKitchen(4, QSet<QString>{"u-tea"}, std::nullopt, 91));
    QVERIFY(k.giay(k.bar).contains("1 x tea"));
    QCOMPARE(k.chu.lines[4][1].sentQty, 1);
    QVERIFY(k.bep->bepLoiTheoBan.contains(4));  // the cake still has no printer
    k.chu.lines[4].removeLast();
    awaitTask(k.bep->xetBepLoi());
    QVERIFY(k.bep->bepLoiTheoBan.isEmpty());
    QCOMPARE(k.baoDi.last().tt, QString("tay"));
    QCOMPARE(k.baoDi.last().loi, std::optional<QString>("removed or closed on the POS without a kitchen ticket"));
  }

  // A store file that cannot take the print job (no file may grow): nothing is sent, the cashier
  // is told, the lines stay unsent; once the disk takes writes a press prints them once.
  void aJobNotSavedIsNotSent() {
    Bep k;
    k.chu.lines[1] = {mon("beer", "Drinks", 2), mon("soup", "Food", 1)};
    {
      const GioiHanTep full(0);
      k.in1();
    }
    QCOMPARE(k.soPhieu(k.bar) + k.soPhieu(k.hot), 0);
    QCOMPARE(k.chu.lines[1][0].sentQty, 0);
    QCOMPARE(k.chu.lines[1][1].sentQty, 0);
    QVERIFY(k.chu.tinNhan.contains(QString("The kitchen ticket was not sent: this terminal could not save its print job. The items stay unsent; press print again once the disk takes writes, or call support.")));
    QCOMPARE(k.bep->trangThaiNut(1), PrintBtnState::error);
    QVERIFY(k.bep->dongBepLoi(1, "u-beer"));
    k.in1();
    QCOMPARE(k.soPhieu(k.bar), 1);
    QCOMPARE(k.soPhieu(k.hot), 1);
    QVERIFY(k.giay(k.bar).contains("2 x beer"));
    QCOMPARE(k.chu.lines[1][0].sentQty, 2);
    QCOMPARE(k.chu.lines[1][1].sentQty, 1);
    QVERIFY(k.bep->bepLoiTheoBan.isEmpty());
  }

  // A staff-phone order of 200 items, 90 of them for a printer that takes its picture ticket
  // more slowly than the longest confirmation wait: nothing is said to have failed while it
  // takes the ticket, and every dish prints once. A printer that jams halfway may have printed:
  // the dialog asks the kitchen and never says "did not reach", the lines stay for a reprint and
  // their claims stay this terminal's, so that no other terminal prints them meanwhile.
  void slowOrJammedKitchenPrinter_data() {
    QTest::addColumn<qint64>("docToiDa");  // bytes the hot printer takes before it jams; 0: all
    QTest::newRow("slow") << qint64(0);
    QTest::newRow("jams halfway") << qint64(65536);
  }
  void slowOrJammedKitchenPrinter() {
    QFETCH(qint64, docToiDa);
    struct Luot : LuotBep {
      std::optional<BanDoLuotBep> tra;
      bool coMayChu() const override { return true; }
      QCoro::Task<std::optional<BanDoLuotBep>> giuLuotBep(qint64, BanDoLuotBep x) override { co_return x; }
      void traLuotBep(qint64, BanDoLuotBep t) override { tra = t; }
    };
    Bep k;
    // The button is looked at once the whole ticket ended, which a loaded machine reaches later
    // than the fixture's short "ok" time: it stays "ok" here.
    k.bep->thoiGian.hetOk = 600'000;
    auto luot = std::make_shared<Luot>();
    k.bep->datLuot(luot);
    k.hot.dung();
    // About 200 KB a second, slower by the build's factor as the waits below are longer by it.
    k.hot.docCham = 2048;
    k.hot.docChamMs = 10 * heSoCham();
    k.hot.docToiDa = docToiDa;
    QVERIFY(k.hot.batDau());
    k.datMay();
    k.in->hen.xacNhanGoc = theoTocDo(100);
    k.in->hen.xacNhanToiDa = theoTocDo(200);
    k.chu.mau = MauHoaDon::bepMacDinh();  // picture tickets
    QSet<QString> uids;
    for (int i = 0; i < 200; ++i) {
      const QByteArray id = QByteArray(i < 90 ? "dish" : "drink") + QByteArray::number(i);
      k.chu.lines[21] << mon(id.constData(), i < 90 ? "Food" : "Drinks", 1);
      uids.insert(k.chu.lines[21].last().uid);
    }
    awaitTask(k.bep->printKitchen(21, uids, QString("Phone · Lan"), 77));
    QCOMPARE(k.soPhieu(k.bar), 1);
    QCOMPARE(k.chu.lines[21][199].sentQty, 1);
    if (docToiDa == 0) {
      QCOMPARE(k.soPhieu(k.hot), 1);
      // The ticket took the printer more than twice the longest wait.
      const qint64 msCan = k.hot.duLieu().size() * k.hot.docChamMs / k.hot.docCham;
      QVERIFY2(msCan > 2 * qint64(k.in->hen.xacNhanToiDa), qPrintable(QString::number(msCan)));
      QVERIFY(k.chu.hop.isEmpty());
      QVERIFY(k.bep->bepLoiTheoBan.isEmpty());
      QCOMPARE(k.chu.lines[21][0].sentQty, 1);
      QCOMPARE(k.chu.tt, PrintBtnState::ok);
      QCOMPARE(k.baoDi.last().tt, QString("ok"));
      QVERIFY(!luot->tra);
      return;
    }
    QCOMPARE(k.chu.hop.size(), 1);
    QCOMPARE(k.chu.hop[0].title, QString("Table 21: the kitchen may not have these items"));
    const QStringList body = k.chu.hop[0].body.split('\n');
    QVERIFY2(body[0].startsWith("Kitchen printer \"Hot\" took the ticket — "), qPrintable(body[0]));
    QCOMPARE(body.last(),
             QString("Ask the kitchen whether the ticket came out before printing again: if it did, tap \"Told the kitchen\"."));
    QCOMPARE(k.chu.lines[21][0].sentQty, 0);
    QCOMPARE(k.bep->monBepLoi(21).size(), 90);
    QVERIFY(bep_loi::khongRo(k.bep->bepLoiTheoBan.value(21)));
    QVERIFY(k.bep->bepKhongRo(21));  // labelled "not confirmed", not "failed"
    QCOMPARE(k.bep->trangThaiNut(21), PrintBtnState::error);
    QVERIFY(!luot->tra);  // nothing given back
    // "Told the kitchen" asks with the words of a ticket that may be there.
    k.chu.traLoiHop = "tay";
    awaitTask(k.bep->hopBepHong(21, {}));
    QCOMPARE(k.chu.hop[1].title, QString("Table 21: the kitchen may not have these items"));
    QVERIFY(k.chu.xacNhanDa.last().body.startsWith(
        "Mark these items as sent to the kitchen. Only do this once the kitchen has the ticket or was told in person."));
    QCOMPARE(k.chu.lines[21][0].sentQty, 1);
    QVERIFY(k.bep->bepLoiTheoBan.isEmpty());
  }

  void everyLineUnassigned() {
    Bep k;
    k.chu.lines[1] = {mon("cake", "Dessert", 2)};
    k.in1();
    QCOMPARE(k.chu.tt, PrintBtnState::idle);
    QVERIFY(k.chu.tinNhan.contains("No product is assigned to a printer — use web ▸ KITCHEN PRINT"));
    QCOMPARE(k.bep->bepLoiTheoBan.value(1)["loi"], Json("items not assigned to any kitchen printer"));
    QCOMPARE(k.bar.ketNoi().size() + k.hot.ketNoi().size(), 0);
  }

  void pressesNeverOverlap() {
    Bep k;
    k.hot.kichBan.treMs = 150;  // a slow printer
    k.chu.lines[1] = {mon("soup", "Food", 2), mon("tea", "Drinks", 1)};
    auto first = k.bep->printKitchen();
    auto second = k.bep->printKitchen();
    awaitTask(std::move(first));
    awaitTask(std::move(second));
    QCOMPARE(k.soPhieu(k.hot), 1);
    QCOMPARE(k.soPhieu(k.bar), 1);
    QCOMPARE(k.chu.tinNhan.last(), QString("Nothing new for the kitchen"));
  }

  void resultsApplyByUidToTheLinesAsTheyAreNow() {
    Bep k;
    k.chu.lines[1] = {mon("tea", "Drinks", 1), mon("soup", "Food", 2)};
    // While the print runs a line is added at the top and the tea is removed.
    k.chu.khiCapNhat = [&k] {
      k.chu.lines[1].removeFirst();
      k.chu.lines[1].prepend(mon("rice", "Food", 5));
    };
    k.in1();
    QCOMPARE(k.chu.lines[1].size(), 2);
    QCOMPARE(k.chu.lines[1][0].uid, QString("u-rice"));
    QCOMPARE(k.chu.lines[1][0].sentQty, 0);
    QCOMPARE(k.chu.lines[1][1].sentQty, 2);
  }

  void failureRecordsMergeAndDialogsQueue() {
    const Json one = bep_loi::ghep(std::nullopt, "A: off", {"u1"}, QString("Phone · Bo"), 7, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6)));
    const Json two = bep_loi::ghep(one, "B: paper", {"u2", "u1"}, std::nullopt, 8, QDateTime::currentDateTime());
    QCOMPARE(two["luc"], Json("2026-01-02T03:04:05.006"));
    QCOMPARE(two["loi"], Json("B: paper"));
    QCOMPARE(bep_loi::uids(two), (QStringList{"u1", "u2"}));
    QCOMPARE(bep_loi::wo(two), (QList<qint64>{7, 8}));
    QCOMPARE(two["nv"], Json("Phone · Bo"));
    QVERIFY(!bep_loi::ghep(std::nullopt, "x", {}, std::nullopt, std::nullopt, QDateTime::currentDateTime()).contains("nv"));

    // Table 5 fails while table 3's dialog is open: its dialog follows, the record's error first.
    Bep k;
    k.bar.dung();
    k.chu.giuHop = true;
    k.chu.lines[3] = {mon("tea", "Drinks", 1)};
    k.chu.lines[5] = {mon("beer", "Drinks", 2, 1)};
    auto t3 = k.bep->printKitchen(3);
    QTRY_COMPARE(k.chu.hop.size(), 1);
    awaitTask(k.bep->printKitchen(5));
    QCOMPARE(k.bep->banBepLoiCho, QList<qint64>{5});
    QCOMPARE(k.chu.hop.size(), 1);
    k.chu.giuHop = false;
    awaitTask(std::move(t3));
    QCOMPARE(k.chu.hop.size(), 2);
    QCOMPARE(k.chu.hop[1].title, QString("Table 5: items did not reach the kitchen"));
    const QStringList body = k.chu.hop[1].body.split('\n');
    QVERIFY(body[0].startsWith("Bar: "));
    QCOMPARE(body[1], QString("  · beer ×1"));
    QCOMPARE(k.keu, 2);  // the test sound is not throttled; AmBao is
  }

  void toldTheKitchen() {
    Bep k;
    k.bar.dung();
    k.chu.traLoiHop = "tay";
    k.chu.lines[2] = {mon("tea", "Drinks", 4, 1)};
    awaitTask(k.bep->printKitchen(2, std::nullopt, std::nullopt, 12));
    QCOMPARE(k.chu.xacNhanDa.size(), 1);
    QCOMPARE(k.chu.xacNhanDa[0].title, QString("Told the kitchen directly?"));
    QVERIFY(k.chu.xacNhanDa[0].body.endsWith("\n\n  · tea ×3"));
    QCOMPARE(k.chu.lines[2][0].sentQty, 4);
    QVERIFY(!k.bep->bepLoiTheoBan.contains(2));
    const auto& log = k.chu.logs.last();
    QCOMPARE(log.action, QString("kitchen_manual"));
    QCOMPARE(log.newValue, std::optional<QString>("Table 2 • tea ×3"));
    QCOMPARE(log.meta["mon"][0]["sl"], Json(3));
    QCOMPARE(k.chu.dayLog, 1);
    QCOMPARE(k.baoDi.last().tt, QString("tay"));
    QVERIFY(k.baoDi.last().loi->startsWith("Bar: "));
  }

  void recordsSurviveARestart() {
    Bep k;
    k.bar.dung();
    k.chu.lines[6] = {mon("tea", "Drinks", 1)};
    k.bep->bao->cho.append(Json{{"id", 3}, {"tt", "ok"}});
    k.in1(6);
    // A second kitchen over the same store file reads both back and sends the queue.
    BepBan::PhuThuoc pt;
    pt.db = [&k] { return k.db; };
    pt.hen = &k.hen;
    QList<qint64> sent;
    pt.guiBao = [&sent](qint64 id, QString, std::optional<QString>) -> QCoro::Task<> {
      sent << id;
      co_return;
    };
    ChuBepThu chu2;
    chu2.lines[6] = k.chu.lines[6];
    BepBan again(chu2, pt);
    awaitTask(again.napBepLoi());
    QCOMPARE(bep_loi::uids(again.bepLoiTheoBan.value(6)), QStringList{"u-tea"});
    QCOMPARE(again.monBepLoi(6).size(), 1);
    QTRY_COMPARE(sent, QList<qint64>{3});
    QVERIFY(again.bao->cho.isEmpty());
  }

  // The records and the report queue as this build stores them are read back by a kitchen over
  // that file; what it writes keeps the form.
  void storedRecordsOfThisBuildAreRead() {
    QTemporaryDir dir;
    auto db = AppDb::overFile(dir.filePath("store.sqlite"));
    awaitTask(db->setSetting("bep.loi", R"({"6":{"loi":"Bar: off","luc":"2026-01-02T10:00:00.000","uids":["u-tea"],"wo":[3],"nv":"Cam"}})"));
    awaitTask(db->setSetting("bep.bao_cho", R"([{"id":3,"tt":"loi","loi":"Bar: off"}])"));
    HenGio hen;
    ChuBepThu chu;
    chu.lines[6] = {mon("tea", "Drinks", 1)};
    BepBan::PhuThuoc pt;
    pt.db = [db] { return db; };
    pt.hen = &hen;
    QList<std::pair<qint64, QString>> sent;
    pt.guiBao = [&sent](qint64 id, QString tt, std::optional<QString>) -> QCoro::Task<> {
      sent.append({id, tt});
      co_return;
    };
    {
      BepBan bep(chu, pt);
      awaitTask(bep.napBepLoi());
      QCOMPARE(bep.bepLoiTheoBan.value(6)["nv"], Json("Cam"));
      QCOMPARE(bep.monBepLoi(6).size(), 1);
      QTRY_COMPARE(sent, (QList<std::pair<qint64, QString>>{{3, "loi"}}));
      QTRY_COMPARE(awaitTask(db->getSetting("bep.bao_cho")), std::optional<QString>("[]"));
      QCOMPARE(awaitTask(db->getSetting("bep.loi")),
               std::optional<QString>(R"({"6":{"loi":"Bar: off","luc":"2026-01-02T10:00:00.000","uids":["u-tea"],"wo":[3],"nv":"Cam"}})"));
    }
    awaitTask(db->close());
  }

  void storeServerClaims() {
    struct Luot : LuotBep {
      BanDoLuotBep xin, tra;
      std::optional<BanDoLuotBep> cap;
      bool coMayChu() const override { return true; }
      QCoro::Task<std::optional<BanDoLuotBep>> giuLuotBep(qint64, BanDoLuotBep x) override {
        xin = x;
        co_return cap;
      }
      void traLuotBep(qint64, BanDoLuotBep t) override { tra = t; }
    };
    Bep k;
    auto luot = std::make_shared<Luot>();
    k.bep->datLuot(luot);
    k.chu.lines[1] = {mon("soup", "Food", 3, 1), mon("tea", "Drinks", 1), mon("rice", "Food", 1)};
    // Another terminal holds the rice and one unit of the soup; the bar printer is off.
    luot->cap = BanDoLuotBep{{"u-soup", {2, 3}}, {"u-tea", {0, 1}}};
    k.bar.dung();
    k.in1();
    QCOMPARE(luot->xin.value("u-soup"), (std::pair<qint64, qint64>(1, 3)));
    QVERIFY(k.giay(k.hot).contains("1 x soup"));
    QVERIFY(!k.giay(k.hot).contains("rice"));
    QCOMPARE(k.chu.lines[1][0].sentQty, 3);
    QCOMPARE(k.chu.lines[1][2].sentQty, 0);
    QCOMPARE(luot->tra, (BanDoLuotBep{{"u-tea", {0, 1}}}));
    QCOMPARE(k.chu.tinNhan.last(), QString("1 item(s) are being sent to the kitchen from another device"));
    QVERIFY(!bep_loi::uids(k.bep->bepLoiTheoBan.value(1)).contains("u-rice"));
    // Everything held elsewhere.
    luot->cap = BanDoLuotBep{};
    k.in1();
    QCOMPARE(k.chu.tinNhan.last(), QString("These items are already being sent to the kitchen from another device"));
    // Server unreachable: everything prints, nothing is released.
    k.bar.batDau();
    k.datMay();
    luot->cap.reset();
    luot->tra.clear();
    k.in1();
    QVERIFY(k.giay(k.bar).contains("1 x tea"));
    QVERIFY(k.giay(k.hot).contains("1 x rice"));
    QVERIFY(luot->tra.isEmpty());
  }

  void cancellationTickets() {
    Bep k;
    k.bep->thoiGian.huy = theoTocDo(400);  // the two removals of table 4 fall within it, on a loaded machine too
    k.chu.ma[4] = "DH.4";
    const CartLine soup = mon("soup", "Food", 3, 3);
    k.bep->baoHuyBep(4, soup, 1);
    QTest::qWait(20);
    k.bep->baoHuyBep(4, soup, 1);
    k.bep->baoHuyBep(7, mon("tea", "Drinks", 1, 1), 1);
    // Noted once the kept-job store has been read.
    QTRY_COMPARE(k.bep->huyBepTheoBan().value(4).size(), 2);
    QTRY_COMPARE(k.soPhieu(k.hot), 1);
    QTRY_COMPARE(k.soPhieu(k.bar), 1);
    const QString hot = k.giay(k.hot);
    QVERIFY(hot.contains("CANCELLED ITEMS"));
    QVERIFY(hot.contains("-2 x soup"));
    QVERIFY(hot.contains("DH.4"));
    QVERIFY(k.giay(k.bar).contains("-1 x tea"));
    QVERIFY(k.bep->huyBepTheoBan().isEmpty());
    // A product whose group no printer takes: nothing, no message. A printer off: said once.
    k.bep->baoHuyBep(4, mon("cake", "Dessert", 1, 1), 1);
    QTRY_VERIFY(k.bep->huyBepTheoBan().isEmpty());
    QTRY_COMPARE(k.hen.soDangCho(), 0);
    k.hot.dung();
    k.bep->baoHuyBep(4, soup, 1);
    QTRY_COMPARE(k.chu.tinNhan.size(), 1);
    QVERIFY(k.chu.tinNhan[0].startsWith("Cancel ticket not printed on Hot: "));
    // The batch is over: nothing waits for its delay, no print of it is under way.
    QTRY_VERIFY(k.bep->huyBepTheoBan().isEmpty() && k.hen.soDangCho() == 0);
    QCOMPARE(k.chu.tinNhan.size(), 1);
  }

  // A noted cancellation is on disk until its ticket is out; a batch left by an earlier run is
  // printed at the next start, not again on a printer it was already out on.
  void cancellationsKeptOnDiskUntilPrinted() {
    Bep k;
    const auto kept = [&k] { return awaitTask(k.db->getSetting(BepBan::kHuyCho)).value_or(QString()); };
    k.bep->thoiGian.huy = 300;
    awaitTask(k.bep->inHuyBepDaLuu());
    k.bep->baoHuyBep(4, mon("soup", "Food", 3, 3), 1);
    QTRY_VERIFY(kept().contains("\"uid\":\"u-soup\""));
    QCOMPARE(k.soPhieu(k.hot), 0);
    QTRY_COMPARE(k.soPhieu(k.hot), 1);
    QTRY_VERIFY(!kept().contains("\"mon\""));

    const Json left{{"cho", Json::array()},
                    {"dang_in",
                     {{{"id", "b1"}, {"ban", 6}, {"nhan", "Table 6"}, {"khu", "Garden"}, {"nv", "Cam"}, {"xong", {"Hot"}},
                       {"mon",
                        {{{"category", "Food"}, {"khach", 2}, {"productId", "soup"}, {"sl", 2}, {"soHd", "DH.6"}, {"ten", "soup"}, {"uid", "u-soup"}, {"sent_sau", 0}},
                         {{"category", "Drinks"}, {"khach", 2}, {"productId", "tea"}, {"sl", 1}, {"soHd", "DH.6"}, {"ten", "tea"}, {"uid", "u-tea"}, {"sent_sau", 0}}}}}}}};
    // An earlier run: no kitchen of this process holds the list any more.
    k.bep.reset();
    awaitTask(k.db->setSetting(BepBan::kHuyCho, QString::fromStdString(left.dump())));
    BepBan next(k.chu, [&k] {
      BepBan::PhuThuoc pt;
      pt.in = k.in.get();
      pt.db = [&k] { return k.db; };
      pt.hen = &k.hen;
      return pt;
    }());
    awaitTask(next.inHuyBepDaLuu());
    QTRY_COMPARE(k.soPhieu(k.bar), 1);
    QVERIFY(k.giay(k.bar).contains("-1 x tea"));
    QVERIFY(k.giay(k.bar).contains("Garden - Table 6"));
    QCOMPARE(k.soPhieu(k.hot), 1);  // the soup was out on Hot already
    QTRY_VERIFY(!kept().contains("\"mon\""));
  }

  // A cancellation still on its way when the cashier signs out (its delay not run yet, or its
  // ticket going to a slow printer), then signs in again to the same store or to another one:
  // the next screen's start leaves it to its work, it prints once, on its own store's printer,
  // and leaves its own store's file; no later start prints it again, in either store.

  // A ticket still going to a slow printer when its screen signs out: it prints once, and its
  // lines are marked sent in its own store's file. Signed in again to that store, a press waits
  // for it and prints nothing; in another store nothing of it is seen, and back in its store the
  // restored table shows the lines sent. Its audit record names its table and order code.
  void aTicketPrintingAtASignOutEndsOnceInItsOwnStore_data() {
    QTest::addColumn<bool>("cungQuan");
    QTest::newRow("same store") << true;
    QTest::newRow("other store") << false;
  }
  void aTicketPrintingAtASignOutEndsOnceInItsOwnStore() {
    QFETCH(bool, cungQuan);
    QTemporaryDir dir;
    const QString tepA = dir.filePath("a.sqlite"), tepB = dir.filePath("b.sqlite");
    MayInGia hotA, hotB;
    for (MayInGia* p : {&hotA, &hotB}) {
      p->noiDanhTinh();
      QVERIFY(p->batDau());
    }
    hotA.docCham = 16;
    for (auto [tep, may] : {std::pair{tepA, &hotA}, std::pair{tepB, &hotB}}) {
      auto db = AppDb::overFile(tep);
      awaitTask(PrinterConfig::saveKitchen(db, {KitchenPrinter{"Hot", "127.0.0.1", may->port(), {"Food"}, true}}));
      awaitTask(db->close());
    }
    const auto phieu = [](MayInGia& p) { return int(p.dong().count(QStringLiteral("[cut]"))); };
    const auto dangIn = [](const QString& tep) {
      return dbt::str(tep, "SELECT COALESCE((SELECT value FROM app_settings WHERE key = 'bep.dang_in'), '')");
    };
    auto hienTai = std::make_shared<std::shared_ptr<AppDb>>(AppDb::overFile(tepA));
    auto service = std::make_shared<PrintService>([hienTai] { return *hienTai; });
    Bep::vanChay().append(service);
    service->hen.ketNoi = 1000;
    HenGio hen;
    const auto taoBep = [&](ChuBepThu& chu) {
      BepBan::PhuThuoc pt;
      pt.in = service.get();
      pt.db = [hienTai] { return *hienTai; };
      pt.hen = &hen;
      pt.keu = [] {};
      auto bep = std::make_unique<BepBan>(chu, pt);
      awaitTask(bep->napBepLoi());
      return bep;
    };
    const QList<CartLine> banDau{mon("soup", "Food", 8)};
    ChuBepThu chu;  // the current table is 1; table 4 is a staff-phone order
    chu.lines[4] = banDau;
    chu.ma[4] = "DH.44";
    auto bep = taoBep(chu);
    bool xong = false;
    app::chayNen([](BepBan* b, bool& xong) -> QCoro::Task<> {
      co_await b->printKitchen(4, std::nullopt, QString("Phone · Lan"));
      xong = true;
    }(bep.get(), xong));
    QTRY_VERIFY(!hotA.duLieu().isEmpty());
    QVERIFY(dangIn(tepA).contains("\"uids\""));
    // Sign-out: the screen and its database go; sign-in: a new one, its tables restored from the
    // file as the tear-down left them (the soups unsent).
    bep.reset();
    awaitTask((*hienTai)->close());
    *hienTai = AppDb::overFile(cungQuan ? tepA : tepB);
    ChuBepThu chu2;
    chu2.lines[4] = banDau;
    auto bep2 = taoBep(chu2);
    awaitTask(bep2->printKitchen(4));
    QTRY_VERIFY_WITH_TIMEOUT(xong, 10'000);
    QCOMPARE(phieu(hotA), 1);
    QCOMPARE(phieu(hotB), cungQuan ? 0 : 1);  // the other store's own table 4 is its own
    if (cungQuan) {
      QCOMPARE(chu2.lines[4][0].sentQty, 8);
      QCOMPARE(chu2.tinNhan.last(), QString("Nothing new for the kitchen"));
      QVERIFY(chu2.daLuu.contains(4));
      QTRY_COMPARE(dangIn(tepA), QString("[]"));
    } else {
      QVERIFY(dangIn(tepB).isEmpty() || dangIn(tepB) == "[]");
      QTRY_VERIFY(dangIn(tepA).contains("\"xong\":true"));
      // Back in the first store: the restored table shows the soups sent.
      bep2.reset();
      awaitTask((*hienTai)->close());
      *hienTai = AppDb::overFile(tepA);
      ChuBepThu chu3;
      chu3.lines[4] = banDau;
      auto bep3 = taoBep(chu3);
      QTRY_COMPARE(chu3.lines[4][0].sentQty, 8);
      awaitTask(bep3->printKitchen(4));
      QCOMPARE(phieu(hotA), 1);
      QTRY_COMPARE(dangIn(tepA), QString("[]"));
      QVERIFY(bep3->bepLoiTheoBan.isEmpty());
    }
    // Its audit record: table 4 with its order code, not the table on screen.
    QCOMPARE(chu.logs.size(), 1);
    QCOMPARE(chu.logs[0].action, QString("print_kitchen"));
    QCOMPARE(chu.logs[0].ban, 4);
    QCOMPARE(chu.logs[0].ma, QString("DH.44"));
    awaitTask((*hienTai)->close());
  }

  void aCancellationInFlightPrintsOnceInItsOwnStore_data() {
    QTest::addColumn<bool>("cungQuan");  // signed in again to the same store
    QTest::addColumn<bool>("dangIn");    // its ticket is going to the printer (else its delay waits)
    QTest::newRow("same store, printing") << true << true;
    QTest::newRow("same store, waiting") << true << false;
    QTest::newRow("other store, printing") << false << true;
    QTest::newRow("other store, waiting") << false << false;
  }
  void aCancellationInFlightPrintsOnceInItsOwnStore() {
    QFETCH(bool, cungQuan);
    QFETCH(bool, dangIn);
    QTemporaryDir dir;
    const QString tepA = dir.filePath("a.sqlite"), tepB = dir.filePath("b.sqlite");
    MayInGia hotA, hotB;
    for (MayInGia* p : {&hotA, &hotB}) {
      p->noiDanhTinh();
      QVERIFY(p->batDau());
    }
    hotA.docCham = 16;  // a slow printer: the ticket takes a few hundred milliseconds
    for (auto [tep, may] : {std::pair{tepA, &hotA}, std::pair{tepB, &hotB}}) {
      auto db = AppDb::overFile(tep);
      awaitTask(PrinterConfig::saveKitchen(db, {KitchenPrinter{"Hot", "127.0.0.1", may->port(), {"Food"}, true}}));
      awaitTask(db->close());
    }
    const auto phieu = [](MayInGia& p) { return int(p.dong().count(QStringLiteral("[cut]"))); };
    const auto conHuy = [](const QString& tep) {
      return dbt::str(tep, "SELECT COALESCE((SELECT value FROM app_settings WHERE key = 'bep.huy_cho'), '')").contains("\"mon\"");
    };
    // The process's current database, as app::db() is; the print service, as the process's,
    // outlives the test (a print of a failed check may still be on its way).
    auto hienTai = std::make_shared<std::shared_ptr<AppDb>>(AppDb::overFile(tepA));
    auto service = std::make_shared<PrintService>([hienTai] { return *hienTai; });
    Bep::vanChay().append(service);
    service->hen.ketNoi = 1000;
    HenGio hen;
    int dong = 0;  // connections of the printers closed
    for (MayInGia* p : {&hotA, &hotB}) QObject::connect(p, &MayInGia::dongKetNoi, p, [&dong](int) { ++dong; });
    const auto xongHet = [&] { return hen.soDangCho() == 0 && dong == hotA.ketNoi().size() + hotB.ketNoi().size(); };
    const auto taoBep = [&](ChuBepThu& chu) {
      BepBan::PhuThuoc pt;
      pt.in = service.get();
      pt.db = [hienTai] { return *hienTai; };
      pt.hen = &hen;
      pt.keu = [] {};
      auto bep = std::make_unique<BepBan>(chu, pt);
      bep->thoiGian.huy = dangIn ? 20 : 400;
      return bep;
    };
    // One unit of a soup sent 3 is removed from table 4; the table keeps 2, sent 2.
    ChuBepThu chu;
    chu.lines[4] = {mon("soup", "Food", 2, 2)};
    auto bep = taoBep(chu);
    awaitTask(bep->inHuyBepDaLuu());
    bep->baoHuyBep(4, mon("soup", "Food", 3, 3), 1);
    QTRY_VERIFY(conHuy(tepA));
    if (dangIn) QTRY_VERIFY(!hotA.duLieu().isEmpty());
    // Sign-out: the screen and its database go; sign-in: a new database and a new screen, which
    // prints what an earlier run left.
    bep.reset();
    awaitTask((*hienTai)->close());
    *hienTai = AppDb::overFile(cungQuan ? tepA : tepB);
    ChuBepThu chu2;
    chu2.lines[4] = chu.lines[4];
    auto bep2 = taoBep(chu2);
    awaitTask(bep2->inHuyBepDaLuu());
    QVERIFY(!conHuy(tepB));
    // The batch prints and leaves its own store's file; every delay and print ends.
    QTRY_VERIFY_WITH_TIMEOUT(!conHuy(tepA) && phieu(hotA) > 0 && xongHet(), 10'000);
    QCOMPARE(phieu(hotA), 1);
    QCOMPARE(phieu(hotB), 0);
    QVERIFY(hotA.dong().join('\n').contains("-1 x soup"));
    // Later starts of either store print nothing more.
    bep2.reset();
    awaitTask((*hienTai)->close());
    for (const QString& tep : {tepA, tepB}) {
      *hienTai = AppDb::overFile(tep);
      ChuBepThu chu3;
      chu3.lines[4] = chu.lines[4];
      auto bep3 = taoBep(chu3);
      awaitTask(bep3->inHuyBepDaLuu());
      bep3.reset();
      awaitTask((*hienTai)->close());
    }
    QTRY_VERIFY(xongHet());
    QCOMPARE(phieu(hotA), 1);
    QCOMPARE(phieu(hotB), 0);
    QVERIFY(!conHuy(tepA));
    QVERIFY(!conHuy(tepB));
  }
};
VP_TEST(BepBanTest)

#include "bep_ban_test.moc"
