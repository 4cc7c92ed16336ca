// The tablet ordering page in headless chromium against the real store server on 127.0.0.1: a
// waiter's sign-in, tables, menu, cart, send and print follow-up, at phone and tablet width; a
// send whose answer was lost; the content policy and framing.
// Timers run on the page's virtual clock, so the 40 s print wait takes no real time.
#include <memory>

#include <QTest>

#include "goi_mon_tablet_thu.h"
#include "net/may_chu_http.h"
#include "test_registry.h"
#include "trinh_duyet_thu.h"

namespace {

struct Quan : TabletThu {
  Quan() { pin = goi_mon_tablet::bamPin(QStringLiteral("1234"), 1000); }
  QString url() const { return QStringLiteral("http://127.0.0.1:%1/order").arg(port()); }
};

// What a terminal that yielded answers on its port: the page's new address.
QCoro::Task<std::optional<TraLoiHttp>> daDoi(YeuCauHttp yc, QString dich) {
  if (yc.method == "GET" && yc.path == "/order") {
    TraLoiHttp r = TraLoiHttp::chu(303, QByteArray());
    r.headers << qMakePair(QByteArray("Location"), dich.toUtf8());
    co_return r;
  }
  co_return TraLoiHttp::json(409, Json{{"ma", "DOI_MAY"}, {"lyDo", "moved"}, {"diaChi", dich.toStdString()}});
}

constexpr auto kDangXem = "(function(){for(const v of ['login','tables','menu','shared'])"
                          "if(!document.getElementById('v-'+v).hidden)return v;return '';})()";

}  // namespace

class TrangGoiMonTest : public QObject {
  Q_OBJECT
  std::unique_ptr<TrinhDuyetThu> b_;

  QString xem(TrangThu& p) { return p.chu(QString::fromLatin1(kDangXem)); }
  // Signs in through the form and waits for the tables.
  bool dangNhap(TrangThu& p, const QString& ten = QStringLiteral("Lan"), const QString& pin = QStringLiteral("1234")) {
    p.go(QStringLiteral("#f-ten"), ten);
    p.go(QStringLiteral("#f-pin"), pin);
    p.bam(QStringLiteral("#b-login"));
    return p.choDen(QStringLiteral("!document.getElementById('v-tables').hidden"));
  }
  bool moBan(TrangThu& p, int n) {
    p.bam(QStringLiteral("#tiles button[data-t='%1']").arg(n));
    return p.choDen(QStringLiteral("!document.getElementById('v-menu').hidden"));
  }
  void bamMon(TrangThu& p, const QString& ten) {
    p.js(QStringLiteral("[...document.querySelectorAll('#items .item')].find(e=>e.firstChild.textContent===%1).click()")
             .arg(TrangThu::trich(ten)));
  }
  QString ghiChuMenu(TrangThu& p) { return p.chu(QStringLiteral("document.getElementById('m-menu').textContent")); }
  // Sends the cart with the server's answer lost: true once the menu tells the send failed.
  bool guiMatTraLoi(TrangThu& p, Quan& q) {
    q.matTraLoi = 1;
    p.bam(QStringLiteral("#b-send"));
    return p.choDen(QStringLiteral("document.querySelector('#m-menu .err')!==null"));
  }
  // The request id of the server's i-th send.
  static std::string maGui(const Quan& q, int i) {
    return doc_json::phanTich(QByteArrayView(q.thanGui[i]))->value("req_id", "");
  }

 private slots:
  void initTestCase() {
    if (TrinhDuyetThu::chuongTrinh().isEmpty())
      QSKIP("chromium is not installed (apt-get install chromium); the page tests need it");
    b_ = std::make_unique<TrinhDuyetThu>();
    // A name of another site that now resolves to the store server, as a rebinding page has it.
    b_->themThamSo << QStringLiteral("--host-resolver-rules=MAP rebound.test 127.0.0.1");
    const std::optional<QString> why = b_->batDau();
    QVERIFY2(!why, qPrintable(why.value_or(QString())));
  }
  void cleanupTestCase() { b_.reset(); }

  // Phone width: sign-in, areas, a table, two taps, a note, a search, the review and the send.
  void phoneOrder() {
    Quan q;
    TrangThu p(*b_, 390, 844, true);
    QVERIFY(p.ok());
    p.mo(q.url());
    QCOMPARE(p.chu("document.title"), QString::fromUtf8("Vantiro POS · Order"));
    QCOMPARE(xem(p), QStringLiteral("login"));
    QVERIFY(p.js("document.getElementById('out').hidden") == Json(true));
    p.chup("tablet_phone_sign_in");

    // A wrong PIN: the server's reason.
    p.go("#f-ten", "Lan");
    p.go("#f-pin", "9999");
    p.bam("#b-login");
    QVERIFY(p.choDen("document.getElementById('m-login').textContent==='Wrong PIN'"));
    QVERIFY(dangNhap(p));
    QCOMPARE(p.chu("localStorage.getItem('vp_ten')"), QStringLiteral("Lan"));
    QCOMPARE(p.chu("localStorage.getItem('vp_tk')").size(), 48);
    QCOMPARE(p.chu("document.getElementById('f-pin').value"), QString());
    QCOMPARE(p.chu("document.getElementById('who').textContent"), QStringLiteral("Lan"));
    QCOMPARE(p.js("document.querySelectorAll('#tiles button').length"), Json(20));
    // Table 3 open with a printed bill, table 7 open.
    awaitTask(q.kho->ghi("POS 2", std::nullopt, 3, Json{{"uuid", "u3"}, {"daInBill", true}, {"lines", {{{"uid", "a"}, {"qty", 2}}}}}));
    awaitTask(q.kho->ghi("POS 2", std::nullopt, 7, Json{{"uuid", "u7"}, {"lines", {{{"uid", "b"}, {"qty", 1}}}}}));
    p.tick(5000);  // the refresh
    QVERIFY(p.choDen("document.querySelector(\"#tiles button[data-t='3']\").className==='tile billed'"));
    QCOMPARE(p.chu("document.querySelector(\"#tiles button[data-t='7']\").className"), QStringLiteral("tile open"));
    QCOMPARE(p.chu("document.querySelector(\"#tiles button[data-t='7'] .s\").textContent"), QStringLiteral("1 item"));
    QCOMPARE(p.chu("document.querySelector(\"#tiles button[data-t='3'] .s\").textContent"), QStringLiteral("2 items"));
    QCOMPARE(p.chu("document.querySelector(\"#tiles button[data-t='5'] .s\").textContent"), QStringLiteral("free"));
    p.bam("#areas button[data-a='1']");
    QCOMPARE(p.chu("[...document.querySelectorAll('#tiles button')].map(e=>e.dataset.t).join(',')"), QStringLiteral("3,5,7"));
    QCOMPARE(p.chu("document.querySelector('#areas .on').textContent"), QStringLiteral("Garden"));
    p.chup("tablet_phone_tables");

    QVERIFY(moBan(p, 5));
    QCOMPARE(p.chu("document.getElementById('menu-title').textContent"), QStringLiteral("Table 5"));
    QCOMPARE(p.chu("document.getElementById('sum').textContent"), QStringLiteral("No items yet"));
    QVERIFY(p.js("document.getElementById('b-send').disabled") == Json(true));
    bamMon(p, "Iced coffee");
    bamMon(p, "Iced coffee");
    QCOMPARE(p.chu("document.querySelector('#items .badge').textContent"), QString::fromUtf8("×2"));
    QCOMPARE(p.chu("document.getElementById('sum').textContent"), QString::fromUtf8("2 item(s) · 50000.00"));

    // A search lists an item of two groups once and highlights no group.
    p.go("#q", "  TEA ");
    QCOMPARE(p.chu("[...document.querySelectorAll('#items .item')].map(e=>e.firstChild.textContent).join('|')"),
             QStringLiteral("Green tea"));
    QCOMPARE(p.js("document.querySelectorAll('#groups .on').length"), Json(0));
    p.bam("#groups button[data-g='1']");
    QCOMPARE(p.chu("document.getElementById('q').value"), QString());
    QCOMPARE(p.chu("document.querySelector('#groups .on').textContent"), QStringLiteral("Food"));
    p.bam("#groups button[data-g='0']");

    // Review: a quick note on the line; the next tap then starts a line of its own.
    p.bam("#b-review");
    QCOMPARE(xem(p), QStringLiteral("shared"));
    QCOMPARE(p.chu("document.getElementById('shared-title').textContent"), QString::fromUtf8("Table 5 · new items"));
    p.bam("#shared button[data-tl='0'][data-tk='0']");
    QCOMPARE(p.chu("document.querySelector('#shared input[data-n=\"0\"]').value"), QStringLiteral("less ice"));
    p.bam("#shared button[data-tl='0'][data-tk='1']");
    QCOMPARE(p.chu("document.querySelector('#shared input[data-n=\"0\"]').value"), QStringLiteral("less ice, no sugar"));
    p.chup("tablet_phone_review");
    p.bam("#b-menu");
    bamMon(p, "Iced coffee");
    p.bam("#groups button[data-g='1']");
    bamMon(p, "Fried rice");
    QCOMPARE(p.chu("document.getElementById('sum').textContent"), QString::fromUtf8("4 item(s) · 120000.00"));
    p.chup("tablet_phone_menu");

    p.bam("#b-send");
    QVERIFY(p.choDen("document.getElementById('m-menu').textContent.startsWith('Sent 4 item(s)')"));
    QCOMPARE(ghiChuMenu(p), QString::fromUtf8("Sent 4 item(s) — waiting for the kitchen printer…"));
    QVERIFY(p.js("document.querySelector('#m-menu .ok')!==null") == Json(true));
    QCOMPARE(p.chu("document.getElementById('sum').textContent"), QStringLiteral("No items yet"));
    const Json& lines = q.kho->timBan(5)->trangThai["lines"];
    QCOMPARE(lines.size(), size_t(3));
    QCOMPARE(lines[0]["qty"], Json(2));
    QCOMPARE(lines[0]["note"], Json("less ice, no sugar"));
    QCOMPARE(lines[1]["note"], Json(""));
    QCOMPARE(lines[2]["name"], Json("Fried rice"));
    QCOMPARE(q.daIn.size(), 1);

    // The kitchen printed: the green note after the first query.
    q.daIn[0].xong();
    QVERIFY(p.choDen("window.__cho(1500)===1"));
    p.tick(1500);
    QVERIFY(p.choDen("document.getElementById('m-menu').textContent.includes('kitchen ticket printed')"));
    QCOMPARE(ghiChuMenu(p), QStringLiteral("Table 5: kitchen ticket printed (4 item(s))."));
    QVERIFY(p.js("document.getElementById('alerts').hidden") == Json(true));

    // What is on the table already.
    p.bam("#b-on");
    QVERIFY(p.choDen("document.getElementById('shared-title').textContent.endsWith('already ordered')"));
    QCOMPARE(p.chu("document.querySelector('#shared .line span').textContent"),
             QStringLiteral("Iced coffee (less ice, no sugar)"));
    QCOMPARE(p.chu("document.querySelector('#shared .total').textContent"), QStringLiteral("Total so far120000.00"));
    p.chup("tablet_phone_on_table");
  }

  // A page of another site that a waiter's phone opens on the store Wi-Fi posts PIN guesses as
  // plain text (no preflight needed) and as JSON (a preflight): the server answers none of them
  // past its origin check, so no PIN is checked and no budget spent, and the real page still
  // signs in. A page under a name rebound to the server gets neither the page nor an answer.
  void foreignPagesCannotSignIn() {
    Quan q;
    const QByteArray guess = QStringLiteral(
        "(async()=>{const u='http://127.0.0.1:%1/order/login',out=[];"
        "for(let i=0;i<25;i++){try{await fetch(u,{method:'POST',mode:'no-cors',headers:{'content-type':'text/plain'},"
        "body:JSON.stringify({ten:'x',pin:String(1000+i)})});out.push('sent');}catch(e){out.push('error');}}"
        "try{const r=await fetch(u,{method:'POST',headers:{'content-type':'application/json'},"
        "body:JSON.stringify({ten:'x',pin:'1234'})});out.push('read '+r.status);}catch(e){out.push('blocked');}"
        "window.__out=out.join(',');document.title='done';})();").arg(q.port()).toUtf8();
    MayChuHttp la([guess](YeuCauHttp) -> QCoro::Task<TraLoiHttp> {
      TraLoiHttp r = TraLoiHttp::chu(200, "<!doctype html><title>offers</title><script>" + guess + "</script>");
      r.headers = {{"Content-Type", "text/html; charset=utf-8"}};
      co_return r;
    });
    la.nghe(QHostAddress(QStringLiteral("127.0.0.2")), 0);
    TrangThu p(*b_, 390, 844, true);
    QVERIFY(p.ok());
    p.goi("Page.navigate", Json{{"url", QStringLiteral("http://127.0.0.2:%1/").arg(la.cong()).toStdString()}});
    QVERIFY(p.choDen("document.title==='done'", 20'000));
    QCOMPARE(p.chu("window.__out"), QString(QStringLiteral("sent,").repeated(25) + QStringLiteral("blocked")));
    // They reached the server, which refused them before the PIN.
    QCOMPARE(q.dem.value("POST /order/login"), 25);
    QCOMPARE(q.docPin, 0);

    // A page under a rebound name: no page, and its own-origin requests are refused too.
    const QString rebound = QStringLiteral("http://rebound.test:%1/order").arg(q.port());
    p.goi("Page.navigate", Json{{"url", rebound.toStdString()}});
    QVERIFY(p.choDen(QStringLiteral("location.href===%1 && document.readyState==='complete'").arg(TrangThu::trich(rebound))));
    QVERIFY(p.js("document.getElementById('v-login')===null") == Json(true));
    QVERIFY(p.chu("document.body.textContent").contains(QStringLiteral("\"CAM\"")));
    QCOMPARE(p.chu("fetch('/order/login',{method:'POST',headers:{'content-type':'application/json'},"
                   "body:JSON.stringify({ten:'x',pin:'0000'})}).then(r=>r.status+' '+r.headers.get('content-type'))"),
             QStringLiteral("403 application/json; charset=utf-8"));
    QCOMPARE(q.docPin, 0);

    // The store's own page signs in at once: nothing was counted.
    TrangThu own(*b_, 390, 844, true);
    own.mo(q.url());
    QVERIFY(dangNhap(own));
    QCOMPARE(q.docPin, 1);
  }

  // The store server this page came from yielded to another: its answer names the new one, and
  // the page goes there (its sign-in), whatever view it was on.
  void pageFollowsTheNewServer() {
    Quan q, moi;
    TrangThu p(*b_, 390, 844, true);
    p.mo(q.url());
    QVERIFY(dangNhap(p));
    q.mc->xuLyTablet = [dich = moi.url()](YeuCauHttp yc) { return daDoi(std::move(yc), dich); };
    p.tick(5000);  // the tables' refresh
    QVERIFY(p.choDen(QStringLiteral("location.href===%1").arg(TrangThu::trich(moi.url()))));
    QVERIFY(p.choDen("document.readyState==='complete' && !document.getElementById('v-login').hidden"));
    // A sign-in on the old address goes there too.
    p.mo(q.url());
    QCOMPARE(p.chu("location.href"), moi.url());
  }

  // No confirmation within 40 s, and a failed ticket: red alerts that stay until tapped.
  void printAlerts() {
    Quan q;
    TrangThu p(*b_, 390, 844, true);
    p.mo(q.url());
    QVERIFY(dangNhap(p));
    QVERIFY(moBan(p, 4));
    bamMon(p, "Green tea");
    p.bam("#b-send");
    QVERIFY(p.choDen("document.getElementById('m-menu').textContent.startsWith('Sent 1')"));
    // 26 queries that say "cho", at 1.5 s each: still waiting before 40 s.
    for (int i = 0; i < 26; ++i) {
      QVERIFY(p.choDen("window.__cho(1500)===1"));
      p.tick(1500);
    }
    QVERIFY(p.choDen("window.__cho(1500)===1"));
    QVERIFY(p.js("document.getElementById('alerts').hidden") == Json(true));
    p.tick(1500);
    QVERIFY(p.choDen("document.querySelectorAll('#alerts div').length===1"));
    QCOMPARE(p.chu("document.querySelector('#alerts div').textContent"),
             QString::fromUtf8("TABLE 4: no print confirmation from the counter POS — check with the kitchen / counter. ✕"));

    // The cover is open: the ticket fails.
    bamMon(p, "Iced coffee");
    p.bam("#b-send");
    QTRY_COMPARE(q.daIn.size(), 2);
    q.daIn[1].xong(QStringLiteral("Kitchen: the cover is open"));
    QVERIFY(p.choDen("window.__cho(1500)===1"));
    p.tick(1500);
    QVERIFY(p.choDen("document.querySelectorAll('#alerts div').length===2"));
    QCOMPARE(p.chu("document.querySelectorAll('#alerts div')[1].textContent"),
             QString::fromUtf8("TABLE 4: THE KITCHEN DID NOT GET THE TICKET — Kitchen: the cover is open ✕"));
    p.chup("tablet_phone_alerts");
    p.bam("#alerts div");
    QCOMPARE(p.js("document.querySelectorAll('#alerts div').length"), Json(1));
  }

  // The refresh runs only on the tables view; an expired token leads back to the sign-in.
  void refreshAndExpiry() {
    Quan q;
    TrangThu p(*b_, 390, 844, true);
    p.mo(q.url());
    QVERIFY(dangNhap(p));
    const QByteArray key = "GET /order/tables";
    const int n0 = q.dem.value(key);
    p.tick(5000);
    QTRY_COMPARE(q.dem.value(key), n0 + 1);
    QVERIFY(moBan(p, 2));
    p.tick(10'000);
    // A request of its own after the ticks: a refresh would have come first.
    p.js("fetch('/order/tables/2',{headers:{'x-vp-tablet':localStorage.getItem('vp_tk')}}).then(r=>r.status)");
    QCOMPARE(q.dem.value(key), n0 + 1);
    p.bam("#b-back");
    p.tick(5000);
    QTRY_COMPARE(q.dem.value(key), n0 + 2);

    // A reload with a live token goes straight to the tables.
    p.taiLai();
    QVERIFY(p.choDen("!document.getElementById('v-tables').hidden"));
    // Once the token has expired, the first request shows the sign-in with the server's reason.
    q.now += GoiMonTablet::kPhienMs + 1;
    p.taiLai();
    QVERIFY(p.choDen("!document.getElementById('v-login').hidden && "
                     "document.getElementById('m-login').textContent==='Please sign in again'"));
    QCOMPARE(p.js("localStorage.getItem('vp_tk')"), Json());
    p.taiLai();
    QCOMPARE(p.chu("document.getElementById('f-ten').value"), QStringLiteral("Lan"));
  }

  // A send keeps its id until it succeeds; texts from the server are escaped.
  void sendIdAndEscaping() {
    Quan q;
    q.menu[0]["mon"][1]["name"] = "<img src=x onerror=\"window.__x=1\">'tea'";
    TrangThu p(*b_, 1024, 768, false);
    p.mo(q.url());
    QVERIFY(dangNhap(p));
    p.chup("tablet_wide_tables");
    QVERIFY(moBan(p, 8));
    QCOMPARE(p.js("document.querySelectorAll('#items img').length"), Json(0));
    bamMon(p, "Iced coffee");
    // The menu changed under the page: refused, the cart stays.
    const QList<Json> menu = q.menu;
    q.menu[0]["mon"].erase(0);
    p.bam("#b-send");
    QVERIFY(p.choDen("document.querySelector('#m-menu .err')!==null"));
    QCOMPARE(ghiChuMenu(p), QString::fromUtf8("An item is no longer on the menu — reload the page"));
    QCOMPARE(p.chu("document.getElementById('sum').textContent"), QString::fromUtf8("1 item(s) · 25000.00"));
    QVERIFY(p.js("document.getElementById('b-send').disabled") == Json(false));
    q.menu = menu;
    p.bam("#b-send");
    QVERIFY(p.choDen("document.querySelector('#m-menu .ok')!==null"));
    bamMon(p, "Iced coffee");
    p.chup("tablet_wide_menu");
    p.bam("#b-send");
    QTRY_COMPARE(q.thanGui.size(), 3);
    QCOMPARE(maGui(q, 0).size(), size_t(32));
    QCOMPARE(maGui(q, 1), maGui(q, 0));
    QVERIFY(maGui(q, 2) != maGui(q, 0));
    QCOMPARE(q.kho->timBan(8)->trangThai["lines"].size(), size_t(2));
    QVERIFY(p.js("window.__x===undefined") == Json(true));
  }

  // A send applied whose answer is lost: the cart stays as it was sent (taps, the review's
  // buttons and notes change nothing) and goes again under the same id, so it reaches the table
  // and the kitchen once; then the cart is free again and a new one gets a new id.
  void lostAnswerFreezesTheCart() {
    Quan q;
    TrangThu p(*b_, 390, 844, true);
    p.mo(q.url());
    QVERIFY(dangNhap(p));
    QVERIFY(moBan(p, 5));
    bamMon(p, "Iced coffee");
    bamMon(p, "Iced coffee");
    QVERIFY(guiMatTraLoi(p, q));
    QVERIFY2(ghiChuMenu(p).contains("Not confirmed"), qPrintable(ghiChuMenu(p)));
    QCOMPARE(q.kho->timBan(5)->trangThai["lines"].size(), size_t(1));
    const QString sum = QString::fromUtf8("2 item(s) · 50000.00");
    bamMon(p, "Green tea");
    bamMon(p, "Iced coffee");
    QCOMPARE(p.chu("document.getElementById('sum').textContent"), sum);
    p.bam("#b-review");
    QVERIFY(p.js("document.querySelector('#shared button[data-p=\"0\"]').disabled") == Json(true));
    p.bam("#shared button[data-p='0']");
    p.bam("#shared button[data-tl='0'][data-tk='0']");
    p.go("#shared input[data-n='0']", "extra");
    p.bam("#b-menu");
    QCOMPARE(p.chu("document.getElementById('sum').textContent"), sum);
    QVERIFY(p.js("document.getElementById('b-send').disabled") == Json(false));
    p.chup("tablet_phone_unconfirmed");
    p.bam("#b-send");
    QVERIFY(p.choDen("document.getElementById('m-menu').textContent.startsWith('Sent 2 item(s)')"));
    const Json& lines = q.kho->timBan(5)->trangThai["lines"];
    QCOMPARE(lines.size(), size_t(1));
    QCOMPARE(lines[0]["qty"], Json(2));
    QCOMPARE(lines[0]["note"], Json(""));
    QCOMPARE(q.daIn.size(), 1);
    QCOMPARE(q.thanGui.size(), 2);
    QCOMPARE(maGui(q, 1), maGui(q, 0));
    bamMon(p, "Green tea");
    QCOMPARE(p.chu("document.getElementById('sum').textContent"), QString::fromUtf8("1 item(s) · 18000.00"));
    p.bam("#b-send");
    QVERIFY(p.choDen("document.getElementById('m-menu').textContent.startsWith('Sent 1 item(s)')"));
    QVERIFY(maGui(q, 2) != maGui(q, 0));
    QCOMPARE(q.kho->timBan(5)->trangThai["lines"].size(), size_t(2));
  }

  // A send whose outcome is not known stays with its table until it is settled: through another
  // table, a reload and a sign-out and new sign-in, with a word on the tables view; sent again
  // under its id it reaches the table and the kitchen once.
  void unconfirmedSendStaysWithItsTable() {
    Quan q;
    TrangThu p(*b_, 390, 844, true);
    p.mo(q.url());
    QVERIFY(dangNhap(p));
    QVERIFY(moBan(p, 5));
    bamMon(p, "Iced coffee");
    bamMon(p, "Iced coffee");
    QVERIFY(guiMatTraLoi(p, q));
    QCOMPARE(q.kho->timBan(5)->trangThai["lines"].size(), size_t(1));
    const QString sum = QString::fromUtf8("2 item(s) · 50000.00");
    const QString kept = QString::fromUtf8("Table 5 — Not confirmed: tap Send to kitchen again (these items go only once)");
    // Another table: its own cart; table 5's is kept and said so.
    p.bam("#b-back");
    QCOMPARE(p.chu("document.getElementById('m-kept').textContent"), kept);
    QVERIFY(moBan(p, 6));
    QCOMPARE(p.chu("document.getElementById('sum').textContent"), QStringLiteral("No items yet"));
    p.bam("#b-back");
    // A reload, then table 5 again: the cart as it was sent, still held.
    p.taiLai();
    QVERIFY(p.choDen("!document.getElementById('v-tables').hidden"));
    QCOMPARE(p.chu("document.getElementById('m-kept').textContent"), kept);
    p.chup("tablet_phone_kept");
    QVERIFY(moBan(p, 5));
    QCOMPARE(p.chu("document.getElementById('sum').textContent"), sum);
    QVERIFY2(ghiChuMenu(p).contains("Not confirmed"), qPrintable(ghiChuMenu(p)));
    bamMon(p, "Green tea");
    QCOMPARE(p.chu("document.getElementById('sum').textContent"), sum);
    // Signing out asks nothing (nothing is lost); another waiter finds it with its table.
    p.bam("#out");
    QVERIFY(p.choDen("!document.getElementById('v-login').hidden"));
    QVERIFY(dangNhap(p, QStringLiteral("Mai")));
    QCOMPARE(p.chu("document.getElementById('m-kept').textContent"), kept);
    QVERIFY(moBan(p, 5));
    QCOMPARE(p.chu("document.getElementById('sum').textContent"), sum);
    p.bam("#b-send");
    QVERIFY(p.choDen("document.getElementById('m-menu').textContent.startsWith('Sent 2 item(s)')"));
    const Json& lines = q.kho->timBan(5)->trangThai["lines"];
    QCOMPARE(lines.size(), size_t(1));
    QCOMPARE(lines[0]["qty"], Json(2));
    QCOMPARE(q.daIn.size(), 1);
    QCOMPARE(p.js("localStorage.getItem('vp_cho')"), Json());
    p.bam("#b-back");
    QCOMPARE(p.chu("document.getElementById('m-kept').textContent"), QString());
  }

  // While the answer to a send is held back the page says that it waits; after 15 s it gives
  // up, the outcome unknown: the cart stays as it was sent, and sent again it goes once.
  void sendWaitsWithWordsThenGivesUp() {
    Quan q;
    TrangThu p(*b_, 390, 844, true);
    p.mo(q.url());
    QVERIFY(dangNhap(p));
    QVERIFY(moBan(p, 4));
    bamMon(p, "Green tea");
    q.giuMenu = std::make_shared<QPromise<int>>();
    q.giuMenu->start();
    p.bam("#b-send");
    QVERIFY(p.choDen("document.querySelector('#m-menu .wait')!==null"));
    QCOMPARE(ghiChuMenu(p), QString::fromUtf8("Sending… waiting for the store server"));
    QVERIFY(p.js("document.getElementById('b-send').disabled") == Json(true));
    p.chup("tablet_phone_sending");
    p.tick(14'000);
    QVERIFY(p.js("document.querySelector('#m-menu .wait')!==null") == Json(true));
    p.tick(1'000);
    QVERIFY(p.choDen("document.querySelector('#m-menu .err')!==null"));
    QCOMPARE(ghiChuMenu(p), QString::fromUtf8("No answer from the store server — Not confirmed: tap Send to kitchen again "
                                              "(these items go only once)"));
    QVERIFY(p.js("document.getElementById('b-send').disabled") == Json(false));
    QVERIFY(p.js("JSON.parse(localStorage.getItem('vp_cho'))['4'].cart.length") == Json(1));
    // The server goes on with it meanwhile.
    q.giuMenu->addResult(1);
    q.giuMenu->finish();
    q.giuMenu.reset();
    QTRY_VERIFY(q.kho->timBan(4));
    p.bam("#b-send");
    QVERIFY(p.choDen("document.getElementById('m-menu').textContent.startsWith('Sent 1 item(s)')"));
    QCOMPARE(q.kho->timBan(4)->trangThai["lines"].size(), size_t(1));
    QCOMPARE(q.daIn.size(), 1);
  }

  // Once the token has ended, Send leads to the sign-in with "Please sign in again" and the cart
  // waits for it: a cart never sent comes back as it was, one whose send was not confirmed comes
  // back held; each then goes once.
  void expiredTokenKeepsTheCart() {
    Quan q;
    TrangThu p(*b_, 390, 844, true);
    p.mo(q.url());
    QVERIFY(dangNhap(p));
    QVERIFY(moBan(p, 3));
    bamMon(p, "Iced coffee");
    bamMon(p, "Iced coffee");
    q.now += GoiMonTablet::kPhienMs + 1;
    p.bam("#b-send");
    QVERIFY(p.choDen("!document.getElementById('v-login').hidden"));
    QCOMPARE(p.chu("document.getElementById('m-login').textContent"), QStringLiteral("Please sign in again"));
    QCOMPARE(p.chu("document.getElementById('f-ten').value"), QStringLiteral("Lan"));
    p.chup("tablet_phone_sign_in_again");
    QVERIFY(!q.kho->timBan(3));
    p.go("#f-pin", "1234");
    p.bam("#b-login");
    QVERIFY(p.choDen("!document.getElementById('v-menu').hidden"));
    QCOMPARE(p.chu("document.getElementById('menu-title').textContent"), QStringLiteral("Table 3"));
    QCOMPARE(p.chu("document.getElementById('sum').textContent"), QString::fromUtf8("2 item(s) · 50000.00"));
    bamMon(p, "Iced coffee");  // not held: it can still change
    p.bam("#b-send");
    QVERIFY(p.choDen("document.getElementById('m-menu').textContent.startsWith('Sent 3 item(s)')"));
    QCOMPARE(q.kho->timBan(3)->trangThai["lines"][0]["qty"], Json(3));

    p.bam("#b-back");
    QVERIFY(moBan(p, 4));
    bamMon(p, "Green tea");
    QVERIFY(guiMatTraLoi(p, q));
    q.now += GoiMonTablet::kPhienMs + 1;
    p.bam("#b-send");
    QVERIFY(p.choDen("!document.getElementById('v-login').hidden"));
    p.go("#f-pin", "1234");
    p.bam("#b-login");
    QVERIFY(p.choDen("!document.getElementById('v-menu').hidden"));
    QCOMPARE(p.chu("document.getElementById('menu-title').textContent"), QStringLiteral("Table 4"));
    QVERIFY2(ghiChuMenu(p).contains("Not confirmed"), qPrintable(ghiChuMenu(p)));
    bamMon(p, "Green tea");
    QCOMPARE(p.chu("document.getElementById('sum').textContent"), QString::fromUtf8("1 item(s) · 18000.00"));
    p.bam("#b-send");
    QVERIFY(p.choDen("document.getElementById('m-menu').textContent.startsWith('Sent 1 item(s)')"));
    QCOMPARE(q.kho->timBan(4)->trangThai["lines"].size(), size_t(1));
  }

  // The page works under its content policy (which the browser applies: no eval), and another
  // page cannot frame it: the frame is left with the browser's error page.
  void policyAndNoFraming() {
    Quan q;
    TrangThu p(*b_, 1024, 768, false);
    QVERIFY(p.ok());
    p.mo(q.url());
    QCOMPARE(xem(p), QStringLiteral("login"));
    // An inline script put into the page does not run.
    QCOMPARE(p.js("(()=>{const s=document.createElement('script');s.textContent='window.__inj=1';"
                  "document.head.appendChild(s);return window.__inj===undefined;})()"),
             Json(true));
    QCOMPARE(p.js("document.querySelectorAll('[style]').length"), Json(0));

    p.goi("Page.navigate", Json{{"url", "about:blank"}});
    QVERIFY(p.choDen("location.href==='about:blank' && document.readyState==='complete'"));
    p.js(QStringLiteral("new Promise(ok=>{const f=document.createElement('iframe');f.onload=()=>ok(1);f.src=%1;"
                        "document.body.appendChild(f);})")
             .arg(TrangThu::trich(q.url())));
    const Json tree = p.goi("Page.getFrameTree");
    const Json& kids = tree["frameTree"]["childFrames"];
    QCOMPARE(kids.size(), size_t(1));
    const Json& f = kids[0]["frame"];
    QVERIFY2(f.value("url", "") != q.url().toStdString(), f.dump().c_str());
    QCOMPARE(f.value("unreachableUrl", ""), q.url().toStdString());
  }
};

VP_TEST(TrangGoiMonTest)
#include "trang_goi_mon_test.moc"
