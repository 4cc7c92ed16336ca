/*
 * Checks the queue figures that AppDb reports: counts per status, time of the last success,
 * reasons of failed invoices, unsent rows, the newest invoices and the retry-now call. Each test
 * opens its own database, fills it with enqueue and ghiKetQua, then reads the figures back through
 * awaitTask. The databases share one temporary folder and one settable clock.
 */
#include <QTest>

#include "await_task.h"
#include "db/app_db.h"
#include "db_fixture.h"
#include "test_registry.h"

class AppDbStatsTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  dbt::Clock clock_;
  int n_ = 0;

  std::shared_ptr<AppDb> fresh() {
    // The counter rises before use, so the files are s1.sqlite, s2.sqlite and so on, and no test
    // sees the rows of another.
    return AppDb::overFile(dir_.path() + QString("/s%1.sqlite").arg(++n_), clock_.fn());
  }

 private slots:
  void emptyOutbox() {
    auto db = fresh();
    QVERIFY(awaitTask(db->thongKeHangDoi()).isEmpty());
    QCOMPARE(awaitTask(db->lanDayCuoi()), std::nullopt);
    QVERIFY(awaitTask(db->lyDoHoaDonLoi()).isEmpty());
    QCOMPARE(awaitTask(db->thuLaiNgay()), 0);
    QCOMPARE(awaitTask(db->soChuaGui()), 0);
    QCOMPARE(awaitTask(db->soHoaDonChuaLen()), 0);
    QVERIFY(awaitTask(db->hoaDonGanDay()).isEmpty());
  }

  void smallFixture() {
    auto db = fresh();
    // Invoices: 2 DONE, 1 PENDING, 7 FAILED over five error texts and one without text.
    // Audit rows: 1 FAILED, 1 PENDING.
    const auto add = [&](const QString& uuid, const QString& type) { awaitTask(db->enqueue(uuid, type, "{}", 1)); };
    add("d1", "invoice");
    add("d2", "invoice");
    add("p1", "invoice");
    const QStringList errs{"net", "net", "net", "wrong_store", "wrong_store", "invalid", "dup"};
    for (int i = 0; i < errs.size(); ++i) add(QString("f%1").arg(i), "invoice");
    add("fnull", "invoice");
    add("log1", "order_log");
    add("log2", "order_log");
    awaitTask(db->ghiKetQua("d1", true));
    // The two successes lie 500 ms apart, so lanDayCuoi must pick the later one to pass.
    clock_.set(clock_.now() + 500);
    awaitTask(db->ghiKetQua("d2", true));
    const qint64 lastDone = clock_.now();
    for (int i = 0; i < errs.size(); ++i) awaitTask(db->ghiKetQua(QString("f%1").arg(i), false, errs[i]));
    awaitTask(db->ghiKetQua("fnull", false));
    awaitTask(db->ghiKetQua("log1", false, QString("net")));

    // Audit rows count here too: PENDING is p1 and log2, FAILED is the eight failed invoices and
    // log1.
    QCOMPARE(awaitTask(db->thongKeHangDoi()),
             (QMap<QString, qint64>{{"DONE", 2}, {"PENDING", 2}, {"FAILED", 9}}));
    QCOMPARE(awaitTask(db->lanDayCuoi()), std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(lastDone)));
    // QDateTime compares instants whatever their time spec, so local time needs a check of its
    // own.
    QCOMPARE(awaitTask(db->lanDayCuoi())->timeSpec(), Qt::LocalTime);
    const QList<LyDoLoi> why = awaitTask(db->lyDoHoaDonLoi());
    // Only the top three reasons come back, largest first. The "net" of log1 is left out, or its
    // count would be 4.
    QCOMPARE(why.size(), 3);
    QCOMPARE(why[0], (LyDoLoi{"net", 3}));
    QCOMPARE(why[1], (LyDoLoi{"wrong_store", 2}));
    // Several reasons occur once, so only the count of the third place is fixed.
    QCOMPARE(why[2].so, 1);
    QCOMPARE(awaitTask(db->soChuaGui()), 11);
    QCOMPARE(awaitTask(db->soHoaDonChuaLen()), 9);  // 1 pending + 8 failed invoices, also the one without text

    // Retry now: the waiting FAILED rows are due at once; nothing else changes.
    QCOMPARE(awaitTask(db->pendingBatch(50)).size(), 2);
    QCOMPARE(awaitTask(db->thuLaiNgay()), 9);
    const QList<SyncQueueData> due = awaitTask(db->pendingBatch(50));
    QCOMPARE(due.size(), 11);
    for (const SyncQueueData& r : due) {
      if (r.status == "FAILED") {
        QCOMPARE(r.nextTryAt, 0);
        // The recorded attempt survives; only the wait is cleared.
        QCOMPARE(r.attempts, 1);
      }
    }
    QCOMPARE(awaitTask(db->thongKeHangDoi()).value("FAILED"), 9);
  }

  void newestInvoices() {
    auto db = fresh();
    // Seven order_log rows are mixed in, l350 even after the last invoice. The 300 newest invoices
    // run from i350 down to i51.
    for (int i = 1; i <= 350; ++i) {
      awaitTask(db->enqueue(QString("i%1").arg(i), "invoice", "{}", 1));
      if (i % 50 == 0) awaitTask(db->enqueue(QString("l%1").arg(i), "order_log", "{}", 1));
    }
    const QList<SyncQueueData> rows = awaitTask(db->hoaDonGanDay());
    QCOMPARE(rows.size(), 300);
    QCOMPARE(rows.front().uuid, QString("i350"));
    QCOMPARE(rows.back().uuid, QString("i51"));
    for (const SyncQueueData& r : rows) QCOMPARE(r.syncType, QString("invoice"));
  }
};
VP_TEST(AppDbStatsTest)
#include "stats_test.moc"
