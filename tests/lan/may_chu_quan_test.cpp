#include <memory>
#include <utility>
#include <vector>

#include <QTcpSocket>
#include <QTest>

#include "base/doc_json.h"
#include "lan/ghep_khoa.h"
#include "http_tho.h"
#include "lut_ket_noi.h"
#include "may_chu_quan_fixture.h"
#include "test_registry.h"
#include "theo_toc_do.h"

namespace {

Json j(const QString& text) {
  auto v = doc_json::phanTich(std::string_view(text.toStdString()));
  if (!v) qFatal("bad JSON in test: %s", qPrintable(text));
  return *v;
}

// The status and body of a signed call; a failure as status -1 with its reason in "lyDo".
TraLoiQuan goi(KhachQuan& k, const QByteArray& method, const QString& target, const QString& body) {
  try {
    return awaitTask(k.goi(method, target, body.isEmpty() ? std::nullopt : std::optional<Json>(j(body))));
  } catch (const MatMayChuQuan& e) {
    return TraLoiQuan{-1, Json{{"lyDo", e.lyDo.toStdString()}}};
  }
}

// A body for PUT /tables/5 whose JSON text is exactly n bytes.
Json thanDai(qint64 n) {
  Json body{{"phienBanGoc", nullptr}, {"trangThai", {{"uuid", "s5"}, {"lines", Json::array()}, {"pad", ""}}}};
  const qint64 rest = n - qint64(body.dump().size());
  body["trangThai"]["pad"] = std::string(size_t(rest), 'x');
  return body;
}

}  // namespace

class MayChuQuanTest : public QObject {
  Q_OBJECT
 private slots:
  // Every route with a signed request; status -1: the client raised (500 and above).
  void routes_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("ma");
    const auto row = [](const char* name, const char* m, const char* t, const char* b, int st, const char* ma) {
      QTest::newRow(name) << QByteArray(m) << QString(t) << QString(b) << st << QString(ma);
    };
    row("health with a query", "GET", "/health?x=1", "", 200, "OK");
    row("POST to health is a signed route", "POST", "/health", "", 404, "SAI");
    row("changes", "GET", "/tables", "", 200, "OK");
    row("changes, since not a number", "GET", "/tables?since=abc", "", 200, "OK");
    row("tables and a slash", "GET", "/tables/", "", 400, "SAI");
    row("letters for a table, before any method check", "DELETE", "/tables/abc", "", 400, "SAI");
    row("third segment on PUT", "PUT", "/tables/5/x", R"({})", 404, "SAI");
    row("table 0", "PUT", "/tables/0", R"({"trangThai":{"uuid":"s0","lines":[]}})", 400, "SAI");
    row("a table below 0", "POST", "/tables/-3/lock", "", 400, "SAI");
    row("move to table 0", "POST", "/tables/5/move", R"({"den":0,"uuidPhien":"s5"})", 400, "SAI");
    row("merge into a table below 0", "POST", "/tables/5/merge", R"({"vao":-2,"uuidPhien":"s5"})", 400, "SAI");
    row("write", "PUT", "/tables/5", R"({"phienBanGoc":null,"trangThai":{"uuid":"s5","lines":[]}})", 200, "OK");
    row("write without session", "PUT", "/tables/5", R"({"trangThai":{"lines":[]}})", 409, "SAI");
    row("write, state not an object", "PUT", "/tables/5", R"({"trangThai":[]})", -1, "");
    row("write, base not a number", "PUT", "/tables/5", R"({"phienBanGoc":"3","trangThai":{"uuid":"s"}})", -1, "");
    row("body not an object", "PUT", "/tables/5", R"([1])", -1, "");
    row("lock", "POST", "/tables/5/lock", "", 200, "OK");
    row("unlock", "POST", "/tables/5/unlock", "", 200, "OK");
    row("close, empty body reads fields as absent", "POST", "/tables/5/close", "", 409, "SAI");
    row("close", "POST", "/tables/5/close", R"({"uuidPhien":"s5"})", 200, "OK");
    row("move of a table not open", "POST", "/tables/5/move", R"({"den":6,"uuidPhien":"s5"})", 409, "SAI");
    row("move without target", "POST", "/tables/5/move", R"({"uuidPhien":"s5"})", -1, "");
    row("merge of a table not open", "POST", "/tables/5/merge", R"({"vao":6,"uuidPhien":"s5"})", 409, "SAI");
    row("kitchen", "POST", "/tables/5/kitchen", R"({"yeuCau":{"a":[0,1]}})", 200, "OK");
    row("kitchen, bad ranges", "POST", "/tables/5/kitchen", R"({"yeuCau":{"a":"0-1"}})", -1, "");
    row("kitchen release", "POST", "/tables/5/kitchen-release", R"({})", 200, "OK");
    row("invoice number", "POST", "/invoice-number", R"({"loai":"BL","ngay":"250101"})", 200, "OK");
    row("invoice number, other type", "POST", "/invoice-number", R"({"loai":"X/Y","ngay":"250101"})", 400, "SAI");
    row("invoice number, bad date", "POST", "/invoice-number", R"({"loai":"DH","ngay":"25-01"})", 400, "SAI");
    row("invoice number, no fields", "POST", "/invoice-number", "", 400, "SAI");
    row("no such route", "GET", "/nothing", "", 404, "SAI");
    row("GET of a table", "GET", "/tables/5", "", 404, "SAI");
  }
  void routes() {
    QFETCH(QByteArray, method);
    QFETCH(QString, target);
    QFETCH(QString, body);
    QFETCH(int, status);
    QFETCH(QString, ma);
    QuanThu q;
    auto k = q.khach();
    const TraLoiQuan r = goi(*k, method, target, body);
    QCOMPARE(r.maHttp, status);
    if (status == -1) {
      QVERIFY2(r.lyDo()->startsWith("error 500: "), qPrintable(*r.lyDo()));
      QVERIFY(q.mc->loiCuoi);
    } else {
      QCOMPARE(r.json["ma"], Json(ma.toStdString()));
    }
  }

  void answers() {
    QuanThu q;
    auto k = q.khach();
    TraLoiQuan r = goi(*k, "GET", "/health", "");
    QCOMPARE(r.json, Json({{"ma", "OK"}, {"quan", 7}, {"mayChuQuan", 4}, {"maKho", q.kho->maKho().toStdString()},
                           {"phienBanKho", 0}}));
    r = goi(*k, "POST", "/invoice-number", R"({"loai":"BL","ngay":"250101","maGhi":"n1"})");
    QCOMPARE(r.json["so"], Json("BL.250101.7.4.00001"));
    QCOMPARE(goi(*k, "POST", "/invoice-number", R"({"loai":"BL","ngay":"250101","maGhi":"n1"})").json["so"],
             Json("BL.250101.7.4.00001"));

    // A lock of another machine refuses the write with 409 and the result; a merged write is 200.
    auto k3 = q.khach("POS 3");
    awaitTask(k->ghiBan(5, std::nullopt, j(R"({"uuid":"s5","lines":[{"uid":"a","qty":2}]})")));
    QCOMPARE(awaitTask(k3->khoa(5)).maHttp, 200);
    r = awaitTask(k->ghiBan(5, 1, j(R"({"uuid":"s5","lines":[{"uid":"a","qty":3}]})")));
    QCOMPARE(r.maHttp, 409);
    QCOMPARE(r.json["ma"], Json("DANG_KHOA"));
    QCOMPARE(r.json["lyDo"], Json("Table 5 is being paid on POS 3"));
    awaitTask(k3->moKhoa(5));
    awaitTask(k3->ghiBan(5, 1, j(R"({"uuid":"s5","lines":[{"uid":"a","qty":4}]})")));
    const Json mine = j(R"({"uuid":"s5","lines":[{"uid":"a","qty":3}]})");
    r = awaitTask(k->ghiBan(5, 1, mine, QString("w7")));
    QCOMPARE(r.maHttp, 200);
    QCOMPARE(r.json["ma"], Json("TRON"));
    QCOMPARE(r.json["ban"]["trangThai"]["lines"][0]["qty"], Json(5));
    // Its answer lost, the write is sent again with its id: the same answer, nothing added.
    QCOMPARE(awaitTask(k->ghiBan(5, 1, mine, QString("w7"))).json, r.json);
    QCOMPARE(q.kho->timBan(5)->phienBan, 3);

    // A close without a reason is a payment.
    QCOMPARE(goi(*k, "POST", "/tables/5/close", R"({"uuidPhien":"s5"})").maHttp, 200);
    QCOMPARE(q.kho->thayDoiTu(0)["daDong"][0]["lyDo"], Json("paid"));
    QCOMPARE(q.kho->thayDoiTu(0)["daDong"][0]["may"], Json("POS 2"));

    QCOMPARE(q.mc->soMayDangNoi(), 2);
    q.lech = 30'001;
    QCOMPARE(q.mc->soMayDangNoi(), 0);
  }

  void publicPeerRefusedBeforeItsBody() {
    QuanThu q;
    q.noiBo = false;
    TraLoiTho r = guiTho(q.port(), "GET /health HTTP/1.1\r\n\r\n");
    QCOMPARE(r.status, 403);
    QCOMPARE(r.body, QByteArray(R"({"ma":"CAM","lyDo":"local network only"})"));
    QVERIFY(!r.header("x-vp-ky").isEmpty());
    // Only the head is sent; the refusal comes without waiting for the 100,000 body bytes.
    r = guiTho(q.port(), "PUT /tables/5 HTTP/1.1\r\nContent-Length: 100000\r\n\r\n", 3000);
    QCOMPARE(r.status, 403);
    QVERIFY(r.ms < 2000);
    auto k = q.khach();
    QCOMPARE(goi(*k, "GET", "/tables", "").maHttp, 403);
  }

  void bodySizes() {
    QuanThu q;
    auto k = q.khach();
    TraLoiQuan r = awaitTask(k->goi("PUT", "/tables/5", thanDai(262'144)));
    QCOMPARE(r.maHttp, 200);
    QCOMPARE(r.json["ma"], Json("OK"));
    r = awaitTask(k->goi("PUT", "/tables/5", thanDai(262'145)));
    QCOMPARE(r.maHttp, 413);
    QCOMPARE(r.json, Json({{"ma", "SAI"}, {"lyDo", "request too large"}}));

    // Refused on the head alone, for a signed route and for a tablet route alike.
    int tablet = 0;
    q.mc->xuLyTablet = [&tablet](YeuCauHttp yc) -> QCoro::Task<std::optional<TraLoiHttp>> {
      ++tablet;
      if (!yc.path.startsWith("/order")) co_return std::nullopt;
      co_return TraLoiHttp::chu(200, "tablet");
    };
    for (const QByteArray path : {"/tables/5", "/order/x"}) {
      const TraLoiTho t = guiTho(q.port(), "PUT " + path + " HTTP/1.1\r\nContent-Length: 262145\r\n\r\n", 3000);
      QCOMPARE(t.status, 413);
      QVERIFY(t.ms < 2000);
    }
    QCOMPARE(tablet, 0);
    QCOMPARE(guiTho(q.port(), "GET /order/menu HTTP/1.1\r\n\r\n").body, QByteArray("tablet"));
    QCOMPARE(tablet, 1);
  }

  void signedOnce() {
    QuanThu q;
    const KyLan ky(kKhoaQuan);
    const QByteArray req = yeuCauKy(ky, "GET", "/tables?since=0", {});
    QCOMPARE(guiTho(q.port(), req).status, 200);
    TraLoiTho r = guiTho(q.port(), req);
    QCOMPARE(r.status, 401);
    QCOMPARE(r.body, QByteArray(R"({"ma":"KY","lyDo":"request already received"})"));

    // The machine name is signed: the same signature under another name is refused.
    QByteArray renamed = yeuCauKy(ky, "POST", "/tables/5/lock", {}, "POS 2");
    renamed.replace("x-vp-may: POS 2", "x-vp-may: POS 9");
    QCOMPARE(guiTho(q.port(), renamed).body, QByteArray(R"({"ma":"KY","lyDo":"bad signature"})"));
    QVERIFY(q.kho->khoa(5, "POS 8").nhan());  // nobody took the lock under "POS 9"

    const qint64 stale = QDateTime::currentMSecsSinceEpoch() - 400'000;
    r = guiTho(q.port(), yeuCauKy(ky, "GET", "/tables", {}, "POS 2", stale));
    QCOMPARE(r.body, QByteArray(R"({"ma":"KY","lyDo":"clocks differ by more than 5 minutes between the two devices"})"));
    r = guiTho(q.port(), "GET /tables HTTP/1.1\r\n\r\n");
    QCOMPARE(r.body, QByteArray(R"({"ma":"KY","lyDo":"missing signature"})"));
    const KyLan other(QString(64, 'e'));
    QCOMPARE(guiTho(q.port(), yeuCauKy(other, "GET", "/tables", {})).status, 401);
    QVERIFY(q.kho->thayDoiTu(0)["ban"].empty());
  }

  // What the server saw before a restart holds after it: a captured request replayed is refused
  // (the table does not get back a line removed since, no invoice number is burnt), and a retry
  // under a write id gets the first result.
  void restartForgetsNothing() {
    QuanThu q;
    const KyLan ky(kKhoaQuan);
    auto k = q.khach();
    const auto lines = [](std::initializer_list<const char*> uids) {
      Json out = Json::array();
      for (const char* u : uids) out.push_back({{"uid", u}, {"qty", 1}});
      return Json{{"uuid", "s5"}, {"lines", out}};
    };
    QCOMPARE(awaitTask(k->ghiBan(5, std::nullopt, lines({"a"}))).maHttp, 200);
    const QByteArray put = yeuCauKy(
        ky, "PUT", "/tables/5", R"({"phienBanGoc":1,"trangThai":{"uuid":"s5","lines":[{"uid":"a","qty":1},{"uid":"b","qty":1}]}})");
    QCOMPARE(guiTho(q.port(), put).status, 200);
    const QByteArray so = yeuCauKy(ky, "POST", "/invoice-number", R"({"loai":"BL","ngay":"261217"})");
    QCOMPARE(guiTho(q.port(), so).status, 200);
    const Json soGhi{{"loai", "BL"}, {"ngay", "261217"}, {"maGhi", "n1"}};
    const Json soDau = awaitTask(k->goi("POST", "/invoice-number", soGhi)).json["so"];
    QCOMPARE(soDau, Json("BL.261217.7.4.00002"));
    const Json voiC = lines({"a", "c"});
    QCOMPARE(awaitTask(k->ghiBan(5, 2, voiC, QStringLiteral("w1"))).json["ma"], Json("OK"));
    auto other = q.khach(QStringLiteral("POS 3"));
    QCOMPARE(awaitTask(other->ghiBan(5, 3, lines({"a"}))).json["ma"], Json("OK"));  // b and c removed

    q.khoiDongLai();
    k = q.khach();
    TraLoiTho r = guiTho(q.port(), put);
    QCOMPARE(r.status, 401);
    QCOMPARE(r.body, QByteArray(R"({"ma":"KY","lyDo":"request already received"})"));
    QCOMPARE(guiTho(q.port(), so).status, 401);
    QCOMPARE(awaitTask(k->goi("POST", "/invoice-number", soGhi)).json["so"], soDau);
    const TraLoiQuan retry = awaitTask(k->ghiBan(5, 2, voiC, QStringLiteral("w1")));
    QCOMPARE(retry.maHttp, 200);
    QCOMPARE(retry.json["ma"], Json("TRON"));
    QCOMPARE(retry.json["ban"]["trangThai"]["lines"], lines({"a"})["lines"]);
    QCOMPARE(q.kho->timBan(5)->trangThai["lines"], lines({"a"})["lines"]);
    QCOMPARE(awaitTask(k->goi("POST", "/invoice-number", Json{{"loai", "BL"}, {"ngay", "261217"}})).json["so"],
             Json("BL.261217.7.4.00003"));

  }

  void pairing() {
    QuanThu q;
    const auto pair = [](const QByteArray& body) {
      return "POST /pair HTTP/1.1\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    };
    const QByteArray wrong = pair(R"({"ma":"000"})");
    const QByteArray right = pair(R"({"ma":123456})");  // a number, taken by its text
    const QHostAddress a("127.0.0.1"), b("127.0.0.2");
    QCOMPARE(guiTho(q.port(), right, 5000, a).body,
             QByteArray(R"({"ma":"TAT","lyDo":"pairing is not open on the store server"})"));
    q.maGhep = "123456";
    for (int i = 0; i < 4; ++i) QCOMPARE(guiTho(q.port(), wrong, 5000, a).status, 403);
    q.maGhep.reset();
    QCOMPARE(guiTho(q.port(), wrong, 5000, a).status, 409);  // closed: not counted
    q.maGhep = "123456";
    QCOMPARE(guiTho(q.port(), wrong, 5000, a).body, QByteArray(R"({"ma":"SAI_MA","lyDo":"wrong pairing code"})"));
    QCOMPARE(guiTho(q.port(), right, 5000, a).body,
             QByteArray(R"({"ma":"CHO","lyDo":"too many wrong pairing codes, wait 5 minutes"})"));
    const TraLoiTho ok = guiTho(q.port(), right, 5000, b);
    QCOMPARE(ok.status, 200);
    Json answer = *doc_json::phanTich(QByteArrayView(ok.body));
    // The key is handed over only wrapped under the code.
    QVERIFY(!ok.body.contains(kKhoaQuan.toLatin1()));
    QCOMPARE(ghep_khoa::moBoc(answer["khoaBoc"], QStringLiteral("123456")), kKhoaQuan);
    answer.erase("khoaBoc");
    QCOMPARE(answer, Json({{"ma", "OK"}, {"quan", 7}, {"mayChuQuan", 4}}));
    q.lech = 300'001;
    { const TraLoiTho last = guiTho(q.port(), right, 5000, a); QVERIFY2(last.status == 200, last.body.constData()); }
  }

  // Wrong codes from many addresses share one budget: trying codes from a whole subnet stops.
  void pairingStoreWideBudget() {
    QuanThu q;
    q.maGhep = "123456";
    const auto pair = [](const QByteArray& body) {
      return "POST /pair HTTP/1.1\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    };
    for (int i = 0; i < MayChuQuan::kGhepSaiCaQuan; ++i) {
      const QHostAddress from(QStringLiteral("127.0.1.") + QString::number(i + 1));
      QCOMPARE(guiTho(q.port(), pair(R"({"ma":"000"})"), 5000, from).status, 403);
    }
    QCOMPARE(guiTho(q.port(), pair(R"({"ma":"123456"})"), 5000, QHostAddress("127.0.2.1")).status, 429);
    q.lech = 300'001;
    QCOMPARE(guiTho(q.port(), pair(R"({"ma":"123456"})"), 5000, QHostAddress("127.0.2.1")).status, 200);
  }

  // Pairing is for terminals: a page of some site that a browser on the store network opens
  // (it sends an Origin, or a fetch's Sec-Fetch-Site) is refused before its code is looked at, so
  // it spends no budget of wrong codes; the terminal pairs after 40 such guesses.
  void pairingRefusesWebPages() {
    QuanThu q;
    q.maGhep = "123456";
    for (int i = 0; i < 2 * MayChuQuan::kGhepSaiCaQuan; ++i) {
      const QByteArray body = R"({"ma":"000"})";
      const QByteArray web = i % 2 ? "Origin: http://offers.example\r\n" : "Sec-Fetch-Site: cross-site\r\n";
      const TraLoiTho r = guiTho(q.port(), "POST /pair HTTP/1.1\r\nContent-Type: text/plain\r\n" + web + "Content-Length: " +
                                               QByteArray::number(body.size()) + "\r\n\r\n" + body,
                                 5000, QHostAddress(QStringLiteral("127.0.1.") + QString::number(i % 5 + 1)));
      QCOMPARE(r.status, 403);
      QCOMPARE(r.body, QByteArray(R"({"ma":"CAM","lyDo":"pairing is for terminals only"})"));
    }
    const QByteArray right = R"({"ma":"123456"})";
    QCOMPARE(guiTho(q.port(), "POST /pair HTTP/1.1\r\nContent-Length: " + QByteArray::number(right.size()) + "\r\n\r\n" + right, 5000,
                    QHostAddress("127.0.1.1"))
                 .status,
             200);
  }

  // One host opens sockets and sends nothing, more than the server's total: it holds at most its
  // share, every further socket of it is refused at once, and other hosts are served throughout.
  // (The total is lowered so that the flood stays within the listen backlog.)
  void connectionFloodFromOneHost() {
    GioiHanHttp limits = gioiHanMayChuQuan();
    limits.ketNoiToiDa = 150;
    limits.ranhMs = 60'000;  // no idle close meanwhile: a loaded machine accepts a flood slowly
    limits.choDauMs = 60'000;
    QuanThu q(limits);
    const QHostAddress flooder("127.0.0.2");
    const int n = 200;
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    int ended = 0;  // answered 503, or dropped before its answer was read
    for (int i = 0; i < n; ++i) {
      auto sock = std::make_unique<QTcpSocket>();
      QTcpSocket* raw = sock.get();
      auto done = std::make_shared<bool>(false);
      const auto end = [&ended, done] {
        if (!std::exchange(*done, true)) ++ended;
      };
      QObject::connect(raw, &QTcpSocket::readyRead, raw, [raw, end] {
        if (raw->readAll().startsWith("HTTP/1.1 503")) end();
      });
      QObject::connect(raw, &QTcpSocket::disconnected, raw, end);
      QObject::connect(raw, &QTcpSocket::errorOccurred, raw, end);
      QVERIFY(raw->bind(flooder, 0));
      raw->connectToHost(QHostAddress::LocalHost, q.port());
      flood.push_back(std::move(sock));
    }
    QTRY_COMPARE_WITH_TIMEOUT(ended, n - limits.ketNoiMoiMayToiDa, 30'000);
    QCOMPARE(q.mc->soKetNoi(), limits.ketNoiMoiMayToiDa);

    auto k = q.khach();
    for (int i = 0; i < 60; ++i) QCOMPARE(goi(*k, "POST", "/tables/5/lock", "").maHttp, 200);
    QCOMPARE(guiTho(q.port(), "GET /health HTTP/1.1\r\n\r\n", 3000, QHostAddress("127.0.0.3")).status, 200);
    QCOMPARE(guiTho(q.port(), "GET /health HTTP/1.1\r\n\r\n", 3000, flooder).status, 503);
  }

  // A group of hosts, each within its own share, keeps more idle sockets open than the server
  // holds in all, opening a new one for each that is closed: a terminal's reads are answered
  // throughout, since the newcomer takes the place of the connection idle longest.
  void connectionFloodFromManyHosts() {
    // The store server's own limits; the wait for a first request follows the build's speed: the
    // flood's sockets send nothing, and once they reach it they are closed together, which empties
    // the server for a moment while they come back.
    GioiHanHttp limits = gioiHanMayChuQuan();
    limits.choDauMs = theoTocDo(limits.choDauMs);
    QuanThu q(limits);
    LutKetNoi lut(q.port(), 200, 4);
    // Full, but for the places kept for new hosts.
    const int full = limits.ketNoiToiDa - limits.danhChoMayMoi;
    QTRY_VERIFY_WITH_TIMEOUT(q.mc->soKetNoi() >= full, 30'000);
    QTRY_VERIFY_WITH_TIMEOUT(lut.daNoi >= 800, 30'000);
    auto k = q.khach();
    int answered = 0;
    for (int i = 0; i < 30; ++i) answered += goi(*k, "GET", "/tables", "").maHttp == 200 ? 1 : 0;
    QVERIFY2(answered >= 28, QByteArray::number(answered));
    // The flood goes on beside: its sockets closed meanwhile (replaced, or past their wait) come
    // back, so the server is full again.
    QTRY_VERIFY_WITH_TIMEOUT(q.mc->soKetNoi() >= full, 30'000);
  }

  // Near the total, the last places are kept for new hosts: a terminal that holds some kept-alive
  // connections takes the place of the one idle longest; a new host takes a free place; a host
  // that still holds a socket it sent nothing on is refused.
  void roomKeptForNewHosts() {
    GioiHanHttp limits = gioiHanMayChuQuan();
    limits.ketNoiToiDa = 12;
    limits.ketNoiMoiMayToiDa = 4;
    limits.danhChoMayMoi = 4;
    limits.choDauMs = 60'000;
    limits.ranhMs = 60'000;
    QuanThu q(limits);
    std::vector<std::unique_ptr<QTcpSocket>> held;
    int refused = 0;
    const auto open = [&](const QString& from, bool ask) {
      auto sock = std::make_unique<QTcpSocket>();
      QTcpSocket* raw = sock.get();
      auto answers = std::make_shared<int>(0);
      QObject::connect(raw, &QTcpSocket::readyRead, raw, [raw, &refused, answers] {
        const QByteArray got = raw->readAll();
        if (got.startsWith("HTTP/1.1 503")) ++refused;
        else ++*answers;
      });
      QVERIFY(raw->bind(QHostAddress(from), 0));
      raw->connectToHost(QHostAddress::LocalHost, q.port());
      QVERIFY(raw->waitForConnected(2000));
      if (ask) {
        raw->write("GET /health HTTP/1.1\r\n\r\n");
        QTRY_COMPARE(*answers, 1);  // kept alive, idle from now
      }
      held.push_back(std::move(sock));
    };
    // Hosts .1 to .4 hold 2 kept-alive connections each (8 of 12).
    for (int h = 1; h <= 4; ++h)
      for (int i = 0; i < 2; ++i) open(QStringLiteral("127.0.1.%1").arg(h), true);
    QTRY_COMPARE(q.mc->soKetNoi(), 8);
    const auto health = [&](const char* from) {
      return guiTho(q.port(), "GET /health HTTP/1.1\r\nConnection: close\r\n\r\n", 3000, QHostAddress(from)).status;
    };
    // Host .1 holds some: its request closes the connection idle longest, host .1's first.
    QCOMPARE(health("127.0.1.1"), 200);
    QTRY_COMPARE(held[0]->state(), QAbstractSocket::UnconnectedState);
    QTRY_COMPARE(q.mc->soKetNoi(), 7);
    // A new host takes a free place: every other connection stays.
    QCOMPARE(health("127.0.1.9"), 200);
    QCOMPARE(health("127.0.1.10"), 200);
    for (size_t i = 1; i < held.size(); ++i) QCOMPARE(held[i]->state(), QAbstractSocket::ConnectedState);
    QCOMPARE(refused, 0);
    // Host .5 opens sockets and sends nothing: its first takes a free place, the next ones find
    // the kept places and are refused while it holds that silent one.
    for (int i = 0; i < 3; ++i) open(QStringLiteral("127.0.1.5"), false);
    QTRY_COMPARE(refused, 2);
    QCOMPARE(q.mc->soKetNoi(), 8);
    for (size_t i = 1; i < 8; ++i) QCOMPARE(held[i]->state(), QAbstractSocket::ConnectedState);
  }

  void lifecycle() {
    QuanThu q;
    const quint16 port = q.port();
    awaitTask(q.mc->batDau());  // already serving: nothing
    QCOMPARE(q.port(), port);
    TuyChonMayChuQuan t;
    t.diaChi = QHostAddress::LocalHost;
    t.cong = port;
    MayChuQuan second(q.kho, kKhoaQuan, {}, 7, t);
    QVERIFY_THROWS_EXCEPTION(LoiMayChuHttp, awaitTask(second.batDau()));
    QVERIFY(!second.dangPhucVu());
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, MayChuQuan(q.kho, "abc", {}, 7, t));

    auto k = q.khach();
    k->choMs = 1000;
    QCOMPARE(goi(*k, "GET", "/tables", "").maHttp, 200);
    awaitTask(q.mc->dung());
    QVERIFY(!q.mc->dangPhucVu());
    QCOMPARE(goi(*k, "GET", "/tables", "").maHttp, -1);
  }
};
VP_TEST(MayChuQuanTest)
#include "may_chu_quan_test.moc"
