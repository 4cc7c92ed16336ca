// Table deposits without the screen: the amount entry, the request body, the reload's attach and
// detach rule, the end of a closed deposit and the guard against a reload older than a change.
#include <QScopeGuard>
#include <QTest>

#include "json_thu.h"
#include "order/coc_ban.h"
#include "services/ty_gia.h"
#include "test_registry.h"

namespace {

using thu::doc;

// A booked table holding a deposit.
void datCoc(CacBan& cac, qint64 ban, qint64 id) {
  DonBan& d = cac.cua(ban);
  d.coc = CocBan{"cash", id, "DP-" + QString::number(id), 20};
  d.customer = "Lan";
  d.guests = 3;
  d.khachId = "7";
  d.khachNhom = 2;
  cac.datTruoc.insert(ban);
  cac.henLuc.insert(ban, QDateTime(QDate(2026, 12, 20), QTime(19, 0)));
}

void moBan(CacBan& cac, qint64 ban) { cac.cua(ban).openedAt = QDateTime(QDate(2026, 12, 17), QTime(9, 0)); }

}  // namespace

class CocBanTest : public QObject {
  Q_OBJECT
 private slots:
  // The amount entry at the base currency's decimals (four for the first rows).
  void docTienNhap_data() {
    QTest::addColumn<int>("soLe");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tien");
    QTest::newRow("comma") << 4 << " 12,5 " << "12.5";
    QTest::newRow("point") << 4 << "100.25" << "100.25";
    QTest::newRow("whole") << 4 << "50" << "50";
    QTest::newRow("rounded to 4") << 4 << "1.234567" << "1.2346";
    QTest::newRow("zero") << 4 << "0" << "";
    QTest::newRow("negative") << 4 << "-5" << "";
    QTest::newRow("letters") << 4 << "abc" << "";
    QTest::newRow("empty") << 4 << "" << "";
    QTest::newRow("the keypad's twelve digits") << 4 << "999999999999" << "999999999999";
    QTest::newRow("thirteen digits") << 4 << "1000000000000" << "";
    QTest::newRow("1e20 no longer throws") << 4 << "1e20" << "";
    QTest::newRow("two points") << 4 << "12.345.678" << "";
    QTest::newRow("cents") << 2 << "12,346" << "12.35";
    QTest::newRow("dong, a half up") << 0 << "50000.5" << "50001";
    QTest::newRow("dong, below a half") << 0 << "50000.4" << "50000";
    QTest::newRow("dong, what rounds to nothing") << 0 << "0.4" << "";
  }
  void docTienNhap() {
    QFETCH(int, soLe);
    QFETCH(QString, text);
    QFETCH(QString, tien);
    TyGia::soLeCua.insert(TyGia::goc, soLe);
    const auto lai = qScopeGuard([] { TyGia::veMacDinh(); });
    QCOMPARE(coc_ban::docTienNhap(text), tien);
    // Beyond the keypad is what the entry tells in words.
    QCOMPARE(coc_ban::quaLon(text), QByteArray(QTest::currentDataTag()) == "thirteen digits" ||
                                        QByteArray(QTest::currentDataTag()) == "1e20 no longer throws");
  }

  // A listed deposit whose amount is no deposit is put on no table (it would pay with a made-up
  // sum); the others are.
  void depositsOutsideTheirBoundStayOff() {
    CacBan cac;
    const Json ds = doc(R"([{"id":60,"table_no":2,"amount":-20},{"id":61,"table_no":3,"amount":"NaN"},
                            {"id":62,"table_no":4,"amount":1e13},{"id":63,"table_no":5,"amount":"15"}])");
    QVERIFY(coc_ban::apDanhSach(cac, ds));
    QVERIFY(!cac.tim(2) || !cac.tim(2)->coc);
    QVERIFY(!cac.tim(3) || !cac.tim(3)->coc);
    QVERIFY(!cac.tim(4) || !cac.tim(4)->coc);
    QCOMPARE(cac.tim(5)->coc->tien, 15.0);
  }

  void requestBody() {
    coc_ban::YeuCauCoc y;
    y.ban = 4;
    y.tien = 12.5;
    y.cach = "cash";
    y.locationId = 305;
    y.tenKhach = "Lan";
    y.khachId = "17";
    y.hen = QDateTime(QDate(2026, 12, 20), QTime(19, 30));
    y.soKhach = 0;
    y.nhanVien = "Mai";
    y.posNo = 3;
    y.micro = 1765950000123456;
    QCOMPARE(coc_ban::thanNhanCoc(y).dump(),
             std::string(R"({"req_id":"dp-1765950000123456-3","table_no":4,"amount":12.5,"method":"cash","location_id":305,)"
                         R"("customer_name":"Lan","contact_id":17,"booked_for":"2026-12-20 19:30:00","guests":0,"staff":"Mai"})"));
    y.khachId = "KH-9";
    QCOMPARE(coc_ban::thanNhanCoc(y)["contact_id"], Json("KH-9"));
    y.khachId.reset();
    QVERIFY(!coc_ban::thanNhanCoc(y).contains("contact_id"));
  }

  void recordLenient() {
    const CocBan c = coc_ban::tuTraLoi(doc(R"({"id":"12","amount":"30.5","method":"bank_transfer"})"));
    QCOMPARE(c, (CocBan{"bank_transfer", 12, "", 30.5}));
    QCOMPARE(coc_ban::tuTraLoi(doc(R"({"id":9.8,"amount":"x","voucher_code":77})")), (CocBan{"", 9, "77", 0}));
  }

  // The reload: attach to a table without one, never a second, never replace, table_no 0 ignored.
  void reloadAttaches() {
    CacBan cac;
    datCoc(cac, 2, 50);
    moBan(cac, 3);
    cac.cua(5).khachId = "7";  // a group of another customer goes with her
    cac.cua(5).khachNhom = 2;
    const Json ds = doc(R"([
      {"id":50,"table_no":2,"amount":20},
      {"id":51,"table_no":2,"amount":99,"customer_name":"Other"},
      {"id":52,"table_no":0,"amount":10},
      {"id":53,"table_no":5,"amount":15,"method":"cash","voucher_code":"V53","booked_for":"2026-12-21 18:00:00",
       "customer_name":"Hoa","guests":"4","contact_id":8},
      {"id":54,"table_no":3,"amount":5,"customer_name":"Ignored","guests":9},
      {"id":55,"table_no":5,"amount":1}
    ])");
    QVERIFY(coc_ban::apDanhSach(cac, ds));
    QCOMPARE(cac.tim(2)->coc->id, qint64(50));               // kept, not replaced
    QCOMPARE(cac.tim(2)->customer, std::optional<QString>("Lan"));
    QCOMPARE(cac.tim(5)->coc, (std::optional<CocBan>(CocBan{"cash", 53, "V53", 15})));  // 55 not added twice
    QVERIFY(cac.datTruoc.contains(5));
    QCOMPARE(cac.henLuc.value(5), QDateTime(QDate(2026, 12, 21), QTime(18, 0)));
    QCOMPARE(cac.tim(5)->customer, std::optional<QString>("Hoa"));
    QCOMPARE(cac.tim(5)->guests, std::optional<qint64>(4));
    QCOMPARE(cac.tim(5)->khachId, std::optional<QString>("8"));
    QVERIFY(!cac.tim(5)->khachNhom);  // the catalog's customer 8 gives it
    // The open table takes the deposit but none of the booking data.
    QCOMPARE(cac.tim(3)->coc->id, qint64(54));
    QVERIFY(!cac.tim(3)->customer);
    QVERIFY(!cac.datTruoc.contains(3));
    QVERIFY(!cac.tim(0));
    // The same list again changes nothing.
    QVERIFY(!coc_ban::apDanhSach(cac, ds));
  }

  void reloadDetaches() {
    CacBan cac;
    datCoc(cac, 2, 50);
    datCoc(cac, 3, 60);
    moBan(cac, 3);
    cac.datTruoc.remove(3);
    QVERIFY(coc_ban::apDanhSach(cac, Json::array()));
    QVERIFY(!cac.tim(2)->coc);
    QVERIFY(!cac.datTruoc.contains(2));
    QVERIFY(!cac.henLuc.contains(2));
    // The open table keeps its booking data.
    QVERIFY(!cac.tim(3)->coc);
    QCOMPARE(cac.tim(3)->customer, std::optional<QString>("Lan"));
    QCOMPARE(cac.tim(3)->guests, std::optional<qint64>(3));
    QVERIFY(cac.henLuc.contains(3));
    QVERIFY(!coc_ban::apDanhSach(cac, Json::object()));  // not a list: nothing
  }

  // A deposit one of this terminal's bills paid with counts as not listed: it leaves its table
  // and never comes back on another one.
  void reloadSkipsUsedDeposits() {
    CacBan cac;
    datCoc(cac, 2, 50);
    const Json ds = doc(R"([{"id":50,"table_no":2,"amount":20},{"id":51,"table_no":4,"amount":30}])");
    QVERIFY(coc_ban::apDanhSach(cac, ds, {50, 51}));
    QVERIFY(!cac.tim(2)->coc);
    QVERIFY(!cac.datTruoc.contains(2));
    QVERIFY(!cac.tim(4) || !cac.tim(4)->coc);
    QVERIFY(!coc_ban::apDanhSach(cac, ds, {50, 51}));
  }

  // What was last known of the bookings, kept and read back on tables that start empty: the
  // deposits with their booking, a booking without a deposit; never over an open table, never a
  // used deposit, never a second deposit on a table.
  void keptBookingsComeBack() {
    CacBan cac;
    datCoc(cac, 2, 50);
    cac.datTruoc.insert(6);
    cac.henLuc.insert(6, QDateTime(QDate(2026, 12, 20), QTime(20, 0)));
    cac.cua(6).customer = "Binh";
    cac.cua(6).guests = 2;
    cac.cua(6).khachId = "31";
    cac.cua(6).khachNhom = 3;
    cac.cua(2).khachId = "8";
    cac.cua(2).khachNhom = 1;
    datCoc(cac, 3, 60);
    moBan(cac, 3);
    const Json anh = coc_ban::anhDatCoc(cac);
    QCOMPARE(anh["coc"].size(), size_t(2));
    QCOMPARE(anh["dat"].size(), size_t(1));

    CacBan moi;
    QVERIFY(coc_ban::ganAnhDatCoc(moi, anh));
    QCOMPARE(moi.tim(2)->coc, (std::optional<CocBan>(CocBan{"cash", 50, "DP-50", 20})));
    QVERIFY(moi.datTruoc.contains(2));
    QCOMPARE(moi.henLuc.value(2), QDateTime(QDate(2026, 12, 20), QTime(19, 0)));
    QCOMPARE(moi.tim(2)->customer, std::optional<QString>("Lan"));
    QCOMPARE(moi.tim(2)->guests, std::optional<qint64>(3));
    QCOMPARE(moi.tim(3)->coc->id, qint64(60));
    QVERIFY(moi.datTruoc.contains(6));
    QCOMPARE(moi.henLuc.value(6), QDateTime(QDate(2026, 12, 20), QTime(20, 0)));
    QCOMPARE(moi.tim(6)->customer, std::optional<QString>("Binh"));
    QVERIFY(!moi.tim(6)->coc);
    // The customer with the group, for a booking with a deposit and one without.
    QCOMPARE(moi.tim(6)->khachId, std::optional<QString>("31"));
    QCOMPARE(moi.tim(6)->khachNhom, std::optional<qint64>(3));
    QCOMPARE(moi.tim(2)->khachId, std::optional<QString>("8"));
    QCOMPARE(moi.tim(2)->khachNhom, std::optional<qint64>(1));
    QVERIFY(!coc_ban::ganAnhDatCoc(moi, anh));  // nothing twice

    CacBan daMo;
    moBan(daMo, 6);
    datCoc(daMo, 2, 70);
    QVERIFY(!coc_ban::ganAnhDatCoc(daMo, anh, {60}));  // nothing to add
    QCOMPARE(daMo.tim(2)->coc->id, qint64(70));  // not replaced
    QVERIFY(!daMo.tim(3) || !daMo.tim(3)->coc);   // used by a bill
    QVERIFY(!daMo.datTruoc.contains(6));          // open
  }

  void closeEndsBooking() {
    CacBan cac;
    datCoc(cac, 2, 50);
    datCoc(cac, 3, 60);
    moBan(cac, 3);
    coc_ban::dongXong(cac, 2);
    coc_ban::dongXong(cac, 3);
    const DonBan& b = *cac.tim(2);
    QVERIFY(!b.coc && !b.customer && !b.guests && !b.khachId && !b.khachNhom);
    QVERIFY(!cac.datTruoc.contains(2) && !cac.henLuc.contains(2));
    const DonBan& o = *cac.tim(3);
    QVERIFY(!o.coc);
    QCOMPARE(o.customer, std::optional<QString>("Lan"));
    QCOMPARE(o.khachNhom, std::optional<qint64>(2));
  }

  // A reload that began before a take or close ended applies nothing and runs again.
  void reloadGuard() {
    coc_ban::LuotCoc l;
    using K = coc_ban::LuotCoc::KetQua;
    const qint64 a = l.batDauNap();
    QCOMPARE(l.ketQua(a), K::apDung);
    // A reload started, then a close began and ended before its list came.
    const qint64 b = l.batDauNap();
    l.batDauDoi();
    QVERIFY(!l.xongDoi());
    QCOMPARE(l.ketQua(b), K::chayLai);
    // A list that comes while a take runs waits for its end, which owes one reload.
    const qint64 c = l.batDauNap();
    l.batDauDoi();
    l.batDauDoi();
    QCOMPARE(l.ketQua(c), K::cho);
    QVERIFY(!l.xongDoi());
    QVERIFY(l.xongDoi());
    QVERIFY(!l.xongDoi());  // owed once
    QCOMPARE(l.ketQua(l.batDauNap()), K::apDung);
  }
};
VP_TEST(CocBanTest)
#include "coc_ban_test.moc"
