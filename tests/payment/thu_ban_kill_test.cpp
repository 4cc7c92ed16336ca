// A selling terminal killed at random moments: after every restart and outbox upload the back
// end holds every paid sale exactly once, no invoice number is used twice and no paid table is
// open again.
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "await_task.h"
#include "base/pref_store.h"
#include "db/app_db.h"
#include "db_fixture.h"
#include "dev_server_test.h"
#include "services/session.h"
#include "sync/sync_service.h"
#include "test_registry.h"

namespace {
constexpr qint64 kSoBan = 1000;
}  // namespace

class ThuBanKillTest : public DevServerTest {
  Q_OBJECT

 private slots:
  void killedTerminalLosesNoSaleAndPaysNoneTwice() {
    const Json signIn = khach->dangNhap();
    const qint64 location = signIn["device"]["location_id"].get<qint64>();
    QTemporaryDir dir;
    const QString file = dir.filePath("pos.sqlite");
    const QString journal = dir.filePath("journal.jsonl");
    const QString prefsFile = dir.filePath("prefs.json");
    {
      QFile f(prefsFile);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(QString(R"({"user_id":42,"business_id":3,"location_id":%1,"franchise_id":5,"pos_no":2})").arg(location).toUtf8());
    }
    PrefStore prefs(dir.filePath("parent.json"));
    Session session(prefs);
    awaitTask(session.save(3, 5, location, 2, QString("Kill"), khach->token, 1));

    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator rng(seed);
    QSet<QString> daTra;       // order codes whose checkout ended in the child
    QHash<QString, QString> so;  // order code -> invoice number it reported
    bool het = false;
    int lan = 0;
    while (!het) {
      ++lan;
      QProcess child;
      child.start(VP_THU_BAN_CON, {file, journal, prefsFile, QString::number(kSoBan)});
      QVERIFY2(child.waitForStarted(), "child did not start");
      const int giet = rng.bounded(3, 160);
      int dong = 0;
      auto doc = [&](const QString& line) {
        const QStringList p = line.split(' ');
        if (p[0] == "P") {
          daTra.insert(p[1]);
          so.insert(p[1], p[2]);
        } else if (p[0] == "E") {
          het = true;
        }
      };
      while (!het && dong < giet && child.waitForReadyRead(20'000)) {
        while (child.canReadLine()) {
          doc(QString::fromUtf8(child.readLine()).chopped(1));
          ++dong;
        }
      }
      if (!het) {
        // Somewhere inside the next sale.
        QThread::usleep(rng.bounded(0u, 4000u));
        child.kill();
      }
      QVERIFY(child.waitForFinished());
      while (child.canReadLine()) doc(QString::fromUtf8(child.readLine()).chopped(1));
      // The outbox upload, as the next start would run it.
      std::shared_ptr<AppDb> db = AppDb::overFile(file);
      auto sync = std::make_shared<SyncService>(khach->api, db, session, nullptr);
      awaitTask(sync->pushOutbox());
      awaitTask(db->close());
      QVERIFY2(lan < 400, qPrintable(QString("seed %1: no end after %2 runs").arg(seed).arg(lan)));
    }
    QVERIFY(lan > 1);

    const Json rows = dev->control("/__dev/invoices")["data"];
    QSet<QString> codes, numbers;
    for (const Json& r : rows) {
      const QString code = QString::fromStdString(r["order_code"].get<std::string>());
      const QString number = QString::fromStdString(r["invoice_code"].get<std::string>());
      QVERIFY2(!codes.contains(code), qPrintable(QString("seed %1: order %2 paid twice").arg(seed).arg(code)));
      QVERIFY2(!numbers.contains(number), qPrintable(QString("seed %1: number %2 used twice").arg(seed).arg(number)));
      codes.insert(code);
      numbers.insert(number);
    }
    QCOMPARE(rows.size(), size_t(kSoBan));
    for (const QString& c : daTra) {
      QVERIFY2(codes.contains(c), qPrintable(QString("seed %1: paid order %2 lost").arg(seed).arg(c)));
      QVERIFY(numbers.contains(so.value(c)));
    }
    // Every order is paid and closed; every row was uploaded.
    QCOMPARE(dbt::num(file, "SELECT COUNT(*) FROM open_orders"), 0);
    QCOMPARE(dbt::num(file, "SELECT COUNT(*) FROM sync_queue WHERE status <> 'DONE'"), 0);
  }
};
VP_TEST(ThuBanKillTest)

#include "thu_ban_kill_test.moc"
