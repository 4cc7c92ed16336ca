#include <cstring>

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "api/api_client.h"
#include "api/loi_api.h"
#include "api/pos_api.h"
#include "dev_server_test.h"
#include "paced_server.h"
#include "base/nhat_ky_app.h"
#include "test_registry.h"

namespace {

// The process's resident memory (kB): now, or its peak since the last lowPeak().
qint64 residentKb(const char* field) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toLongLong();
  return -1;
}
// Sets the peak back to what is resident now; false where the system cannot.
bool lowPeak() {
  QFile f(QStringLiteral("/proc/self/clear_refs"));
  return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

template <typename F>
ApiException httpFailure(F&& run) {
  try {
    run();
  } catch (const ApiException& e) {
    return e;
  }
  throw std::runtime_error("the call did not fail in the HTTP layer");
}

// A reply as the network layer sometimes ends one whose connection was reset right behind its
// last bytes: finished without an error, its body shorter than the length it announced.
class TraLoiNgan : public QNetworkReply {
 public:
  TraLoiNgan(QNetworkAccessManager::Operation op, const QNetworkRequest& req, QByteArray body,
             QList<std::pair<QByteArray, QByteArray>> headers, QObject* parent)
      : QNetworkReply(parent), body_(std::move(body)) {
    setOperation(op);
    setRequest(req);
    setUrl(req.url());
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, 200);
    for (const auto& [k, v] : headers) setRawHeader(k, v);
    setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    QTimer::singleShot(0, this, [this] {
      emit requestSent();
      emit metaDataChanged();
      if (!body_.isEmpty()) emit readyRead();
      setFinished(true);
      emit finished();
    });
  }
  void abort() override {}
  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override { return body_.size() - at_ + QIODevice::bytesAvailable(); }

 protected:
  qint64 readData(char* data, qint64 max) override {
    const qint64 n = std::min<qint64>(max, body_.size() - at_);
    if (n <= 0) return isFinished() ? -1 : 0;
    std::memcpy(data, body_.constData() + at_, size_t(n));
    at_ += n;
    return n;
  }

 private:
  QByteArray body_;
  qint64 at_ = 0;
};

class KetNoiNgan : public QNetworkAccessManager {
 public:
  QByteArray body;
  QList<std::pair<QByteArray, QByteArray>> headers;

 protected:
  QNetworkReply* createRequest(Operation op, const QNetworkRequest& req, QIODevice*) override {
    return new TraLoiNgan(op, req, body, headers, this);
  }
};

}  // namespace

class ApiClientTest : public DevServerTest {
  Q_OBJECT

 private slots:
  void tokenHeaderOnlyWhenThereIsAToken() {
    try {
      awaitTask(khach->api.me());
    } catch (const ApiException&) {
    }
    Json r = dev->last("/api/v1/me");
    QVERIFY(!r["headers"].contains("authorization"));
    QCOMPARE(r["headers"]["x-pos-client"], "windows");
    QCOMPARE(r["headers"]["accept"], "application/json");

    khach->dangNhap();
    const Json me = awaitTask(khach->api.me());
    QCOMPARE(me["username"], "cashier");
    r = dev->last("/api/v1/me");
    QCOMPARE(QString::fromStdString(r["headers"]["authorization"].get<std::string>()), "Bearer " + khach->token);
    QCOMPARE(khach->locks, 0);
  }

  void a401LocksExceptOnSignIn() {
    // Wrong password: the sign-in's 401 does not end the session.
    const ApiException e = httpFailure([&] { awaitTask(khach->api.dangNhap("cashier", "wrong", "demo")); });
    QCOMPARE(e.status(), std::optional<int>(401));
    QTRY_COMPARE(khach->client.dangChay(), 0);  // no on-401 run still to come
    QCOMPARE(khach->locks, 0);

    // A refused token on any other call does, once for a burst of calls in flight together.
    khach->token = "not-a-token";
    auto a = khach->api.me();
    auto b = khach->api.franchises();
    auto c = khach->api.currencies();
    for (auto* t : {&a, &b, &c}) {
      try {
        awaitTask(std::move(*t));
        QFAIL("expected a 401");
      } catch (const ApiException& ex) {
        QCOMPARE(ex.status(), std::optional<int>(401));
      }
    }
    QTRY_COMPARE(khach->locks, 1);
    QTRY_COMPARE(khach->client.dangChay(), 0);
    QCOMPARE(khach->locks, 1);
    // A later call that is refused again runs it again.
    QVERIFY_THROWS_EXCEPTION(ApiException, awaitTask(khach->api.me()));
    QTRY_COMPARE(khach->locks, 2);
  }

  void serverAddressChangeAppliesToTheNextCall() {
    QCOMPARE(ApiClient::diaChiGoc(), dev->url() + "/api/v1");
    awaitTask(Config::dat("http://127.0.0.1:1", QString()));
    const ApiException e = httpFailure([&] { awaitTask(khach->api.me()); });
    QCOMPARE(e.loai, LoaiLoi::Connection);
    QCOMPARE(e.url.toString(), QString("http://127.0.0.1:1/api/v1/me"));
    dev->pointConfig();
    khach->dangNhap();
    QCOMPARE(awaitTask(khach->api.me())["username"], "cashier");
  }

  void envelopeWithoutSuccessIsPosApiException_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("success as text") << R"({"success":"true","data":{},"error":"X1"})" << "X1" << "Error";
    QTest::newRow("success as number") << R"({"success":1,"data":{}})" << "ERROR" << "Error";
    QTest::newRow("false, nothing else") << R"({"success":false})" << "ERROR" << "Error";
    QTest::newRow("missing, null codes") << R"({"error":null,"message":null})" << "ERROR" << "Error";
    QTest::newRow("code and message") << R"({"success":false,"error":"NOPE","message":"No way"})" << "NOPE" << "No way";
  }
  void envelopeWithoutSuccessIsPosApiException() {
    QFETCH(QString, body);
    QFETCH(QString, code);
    QFETCH(QString, message);
    khach->token = "t";
    dev->reply("/api/v1/me", 200, body.toStdString());
    try {
      awaitTask(khach->api.me());
      QFAIL("expected PosApiException");
    } catch (const PosApiException& e) {
      QCOMPARE(e.ma, code);
      QCOMPARE(e.thongBao, message);
      QCOMPARE(e.toString(), "PosApiException(" + code + "): " + message);
    }
  }

  void wrongShapesFail() {
    khach->token = "t";
    // Not JSON at all: unreadable; JSON but not an object, or data of the wrong kind: a type failure.
    dev->reply("/api/v1/me", 200, "<html>", 1);
    QVERIFY_THROWS_EXCEPTION(FormatException, awaitTask(khach->api.me()));
    dev->reply("/api/v1/me", 200, "[1]", 1);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, awaitTask(khach->api.me()));
    dev->reply("/api/v1/franchises", 200, R"({"success":true,"data":{}})");
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, awaitTask(khach->api.franchises()));
  }

  // A body shorter than the Content-Length it announced is a lost answer, also when the network
  // layer reported none: the call fails as a broken connection, never as an unreadable answer
  // (nor as the answer itself). A chunked or compressed body, a HEAD and a whole body are
  // answers.
  void bodyShorterThanItsLengthIsALostAnswer_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("headers");  // name:value;...
    QTest::addColumn<bool>("lost");
    QTest::newRow("cut after 5 of 14") << QByteArray("GET") << QByteArray("{\"a\":") << QByteArray("Content-Length:14") << true;
    QTest::newRow("cut to nothing") << QByteArray("POST") << QByteArray() << QByteArray("Content-Length:14") << true;
    QTest::newRow("whole") << QByteArray("GET") << QByteArray("{\"a\":12345678}") << QByteArray("Content-Length:14") << false;
    QTest::newRow("chunked") << QByteArray("GET") << QByteArray("{\"a\":1}")
                             << QByteArray("Content-Length:14;Transfer-Encoding:chunked") << false;
    QTest::newRow("compressed") << QByteArray("GET") << QByteArray("{\"a\":1}")
                                << QByteArray("Content-Length:14;Content-Encoding:gzip") << false;
    QTest::newRow("HEAD") << QByteArray("HEAD") << QByteArray() << QByteArray("Content-Length:14") << false;
  }
  void bodyShorterThanItsLengthIsALostAnswer() {
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, headers);
    QFETCH(bool, lost);
    auto* net = new KetNoiNgan;
    net->body = body;
    for (const QByteArray& h : headers.split(';')) {
      const qsizetype at = h.indexOf(':');
      net->headers.append(std::pair(h.left(at), h.mid(at + 1)));
    }
    ApiClient client([] {}, [] { return std::optional<QString>(); }, nullptr, net);
    YeuCauApi yc;
    yc.method = method;
    yc.path = "/me";
    if (method == "POST") yc.body = Json::object();
    std::optional<ApiException> loi;
    int status = 0;
    try {
      status = awaitTask(client.gui(yc)).status;
    } catch (const ApiException& e) {
      loi = e;
    }
    QVERIFY2(bool(loi) == lost, loi ? loi->what() : "answered");
    if (!lost) {
      QCOMPARE(status, 200);
      return;
    }
    const ApiException& e = *loi;
    QVERIFY(!e.coTraLoi());
    QCOMPARE(e.loai, LoaiLoi::Connection);
    QCOMPARE(e.loiMang, QNetworkReply::RemoteHostClosedError);
    QCOMPARE(loi_api::loiDeHieu(std::make_exception_ptr(e)).ma(), QString("OFFLINE"));
  }

  void receiveTimeoutCancelAndDrop() {
    khach->client.receiveTimeoutMs = 300;
    dev->hang("/api/v1/me");
    QElapsedTimer clock;
    clock.start();
    ApiException e = httpFailure([&] { awaitTask(khach->api.me()); });
    QCOMPARE(e.loai, LoaiLoi::ReceiveTimeout);
    QVERIFY(!e.coTraLoi());
    QVERIFY(clock.elapsed() >= 280 && clock.elapsed() < 5000);

    // Cancelled while waiting.
    khach->client.receiveTimeoutMs = 30000;
    dev->reset();
    dev->hang("/api/v1/catalog");
    auto huy = std::make_shared<HuyYeuCau>();
    QTimer::singleShot(100, huy.get(), [huy] { huy->huy(); });
    e = httpFailure([&] { awaitTask(khach->api.catalog(101, std::nullopt, {}, huy)); });
    QCOMPARE(e.loai, LoaiLoi::Cancelled);

    // A slow answer inside the limit is a reply.
    khach->client.receiveTimeoutMs = 2000;
    dev->reset();
    khach->dangNhap();
    dev->slow("/api/v1/me", 300);
    QCOMPARE(awaitTask(khach->api.me())["username"], "cashier");

    // Dropped connection.
    dev->drop("/api/v1/currencies");
    e = httpFailure([&] { awaitTask(khach->api.currencies()); });
    QCOMPARE(e.loai, LoaiLoi::Connection);
    QVERIFY(!e.coTraLoi());
  }

  // A client destroyed while a call waits on the server: the call ends as cancelled (whatever
  // awaits it resumes), and a call made meanwhile is not sent.
  void destroyedClientCancelsItsCalls() {
    dev->hang("/api/v1/me");
    auto* client = new ApiClient(nullptr, nullptr);
    PosApi api(*client);
    std::optional<LoaiLoi> first, second;
    const auto call = [&]() -> QCoro::Task<> {
      try {
        co_await api.me();
      } catch (const ApiException& e) {
        first = e.loai;
      }
      try {
        co_await api.me();
      } catch (const ApiException& e) {
        second = e.loai;
      }
    };
    const auto calls = [&] {
      int n = 0;
      for (const auto& r : dev->requests())
        if (r["path"] == "/api/v1/me") ++n;
      return n;
    };
    auto task = call();
    QTRY_COMPARE(calls(), 1);
    delete client;
    QVERIFY(task.isReady());
    QCOMPARE(first, std::optional<LoaiLoi>(LoaiLoi::Cancelled));
    QCOMPARE(second, std::optional<LoaiLoi>(LoaiLoi::Cancelled));
    QTest::qWait(50);
    QCOMPARE(calls(), 1);
  }

  // A server sending one byte at a time, each well inside the gap limit: a JSON call fails at
  // its overall receive deadline; a download with progress is held only to the gap limit.
  void tricklingReplyEndsAtTheDeadline() {
    PacedServer server;
    server.bodySize = 2000;  // 1 byte every 20 ms: 40 s in all
    server.everyMs = 20;
    server.tail = "{}";
    khach->client.receiveTimeoutMs = 400;
    YeuCauApi yc;
    yc.path = server.url();
    QElapsedTimer clock;
    clock.start();
    ApiException e = httpFailure([&] { awaitTask(khach->client.gui(yc)); });
    QCOMPARE(e.loai, LoaiLoi::ReceiveTimeout);
    QVERIFY2(clock.elapsed() < 3000, QByteArray::number(clock.elapsed()));
    QCOMPARE(loi_api::loiDeHieu(std::make_exception_ptr(e)).ma(), QString("TIMEOUT"));

    // The same pace for 1 s with progress: received whole.
    server.bodySize = 50;
    server.contentType = "application/octet-stream";
    yc.tuyChon.kieu = TuyChonGoi::KieuTraVe::Bytes;
    qint64 seen = 0;
    yc.tuyChon.tienDo = [&](qint64 got, qint64) { seen = got; };
    clock.restart();
    const TraLoiApi tl = awaitTask(khach->client.gui(yc));
    QCOMPARE(tl.body.size(), 50);
    QCOMPARE(seen, 50);
    QVERIFY(clock.elapsed() >= 400);
  }

  // Replies that trickle or are huge end while they stream: a download below the least rate as a
  // time-out, a JSON reply over its cap and a refusal's body over 1 MB as unreadable data.
  void boundedReplies_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("everyMs");
    QTest::addColumn<bool>("length");
    QTest::addColumn<bool>("progress");
    QTest::addColumn<QString>("ma");
    QTest::newRow("download at one byte per 20 ms") << 200 << qint64(100'000) << 20 << true << true << "TIMEOUT";
    QTest::newRow("JSON over its cap") << 200 << qint64(2'000'000) << 0 << false << false << "BAD_RESPONSE";
    QTest::newRow("error body over 1 MB") << 500 << qint64(50'000'000) << 0 << false << false << "BAD_RESPONSE";
    QTest::newRow("error body announced over 1 MB") << 400 << qint64(50'000'000) << 0 << true << false << "BAD_RESPONSE";
  }
  void boundedReplies() {
    QFETCH(int, status);
    QFETCH(qint64, size);
    QFETCH(int, everyMs);
    QFETCH(bool, length);
    QFETCH(bool, progress);
    QFETCH(QString, ma);
    PacedServer server;
    server.status = status;
    server.bodySize = size;
    server.chunk = everyMs > 0 ? 1 : 64 * 1024;
    server.everyMs = everyMs;
    server.sendLength = length;
    server.tail = "{}";
    khach->client.cuaSoTocDoMs = 300;
    khach->client.toiDaJsonByte = 1'000'000;
    YeuCauApi yc;
    yc.path = server.url();
    if (progress) {
      yc.tuyChon.kieu = TuyChonGoi::KieuTraVe::Bytes;
      yc.tuyChon.tienDo = [](qint64, qint64) {};
    }
    // A guard, so that a call the client does not end fails the test instead of hanging it.
    yc.tuyChon.huy = std::make_shared<HuyYeuCau>();
    QTimer::singleShot(5000, yc.tuyChon.huy.get(), [h = yc.tuyChon.huy] { h->huy(); });
    const ApiException e = httpFailure([&] { awaitTask(khach->client.gui(yc)); });
    QCOMPARE(loi_api::loiDeHieu(std::make_exception_ptr(e)).ma(), ma);
    QVERIFY(!e.coTraLoi());
    // Cut off while it streams: the server got rid of less than the 50 MB bodies (what it did
    // write includes what the loopback socket buffers took, up to some 36 MB).
    QVERIFY2(server.bodySent < 40'000'000, QByteArray::number(server.bodySent));
  }

  // The least rate of a download holds for any pace below it and over every window, not only
  // the first: at the client's own floor (1 KB/s) over a window shortened to 300 ms, a trickle
  // of 50 bytes a second ends as a time-out, also after a fast start; a pace above it does not.
  void leastRateOverEveryWindow_data() {
    QTest::addColumn<qint64>("burst");
    QTest::addColumn<qint64>("chunk");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("ma");  // empty: received whole
    QTest::newRow("50 B/s") << qint64(0) << qint64(1) << qint64(100'000) << "TIMEOUT";
    QTest::newRow("200 KB at once, then 50 B/s") << qint64(200'000) << qint64(1) << qint64(400'000) << "TIMEOUT";
    QTest::newRow("3.2 KB/s") << qint64(0) << qint64(64) << qint64(3'200) << "";
  }
  void leastRateOverEveryWindow() {
    QFETCH(qint64, burst);
    QFETCH(qint64, chunk);
    QFETCH(qint64, size);
    QFETCH(QString, ma);
    PacedServer server;
    server.bodySize = size;
    server.burst = burst;
    server.chunk = chunk;
    server.everyMs = 20;
    server.contentType = "application/octet-stream";
    khach->client.cuaSoTocDoMs = 300;
    YeuCauApi yc;
    yc.path = server.url();
    yc.tuyChon.kieu = TuyChonGoi::KieuTraVe::Bytes;
    qint64 seen = 0;
    yc.tuyChon.tienDo = [&](qint64 got, qint64) { seen = got; };
    // A guard, so that a call the client does not end fails the test instead of hanging it.
    yc.tuyChon.huy = std::make_shared<HuyYeuCau>();
    QTimer::singleShot(5000, yc.tuyChon.huy.get(), [h = yc.tuyChon.huy] { h->huy(); });
    QElapsedTimer clock;
    clock.start();
    if (ma.isEmpty()) {
      const TraLoiApi tl = awaitTask(khach->client.gui(yc));
      QCOMPARE(tl.body.size(), size);
      return;
    }
    const ApiException e = httpFailure([&] { awaitTask(khach->client.gui(yc)); });
    QCOMPARE(loi_api::loiDeHieu(std::make_exception_ptr(e)).ma(), ma);
    QCOMPARE(e.loai, LoaiLoi::ReceiveTimeout);
    QVERIFY(seen >= burst);
    QVERIFY2(clock.elapsed() < 3000, QByteArray::number(clock.elapsed()));
  }

  // A large JSON reply is decoded while it arrives: what the call holds at its peak stays far
  // below the reply's size when the document is small (no whole copy of the text, none in the
  // reader's buffers), and the document comes out as from a whole read.
  void largeReplyPeaksBelowItsSize_data() {
    QTest::addColumn<bool>("length");
    QTest::newRow("with Content-Length") << true;
    QTest::newRow("without") << false;
  }
  void largeReplyPeaksBelowItsSize() {
    QFETCH(bool, length);
#ifdef VP_SANITIZE_BUILD
    QSKIP("AddressSanitizer's allocator keeps freed blocks in quarantine: the resident peak says "
          "nothing of what the call holds");
#endif
    if (!lowPeak()) QSKIP("this system cannot reset the peak of resident memory");
    PacedServer server;
    server.bodySize = 200'000'000;
    server.chunk = 64 * 1024;
    server.sendLength = length;
    server.tail = R"({"data":{"n":7}})";
    YeuCauApi yc;
    yc.path = server.url();
    lowPeak();
    const qint64 before = residentKb("VmRSS:");
    Json got;
    qsizetype kept = 0;
    {
      const TraLoiApi tl = awaitTask(khach->client.gui(yc));
      got = tl.json;
      kept = tl.body.size();
    }
    const qint64 grewMb = (residentKb("VmHWM:") - before) / 1024;
    qDebug() << "peak growth" << grewMb << "MB for a reply of" << server.bodySize / 1'000'000 << "MB";
    QVERIFY2(grewMb * 1024 * 1024 < server.bodySize / 2, QByteArray::number(grewMb));
    QCOMPARE(got, Json({{"data", {{"n", 7}}}}));
    QCOMPARE(kept, 0);
    QCOMPARE(server.bodySent, server.bodySize);
  }

  // Decoded as it arrives, a large reply keeps the rules of one read whole: a reply that is not
  // JSON keeps its first part as its body (so the envelope check still names it), a refusal's
  // body is read whole, a reply over the cap ends as unreadable.
  void largeReplyDecodedAsItArrives_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<qint64>("cap");
    QTest::addColumn<QString>("result");  // "json", "not json", or the error code
    QTest::newRow("JSON") << 200 << QByteArray(R"(["a", "b"])") << qint64(0) << "json";
    QTest::newRow("not JSON") << 200 << QByteArray("]") << qint64(0) << "not json";
    QTest::newRow("over the cap") << 200 << QByteArray("[]") << qint64(2'000'000) << "BAD_RESPONSE";
  }
  void largeReplyDecodedAsItArrives() {
    QFETCH(int, status);
    QFETCH(QByteArray, tail);
    QFETCH(qint64, cap);
    QFETCH(QString, result);
    PacedServer server;
    server.status = status;
    server.bodySize = 3'000'000;
    server.chunk = 64 * 1024;
    server.fill = "\n";
    server.tail = tail;
    if (cap > 0) khach->client.toiDaJsonByte = cap;
    YeuCauApi yc;
    yc.path = server.url();
    if (result == "json" || result == "not json") {
      const TraLoiApi tl = awaitTask(khach->client.gui(yc));
      QCOMPARE(tl.jsonHopLe, result == "json");
      if (result == "json") {
        QCOMPARE(tl.json, Json::array({"a", "b"}));
        QVERIFY(tl.body.isEmpty());
      } else {
        QCOMPARE(tl.body.size(), 256 * 1024);
        QVERIFY_THROWS_EXCEPTION(FormatException, PosApi::unwrap(tl));
      }
      return;
    }
    const ApiException e = httpFailure([&] { awaitTask(khach->client.gui(yc)); });
    QCOMPARE(loi_api::loiDeHieu(std::make_exception_ptr(e)).ma(), result);
  }

  void redirectKeepsTokenOnItsOrigin() {
    try {
      redirects();
    } catch (const std::exception& e) {
      QFAIL(e.what());
    }
  }

 public:
  void redirects() {
    khach->dangNhap();
    // Same origin: followed with the token.
    dev->fault({{"path", "/api/v1/old-me"}, {"mode", "reply"}, {"status", 302}, {"location", "/api/v1/me"}});
    YeuCauApi yc;
    yc.path = "/old-me";
    TraLoiApi tl = awaitTask(khach->client.gui(yc));
    QCOMPARE(tl.status, 200);
    QVERIFY(dev->last("/api/v1/me")["headers"].contains("authorization"));
    // Another origin (same server under another host name): followed without it.
    const std::string other = "http://localhost:" + std::to_string(dev->port()) + "/api/v1/elsewhere";
    dev->fault({{"path", "/api/v1/away"}, {"mode", "reply"}, {"status", 307}, {"location", other}});
    dev->reply("/api/v1/elsewhere", 200, R"({"success":true})");
    yc.path = "/away";
    tl = awaitTask(khach->client.gui(yc));
    QCOMPARE(tl.status, 200);
    const Json r = dev->last("/api/v1/elsewhere");
    QVERIFY(r.is_object());
    QVERIFY(!r["headers"].contains("authorization"));
    // An absolute address of another origin never gets the token either.
    yc.path = QString::fromStdString(other);
    awaitTask(khach->client.gui(yc));
    QVERIFY(!dev->last("/api/v1/elsewhere")["headers"].contains("authorization"));
  }

 private slots:
  void progressAndMultipart() {
    khach->dangNhap();
    qint64 last = -1, total = -1;
    const Json cat = awaitTask(khach->api.catalog(101, std::nullopt, [&](qint64 got, qint64 all) {
      last = got;
      total = all;
    }));
    QVERIFY(cat["data"]["products"].size() > 10);
    QVERIFY(cat["server_time"].is_string());
    QVERIFY(last > 0);
    QCOMPARE(last, total);

    dev->reply("/api/v1/pos-logs", 200, R"({"success":true,"data":{"ma":"SUP-7"}})");
    QCOMPARE(awaitTask(khach->api.guiNhatKy(QByteArray("\x1f\x8b zipped", 10))), QString("SUP-7"));
    const Json r = dev->last("/api/v1/pos-logs");
    QVERIFY(QString::fromStdString(r["headers"]["content-type"].get<std::string>()).startsWith("multipart/form-data"));
    const std::string raw = r["raw_body"].get<std::string>();
    QVERIFY(raw.find("name=\"phien_ban\"") != std::string::npos);
    QVERIFY(raw.find("6.2.125") != std::string::npos);
    QVERIFY(raw.find("name=\"tep\"; filename=") != std::string::npos);
  }

  void logPathHasNoQuery() {
    QCOMPARE(ApiClient::duongDanNhatKy(QUrl("http://h/api/v1/catalog?location_id=1&token=abc")),
             QString("/api/v1/catalog"));
    QCOMPARE(tenLoaiLoi(LoaiLoi::ReceiveTimeout), QString("receiveTimeout"));
  }

  // Needs the real log (NhatKy): skipped while the log placeholder is linked.
  void logShowsEachCallWithoutTheToken() {
    if (NhatKy::che("token=abc") == "token=abc") QSKIP("the log is not linked in this build");
    TempAppData appData;
    awaitTask(NhatKy::moi());
    khach->dangNhap();
    awaitTask(khach->api.me());
    awaitTask(khach->api.pushInvoices(Json::array({{{"uuid", "log-1"}, {"location_id", 101}, {"payload", {{"total", 1}}}}})));
    NhatKy::xa();
    QDir logs(appData.support() + "/logs");
    QString text;
    for (const QString& f : logs.entryList(QDir::Files)) {
      QFile file(logs.filePath(f));
      QVERIFY(file.open(QIODevice::ReadOnly));
      text += QString::fromUtf8(file.readAll());
    }
    QVERIFY(text.contains(QRegularExpression("POST /api/v1/auth/login 200 \\d+ms")));
    QVERIFY(text.contains(QRegularExpression("POST /api/v1/invoices 200 \\d+ms")));
    QVERIFY(text.contains("/api/v1/me"));
    QVERIFY(!text.contains(khach->token));
  }
};

VP_TEST(ApiClientTest)
#include "api_client_test.moc"
