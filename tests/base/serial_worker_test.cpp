#include <atomic>
#include <memory>
#include <stdexcept>

#include <QCoro/QCoroTask>
#include <QList>
#include <QSemaphore>
#include <QThread>
#include <QTest>
#include <QTimer>

#include "await_task.h"
#include "base/serial_worker.h"
#include "test_registry.h"

namespace {

// Awaits jobs alternately through cho and run; gives the order they ran in.
QCoro::Task<QList<int>> xenKe(SerialWorker& w) {
  QList<int> order;
  std::atomic<int> step{0};
  QSemaphore gate;
  QFuture<void> before = w.run([&] {
    gate.acquire();  // the awaited job is posted while this one still runs
    order << step++;
  });
  auto c = w.cho([&] {
    order << step++;
    return int(step);
  });
  QTimer::singleShot(0, [&gate] { gate.release(); });  // once both jobs are posted
  const int got = co_await std::move(c);
  order << got;
  before.waitForFinished();
  co_return order;
}

QCoro::Task<QString> nemLoi(SerialWorker& w) {
  auto c = w.cho([]() -> int { throw std::runtime_error("disk gone"); });
  try {
    co_await std::move(c);
  } catch (const std::runtime_error& e) {
    co_return QString::fromUtf8(e.what());
  }
  co_return QString();
}

// Records the thread its last copy is destroyed on (the test keeps only the record).
struct GhiLuong {
  std::shared_ptr<QThread*> noi;
  ~GhiLuong() {
    if (noi && noi.use_count() == 2) *noi = QThread::currentThread();
  }
};

// The thread that freed what the awaited job held.
QCoro::Task<QThread*> noiGiaiPhong(SerialWorker& w, bool nem) {
  auto noi = std::make_shared<QThread*>(nullptr);
  auto c = w.cho([g = GhiLuong{noi}, nem]() -> int {
    if (nem) throw std::runtime_error("disk gone");
    return g.noi ? 1 : 0;
  });
  try {
    co_await std::move(c);
  } catch (const std::runtime_error&) {
  }
  co_return *noi;
}

}  // namespace

class SerialWorkerTest : public QObject {
  Q_OBJECT
 private slots:
  // An awaited job runs after the jobs posted before it and resumes with its value on the
  // application's thread.
  void choKeepsTheOrderOfRun() {
    SerialWorker w;
    QCOMPARE(awaitTask(xenKe(w)), (QList<int>{0, 1, 2}));
  }
  void choRethrowsWhatTheJobThrew() {
    SerialWorker w;
    QCOMPARE(awaitTask(nemLoi(w)), QString("disk gone"));
  }
  // What an awaited job holds is freed on the worker, whether it returned or threw.
  void choFreesTheJobOnTheWorker_data() {
    QTest::addColumn<bool>("nem");
    QTest::newRow("returned") << false;
    QTest::newRow("threw") << true;
  }
  void choFreesTheJobOnTheWorker() {
    QFETCH(bool, nem);
    SerialWorker w;
    QThread* noi = awaitTask(noiGiaiPhong(w, nem));
    QVERIFY(noi != nullptr);
    QVERIFY(noi != QThread::currentThread());
  }
};
VP_TEST(SerialWorkerTest)
#include "serial_worker_test.moc"
