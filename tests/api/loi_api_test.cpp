/*
 * Checks how a failed call to the back end becomes a LoiApi: its code, message, hint and detail,
 * and what the screens may conclude from it. A table row names a scenario, run() provokes it and
 * hands back the exception, and mapping() passes that to loi_api::loiDeHieu and compares each
 * part. Faults are scripted on the development server before the call, and a second local server
 * plays the Wi-Fi portal. Two further tests cover the signal for foreign answers and the rules
 * that need no server.
 */
#include <QTest>
#include <QSignalSpy>
#include <QTcpServer>

#include "api/api_client.h"
#include "api/loi_api.h"
#include "api/pos_api.h"
#include "base/doc_json.h"
#include "dev_server_test.h"
#include "fake_update_server.h"
#include "test_registry.h"

namespace {
// Stands in the table for an absent hint or detail, so that a missing value and an empty text do
// not compare as equal.
const QString kNone = "<none>";
QString orNone(const std::optional<QString>& v) { return v ? *v : kNone; }
}  // namespace

class LoiApiTest : public DevServerTest {
  Q_OBJECT
  // A Wi-Fi sign-in page on another loopback port, where a portal's redirect leads.
  std::unique_ptr<FakeUpdateServer> portal;

  // Every call of the back end's address sent on with a 302: to the portal's page, to itself
  // (a loop that never ends), or to an address of another scheme.
  void chuyenHuong(const QString& toi, int times = -1) {
    // The portal has to be running before the fault is scripted, because its address goes into the
    // redirect.
    if (toi == "portal") {
      portal = std::make_unique<FakeUpdateServer>();
      portal->route("/login").body = "<!DOCTYPE html><html><title>Guest Wi-Fi</title>Accept the terms</html>";
    }
    const std::string noi = toi == "portal" ? portal->url("/login").toStdString()
                            : toi == "loop" ? std::string("/api/v1/me")
                                            : std::string("ftp://portal.invalid/login");
    // The loop needs a reply that is not used up: each hop asks for the same path again, and with
    // a count of 1 the second hop would no longer be redirected.
    dev->fault({{"path", "/api/v1/me"}, {"mode", "reply"}, {"status", 302}, {"body", ""}, {"location", noi},
                {"content_type", "text/html"}, {"times", times}});
  }

  // Runs one failing scenario against the devserver (or beside it) and returns what it threw.
  std::exception_ptr run(const QString& scenario) {
    // Everything thrown is caught, whatever its type, since the scenarios raise the client's own
    // exceptions as well as standard ones. A scenario without a branch of its own, such as
    // "script", ends in the last else and calls /me.
    try {
      if (scenario == "inactive") awaitTask(khach->api.dangNhap("locked", "demo1234", "demo"));
      else if (scenario == "wrongPassword") awaitTask(khach->api.dangNhap("cashier", "nope", "demo"));
      else if (scenario == "refused") awaitTask(khach->api.me());
      else if (scenario == "hostCustom") {
        // The .invalid ending is reserved and never resolves, so the name look-up fails. With a
        // custom address this is reported as OFFLINE.
        awaitTask(Config::dat("http://no-such-host.invalid", QString()));
        awaitTask(khach->api.me());
      } else if (scenario == "hostCloud") {
        // The same failed look-up, but with the address derived from a chain code. The custom
        // address is reset first, and the expected code becomes CHAIN_NOT_FOUND.
        Config::reset();
        Config::theoMaChuoi("no-such-chain");
        awaitTask(khach->api.me());
      } else if (scenario == "cancelled") {
        // The path hangs, so no answer can get ahead of the cancellation. The token is cancelled
        // before the request is sent, and the request is built by hand because me() is called
        // without a token.
        dev->hang("/api/v1/me");
        auto huy = std::make_shared<HuyYeuCau>();
        huy->huy();
        YeuCauApi yc;
        yc.path = "/me";
        yc.tuyChon.huy = huy;
        awaitTask(khach->client.gui(yc));
      } else if (scenario == "hang") {
        dev->hang("/api/v1/me");
        // A quarter of a second keeps the row short; the hung path would otherwise hold the test
        // for the client's normal time limit.
        khach->client.receiveTimeoutMs = 250;
        awaitTask(khach->api.me());
      } else if (scenario == "drop") {
        dev->drop("/api/v1/me");
        awaitTask(khach->api.me());
      } else if (scenario == "lose") {
        dev->fault({{"path", "/api/v1/me"}, {"mode", "lose"}});
        awaitTask(khach->api.me());
      } else if (scenario == "cut") {
        // A sign-in the server accepted, its answer cut after a few bytes of its body.
        dev->fault({{"path", "/api/v1/auth/login"}, {"mode", "cut"}, {"bytes", 5}});
        // Signs in instead of calling /me, so the lost answer belongs to a request the server has
        // already carried out.
        awaitTask(khach->api.dangNhap("cashier", "demo1234", "demo"));
      } else if (scenario == "connRefused") {
        // Listening on port 0 lets the system pick a free port. The number is read before close(),
        // since a closed QTcpServer reports 0, and connecting to the port afterwards is refused.
        QTcpServer probe;  // a free port, closed again
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        awaitTask(Config::dat("http://127.0.0.1:" + QString::number(port), QString()));
        awaitTask(khach->api.me());
      } else if (scenario == "socket") throw SocketException("Connection reset by peer");
      else if (scenario == "ownTimeout") throw TimeoutException("sign-in took too long");
      else if (scenario == "format") awaitTask(khach->api.me());
      else if (scenario.startsWith("redirect:")) {
        // Drops the nine characters of "redirect:", so "redirect:loop" passes on "loop".
        chuyenHuong(scenario.mid(9));
        awaitTask(khach->api.me());
      }
      else if (scenario == "other") throw std::logic_error("boom");
      else if (scenario == "field") throw LoiDinhDang("unexpected type of token");
      else awaitTask(khach->api.me());  // a scripted reply (see the table)
    } catch (...) {
      return std::current_exception();
    }
    // Null means that the call succeeded. mapping() takes that as a failure of the row, while
    // foreignAnswerIsSignalled() expects it for its last call.
    return nullptr;
  }

 private slots:
  // Qt Test runs this before each row. The token is set without a sign-in, so that there is one to
  // withhold when a redirect leads to the portal.
  void init() {
    DevServerTest::init();
    khach->token = "t";
  }
  // mapping() takes a portal that is set as the sign that the row was redirected there, so none
  // may be left over for the next row.
  void cleanup() {
    portal.reset();
    DevServerTest::cleanup();
  }

  void mapping_data() {
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("status");   // scripted reply for /me, 0: none
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("hint");  // "{addr}" is the server address
    QTest::addColumn<QString>("detail");

    const QString html = "<html>\n<body>  <h1>503 Service Unavailable</h1>\n" + QString(200, 'x') + "</body></html>";
    // The expected detail has each run of white space reduced to one space before the cut. The
    // text up to the x's is then 47 characters long, so 103 x's fit into the 150 and the ellipsis
    // follows; the tags stay in.
    const QString htmlDetail = QString("<html> <body> <h1>503 Service Unavailable</h1> " + QString(200, 'x')).left(150) + QChar(0x2026);
    const QString none = kNone;
    // The code in the body wins over the status: a 401 without a body, two rows down, is reported
    // as a wrong password.
    QTest::newRow("inactive user in a 401 body")
        << "inactive" << 0 << "" << "USER_INACTIVE" << "This account is locked."
        << "Ask your manager to unlock the account on the admin web." << none;
    QTest::newRow("wrong password") << "wrongPassword" << 0 << "" << "INVALID_CREDENTIALS" << "Wrong account or password."
                                    << "Type the password again. If forgotten, ask your manager to reset it on the web." << none;
    QTest::newRow("bare 401") << "script" << 401 << "" << "INVALID_CREDENTIALS" << "Wrong account or password."
                              << "Type the password again. If forgotten, ask your manager to reset it on the web." << none;
    // Known fields are shown by their label and an unknown one, note, by its own name. They keep
    // the order of the reply, and the reply's own message "x" is not used.
    QTest::newRow("422 field labels")
        << "script" << 422 << R"({"message":"x","errors":{"username":["r"],"location_id":["r"],"password":["a"],"note":["b"]}})"
        << "VALIDATION" << "Please check: Account, Store code, Password, note." << none << none;
    // The second username adds no second "Account", and franchise_id is named although its list of
    // reasons is empty.
    QTest::newRow("422 repeated labels")
        << "script" << 422 << R"({"errors":{"username":["r"],"username":["s"],"franchise_id":[]}})" << "VALIDATION"
        << "Please check: Account, Store." << none << none;
    QTest::newRow("422 no fields") << "script" << 422 << R"({"errors":{}})" << "VALIDATION" << "The data entered is not valid."
                                   << none << none;
    // Code and message come from the envelope, not from the status 409, and the hint follows from
    // the code.
    QTest::newRow("envelope in a 409") << "script" << 409 << R"({"success":false,"error":"CHAIN_REQUIRED","message":"Need chain"})"
                                       << "CHAIN_REQUIRED" << "Need chain"
                                       << "Type the chain code your manager gave you in the Chain code box." << none;
    // Without a code in the envelope the error falls back to SERVER_ERROR, even for a 400, but the
    // server's message is kept.
    QTest::newRow("envelope without code") << "script" << 400 << R"({"success":false,"message":"Bad"})" << "SERVER_ERROR" << "Bad"
                                           << none << none;
    // A reply with an exception field does not get its message shown as the main text: that moves
    // to the detail, with its line break and repeated spaces reduced to single ones.
    QTest::newRow("stack dump") << "script" << 500 << R"({"message":"SQLSTATE[HY000]   gone\n away","exception":"PDOException"})"
                                << "SERVER_ERROR" << "Server error, cannot verify the account."
                                << "Not caused by this device. Check the database/server and try again." << "SQLSTATE[HY000] gone away";
    QTest::newRow("503 HTML cut to 150") << "script" << 503 << html << "SERVER_ERROR"
                                         << "Server error, cannot verify the account (code 503)."
                                         << "Not caused by this device. Report to support." << htmlDetail;
    // The body is valid JSON but has no message, so the detail stays absent instead of showing the
    // raw text.
    QTest::newRow("500 JSON without message") << "script" << 500 << R"({"oops":1})" << "SERVER_ERROR"
                                              << "Server error, cannot verify the account (code 500)."
                                              << "Not caused by this device. Report to support." << none;
    QTest::newRow("403") << "script" << 403 << "" << "FORBIDDEN" << "This account is not allowed to use this device."
                         << "Ask your manager to grant this account access to the store." << none;
    QTest::newRow("404") << "script" << 404 << "nope" << "NOT_FOUND" << "The server does not have this endpoint (404)."
                         << "The server address may be wrong: {addr}" << none;
    QTest::newRow("429") << "script" << 429 << "" << "TOO_MANY" << "The server is busy and refused this sign-in attempt."
                         << "The device will open from its stored data. Try again in a minute to sign in against the server." << none;
    // A status without a rule of its own becomes part of the code, here HTTP_418.
    QTest::newRow("418") << "script" << 418 << "" << "HTTP_418" << "The server returned code 418." << none << none;
    QTest::newRow("host not found, custom server")
        << "hostCustom" << 0 << "" << "OFFLINE" << "This device cannot reach the Internet."
        << "Check the cable / wifi. Server: {addr}" << none;
    QTest::newRow("host not found, chain server")
        << "hostCloud" << 0 << "" << "CHAIN_NOT_FOUND" << "Cannot find the server of this chain code."
        << "Check the chain code. If it is correct, check the Internet connection." << none;
    QTest::newRow("receive time-out") << "hang" << 0 << "" << "TIMEOUT" << "The server is responding too slowly."
                                      << "Weak network. Retry, or sell offline and sync later." << none;
    QTest::newRow("connection refused") << "connRefused" << 0 << "" << "OFFLINE" << "This device cannot reach the Internet."
                                        << "Check the cable / wifi. Server: {addr}" << none;
    // The server took the connection and the answer did not come whole: the network is up.
    for (const char* s : {"drop", "lose", "cut"})
      QTest::newRow(qPrintable(QString("answer lost (%1)").arg(s)))
          << s << 0 << "" << "OFFLINE" << "The connection to the server broke before its answer arrived."
          << "The network is up; the answer was lost on the way. Server: {addr}" << none;
    QTest::newRow("cancelled") << "cancelled" << 0 << "" << "CANCELLED" << "The request was cancelled." << none << none;
    // The text "true" is not the boolean true, so this 200 counts as a failure and its error and
    // message are used.
    QTest::newRow("envelope without success")
        << "script" << 200 << R"({"success":"true","error":"WRONG_CHAIN","message":"Other chain"})" << "WRONG_CHAIN"
        << "Other chain" << "Check the chain code: this account belongs to another chain." << none;
    // Something other than the back end answers in its place: a Wi-Fi sign-in page (200), its
    // plain text, a network that asks to be signed in to (511). What came and from where is
    // the detail.
    const QString la = "Something other than the server answered (a Wi-Fi sign-in page or a proxy).";
    const QString laGoiY = "Sign in to the network in a browser, or check the cable / wifi. Server: {addr}";
    QTest::newRow("HTML page in a 200") << "script" << 200 << "<html><title>Hotel Wi-Fi</title>sign in</html>"
                                        << "BAD_RESPONSE" << la << laGoiY << QString("text/html \u00b7 {addr}/api/v1/me");
    // mapping() sends this text as application/json, the same type as the broken JSON further
    // down. The two end differently, so the body decides and not the header.
    QTest::newRow("plain text in a 200") << "script" << 200 << "Please accept the terms" << "BAD_RESPONSE" << la << laGoiY
                                         << QString("application/json \u00b7 {addr}/api/v1/me");
    // The status matters here: the HTML page sent with a 503 above is still taken as the server's
    // own error.
    QTest::newRow("511 page") << "script" << 511 << "<html>Network login</html>" << "BAD_RESPONSE" << la << laGoiY
                              << QString("text/html \u00b7 {addr}/api/v1/me");
    // The back end answers every call with an envelope: an empty success is not its answer.
    QTest::newRow("empty 200") << "script" << 200 << "" << "BAD_RESPONSE" << la << laGoiY
                               << QString("application/json \u00b7 {addr}/api/v1/me");
    // A redirect to a portal's page is followed (without the token) and its page told as what it
    // is, from where it came; a redirect that leads nowhere it can be followed is no answer of
    // the back end either.
    QTest::newRow("redirect to a portal") << "redirect:portal" << 0 << "" << "BAD_RESPONSE" << la << laGoiY
                                          << QString("application/octet-stream \u00b7 {portal}/login");
    // The detail names the type and address of the redirect reply itself, since no page was ever
    // reached.
    QTest::newRow("redirect loop") << "redirect:loop" << 0 << "" << "BAD_RESPONSE" << la << laGoiY
                                   << QString("text/html \u00b7 {addr}/api/v1/me");
    // The ftp address is not followed, so the detail again names the address that sent the
    // redirect.
    QTest::newRow("redirect to another scheme") << "redirect:ftp" << 0 << "" << "BAD_RESPONSE" << la << laGoiY
                                                << QString("text/html \u00b7 {addr}/api/v1/me");
    // JSON that cannot be read is the back end's own broken answer.
    QTest::newRow("broken JSON in a 200") << "script" << 200 << R"({"success": tr)" << "BAD_RESPONSE"
                                          << "The server returned unreadable data." << "Report to support." << none;
    QTest::newRow("socket error elsewhere") << "socket" << 0 << "" << "OFFLINE" << "This device cannot reach the Internet."
                                            << "Check the cable / wifi. Server: {addr}" << none;
    // Shares the code TIMEOUT with the receive time-out above but has its own message and hint:
    // the exception type tells the two apart.
    QTest::newRow("own time limit") << "ownTimeout" << 0 << "" << "TIMEOUT" << "The server did not answer in time."
                                    << "Opening with the password stored on this device; invoices will upload once the server recovers."
                                    << none;
    QTest::newRow("reply field of another kind")
        << "field" << 0 << "" << "BAD_RESPONSE" << "The server returned unreadable data." << "Report to support." << none;
    // An exception that fits no rule still shows its what() text, here "boom", in the message.
    QTest::newRow("anything else") << "other" << 0 << "" << "UNKNOWN" << "Unknown error: boom"
                                   << "Take a screenshot and send it to support." << none;
  }
  void mapping() {
    QFETCH(QString, scenario);
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(QString, code);
    QFETCH(QString, message);
    QFETCH(QString, hint);
    QFETCH(QString, detail);
    // A status of 0 leaves the server unscripted, because run() then sets up the failure itself.
    if (status) {
      dev->fault({{"path", "/api/v1/me"}, {"mode", "reply"}, {"status", status}, {"body", body.toStdString()},
                  {"content_type", body.startsWith('<') ? "text/html" : "application/json"}});
    }
    const std::exception_ptr failure = run(scenario);
    QVERIFY(failure);
    const LoiApi e = loi_api::loiDeHieu(failure);
    // The placeholders are filled only after run(), because some scenarios change the server
    // address, and the hint must name the one in use when the call failed.
    hint.replace("{addr}", Config::baseUrl());
    detail.replace("{addr}", Config::baseUrl());
    if (portal) {
      detail.replace("{portal}", portal->base());
      // The token stays on the back end's own address.
      QCOMPARE(portal->requestsFor("/login").size(), 1);
      // An empty header shows that the token set in init() was not passed on when the redirect was
      // followed.
      QVERIFY(portal->requestsFor("/login")[0].header("Authorization").isEmpty());
    }
    QCOMPARE(e.ma(), code);
    QCOMPARE(e.thongBao(), message);
    QCOMPARE(orNone(e.goiY()), hint);
    QCOMPARE(orNone(e.chiTiet()), detail);
    // Only an answer that is not the back end's counts as one; with no network, the back end is
    // not reached either.
    const bool la = message.startsWith("Something other than the server");
    QCOMPARE(e.traLoiLa(), la);
    // A foreign answer counts as not having reached the back end, just like OFFLINE and TIMEOUT.
    // CHAIN_NOT_FOUND does not, although its host was not found either.
    QCOMPARE(e.khongToiMayChu(), la || code == "OFFLINE" || code == "TIMEOUT");
    QVERIFY(!la || e.choPhepMoOffline());
  }

  // A call answered by something other than the back end is told once to the screens that show
  // the connection state; the back end's own answers, readable or not, are not.
  void foreignAnswerIsSignalled() {
    // Watches the signal on the PosApi object, so every call made through it below adds to the
    // same count.
    QSignalSpy la(&khach->api, &PosApi::traLoiLa);
    dev->fault({{"path", "/api/v1/me"}, {"mode", "reply"}, {"status", 200}, {"body", "<html>portal</html>"},
                {"content_type", "text/html"}, {"times", 1}});
    QVERIFY(run("script"));
    QCOMPARE(la.count(), 1);
    // Each kind once: an empty 200, a 511, a redirect to a portal's page, a redirect loop.
    dev->reply("/api/v1/me", 200, std::string(), 1);
    QVERIFY(run("script"));
    dev->reply("/api/v1/me", 511, std::string("<html>Network login</html>"), 1);
    QVERIFY(run("script"));
    chuyenHuong("portal", 1);
    QVERIFY(run("script"));
    chuyenHuong("loop");
    QVERIFY(run("script"));
    // The loop was scripted without a limit, so it has to be removed before the next replies are
    // set.
    dev->clearFaults();
    // One from the first page and one from each of the four kinds after it. The loop adds a single
    // signal however many hops were made.
    QCOMPARE(la.count(), 5);
    dev->reply("/api/v1/me", 200, std::string(R"({"success": tr)"), 1);
    QVERIFY(run("script"));
    // A readable refusal in the server's envelope makes the call fail but is not foreign, so the
    // count must stay at 5.
    dev->reply("/api/v1/me", 200, Json{{"success", false}, {"error", "X"}, {"message", "m"}}, 1);
    QVERIFY(run("script"));
    // A real sign-in replaces the made-up token, so that the next call to /me can succeed.
    khach->dangNhap("cashier", 1);
    QVERIFY(!run("script"));  // the back end's own answer
    QCOMPARE(la.count(), 5);
  }

  // Builds LoiApi objects directly, so only the rules drawn from the code and the foreign mark are
  // tested.
  void derivedAnswers() {
    QVERIFY(LoiApi("OFFLINE", "m").mangHong());
    QVERIFY(LoiApi("TIMEOUT", "m").mangHong());
    QVERIFY(!LoiApi("SSL", "m").mangHong());
    QVERIFY(LoiApi("OFFLINE", "m").khongToiMayChu());
    QVERIFY(!LoiApi("BAD_RESPONSE", "m").khongToiMayChu());
    // The last argument marks the answer as foreign. The back end then counts as not reached,
    // while mangHong() stays false because something did answer.
    QVERIFY(LoiApi("BAD_RESPONSE", "m", std::nullopt, std::nullopt, true).khongToiMayChu());
    QVERIFY(!LoiApi("BAD_RESPONSE", "m", std::nullopt, std::nullopt, true).mangHong());
    QVERIFY(LoiApi("INVALID_CREDENTIALS", "m").saiMatKhau());
    // With these codes the terminal may open from its stored data. The next list holds codes that
    // must not allow it, such as a refused password.
    for (const char* c : {"OFFLINE", "TIMEOUT", "SERVER_ERROR", "BAD_RESPONSE", "SSL", "TOO_MANY"})
      QVERIFY2(LoiApi(c, "m").choPhepMoOffline(), c);
    for (const char* c : {"INVALID_CREDENTIALS", "CHAIN_NOT_FOUND", "CANCELLED", "HTTP_418", "UNKNOWN"})
      QVERIFY2(!LoiApi(c, "m").choPhepMoOffline(), c);
    QCOMPARE(LoiApi("X", "Message").toString(), QString("Message"));
    QCOMPARE(LoiApi("X", "Message", QString("Hint")).toString(), QString("Message\nHint"));
    QCOMPARE(loi_api::gonLai(std::nullopt), std::nullopt);
    QCOMPARE(loi_api::gonLai(QString(" \n\t ")), std::nullopt);
    // The limit itself: 150 characters pass unchanged, while 151 are cut to 150 and get an
    // ellipsis, which makes 151 again.
    QCOMPARE(*loi_api::gonLai(QString(150, 'a')), QString(150, 'a'));
    QCOMPARE(*loi_api::gonLai(QString(151, 'a')), QString(150, 'a') + QChar(0x2026));
    // Rethrowing a null exception_ptr is undefined behaviour, so loiDeHieu has to handle null
    // itself and answer UNKNOWN.
    QCOMPARE(loi_api::loiDeHieu(nullptr).ma(), QString("UNKNOWN"));
  }
};

VP_TEST(LoiApiTest)
#include "loi_api_test.moc"
