/*
 * Drives the booking sub-dialog states with bookings built from JSON and a fixed clock, comparing
 * the body that ok() gives back or the message it leaves in loi(). A second class runs the booking
 * detail against the development server, with a hook standing in for the sub-dialog: a test puts a
 * body in `tra`, awaits conHop() or themPhong(), then compares the recorded request with the
 * reloaded booking. The detail has to be loaded with tai() first, since the tests read don() and
 * the edit state is built from it.
 */
#include <QTest>

#include "dev_server_test.h"
#include "hotel/dat_phong.h"
#include "hotel/dat_phong_sua.h"
#include "test_registry.h"

namespace {

using J = DevServerFixture::Json;

// The odd seconds matter: a fallback date is compared with this exact value, seconds included.
const QDateTime kNow(QDate(2030, 6, 10), QTime(9, 30, 15));

// `top` carries the keys that sit beside "booking", such as can_manage and held_deposit; a
// "booking" key inside it would be overwritten.
ChiTietDon don(const J& booking, const J& top = J::object()) {
  J o = top;
  o["booking"] = booking;
  return ChiTietDon::tuJson(o);
}

// A refusal becomes "none", so bodies and refusals fit one string column. The dump keeps insertion
// order, so the expected texts pin the order of the keys too.
QString dump(const std::optional<Json>& b) { return b ? QString::fromStdString(b->dump()) : QStringLiteral("none"); }

// Drops the second half of each pair, so the offers are compared by key and order, whatever their
// display text.
QList<QString> khoa(const QList<std::pair<QString, QString>>& ds) {
  QList<QString> out;
  for (const auto& p : ds) out << p.first;
  return out;
}

}  // namespace

// The sub-dialogs' input rules and bodies, and the date-time field's picking rules.
class DatPhongSuaTest : public QObject {
  Q_OBJECT
 private slots:
  void editOpensFromTheBooking_data() {
    QTest::addColumn<QString>("booking");
    QTest::addColumn<QString>("giam");
    QTest::addColumn<QDateTime>("den");
    QTest::addColumn<QDateTime>("di");
    const QDateTime a(QDate(2030, 7, 1), QTime(14, 0));
    QTest::newRow("no discount") << R"({"arrival":"2030-07-01 14:00:00","departure":"2030-07-03 12:00:00"})" << ""
                                 << a << QDateTime(QDate(2030, 7, 3), QTime(12, 0));
    // The missing departure falls back to a day after now, not after the arrival: an arrival on 1
    // July opens with a departure on 11 June. The discount 10.0 is shown without its decimals.
    QTest::newRow("whole discount") << R"({"group_discount":10.0,"arrival":"2030-07-01 14:00:00"})" << "10" << a
                                    << kNow.addSecs(86400);
    QTest::newRow("part discount, unreadable dates") << R"({"group_discount":12.5,"arrival":"soon","departure":5})"
                                                     << "12.5" << kNow << kNow.addSecs(86400);
  }
  void editOpensFromTheBooking() {
    QFETCH(QString, booking);
    QFETCH(QString, giam);
    QFETCH(QDateTime, den);
    QFETCH(QDateTime, di);
    const HopSuaDonState s(don(J::parse(booking.toStdString())), kNow);
    QCOMPARE(s.giam, giam);
    QCOMPARE(s.den(), den);
    QCOMPARE(s.di(), di);
  }

  // Blank counts do not fall back to the booking's 3 adults and 1 child: they are sent as 1 and 0.
  void editBody() {
    const J b{{"guest", "Sunrise"}, {"adults", 3}, {"children", 1}, {"arrival", "2030-07-01 14:00:00"},
              {"departure", "2030-07-03 12:00:00"}};
    HopSuaDonState nv(don(b), kNow);
    nv.ten = "  Sunrise Travel ";
    nv.lon = "";
    nv.tre = " ";
    nv.giam = "15";  // not a manager: never sent
    QCOMPARE(dump(nv.ok()), QStringLiteral(R"({"guest":"Sunrise Travel","phone":"","email":"","nationality":"","adults":1,)"
                                           R"("children":0,"note":"","arrival":"2030-07-01 14:00:00","departure":"2030-07-03 12:00:00"})"));
    // For a manager the discount key is present even when blank, and it travels as trimmed text
    // ("7.5"), not as a number.
    HopSuaDonState ql(don(b, {{"can_manage", true}}), kNow);
    QCOMPARE(ql.lon, QStringLiteral("3"));
    QCOMPARE(ql.ok()->at("group_discount"), J(""));
    ql.giam = " 7.5 ";
    QCOMPARE(ql.ok()->at("group_discount"), J("7.5"));
  }

  // The blank name and the equal times are wrong together at first, so the first message proves
  // that the name is checked before the dates.
  void editChecksNameThenDates() {
    HopSuaDonState s(don({{"guest", "   "}, {"arrival", "2030-07-01 14:00:00"}, {"departure", "2030-07-03 12:00:00"}}), kNow);
    const QDateTime a = s.den();
    s.datDi(a);  // equal times
    QVERIFY(!s.ok());
    QCOMPARE(*s.loi(), QStringLiteral("Enter the guest name."));
    s.ten = "A";
    QVERIFY(!s.ok());
    QCOMPARE(*s.loi(), QStringLiteral("Check-out must be after check-in."));
    s.datDi(a.addSecs(-3600));  // before the arrival: kept as picked
    QCOMPARE(s.di(), a.addSecs(-3600));
    QVERIFY(!s.ok());
    // The departure stands at an hour before `a`, so an arrival at day 5 passes it and moves it to
    // day 6. The next arrival, day 2, is before day 6 and moves nothing.
    s.datDen(a.addDays(5));  // past the departure: the departure follows a day later
    QCOMPARE(s.di(), a.addDays(6));
    QVERIFY(s.ok());
    s.datDen(a.addDays(2));  // still before the departure: it stays
    QCOMPARE(s.di(), a.addDays(6));
  }

  void closeOffersAndBody_data() {
    QTest::addColumn<bool>("vang");
    QTest::addColumn<bool>("quanLy");
    QTest::addColumn<double>("coc");
    QTest::addColumn<QStringList>("trangThai");
    QTest::addColumn<QStringList>("cocKhoa");
    QTest::newRow("plain") << false << false << 0.0 << QStringList{"huy"} << QStringList{"giu"};
    QTest::newRow("no-show, manager") << true << true << 500.0 << QStringList{"huy", "vang_mat"} << QStringList{"giu", "hoan"};
  }
  void closeOffersAndBody() {
    QFETCH(bool, vang);
    QFETCH(bool, quanLy);
    QFETCH(double, coc);
    QFETCH(QStringList, trangThai);
    QFETCH(QStringList, cocKhoa);
    // can_no_show is read from the booking itself, can_manage and held_deposit from the level
    // above it.
    HopHuyDonState s(don({{"can_no_show", vang}}, {{"can_manage", quanLy}, {"held_deposit", coc}}));
    QCOMPARE(khoa(s.dsTrangThai()), trangThai);
    QCOMPARE(khoa(s.dsCoc()), cocKhoa);
    QCOMPARE(s.coCoc(), coc > 0);
    s.lyDo = " \t ";
    QVERIFY(!s.ok());
    QCOMPARE(*s.loi(), QStringLiteral("Enter a reason."));
    s.lyDo = " Flight cancelled ";
    s.chonTrangThai(trangThai.last());
    // A held deposit has no preselected fate: ok() refuses until chonCoc() is called. With nothing
    // held, the body leaves the "deposit" key out.
    if (coc > 0) {
      QVERIFY(!s.ok());
      QCOMPARE(*s.loi(), QStringLiteral("Choose what to do with the deposit."));
      s.chonCoc("hoan");
      QCOMPARE(dump(s.ok()), QStringLiteral(R"({"status":"vang_mat","reason":"Flight cancelled","deposit":"hoan"})"));
    } else {
      QCOMPARE(dump(s.ok()), QStringLiteral(R"({"status":"huy","reason":"Flight cancelled"})"));
    }
  }

  void depositAmount_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("body");
    const QString loi = "none";
    QTest::newRow("empty") << "" << loi;
    QTest::newRow("zero") << "0" << loi;
    QTest::newRow("zero with decimals") << "0.00" << loi;
    QTest::newRow("lone point") << "." << loi;
    QTest::newRow("two points") << "1.2.3" << loi;
    // The amount is rounded to four decimals before it is compared with zero: 0.00004 becomes
    // 0.0000 and is refused, while 12.345678 becomes 12.3457.
    QTest::newRow("below a ten-thousandth") << "0.00004" << loi;
    QTest::newRow("decimal") << " 150.5 " << R"({"amount":150.5,"method":"card"})";
    QTest::newRow("rounded to four decimals") << "12.345678" << R"({"amount":12.3457,"method":"card"})";
  }
  void depositAmount() {
    QFETCH(QString, typed);
    QFETCH(QString, body);
    // No method is picked in this test, so the "card" in the bodies is the first of the list taken
    // by default.
    HopCocDatState s({{"card", "Card"}, {"cash", "Cash"}});
    QCOMPARE(s.cach(), QStringLiteral("card"));
    s.soTien = typed;
    QCOMPARE(dump(s.ok()), body);
    if (body == "none") QCOMPARE(*s.loi(), QStringLiteral("Amount must be greater than 0."));
  }

  void depositWithoutMethodsIsCash() {
    HopCocDatState s({});
    s.soTien = "20";
    QCOMPARE(dump(s.ok()), QStringLiteral(R"({"amount":20.0,"method":"cash"})"));
  }

  // Without room types there is nothing to add, so both duocThem() and ok() refuse. With them, the
  // first type is preselected.
  void addedRoom() {
    HopThemPhongDatState trong{FormDat{}};
    QVERIFY(!trong.duocThem());
    QVERIFY(!trong.ok());
    const FormDat f = FormDat::tuJson(J{{"room_types", {{{"id", 2}, {"name", "Deluxe"}}, {{"id", 3}, {"name", "Suite"}}}}});
    HopThemPhongDatState s(f);
    QCOMPARE(s.hang(), std::optional<qint64>(2));
    s.doiNguoi(-1);
    QCOMPARE(s.soNguoi(), 1);
    // The count is held between 1 and 20: 25 steps up from 1 would give 26 but stop at 20.
    for (int i = 0; i < 25; ++i) s.doiNguoi(1);
    QCOMPARE(s.soNguoi(), 20);
    s.chonHang(3);  // the guests stay
    QCOMPARE(dump(s.ok()), QStringLiteral(R"({"room_type_id":3,"people":20})"));
  }

  // The first day offered is the earlier of yesterday and the value's own day, so a value 40 days
  // old can still be shown. The last day is 730 days after today, whatever the value.
  void pickerDays_data() {
    QTest::addColumn<QDateTime>("luc");
    QTest::addColumn<QDate>("dau");
    QTest::newRow("value in the past") << kNow.addDays(-40) << kNow.date().addDays(-40);
    QTest::newRow("value later today") << kNow.addSecs(3600) << kNow.date().addDays(-1);
    QTest::newRow("value next month") << kNow.addDays(30) << kNow.date().addDays(-1);
  }
  void pickerDays() {
    QFETCH(QDateTime, luc);
    QFETCH(QDate, dau);
    const auto [a, b] = dat_phong::khoangNgay(luc, kNow);
    QCOMPARE(a, dau);
    QCOMPARE(b, kNow.date().addDays(730));
  }

  // Seconds are dropped from the picked time and from the old value alike: 9:05:59 gives 9:05, and
  // with no time picked 14:25:40 gives 14:25.
  void pickedDateAndTime() {
    const QDateTime luc(QDate(2030, 6, 10), QTime(14, 25, 40));
    QCOMPARE(dat_phong::ghepNgayGio(QDate(2030, 6, 12), QTime(9, 5, 59), luc), QDateTime(QDate(2030, 6, 12), QTime(9, 5)));
    QCOMPARE(dat_phong::ghepNgayGio(QDate(2030, 6, 12), std::nullopt, luc), QDateTime(QDate(2030, 6, 12), QTime(14, 25)));
  }
};
VP_TEST(DatPhongSuaTest)

// The detail posts what its sub-dialogs give back and reloads; the form data is fetched once.
class ChiTietDonConTest : public DevServerTest {
  Q_OBJECT
 private:
  // Messages shown, as "title: text", in order.
  QStringList baoDaHien;
  // The kinds of sub-dialog opened, in order, including those closed without a result.
  QStringList daMo;
  // What the next sub-dialog gives back; empty means it was closed without a result. It is not
  // used up, so two openings in a row return the same body.
  std::optional<Json> tra;
  // The hooks capture `this` and record into the test object. The question hook is left at its
  // default, so a test that leads to a question has to set it first.
  HopChiTietDonState::Hop hop() {
    HopChiTietDonState::Hop h;
    h.bao = [this](QString t, QString m) -> QCoro::Task<> {
      baoDaHien << t + ": " + m;
      co_return;
    };
    h.con = [this](QString loai) -> QCoro::Task<std::optional<Json>> {
      daMo << loai;
      std::optional<Json> b = tra;  // a copy: co_return moves from what it is given
      co_return b;
    };
    return h;
  }

 private slots:
  // Qt Test runs all the slots on one object, so what an earlier test recorded has to be cleared
  // here.
  void init() {
    DevServerTest::init();
    khach->vaoKhachSan();
    baoDaHien.clear();
    daMo.clear();
    tra.reset();
  }

  void bodiesGoToTheirPaths() {
    HopChiTietDonState s(khach->api, 11, hop());
    awaitTask(s.tai());
    QCOMPARE(s.don()->cocGiu, 200000.0);
    tra = J::parse(R"({"amount":150.5,"method":"card"})");
    // The kind is also the last part of the path: "deposit" posts to bookings/11/deposit.
    awaitTask(s.conHop("deposit"));
    const J coc = dev->requestsTo("/api/v1/hotel/bookings/11/deposit").last()["body"];
    // The request id is put ahead of the sub-dialog's own keys.
    QCOMPARE(coc.begin().key(), std::string("req_id"));
    QCOMPARE(coc["amount"], J(150.5));
    QCOMPARE(s.don()->cocGiu, 200150.5);  // reloaded
    QVERIFY(s.daDoi());

    tra = J::parse(R"({"status":"huy","reason":"Plans changed","deposit":"giu"})");
    awaitTask(s.conHop("close"));
    QCOMPARE(dev->requestsTo("/api/v1/hotel/bookings/11/close").last()["body"]["reason"], J("Plans changed"));
    QCOMPARE(s.don()->trangThai, QStringLiteral("huy"));
    QCOMPARE(s.don()->lyDoDong, QStringLiteral("Plans changed"));
    // Keeping the deposit ("giu") on closing leaves nothing held: the 200,150.5 drops to 0 and the
    // first deposit is marked `phi`.
    QCOMPARE(s.don()->cocGiu, 0.0);
    QVERIFY(s.don()->dsCoc[0].phi);
    QVERIFY(!s.duocSua());
    QCOMPARE(daMo, (QStringList{"deposit", "close"}));
    QVERIFY(baoDaHien.isEmpty());
  }

  void editIsSavedAndRefusalsSayNotSaved() {
    HopChiTietDonState s(khach->api, 16, hop());
    awaitTask(s.tai());
    HopSuaDonState sua(*s.don(), QDateTime::currentDateTime());
    sua.ten = "Lam Bao Ngoc and family";
    // A blank discount clears the one on the booking; it does not mean "leave as it is".
    sua.giam = "";
    tra = sua.ok();
    awaitTask(s.conHop("update"));
    QCOMPARE(s.don()->khach, QStringLiteral("Lam Bao Ngoc and family"));
    QVERIFY(!s.don()->giamDoan);
    sua.giam = "150";  // refused by the server
    tra = sua.ok();
    awaitTask(s.conHop("update"));
    QCOMPARE(baoDaHien.size(), 1);
    QVERIFY(baoDaHien[0].startsWith("Not saved: "));
    tra.reset();  // closed without a result
    // The sub-dialog still opens, but the count of update requests stays at the saved one and the
    // refused one.
    awaitTask(s.conHop("update"));
    QCOMPARE(dev->requestsTo("/api/v1/hotel/bookings/16/update").size(), 2);
  }

  void addedRoomFetchesTheFormOnce() {
    HopChiTietDonState s(khach->api, 16, hop());
    awaitTask(s.tai());
    // Armed for one request, so the next fetch gets the real form.
    dev->reply("/api/v1/hotel/bookings/form", 409, J{{"success", false}, {"error", "DOWN"}, {"message", "Down for a minute."}}, 1);
    awaitTask(s.themPhong());
    QCOMPARE(baoDaHien, QStringList{"Could not load the room types: Down for a minute."});
    // The sub-dialog needs the room types, so a failed fetch ends before it opens. The failure is
    // not remembered either, and the next call asks again.
    QVERIFY(daMo.isEmpty());
    const qsizetype dong = s.don()->dsDong.size();
    tra = J::parse(R"({"room_type_id":3,"people":4})");
    awaitTask(s.themPhong());
    // Uses the form fetched by the call before it and adds a second room from the same `tra`.
    awaitTask(s.themPhong());
    QCOMPARE(dev->requestsTo("/api/v1/hotel/bookings/form").size(), 2);  // the failed one and one more
    QCOMPARE(s.form()->dsHang.size(), 3);
    QCOMPARE(s.don()->dsDong.size(), dong + 2);
    QCOMPARE(s.don()->dsDong.last().hang, QStringLiteral("Suite"));
    QCOMPARE(s.don()->dsDong.last().soNguoi, 4);
  }
};
VP_TEST(ChiTietDonConTest)

#include "dat_phong_sua_test.moc"
