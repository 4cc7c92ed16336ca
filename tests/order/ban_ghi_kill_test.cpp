// A terminal killed at random moments while it changes and saves its open tables: after every
// kill each table on disk is one of the states the terminal saved (never a torn or mixed one),
// no state whose save completed is lost, and the next start restores every row.
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include "db_fixture.h"
#include "test_registry.h"

namespace {

constexpr qint64 kTongThayDoi = 1000;
constexpr qint64 kSoBan = 7;

// What the terminal asked for, per table: its states in order (none: the table was closed) and
// the index of the last one whose save completed.
struct LichSu {
  QList<std::optional<QString>> trangThai;
  QList<qint64> thayDoi;  // the change number of each state
  qsizetype daXong = -1;
};

}  // namespace

class BanGhiKillTest : public QObject {
  Q_OBJECT

 private slots:
  void killedTerminalKeepsWholeTables() {
    QTemporaryDir dir;
    const QString file = dir.filePath("pos.sqlite");
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator rng(seed);
    QHash<qint64, LichSu> ls;
    qint64 tiep = 0;
    int lan = 0;
    while (tiep < kTongThayDoi) {
      ++lan;
      const qint64 rowsBefore = QFile::exists(file) ? dbt::num(file, "SELECT COUNT(*) FROM open_orders") : 0;
      QProcess child;
      child.start(VP_BAN_GHI_CON, {file, QString::number(tiep), QString::number(kTongThayDoi)});
      QVERIFY2(child.waitForStarted(), "child did not start");
      // Killed after a random number of lines, or left to finish.
      const int giet = rng.bounded(20, 400);
      int dong = 0;
      bool het = false;
      bool hong = false;
      // Lines the child wrote before it was killed are still read: a change it printed may have
      // reached the disk after we stopped listening.
      auto doc = [&](const QString& line) {
        const QStringList p = line.split(' ');
        if (p[0] == "R") {
          if (p.value(1).toLongLong() != rowsBefore) hong = true;  // every row restored
        } else if (p[0] == "S" || p[0] == "X") {
          LichSu& h = ls[p[1].toLongLong()];
          const qint64 k = p[2].toLongLong();
          h.thayDoi << k;
          if (p[0] == "S") h.trangThai << line.section(' ', 3);
          else h.trangThai << std::nullopt;
          tiep = k + 1;
        } else if (p[0] == "D") {
          LichSu& h = ls[p[1].toLongLong()];
          const qsizetype i = h.thayDoi.indexOf(p[2].toLongLong());
          if (i < 0) hong = true;
          h.daXong = std::max(h.daXong, i);
        } else if (p[0] == "E") {
          het = true;
        }
      };
      while (!het && dong < giet && child.waitForReadyRead(10'000)) {
        while (child.canReadLine()) {
          doc(QString::fromUtf8(child.readLine()).chopped(1));
          ++dong;
        }
      }
      if (!het) child.kill();
      QVERIFY(child.waitForFinished());
      // Only whole lines: a line cut by the kill was printed before its save was asked for.
      while (child.canReadLine()) doc(QString::fromUtf8(child.readLine()).chopped(1));
      QVERIFY2(!hong, qPrintable(QString("seed %1, run %2: the child's report does not add up").arg(seed).arg(lan)));

      // Every table on disk is one of its states from the last completed save on.
      const QStringList rows = dbt::rows(file, "SELECT table_no, payload FROM open_orders");
      QHash<qint64, QString> disk;
      for (const QString& r : rows) disk.insert(r.section(',', 0, 0).toLongLong(), r.section(',', 1));
      for (qint64 so = 1; so <= kSoBan; ++so) {
        const LichSu& h = ls.value(so);
        const std::optional<QString> coTren = disk.contains(so) ? std::optional<QString>(disk[so]) : std::nullopt;
        bool hopLe = h.daXong < 0 && (h.trangThai.isEmpty() || !coTren);
        for (qsizetype i = std::max<qsizetype>(h.daXong, 0); !hopLe && i < h.trangThai.size(); ++i)
          hopLe = h.trangThai[i] == coTren;
        QVERIFY2(hopLe, qPrintable(QString("seed %1, run %2, table %3: %4").arg(seed).arg(lan).arg(so)
                                       .arg(coTren.value_or("(no row)").left(200))));
      }
    }
    QVERIFY(lan > 1);
  }
};
VP_TEST(BanGhiKillTest)

#include "ban_ghi_kill_test.moc"
