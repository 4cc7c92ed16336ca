// A terminal killed with kill -9 a quarter of a second after it moved an open table, its draft
// push not answered (the back end hangs, loses the answer, or answers): after the next start the
// back end lists the order at its new table only.
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "db/app_db.h"
#include "dev_server_test.h"
#include "order/ban_mo.h"
#include "test_registry.h"

class BanMoKillTest : public DevServerTest {
  Q_OBJECT

  // The back end's open orders: table -> uuid.
  QMap<qint64, QString> donMayChu() {
    QMap<qint64, QString> out;
    for (const Json& o : awaitTask(khach->api.keoBanDangMo()))
      out.insert(o["table_no"].get<qint64>(), QString::fromStdString(o["uuid"].get<std::string>()));
    return out;
  }
  QStringList chay(QProcess& p, const QString& file, const QStringList& lenh) {
    p.start(VP_BAN_MO_CON, QStringList{file, dev->url(), khach->token, "101"} + lenh);
    if (!p.waitForStarted()) return {"not started"};
    return {};
  }

 private slots:
  void init() {
    DevServerTest::init();
    khach->dangNhap("pos1");
  }

  void movedTableKilledAfterTheMove_data() {
    QTest::addColumn<QString>("loi");
    QTest::newRow("push hangs") << "hang";
    QTest::newRow("answer lost") << "lose";
    QTest::newRow("answered") << "";
  }
  void movedTableKilledAfterTheMove() {
    QFETCH(QString, loi);
    QTemporaryDir dir;
    const QString file = dir.filePath("pos.sqlite");
    {
      auto db = AppDb::overFile(file);
      BanMo::PhuThuoc pt;
      pt.db = [db] { return db; };
      pt.api = [this] { return &khach->api; };
      pt.phien = [] { return PhienBan{101, 1, 5}; };
      BanMo b(pt);
      b.moBanMoi(3, 2);
      b.cac.cua(3).lines << CartLine("2", "2", "Tea", 2, 25000);
      awaitTask(b.luuBan(3));
      QTRY_VERIFY(b.dangDay().isEmpty());
      awaitTask(db->close());
    }
    const QMap<qint64, QString> truoc = donMayChu();
    QCOMPARE(truoc.keys(), QList<qint64>{3});
    if (!loi.isEmpty()) dev->fault({{"path", "/api/v1/invoices"}, {"mode", loi.toStdString()}, {"times", 1}});

    QProcess con;
    QCOMPARE(chay(con, file, {"chuyen", "3", "7"}), QStringList());
    QByteArray out;
    QVERIFY(QTest::qWaitFor([&] {
      con.waitForReadyRead(50);
      out += con.readAllStandardOutput();
      return out.contains("D\n");
    }, 10'000));
    QTest::qWait(250);
    con.kill();
    QVERIFY(con.waitForFinished());

    QProcess lai;
    QCOMPARE(chay(lai, file, {"nhip"}), QStringList());
    QVERIFY(lai.waitForFinished(30'000));
    QVERIFY2(lai.readAllStandardOutput().contains("E\n"), qPrintable(lai.readAllStandardError()));
    QCOMPARE(donMayChu(), (QMap<qint64, QString>{{7, truoc.value(3)}}));
  }

  // A line the kitchen was told of removed (the table written at once, as the sales screen does
  // for its cancellation ticket), the terminal killed before its debounced save, or once that
  // save's draft push reached the back end and hangs: after the next start's push tick the back
  // end's open order of the table no longer holds the line.
  void removalKilledBeforeItsPushReachesTheBackEnd_data() {
    QTest::addColumn<bool>("luu");  // the debounced save ran, its push hangs
    QTest::newRow("killed before the save") << false;
    QTest::newRow("killed while the save's push hangs") << true;
  }
  void removalKilledBeforeItsPushReachesTheBackEnd() {
    QFETCH(bool, luu);
    QTemporaryDir dir;
    const QString file = dir.filePath("pos.sqlite");
    {
      auto db = AppDb::overFile(file);
      BanMo::PhuThuoc pt;
      pt.db = [db] { return db; };
      pt.api = [this] { return &khach->api; };
      pt.phien = [] { return PhienBan{101, 1, 5}; };
      BanMo b(pt);
      b.moBanMoi(3, 2);
      b.cac.cua(3).lines << CartLine("2", "2", "Tea", 2, 25000, {.sentQty = 2, .uid = "tea"})
                         << CartLine("4", "4", "Cake", 1, 30000, {.sentQty = 1, .uid = "cake"});
      awaitTask(b.luuBan(3));
      QTRY_VERIFY(b.dangDay().isEmpty());
      awaitTask(db->close());
    }
    const auto monMayChu = [this] {
      QStringList out;
      for (const Json& o : awaitTask(khach->api.keoBanDangMo()))
        if (o["table_no"] == Json(3))
          for (const Json& it : o["items"]) out << QString::number(it["product_id"].get<qint64>());
      return out;
    };
    QCOMPARE(monMayChu(), (QStringList{"2", "4"}));
    if (luu) dev->fault({{"path", "/api/v1/invoices"}, {"mode", "hang"}, {"times", 1}});
    const qsizetype dayTruoc = dev->requestsTo("/api/v1/invoices", "POST").size();

    QProcess con;
    QStringList lenh{"xoa", "3", "tea"};
    if (luu) lenh << "luu";
    QCOMPARE(chay(con, file, lenh), QStringList());
    QByteArray out;
    const QByteArray moc = luu ? "S\n" : "D\n";
    QVERIFY(QTest::qWaitFor([&] {
      con.waitForReadyRead(50);
      out += con.readAllStandardOutput();
      return out.contains(moc);
    }, 10'000));
    // Killed once the removal is on disk; with the save, once its push reached the back end.
    if (luu) QTRY_VERIFY_WITH_TIMEOUT(dev->requestsTo("/api/v1/invoices", "POST").size() > dayTruoc, 10'000);
    con.kill();
    QVERIFY(con.waitForFinished());
    QCOMPARE(monMayChu(), (QStringList{"2", "4"}));

    QProcess lai;
    QCOMPARE(chay(lai, file, {"nhip"}), QStringList());
    QVERIFY(lai.waitForFinished(30'000));
    QVERIFY2(lai.readAllStandardOutput().contains("E\n"), qPrintable(lai.readAllStandardError()));
    QCOMPARE(monMayChu(), QStringList{"4"});
  }
};

VP_TEST(BanMoKillTest)
#include "ban_mo_kill_test.moc"
