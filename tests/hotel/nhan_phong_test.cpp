/*
 * Drives the check-in form object NhanPhong against the development server and checks both its own
 * state and the requests the server recorded. A test builds the form for a room and, in nearly all
 * cases, awaits taiTuyChon first, since plan, kind and deposit method come from that answer.
 * Loading the options also leads to a price quote, which arrives later on its own, so tests poll
 * for ketQuaGia instead of awaiting it. Submitting goes through guiNhan, which yields the stay id,
 * or nothing with the reason in loi. The options cache in nho_ks outlives a single form, so it is
 * emptied before each test.
 */
#include <QTest>
#include <QUrlQuery>

#include "cho_thu.h"
#include "dev_server_test.h"
#include "hotel/bang_phong.h"
#include "hotel/nhan_phong.h"
#include "test_registry.h"

namespace {

using J = DevServerFixture::Json;

// Room 103 of the demo hotel: vacant, clean, Standard.
OPhong phong103() { return OPhong::tuJson(J{{"id", 3}, {"number", "103"}, {"type", "Standard"}, {"hk_label", "Clean"}}); }

// Reads one parameter of a recorded request, percent-decoded so that a value such as a date with a
// space and a colon compares as plain text. A missing key gives an empty string.
QString truong(const J& req, const char* key) {
  return QUrlQuery(QString::fromStdString(req["query"].get<std::string>())).queryItemValue(key, QUrl::FullyDecoded);
}

}  // namespace

class NhanPhongTest : public DevServerTest {
  Q_OBJECT
 private slots:
  void init() {
    DevServerTest::init();
    // Options cached by an earlier test would be applied at once by the next form for that room,
    // making results depend on test order.
    nho_ks::xoaHet();
    khach->vaoKhachSan();
  }

  void optionsGiveDefaultsAndAQuote() {
    NhanPhong s(khach->api, phong103(), std::nullopt, false);
    awaitTask(s.taiTuyChon());
    QVERIFY(s.tuyChon());
    QCOMPARE(*s.planId(), 11);  // the default plan
    QCOMPARE(*s.loaiThue(), QStringLiteral("ngay"));
    QVERIFY(nho_ks::tuyChonNhan().contains(3));
    // The quote is not part of the awaited task, so the event loop has to run until its answer is
    // in.
    QVERIFY(QTest::qWaitFor([&] { return s.ketQuaGia().has_value(); }, 3000));
    const QList<J> q = dev->requestsTo("/api/v1/hotel/quote");
    QCOMPARE(q.size(), 1);
    // Comparing the whole query also proves what is absent: no out while no leaving time has been
    // set by hand, and no line_id without a booking.
    QCOMPARE(QString::fromStdString(q[0]["query"].get<std::string>()),
             QStringLiteral("room_id=3&kind=ngay&rate_plan_id=11&people=1&early_kind=tien&early_value=0"));
    QVERIFY(s.gioRaHien());
  }

  void freshCacheIsUsedThenRefreshed() {
    // An entry 599 seconds old still counts as fresh. Its plan 99 is one the server does not
    // offer, which tells cached data from the server's plan 11.
    nho_ks::tuyChonNhan().insert(3, {J{{"plans", J::array({{{"id", 99}, {"kinds", {"gio"}}}})}},
                                     QDateTime::currentDateTime().addSecs(-599)});
    NhanPhong s(khach->api, phong103(), std::nullopt, false);
    // The task is started but not awaited yet, so the next check sees only what the cache
    // supplied.
    auto job = s.taiTuyChon();
    QCOMPARE(*s.planId(), 99);  // applied at once, before any answer
    awaitTask(std::move(job));
    QCOMPARE(*s.planId(), 99);  // the refresh keeps the clerk's state
    QCOMPARE(s.plans().first()["id"], J(11));
    QCOMPARE(nho_ks::tuyChonNhan()[3].d["plans"][0]["id"], J(11));
  }

  void bookingLinePrefillsAndSkipsTheCache() {
    NhanPhong s(khach->api, OPhong::tuJson(J{{"id", 5}, {"number", "105"}}), 71, false);
    awaitTask(s.taiTuyChon());
    QVERIFY(s.dat());
    QCOMPARE(s.ten, QStringLiteral("Do Thu Ha"));
    QCOMPARE(s.qt, QStringLiteral("VN"));
    QCOMPARE(s.soNguoi(), 2);
    QVERIFY(s.gioRa());
    // Options loaded for a booking line carry that guest's details, so they must not be kept for
    // the next check-in to the room.
    QVERIFY(nho_ks::tuyChonNhan().isEmpty());
    QCOMPARE(truong(dev->requestsTo("/api/v1/hotel/rooms/5/checkin").first(), "line_id"), QStringLiteral("71"));
    QVERIFY(QTest::qWaitFor([&] { return !dev->requestsTo("/api/v1/hotel/quote").isEmpty(); }, 3000));
    const J q = dev->requestsTo("/api/v1/hotel/quote").first();
    QCOMPARE(truong(q, "line_id"), QStringLiteral("71"));
    QCOMPARE(truong(q, "out"), s.gioRa()->toString("yyyy-MM-dd HH:mm"));
    // A booking pre-fill is not typing: the close guard lets it go.
    s.chupGoDau();
    QVERIFY(s.choDong());
  }

  // An older answer that arrives after a newer one is dropped and leaves the indicator alone.
  void quoteAnswersOutOfOrder() {
    NhanPhong s(khach->api, phong103(), std::nullopt, false);
    s.treGiaMs = 5;
    awaitTask(s.taiTuyChon());
    QVERIFY(QTest::qWaitFor([&] { return s.ketQuaGia().has_value() && !s.dangTinh(); }, 3000));
    // Only the first of the two quotes is slowed, so the second overtakes it.
    dev->slow("/api/v1/hotel/quote", 600, 1);
    s.treGiaMs = 600'000;  // the changes below schedule no quote of their own: only the two asked
    auto cu = s.baoGia();  // slow, people 1
    s.doiNguoi(1);
    s.doiNguoi(1);          // people 3: an "Extra guests" line
    auto moi = s.baoGia();
    awaitTask(std::move(moi));
    // The slow request is still out here; the indicator follows the newest request only.
    QVERIFY(!s.dangTinh());
    const auto coDongThem = [&] {
      for (const J& l : (*s.ketQuaGia())["lines"])
        if (l["desc"] == "Extra guests") return true;
      return false;
    };
    QVERIFY(coDongThem());
    // The late answer is for one guest and has no extra line, so the line would vanish if that
    // answer were applied.
    awaitTask(std::move(cu));
    QVERIFY(coDongThem());
    QVERIFY(!s.dangTinh());
  }

  void burstOfChangesSendsOneQuote() {
    NhanPhong s(khach->api, phong103(), std::nullopt, false);
    s.treGiaMs = 60;
    awaitTask(s.taiTuyChon());
    QVERIFY(QTest::qWaitFor([&] { return !s.dangTinh() && s.ketQuaGia(); }, 3000));
    // Counted from here because loading the options has already sent a quote.
    const int truoc = int(dev->requestsTo("/api/v1/hotel/quote").size());
    s.doiNguoi(1);
    s.doiNguoi(1);
    s.doiNguoi(1);
    QTRY_VERIFY(!henDangCho(s) && !s.dangTinh());  // no quote still due, none on its way
    const QList<J> q = dev->requestsTo("/api/v1/hotel/quote");
    QCOMPARE(q.size(), truoc + 1);
    // One guest at the start plus three steps gives 4: the single quote carries the final state,
    // not the first change.
    QCOMPARE(truong(q.last(), "people"), QStringLiteral("4"));
  }

  void checkoutSteps() {
    NhanPhong s(khach->api, phong103(), std::nullopt, false);
    awaitTask(s.taiTuyChon());
    QVERIFY(QTest::qWaitFor([&] { return s.ketQuaGia().has_value(); }, 3000));
    // With no time set by hand, a step starts from the shown time and moves it one day for a daily
    // stay.
    const QDateTime base = *s.gioRaHien();
    s.doiRa(1);
    QCOMPARE(*s.gioRa(), base.addDays(1));
    s.chonKieu(QStringLiteral("qua_dem"));
    QVERIFY(!s.gioRa());  // a new kind drops the time set by hand
    QVERIFY(!s.duocBuocRa());
    s.chonKieu(QStringLiteral("gio"));
    // The shown time for the new kind comes from its quote, so that must be in before stepping.
    awaitTask(s.baoGia());
    const QDateTime gio = *s.gioRaHien();  // an hour from now
    // One hour back from an hour ahead lands on now, so the step is refused and no time is set.
    s.doiRa(-1);
    QVERIFY(!s.gioRa());  // never to now or earlier
    s.doiRa(1);
    QCOMPARE(*s.gioRa(), gio.addSecs(3600));
  }

  // The body of the check-in, field by field and in order.
  void checkInBodyExactly() {
    NhanPhong s(khach->api, OPhong::tuJson(J{{"id", 4}, {"number", "104"}, {"hk", "ban"}, {"hk_label", "Dirty"}}),
                std::nullopt, true);
    awaitTask(s.taiTuyChon());
    s.ten = QStringLiteral("  Nguyen An ");
    s.sdt = QStringLiteral(" 0903 ");
    // Sent trimmed and in upper case, as VN.
    s.qt = QStringLiteral("vn ");
    s.soGiay = QStringLiteral(" B123 ");
    // Rounded to four decimals in the body: 250000.123456 becomes 250000.1235.
    s.coc = QStringLiteral("250000.123456");
    s.ghiChu = QStringLiteral(" late arrival ");
    s.gtSom = QStringLiteral("12.5");
    s.chonGiay(QStringLiteral("ho_chieu"));
    s.chonPtCoc(QStringLiteral("card"));
    const std::optional<qint64> id = awaitTask(s.guiNhan());
    QVERIFY(id);
    const J body = dev->requestsTo("/api/v1/hotel/checkin").last()["body"];
    const J want = J::parse(QStringLiteral(R"({"req_id":"%1","room_id":4,"kind":"ngay","rate_plan_id":11,"people":1,
        "early_kind":"tien","early_value":12.5,
        "guests":[{"name":"Nguyen An","phone":"0903","nationality":"VN","doc_type":"ho_chieu","doc_no":"B123"}],
        "deposit":250000.1235,"deposit_method":"card","note":"late arrival","force_dirty":true})")
                              .arg(s.maYeuCau())
                              .toStdString());
    // The texts are compared because JSON equality would treat 4 and 4.0 as the same number.
    QCOMPARE(body.dump(), want.dump());
    // The room is now occupied on the board.
    const J board = awaitTask(khach->api.layPhong({"board"}));
    QCOMPARE(board["rooms"][3]["stay"]["id"], J(*id));
    // Its bill shows the guest's details and the note.
    const Folio f = Folio::tuJson(awaitTask(khach->api.layPhong({"stays", QString::number(*id)})));
    QCOMPARE(f.dsKhach.value(0), (QMap<QString, QString>{{"name", "Nguyen An"}, {"phone", "0903"}, {"nationality", "VN"}, {"doc", "B123"}}));
    QCOMPARE(f.ghiChu, QStringLiteral("late arrival"));
    // And the early check-in surcharge sent with it.
    QVERIFY(f.nhanSomDat);
    QCOMPARE(f.nhanSomDat->kieu, QStringLiteral("tien"));
    QCOMPARE(f.nhanSomDat->gt, 12.5);
  }

  // The deposit starts on cash only when the hotel offers it, else on the first method offered.
  void depositStartsOnAnOfferedMethod_data() {
    QTest::addColumn<QString>("methods");
    QTest::addColumn<QString>("first");
    // Card is listed first here, so simply taking the first method would fail this row.
    QTest::newRow("cash offered") << R"([{"key":"card","label":"Card"},{"key":"cash","label":"Cash"}])" << "cash";
    QTest::newRow("no cash") << R"([{"key":"bank_transfer","label":"Bank transfer"},{"key":"card","label":"Card"}])"
                             << "bank_transfer";
  }
  void depositStartsOnAnOfferedMethod() {
    QFETCH(QString, methods);
    QFETCH(QString, first);
    const J options{{"success", true},
                    {"data", {{"plans", J::array({{{"id", 11}, {"kinds", {"ngay"}}, {"default", true}}})},
                              {"methods", J::parse(methods.toStdString())}}}};
    dev->reply("/api/v1/hotel/rooms/3/checkin", 200, options, 1);
    NhanPhong s(khach->api, phong103(), std::nullopt, false);
    awaitTask(s.taiTuyChon());
    QCOMPARE(s.ptCoc(), first);
  }

  // Each row has one bad field and the rest acceptable, so the message can only come from that
  // field.
  void refusalsSendNothing_data() {
    QTest::addColumn<QString>("ten");
    QTest::addColumn<QString>("coc");
    QTest::addColumn<QString>("som");
    QTest::addColumn<QString>("loi");
    QTest::newRow("blank name") << "   " << "" << "0" << NhanPhong::loiTen();
    QTest::newRow("deposit with two points") << "An" << "1.2.3" << "0" << NhanPhong::loiCoc();
    QTest::newRow("surcharge not a number") << "An" << "" << "1..5" << NhanPhong::loiSom();
  }
  void refusalsSendNothing() {
    QFETCH(QString, ten);
    QFETCH(QString, coc);
    QFETCH(QString, som);
    NhanPhong s(khach->api, phong103(), std::nullopt, false);
    awaitTask(s.taiTuyChon());
    s.ten = ten;
    s.coc = coc;
    s.gtSom = som;
    QVERIFY(!awaitTask(s.guiNhan()));
    QTEST(*s.loi(), "loi");
    QVERIFY(dev->requestsTo("/api/v1/hotel/checkin").isEmpty());
  }

  void noDepositFieldsWithoutADeposit() {
    NhanPhong s(khach->api, phong103(), std::nullopt, false);
    awaitTask(s.taiTuyChon());
    s.ten = QStringLiteral("An");
    // The deposit is left blank; its fields must then be missing altogether, not sent as null or
    // zero.
    QVERIFY(awaitTask(s.guiNhan()));
    const J body = dev->requestsTo("/api/v1/hotel/checkin").last()["body"];
    QVERIFY(!body.contains("deposit"));
    QVERIFY(!body.contains("deposit_method"));
    QVERIFY(!body.contains("force_dirty"));
    QVERIFY(!body.contains("line_id"));
  }

  void retrySendsTheSameRequestId() {
    NhanPhong s(khach->api, phong103(), std::nullopt, false);
    awaitTask(s.taiTuyChon());
    s.ten = QStringLiteral("An");
    // Only the first submission gets this failure; the second reaches the normal check-in.
    dev->reply("/api/v1/hotel/checkin", 500, J{{"success", false}, {"message", "busy"}}, 1);
    QVERIFY(!awaitTask(s.guiNhan()));
    QVERIFY(s.loi());
    QVERIFY(!s.dangGui());
    QVERIFY(awaitTask(s.guiNhan()));
    const QList<J> rs = dev->requestsTo("/api/v1/hotel/checkin");
    QCOMPARE(rs.size(), 2);
    QCOMPARE(rs[0]["body"]["req_id"], rs[1]["body"]["req_id"]);
    // A second dialog makes its own id.
    NhanPhong other(khach->api, phong103(), std::nullopt, false);
    QVERIFY(other.maYeuCau() != s.maYeuCau());
  }

  void closeGuard() {
    NhanPhong s(khach->api, phong103(), std::nullopt, false);
    QVERIFY(s.choDong());  // while loading
    awaitTask(s.taiTuyChon());
    // Takes the present field values as the starting point that choDong compares with. Restoring a
    // field to that value allows closing again, so it is not a flag that stays set after typing.
    s.chupGoDau();
    QVERIFY(s.choDong());
    s.ghiChu = QStringLiteral("x");
    QVERIFY(!s.choDong());
    s.ghiChu.clear();
    QVERIFY(s.choDong());
    s.ten = QStringLiteral("An");
    // Slowed so that the form can be examined while the request is still out.
    dev->slow("/api/v1/hotel/checkin", 300, 1);
    auto job = s.guiNhan();
    QVERIFY(s.dangGui());
    // Puts the form back to its starting values, leaving the pending request as the only thing
    // that can hold it open.
    s.ten.clear();
    QVERIFY(!s.choDong());  // a request under way
    // Finishes the request while the form it works on still exists.
    awaitTask(std::move(job));
  }
};
VP_TEST(NhanPhongTest)
#include "nhan_phong_test.moc"
