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
};

VP_TEST(BanMoKillTest)
#include "ban_mo_kill_test.moc"
