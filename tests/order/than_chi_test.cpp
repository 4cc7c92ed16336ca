// The flat layout's rules: visible tables and chips under a filter, the grid geometry the scroll
// to a table relies on, the tile's lines, the moves between the map and the Menu, the status
// lamp and the footer rows.
#include <QTest>

#include "order/than_chi.h"
#include "test_registry.h"

using than_chi::TtBan;

class ThanChiTest : public QObject {
  Q_OBJECT
 private slots:
  void filterAndChips() {
    // Tables 1..6: 1 ordering, 2 booked, 3 free, 4 serving, 5 ordering, 6 free.
    const QMap<qint64, TtBan> tt{{1, TtBan::goiMon}, {2, TtBan::datTruoc}, {3, TtBan::trong},
                                 {4, TtBan::phucVu}, {5, TtBan::goiMon}, {6, TtBan::trong}};
    const auto f = [&](qint64 b) { return tt.value(b); };
    const QList<qint64> khu{1, 2, 3, 4, 5, 6};
    QCOMPARE(than_chi::banHien(khu, f, std::nullopt), khu);
    QCOMPARE(than_chi::banHien(khu, f, TtBan::goiMon), (QList<qint64>{1, 5}));
    QVERIFY(than_chi::banHien(khu, f, TtBan::loiBep).isEmpty());
    const auto dem = than_chi::demTrangThai(khu, f);
    QCOMPARE(dem[size_t(TtBan::goiMon)], 2);
    QCOMPARE(dem[size_t(TtBan::trong)], 2);
    QCOMPARE(dem[size_t(TtBan::loiBep)], 0);
    // The failure chip only with a count, or while it is the filter (at 0).
    const QList<TtBan> thuong{TtBan::goiMon, TtBan::phucVu, TtBan::daIn, TtBan::datTruoc, TtBan::trong};
    QCOMPARE(than_chi::theHien(dem, std::nullopt), thuong);
    QCOMPARE(than_chi::theHien(dem, TtBan::loiBep),
             (QList<TtBan>{TtBan::goiMon, TtBan::phucVu, TtBan::daIn, TtBan::loiBep, TtBan::datTruoc, TtBan::trong}));
    auto co = dem;
    co[size_t(TtBan::loiBep)] = 1;
    QCOMPARE(than_chi::theHien(co, std::nullopt).size(), 6);
    QCOMPARE(than_chi::bamThe(std::nullopt, TtBan::trong), std::optional(TtBan::trong));
    QCOMPARE(than_chi::bamThe(TtBan::trong, TtBan::trong), std::optional<TtBan>());
    QCOMPARE(than_chi::bamThe(TtBan::trong, TtBan::goiMon), std::optional(TtBan::goiMon));
    QCOMPARE(than_chi::chuKhongBan(std::nullopt), QString("No tables"));
    QCOMPARE(than_chi::chuKhongBan(TtBan::loiBep), QString("No tables in this status"));
    // The selected area clamped once: a layout that lost areas shows its last one, 0 without any.
    QCOMPARE(than_chi::khuChon(5, 3), 2);
    QCOMPARE(than_chi::khuChon(-1, 3), 0);
    QCOMPARE(than_chi::khuChon(4, 0), 0);
  }

  void geometry_data() {
    QTest::addColumn<double>("rong");
    QTest::addColumn<int>("cot");
    QTest::addColumn<int>("hangCua25");
    QTest::newRow("narrow") << 100.0 << 1 << 25;
    QTest::newRow("one cell exactly") << 168.0 << 1 << 25;
    QTest::newRow("one pixel more") << 169.0 << 2 << 12;
    QTest::newRow("1000 px") << 1000.0 << 7 << 3;
    QTest::newRow("1464 px") << 1464.0 << 10 << 2;
  }
  void geometry() {
    QFETCH(double, rong);
    QFETCH(int, cot);
    QFETCH(int, hangCua25);
    QCOMPARE(than_chi::soCot(rong), cot);
    QVERIFY(than_chi::rongO(rong) < 137.0 || cot == 1);  // the columns share the width, 8 px apart
    // The row pitch is 88 + 8: the table at index 25 sits on row 25 / columns.
    QCOMPARE(than_chi::cuonToi(25, rong), hangCua25 * 96);
    QCOMPARE(than_chi::cuonToi(0, rong), 0);
  }

  void tileLines() {
    const QDateTime now(QDate(2026, 3, 10), QTime(20, 0));
    than_chi::DuLieuO d;
    d.tt = TtBan::datTruoc;
    d.henLuc = QDateTime(QDate(2026, 3, 10), QTime(19, 30));
    d.khach = QStringLiteral("Lan");
    auto o = than_chi::noiDungO(d, now);
    QCOMPARE(o.dongTrangThai, QString("Booked · 19:30"));
    QCOMPARE(o.khach, QString("Lan"));
    QVERIFY(!o.active && o.tien.isEmpty());
    d.khach = QStringLiteral("Walk-in");
    d.henLuc.reset();
    o = than_chi::noiDungO(d, now);
    QCOMPARE(o.dongTrangThai, QString("Booked"));
    QVERIFY(o.khach.isEmpty());
    // Serving without lines or opened time: no amount, no guests, no status line.
    than_chi::DuLieuO pv;
    pv.tt = TtBan::phucVu;
    o = than_chi::noiDungO(pv, now);
    QVERIFY(o.active && o.tien.isEmpty() && o.dongTrangThai.isEmpty() && !o.soKhach);
    // Opened yesterday, kitchen failure over a printed bill: red line, green tile, no badge on
    // the failure line (it is not a time), amount of the lines.
    than_chi::DuLieuO hq;
    hq.tt = TtBan::goiMon;
    hq.ttMau = TtBan::goiMon;
    hq.coKhach = true;
    hq.moLuc = QDateTime(QDate(2026, 3, 9), QTime(18, 0));
    hq.soKhach = 4;
    hq.tien = 12.5;
    o = than_chi::noiDungO(hq, now);
    QVERIFY(o.quaNgay);
    QCOMPARE(o.dongTrangThai, QString("1 d 2 h"));
    QCOMPARE(o.tien, QString("12.50"));
    QCOMPARE(o.soKhach, std::optional<qint64>(4));
    hq.tt = TtBan::loiBep;
    hq.ttMau = TtBan::daIn;
    o = than_chi::noiDungO(hq, now);
    QCOMPARE(o.ttMau, TtBan::daIn);
    QCOMPARE(o.dongTrangThai, QString("Kitchen print failed"));
    // A printer took the ticket without confirming it: the kitchen may have the items.
    hq.bepKhongRo = true;
    QCOMPARE(than_chi::noiDungO(hq, now).dongTrangThai, QString("Kitchen print not confirmed"));
    QCOMPARE(than_chi::mau(o.ttMau, 0xFF000000), QRgb(0xFF22C55E));
    QCOMPARE(than_chi::mau(TtBan::trong, 0xFF123456), QRgb(0xFF123456));
  }

  void moves() {
    // To the Menu: shown, flat, current table, opened.
    QVERIFY(than_chi::sangThucDon(true, true, 4, 4, true));
    QVERIFY(!than_chi::sangThucDon(true, true, 4, 4, false));  // the dialog was cancelled
    QVERIFY(!than_chi::sangThucDon(true, true, 4, 5, true));
    QVERIFY(!than_chi::sangThucDon(true, false, 4, 4, true));
    QVERIFY(!than_chi::sangThucDon(false, true, 4, 4, true));
    // Back to the map: a dine-in current table on the Menu.
    QVERIFY(than_chi::veSoDo(true, 4, 4, 0));
    QVERIFY(!than_chi::veSoDo(true, 9001, 9001, 0));  // a counter ticket stays
    QVERIFY(!than_chi::veSoDo(true, 4, 5, 0));
    QVERIFY(!than_chi::veSoDo(true, 4, 4, 1));
    QVERIFY(!than_chi::veSoDo(false, 4, 4, 0));
    // A search on the map: to the Menu, only flat, on the map, not in counter sales, not empty.
    QVERIFY(than_chi::timSangThucDon(true, 1, false, "tea"));
    QVERIFY(!than_chi::timSangThucDon(true, 1, false, ""));
    QVERIFY(!than_chi::timSangThucDon(true, 1, true, "tea"));
    QVERIFY(!than_chi::timSangThucDon(true, 2, false, "tea"));
    QVERIFY(!than_chi::timSangThucDon(false, 1, false, "tea"));
  }

  // The group bar: "ALL" first only in the flat layout with groups; its marked position; what
  // a tap chooses ("ALL" keeps the group).
  void groupBar() {
    const QStringList g{"Tea", "Cake"};
    QCOMPARE(than_chi::nhanNhom(g, true), QStringList({"ALL", "Tea", "Cake"}));
    QCOMPARE(than_chi::nhanNhom(g, false), g);
    QCOMPARE(than_chi::nhanNhom({}, true), QStringList());
    QCOMPARE(than_chi::nhomDanh(1, false, true, 2), 2);
    QCOMPARE(than_chi::nhomDanh(1, true, true, 2), 0);
    QCOMPARE(than_chi::nhomDanh(1, true, false, 2), 1);
    QCOMPARE(than_chi::nhomDanh(5, false, true, 2), 6);  // past the end: none marked
    QCOMPARE(than_chi::bamNhom(0, 1, true, 2), (than_chi::BamNhom{true, 1}));
    QCOMPARE(than_chi::bamNhom(2, 0, true, 2), (than_chi::BamNhom{false, 1}));
    QCOMPARE(than_chi::bamNhom(1, 0, false, 2), (than_chi::BamNhom{false, 1}));
  }

  void lamp_data() {
    QTest::addColumn<bool>("coMang");
    QTest::addColumn<int>("cho");
    QTest::addColumn<int>("ngay");  // -1: no offline sign-in time
    QTest::addColumn<int>("cham");
    QTest::addColumn<QString>("chu");
    QTest::addColumn<QString>("goiY");
    const QString dong = QStringLiteral("Synchronize data");
    QTest::newRow("online, nothing waiting") << true << 0 << 5 << int(than_chi::Den::xanh) << "Synchronized" << dong;
    QTest::newRow("online, 5 waiting") << true << 5 << -1 << int(than_chi::Den::vang) << "5 not synced" << dong;
    QTest::newRow("offline, 5 days") << false << 5 << 5 << int(than_chi::Den::doDen) << "No connection"
                                     << dong + "\nWithout the internet this device can still sign in for 5 more days.";
    QTest::newRow("offline, 2 days") << false << 0 << 2 << int(than_chi::Den::doDen) << "No connection\n2 days left"
                                     << dong + "\nWithout the internet this device can still sign in for 2 more days.";
    QTest::newRow("offline, window passed") << false << 0 << 0 << int(than_chi::Den::doDen) << "No connection\n0 days left"
                                            << dong + "\nWithout the internet this device can still sign in for 0 more days.";
    QTest::newRow("offline, no time stored") << false << 3 << -1 << int(than_chi::Den::doDen) << "No connection" << dong;
  }
  void lamp() {
    QFETCH(bool, coMang);
    QFETCH(int, cho);
    QFETCH(int, ngay);
    QFETCH(int, cham);
    QFETCH(QString, chu);
    QFETCH(QString, goiY);
    const than_chi::Den d = than_chi::den(coMang, cho, ngay < 0 ? std::nullopt : std::optional<int>(ngay));
    QCOMPARE(int(d.cham), cham);
    QCOMPARE(d.chu, chu);
    QCOMPARE(d.goiY, goiY);
    QCOMPARE(d.loi, !coMang);
  }

  void footerRows() {
    using than_chi::DongChan;
    than_chi::VaoChan v;
    v.subtotal = 40;
    v.qty = 3;
    v.discPct = 10;
    v.giamCaDon = 4;
    QList<DongChan> r = than_chi::dongChan(v);
    QCOMPARE(r.size(), 2);
    QCOMPARE(r[0].giaTri, QString("40.00"));
    QCOMPARE(r[0].phu, QString("3 items"));
    v.qty = 1;
    QCOMPARE(than_chi::dongChan(v)[0].phu, QString("1 item"));
    v.qty = 3;
    QCOMPARE(r[1].giaTri, QString("\u22124.00"));
    QCOMPARE(r[1].phu, QString("10%"));
    v.discPct = 0;
    v.giamCaDon = 0;
    v.kmOff = true;
    r = than_chi::dongChan(v);
    QCOMPARE(r[1].giaTri, QString("0.00"));
    QCOMPARE(r[2], (DongChan{DongChan::km, "Promotion off", {}, {}}));
    // "+ Points" only with points on and none redeemed; the points row replaces it.
    QStringList nut;
    for (const DongChan& d : than_chi::nutCong(v)) nut << d.nhan;
    QCOMPARE(nut, (QStringList{"+ Surcharge", "+ VAT", "+ Note"}));
    v.diemBat = true;
    nut.clear();
    for (const DongChan& d : than_chi::nutCong(v)) nut << d.nhan;
    QCOMPARE(nut.last(), QString("+ Points"));
    v.diem = 120;
    v.tienDiem = 1.2;
    v.vatPct = 8;
    v.vatVal = 3.2;
    r = than_chi::dongChan(v);
    QCOMPARE(r[3], (DongChan{DongChan::diem, "Points", "\u22121.20", "120"}));
    QCOMPARE(r[4], (DongChan{DongChan::vat, "VAT", "+3.20", "8%"}));
    nut.clear();
    for (const DongChan& d : than_chi::nutCong(v)) nut << d.nhan;
    QCOMPARE(nut, (QStringList{"+ Surcharge", "+ Note"}));
  }
};

VP_TEST(ThanChiTest)
#include "than_chi_test.moc"
