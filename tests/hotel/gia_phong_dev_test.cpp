// The demo hotel's prices on the development back end, as the chain's back end prices a stay:
// a daily stay counts nights by the check-in (14:00) and check-out (12:00) hours, so an early
// arrival is the early check-in surcharge and not a night more; a move prices the nights from
// the move on at the new room, the early surcharge staying at the room of arrival; a percentage
// discount follows its base; the bill tells the move's price before it is made.
#include <QTest>

#include "dev_server_test.h"
#include "api/pos_api.h"
#include "hotel/dat_phong_ban_ghi.h"
#include "hotel/so_do_phong.h"
#include "print/in_lai_hoa_don.h"
#include "services/ty_gia.h"
#include "test_registry.h"

namespace {

using J = DevServerFixture::Json;

// The free room of that id in a folio answer.
J phongTrong(const J& f, qint64 id) {
  for (const J& r : f["free_rooms"])
    if (r["id"] == id) return r;
  return J();
}

}  // namespace

class GiaPhongDevTest : public DevServerTest {
  Q_OBJECT

  void gio(const char* t) { dev->control("/__dev/hotel-time", J{{"now", t}}); }
  J folio(qint64 stay) { return awaitTask(khach->api.layPhong({"stays", QString::number(stay)})); }

 private slots:
  void init() {
    DevServerTest::init();
    khach->vaoKhachSan();
  }

  // The check-in quote of room 103 (Standard: 500,000 a day, 120,000 an hour) or 303 (Suite:
  // 1,500,000 a day, 300,000 an hour) with the hotel's 30 % early rule; then the same stay
  // checked in, at its check-out time: its bill is what the quote said.
  void dailyQuote_data() {
    QTest::addColumn<QString>("phong");
    QTest::addColumn<QString>("tu");
    QTest::addColumn<QString>("ra");
    QTest::addColumn<double>("tong");
    QTest::addColumn<bool>("som");
    QTest::addColumn<QStringList>("dong");  // the room lines' descriptions
    QTest::addColumn<QString>("doi");       // the kind it is priced as, when another
    QTest::newRow("08:09 to 12:00 the next day: one night, early")
        << "3" << "2026-12-24 08:09:00" << "2026-12-25 12:00" << 650000.0 << true << QStringList{"Daily · Standard"} << "";
    QTest::newRow("15:00 to 12:00 the next day: one night")
        << "3" << "2026-12-24 15:00:00" << "2026-12-25 12:00" << 500000.0 << false << QStringList{"Daily · Standard"} << "";
    QTest::newRow("08:09 to 13:00 the next day: a night and the late check-out's, early")
        << "3" << "2026-12-24 08:09:00" << "2026-12-25 13:00" << 1150000.0 << true
        << QStringList{"Daily · Standard", "Late check-out · Standard"} << "";
    QTest::newRow("23:30 to 12:00 two days later: two nights")
        << "3" << "2026-12-24 23:30:00" << "2026-12-26 12:00" << 1000000.0 << false << QStringList{"Daily · Standard"} << "";
    QTest::newRow("day use 08:28 to 12:00 in the Suite: four hours, not early")
        << "19" << "2026-12-24 08:28:00" << "2026-12-24 12:00" << 1200000.0 << false << QStringList{"Hourly · Suite"} << "Hourly";
    QTest::newRow("day use 08:28 to 18:00: at most a day")
        << "3" << "2026-12-24 08:28:00" << "2026-12-24 18:00" << 500000.0 << false << QStringList{"Day use · Standard"} << "Hourly";
  }
  void dailyQuote() {
    QFETCH(QString, phong);
    QFETCH(QString, tu);
    QFETCH(QString, ra);
    QFETCH(double, tong);
    QFETCH(bool, som);
    QFETCH(QStringList, dong);
    QFETCH(QString, doi);
    gio(tu.toUtf8().constData());
    const J q = awaitTask(khach->api.layPhong({"quote"}, {{"room_id", phong}, {"kind", "ngay"}, {"rate_plan_id", phong == "3" ? "11" : "31"},
                                                          {"people", "1"}, {"early_kind", "pt"}, {"early_value", "30"}, {"out", ra}}));
    QCOMPARE(q["total"].get<double>(), tong);
    QCOMPARE(q["early"]["applies"], J(som));
    QStringList mota;
    double phongTien = 0;
    for (const J& l : q["lines"])
      if (l["desc"] != "Early check-in") {
        mota << QString::fromStdString(l["desc"].get<std::string>());
        phongTien += l["amount"].get<double>();
      }
    QCOMPARE(mota, dong);
    QCOMPARE(phongTien, tong - (som ? (phong == "3" ? 150000 : 450000) : 0));
    QCOMPARE(q["switched"], J(!doi.isEmpty()));
    if (!doi.isEmpty()) QCOMPARE(q["kind_label"], J(doi.toStdString()));
    // Checked in as quoted, its bill at the check-out time is the quote.
    const J in = awaitTask(khach->api.guiPhong(
        {"checkin"}, J{{"req_id", "q-" + tu.toStdString()}, {"room_id", phong.toLongLong()}, {"kind", "ngay"},
                       {"rate_plan_id", phong == "3" ? 11 : 31}, {"people", 1}, {"early_kind", "pt"}, {"early_value", som ? 30 : 0},
                       {"out", ra.toStdString()}, {"guests", J::array({{{"name", "Quoted Guest"}}})}}));
    gio((ra + ":00").toUtf8().constData());
    const J f = folio(in["stay_id"].get<qint64>());
    QCOMPARE(f["total"].get<double>(), tong);
    QCOMPARE(f.value("switched_to", J()), doi.isEmpty() ? J() : J(doi.toStdString()));
  }

  // A booking quoted one night at 800,000 from 14:00 to 14:00 the next day (the price fixed at
  // booking): checked in, it costs that when the guest leaves at the booked time, after the
  // hotel's check-out hour; later than that is a late check-out, a line of its own.
  void bookedDepartureHour() {
    gio("2026-12-24 14:00:00");
    const J bk = awaitTask(khach->api.guiPhong(
        {"bookings"}, J{{"req_id", "bk-1"}, {"kind", "ngay"}, {"arrival", "2026-12-24 14:00:00"}, {"departure", "2026-12-25 14:00:00"},
                        {"guest", "Late Leaver"}, {"rooms", J::array({{{"room_type_id", 2}, {"room_id", nullptr}, {"rate_plan_id", nullptr}, {"people", 2}}})},
                        {"deposit", 0}, {"deposit_method", "cash"}, {"group_discount", ""}}));
    const J don = awaitTask(khach->api.layPhong({"bookings", QString::number(bk["booking_id"].get<qint64>())}));
    QCOMPARE(don["booking"]["nights"], J(1));
    QCOMPARE(don["estimate_total"].get<double>(), 800000.0);
    const qint64 line = don["lines"][0]["id"].get<qint64>();
    const J q = awaitTask(khach->api.layPhong({"quote"}, {{"room_id", "7"}, {"kind", "ngay"}, {"rate_plan_id", "21"}, {"people", "2"},
                                                          {"early_kind", "tien"}, {"early_value", "0"},
                                                          {"out", "2026-12-25 14:00"}, {"line_id", QString::number(line)}}));
    QCOMPARE(q["total"].get<double>(), 800000.0);
    const J in = awaitTask(khach->api.guiPhong(
        {"checkin"}, J{{"req_id", "bk-in"}, {"room_id", 7}, {"kind", "ngay"}, {"rate_plan_id", 21}, {"people", 2}, {"out", "2026-12-25 14:00"},
                       {"line_id", line}, {"guests", J::array({{{"name", "Late Leaver"}}})}}));
    const qint64 stay = in["stay_id"].get<qint64>();
    gio("2026-12-25 14:00:00");
    QCOMPARE(folio(stay)["total"].get<double>(), 800000.0);
    gio("2026-12-25 15:30:00");
    const J f = folio(stay);
    QCOMPARE(f["total"].get<double>(), 1600000.0);
    QCOMPARE(f["room_lines"].back()["desc"], J("Late check-out · Deluxe"));
  }

  // A booked line checked in to a room of another type is priced at the cheaper of the two and
  // says so, in the quote and on the bill: a Deluxe booking in a Suite at the booked Deluxe
  // rate, in a Standard room at the Standard rate.
  void bookedTypeInAnotherRoom_data() {
    QTest::addColumn<qint64>("room");
    QTest::addColumn<double>("tong");
    QTest::addColumn<QString>("loai");
    QTest::newRow("a Suite for a Deluxe booking") << qint64(19) << 800000.0 << "Deluxe";
    QTest::newRow("a Standard room for a Deluxe booking") << qint64(3) << 500000.0 << "Standard";
  }
  void bookedTypeInAnotherRoom() {
    QFETCH(qint64, room);
    QFETCH(double, tong);
    QFETCH(QString, loai);
    gio("2026-12-24 15:00:00");
    // The demo booking BK-0012: one Deluxe room, no room given yet, today to tomorrow.
    const J q = awaitTask(khach->api.layPhong({"quote"}, {{"room_id", QString::number(room)}, {"kind", "ngay"}, {"rate_plan_id", "21"},
                                                          {"people", "1"}, {"early_kind", "tien"}, {"early_value", "0"},
                                                          {"out", "2026-12-25 12:00"}, {"line_id", "72"}}));
    QCOMPARE(q["total"].get<double>(), tong);
    QCOMPARE(q["switched"], J(true));
    QCOMPARE(q["kind_label"], J(loai.toStdString()));
    const J in = awaitTask(khach->api.guiPhong(
        {"checkin"}, J{{"req_id", "t-" + std::to_string(room)}, {"room_id", room}, {"kind", "ngay"}, {"rate_plan_id", 21}, {"people", 1},
                       {"out", "2026-12-25 12:00"}, {"line_id", 72}, {"guests", J::array({{{"name", "Bui Quang Khai"}}})}}));
    gio("2026-12-25 11:00:00");
    const J f = folio(in["stay_id"].get<qint64>());
    QCOMPARE(f["total"].get<double>(), tong);
    QCOMPARE(f["switched_to"], J(loai.toStdString()));
    QVERIFY(f["switch_reason"].is_string());
    const Folio doc = Folio::tuJson(f);
    QCOMPARE(doc.doiSang, std::optional<QString>(loai));
  }

  // Checked in early at 08:09 with the 30 % surcharge and a 10 % room discount, moved from
  // Standard 103 to Deluxe 107 the next morning: the first night stays at 500,000, the second
  // is 800,000, the surcharge stays 150,000, the discount is 10 % of the room charge; the bill
  // told the price of the move before it was made.
  void moveRepricesFromTheMoveOn() {
    gio("2026-12-24 08:09:00");
    const J in = awaitTask(khach->api.guiPhong(
        {"checkin"}, J{{"req_id", "gia-1"}, {"room_id", 3}, {"kind", "ngay"}, {"rate_plan_id", 11}, {"people", 1}, {"early_kind", "pt"},
                       {"early_value", 30}, {"out", "2026-12-26 12:00"}, {"guests", J::array({{{"name", "Early Guest"}}})}}));
    const qint64 stay = in["stay_id"].get<qint64>();
    J f = folio(stay);
    QCOMPARE(f["room_total"].get<double>(), 650000.0);
    awaitTask(khach->api.guiPhong({"stays", QString::number(stay), "charge"},
                                  J{{"req_id", "gia-2"}, {"type", "giam_gia_phong"}, {"desc", "Regular (10%)"}, {"qty", 1}, {"price", 65000}}));
    gio("2026-12-25 10:00:00");
    f = folio(stay);
    QCOMPARE(f["total"].get<double>(), 585000.0);
    // To the planned check-out: two Standard nights as it stands, one of each if moved now.
    QCOMPARE(f["due_total"].get<double>(), 1035000.0);
    QCOMPARE(phongTrong(f, 7)["move_total"].get<double>(), 1305000.0);
    awaitTask(khach->api.guiPhong({"stays", QString::number(stay), "move"}, J{{"req_id", "gia-3"}, {"room_id", 7}, {"reason", ""}}));
    gio("2026-12-26 11:00:00");
    f = folio(stay);
    QCOMPARE(f["room_lines"].size(), size_t(3));
    QCOMPARE(f["room_lines"][0]["desc"], J("Daily · Standard"));
    QCOMPARE(f["room_lines"][0]["qty"].get<double>(), 1.0);
    QCOMPARE(f["room_lines"][1]["desc"], J("Daily · Deluxe"));
    QCOMPARE(f["room_lines"][1]["amount"].get<double>(), 800000.0);
    QCOMPARE(f["room_lines"][2]["amount"].get<double>(), 150000.0);
    QCOMPARE(f["early"]["daily_rate"].get<double>(), 500000.0);
    QCOMPARE(f["charges"][0]["amount"].get<double>(), -145000.0);
    QCOMPARE(f["total"].get<double>(), 1305000.0);
    // The folio reads it: the rooms it can move to carry their price.
    const Folio doc = Folio::tuJson(f);
    QVERIFY(doc.tongKhiTra);
    QVERIFY(!doc.phongTrong.isEmpty() && doc.phongTrong.first().tongSauDoi);
  }

  // The group discount of a stay checked in from a group booking can be voided like any
  // discount line: it leaves the bill, once.
  void groupDiscountLineVoided() {
    gio("2026-12-24 15:00:00");
    // The demo group BK-0013 (10 % off the room charge), its three rooms checked in together.
    awaitTask(khach->api.guiPhong({"bookings", "13", "checkin-group"},
                                  J{{"req_id", "grp-1"},
                                    {"rooms", J::array({{{"line_id", 81}, {"room_id", 10}}, {{"line_id", 82}, {"room_id", 5}},
                                                        {{"line_id", 83}, {"room_id", 8}}})}}));
    qint64 stay = 0;
    const J board = awaitTask(khach->api.layPhong({"board"}));
    for (const J& r : board["rooms"])
      if (r["id"] == 10) stay = r["stay"]["id"].get<qint64>();
    J f = folio(stay);
    J nhom;
    for (const J& c : f["charges"])
      if (c["type_label"] == "Group discount") nhom = c;
    QVERIFY(nhom.is_object());
    const double truoc = f["total"].get<double>();
    const std::string path = std::to_string(nhom["id"].get<qint64>());
    awaitTask(khach->api.guiPhong({"charges", QString::fromStdString(path), "void"}, J{{"req_id", "v-1"}, {"reason", "Not a group rate"}}));
    f = folio(stay);
    for (const J& c : f["charges"]) QVERIFY(c["type_label"] != "Group discount");
    QCOMPARE(f["total"].get<double>(), truoc - nhom["amount"].get<double>());
    try {
      awaitTask(khach->api.guiPhong({"charges", QString::fromStdString(path), "void"}, J{{"req_id", "v-2"}, {"reason", "Again"}}));
      QFAIL("voided twice");
    } catch (const ApiException& e) {
      QCOMPARE(e.status(), std::optional<int>(404));
      QVERIFY(e.traLoi->body.contains("No such charge line."));
    }
  }

  // A cancelled booking's deposit kept as a fee is invoiced: an invoice of the fee, paid by the
  // deposit, found with the others and printed with what paid it; the booking names it.
  void keptFeeIsInvoiced() {
    gio("2026-12-24 10:00:00");
    const J kq = awaitTask(khach->api.guiPhong({"bookings", "11", "close"}, J{{"req_id", "c-1"}, {"status", "huy"}, {"reason", "Plans changed"}, {"deposit", "giu"}}));
    QVERIFY(kq["invoice_no"].is_string());
    const QString so = QString::fromStdString(kq["invoice_no"].get<std::string>());
    const J rows = awaitTask(khach->api.timHoaDon(QString(), QString(), so));
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows[0]["total"].get<double>(), 200000.0);
    const J d = awaitTask(khach->api.chiTietHoaDon(QString::number(rows[0]["id"].get<qint64>())));
    QCOMPARE(d["invoice"]["final_total"].get<double>(), 200000.0);
    QCOMPARE(d["lines"][0]["name"], J("Booking fee BK-0011 (deposit kept)"));
    QCOMPARE(d["payments"], J::parse(R"([{"method":"Cash","amount":200000}])"));
    const in_lai_hoa_don::BillInLai b = in_lai_hoa_don::billInLai(d, CaiDatQuan());
    QCOMPARE(b.values.gia("pay_amount"), "200000.00 " + TyGia::goc);
    QVERIFY(b.dongThem.contains("Cash: 200,000.00"));
    const ChiTietDon don = ChiTietDon::tuJson(awaitTask(khach->api.layPhong({"bookings", "11"})));
    QCOMPARE(don.dsCoc.size(), 1);
    QVERIFY(don.dsCoc[0].phi);
    QCOMPARE(don.dsCoc[0].hoaDon, so);
  }
};
VP_TEST(GiaPhongDevTest)

#include "gia_phong_dev_test.moc"
