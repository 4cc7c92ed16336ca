// Room services against the devserver: the dialog's lines posted one at a time, stopping at the
// first refusal; the posted menu lines matched to their new charge lines and sent to the
// kitchen; what the kitchen did not print kept per stay, printed again or told in person.
#include <QTemporaryDir>
#include <QTest>
#include <tuple>

#include "await_task.h"
#include "db/app_db.h"
#include "db_fixture.h"
#include "dev_server_test.h"
#include "hotel/bep_phong.h"
#include "hotel/folio.h"
#include "hotel/them_phi.h"
#include "test_registry.h"

namespace {

using J = DevServerFixture::Json;

DongThemPhi dongMenu(const char* ten, qint64 pid, qint64 sl, const QString& note = {}) {
  DongThemPhi d;
  d.than = {{"type", "dich_vu"}, {"desc", ten}, {"qty", sl}, {"price", 20000}, {"product_id", pid}};
  d.bep = MonBepPhong{std::nullopt, "Food", pid, sl, note.isEmpty() ? QString(ten) : QString(ten) + " (" + note + ")"};
  return d;
}

DongThemPhi dongTay(const char* loai, const char* desc) {
  return {J{{"type", loai}, {"desc", desc}, {"qty", 1}, {"price", 5000}}, std::nullopt};
}

// A panel of stay 501 whose dialogs and kitchen are scripted.
struct Bang {
  int doi = 0;
  QStringList hop, tin;
  QList<QList<MonBepPhong>> inBep;
  QList<std::optional<KetQuaBepPhong>> bepTraLoi;  // the kitchen's answers in turn (none: printed)
  bool hongHet = false;                            // the kitchen prints nothing
  bool khongRo = false;                            // ... and took the tickets without confirming
  std::function<QCoro::Task<>()> trongKhiIn;        // run while the kitchen prints
  QList<std::optional<QString>> chonTraLoi;        // the choices in turn
  QStringList hoiChon;
  std::optional<KetQuaThemPhi> ketQua;
  std::unique_ptr<FolioPhong> p;

  explicit Bang(PosApi& api) {
    FolioPhong::GoiLai g;
    g.khiDoi = [this] { ++doi; };
    g.tin = [this](QString t) { tin << t; };
    g.monChoPhong = []() -> QCoro::Task<QList<MonDichVu>> { co_return QList<MonDichVu>{}; };
    g.inBepPhong = [this](Folio, QList<MonBepPhong> items) -> QCoro::Task<std::optional<KetQuaBepPhong>> {
      inBep << items;
      if (trongKhiIn) {
        auto job = trongKhiIn();
        co_await job;
      }
      if (hongHet && khongRo) {
        for (MonBepPhong& m : items) m.khongRo = true;
        co_return KetQuaBepPhong{items, items, "Kitchen printer \"Hot\" took the ticket", true};
      }
      if (hongHet) co_return KetQuaBepPhong{items, items, "Kitchen printer \"Hot\" did not print"};
      std::optional<KetQuaBepPhong> r = bepTraLoi.isEmpty() ? std::nullopt : bepTraLoi.takeFirst();
      co_return r;
    };
    p = std::make_unique<FolioPhong>(api, 501, g);
    p->hop.bao = [this](QString t, QString m) -> QCoro::Task<> {
      hop << t + ": " + m;
      co_return;
    };
    p->hop.themPhi = [this](QList<MonDichVu>) -> QCoro::Task<std::optional<KetQuaThemPhi>> {
      std::optional<KetQuaThemPhi> r = ketQua;
      co_return r;
    };
    p->hop.chon = [this](QString t, QString m, QList<std::pair<QString, QString>> ds) -> QCoro::Task<std::optional<QString>> {
      QStringList keys;
      for (const auto& [k, v] : ds) keys << k;
      hoiChon << t + " | " + keys.join(',') + " | " + m;
      std::optional<QString> r = chonTraLoi.isEmpty() ? std::nullopt : chonTraLoi.takeFirst();
      co_return r;
    };
  }
  qint64 idPhi(const QString& moTa) const {
    qint64 id = -1;
    for (const PhiPhong& c : p->folio()->dsPhi)
      if (c.moTa == moTa) id = c.id;
    return id;
  }
};

}  // namespace

class FolioDichVuTest : public DevServerTest {
  Q_OBJECT
 private slots:
  void init() {
    DevServerTest::init();
    NhoFolio::xoa();
    FolioPhong::quenMaGhi();
    BepLoiPhong::xoaHet();
    BepLoiPhong::khiLuu = {};
    BepLoiPhong::khiBaoTay = {};
    khach->vaoKhachSan();
  }
  void cleanup() {
    BepLoiPhong::xoaHet();
    BepLoiPhong::khiBaoTay = {};
    DevServerTest::cleanup();
  }

  // A room kitchen print that ends after the cashier switched to another store: what it did not
  // print stays with the first store (its file, and its list when it is signed in again), never
  // with the store signed in since.
  void aPrintEndingAfterAStoreSwitchKeepsItsFailureInItsStore() {
    QTemporaryDir dir;
    const QString tepA = dir.filePath("a.sqlite"), tepB = dir.filePath("b.sqlite");
    const auto luu = [](const QString& tep) {
      return dbt::str(tep, "SELECT COALESCE((SELECT value FROM app_settings WHERE key = 'bep.loi_phong'), '')");
    };
    auto a = AppDb::overFile(tepA), b = AppDb::overFile(tepB);
    awaitTask(b->setSetting("bep.loi_phong", "{}"));
    awaitTask(bep_phong::theoCsdl(a));
    Bang k(khach->api);
    awaitTask(k.p->tai());
    const MonBepPhong m{810, "Food", 31, 2, "Club sandwich"};
    k.hongHet = true;
    // The sign-out and the sign-in to the other store while the kitchen prints.
    k.trongKhiIn = [a, b]() -> QCoro::Task<> {
      auto dong = a->close();
      co_await dong;
      auto doi = bep_phong::theoCsdl(b);
      co_await doi;
    };
    awaitTask(k.p->guiBep({m}));
    QCOMPARE(k.inBep.size(), 1);
    QVERIFY(BepLoiPhong::cua(501).isEmpty());
    QTRY_VERIFY(luu(tepA).contains("\"501\""));
    QCOMPARE(luu(tepB), QString("{}"));
    auto a2 = AppDb::overFile(tepA);
    awaitTask(bep_phong::theoCsdl(a2));
    QCOMPARE(BepLoiPhong::cua(501), QList<MonBepPhong>{m});
    BepLoiPhong::datHienTai(nullptr);
    BepLoiPhong::khiLuu = {};
    awaitTask(a2->close());
    awaitTask(b->close());
  }

  // Three lines, the second refused: the first is on the bill and goes to the kitchen with its
  // charge id, the third is never sent, and the message says how many were added.
  void stopsAtTheFirstRefusal() {
    Bang b(khach->api);
    awaitTask(b.p->tai());
    b.ketQua = KetQuaThemPhi{true, {dongMenu("Club sandwich", 11, 2), dongTay("dich_vu", ""), dongMenu("Cola", 12, 1)}};
    awaitTask(b.p->themPhi());
    const QList<J> posts = dev->postedTo("/api/v1/hotel/stays/501/charge");
    QCOMPARE(posts.size(), 2);
    QCOMPARE(QString::fromStdString(posts[0].begin().key()), QStringLiteral("req_id"));
    QVERIFY(posts[0]["req_id"] != posts[1]["req_id"]);
    QCOMPARE(posts[0]["product_id"], J(11));
    QCOMPARE(b.hop.size(), 1);
    QVERIFY(b.hop[0].startsWith("Not saved: 1 of 3 items were added to the room bill. The rest were not:\n"));
    QCOMPARE(b.doi, 1);
    const qint64 cid = b.idPhi("Club sandwich");
    QVERIFY(cid > 0);
    QCOMPARE(b.idPhi("Cola"), -1);
    QCOMPARE(b.inBep, (QList<QList<MonBepPhong>>{{{cid, "Food", 11, 2, "Club sandwich"}}}));
    QCOMPARE(b.tin, QStringList{"Sent to the kitchen — room 101"});
    QVERIFY(BepLoiPhong::cua(501).isEmpty());
    // The board's balance of the room counts its charges and discounts as the bill does.
    const J board = awaitTask(khach->api.layPhong({"board"}));
    bool seen = false;
    for (const J& r : board["rooms"])
      if (r["stay"].is_object() && r["stay"]["id"] == 501) {
        QCOMPARE(r["stay"]["balance"].get<double>(), b.p->folio()->conLai);
        seen = true;
      }
    QVERIFY(seen);
  }

  // The first line refused: the reason alone, no change told, the bill still reloaded.
  void firstRefusedAndDiscountWithoutManager() {
    Bang b(khach->api);
    awaitTask(b.p->tai());
    b.ketQua = KetQuaThemPhi{true, {dongTay("dich_vu", "")}};
    const int gets = int(dev->requests().size());
    awaitTask(b.p->themPhi());
    QCOMPARE(b.doi, 0);
    QCOMPARE(b.hop.size(), 1);
    QVERIFY(!b.hop[0].contains("items were added"));
    QVERIFY(int(dev->requests().size()) >= gets + 2);  // the refused POST and the reload
    QVERIFY(b.inBep.isEmpty());

    J f = {{"success", true}, {"data", {{"stay", {{"id", 501}, {"status", "dang_o"}, {"room", "101"}}}, {"can_manage", false}}}};
    dev->reply("/api/v1/hotel/stays/501", 200, f);
    awaitTask(b.p->tai());
    b.ketQua = KetQuaThemPhi{false, {dongTay("dich_vu", "Laundry"), dongTay("giam_gia", "Goodwill")}};
    awaitTask(b.p->themPhi());
    QCOMPARE(b.hop.last(), QStringLiteral("Not allowed: Only a manager can give a discount."));
    QCOMPARE(dev->postedTo("/api/v1/hotel/stays/501/charge").size(), 1);
  }

  // Two lines of one product, one with a kitchen note: the new charge lines in id order; one
  // printer fails and one item has no printer; "Print again" sends only the failed printer's
  // items, which then print, and the item without a printer stays as failed.
  void partialFailureKeepsOnlyTheFailed() {
    Bang b(khach->api);
    awaitTask(b.p->tai());
    b.ketQua = KetQuaThemPhi{true, {dongMenu("Fish soup", 13, 1), dongMenu("Fish soup", 13, 1, "no chili"),
                                    dongMenu("Towel", 14, 1)}};
    awaitTask(b.p->themPhi());
    QCOMPARE(b.inBep.size(), 1);
    const QList<MonBepPhong> sent = b.inBep[0];
    QCOMPARE(sent.size(), 3);
    QVERIFY(sent[0].cid && sent[1].cid && sent[2].cid);
    QVERIFY(*sent[0].cid < *sent[1].cid);
    QCOMPARE(sent[1].ten, QStringLiteral("Fish soup (no chili)"));

    // Again, now with the kitchen failing: the soup's printer fails, the towel has no printer.
    b.inBep.clear();
    b.bepTraLoi = {KetQuaBepPhong{{sent[0], sent[2]}, {sent[0]}, "Kitchen printer \"Hot\" did not print"}, std::nullopt};
    b.chonTraLoi = {QStringLiteral("lai")};
    awaitTask(b.p->guiBep(sent));
    QCOMPARE(b.inBep, (QList<QList<MonBepPhong>>{sent, {sent[0]}}));
    QCOMPARE(b.hoiChon, QStringList{"Room 101: items did not reach the kitchen | lai,tay | Kitchen printer \"Hot\" did not print"});
    QCOMPARE(BepLoiPhong::cua(501), QList<MonBepPhong>{sent[2]});
    QCOMPARE(b.tin.last(), QStringLiteral("Sent to the kitchen — room 101"));

    // The badge's choice: told in person, confirmed; the hook hears of it.
    QList<MonBepPhong> baoTay;
    QString phong;
    BepLoiPhong::khiBaoTay = [&](qint64 id, const QString& r, const QList<MonBepPhong>& items) {
      QCOMPARE(id, 501);
      phong = r;
      baoTay = items;
    };
    b.hoiChon.clear();
    b.chonTraLoi = {QStringLiteral("tay"), QStringLiteral("ok")};
    awaitTask(b.p->xuLyBepLoi());
    QCOMPARE(b.hoiChon.size(), 2);
    QCOMPARE(b.hoiChon[0], QStringLiteral("Room 101: items did not reach the kitchen | lai,tay |   · Towel ×1"));
    QVERIFY(b.hoiChon[1].startsWith("Told the kitchen directly? | ok | Mark these items as sent"));
    QVERIFY(BepLoiPhong::cua(501).isEmpty());
    QCOMPARE(baoTay, QList<MonBepPhong>{sent[2]});
    QCOMPARE(phong, QStringLiteral("101"));
    // Nothing failed: the badge's action does nothing.
    awaitTask(b.p->xuLyBepLoi());
    QCOMPARE(b.hoiChon.size(), 2);
  }

  // Items a printer took without confirming may be in the kitchen: neither the dialog, the badge
  // (after the store was read back) nor "Told the kitchen" says they did not reach it or have no
  // ticket.
  void unconfirmedItemsAreNotCalledUndelivered() {
    Bang b(khach->api);
    awaitTask(b.p->tai());
    MonBepPhong soup{std::nullopt, "Food", 13, 1, "Fish soup"};
    MonBepPhong taken = soup;
    taken.khongRo = true;
    const QString text = "Kitchen printer \"Hot\" took the ticket — no answer";
    b.bepTraLoi = {KetQuaBepPhong{{taken}, {taken}, text, true}};
    awaitTask(b.p->guiBep({soup}));
    QCOMPARE(b.hoiChon, QStringList{"Room 101: the kitchen may not have these items | lai,tay | " + text});
    QCOMPARE(BepLoiPhong::cua(501), QList<MonBepPhong>{taken});
    const QString stored = BepLoiPhong::json();
    BepLoiPhong::xoaHet();
    BepLoiPhong::napJson(stored);
    b.hoiChon.clear();
    b.chonTraLoi = {QStringLiteral("tay"), QStringLiteral("ok")};
    awaitTask(b.p->xuLyBepLoi());
    QCOMPARE(b.hoiChon.size(), 2);
    QCOMPARE(b.hoiChon[0], QStringLiteral("Room 101: the kitchen may not have these items | lai,tay |   · Fish soup ×1\n\n"
                                          "Ask the kitchen whether the ticket came out before printing again: if it did, "
                                          "tap \"Told the kitchen\"."));
    QVERIFY2(b.hoiChon[1].startsWith("Told the kitchen directly? | ok | Mark these items as sent to the kitchen. Only do this "
                                     "once the kitchen has the ticket or was told in person."),
             qPrintable(b.hoiChon[1]));
    QVERIFY(BepLoiPhong::cua(501).isEmpty());
  }

  // The panel goes while the lines are posted: every line still reaches the bill, and the menu
  // lines reach the kitchen with their charge ids, or the failed items' store when it fails.
  void panelGoneWhilePosting_data() {
    QTest::addColumn<bool>("bepHong");
    QTest::addColumn<bool>("khongRo");
    QTest::addColumn<QString>("tin");
    QTest::newRow("kitchen prints") << false << false << "Sent to the kitchen — room 101";
    QTest::newRow("kitchen fails") << true << false << "Room 101: items did not reach the kitchen";
    QTest::newRow("kitchen may have them") << true << true << "Room 101: the kitchen may not have these items";
  }
  void panelGoneWhilePosting() {
    QFETCH(bool, bepHong);
    QFETCH(bool, khongRo);
    QFETCH(QString, tin);
    Bang b(khach->api);
    awaitTask(b.p->tai());
    b.ketQua = KetQuaThemPhi{true, {dongMenu("Club sandwich", 11, 2), dongMenu("Cola", 12, 1), dongMenu("Fish soup", 13, 1)}};
    b.hongHet = bepHong;
    b.khongRo = khongRo;
    dev->slow("/api/v1/hotel/stays/501/charge", 60);
    auto job = b.p->themPhi();
    QTRY_COMPARE(dev->postedTo("/api/v1/hotel/stays/501/charge").size(), 1);
    b.p.reset();  // another room tapped: the panel is gone
    awaitTask(std::move(job));
    QCOMPARE(dev->postedTo("/api/v1/hotel/stays/501/charge").size(), 3);
    const Folio f = Folio::tuJson(awaitTask(khach->api.layPhong({"stays", "501"})));
    QList<MonBepPhong> expected;
    for (const auto& [ten, pid, sl] :
         std::initializer_list<std::tuple<const char*, int, int>>{{"Club sandwich", 11, 2}, {"Cola", 12, 1}, {"Fish soup", 13, 1}}) {
      std::optional<qint64> cid;
      for (const PhiPhong& c : f.dsPhi)
        if (c.moTa == ten) cid = c.id;
      QVERIFY2(cid, ten);
      expected << MonBepPhong{cid, "Food", pid, sl, ten};
    }
    QCOMPARE(b.tin, QStringList{tin});
    QCOMPARE(b.doi, 1);
    QCOMPARE(b.inBep, QList<QList<MonBepPhong>>{expected});
    if (bepHong) {
      for (MonBepPhong& m : expected) m.khongRo = khongRo;
      QCOMPARE(BepLoiPhong::cua(501), expected);
    } else {
      QVERIFY(BepLoiPhong::cua(501).isEmpty());
    }
    QVERIFY(b.hop.isEmpty());
  }

  // The panel goes after the second of three lines was refused: the message bar says so.
  void panelGoneReportsWhatWasNotPosted() {
    Bang b(khach->api);
    awaitTask(b.p->tai());
    b.ketQua = KetQuaThemPhi{false, {dongTay("dich_vu", "Laundry"), dongTay("dich_vu", ""), dongTay("dich_vu", "Iron")}};
    dev->slow("/api/v1/hotel/stays/501/charge", 60);
    auto job = b.p->themPhi();
    QTRY_COMPARE(dev->postedTo("/api/v1/hotel/stays/501/charge").size(), 1);
    b.p.reset();
    awaitTask(std::move(job));
    QCOMPARE(dev->postedTo("/api/v1/hotel/stays/501/charge").size(), 2);
    QCOMPARE(b.tin.size(), 1);
    QVERIFY2(b.tin[0].startsWith("Not saved — 1 of 3 items were added to the room bill. The rest were not: "), qPrintable(b.tin[0]));
  }

  // A cancelled choice keeps every failed item; a reload drops the items of a voided charge.
  void cancelKeepsAndReloadTidies() {
    Bang b(khach->api);
    awaitTask(b.p->tai());
    const MonBepPhong a{801, "Drinks", 5, 2, "Mineral water"}, c{{}, "Food", 6, 1, "Soup"};
    b.bepTraLoi = {KetQuaBepPhong{{a, c}, {a}, "x"}};
    awaitTask(b.p->guiBep({a, c}));
    QCOMPARE(BepLoiPhong::cua(501), (QList<MonBepPhong>{a, c}));
    J f = {{"success", true}, {"data", {{"stay", {{"id", 501}, {"status", "dang_o"}, {"room", "101"}}}, {"charges", J::array()}}}};
    dev->reply("/api/v1/hotel/stays/501", 200, f);
    awaitTask(b.p->tai());
    QCOMPARE(BepLoiPhong::cua(501), QList<MonBepPhong>{c});
  }
};

VP_TEST(FolioDichVuTest)
#include "folio_dich_vu_test.moc"
