// A terminal killed at random moments during 500 moves and merges of its open tables: after every
// kill and restart each order line is on disk exactly once.
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "db/app_db.h"
#include "db_fixture.h"
#include "order/ban_json.h"
#include "test_registry.h"

namespace {

constexpr qint64 kSoThaoTac = 500;
constexpr int kSoBanDau = 24;  // open tables at the start, of two lines each

// The line ids on disk, with the number of rows holding each.
QHash<QString, int> dongTrenDia(const QString& file) {
  QHash<QString, int> n;
  for (const QString& payload : dbt::rows(file, "SELECT payload FROM open_orders")) {
    const auto doc = doc_json::phanTich(std::string_view(payload.toStdString()));
    if (!doc) {
      n[QStringLiteral("(unreadable row)")] += 1;
      continue;
    }
    for (const Json& l : (*doc)["lines"]) n[QString::fromStdString(l.value("uid", std::string()))] += 1;
  }
  return n;
}

}  // namespace

class DoiBanKillTest : public QObject {
  Q_OBJECT
 private slots:
  void everyLineOnDiskOnce() {
    QTemporaryDir dir;
    const QString file = dir.filePath("pos.sqlite");
    QSet<QString> uids;
    {
      auto db = AppDb::overFile(file);
      CacBan cac;
      for (int so = 1; so <= kSoBanDau; ++so) {
        DonBan& d = cac.cua(so);
        d.openedAt = QDateTime::currentDateTime().addSecs(-so * 60);
        d.code = QStringLiteral("DH.1.1.1.%1").arg(so, 5, 10, QLatin1Char('0'));
        d.uuid = QStringLiteral("u-%1").arg(so);
        for (int i = 0; i < 2; ++i) {
          CartLine::Them t;
          t.uid = QStringLiteral("L%1-%2").arg(so).arg(i);
          uids << t.uid;
          d.lines << CartLine(QString::number(10 + i), QString::number(10 + i), "Tea", 1 + i, 2.0, t);
        }
        awaitTask(db->luuBan(so, ban_json::goiBan(cac, so)));
      }
      awaitTask(db->close());
    }
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator rng(seed);
    qint64 tiep = 0;
    int lan = 0;
    while (tiep < kSoThaoTac) {
      ++lan;
      QProcess child;
      child.start(VP_DOI_BAN_CON, {file, QString::number(tiep), QString::number(kSoThaoTac), QString::number(seed)});
      QVERIFY2(child.waitForStarted(), "child did not start");
      const int giet = rng.bounded(1, 60);  // operations done before the kill
      int xong = 0;
      bool het = false;
      auto doc = [&](const QString& line) {
        if (line.startsWith("D ")) {
          tiep = line.mid(2).toLongLong() + 1;
          ++xong;
        } else if (line == "E") {
          het = true;
          tiep = kSoThaoTac;
        }
      };
      while (!het && xong < giet && child.waitForReadyRead(10'000))
        while (child.canReadLine()) doc(QString::fromUtf8(child.readLine()).chopped(1));
      if (!het) child.kill();
      QVERIFY(child.waitForFinished());
      while (child.canReadLine()) doc(QString::fromUtf8(child.readLine()).chopped(1));
      // An operation whose "D" was not read may have committed: the next run starts after it
      // either way, since each run draws from the tables on disk.
      const QHash<QString, int> n = dongTrenDia(file);
      QCOMPARE(QSet<QString>(n.keyBegin(), n.keyEnd()), uids);
      for (auto it = n.cbegin(); it != n.cend(); ++it)
        QVERIFY2(it.value() == 1, qPrintable(QString("seed %1, run %2: line %3 on %4 rows").arg(seed).arg(lan).arg(it.key()).arg(it.value())));
    }
    QVERIFY(lan > 1);
  }
};
VP_TEST(DoiBanKillTest)
#include "doi_ban_kill_test.moc"
