// The tablet service against the real store server on 127.0.0.1: page, sign-in and its budgets,
// tokens, the send and its rules, print runs and sends applied once.
#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTest>

#include "base/ky_tu_dieu_khien.h"
#include "goi_mon_tablet_thu.h"
#include "test_registry.h"

namespace {

QByteArray tx(const Json& j) { return QByteArray::fromStdString(j.dump()); }

Json mon(Json v, Json qty, Json note = nullptr) {
  Json m{{"variationId", std::move(v)}, {"qty", std::move(qty)}};
  if (!note.is_null()) m["note"] = std::move(note);
  return m;
}

// A tablet with the PIN 1234 stored (few iterations: the form is the same).
struct Quan : TabletThu {
  Quan() { pin = goi_mon_tablet::bamPin(QStringLiteral("1234"), 1000); }
};

bool laHex(const Json& v, int n) {
  static const QRegularExpression hex(QStringLiteral("^[0-9a-f]+$"));
  if (!v.is_string()) return false;
  const QString t = QString::fromStdString(v.get<std::string>());
  return t.size() == n && hex.match(t).hasMatch();
}

}  // namespace

class GoiMonTabletTest : public QObject {
  Q_OBJECT
 private slots:
  void pinForms() {
    const QString luu = goi_mon_tablet::bamPin(QStringLiteral("1234"), 1000);
    QVERIFY2(luu.startsWith(QStringLiteral("pbkdf2-sha256$1000$")), qPrintable(luu));
    QVERIFY(luu != goi_mon_tablet::bamPin(QStringLiteral("1234"), 1000));  // a salt of its own
    QVERIFY(goi_mon_tablet::khopPin(QStringLiteral("1234"), luu));
    QVERIFY(!goi_mon_tablet::khopPin(QStringLiteral(" 1234"), luu));
    QVERIFY(!goi_mon_tablet::khopPin(QStringLiteral("1235"), luu));
    QVERIFY(!goi_mon_tablet::khopPin(QStringLiteral("1234"), luu.chopped(2)));
    QVERIFY(!goi_mon_tablet::khopPin(QString(), QString()));
    // The older unsalted form still matches what it was made from.
    const QString cu = QString::fromLatin1(
        QCryptographicHash::hash(QByteArray("vp-kiosk:#4321"), QCryptographicHash::Sha256).toHex());
    QVERIFY(goi_mon_tablet::khopPin(QStringLiteral("4321"), cu));
    QVERIFY(!goi_mon_tablet::khopPin(QStringLiteral("1234"), cu));
    QCOMPARE(ky_tu_dieu_khien::bo(QString::fromUtf8("a\x1b" "d\x7f" "b\u009bc\tđ")), QString::fromUtf8("adbcđ"));
  }

  void pageAndDispatch() {
    Quan q;
    for (const QByteArray& path : {QByteArray("/order"), QByteArray("/order/")}) {
      const auto r = q.gui("GET", path);
      QCOMPARE(r.status, 200);
      QVERIFY(r.body == goi_mon_tablet::trang());
      QVERIFY(r.head.contains("text/html; charset=utf-8"));
      QVERIFY(r.head.toLower().contains("cache-control: no-store"));
      QCOMPARE(r.header("x-frame-options"), QByteArray("DENY"));
      const QByteArray csp = r.header("content-security-policy");
      QVERIFY2(csp.startsWith("default-src 'none'; ") && csp.contains("; frame-ancestors 'none'") &&
                   csp.contains("connect-src 'self'") && !csp.contains("unsafe"),
               csp.constData());
      // The script's hash is the one of the script the page holds.
      const QByteArray page = goi_mon_tablet::trang();
      const qsizetype a = page.indexOf("<script>") + 8;
      const QByteArray script = page.mid(a, page.indexOf("</script>") - a);
      QVERIFY(csp.contains("script-src 'sha256-" + QCryptographicHash::hash(script, QCryptographicHash::Sha256).toBase64() + "'"));
    }
    // Not a tablet path: left to the endpoint.
    QVERIFY(!awaitTask(q.tb->xuLy(YeuCauHttp{"GET", "/orders", "/orders", {}, {}, {}, {}})));
    QVERIFY(awaitTask(q.tb->xuLy(YeuCauHttp{"GET", "/order/x", "/order/x", {}, {}, {}, {}})));
    // The page loads nothing else.
    const QByteArray page = goi_mon_tablet::trang();
    QVERIFY(!page.contains("src=\"http") && !page.contains("href=\"http") && !page.contains("@import"));
    QVERIFY(page.contains("<link rel=\"icon\" href=\"data:,\">"));

    const QByteArray tk = q.dangNhap();
    QVERIFY(!tk.isEmpty());
    QCOMPARE(q.gui("GET", "/order/nothing", {}, tk).status, 404);
    QCOMPARE(q.gui("GET", "/order/nothing", {}, tk).json["lyDo"], Json("Not found"));
    QCOMPARE(q.gui("DELETE", "/order/tables/5", {}, tk).status, 404);
    const auto bad = q.gui("POST", "/order/tables/5/send", "[1,2]", tk);
    QCOMPARE(bad.status, 500);
    QCOMPARE(bad.json["ma"], Json("LOI"));
    QCOMPARE(q.gui("POST", "/order/tables/5/send", "{\"mon\":[5]}", tk).status, 500);
  }

  // Only the page at the server's own address and port is answered, and only that page signs in
  // or sends: a request under another Host or from another origin is refused before the PIN is
  // read, so it neither checks a PIN nor spends a budget of wrong PINs.
  void onlyItsOwnPage_data() {
    QTest::addColumn<QByteArray>("host");  // a null one: the server's own
    QTest::addColumn<QByteArray>("extra");  // further headers
    QTest::addColumn<QByteArray>("type");   // the body's declared type
    QTest::addColumn<int>("status");
    QTest::newRow("own page") << QByteArray() << QByteArray("Origin: @own\r\n") << QByteArray("application/json") << 403;
    QTest::newRow("own page, plain text") << QByteArray() << QByteArray("Origin: @own\r\n") << QByteArray("text/plain") << 403;
    QTest::newRow("no origin, JSON") << QByteArray() << QByteArray() << QByteArray("application/json; charset=utf-8") << 403;
    QTest::newRow("a name rebound to the server") << QByteArray("rebound.test:@port") << QByteArray("Origin: http://rebound.test:@port\r\n")
                                                 << QByteArray("application/json") << 0;
    QTest::newRow("a name, no origin") << QByteArray("rebound.test:@port") << QByteArray() << QByteArray("application/json") << 0;
    QTest::newRow("no port") << QByteArray("127.0.0.1") << QByteArray() << QByteArray("application/json") << 0;
    QTest::newRow("another port") << QByteArray("127.0.0.1:1") << QByteArray() << QByteArray("application/json") << 0;
    QTest::newRow("another address") << QByteArray("127.0.0.9:@port") << QByteArray() << QByteArray("application/json") << 0;
    QTest::newRow("no host") << QByteArray("-") << QByteArray() << QByteArray("application/json") << 0;
    QTest::newRow("another origin") << QByteArray() << QByteArray("Origin: http://192.168.1.77:8080\r\n")
                                    << QByteArray("application/json") << 0;
    QTest::newRow("origin of a sandboxed page") << QByteArray() << QByteArray("Origin: null\r\n") << QByteArray("text/plain") << 0;
    QTest::newRow("another port's origin") << QByteArray() << QByteArray("Origin: http://127.0.0.1:1\r\n")
                                           << QByteArray("application/json") << 0;
    QTest::newRow("no origin, plain text") << QByteArray() << QByteArray() << QByteArray("text/plain") << 0;
    QTest::newRow("no origin, a form") << QByteArray() << QByteArray() << QByteArray("application/x-www-form-urlencoded") << 0;
    QTest::newRow("no origin, cross-site fetch") << QByteArray() << QByteArray("Sec-Fetch-Site: cross-site\r\n")
                                                 << QByteArray("application/json") << 0;
  }
  void onlyItsOwnPage() {
    QFETCH(QByteArray, host);
    QFETCH(QByteArray, extra);
    QFETCH(QByteArray, type);
    QFETCH(int, status);
    Quan q;
    const QByteArray port = QByteArray::number(q.port());
    const QByteArray own = "http://127.0.0.1:" + port;
    const auto fill = [&](QByteArray t) { return t.replace("@own", own).replace("@port", port); };
    const QByteArray hostLine = host.isNull() ? "Host: " + q.host() + "\r\n" : host == "-" ? QByteArray() : "Host: " + fill(host) + "\r\n";
    const auto yeuCau = [&](const QByteArray& method, const QByteArray& path, const QByteArray& body) {
      return method + ' ' + path + " HTTP/1.1\r\n" + hostLine + fill(extra) + "Content-Type: " + type +
             "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    };
    const QByteArray sai = tx(Json{{"ten", "x"}, {"pin", "0000"}});
    const bool duoc = status != 0;
    // 25 wrong PINs from five phones: beyond the store's budget of 20 when they count.
    for (int i = 0; i < 25; ++i) {
      const auto r = q.guiRaw(yeuCau("POST", "/order/login", sai), QHostAddress(QStringLiteral("127.0.0.%1").arg(10 + i / 5)));
      if (duoc) {
        QVERIFY(r.status == 403 || r.status == 429);
      } else {
        QCOMPARE(r.status, 403);
        QCOMPARE(r.json["ma"], Json("CAM"));
      }
    }
    QCOMPARE(q.docPin, duoc ? GoiMonTablet::kSaiPinCaQuan : 0);
    const bool moiHost = !host.isNull();
    // The page itself is served under the server's own Host alone.
    const auto trang = q.guiRaw("GET /order HTTP/1.1\r\n" + hostLine + "\r\n");
    QCOMPARE(trang.status, moiHost ? 403 : 200);
    QCOMPARE(trang.body == goi_mon_tablet::trang(), !moiHost);
    // The server's own page still signs in: the budgets were not spent on the refused ones.
    const auto r = q.gui("POST", "/order/login", tx(Json{{"ten", "Lan"}, {"pin", "1234"}}), {},
                         QHostAddress(QStringLiteral("127.0.0.3")));
    QCOMPARE(r.status, duoc ? 429 : 200);
    if (duoc) return;
    // A token taken does not open the sends to another origin either.
    const QByteArray tk = QByteArray::fromStdString(r.json["token"].get<std::string>());
    const QByteArray send = tx(Json{{"mon", Json::array({mon(11, 1)})}});
    QByteArray req = yeuCau("POST", "/order/tables/5/send", send);
    req.insert(req.indexOf("\r\n") + 2, "x-vp-tablet: " + tk + "\r\n");
    QCOMPARE(q.guiRaw(req).status, 403);
    QVERIFY(!q.kho->timBan(5));
  }

  // Each PIN check derives a key: one address has ten a minute, right or wrong; beyond, 429 with
  // no check, while another address still signs in, and the next minute it signs in again.
  void signInsAreBoundedPerMinute() {
    Quan q;
    const QHostAddress a(QStringLiteral("127.0.0.5"));
    const auto login = [&](const char* pin, const QHostAddress& from) {
      return q.gui("POST", "/order/login", tx(Json{{"ten", "Lan"}, {"pin", pin}}), {}, from);
    };
    QCOMPARE(login("9999", a).status, 403);
    for (int i = 1; i < GoiMonTablet::kDangNhapMoiPhut; ++i) QCOMPARE(login("1234", a).status, 200);
    QCOMPARE(q.docPin, GoiMonTablet::kDangNhapMoiPhut);
    const auto r = login("1234", a);
    QCOMPARE(r.status, 429);
    QCOMPARE(r.json, Json({{"ma", "CHO"}, {"lyDo", "Too many sign-ins from this device. Wait a minute."}}));
    QCOMPARE(q.docPin, GoiMonTablet::kDangNhapMoiPhut);
    // An attempt that checks no PIN does not count (ordering off, a bad name).
    QCOMPARE(login("1234", QHostAddress(QStringLiteral("127.0.0.6"))).status, 200);
    q.now += GoiMonTablet::kDangNhapMs - 1;
    QCOMPARE(login("1234", a).status, 429);
    q.now += 1;
    QCOMPARE(q.gui("POST", "/order/login", tx(Json{{"ten", ""}, {"pin", "1234"}}), {}, a).status, 400);
    for (int i = 0; i < GoiMonTablet::kDangNhapMoiPhut; ++i) QCOMPARE(login("1234", a).status, 200);
    QCOMPARE(login("1234", a).status, 429);
  }

  // Every route behind the token, with no token, an unknown one and an expired one.
  void tokenRoutes_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("login by GET") << QByteArray("GET") << QByteArray("/order/login");
    QTest::newRow("data") << QByteArray("GET") << QByteArray("/order/data");
    QTest::newRow("tables") << QByteArray("GET") << QByteArray("/order/tables");
    QTest::newRow("a table") << QByteArray("GET") << QByteArray("/order/tables/5");
    QTest::newRow("a bad table") << QByteArray("GET") << QByteArray("/order/tables/0");
    QTest::newRow("send") << QByteArray("POST") << QByteArray("/order/tables/5/send");
    QTest::newRow("print") << QByteArray("GET") << QByteArray("/order/print/abc");
    QTest::newRow("no route") << QByteArray("PUT") << QByteArray("/order/x/y");
  }
  void tokenRoutes() {
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    Quan q;
    const QByteArray tk = q.dangNhap();
    for (const QByteArray& token : {QByteArray(), QByteArray(""), QByteArray("0123abcd"), tk}) {
      if (token == tk) q.now += GoiMonTablet::kPhienMs + 1;  // the real one, expired
      const auto r = q.gui(method, path, {}, token);
      QCOMPARE(r.status, 401);
      QCOMPARE(r.json, Json({{"ma", "PHIEN"}, {"lyDo", "Please sign in again"}}));
    }
  }

  void signIn() {
    Quan q;
    const QHostAddress a(QStringLiteral("127.0.0.2"));
    const auto login = [&](const Json& body, QHostAddress from) { return q.gui("POST", "/order/login", tx(body), {}, from); };
    // Off: 409 before the name is looked at.
    const std::optional<QString> pin = q.pin;
    q.pin = QString();
    QCOMPARE(login(Json{{"ten", ""}, {"pin", "1234"}}, a).status, 409);
    q.pin.reset();
    QCOMPARE(login(Json{{"ten", "Lan"}, {"pin", "1234"}}, a).json["ma"], Json("TAT"));
    q.pin = pin;

    // Bad names: 400, not counted as wrong PINs.
    for (int i = 0; i < 6; ++i) {
      QCOMPARE(login(Json{{"ten", std::string(31, 'x')}, {"pin", "0000"}}, a).status, 400);
      QCOMPARE(login(Json{{"ten", "   "}, {"pin", "0000"}}, a).json["lyDo"], Json("Enter your name"));
      QCOMPARE(login(Json{{"pin", "0000"}}, a).status, 400);
    }
    auto ok = login(Json{{"ten", "  Lan\u001b@  "}, {"pin", "1234"}}, a);
    QCOMPARE(ok.status, 200);
    QCOMPARE(ok.json["ten"], Json("Lan@"));
    QVERIFY(laHex(ok.json["token"], 48));
    QCOMPARE(login(Json{{"ten", std::string(30, 'x')}, {"pin", "1234"}}, a).status, 200);

    // A blank around the PIN does not match; five wrong: 429 even with the right PIN.
    QCOMPARE(login(Json{{"ten", "Lan"}, {"pin", " 1234"}}, a).status, 403);
    QCOMPARE(login(Json{{"ten", "Lan"}, {"pin", "1234 "}}, a).json["ma"], Json("SAI_PIN"));
    for (int i = 0; i < 3; ++i) QCOMPARE(login(Json{{"ten", "Lan"}, {"pin", 1111}}, a).status, 403);
    QCOMPARE(login(Json{{"ten", "Lan"}, {"pin", "1234"}}, a).status, 429);
    QCOMPARE(login(Json{{"ten", "Lan"}, {"pin", "1234"}}, a).json["lyDo"], Json("Too many wrong PINs. Wait 5 minutes."));
    // Another address is not held back.
    QCOMPARE(login(Json{{"ten", "Lan"}, {"pin", "1234"}}, QHostAddress(QStringLiteral("127.0.0.3"))).status, 200);
    // Once the oldest is over 300 s old, attempts are weighed again; the right PIN clears the count.
    q.now += 300'001;
    QCOMPARE(login(Json{{"ten", "Lan"}, {"pin", "1234"}}, a).status, 200);
    for (int i = 0; i < 4; ++i) QCOMPARE(login(Json{{"ten", "Lan"}, {"pin", "9"}}, a).status, 403);
    QCOMPARE(login(Json{{"ten", "Lan"}, {"pin", "1234"}}, a).status, 200);
    QCOMPARE(login(Json{{"ten", "Lan"}, {"pin", "9"}}, a).status, 403);  // one wrong after the clear
    QCOMPARE(login(Json{{"ten", "Lan"}, {"pin", "1234"}}, a).status, 200);
  }

  void storeWideBudget() {
    Quan q;
    // Four wrong PINs from each of five addresses: no address reaches its own five.
    for (int h = 10; h < 15; ++h)
      for (int i = 0; i < 4; ++i)
        QCOMPARE(q.gui("POST", "/order/login", tx(Json{{"ten", "x"}, {"pin", "0"}}), {},
                       QHostAddress(QStringLiteral("127.0.0.%1").arg(h)))
                     .status,
                 403);
    const auto r = q.gui("POST", "/order/login", tx(Json{{"ten", "Lan"}, {"pin", "1234"}}), {},
                         QHostAddress(QStringLiteral("127.0.0.20")));
    QCOMPARE(r.status, 429);
    q.now += 300'001;
    QVERIFY(!q.dangNhap().isEmpty());
  }

  // Sign-ins sent side by side over real connections while the PIN reader is held back: no more
  // are checked than the budgets allow, and one beyond them gets the same 429 whatever its PIN.
  void concurrentSignIns_data() {
    QTest::addColumn<int>("hosts");
    QTest::addColumn<int>("each");
    QTest::addColumn<int>("checked");  // at most
    QTest::newRow("one address") << 1 << 60 << GoiMonTablet::kSaiPinMoiMay;
    QTest::newRow("eight addresses") << 8 << 30 << GoiMonTablet::kSaiPinCaQuan;
  }
  void concurrentSignIns() {
    QFETCH(int, hosts);
    QFETCH(int, each);
    QFETCH(int, checked);
    Quan q;
    q.giuPin = std::make_shared<QPromise<int>>();
    q.giuPin->start();
    QHash<int, int> status;
    int done = 0, rightStatus = 0;
    const int all = hosts * each;
    for (int h = 0; h < hosts; ++h)
      for (int i = 0; i < each; ++i) {
        // The right PIN comes last of the first address, after the budget is taken.
        const bool right = h == 0 && i == each - 1;
        const QByteArray body = tx(Json{{"ten", "x"}, {"pin", right ? "1234" : "0000"}});
        const QByteArray req = "POST /order/login HTTP/1.1\r\nHost: " + q.host() + "\r\nContent-Type: application/json\r\n"
                               "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        new KhachTho(q.port(), req, 1, 20'000, [&, right](QList<TraLoiTho> r) {
          const int st = r.isEmpty() ? 0 : r[0].status;
          ++status[st];
          if (right) rightStatus = st;
          ++done;
        }, QHostAddress(QStringLiteral("127.0.1.%1").arg(h + 1)));
      }
    // Every attempt has reached the server (the beyond-budget ones are answered already).
    QTRY_VERIFY_WITH_TIMEOUT(q.dem.value("POST /order/login") == all, 20'000);
    q.giuPin->addResult(1);
    q.giuPin->finish();
    QTRY_VERIFY_WITH_TIMEOUT(done == all, 20'000);
    QVERIFY2(status.value(403) <= checked, qPrintable(QString::number(status.value(403))));
    QCOMPARE(status.value(403) + status.value(429), all);
    QCOMPARE(rightStatus, 429);
    // The budget was spent on wrong PINs: the right one is refused alike until they age out.
    QCOMPARE(q.gui("POST", "/order/login", tx(Json{{"ten", "x"}, {"pin", "1234"}}), {},
                   QHostAddress(QStringLiteral("127.0.1.1"))).status, 429);
    q.now += GoiMonTablet::kSaiPinMs + 1;
    QCOMPARE(q.gui("POST", "/order/login", tx(Json{{"ten", "x"}, {"pin", "1234"}}), {},
                   QHostAddress(QStringLiteral("127.0.1.1"))).status, 200);
  }

  // A change of the PIN, or ordering turned off, ends every token issued before it, and a sign-in
  // whose PIN was being checked when it changed is checked against the stored one again.
  void pinChangeEndsTokens_data() {
    QTest::addColumn<QString>("moi");  // the new PIN; empty: ordering off
    QTest::newRow("PIN changed") << QStringLiteral("5678");
    QTest::newRow("ordering off") << QString();
  }
  void pinChangeEndsTokens() {
    QFETCH(QString, moi);
    Quan q;
    const QByteArray tk = q.dangNhap();
    const QByteArray send = tx(Json{{"mon", Json::array({mon(11, 1)})}});
    QCOMPARE(q.gui("GET", "/order/tables", {}, tk).status, 200);
    // A sign-in with the old PIN, its PIN read held back while the manager changes it.
    q.giuPin = std::make_shared<QPromise<int>>();
    q.giuPin->start();
    const QByteArray body = tx(Json{{"ten", "Mai"}, {"pin", "1234"}});
    std::optional<TraLoiTho> cuaMai;
    new KhachTho(q.port(), "POST /order/login HTTP/1.1\r\nHost: " + q.host() + "\r\nContent-Type: application/json\r\nContent-Length: " +
                               QByteArray::number(body.size()) + "\r\n\r\n" + body,
                 1, 10'000, [&](QList<TraLoiTho> r) { cuaMai = r.value(0); });
    QTRY_COMPARE(q.dem.value("POST /order/login"), 2);
    q.pin = moi.isEmpty() ? QString() : goi_mon_tablet::bamPin(moi, 1000);
    q.tb->ketThucPhien();
    q.giuPin->addResult(1);
    q.giuPin->finish();
    q.giuPin.reset();
    QTRY_VERIFY(cuaMai.has_value());
    QCOMPARE(cuaMai->status, moi.isEmpty() ? 409 : 403);
    // The token of before: refused on every route.
    QCOMPARE(q.gui("GET", "/order/tables", {}, tk).json, Json({{"ma", "PHIEN"}, {"lyDo", "Please sign in again"}}));
    QCOMPARE(q.gui("GET", "/order/data", {}, tk).status, 401);
    QCOMPARE(q.gui("POST", "/order/tables/5/send", send, tk).status, 401);
    QVERIFY(!q.kho->timBan(5));
    if (moi.isEmpty()) {
      QCOMPARE(q.gui("POST", "/order/login", tx(Json{{"ten", "Lan"}, {"pin", "1234"}})).json["ma"], Json("TAT"));
      return;
    }
    QVERIFY(q.dangNhap(QStringLiteral("Lan"), QStringLiteral("1234")).isEmpty());
    const QByteArray moiTk = q.dangNhap(QStringLiteral("Lan"), moi);
    QCOMPARE(q.gui("POST", "/order/tables/5/send", send, moiTk).status, 200);
  }

  // A send holds a bounded number of items and units.
  void sendBounds_data() {
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("qty");
    QTest::addColumn<bool>("ok");
    QTest::newRow("100 items") << 100 << 9 << true;
    QTest::newRow("101 items") << 101 << 1 << false;
    QTest::newRow("999 units") << 37 << 27 << true;
    QTest::newRow("1,000 units") << 40 << 25 << false;
  }
  void sendBounds() {
    QFETCH(int, items);
    QFETCH(int, qty);
    QFETCH(bool, ok);
    Quan q;
    const QByteArray tk = q.dangNhap();
    Json ds = Json::array();
    for (int i = 0; i < items; ++i) ds.push_back(mon(11, qty));
    const auto r = q.gui("POST", "/order/tables/5/send", tx(Json{{"mon", ds}}), tk);
    if (ok) {
      QCOMPARE(r.status, 200);
      QCOMPARE(r.json["soMon"], Json(items * qty));
      return;
    }
    QCOMPARE(r.status, 400);
    QCOMPARE(r.json, Json({{"ma", "SAI"}, {"lyDo", "Too many items in one send"}}));
    QVERIFY(!q.kho->timBan(5));
    QVERIFY(q.daIn.isEmpty());
  }

  void tableNumbers_data() {
    QTest::addColumn<QByteArray>("seg");
    QTest::addColumn<int>("soBan");  // the floor plan's count
    QTest::addColumn<bool>("ok");
    QTest::newRow("zero") << QByteArray("0") << 20 << false;
    QTest::newRow("letters") << QByteArray("abc") << 20 << false;
    QTest::newRow("sign") << QByteArray("+5") << 20 << false;
    QTest::newRow("negative") << QByteArray("-5") << 20 << false;
    QTest::newRow("counter ticket") << QByteArray("9000") << 0 << false;
    QTest::newRow("above the plan") << QByteArray("21") << 20 << false;
    QTest::newRow("last of the plan") << QByteArray("20") << 20 << true;
    QTest::newRow("no plan count") << QByteArray("8999") << 0 << true;
  }
  void tableNumbers() {
    QFETCH(QByteArray, seg);
    QFETCH(int, soBan);
    QFETCH(bool, ok);
    Quan q;
    q.soDo["soBan"] = soBan;
    const QByteArray tk = q.dangNhap();
    const auto g = q.gui("GET", "/order/tables/" + seg, {}, tk);
    const auto p = q.gui("POST", "/order/tables/" + seg + "/send", tx(Json{{"mon", {mon(11, 1)}}}), tk);
    const auto x = q.gui("POST", "/order/tables/" + seg + "/other", {}, tk);
    if (ok) {
      QCOMPARE(g.status, 200);
      QCOMPARE(p.status, 200);
      QCOMPARE(x.status, 404);
    } else {
      for (const auto& r : {g, p, x}) {
        QCOMPARE(r.status, 400);
        QCOMPARE(r.json, Json({{"ma", "SAI"}, {"lyDo", "Bad table number"}}));
      }
      QVERIFY(q.kho->soBanMo().isEmpty());
    }
  }

  void sendNewTable() {
    Quan q;
    const QByteArray tk = q.dangNhap(QStringLiteral("Lan"));
    const std::string longNote = "  " + std::string(130, 'n') + "  ";
    auto r = q.gui("POST", "/order/tables/5/send",
                   tx(Json{{"mon", {mon(11, 2, "  less ice\u001b\u0007 "), mon("31", 1.9, longNote)}}, {"khach", 150}}), tk);
    QCOMPARE(r.status, 200);
    QCOMPARE(r.json["ma"], Json("OK"));
    QCOMPARE(r.json["soMon"], Json(3));
    QVERIFY(laHex(r.json["luot"], 16));
    const BanQuan* b = q.kho->timBan(5);
    QVERIFY(b);
    const Json& st = b->trangThai;
    QCOMPARE(b->suaBoi, QStringLiteral("Tablet (Lan)"));
    QVERIFY(laHex(st["uuid"], 32));
    QCOMPARE(st["openedAt"], Json(q.now));
    QCOMPARE(st["guests"], Json(99));
    QCOMPARE(st["customer"], Json("Walk-in"));
    QCOMPARE(st["lines"].size(), size_t(2));
    Json l0 = st["lines"][0];
    QVERIFY(laHex(l0["uid"], 32));
    QStringList keys;
    for (auto it = l0.begin(); it != l0.end(); ++it) keys << QString::fromStdString(it.key());
    QCOMPARE(keys.join(','), QStringLiteral("uid,productId,variationId,name,category,price,qty,reduction,note,sentQty,kitchenSent"));
    l0.erase("uid");
    QCOMPARE(l0, Json({{"productId", "1"}, {"variationId", "11"}, {"name", "Iced coffee"}, {"category", "Drinks"},
                       {"price", 25000.0}, {"qty", 2}, {"reduction", 0}, {"note", "less ice"}, {"sentQty", 0},
                       {"kitchenSent", false}}));
    QCOMPARE(st["lines"][1]["note"], Json(std::string(120, 'n')));
    QCOMPARE(st["lines"][1]["qty"], Json(1));
    // The kitchen gets exactly the new lines, under the staff name.
    QCOMPARE(q.daIn.size(), 1);
    QCOMPARE(q.daIn[0].ban, 5);
    QCOMPARE(q.daIn[0].ten, QStringLiteral("Lan"));
    QCOMPARE(q.daIn[0].uids, QStringList({QString::fromStdString(st["lines"][0]["uid"]), QString::fromStdString(st["lines"][1]["uid"])}));

    // Another table without "khach": one guest. Then the lines are appended to what is there.
    QCOMPARE(q.gui("POST", "/order/tables/6/send", tx(Json{{"mon", {mon(12, 1)}}}), tk).status, 200);
    QCOMPARE(q.kho->timBan(6)->trangThai["guests"], Json(1));
    const qint64 v = q.kho->timBan(5)->phienBan;
    QCOMPARE(q.gui("POST", "/order/tables/5/send", tx(Json{{"mon", {mon(12, 4)}}}), tk).status, 200);
    QCOMPARE(q.kho->timBan(5)->trangThai["lines"].size(), size_t(3));
    QVERIFY(q.kho->timBan(5)->phienBan > v);
    QCOMPARE(q.kho->timBan(5)->trangThai["guests"], Json(99));

    // What the page reads back.
    const auto tables = q.gui("GET", "/order/tables", {}, tk);
    QCOMPARE(tables.json["ban"], Json::parse(R"([{"soBan":5,"soMon":7,"daInBill":false},{"soBan":6,"soMon":1,"daInBill":false}])"));
    QCOMPARE(q.gui("GET", "/order/tables/5", {}, tk).json["mon"], q.kho->timBan(5)->trangThai["lines"]);
    QCOMPARE(q.gui("GET", "/order/tables/9", {}, tk).json, Json({{"ma", "OK"}, {"mon", Json::array()}}));
    const auto data = q.gui("GET", "/order/data", {}, tk);
    QCOMPARE(data.json["soDo"], q.soDo);
    QCOMPARE(data.json["thucDon"][1]["mon"][0]["name"], Json("Fried rice"));
    QCOMPARE(data.json["ban"], tables.json["ban"]);
  }

  // A refused send writes nothing and starts no print.
  void sendRefused_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("lyDo");
    QTest::newRow("no items") << tx(Json{{"mon", Json::array()}}) << 400 << "No items";
    QTest::newRow("no mon") << QByteArray() << 400 << "No items";
    QTest::newRow("second qty 0") << tx(Json{{"mon", {mon(11, 1), mon(12, 0)}}}) << 400 << "Bad quantity";
    QTest::newRow("second qty 100") << tx(Json{{"mon", {mon(11, 1), mon(12, 100)}}}) << 400 << "Bad quantity";
    QTest::newRow("qty absent") << tx(Json{{"mon", {Json{{"variationId", 11}}}}}) << 400 << "Bad quantity";
    QTest::newRow("off the menu") << tx(Json{{"mon", {mon(11, 1), mon(99, 1)}}}) << 409
                                  << QString::fromUtf8("An item is no longer on the menu — reload the page");
  }
  void sendRefused() {
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, lyDo);
    Quan q;
    const QByteArray tk = q.dangNhap();
    const auto r = q.gui("POST", "/order/tables/5/send", body, tk);
    QCOMPARE(r.status, status);
    QCOMPARE(r.json["lyDo"], Json(lyDo.toStdString()));
    QVERIFY(!q.kho->timBan(5));
    QVERIFY(q.daIn.isEmpty());
  }

  void storeRefusal() {
    Quan q;
    const QByteArray tk = q.dangNhap();
    QCOMPARE(q.gui("POST", "/order/tables/5/send", tx(Json{{"mon", {mon(11, 1)}}}), tk).status, 200);
    QVERIFY(q.kho->khoa(5, QStringLiteral("POS 3")).nhan());  // being paid on another terminal
    const auto r = q.gui("POST", "/order/tables/5/send", tx(Json{{"mon", {mon(12, 1)}}}), tk);
    QCOMPARE(r.status, 409);
    QCOMPARE(r.json["ma"], Json("DANG_KHOA"));
    QVERIFY(r.json["lyDo"].is_string());
    QCOMPARE(q.kho->timBan(5)->trangThai["lines"].size(), size_t(1));
    QCOMPARE(q.daIn.size(), 1);
  }

  void printRuns() {
    Quan q;
    const QByteArray tk = q.dangNhap();
    const auto send = [&] {
      const auto r = q.gui("POST", "/order/tables/5/send", tx(Json{{"mon", {mon(11, 1)}}}), tk);
      return QByteArray::fromStdString(r.json["luot"].get<std::string>());
    };
    const auto tt = [&](const QByteArray& luot) { return q.gui("GET", "/order/print/" + luot, {}, tk).json; };
    const QByteArray a = send();
    QCOMPARE(tt(a), Json({{"ma", "OK"}, {"tt", "cho"}, {"loi", nullptr}}));
    q.daIn[0].xong();
    QTRY_COMPARE(tt(a)["tt"], Json("ok"));
    const QByteArray b = send();
    q.daIn[1].xong(QStringLiteral("Kitchen: cover open"));
    QTRY_COMPARE(tt(b), Json({{"ma", "OK"}, {"tt", "loi"}, {"loi", "Kitchen: cover open"}}));
    QCOMPARE(tt("0011223344556677"), Json({{"ma", "OK"}, {"tt", "mat"}, {"loi", nullptr}}));

    // No sales screen: accepted, and "loi" at once; a callback that throws: its text.
    q.coManHinh = false;
    const QByteArray c = send();
    QCOMPARE(tt(c), Json({{"ma", "OK"}, {"tt", "loi"}, {"loi", "the counter POS is not ready to print kitchen tickets"}}));
    q.nemLoi = QStringLiteral("printer chain broken");
    QCOMPARE(tt(send())["loi"], Json("printer chain broken"));

    // A run over an hour old goes at the next accepted send.
    q.nemLoi.reset();
    q.now += GoiMonTablet::kGiuLuotMs + 1;
    const QByteArray tk2 = q.dangNhap();
    QCOMPARE(q.gui("POST", "/order/tables/6/send", tx(Json{{"mon", {mon(11, 1)}}}), tk2).status, 200);
    QCOMPARE(q.gui("GET", "/order/print/" + a, {}, tk2).json["tt"], Json("mat"));
  }

  // A print run begun before the store server started again (the sales screen signed out and
  // another cashier signed in while the ticket printed): the next run of the service tells the
  // tablet, signed in again, the print's own outcome once it has one, and the ticket went once.
  void aPrintRunOutlivesARestartOfTheService_data() {
    QTest::addColumn<QString>("loi");  // the print's failure; empty: printed
    QTest::newRow("printed") << QString();
    QTest::newRow("failed") << QStringLiteral("Hot: paper out");
  }
  void aPrintRunOutlivesARestartOfTheService() {
    QFETCH(QString, loi);
    Quan q;
    QByteArray tk = q.dangNhap();
    const auto r = q.gui("POST", "/order/tables/5/send", tx(Json{{"mon", {mon(31, 1)}}}), tk);
    QCOMPARE(r.status, 200);
    const QByteArray luot = QByteArray::fromStdString(r.json["luot"].get<std::string>());
    QCOMPARE(q.daIn.size(), 1);
    q.khoiDongLai();
    QCOMPARE(q.gui("GET", "/order/print/" + luot, {}, tk).status, 401);
    tk = q.dangNhap();
    const auto tt = [&] { return q.gui("GET", "/order/print/" + luot, {}, tk).json; };
    QCOMPARE(tt()["tt"], Json("cho"));
    if (loi.isEmpty()) q.daIn[0].xong();
    else q.daIn[0].xong(loi);
    const Json told = loi.isEmpty() ? Json{{"ma", "OK"}, {"tt", "ok"}, {"loi", nullptr}}
                                    : Json{{"ma", "OK"}, {"tt", "loi"}, {"loi", loi.toStdString()}};
    QTRY_COMPARE(tt(), told);
    QCOMPARE(q.daIn.size(), 1);
  }

  // A repeat of an accepted send that comes once its first result is forgotten (an hour later,
  // after a new run of the tablet service, after the table was paid) finds the send's lines in
  // the table store by their uids, made from its id: answered as accepted, nothing added again,
  // and a print run for those lines. Another id still adds its items.
  void repeatAfterTheFirstResultIsGone_data() {
    QTest::addColumn<QString>("sau");
    QTest::newRow("an hour later") << QStringLiteral("hour");
    QTest::newRow("the service started again") << QStringLiteral("restart");
    QTest::newRow("the table paid meanwhile") << QStringLiteral("paid");
  }
  void repeatAfterTheFirstResultIsGone() {
    QFETCH(QString, sau);
    Quan q;
    QByteArray tk = q.dangNhap();
    const QByteArray body = tx(Json{{"mon", {mon(11, 2), mon(31, 1, "spicy")}}, {"req_id", "s-9"}});
    const auto r1 = q.gui("POST", "/order/tables/5/send", body, tk);
    QCOMPARE(r1.status, 200);
    const Json lines = q.kho->timBan(5)->trangThai["lines"];
    QCOMPARE(lines.size(), size_t(2));
    const QStringList uids{goi_mon_tablet::uidDong(QStringLiteral("s-9"), 0), goi_mon_tablet::uidDong(QStringLiteral("s-9"), 1)};
    QCOMPARE(lines[0]["uid"], Json(uids[0].toStdString()));
    QCOMPARE(lines[1]["uid"], Json(uids[1].toStdString()));
    QVERIFY(laHex(lines[1]["uid"], 32));
    q.daIn[0].xong();
    if (sau == QLatin1String("hour")) {
      q.now += GoiMonTablet::kGiuLuotMs + 1;
      tk = q.dangNhap();
    } else {
      if (sau == QLatin1String("paid")) {
        const QString uuid = QString::fromStdString(q.kho->timBan(5)->trangThai["uuid"].get<std::string>());
        QVERIFY(awaitTask(q.kho->dong(5, std::nullopt, QStringLiteral("paid"), QStringLiteral("HD1"), QStringLiteral("POS 2"), uuid)).nhan());
      }
      q.khoiDongLai();
      QCOMPARE(q.gui("GET", "/order/tables", {}, tk).status, 401);
      tk = q.dangNhap();
    }
    const auto r2 = q.gui("POST", "/order/tables/5/send", body, tk);
    QCOMPARE(r2.status, 200);
    QCOMPARE(r2.json["soMon"], Json(3));
    QVERIFY(laHex(r2.json["luot"], 16));
    if (sau == QLatin1String("paid")) {
      QVERIFY(!q.kho->timBan(5));
    } else {
      QCOMPARE(q.kho->timBan(5)->trangThai["lines"], lines);
    }
    QCOMPARE(q.daIn.size(), 2);
    QCOMPARE(q.daIn[1].uids, uids);
    // The repeat of the repeat: the same answer.
    QCOMPARE(q.gui("POST", "/order/tables/5/send", body, tk).json, r2.json);
    const auto r3 = q.gui("POST", "/order/tables/5/send", tx(Json{{"mon", {mon(11, 2)}}, {"req_id", "s-10"}}), tk);
    QCOMPARE(r3.status, 200);
    QCOMPARE(q.kho->timBan(5)->trangThai["lines"].size(), sau == QLatin1String("paid") ? size_t(1) : size_t(3));
  }

  void sendAppliedOnce() {
    Quan q;
    const QByteArray tk = q.dangNhap();
    const QByteArray body = tx(Json{{"mon", {mon(11, 2)}}, {"req_id", "s-1"}});
    const auto r1 = q.gui("POST", "/order/tables/5/send", body, tk);
    const auto r2 = q.gui("POST", "/order/tables/5/send", body, tk);
    QCOMPARE(r1.status, 200);
    QCOMPARE(r2.json, r1.json);
    QCOMPARE(q.kho->timBan(5)->trangThai["lines"].size(), size_t(1));
    QCOMPARE(q.daIn.size(), 1);
    // The same id with other items, or for another table, is refused: one id is one cart.
    for (const auto& [ban, ds] : {std::pair{5, Json{mon(12, 1)}}, std::pair{5, Json{mon(11, 3)}}, std::pair{6, Json{mon(11, 2)}}}) {
      const auto r = q.gui("POST", "/order/tables/" + QByteArray::number(ban) + "/send", tx(Json{{"mon", ds}, {"req_id", "s-1"}}), tk);
      QCOMPARE(r.status, 409);
      QCOMPARE(r.json["ma"], Json("SAI"));
    }
    QCOMPARE(q.kho->timBan(5)->trangThai["lines"].size(), size_t(1));
    QVERIFY(!q.kho->timBan(6));
    QCOMPARE(q.daIn.size(), 1);
    QCOMPARE(q.gui("POST", "/order/tables/5/send", tx(Json{{"mon", {mon(12, 1)}}, {"req_id", "s-1b"}}), tk).status, 200);
    QCOMPARE(q.kho->timBan(5)->trangThai["lines"].size(), size_t(2));

    // A refused first leaves the id free for the retry.
    const QByteArray b2 = tx(Json{{"mon", {mon(31, 1)}}, {"req_id", "s-2"}});
    const QList<Json> menu = q.menu;
    q.menu.removeLast();
    QCOMPARE(q.gui("POST", "/order/tables/5/send", b2, tk).status, 409);
    q.menu = menu;
    QCOMPARE(q.gui("POST", "/order/tables/5/send", b2, tk).status, 200);
    QCOMPARE(q.kho->timBan(5)->trangThai["lines"].size(), size_t(3));

    // A repeat that arrives while the first still waits for the menu gets the first's answer.
    q.giuMenu = std::make_shared<QPromise<int>>();
    q.giuMenu->start();
    const auto yc = [&](qint64 qty = 1) {
      YeuCauHttp y{"POST", "/order/tables/7/send", "/order/tables/7/send", {},
                   {{"host", q.host()}, {"origin", "http://" + q.host()}, {"x-vp-tablet", tk}},
                   tx(Json{{"mon", {mon(11, qty)}}, {"req_id", "s-3"}}), QHostAddress::LocalHost,
                   QHostAddress::LocalHost, q.port()};
      return y;
    };
    auto t1 = q.tb->xuLy(yc());
    auto t2 = q.tb->xuLy(yc());
    // Meanwhile the id with another quantity: refused at once.
    QCOMPARE(awaitTask(q.tb->xuLy(yc(2)))->status, 409);
    q.giuMenu->addResult(1);
    q.giuMenu->finish();
    const std::optional<TraLoiHttp> a1 = awaitTask(std::move(t1));
    const std::optional<TraLoiHttp> a2 = awaitTask(std::move(t2));
    QCOMPARE(a1->status, 200);
    QCOMPARE(a2->body, a1->body);
    QCOMPARE(q.kho->timBan(7)->trangThai["lines"].size(), size_t(1));
  }

  // The tables' summary and the data answer follow every change of the store from any terminal
  // (a write, a bill mark, a close) and of the menu, and are the text their objects dump to.
  void readsFollowTheStoreAndMenu() {
    Quan q;
    const QByteArray tk = q.dangNhap();
    const auto tables = [&] { return q.gui("GET", "/order/tables", {}, tk); };
    const auto data = [&] { return q.gui("GET", "/order/data", {}, tk); };
    const auto same = [&](const TabletThu::Tra& d) {
      const Json whole{{"ma", "OK"}, {"soDo", q.soDo}, {"thucDon", Json(std::vector<Json>(q.menu.cbegin(), q.menu.cend()))},
                       {"ban", tables().json["ban"]}};
      return d.body == QByteArray::fromStdString(whole.dump());
    };
    QCOMPARE(tables().body, QByteArray(R"({"ma":"OK","ban":[]})"));
    QVERIFY(same(data()));
    QCOMPARE(q.gui("POST", "/order/tables/5/send", tx(Json{{"mon", {mon(12, 2)}}}), tk).status, 200);
    QCOMPARE(tables().json["ban"], Json::parse(R"([{"soBan":5,"soMon":2,"daInBill":false}])"));
    // Another terminal adds a line and marks the bill printed.
    Json st = q.kho->timBan(5)->trangThai;
    st["lines"].push_back(Json{{"uid", "pos-1"}, {"name", "Tea"}, {"qty", 3}});
    st["daInBill"] = true;
    QCOMPARE(awaitTask(q.kho->ghi("POS 1", q.kho->timBan(5)->phienBan, 5, st)).ma, QStringLiteral("OK"));
    QCOMPARE(tables().json["ban"], Json::parse(R"([{"soBan":5,"soMon":5,"daInBill":true}])"));
    QVERIFY(same(data()));
    // The menu changed in place by its owner.
    q.menu[0]["mon"][0]["name"] = "Iced tea";
    QCOMPARE(data().json["thucDon"][0]["mon"][0]["name"], Json("Iced tea"));
    QVERIFY(same(data()));
    // The table paid on a terminal.
    const QString uuid = QString::fromStdString(q.kho->timBan(5)->trangThai["uuid"].get<std::string>());
    QCOMPARE(awaitTask(q.kho->dong(5, std::nullopt, "paid", QString("BL.1"), "POS 1", uuid)).ma, QStringLiteral("OK"));
    QCOMPARE(tables().json["ban"], Json::array());
    QVERIFY(same(data()));
  }

  // Every send checks its items against the menu of that moment, also when the menu handed out
  // is the same list again or was changed in place by its owner.
  void sendChecksTheCurrentMenu() {
    Quan q;
    const QByteArray tk = q.dangNhap();
    const QByteArray tea = tx(Json{{"mon", {mon(12, 1)}}});
    const QByteArray rice = tx(Json{{"mon", {mon(31, 2)}}});
    QCOMPARE(q.gui("POST", "/order/tables/5/send", tea, tk).status, 200);
    QCOMPARE(q.gui("POST", "/order/tables/5/send", rice, tk).status, 200);
    QCOMPARE(q.docMenu, 2);
    q.menu[0]["mon"].erase(1);
    q.menu[1]["mon"].erase(1);  // green tea is gone
    QCOMPARE(q.gui("POST", "/order/tables/5/send", tea, tk).status, 409);
    q.menu[1]["mon"][0]["price"] = 47000.0;
    QCOMPARE(q.gui("POST", "/order/tables/5/send", rice, tk).status, 200);
    const Json lines = q.kho->timBan(5)->trangThai["lines"];
    QCOMPARE(lines.size(), size_t(3));
    QCOMPARE(lines[1]["price"], Json(45000.0));
    QCOMPARE(lines[2]["price"], Json(47000.0));
    // An empty menu (no sales screen yet) refuses every item.
    q.menu.clear();
    QCOMPARE(q.gui("GET", "/order/data", {}, tk).json["thucDon"], Json::array());
    QCOMPARE(q.gui("POST", "/order/tables/5/send", rice, tk).status, 409);
    QCOMPARE(q.docMenu, 6);
  }
};

VP_TEST(GoiMonTabletTest)
#include "goi_mon_tablet_test.moc"
