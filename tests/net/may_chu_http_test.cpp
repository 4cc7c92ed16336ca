#include <algorithm>
#include <memory>
#include <vector>
#include <stdexcept>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QCoro/QCoroTimer>

#include "net/may_chu_http.h"
#include "http_tho.h"
#include "lut_ket_noi.h"
#include "test_registry.h"
#include "theo_toc_do.h"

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

// Every byte the server sends on one connection until it closes it.
QByteArray rawExchange(quint16 port, const QByteArray& bytes) {
  QTcpSocket sock;
  QByteArray got;
  QEventLoop loop;
  QObject::connect(&sock, &QTcpSocket::readyRead, [&] { got += sock.readAll(); });
  QObject::connect(&sock, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);
  sock.connectToHost(QHostAddress::LocalHost, port);
  sock.write(bytes);
  loop.exec();
  return got + sock.readAll();
}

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
    // Requests the head check answers take their turn among the others.
    s.http->kiemDau = [](const YeuCauHttp& yc) -> std::optional<TraLoiHttp> {
      if (yc.path == "/h") return TraLoiHttp::chu(200, "checked");
      return std::nullopt;
    };
    const QByteArray get = "GET /h HTTP/1.1\r\n\r\nGET /1 HTTP/1.1\r\n\r\nGET /h HTTP/1.1\r\n\r\nGET /2 HTTP/1.1\r\n\r\n";
    r = guiThoNhieu(s.port(), get, 4);
    QCOMPARE(r.size(), 4);
    QCOMPARE(r[0].body + ',' + r[1].body + ',' + r[2].body + ',' + r[3].body, QByteArray("checked,GET /1 0,checked,GET /2 0"));
    QVERIFY(!r[3].dong);
    // HEAD is answered with the head alone, so the next answer follows it at once.
    const QByteArray raw = rawExchange(s.port(), "HEAD /a HTTP/1.1\r\n\r\nGET /b HTTP/1.1\r\nConnection: close\r\n\r\n");
    const qsizetype end = raw.indexOf("\r\n\r\n");
    QVERIFY2(raw.mid(end + 4).startsWith("HTTP/1.1 200 OK"), raw.constData());
    QVERIFY2(raw.endsWith("\r\n\r\nGET /b 0"), raw.constData());
    QVERIFY(raw.left(end).contains("Content-Length: 9"));  // "HEAD /a 0"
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

  // A kept-alive connection is closed once it waited ranhMs for its next request.
  void idleConnectionCloses() {
    GioiHanHttp limits;
    limits.ranhMs = 100;
    MayChu s(limits);
    QElapsedTimer t;
    t.start();
    const QList<TraLoiTho> r = guiThoNhieu(s.port(), "GET / HTTP/1.1\r\n\r\n", 2, 3000);
    QCOMPARE(r.size(), 1);
    QCOMPARE(r[0].status, 200);
    QVERIFY(r[0].dong);
    QVERIFY(t.elapsed() < 2000);
  }

  // A connection that sends nothing is closed after the short first-request time, long before
  // the idle time of a kept-alive one; a request that comes in time is answered.
  void firstRequestTime() {
    GioiHanHttp limits;
    limits.choDauMs = 100;
    MayChu s(limits);
    QElapsedTimer t;
    t.start();
    const TraLoiTho r = guiTho(s.port(), {}, 5000);
    QVERIFY(r.dong);
    QCOMPARE(r.status, 0);
    QVERIFY2(t.elapsed() < 3000, QByteArray::number(t.elapsed()));
    QCOMPARE(guiTho(s.port(), "GET /in-time HTTP/1.1\r\n\r\n").body, QByteArray("GET /in-time 0"));
  }

  // With every place taken, a newcomer takes the place of the connection idle longest (a
  // connection that just had an answer counts as idle from then); when every connection is in
  // a request, or its own host holds one it sent nothing on, it is refused.
  void fullPlacesGoToNewcomers() {
    GioiHanHttp limits;
    limits.ketNoiToiDa = 3;
    limits.danhChoMayMoi = 0;
    limits.choDauMs = 60'000;
    // Shared, so that handlers left waiting by a failed check end on their own.
    auto release = std::make_shared<bool>(false);
    const std::shared_ptr<void> onExit(nullptr, [release](void*) { *release = true; });
    MayChuHttp http([release](YeuCauHttp yc) -> QCoro::Task<TraLoiHttp> {
      while (yc.path == "/wait" && !*release) {
        QTimer t;
        t.start(5);
        co_await t;
      }
      co_return TraLoiHttp::chu(200, yc.path);
    }, limits);
    http.nghe(QHostAddress::LocalHost, 0);
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    const auto open = [&](const char* from) {
      auto sock = std::make_unique<QTcpSocket>();
      sock->bind(QHostAddress(QString::fromLatin1(from)), 0);
      sock->connectToHost(QHostAddress::LocalHost, http.cong());
      QVERIFY(sock->waitForConnected(2000));
      idle.push_back(std::move(sock));
    };
    open("127.0.4.1");
    open("127.0.4.2");
    open("127.0.4.3");
    QTRY_COMPARE(http.soKetNoi(), 3);
    const QByteArray get = "GET /x HTTP/1.1\r\nConnection: close\r\n\r\n";
    QCOMPARE(guiTho(http.cong(), get, 3000, QHostAddress("127.0.4.9")).status, 200);
    QTRY_COMPARE(idle[0]->state(), QAbstractSocket::UnconnectedState);
    open("127.0.4.4");  // full again: 1, 2, 4
    QTRY_COMPARE(http.soKetNoi(), 3);
    // A host that holds a connection it sent nothing on takes no other place.
    QCOMPARE(guiTho(http.cong(), get, 3000, QHostAddress("127.0.4.4")).status, 503);
    QCOMPARE(idle[1]->state(), QAbstractSocket::ConnectedState);
    QCOMPARE(idle[2]->state(), QAbstractSocket::ConnectedState);
    // The second socket has a request answered: now the third is idle longest.
    idle[1]->write("GET /y HTTP/1.1\r\n\r\n");
    QTRY_VERIFY(idle[1]->bytesAvailable() > 0);
    QCOMPARE(guiTho(http.cong(), get, 3000, QHostAddress("127.0.4.9")).status, 200);
    QTRY_COMPARE(idle[2]->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(idle[1]->state(), QAbstractSocket::ConnectedState);
    QCOMPARE(idle[3]->state(), QAbstractSocket::ConnectedState);

    // Three requests in progress (one in the free place, two in the idle ones'): a fourth
    // connection is refused, and none of the three is closed.
    auto waited = std::make_shared<QList<TraLoiTho>>();
    for (int i = 0; i < 3; ++i)
      new KhachTho(http.cong(), "GET /wait HTTP/1.1\r\n\r\n", 1, 5000, [waited](QList<TraLoiTho> r) { *waited << r.value(0); },
                   QHostAddress(QStringLiteral("127.0.5.%1").arg(i + 1)));
    QTRY_COMPARE(idle[3]->state(), QAbstractSocket::UnconnectedState);
    QTRY_COMPARE(idle[1]->state(), QAbstractSocket::UnconnectedState);
    QTRY_COMPARE(http.soKetNoi(), 3);
    QCOMPARE(guiTho(http.cong(), get, 3000, QHostAddress("127.0.4.9")).status, 503);
    *release = true;
    QTRY_COMPARE(waited->size(), 3);
    for (const TraLoiTho& r : *waited) QCOMPARE(r.body, QByteArray("/wait"));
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

  // The total holds: of three idle connections with places for two, one is closed (answered
  // nothing), and no more than two are ever open.
  void connectionLimit() {
    GioiHanHttp limits;
    limits.ketNoiToiDa = 2;
    limits.danhChoMayMoi = 0;  // the total alone; the places kept for new hosts are the store server's test
    MayChu s(limits);
    QList<TraLoiTho> results;
    int done = 0, most = 0;
    QEventLoop loop;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { most = std::max(most, s.http->soKetNoi()); });
    watch.start(1);
    for (int i = 0; i < 3; ++i)
      new KhachTho(s.port(), {}, 1, 1000, [&](QList<TraLoiTho> r) {
        results << r.value(0);
        if (++done == 3) loop.quit();
      }, QHostAddress(QStringLiteral("127.0.6.%1").arg(i + 1)));
    loop.exec();
    int closed = 0;
    for (const auto& r : results) closed += r.status == 0 && r.dong ? 1 : 0;
    QCOMPARE(closed, 1);
    QCOMPARE(most, 2);
  }

  // A refused newcomer is not answered sooner than an honest request is: it gets nothing while
  // a request of another host is answered, and its 503 only after the hold; hosts that open
  // their refused sockets again at once, as many as the held ones fit, are accepted again only
  // as the holds end (none is closed at once), however often they come back.
  void refusedAreHeldBeforeTheirAnswer() {
    GioiHanHttp limits;
    limits.ketNoiMoiMayToiDa = 2;
    limits.tuChoiMoToiDa = 64;
    limits.nanLaiMs = theoTocDo(300);
    // The flood's sockets that hold a place send nothing: they keep it for the whole check, so
    // every accept past the first ones is a refusal coming back.
    limits.choDauMs = theoTocDo(60000);
    MayChu s(limits);
    const QHostAddress one(QStringLiteral("127.0.7.1"));
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < 3; ++i) {
      held.push_back(std::make_unique<QTcpSocket>());
      held.back()->bind(one, 0);
      held.back()->connectToHost(QHostAddress::LocalHost, s.port());
    }
    QTRY_COMPARE(s.http->soTuChoiMo(), 1);
    // Another host's request is answered meanwhile; the refused socket has nothing yet.
    QCOMPARE(guiTho(s.port(), "GET /x HTTP/1.1\r\nHost: x\r\n\r\n", 5000, QHostAddress("127.0.7.2")).status, 200);
    QCoreApplication::processEvents();
    for (const auto& h : held) QCOMPARE(h->bytesAvailable(), qint64(0));
    QTRY_VERIFY(std::any_of(held.begin(), held.end(), [](const auto& h) { return h->bytesAvailable() > 0; }));
    const auto refused = std::find_if(held.begin(), held.end(), [](const auto& h) { return h->bytesAvailable() > 0; });
    QVERIFY((*refused)->readAll().startsWith("HTTP/1.1 503 "));
    QCOMPARE(s.http->soTuChoiDaGiu(), 1);
    held.clear();

    // Eight hosts keep ten sockets each, opening a refused one again the moment it is closed.
    LutKetNoi lut(s.port(), 8, 10, 0, false);
    const qint64 before = s.http->soDaNhan();
    QTRY_VERIFY_WITH_TIMEOUT(s.http->soTuChoiDaGiu() >= 1 + 3 * 8 * 8, theoTocDo(20000));
    QCOMPARE(s.http->soTuChoiNgay(), 0);
    // Every accept past the first ones is a place or a refusal answered after its hold.
    QVERIFY2(s.http->soDaNhan() - before <= 8 * 10 + (s.http->soTuChoiDaGiu() - 1) + 8,
             qPrintable(QString("%1 accepted, %2 held").arg(s.http->soDaNhan() - before).arg(s.http->soTuChoiDaGiu())));
  }

  // More refused sockets than can be held, each opened again the moment it is closed: beyond the
  // held ones the server closes at most its share a second, and accepts no more past it; an
  // honest request of another host is answered meanwhile.
  void refusedBeyondTheHeldOnesAreRationed() {
    GioiHanHttp limits;
    limits.ketNoiMoiMayToiDa = 2;
    limits.tuChoiMoToiDa = 8;
    limits.tuChoiNgayMoiGiay = 200;
    limits.nanLaiMs = theoTocDo(300);
    MayChu s(limits);
    QElapsedTimer t;
    t.start();
    LutKetNoi lut(s.port(), 8, 10, 0, false);
    QTRY_VERIFY_WITH_TIMEOUT(s.http->soTuChoiNgay() >= 100, theoTocDo(20000));
    QCOMPARE(guiTho(s.port(), "GET /x HTTP/1.1\r\nHost: x\r\n\r\n", 5000, QHostAddress("127.0.7.99")).status, 200);
    const double giay = double(t.elapsed()) / 1000.0;
    // The share is 200 a second and a tenth of it at once: far fewer than a free loop closes.
    QVERIFY2(double(s.http->soTuChoiNgay()) <= 200.0 * giay + 20.0 + 10.0,
             qPrintable(QString("%1 closed at once in %2 s").arg(s.http->soTuChoiNgay()).arg(giay)));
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
