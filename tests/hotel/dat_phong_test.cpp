/*
 * Covers the reading of booking records from JSON and the states behind the booking list, the
 * booking detail and the new booking form. Most tests on the states follow one path: arm the
 * development server for a path (a canned, slow, hanging or cut answer), run a state's task, then
 * compare the state with the requests the server recorded. Faults are armed with a count, so later
 * requests get the real answer. A task that is started without being awaited runs alongside the
 * test and must be awaited before the state goes out of scope.
 */
#include <QTest>
#include <QUrlQuery>

#include "cho_thu.h"
#include "dev_server_test.h"
#include "hotel/dat_phong.h"
#include "test_registry.h"

namespace {

using J = DevServerFixture::Json;

// Percent escapes are decoded, so the value compares as typed. A missing key gives an empty
// string, the same as an empty value.
QString truong(const J& req, const char* key) {
  return QUrlQuery(QString::fromStdString(req["query"].get<std::string>())).queryItemValue(key, QUrl::FullyDecoded);
}

// The envelope of a successful answer, for canned replies; without it the payload would not sit
// under "data".
J goi(const J& data) { return J{{"success", true}, {"data", data}}; }

// Listing and creating share this path, so tests that count created bookings ask for the POST
// requests alone.
const std::string kDs = "/api/v1/hotel/bookings";
const std::string kDon13 = "/api/v1/hotel/bookings/13";

}  // namespace

// The booking records read leniently; only a list key holding something else fails.
class DatPhongBanGhiTest : public QObject {
  Q_OBJECT
 private slots:
  // Each value here is missing, of the wrong type or unreadable, and still gives a usable record.
  // Missing adults read as 1 and missing children as 0.
  void lenientFields() {
    const ChiTietDon d = ChiTietDon::tuJson(J{{"booking", {{"nights", "abc"}}},
                                              {"lines", {{{"id", 4}, {"choices", {{{"id", 1}}, {{"id", 2}, {"clean", false}}, {{"id", 3}, {"clean", "false"}}}}}}},
                                              {"deposits", {{{"void", true}, {"amount", "12.5"}}}},
                                              {"methods", J::array()}});
    QCOMPARE(d.nguoiLon, 1);
    QCOMPARE(d.treEm, 0);
    // Unreadable nights become 0, while a missing key leaves the value unset, as the empty object
    // below shows.
    QCOMPARE(d.soDem, std::optional<qint64>(0));
    QCOMPARE(d.dsDong[0].soNguoi, 1);
    const auto& c = d.dsDong[0].dsChon;
    // A choice that says nothing about its type or cleaning counts as the same type and clean.
    QVERIFY(c[0].cungHang && c[0].sach);
    QVERIFY(!c[1].sach);
    QVERIFY(c[2].sach);  // only the JSON false counts
    QVERIFY(d.dsCoc[0].huy && !d.dsCoc[0].daChuyen);
    QCOMPARE(d.dsCoc[0].tien, 12.5);
    // An empty list of methods is replaced by four built-in ones. The form's "kinds" below gets no
    // such default and stays empty.
    QCOMPARE(d.dsPhuongThuc.size(), 4);
    QVERIFY(!ChiTietDon::tuJson(J::object()).soDem);

    const FormDat f = FormDat::tuJson(J{{"kinds", J::array()}, {"plans", {{{"id", 1}, {"default", "true"}}}}});
    QVERIFY(f.dsKieu.isEmpty());
    // The text "true" is not the JSON true, so the plan is not the default one.
    QVERIFY(!f.dsGoi[0].macDinh);

    const BaoGiaDat b = BaoGiaDat::tuJson(J{{"ok", true}, {"availability", {{{"type", "Suite"}, {"short", {3, 4}}}}}, {"errors", {"x", 5}}});
    QVERIFY(!b.dsCon[0].itNhat);
    // Numbers inside a text list are turned into text, not refused.
    QCOMPARE(b.dsCon[0].thieu, (QStringList{"3", "4"}));
    QCOMPARE(b.dsLoi, (QStringList{"x", "5"}));
  }

  // A row holds the wrong kind of value under one key, at the top or nested. An empty object in
  // place of a list fails too.
  void wrongContainersFail_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("json");
    QTest::newRow("booking not an object") << "detail" << R"({"booking": 3})";
    QTest::newRow("lines not a list") << "detail" << R"({"lines": {}})";
    QTest::newRow("choices not a list") << "detail" << R"({"lines": [{"choices": "x"}]})";
    QTest::newRow("rooms not a list") << "form" << R"({"rooms": 1})";
    QTest::newRow("errors not a list") << "quote" << R"({"errors": "bad"})";
    QTest::newRow("short not a list") << "quote" << R"({"availability": [{"short": 2}]})";
  }
  void wrongContainersFail() {
    QFETCH(QString, kind);
    QFETCH(QString, json);
    const J v = J::parse(json.toStdString());
    if (kind == "detail") QVERIFY_THROWS_EXCEPTION(LoiDinhDang, ChiTietDon::tuJson(v));
    else if (kind == "form") QVERIFY_THROWS_EXCEPTION(LoiDinhDang, FormDat::tuJson(v));
    else QVERIFY_THROWS_EXCEPTION(LoiDinhDang, BaoGiaDat::tuJson(v));
  }

  void rowTexts() {
    DonDat d;
    d.soPhong = 3;
    d.chuaXep = 1;
    QCOMPARE(dat_phong::chuPhong(d), QStringLiteral("3 rooms · 1 unassigned"));
    d.chuaXep = 0;
    QCOMPARE(dat_phong::chuPhong(d), QStringLiteral("3 rooms"));
    // The sign is the minus character U+2212, not a hyphen. The escape takes exactly four hex
    // digits, so the "10" after it stays text.
    QCOMPARE(dat_phong::chuGiam(10.0), QStringLiteral("\u221210%"));
    QCOMPARE(dat_phong::chuGiam(7.5), QStringLiteral("\u22127.5%"));
    QCOMPARE(dat_phong::chuGiam(std::nullopt), QString());
    d.tre = true;
    QCOMPARE(dat_phong::chuCanhBao(d), QStringLiteral("Due to arrive"));
    // Both flags are set now, so this shows that an expired hold wins over a late arrival.
    d.hetGiu = true;
    QCOMPARE(dat_phong::chuCanhBao(d), QStringLiteral("Hold expired"));
    QCOMPARE(dat_phong::ngayGui(QDateTime(QDate(2025, 3, 5), QTime(14, 7, 9))), QStringLiteral("2025-03-05 14:07:09"));
  }

  // Counts read "1 room", "1 night", "1 adult" for one, the plural otherwise.
  void countsOfOne_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("rooms");
    QTest::addColumn<QString>("nights");
    QTest::addColumn<QString>("people");
    QTest::newRow("one") << 1 << "1 room" << "1 night" << "1 adult, 1 child";
    QTest::newRow("two") << 2 << "2 rooms" << "2 nights" << "2 adults, 2 children";
    QTest::newRow("none") << 0 << "0 rooms" << "0 nights" << "0 adults, 0 children";
  }
  // One `n` feeds the rooms, nights, adults and children. QTEST compares with the named column of
  // the current row.
  void countsOfOne() {
    QFETCH(int, n);
    DonDat d;
    d.soPhong = n;
    QTEST(dat_phong::chuPhong(d), "rooms");
    QTEST(dat_phong::soDem(n), "nights");
    QTEST(dat_phong::soNguoi(n, n), "people");
  }
};
VP_TEST(DatPhongBanGhiTest)

class DanhSachDonTest : public DevServerTest {
  Q_OBJECT
 private slots:
  void init() {
    DevServerTest::init();
    khach->vaoKhachSan();
  }

  void loadsTheFilterAndShowsRows() {
    HopDanhSachDonState s(khach->api, "today");
    awaitTask(s.tai());
    QVERIFY(!s.dangTai());
    QVERIFY(!s.loi());
    QStringList ma;
    for (const DonDat& d : s.ds()) ma << d.ma;
    QVERIFY(ma.contains("BK-0013"));
    QVERIFY(!ma.contains("BK-0016"));  // arrives in ten days
    // The search key is sent even when it is empty, and the order of the two keys is pinned.
    const J r = dev->requestsTo(kDs).last();
    QCOMPARE(QString::fromStdString(r["query"].get<std::string>()), QStringLiteral("loc=today&q="));
    for (const DonDat& d : s.ds())
      if (d.ma == "BK-0013") {
        QCOMPARE(d.soPhong, 3);
        QCOMPARE(d.chuaXep, 2);
        QCOMPARE(d.giamDoan, std::optional<double>(10));
      }
  }

  // Nothing is loaded first, so the single request counted at the end can only come from the
  // typing.
  void searchIsDebouncedAndTrimmed() {
    HopDanhSachDonState s(khach->api, "all");
    // Each keystroke restarts this wait: three calls in a row send one request, with the last text
    // trimmed.
    s.treTimMs = 40;
    s.doiTim(" a");
    s.doiTim(" ab ");
    s.doiTim(" bk-0015 ");
    QVERIFY(QTest::qWaitFor([&] { return !dev->requestsTo(kDs).isEmpty() && !s.dangTai(); }, 3000));
    QTRY_VERIFY(!henDangCho(s) && !s.dangTai());  // no search still due, none on its way
    const QList<J> r = dev->requestsTo(kDs);
    QCOMPARE(r.size(), 1);
    QCOMPARE(truong(r[0], "q"), QStringLiteral("bk-0015"));
    QCOMPARE(s.ds().size(), 1);
    QVERIFY(s.ds()[0].hetGiu);
  }

  // Two loads overlap: the slowed "all" load starts first and answers last.
  void olderAnswerIsIgnored() {
    HopDanhSachDonState s(khach->api, "all");
    dev->slow(kDs, 300, 1);
    auto cu = s.tai();
    // The second load may start only once the server has the first; otherwise the delay could fall
    // on the wrong request.
    QVERIFY(QTest::qWaitFor([&] { return dev->requestsTo(kDs).size() == 1; }, 3000));
    s.chonLoc("today");
    QVERIFY(QTest::qWaitFor([&] { return !s.dangTai(); }, 3000));
    const auto soMoi = s.ds().size();
    awaitTask(std::move(cu));
    QCOMPARE(s.ds().size(), soMoi);  // the "all" answer came last and was dropped
    QVERIFY(!s.dangTai());
    // Counts the dropped load too.
    QCOMPARE(s.lanTai(), 2);
  }

  void failureKeepsRowsAndShowsTheMessage() {
    HopDanhSachDonState s(khach->api, "all");
    awaitTask(s.tai());
    const auto n = s.ds().size();
    QVERIFY(n > 0);
    // The status is 200, but "bookings" is not a list: this counts as a failed load, and the old
    // rows stay beside the error.
    dev->reply(kDs, 200, goi({{"bookings", "x"}}), 1);
    awaitTask(s.tai());
    QVERIFY(s.loi());
    QCOMPARE(s.ds().size(), n);
    dev->reply(kDs, 200, goi(J::object()), 1);
    awaitTask(s.tai());
    QVERIFY(!s.loi());
    QVERIFY(s.ds().isEmpty());  // no "bookings": an empty list
  }
};
VP_TEST(DanhSachDonTest)

class ChiTietDonTest : public DevServerTest {
  Q_OBJECT
 private:
  QStringList baoDaHien;
  // The clerk's answer to the questions that follow.
  bool traLoi = true;
  // Questions and messages go into the same list, so its size counts both. The third text given to
  // a question is not recorded.
  HopChiTietDonState::Hop hop() {
    HopChiTietDonState::Hop h;
    h.bao = [this](QString t, QString m) -> QCoro::Task<> {
      baoDaHien << t + ": " + m;
      co_return;
    };
    h.hoi = [this](QString t, QString m, QString) -> QCoro::Task<bool> {
      baoDaHien << t + ": " + m;
      co_return traLoi;
    };
    return h;
  }

 private slots:
  void init() {
    DevServerTest::init();
    khach->vaoKhachSan();
    baoDaHien.clear();
    traLoi = true;
  }

  // The first load ticks each of the three lines, picks a room for those it can, and takes the
  // first line for the deposit.
  void loadFillsTheGroupChoices() {
    HopChiTietDonState s(khach->api, 13, hop());
    awaitTask(s.tai());
    QVERIFY(s.don());
    const auto& l = s.don()->dsDong;
    QCOMPARE(l.size(), 3);
    for (const DongDat& d : l) QVERIFY(s.daChon(d.id));
    QCOMPARE(s.phongNhan(81), l[0].phongId);     // assigned, no suggestion
    QCOMPARE(s.phongNhan(82), l[1].phongGoiY);   // the suggestion
    QVERIFY(s.phongNhan(82));
    QCOMPARE(s.dongCoc(), std::optional<qint64>(81));
    QCOMPARE(s.nhanTamTinh(), QStringLiteral("Estimated (after 10% group discount)"));
    // tamGiam is negative, so adding it lowers the estimate.
    QCOMPARE(s.tienTamTinh(), s.don()->tamTinh + s.don()->tamGiam);
    QVERIFY(s.don()->tamGiam < 0);
  }

  // Changing rooms follows the active flag alone and confirming the held status alone. Editing
  // needs either of them, so a closed booking that is still held can be edited and confirmed.
  void buttonsFollowTheBookingState_data() {
    QTest::addColumn<bool>("active");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("rooms");
    QTest::addColumn<bool>("edit");
    QTest::addColumn<bool>("confirm");
    QTest::newRow("active held") << true << "tam_giu" << true << true << true;
    QTest::newRow("active confirmed") << true << "xac_nhan" << true << true << false;
    QTest::newRow("closed held") << false << "tam_giu" << false << true << true;
    QTest::newRow("closed other") << false << "huy" << false << false << false;
  }
  void buttonsFollowTheBookingState() {
    QFETCH(bool, active);
    QFETCH(QString, status);
    QFETCH(bool, rooms);
    QFETCH(bool, edit);
    QFETCH(bool, confirm);
    dev->reply(kDon13, 200, goi({{"booking", {{"active", active}, {"status", status.toStdString()}}}}), 1);
    HopChiTietDonState s(khach->api, 13, hop());
    awaitTask(s.tai());
    QCOMPARE(s.duocDoiPhong(), rooms);
    QCOMPARE(s.duocSua(), edit);
    QCOMPARE(s.duocXacNhan(), confirm);
  }

  // Room 9 is assigned but not among the choices, so it is put in after "Any room". With the two
  // choices that makes four items, and the assigned room can still be shown as selected.
  void roomItems() {
    const DongDat d = DongDat::tuJson(J{{"room_id", 9}, {"room", "201"}, {"suggested_room_id", 3}, {"type", "Standard"},
                                        {"choices", {{{"id", 3}, {"number", "103"}, {"type", "Standard"}},
                                                     {{"id", 7}, {"number", "107"}, {"type", "Deluxe"}, {"same_type", false}, {"clean", false}}}}});
    const auto a = HopChiTietDonState::dsPhong(d);
    QCOMPARE(a.size(), 4);
    QVERIFY(!a[0].first);
    QCOMPARE(a[0].second, QStringLiteral("Any room"));
    QCOMPARE(a[1], (std::pair<std::optional<qint64>, QString>(9, "201")));
    // The type is added only when it differs from the booked one, so 103 stays bare here.
    QCOMPARE(a[3].second, QStringLiteral("107 (Deluxe)"));
    const auto b = HopChiTietDonState::dsPhongNhan(d);
    QCOMPARE(b[0].second, QStringLiteral("—"));
    // The check-in list marks the suggested room with a star and names rooms that are not clean;
    // the assign list above leaves both out.
    QCOMPARE(b[2].second, QStringLiteral("103 ★"));
    QCOMPARE(b[3].second, QStringLiteral("107 (Deluxe) · Not clean"));
    QCOMPARE(HopChiTietDonState::soPhong(d, 9), QStringLiteral("201"));
    QCOMPARE(HopChiTietDonState::soPhong(d, 7), QStringLiteral("107"));
    // A room that is neither assigned nor among the choices is shown by its id, not as a blank.
    QCOMPARE(HopChiTietDonState::soPhong(d, 55), QStringLiteral("#55"));
    QCOMPARE(HopChiTietDonState::soPhong(d, std::nullopt), QStringLiteral("—"));
  }

  void anyRoomPostsNullAndReloads() {
    HopChiTietDonState s(khach->api, 13, hop());
    awaitTask(s.tai());
    const int truoc = s.lanTai();
    awaitTask(s.gan(s.don()->dsDong[0], std::nullopt));
    const J r = dev->requestsTo("/api/v1/hotel/booking-rooms/81/assign").last();
    // The key is sent with an explicit null, which takes the assigned room off the line.
    QVERIFY(r["body"]["room_id"].is_null());
    QCOMPARE(r["body"].begin().key(), std::string("req_id"));
    QVERIFY(s.daDoi());
    QCOMPARE(s.lanTai(), truoc + 1);
    QVERIFY(!s.don()->dsDong[0].phongId);
  }

  // The delayed first answer carries the code "OLD", so a late overwrite would show in the second
  // comparison.
  void olderLoadIsIgnored() {
    dev->fault({{"path", kDon13}, {"mode", "reply"}, {"status", 200}, {"delay_ms", 300}, {"times", 1},
                {"body", goi({{"booking", {{"code", "OLD"}}}})}});
    HopChiTietDonState s(khach->api, 13, hop());
    auto cu = s.tai();
    QVERIFY(QTest::qWaitFor([&] { return dev->requestsTo(kDon13).size() == 1; }, 3000));
    awaitTask(s.tai());
    QCOMPARE(s.don()->ma, QStringLiteral("BK-0013"));
    awaitTask(std::move(cu));
    QCOMPARE(s.don()->ma, QStringLiteral("BK-0013"));
    QVERIFY(!s.dangTai());
  }

  // A refusal still reloads the booking, hence two reads of it, but it does not count as a change.
  void failedWriteSaysNotSavedThenReloads() {
    HopChiTietDonState s(khach->api, 14, hop());
    awaitTask(s.tai());
    dev->reply("/api/v1/hotel/bookings/14/confirm", 409, J{{"success", false}, {"error", "X"}, {"message", "Rooms are gone."}}, 1);
    awaitTask(s.xacNhan());
    QCOMPARE(baoDaHien, QStringList{"Not saved: Rooms are gone."});
    QVERIFY(!s.daDoi());
    QVERIFY(!s.dangGhi());
    QCOMPARE(dev->requestsTo("/api/v1/hotel/bookings/14").size(), 2);
    // A refused write is not repeated with its id.
    awaitTask(s.xacNhan());
    const QList<J> r = dev->requestsTo("/api/v1/hotel/bookings/14/confirm");
    QVERIFY(r[0]["body"]["req_id"] != r[1]["body"]["req_id"]);
    QVERIFY(s.daDoi());
    QCOMPARE(s.don()->trangThai, QStringLiteral("xac_nhan"));
  }

  // A write that timed out may have reached the server, so closing has to report a possible change
  // even though no success was ever read.
  void closedDuringAWriteReportsAChange() {
    HopChiTietDonState s(khach->api, 14, hop());
    awaitTask(s.tai());
    const int han = khach->client.receiveTimeoutMs;
    khach->client.receiveTimeoutMs = 300;
    // Two hangs cover both tries that one xacNhan() makes, so the request of the next call is
    // answered.
    dev->hang("/api/v1/hotel/bookings/14/confirm", 2);
    awaitTask(s.xacNhan());  // timed out twice: it may have been done
    // The identical retry ends with its answer, however late, never with a time-out: the dialog
    // is closed before the loop runs again, so before that answer is read.
    khach->client.receiveTimeoutMs = han;
    // The task runs up to its first wait at once, so the writing flag is already up on the next
    // line.
    auto job = s.xacNhan();
    QVERIFY(s.dangGhi());
    QVERIFY(!s.choDong());
    QVERIFY(s.ketQuaDong());  // the opener reloads
    s.dong();
    const auto soTai = dev->requestsTo("/api/v1/hotel/bookings/14").size();
    // The task still uses `s`, so it has to end before `s` goes out of scope, even with the dialog
    // closed.
    awaitTask(std::move(job));
    QCOMPARE(dev->requestsTo("/api/v1/hotel/bookings/14").size(), soTai);  // no reload once closed
    const QList<J> r = dev->requestsTo("/api/v1/hotel/bookings/14/confirm");
    // Two tries that timed out and the clerk's own retry.
    QCOMPARE(r.size(), 3);
    QCOMPARE(r[0]["body"]["req_id"], r[1]["body"]["req_id"]);  // the repeat and the identical retry keep its id
    QCOMPARE(r[1]["body"]["req_id"], r[2]["body"]["req_id"]);
  }

  void groupCheckIn() {
    HopChiTietDonState s(khach->api, 13, hop());
    awaitTask(s.tai());
    s.chon(83, false);
    QCOMPARE(s.dongDaChon().size(), 2);
    s.chonPhong(82, std::nullopt);
    s.chonPhong(81, std::nullopt);
    awaitTask(s.nhanDoan());
    // The missing rooms are found before the question is asked, so this is the one message. It
    // names the type of each ticked line without a room, hence "Standard" twice.
    QCOMPARE(baoDaHien, QStringList{"Pick the rooms first: No room chosen for: Standard, Standard"});
    QVERIFY(dev->requestsTo("/api/v1/hotel/bookings/13/checkin-group").isEmpty());

    baoDaHien.clear();
    s.chonPhong(81, 10);
    s.chonPhong(82, 3);
    s.datTen(82, "  Mai Lan  ");
    s.datDongCoc(83);  // unticked, still sent
    awaitTask(s.nhanDoan());
    // The question and the result.
    QCOMPARE(baoDaHien.size(), 2);
    QVERIFY(baoDaHien[0].startsWith("Check in 2 rooms?: Rooms 202, 103."));
    QCOMPARE(baoDaHien[1], QStringLiteral("Checked in: 2 rooms checked in."));
    const J b = dev->requestsTo("/api/v1/hotel/bookings/13/checkin-group").last()["body"];
    QCOMPARE(b["rooms"], J::parse(R"([{"line_id":81,"room_id":10,"guest":""},{"line_id":82,"room_id":3,"guest":"Mai Lan"}])"));
    QCOMPARE(b["deposit_line_id"], J(83));
    QVERIFY(s.daDoi());
    QCOMPARE(s.don()->dsDong[0].trangThai, QStringLiteral("da_nhan"));
    QVERIFY(!s.don()->dsDong[0].maLuot.isEmpty());
    QCOMPARE(s.dongCoc(), std::optional<qint64>(83));  // still a waiting line

    // The board is read apart from the dialog, to show that the stays exist on the server and not
    // just in the dialog's state.
    const J board = awaitTask(khach->api.layPhong({"board"}));
    int coKhach = 0;
    for (const J& r : board["rooms"])
      if ((r["id"] == 10 || r["id"] == 3) && r["stay"].is_object()) ++coKhach;
    QCOMPARE(coKhach, 2);
  }

  // A group check-in whose answer is cut after its headers (the back end checked the three
  // rooms in) is asked again under its id before the clerk reads anything; with every answer
  // cut, "Not confirmed" (never "Not saved"), and the booking read again shows the rooms in.
  void groupCheckInWithACutAnswer_data() {
    QTest::addColumn<int>("cuts");
    QTest::newRow("one cut") << 1;
    QTest::newRow("every answer cut") << 2;
  }
  void groupCheckInWithACutAnswer() {
    QFETCH(int, cuts);
    HopChiTietDonState s(khach->api, 13, hop());
    awaitTask(s.tai());
    s.chonPhong(81, 10);
    s.chonPhong(82, 3);
    s.chonPhong(83, 7);
    const std::string url = "/api/v1/hotel/bookings/13/checkin-group";
    // The call sends at most twice. One cut leaves the second answer readable, while two cuts
    // leave none.
    dev->cut(url, 0, cuts);
    awaitTask(s.nhanDoan());
    QCOMPARE(baoDaHien.size(), 2);
    QCOMPARE(baoDaHien[1], cuts == 1 ? QStringLiteral("Checked in: 3 rooms checked in.")
                                     : ghi_phong::tieuDeChuaRo() + ": " + ghi_phong::chuChuaRo());
    QVERIFY(s.dongDaChon().isEmpty());
    for (const DongDat& l : s.don()->dsDong) QCOMPARE(l.trangThai, QStringLiteral("da_nhan"));
    const QList<J> sent = dev->postedTo(url);
    QCOMPARE(sent.size(), 2);
    // The whole recorded requests are equal, request id included, which is how the server can tell
    // a repeat from a second check-in.
    QCOMPARE(sent[0], sent[1]);
    const J board = awaitTask(khach->api.layPhong({"board"}));
    int coKhach = 0;
    for (const J& r : board["rooms"])
      if ((r["id"] == 10 || r["id"] == 3 || r["id"] == 7) && r["stay"].is_object()) ++coKhach;
    QCOMPARE(coKhach, 3);
    // Six rooms are in house before the test. Three more, and no others, show that the repeat
    // checked nothing in again.
    QCOMPARE(awaitTask(khach->api.layPhong({"in-house"}))["rooms"].size(), size_t(6 + 3));
  }

  // With no line ticked nhanDoan() ends before the question, so the two calls leave a single
  // entry.
  void declinedOrEmptySendsNothing() {
    HopChiTietDonState s(khach->api, 13, hop());
    awaitTask(s.tai());
    traLoi = false;
    awaitTask(s.nhanDoan());
    for (qint64 id : {81, 82, 83}) s.chon(id, false);
    awaitTask(s.nhanDoan());
    QCOMPARE(baoDaHien.size(), 1);  // only the question
    QVERIFY(dev->requestsTo("/api/v1/hotel/bookings/13/checkin-group").isEmpty());
  }
};
VP_TEST(ChiTietDonTest)

class TaoDonTest : public DevServerTest {
  Q_OBJECT
 private slots:
  void init() {
    DevServerTest::init();
    khach->vaoKhachSan();
  }

  void formGivesDefaultsAndAFirstQuote() {
    HopTaoDonState s(khach->api);
    awaitTask(s.napForm());
    QVERIFY(s.form());
    QCOMPARE(s.dsDong().size(), 1);
    QCOMPARE(s.dsDong()[0].hangId, std::optional<qint64>(1));
    QCOMPARE(s.dsDong()[0].soNguoi, 2);
    QCOMPARE(s.den().time(), QTime(14, 0));
    QVERIFY(s.uocTinh() && s.uocTinh()->hopLe);
    QCOMPARE(s.uocTinh()->soDem, std::optional<qint64>(1));
    // napForm() asks for this first quote itself; tests that count quotes include it.
    QCOMPARE(dev->requestsTo("/api/v1/hotel/bookings/quote").size(), 1);
    QCOMPARE(s.dsPhong(0).first().second, QStringLiteral("Any room"));
    QCOMPARE(s.dsGoi(0).size(), 3);
  }

  void formEdges_data() {
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("guests");
    QTest::newRow("capacity 0") << 0 << 1;
    QTest::newRow("capacity 30") << 30 << 20;
  }
  // The proposed number of guests follows the type's capacity but is held between 1 and 20, so 0
  // gives 1 and 30 gives 20.
  void formEdges() {
    QFETCH(int, capacity);
    QFETCH(int, guests);
    dev->reply("/api/v1/hotel/bookings/form", 200,
               goi({{"room_types", {{{"id", 5}, {"capacity", capacity}}}}, {"kinds", {{{"key", "gio"}}}}, {"arrival", "bad"}}), 1);
    HopTaoDonState s(khach->api);
    // Taken before the form arrives: the unreadable arrival "bad" has to leave this value in
    // place, with the departure a day after it.
    const QDateTime luc = s.den();
    awaitTask(s.napForm());
    QCOMPARE(s.dsDong()[0].soNguoi, guests);
    QCOMPARE(s.kieu(), QStringLiteral("gio"));
    QCOMPARE(s.den(), luc);
    QCOMPARE(s.di(), luc.addSecs(86400));
  }

  void exactBody() {
    HopTaoDonState s(khach->api);
    awaitTask(s.napForm());
    s.ten = "  Group A ";
    s.lon = "";
    // Not a whole number, so the body carries 0 children. The blank adults become 1.
    s.tre = "1.5";
    s.coc = " 12.345678 ";
    // The arrival goes first, since setting it can push the departure and would undo one already
    // picked.
    s.datDen(QDateTime(QDate(2030, 1, 2), QTime(14, 0)));
    s.datDi(QDateTime(QDate(2030, 1, 4), QTime(12, 0)));
    s.chonPhong(0, 3);
    s.themDong();
    const J b = *s.than();
    QCOMPARE(QString::fromStdString(b.dump()),
             QStringLiteral(R"({"kind":"ngay","arrival":"2030-01-02 14:00:00","departure":"2030-01-04 12:00:00","guest":"Group A",)"
                            R"("phone":"","email":"","nationality":"","adults":1,"children":0,"note":"","source":"truc_tiep",)"
                            R"("channel_code":"","hold":false,"rooms":[{"room_type_id":1,"room_id":3,"rate_plan_id":null,"people":2},)"
                            R"({"room_type_id":1,"room_id":null,"rate_plan_id":null,"people":2}],"deposit":12.3457,)"
                            R"("deposit_method":"cash","group_discount":""})"));
    s.coc = "";
    // A blank deposit is sent as the number 0.0, not as null, text or an integer.
    QVERIFY(s.than()->at("deposit").is_number_float());
    QCOMPARE(s.than()->at("deposit").get<double>(), 0.0);
  }

  void arrivalPastDeparturePushesIt() {
    HopTaoDonState s(khach->api);
    const QDateTime a(QDate(2030, 1, 2), QTime(14, 0));
    s.datDi(a.addDays(2));
    s.datDen(a.addDays(5));
    QCOMPARE(s.di(), a.addDays(6));
    s.datDi(a);  // a departure before the arrival stays as picked
    QCOMPARE(s.di(), a);
  }

  // The delayed quote carries a total of 1 as a marker, so it can be told from the real one if it
  // wins.
  void newestQuoteWins() {
    HopTaoDonState s(khach->api);
    awaitTask(s.napForm());
    dev->fault({{"path", "/api/v1/hotel/bookings/quote"}, {"mode", "reply"}, {"status", 200}, {"delay_ms", 300}, {"times", 1},
                {"body", goi({{"ok", true}, {"total", 1}})}});
    auto cu = s.baoGia();
    // The form's own quote is the first request, so the second is the delayed one.
    QVERIFY(QTest::qWaitFor([&] { return dev->requestsTo("/api/v1/hotel/bookings/quote").size() == 2; }, 3000));
    awaitTask(s.baoGia());
    const double moi = s.uocTinh()->tong;
    awaitTask(std::move(cu));
    QCOMPARE(s.uocTinh()->tong, moi);
    QVERIFY(moi != 1);
    const QList<J> q = dev->requestsTo("/api/v1/hotel/bookings/quote");
    QVERIFY(q[1]["body"]["req_id"] != q[2]["body"]["req_id"]);
  }

  // A comma is not read as a decimal point. The amount is refused before anything is sent, by
  // saving and by quoting alike; the quote then holds the error in place of a total.
  void unreadableDepositIsRefused() {
    HopTaoDonState s(khach->api);
    awaitTask(s.napForm());
    s.ten = "A";
    s.coc = "12,5";
    QVERIFY(!awaitTask(s.luu()));
    QCOMPARE(*s.loi(), HopTaoDonState::loiCoc());
    awaitTask(s.baoGia());
    QVERIFY(!s.uocTinh()->hopLe);
    QCOMPARE(s.uocTinh()->loi, HopTaoDonState::loiCoc());
    QVERIFY(dev->requestsTo(kDs, "POST").isEmpty());
    QCOMPARE(dev->requestsTo("/api/v1/hotel/bookings/quote").size(), 1);  // only the first
  }

  // The form is not loaded, so name and rooms are both missing; the name is reported first.
  void validationOrder() {
    HopTaoDonState s(khach->api);
    QVERIFY(!awaitTask(s.luu()));
    QCOMPARE(*s.loi(), HopTaoDonState::loiTen());
    s.ten = "A";
    QVERIFY(!awaitTask(s.luu()));
    QCOMPARE(*s.loi(), HopTaoDonState::loiPhong());
  }

  // Four requests come from three calls. The first call times out twice, and the second keeps its
  // id because the outcome is unknown. The 409 is a clear answer, so the third call starts with a
  // new id.
  void saveRetriesKeepTheIdOnlyAfterALostAnswer() {
    HopTaoDonState s(khach->api);
    awaitTask(s.napForm());
    s.ten = "Retry Group";
    khach->client.receiveTimeoutMs = 300;
    dev->hang(kDs, 2);
    QVERIFY(!awaitTask(s.luu()));
    QVERIFY(s.loi());
    QVERIFY(!s.dangLuu());
    dev->reply(kDs, 409, J{{"success", false}, {"error", "X"}, {"message", "Refused."}}, 1);
    QVERIFY(!awaitTask(s.luu()));
    QCOMPARE(*s.loi(), QStringLiteral("Refused."));
    s.ghiChu = "late arrival";
    const std::optional<qint64> id = awaitTask(s.luu());
    QVERIFY(id);
    const QList<J> r = dev->requestsTo(kDs, "POST");
    QCOMPARE(r.size(), 4);
    QCOMPARE(r[0]["body"]["req_id"], r[1]["body"]["req_id"]);
    QCOMPARE(r[1]["body"]["req_id"], r[2]["body"]["req_id"]);
    QVERIFY(r[2]["body"]["req_id"] != r[3]["body"]["req_id"]);
    // Reads the booking back by its new id, showing that the note typed after the refusal was the
    // one saved.
    HopChiTietDonState d(khach->api, *id);
    awaitTask(d.tai());
    QCOMPARE(d.don()->khach, QStringLiteral("Retry Group"));
    QCOMPARE(d.don()->ghiChu, QStringLiteral("late arrival"));
  }
};
VP_TEST(TaoDonTest)

#include "dat_phong_test.moc"
