/*
 * Runs the outbox kept in sync_queue through its life: enqueue adds a row, ghiKetQua records the
 * server's verdict on it, and pendingBatch hands out what is due by the test's own clock. A
 * refusal moves next_try_at forward and an acceptance ends the row's turn, so the cases set the
 * clock to either side of that moment and look at what comes back. init opens a new database file
 * before a case and cleanup drops it, while the clock is shared and runs on from case to case.
 */
#include <QTest>

#include "await_task.h"
#include "db/app_db.h"
#include "db_fixture.h"
#include "test_registry.h"

class AppDbOutboxTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  // Not reset by init, so expectations are written against now() or as differences, not as fixed
  // times.
  dbt::Clock clock_;
  std::shared_ptr<AppDb> db_;
  int n_ = 0;

  // Finds the row by scanning hoaDonGanDay. An unknown uuid gives an empty row instead of a
  // failure here, so the caller's check of status is what reports it.
  SyncQueueData row(const QString& uuid) {
    for (const SyncQueueData& r : awaitTask(db_->hoaDonGanDay()))
      if (r.uuid == uuid) return r;
    return {};
  }

 private slots:
  void init() {
    db_ = AppDb::overFile(dir_.path() + QString("/o%1.sqlite").arg(++n_), clock_.fn());
  }
  void cleanup() { db_.reset(); }

  void sameUuidKeepsFirstPayload() {
    awaitTask(db_->enqueue("u1", "invoice", "{\"a\":1}", 7));
    // Same uuid, other payload: the second call must neither throw nor overwrite, so a repeated
    // enqueue is harmless.
    awaitTask(db_->enqueue("u1", "invoice", "{\"a\":2}", 7));
    const auto rows = awaitTask(db_->pendingBatch(10));
    QCOMPARE(rows.size(), 1);
    const SyncQueueData& r = rows[0];
    QCOMPARE(r.payload, QString("{\"a\":1}"));
    QCOMPARE(r.status, QString("PENDING"));
    QCOMPARE(r.attempts, 0);
    // Zero lies in the past for the clock, so a new row is due at once.
    QCOMPARE(r.nextTryAt, 0);
    QCOMPARE(r.locationId, 7);
    QCOMPARE(r.createdAt, clock_.now());
    QCOMPARE(r.lastError, std::nullopt);
    QCOMPARE(r.syncedAt, std::nullopt);
  }

  void retryDelays() {
    awaitTask(db_->enqueue("u", "invoice", "{}", 1));
    // The wait starts at 5 s and doubles: the sixth refusal gives 5'000 * 32 = 160'000. The
    // seventh would give 320'000 and is held at the 300'000 ceiling, as are those after it.
    const qint64 expected[] = {5'000, 10'000, 20'000, 40'000, 80'000, 160'000, 300'000, 300'000, 300'000};
    for (int i = 0; i < 9; ++i) {
      const qint64 now = clock_.now();
      // The first refusal carries no reason; it must still count as an attempt and leave
      // last_error null.
      awaitTask(db_->ghiKetQua("u", false, i == 0 ? std::nullopt : std::optional<QString>("boom")));
      const SyncQueueData r = row("u");
      QCOMPARE(r.status, QString("FAILED"));
      QCOMPARE(r.attempts, i + 1);
      QCOMPARE(r.nextTryAt - now, expected[i]);
      QCOMPARE(r.lastError, i == 0 ? std::nullopt : std::optional<QString>("boom"));
      // Due exactly at next_try_at, not a millisecond before.
      clock_.set(r.nextTryAt - 1);
      QVERIFY(awaitTask(db_->pendingBatch(10)).isEmpty());
      clock_.set(r.nextTryAt);
      QCOMPARE(awaitTask(db_->pendingBatch(10)).size(), 1);
    }
    // A permanent refusal waits 30 minutes whatever the attempts, and still counts.
    const qint64 now = clock_.now();
    // The tenth refusal. By the doubling rule it would wait 300'000; the last argument marks it
    // permanent and replaces that wait.
    awaitTask(db_->ghiKetQua("u", false, QString("wrong_store"), true));
    QCOMPARE(row("u").nextTryAt - now, 1'800'000);
    QCOMPARE(row("u").attempts, 10);
    QCOMPARE(AppDb::doTre(0, true), 1'800'000);
  }

  void acceptanceKeepsAttemptsAndWait() {
    awaitTask(db_->enqueue("u", "invoice", "{}", 1));
    awaitTask(db_->ghiKetQua("u", false, QString("x")));
    const qint64 wait = row("u").nextTryAt;
    // Moves time on so that synced_at cannot be mistaken for the moment of the enqueue or the
    // refusal.
    clock_.set(clock_.now() + 1234);
    awaitTask(db_->ghiKetQua("u", true));
    SyncQueueData r = row("u");
    QCOMPARE(r.status, QString("DONE"));
    QCOMPARE(r.attempts, 1);
    // Acceptance leaves the old due time in place, so status alone must keep a DONE row out of the
    // batches; the jump of 10'000'000 below goes far past that time to prove it.
    QCOMPARE(r.nextTryAt, wait);
    QCOMPARE(r.lastError, std::nullopt);
    QCOMPARE(r.syncedAt, std::optional<qint64>(clock_.now()));
    clock_.set(clock_.now() + 10'000'000);
    QVERIFY(awaitTask(db_->pendingBatch(10)).isEmpty());  // never due again
    // A refusal after acceptance keeps synced_at; an answer for an unknown uuid is no error.
    awaitTask(db_->ghiKetQua("u", false, QString("late")));
    QCOMPARE(row("u").syncedAt, r.syncedAt);
    awaitTask(db_->ghiKetQua("nobody", false, QString("x")));
    awaitTask(db_->ghiKetQua("nobody", true));
  }

  // The verdicts of one reply: runs of acceptances marked together, each row's verdicts
  // still in the order given (a later refusal of an accepted row wins, and the other way round).
  void verdictsOfOneReplyInOrder() {
    const QStringList ids{"a", "b", "c", "q\"'", "e"};
    for (const QString& id : ids) awaitTask(db_->enqueue(id, "invoice", "{}", 1));
    // Gives c one attempt and an error beforehand, so the acceptance below has something to clear
    // and something to keep.
    awaitTask(db_->ghiKetQua("c", false, QString("earlier")));
    clock_.set(clock_.now() + 1000);
    auto ok = [](const QString& id) { return AppDb::KetQuaHang{id, true, std::nullopt, false}; };
    auto no = [](const QString& id, const QString& why) { return AppDb::KetQuaHang{id, false, why, false}; };
    // Traced by row: a is accepted, then refused, and ends FAILED; e is refused, then accepted,
    // and ends DONE with the one attempt. The id with both quote marks must survive being put into
    // a statement with others, and the unknown uuid must not spoil the run it belongs to.
    awaitTask(db_->ghiKetQua(QList<AppDb::KetQuaHang>{ok("a"), ok("b"), no("a", "late"), ok("c"), ok("q\"'"),
                                                      no("e", "x"), ok("e"), ok("nobody")}));
    QCOMPARE(row("a").status, QString("FAILED"));
    QCOMPARE(row("a").lastError, std::optional<QString>("late"));
    for (const char* id : {"b", "c", "q\"'", "e"}) {
      const SyncQueueData r = row(id);
      QCOMPARE(r.status, QString("DONE"));
      QCOMPARE(r.syncedAt, std::optional<qint64>(clock_.now()));
      QCOMPARE(r.lastError, std::nullopt);
    }
    QCOMPARE(row("c").attempts, 1);
    QCOMPARE(row("e").attempts, 1);
  }

  void batchesByIdWithOffset() {
    for (int i = 1; i <= 450; ++i) awaitTask(db_->enqueue(QString("u%1").arg(i), "invoice", "{}", 1));
    awaitTask(db_->ghiKetQua("u3", true));  // DONE rows never appear
    // With u3 gone, 449 rows are left. The first 200 are u1, u2 and u4 to u201, the next 200 are
    // u202 to u401, and u402 to u450 make the last 49.
    const auto first = awaitTask(db_->pendingBatch(200));
    const auto second = awaitTask(db_->pendingBatch(200, 200));
    const auto third = awaitTask(db_->pendingBatch(200, 400));
    QCOMPARE(first.size(), 200);
    QCOMPARE(first[2].uuid, QString("u4"));
    QCOMPARE(second.size(), 200);
    QCOMPARE(second.front().uuid, QString("u202"));
    QCOMPARE(second.back().uuid, QString("u401"));
    QCOMPARE(third.size(), 49);
    for (int i = 1; i < first.size(); ++i) QVERIFY(first[i - 1].id < first[i].id);
  }

  // Refused rows come back among the pending ones in id order once due, also across windows;
  // rows not due yet are left out of every window.
  void batchesMergeRefusedRowsById() {
    for (int i = 1; i <= 12; ++i) awaitTask(db_->enqueue(QString("u%1").arg(i), "invoice", "{}", 1));
    for (const char* id : {"u2", "u5", "u6", "u11"}) awaitTask(db_->ghiKetQua(id, false, QString("later")));
    awaitTask(db_->ghiKetQua("u9", false, QString("much later")));
    awaitTask(db_->ghiKetQua("u9", false, QString("much later")));  // a longer wait than the others
    const auto uuids = [](const QList<SyncQueueData>& rows) {
      QStringList out;
      for (const SyncQueueData& r : rows) out << r.uuid;
      return out;
    };
    QCOMPARE(uuids(awaitTask(db_->pendingBatch(50))), QString("u1 u3 u4 u7 u8 u10 u12").split(' '));
    // One first wait later the rows refused once are due, but u9, refused twice, is not.
    clock_.set(clock_.now() + AppDb::doTre(0, false));
    QCOMPARE(uuids(awaitTask(db_->pendingBatch(50))), QString("u1 u2 u3 u4 u5 u6 u7 u8 u10 u11 u12").split(' '));
    // The offset counts due rows after the merge, not ids: u9 is skipped without using up a place,
    // so the window at 8 starts with u10.
    QCOMPARE(uuids(awaitTask(db_->pendingBatch(4, 4))), QString("u5 u6 u7 u8").split(' '));
    QCOMPARE(uuids(awaitTask(db_->pendingBatch(4, 8))), QString("u10 u11 u12").split(' '));
    clock_.set(clock_.now() + AppDb::doTre(1, false));
    QCOMPARE(uuids(awaitTask(db_->pendingBatch(3, 7))), QString("u8 u9 u10").split(' '));
  }
};
VP_TEST(AppDbOutboxTest)
#include "outbox_test.moc"
