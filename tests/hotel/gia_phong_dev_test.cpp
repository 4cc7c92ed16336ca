// The demo hotel's prices on the development back end, as the chain's back end prices a stay:
// a daily stay counts nights by the check-in (14:00) and check-out (12:00) hours, so an early
// arrival is the early check-in surcharge and not a night more; a move prices the nights from
// the move on at the new room, the early surcharge staying at the room of arrival; a percentage
// discount follows its base; the bill tells the move's price before it is made.
#include <QTest>

#include "dev_server_test.h"
#include "hotel/so_do_phong.h"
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

  // The check-in quote of room 103 (Standard: 500,000 a day) with the hotel's 30 % early rule.
  void dailyQuote_data() {
    QTest::addColumn<QString>("tu");
    QTest::addColumn<QString>("ra");
    QTest::addColumn<double>("tong");
    QTest::addColumn<bool>("som");
    QTest::newRow("08:09 to 12:00 the next day: one night, early") << "2026-12-24 08:09:00" << "2026-12-25 12:00" << 650000.0 << true;
    QTest::newRow("15:00 to 12:00 the next day: one night") << "2026-12-24 15:00:00" << "2026-12-25 12:00" << 500000.0 << false;
    QTest::newRow("08:09 to 13:00 the next day: two nights, early") << "2026-12-24 08:09:00" << "2026-12-25 13:00" << 1150000.0 << true;
    QTest::newRow("23:30 to 12:00 two days later: two nights") << "2026-12-24 23:30:00" << "2026-12-26 12:00" << 1000000.0 << false;
  }
  void dailyQuote() {
    QFETCH(QString, tu);
    QFETCH(QString, ra);
    QFETCH(double, tong);
    QFETCH(bool, som);
    gio(tu.toUtf8().constData());
    const J q = awaitTask(khach->api.layPhong({"quote"}, {{"room_id", "3"}, {"kind", "ngay"}, {"rate_plan_id", "11"},
                                                          {"people", "1"}, {"early_kind", "pt"}, {"early_value", "30"}, {"out", ra}}));
    QCOMPARE(q["total"].get<double>(), tong);
    QCOMPARE(q["early"]["applies"], J(som));
    QCOMPARE(q["lines"][0]["amount"].get<double>(), tong - (som ? 150000 : 0));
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
};
VP_TEST(GiaPhongDevTest)

#include "gia_phong_dev_test.moc"
