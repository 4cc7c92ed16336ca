// The development back end's demo hotel does with a booking what the chain's back end does: a
// booked arrival checked in from the board takes its booking line (the booking moves on, its
// deposit goes to the room bill, as the check-in dialog says), and a group booking's discount
// reaches every folio of the group and its group invoice.
#include <cmath>

#include <QTest>

#include "await_task.h"
#include "dev_server_test.h"
#include "test_registry.h"

namespace dat_phong_dev_thu {

using J = DevServerFixture::Json;

class DatPhongDevTest : public DevServerTest {
  Q_OBJECT

  J lay(QStringList path, PosApi::Query q = {}) { return awaitTask(khach->api.layPhong(std::move(path), std::move(q))); }
  J gui(QStringList path, J body) { return awaitTask(khach->api.guiPhong(std::move(path), std::move(body))); }
  static const J* dong(const J& booking, qint64 id) {
    for (const J& l : booking["lines"])
      if (l["id"] == J(id)) return &l;
    return nullptr;
  }
  // The stays of a booking on the board, by room.
  QList<qint64> luotCua(qint64 booking) {
    QList<qint64> out;
    const J board = lay({"board"});
    for (const J& r : board["rooms"])
      if (r["stay"].is_object() && r["stay"].value("booking_id", J()) == J(booking)) out << r["stay"]["id"].get<qint64>();
    return out;
  }
  J checkIn(qint64 room, qint64 line, const char* guest) {
    return gui({"checkin"}, J{{"req_id", "t-" + std::to_string(line)}, {"room_id", room}, {"kind", "ngay"}, {"rate_plan_id", 11},
                              {"people", 2}, {"early_kind", "tien"}, {"early_value", 0},
                              {"guests", J::array({{{"name", guest}, {"phone", ""}, {"nationality", "VN"}, {"doc_type", ""}, {"doc_no", ""}}})},
                              {"note", ""}, {"line_id", line}});
  }
  static double giam(const J& folio) {
    double g = 0;
    for (const J& c : folio["charges"])
      if (c.value("type", std::string()) == "giam_gia_phong") g += c["amount"].get<double>();
    return g;
  }

 private slots:
  void init() {
    DevServerTest::init();
    khach->vaoKhachSan();
  }

  // Do Thu Ha's booking (line 71, room 105, 200,000 deposit) checked in from the board.
  void bookedArrivalCheckedInFromTheBoard() {
    QCOMPARE(lay({"rooms", "5", "checkin"}, {{"line_id", "71"}})["booking"]["deposit"], J(200000.0));
    // A booking without a deposit offers none.
    QCOMPARE(lay({"rooms", "6", "checkin"}, {{"line_id", "72"}})["booking"]["deposit"], J(0.0));
    const qint64 stay = checkIn(5, 71, "Do Thu Ha")["stay_id"].get<qint64>();
    const J b = lay({"bookings", "11"});
    QCOMPARE(b["booking"]["status"], J("da_nhan"));
    QCOMPARE((*dong(b, 71))["status"], J("da_nhan"));
    QVERIFY(!(*dong(b, 71))["stay_code"].get<std::string>().empty());
    QCOMPARE(b["held_deposit"], J(0.0));
    QCOMPARE(b["deposits"][0]["moved"], J(true));
    const J f = lay({"stays", QString::number(stay)});
    QCOMPARE(f["paid"], J(200000.0));
    QCOMPARE(f["balance"].get<double>(), f["total"].get<double>() - 200000.0);
    // The board shows the booking's line gone from the arrivals.
    const J board = lay({"board"});
    QVERIFY(!board["arrivals"].empty());
    for (const J& a : board["arrivals"]) QVERIFY(a["line_id"] != J(71));
  }

  // The Sunrise Travel group (booking 13, 10 % off, 1,000,000 deposit): one room checked in
  // from the board, the other two as a group; every folio carries the discount and so does the
  // group invoice.
  void groupDiscountReachesFoliosAndTheGroupInvoice() {
    J b = lay({"bookings", "13"});
    const qint64 r82 = (*dong(b, 82))["suggested_room_id"].get<qint64>();
    const qint64 r83 = (*dong(b, 83))["suggested_room_id"].get<qint64>();
    // Line 81 (room 202) from the board: the booking's deposit moves to it.
    const qint64 s81 = checkIn(10, 81, "Sunrise Travel group")["stay_id"].get<qint64>();
    b = lay({"bookings", "13"});
    QCOMPARE(b["booking"]["status"], J("xac_nhan"));  // two rooms still wait
    QCOMPARE(b["held_deposit"], J(0.0));
    gui({"bookings", "13", "checkin-group"},
        J{{"req_id", "g-13"},
          {"rooms", J::array({{{"line_id", 82}, {"room_id", r82}, {"guest", ""}}, {{"line_id", 83}, {"room_id", r83}, {"guest", "Mai"}}})},
          {"deposit_line_id", 82}});
    QCOMPARE(lay({"bookings", "13"})["booking"]["status"], J("da_nhan"));
    const QList<qint64> luot = luotCua(13);
    QCOMPARE(luot.size(), 3);
    QVERIFY(luot.contains(s81));
    double tong = 0, conLai = 0, tienPhong = 0;
    for (qint64 id : luot) {
      const J f = lay({"stays", QString::number(id)});
      // 10 % of the room charge, on the bill.
      QCOMPARE(giam(f), -std::round(f["room_total"].get<double>() * 10) / 100);
      QCOMPARE(f["total"].get<double>(), f["room_total"].get<double>() + giam(f));
      tong += f["total"].get<double>();
      conLai += f["balance"].get<double>();
      tienPhong += f["room_total"].get<double>();
      if (id == s81) QCOMPARE(f["paid"], J(1000000.0));
    }
    QCOMPARE(tong, tienPhong * 0.9);
    const J hd = gui({"checkout-group"}, J{{"req_id", "co-13"}, {"stay_ids", J(std::vector<qint64>(luot.begin(), luot.end()))}, {"balance_seen", conLai},
                                          {"payments", J::array({{{"method", "cash"}, {"amount", conLai}}})}});
    QCOMPARE(hd["total"].get<double>(), tienPhong * 0.9);
  }
};
VP_TEST(DatPhongDevTest)
}  // namespace dat_phong_dev_thu

#include "dat_phong_dev_test.moc"
