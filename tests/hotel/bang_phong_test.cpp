/*
 * Drives a BangPhong board against a scripted dev server: loading, the last board kept after a
 * failure, the reload timer, and the check-in options fetched ahead for vacant rooms. The tests
 * set the server's answer per path, start the board with batDau, wait with choXong, then check the
 * board, the nho_ks caches and the number of requests. Those caches are shared between boards, so
 * they are emptied before each test.
 */
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "api/loi_api.h"
#include "dev_server_test.h"
#include "hotel/bang_phong.h"
#include "test_registry.h"

namespace {

// Only an exact path counts, so requests for a room's check-in do not add to those for the board.
int soYeuCau(DevServerFixture& dev, const std::string& path) {
  int n = 0;
  for (const auto& r : dev.requests())
    if (r["path"] == path) ++n;
  return n;
}

// Runs the event loop until the board has no load under way.
bool choXong(BangPhong& b, int ms = 5000) {
  // Prefetching follows a load, so both flags must be down. A timeout returns false, which is why
  // callers wrap this in QVERIFY.
  return QTest::qWaitFor([&] { return !b.dangTai() && !b.dangNapSan(); }, ms);
}

}  // namespace

class BangPhongTest : public DevServerTest {
  Q_OBJECT
 private slots:
  // Qt Test calls this before each test function. It takes the place of the base's init, which
  // therefore has to be called here, before khach is used.
  void init() {
    DevServerTest::init();
    nho_ks::xoaHet();
    khach->vaoKhachSan();
  }

  void firstLoadFillsTheStoreCache() {
    BangPhong b(khach->api, QStringLiteral("3"));
    b.batDau();
    QVERIFY(b.dangTai());
    QVERIFY(!b.soDo());
    QVERIFY(choXong(b));
    QVERIFY(b.online());
    QCOMPARE(b.soDo()->dsPhong.size(), 20);
    QVERIFY(b.soDo()->quanLy);
    QVERIFY(nho_ks::soDo().contains(QStringLiteral("3")));
    // A new board of the store shows the last board at once, and its time.
    BangPhong again(khach->api, QStringLiteral("3"));
    // With no answer from the server, the board seen right after batDau can only come from the
    // cache. The short limit of 200 ms then ends the load as TIMEOUT.
    dev->hang("/api/v1/hotel/board");
    again.hanTaiMs = 200;
    again.batDau();
    QVERIFY(again.soDo());
    QCOMPARE(again.luc(), b.luc());
    // A load under way does not count as offline; only its failure does.
    QVERIFY(again.online());
    // Its load fails: the cached board stays, offline.
    QVERIFY(choXong(again));
    QVERIFY(again.soDo());
    QVERIFY(!again.online());
    QCOMPARE(loi_api::loiDeHieu(again.loi()).ma(), QStringLiteral("TIMEOUT"));
  }

  void noKeyNoCache() {
    // Without a store key the board loads as usual but is not put in the cache.
    BangPhong b(khach->api, std::nullopt);
    b.batDau();
    QVERIFY(choXong(b));
    QVERIFY(nho_ks::soDo().isEmpty());
  }

  void failedLoadKeepsTheLastBoard() {
    BangPhong b(khach->api, std::nullopt);
    b.batDau();
    QVERIFY(choXong(b));
    const QDateTime luc = *b.luc();
    dev->reply("/api/v1/hotel/board", 500, DevServerFixture::Json{{"success", false}, {"message", "down"}});
    awaitTask(b.tai());
    QVERIFY(choXong(b));
    QVERIFY(b.soDo());
    QCOMPARE(b.soDo()->dsPhong.size(), 20);
    QVERIFY(b.loi());
    QVERIFY(!b.online());
    QCOMPARE(*b.luc(), luc);
    dev->reset();
    khach->vaoKhachSan();
    awaitTask(b.tai());
    QVERIFY(b.online());
  }

  void unreadableBoardIsAFailedLoad() {
    BangPhong b(khach->api, std::nullopt);
    // The status and the success flag are good, but rooms is a text instead of a list. This must
    // end as an error, not as an empty board.
    dev->reply("/api/v1/hotel/board", 200, DevServerFixture::Json{{"success", true}, {"data", {{"rooms", "x"}}}});
    b.batDau();
    QVERIFY(choXong(b));
    QVERIFY(!b.soDo());
    QVERIFY(b.loi());
  }

  // Triggers while a load runs give one more request after it, however many they are.
  void triggersDuringALoadCoalesce() {
    BangPhong b(khach->api, std::nullopt);
    // No prefetch, so the wait below covers board loads alone.
    b.toiDaNapSan = 0;
    dev->slow("/api/v1/hotel/board", 300, 1);
    b.batDau();
    QVERIFY(b.dangTai());
    awaitTask(b.tai());  // returns at once
    QVERIFY(b.dangTai());
    awaitTask(b.tai());
    QVERIFY(choXong(b));
    // The first load and one follow-up for both triggers: 2 requests, not 3.
    QCOMPARE(soYeuCau(*dev, "/api/v1/hotel/board"), 2);
    awaitTask(b.tai());
    QCOMPARE(soYeuCau(*dev, "/api/v1/hotel/board"), 3);
  }

  void answerAfterTearDownIsDropped() {
    nho_ks::xoaHet();
    BangPhong b(khach->api, QStringLiteral("3"));
    dev->slow("/api/v1/hotel/board", 200, 1);
    b.batDau();
    b.dung();
    QTRY_VERIFY(!b.dangTai() && khach->client.dangChay() == 0);  // the slow answer came and was handled
    // The answer was a good one and the board has a store key, so without the drop both the board
    // and the cache would be filled.
    QVERIFY(!b.soDo());
    QVERIFY(!b.loi());
    QVERIFY(nho_ks::soDo().isEmpty());
  }

  void timerWaitsForOpenDialogs() {
    BangPhong b(khach->api, std::nullopt);
    b.chuKyMs = 60;
    b.toiDaNapSan = 0;
    b.batDau();
    QVERIFY(choXong(b));
    b.moHop();
    const int truoc = soYeuCau(*dev, "/api/v1/hotel/board");
    // The timer is reached as a direct child of the board, which keeps timers of nested objects
    // out of the search.
    auto* nhip = b.findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(nhip && nhip->isActive());
    // Counting the timeouts proves that the timer did fire, so an unchanged request count is due
    // to the open dialog.
    QSignalSpy luot(nhip, &QTimer::timeout);
    QTRY_VERIFY(luot.count() >= 3);  // three turns of the timer with the dialog open
    QVERIFY(!b.dangTai());
    QTRY_COMPARE(khach->client.dangChay(), 0);
    QCOMPARE(soYeuCau(*dev, "/api/v1/hotel/board"), truoc);
    b.dongHop();
    QVERIFY(QTest::qWaitFor([&] { return soYeuCau(*dev, "/api/v1/hotel/board") > truoc; }, 2000));
    b.dung();
  }

  // The demo hotel's vacant clean rooms without an arrival, in board order: 3, 7, 8, 10, 14,
  // 15, 18, 19, 20 (104 dirty, 105 booked, 208 locked are never fetched).
  void prefetchStopsAtTheFirstFailure() {
    BangPhong b(khach->api, std::nullopt);
    // Room 8 is third in the order: 3 and 7 are cached before it fails, and 10 is never asked for.
    dev->reply("/api/v1/hotel/rooms/8/checkin", 500, DevServerFixture::Json{{"success", false}, {"message", "x"}});
    b.batDau();
    QVERIFY(choXong(b));
    QVERIFY(QTest::qWaitFor([&] { return !b.dangNapSan(); }, 3000));
    QCOMPARE(nho_ks::tuyChonNhan().size(), 2);
    QVERIFY(nho_ks::tuyChonNhan().contains(3));
    QVERIFY(nho_ks::tuyChonNhan().contains(7));
    QCOMPARE(soYeuCau(*dev, "/api/v1/hotel/rooms/10/checkin"), 0);
  }

  void prefetchLimitAndFreshEntries() {
    BangPhong b(khach->api, std::nullopt);
    // The limit holds per load: the first fetches 3, 7, 8 and 10, the second 14, 15, 18 and 19,
    // which makes 8. Rooms already cached do not use up the limit.
    b.toiDaNapSan = 4;
    b.batDau();
    QVERIFY(choXong(b));
    QCOMPARE(nho_ks::tuyChonNhan().size(), 4);
    for (qint64 id : {4, 5, 16, 1}) QVERIFY(!nho_ks::tuyChonNhan().contains(id));
    awaitTask(b.tai());
    QVERIFY(choXong(b));
    QCOMPARE(nho_ks::tuyChonNhan().size(), 8);
    QCOMPARE(soYeuCau(*dev, "/api/v1/hotel/rooms/3/checkin"), 1);  // fresh: not fetched again
  }
};
VP_TEST(BangPhongTest)
#include "bang_phong_test.moc"
