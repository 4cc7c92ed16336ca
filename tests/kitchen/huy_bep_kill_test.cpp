// A terminal killed 0.3 s after a removal noted its cancellation ticket: the next start prints
// the ticket, checked against the restored table; a run that printed it leaves nothing to print
// again.
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "base/hen_gio.h"
#include "chu_bep_thu.h"
#include "db/app_db.h"
#include "may_in_gia.h"
#include "print/print_service.h"
#include "print/printer_config.h"
#include "test_registry.h"

class HuyBepKillTest : public QObject {
  Q_OBJECT
 private slots:
  void ticketOfAKilledRunPrintsAtTheNextStart_data() {
    QTest::addColumn<bool>("giet");     // killed 0.3 s after the removal
    QTest::addColumn<bool>("daLuu");    // the restored table shows the removal (sent 3 -> 2)
    QTest::addColumn<int>("luc");       // tickets printed by the killed or finished run
    QTest::addColumn<int>("sauKhoi");   // tickets printed at the next start
    QTest::newRow("killed, the removal on disk") << true << true << 0 << 1;
    QTest::newRow("killed before the removal reached the disk") << true << false << 0 << 0;
    QTest::newRow("not killed: printed once") << false << true << 1 << 0;
  }
  void ticketOfAKilledRunPrintsAtTheNextStart() {
    QFETCH(bool, giet);
    QFETCH(bool, daLuu);
    QFETCH(int, luc);
    QFETCH(int, sauKhoi);
    QTemporaryDir dir;
    const QString file = dir.filePath("store.sqlite");
    MayInGia hot;
    hot.noiDanhTinh();
    QVERIFY(hot.batDau());
    {
      auto db = AppDb::overFile(file);
      awaitTask(PrinterConfig::saveKitchen(db, {KitchenPrinter{"Hot", "127.0.0.1", hot.port(), {"Food"}, true}}));
      awaitTask(db->close());
    }
    const auto soPhieu = [&hot] { return int(hot.dong().count(QStringLiteral("[cut]"))); };
    QProcess child;
    child.start(VP_HUY_BEP_CON, {file});
    QVERIFY2(child.waitForStarted(), "child did not start");
    QByteArray out;
    while (!out.contains("N\n") && child.waitForReadyRead(10'000)) out += child.readAll();
    QVERIFY2(out.contains("N\n"), out.constData());
    if (giet) {
      QTest::qWait(300);
      child.kill();  // SIGKILL
    } else {
      while (!out.contains("P\n") && child.waitForReadyRead(10'000)) out += child.readAll();
      QVERIFY2(out.contains("P\n"), out.constData());
    }
    QVERIFY(child.waitForFinished());
    QTRY_VERIFY(hot.ranh());  // the dead child's connections are read to their end
    QCOMPARE(soPhieu(), luc);

    // The next start, over the same file, once its tables are restored.
    auto db = AppDb::overFile(file);
    PrintService service([db] { return db; });
    service.hen.ketNoi = 1000;
    HenGio hen;
    ChuBepThu chu;
    chu.lines[4] = {CartLine("7", "", "Soup", daLuu ? 2 : 3, 2.0, {.category = "Food", .sentQty = daLuu ? 2 : 3, .uid = "soup"})};
    BepBan::PhuThuoc pt;
    pt.in = &service;
    pt.db = [db] { return db; };
    pt.hen = &hen;
    {
      BepBan bep(chu, pt);
      awaitTask(bep.inHuyBepDaLuu());
      QTRY_VERIFY(hot.ranh());
      QCOMPARE(soPhieu(), luc + sauKhoi);
      if (luc + sauKhoi > 0) {
        const QString paper = hot.dong().join('\n');
        QVERIFY2(paper.contains("-1 x Soup") && paper.contains("Table 4"), qPrintable(paper));
      }
    }
    // Nothing is left to print at the start after.
    {
      BepBan bep(chu, pt);
      awaitTask(bep.inHuyBepDaLuu());
      QTRY_VERIFY(hot.ranh());
      QCOMPARE(soPhieu(), luc + sauKhoi);
    }
    awaitTask(db->close());
  }

  // A terminal killed while a kitchen ticket was going to a slow printer: the next start, once
  // its tables are restored, records the lines as "not confirmed" (the kitchen may have them),
  // so nothing prints again before the kitchen is asked; the print leaves the file.
  void ticketPrintingWhenKilledIsNotConfirmedAtTheNextStart() {
    QTemporaryDir dir;
    const QString file = dir.filePath("store.sqlite");
    MayInGia hot;
    hot.noiDanhTinh();
    QVERIFY(hot.batDau());
    hot.docCham = 16;
    {
      auto db = AppDb::overFile(file);
      awaitTask(PrinterConfig::saveKitchen(db, {KitchenPrinter{"Hot", "127.0.0.1", hot.port(), {"Food"}, true}}));
      awaitTask(db->close());
    }
    QProcess child;
    child.start(VP_HUY_BEP_CON, {file, "in"});
    QVERIFY2(child.waitForStarted(), "child did not start");
    QByteArray out;
    while (!out.contains("I\n") && child.waitForReadyRead(10'000)) out += child.readAll();
    QVERIFY2(out.contains("I\n"), out.constData());
    QTRY_VERIFY(!hot.duLieu().isEmpty());
    child.kill();  // SIGKILL
    QVERIFY(child.waitForFinished());
    auto db = AppDb::overFile(file);
    PrintService service([db] { return db; });
    service.hen.ketNoi = 1000;
    HenGio hen;
    ChuBepThu chu;
    chu.lines[4] = {CartLine("7", "", "Soup", 8, 2.0, {.category = "Food", .uid = "soup"})};
    BepBan::PhuThuoc pt;
    pt.in = &service;
    pt.db = [db] { return db; };
    pt.hen = &hen;
    pt.keu = [] {};
    {
      BepBan bep(chu, pt);
      awaitTask(bep.napBepLoi());
      QTRY_VERIFY(bep.bepKhongRo(4));
      QCOMPARE(bep.monBepLoi(4).size(), 1);
      QTRY_COMPARE(awaitTask(db->getSetting(QString::fromLatin1(BepBan::kDangIn))).value_or(QString()), QString("[]"));
    }
    // The record stays at the start after; nothing more is added.
    {
      BepBan bep(chu, pt);
      awaitTask(bep.napBepLoi());
      QVERIFY(bep.bepKhongRo(4));
    }
    awaitTask(db->close());
  }
};
VP_TEST(HuyBepKillTest)
#include "huy_bep_kill_test.moc"
