/*
 * Runs the store LAN client against real local TCP servers and checks what it returns, what it
 * raises and what it puts on the wire. One helper answers each request from fields the test sets
 * and records what arrived; the other takes connections and leaves them without a complete answer.
 * Failures are compared through the reason text carried by the client's exception. Calls are
 * coroutines driven by awaitTask, so client and server share one thread and its event loop. A
 * server must therefore be listening before its port is handed to a client.
 */
#include <memory>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QCoro/QCoroTimer>

#include "lan/khach_quan.h"
#include "net/may_chu_http.h"
#include "await_task.h"
#include "test_registry.h"

namespace {

const QString kKhoa = QStringLiteral("0f0e0d0c0b0a09080706050403020100f0e0d0c0b0a090807060504030201000");

// A scripted store server: every request gets the set answer, signed with the given key (or not).
struct GiaMayChu {
  int status = 200;
  QByteArray body = R"({"ma":"OK"})";
  std::optional<QString> kyBang = kKhoa;  // the key that signs answers; none: unsigned
  QList<YeuCauHttp> seen;
  std::unique_ptr<MayChuHttp> http;

  GiaMayChu() {
    // The handler reads status, body and kyBang when a request arrives, so a test can change them
    // between calls on the same client. It captures this, so the object must stay where it was
    // built.
    http = std::make_unique<MayChuHttp>([this](YeuCauHttp yc) -> QCoro::Task<TraLoiHttp> {
      seen << yc;
      TraLoiHttp r;
      r.status = status;
      r.body = body;
      if (kyBang) {
        const KyLan ky(*kyBang);
        const qint64 luc = ky.bayGio();
        // The answer signature covers the request's own signature, the status, the time and the
        // body, which ties an answer to one request. A request without x-vp-ky is answered as if
        // its signature were empty.
        r.headers = {{"x-vp-luc", QByteArray::number(luc)},
                     {"x-vp-ky", ky.kyTraLoi(yc.header("x-vp-ky").value_or(""), status, luc, body).toLatin1()}};
      }
      co_return r;
    });
    // Port 0 lets the system pick a free port; khach() reads the chosen one back through cong().
    http->nghe(QHostAddress::LocalHost, 0);
  }
  std::unique_ptr<KhachQuan> khach() const {
    auto k = std::make_unique<KhachQuan>("127.0.0.1", http->cong(), KyLan(kKhoa), "POS 2");
    k->choMs = 500;
    return k;
  }
};

// Accepts connections and never answers, or answers only the head and the body's first bytes.
struct MayChuIm {
  QTcpServer server;
  QList<QTcpSocket*> held;
  explicit MayChuIm(bool headOnly = false) {
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, &server, [this, headOnly] {
      // One newConnection signal may stand for several waiting connections, so the queue is
      // drained until it returns null. The sockets are children of the server and go away with it.
      while (QTcpSocket* s = server.nextPendingConnection()) {
        held << s;
        if (headOnly)
          QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
            s->readAll();
            // The head promises 50 bytes but only the 5 of {"ma" follow, so the client stays 45
            // bytes short of a complete answer.
            s->write("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{\"ma\"");
          });
      }
    });
  }
};

// Turns a call into its failure reason. A call that succeeds gives "<returned>", which matches no
// expected reason and so fails the comparison; exceptions of other types pass through to the
// caller.
QString lyDoCua(QCoro::Task<TraLoiQuan>&& t) {
  try {
    awaitTask(std::move(t));
  } catch (const MatMayChuQuan& e) {
    return e.lyDo;
  }
  return QStringLiteral("<returned>");
}

}  // namespace

class KhachQuanTest : public QObject {
  Q_OBJECT
 private slots:
  void answers_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("signing");  // 0 unsigned, 1 the store key, 2 another key
    QTest::addColumn<QString>("reason");  // empty: returned
    QTest::newRow("409 is returned") << 409 << QByteArray(R"({"ma":"DANG_KHOA"})") << 1 << QString();
    QTest::newRow("200 empty body is an empty object") << 200 << QByteArray() << 1 << QString();
    // The 401 and 503 rows are unsigned yet expect their own error text, not a complaint about the
    // missing signature, so the status has to be looked at first.
    QTest::newRow("401 raises, unsigned") << 401 << QByteArray(R"({"ma":"KY","lyDo":"bad signature"})") << 0
                                          << QString("wrong store LAN key (bad signature)");
    QTest::newRow("503 raises with its text") << 503 << QByteArray("busy") << 0 << QString("error 503: busy");
    QTest::newRow("a list is no answer") << 200 << QByteArray("[1]") << 1
                                         << QString("not a store server answer (not a JSON object)");
    QTest::newRow("not JSON") << 200 << QByteArray("<html>") << 1 << QString("not a store server answer (not UTF-8 JSON)");
    QTest::newRow("not UTF-8") << 200 << QByteArray("{\"a\":\"\xff\"}") << 1
                               << QString("not a store server answer (not UTF-8 JSON)");
    QTest::newRow("unsigned answer") << 200 << QByteArray(R"({"ma":"OK"})") << 0
                                     << QString("not a store server answer (answer signature: missing signature)");
    QTest::newRow("answer signed with another key") << 409 << QByteArray(R"({"ma":"OK"})") << 2
                                                    << QString("not a store server answer (answer signature: bad signature)");
  }
  void answers() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, signing);
    QFETCH(QString, reason);
    GiaMayChu s;
    s.status = status;
    s.body = body;
    // The other key is 64 characters long like kKhoa, so the row fails on the signature and not on
    // the key's length.
    s.kyBang = signing == 0 ? std::nullopt : std::optional<QString>(signing == 1 ? kKhoa : QString(64, 'c'));
    auto k = s.khach();
    if (reason.isEmpty()) {
      const TraLoiQuan r = awaitTask(k->khoa(3));
      QCOMPARE(r.maHttp, status);
      // An empty body has no JSON to parse, so the expected value is written out as an empty
      // object.
      QCOMPARE(r.json, body.isEmpty() ? Json::object() : *doc_json::phanTich(QByteArrayView(body)));
    } else {
      QCOMPARE(lyDoCua(k->khoa(3)), reason);
    }
    // Whatever happened, the client goes on working.
    s.status = 200;
    s.body = R"({"ma":"OK"})";
    s.kyBang = kKhoa;
    QCOMPARE(awaitTask(k->thayDoiTu(1)).json["ma"], Json("OK"));
  }

  void requestsAreSigned() {
    GiaMayChu s;
    auto k = s.khach();
    awaitTask(k->thayDoiTu(5));
    awaitTask(k->moKhoa(3));
    awaitTask(k->ghiBan(7, std::nullopt, Json{{"uuid", "u"}}, QString("w1")));
    QCOMPARE(s.seen.size(), 3);
    const KyLan ky(kKhoa);
    QSet<QByteArray> stamps;
    for (const YeuCauHttp& yc : s.seen) {
      QCOMPARE(yc.header("x-vp-may"), QByteArray("POS 2"));
      QCOMPARE(yc.header("content-type"), QByteArray("application/json; charset=utf-8"));
      // kiem returns nullopt when the signature holds and otherwise a value, so the comparison
      // also shows the fault. It covers the method, target, time, body and machine name.
      QCOMPARE(ky.kiem(yc.method, yc.target, QString(*yc.header("x-vp-luc")), QString(*yc.header("x-vp-ky")), yc.body,
                       "POS 2"),
               std::nullopt);
      stamps << *yc.header("x-vp-luc");
    }
    QCOMPARE(stamps.size(), 3);  // no two requests share a time stamp, so none shares a signature
    // Each call was awaited before the next began, so seen is in call order.
    QCOMPARE(s.seen[0].target, QByteArray("/tables?since=5"));
    QCOMPARE(s.seen[0].body, QByteArray());
    QCOMPARE(s.seen[1].method, QByteArray("POST"));
    QCOMPARE(s.seen[1].target, QByteArray("/tables/3/unlock"));
    QCOMPARE(s.seen[2].method, QByteArray("PUT"));
    QCOMPARE(s.seen[2].body, QByteArray(R"({"phienBanGoc":null,"trangThai":{"uuid":"u"},"maGhi":"w1"})"));
  }

  void serverThatNeverAnswers() {
    MayChuIm silent;
    KhachQuan k("127.0.0.1", silent.server.serverPort(), KyLan(kKhoa), "POS 2");
    k.choMs = 200;
    QElapsedTimer t;
    t.start();
    // The text says 3 seconds even with choMs at 200, so only the elapsed time shows which limit
    // was applied. 5 % off 200 ms is 190, and the bound of 185 leaves a little slack.
    QCOMPARE(lyDoCua(k.thayDoiTu(0)), QString("no answer within 3 seconds"));
    // The limit's timer is a coarse one, which may fire up to 5 % early.
    QVERIFY2(t.elapsed() >= 185 && t.elapsed() < 2500, qPrintable(QString::number(t.elapsed())));

    MayChuIm stalls(true);
    KhachQuan k2("127.0.0.1", stalls.server.serverPort(), KyLan(kKhoa), "POS 2");
    k2.choMs = 200;
    t.restart();
    // Here the head and some of the body do arrive, so the limit has to cover the whole answer and
    // not just the wait for its first byte.
    QCOMPARE(lyDoCua(k2.thayDoiTu(0)), QString("no answer within 3 seconds"));
    QVERIFY(t.elapsed() < 2500);
  }

  void unreachableAndClosed() {
    quint16 port = 0;
    {
      // Leaving this block closes the listener, which leaves a port number that was just valid but
      // has nobody listening.
      QTcpServer gone;
      gone.listen(QHostAddress::LocalHost, 0);
      port = gone.serverPort();
    }
    KhachQuan k("127.0.0.1", port, KyLan(kKhoa), "POS 2");
    try {
      awaitTask(k.thayDoiTu(0));
      QFAIL("no failure");
    } catch (const MatMayChuQuan& e) {
      QVERIFY(!e.lyDo.isEmpty());
      QCOMPARE(QString(e.what()), "Cannot reach the store server: " + e.lyDo);
    }

    // Closing with a call in flight fails that call; later calls fail at once.
    MayChuIm silent;
    auto k2 = std::make_unique<KhachQuan>("127.0.0.1", silent.server.serverPort(), KyLan(kKhoa), "POS 2");
    // The timer fires while the call below waits in the event loop, so the close meets a request
    // in flight. With k2 as context, it cannot fire after the client is destroyed.
    QTimer::singleShot(50, k2.get(), [&] { k2->dong(); });
    QCOMPARE(lyDoCua(k2->thayDoiTu(0)), QString("the store LAN client is closed"));
    QCOMPARE(lyDoCua(k2->khoa(1)), QString("the store LAN client is closed"));
  }

  void names() {
    QCOMPARE(KhachQuan::tenMay(3), QString("POS 3"));
    QCOMPARE(KhachQuan::tenMay(std::nullopt), QString("POS ?"));
    const QString id = KhachQuan::taoMaGhi();
    QCOMPARE(id.size(), 32);
    QVERIFY(id != KhachQuan::taoMaGhi());
  }
};
VP_TEST(KhachQuanTest)
#include "khach_quan_test.moc"
