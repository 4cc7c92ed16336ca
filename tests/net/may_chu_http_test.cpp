#include <memory>
#include <stdexcept>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QCoro/QCoroTimer>

#include "net/may_chu_http.h"
#include "http_tho.h"
#include "test_registry.h"

namespace {

// A server on a free loopback port whose handler answers "<method> <target> <body size>" and
// counts its calls.
struct MayChu {
  int calls = 0;
  std::unique_ptr<MayChuHttp> http;
  explicit MayChu(GioiHanHttp limits = {}) {
    http = std::make_unique<MayChuHttp>(
        [this](YeuCauHttp yc) -> QCoro::Task<TraLoiHttp> {
          ++calls;
          co_return TraLoiHttp::chu(200, yc.method + ' ' + yc.target + ' ' + QByteArray::number(yc.body.size()));
        },
        limits);
    http->nghe(QHostAddress::LocalHost, 0);
  }
  quint16 port() const { return http->cong(); }
};

QByteArray post(const QByteArray& path, qint64 length, const QByteArray& body = {}) {
  return "POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n" + body;
}

}  // namespace

class MayChuHttpTest : public QObject {
  Q_OBJECT
 private slots:
  void routeTable_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("route");  // -1: none
    QTest::newRow("exact") << QByteArray("GET") << QByteArray("/health") << 0;
    QTest::newRow("exact, other method") << QByteArray("POST") << QByteArray("/health") << 3;
    QTest::newRow("one segment") << QByteArray("PUT") << QByteArray("/tables/5") << 1;
    QTest::newRow("one segment, not two") << QByteArray("PUT") << QByteArray("/tables/5/x") << -1;
    QTest::newRow("rest, none") << QByteArray("GET") << QByteArray("/order") << 2;
    QTest::newRow("rest, several") << QByteArray("GET") << QByteArray("/order/a/b") << 2;
    QTest::newRow("prefix is not a segment") << QByteArray("GET") << QByteArray("/orders") << 3;
    QTest::newRow("trailing slash is a segment") << QByteArray("PUT") << QByteArray("/tables/") << 1;
    QTest::newRow("nothing fits") << QByteArray("DELETE") << QByteArray("/x") << -1;
  }
  void routeTable() {
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(int, route);
    BangDuong<int> table;
    table.them("GET", "/health", 0);
    table.them("PUT", "/tables/*", 1);
    table.them({}, "/order/**", 2);
    table.them("POST", "/**", 3);
    table.them("GET", "/**", 3);
    const int* found = table.tim(method, path);
    QCOMPARE(found ? *found : -1, route);
    QCOMPARE(duong_http::doan("/tables/"), QList<QByteArray>({"tables", ""}));
  }

  void bodyLimit() {
    MayChu s;
    const QByteArray full(262'144, 'x');
    TraLoiTho r = guiTho(s.port(), post("/a", full.size(), full));
    QCOMPARE(r.status, 200);
    QCOMPARE(r.body, QByteArray("POST /a 262144"));

    // One byte more is refused on the declared length alone: no body byte is ever sent.
    r = guiTho(s.port(), post("/a", 262'145));
    QCOMPARE(r.status, 413);
    QCOMPARE(s.calls, 1);

    // Chunked: refused at the chunk that crosses the limit, the rest never sent.
    const QByteArray head = "POST /c HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
    const QByteArray chunk = QByteArray::number(200'000, 16) + "\r\n" + QByteArray(200'000, 'y') + "\r\n";
    r = guiTho(s.port(), head + chunk + chunk);
    QCOMPARE(r.status, 413);
    r = guiTho(s.port(), head + chunk + "0\r\n\r\n");
    QCOMPARE(r.body, QByteArray("POST /c 200000"));
    QCOMPARE(s.calls, 2);
  }

  void headCheckAnswersBeforeTheBody() {
    MayChu s;
    QList<QByteArray> seen;
    s.http->kiemDau = [&](const YeuCauHttp& yc) -> std::optional<TraLoiHttp> {
      seen << yc.target;
      if (yc.path == "/no") return TraLoiHttp::chu(403, "no");
      return std::nullopt;
    };
    // Only the head goes out; the answer comes all the same.
    TraLoiTho r = guiTho(s.port(), post("/no?x=1", 100'000), 3000);
    QCOMPARE(r.status, 403);
    QVERIFY(r.ms < 2000);
    QCOMPARE(s.calls, 0);
    QCOMPARE(seen, QList<QByteArray>{"/no?x=1"});
    r = guiTho(s.port(), post("/yes", 2, "ab"));
    QCOMPARE(r.body, QByteArray("POST /yes 2"));
  }

  void keepAliveAndPipelining() {
    MayChu s;
    const QByteArray two = "GET /1 HTTP/1.1\r\nHost: x\r\n\r\n" + post("/2", 3, "abc");
    QList<TraLoiTho> r = guiThoNhieu(s.port(), two, 2);
    QCOMPARE(r.size(), 2);
    QCOMPARE(r[0].body, QByteArray("GET /1 0"));
    QCOMPARE(r[1].body, QByteArray("POST /2 3"));
    QCOMPARE(r[0].header("connection"), QByteArray("keep-alive"));
    // HTTP/1.0 without keep-alive: answered, then closed.
    r = guiThoNhieu(s.port(), "GET /old HTTP/1.0\r\n\r\n", 2);
    QCOMPARE(r.size(), 1);
    QCOMPARE(r[0].status, 200);
    QVERIFY(r[0].dong);
  }

  void refusals_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status");
    QTest::newRow("not HTTP") << QByteArray("HELLO\r\n\r\n") << 400;
    QTest::newRow("bad header line") << QByteArray("GET / HTTP/1.1\r\nno colon here\r\n\r\n") << 400;
    QTest::newRow("bad content length") << QByteArray("POST / HTTP/1.1\r\nContent-Length: -4\r\n\r\n") << 400;
    QTest::newRow("head too large") << QByteArray("GET /" + QByteArray(20'000, 'a') + " HTTP/1.1\r\n\r\n") << 431;
    QByteArray many = "GET / HTTP/1.1\r\n";
    for (int i = 0; i < 120; ++i) many += "X-" + QByteArray::number(i) + ": 1\r\n";
    QTest::newRow("too many headers") << many + "\r\n" << 431;
    QTest::newRow("upgrade") << QByteArray("GET / HTTP/1.1\r\nConnection: Upgrade\r\nUpgrade: h2c\r\n\r\n") << 400;
    QTest::newRow("half a request") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc") << 408;
  }
  void refusals() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    GioiHanHttp limits;
    limits.choYeuCauMs = 150;
    MayChu s(limits);
    QList<TraLoiTho> r = guiThoNhieu(s.port(), bytes, 2, 3000);
    QCOMPARE(r.size(), 1);
    QCOMPARE(r[0].status, status);
    QVERIFY(r[0].dong);  // a refusal ends the connection
    QCOMPARE(s.calls, 0);
  }

  void idleConnectionCloses() {
    GioiHanHttp limits;
    limits.ranhMs = 100;
    MayChu s(limits);
    QElapsedTimer t;
    t.start();
    const TraLoiTho r = guiTho(s.port(), {}, 3000);
    QVERIFY(r.dong);
    QCOMPARE(r.status, 0);
    QVERIFY(t.elapsed() < 2000);
  }

  void failingHandlerAndCustomRefusal() {
    MayChuHttp http([](YeuCauHttp) -> QCoro::Task<TraLoiHttp> {
      throw std::runtime_error("store failed");
      co_return TraLoiHttp();
    });
    http.tuChoi = [](int status, const QString& lyDo, const YeuCauHttp&) {
      return TraLoiHttp::json(status, Json{{"ma", "LOI"}, {"lyDo", lyDo.toStdString()}});
    };
    http.nghe(QHostAddress::LocalHost, 0);
    const TraLoiTho r = guiTho(http.cong(), "GET / HTTP/1.1\r\n\r\n");
    QCOMPARE(r.status, 500);
    QCOMPARE(r.body, QByteArray(R"({"ma":"LOI","lyDo":"store failed"})"));
    QCOMPARE(r.header("content-type"), QByteArray("application/json; charset=utf-8"));
  }

  void connectionLimit() {
    GioiHanHttp limits;
    limits.ketNoiToiDa = 2;
    limits.danhChoMayMoi = 0;  // the total alone; the places kept for new hosts are the store server's test
    MayChu s(limits);
    QList<TraLoiTho> results;
    int done = 0;
    QEventLoop loop;
    for (int i = 0; i < 3; ++i)
      new KhachTho(s.port(), {}, 1, 1000, [&](QList<TraLoiTho> r) {
        results << r.value(0);
        if (++done == 3) loop.quit();
      });
    loop.exec();
    int refused = 0;
    for (const auto& r : results) refused += r.status == 503 ? 1 : 0;
    QCOMPARE(refused, 1);
  }

  void stopWhileAHandlerWaits() {
    bool finished = false;
    auto http = std::make_unique<MayChuHttp>([&](YeuCauHttp) -> QCoro::Task<TraLoiHttp> {
      QTimer t;
      t.start(100);
      co_await t;
      finished = true;
      co_return TraLoiHttp::chu(200, "late");
    });
    http->nghe(QHostAddress::LocalHost, 0);
    const quint16 port = http->cong();
    QEventLoop loop;
    QList<TraLoiTho> got;
    new KhachTho(port, "GET / HTTP/1.1\r\n\r\n", 1, 3000, [&](QList<TraLoiTho> r) {
      got = r;
      loop.quit();
    });
    QTimer::singleShot(30, [&] { http.reset(); });
    loop.exec();
    QVERIFY(got.value(0).dong);
    QCOMPARE(got.value(0).status, 0);
    QTRY_VERIFY(finished);  // the handler ran on; its answer went nowhere
  }

  void expectContinue() {
    MayChu s;
    QList<TraLoiTho> r = guiThoNhieu(s.port(), "POST /e HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\nok", 1);
    QCOMPARE(r.value(0).body, QByteArray("POST /e 2"));
  }

  void portTaken() {
    MayChu a;
    MayChuHttp b([](YeuCauHttp) -> QCoro::Task<TraLoiHttp> { co_return TraLoiHttp(); });
    QVERIFY_THROWS_EXCEPTION(LoiMayChuHttp, b.nghe(QHostAddress::LocalHost, a.port()));
    QVERIFY(!b.dangNghe());
  }
};
VP_TEST(MayChuHttpTest)
#include "may_chu_http_test.moc"
