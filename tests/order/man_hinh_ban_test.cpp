// The sales screen's UI-free rules: push period, tab rules, widths, number helpers, the
// time-billing tick, counter mode and the not-in-the-books report.
#include <QTest>

#include "order/man_hinh_ban.h"
#include "services/cai_dat_quan.h"
#include "test_registry.h"

namespace mhb = man_hinh_ban;

// Pins the calculations behind the sales screen without building any widget: settings, numbers and
// JSON go in, and plain values come out. The push period and the tab list run from data tables,
// and the rest are direct comparisons. Settings are given as JSON text and read by
// CaiDatQuan::tuJson, so those cases also rely on its defaults. The time-billing case passes in
// its own clock and changes the cart lines in place.
class ManHinhBanTest : public QObject {
  Q_OBJECT
 private slots:
  void pushPeriod_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("seconds");
    // The period is held between 10 and 120 seconds, so 5 becomes 10 and 500 becomes 120. Text
    // that is no number and a missing setting both give 20.
    QTest::newRow("5") << "5" << 10;
    QTest::newRow("500") << "500" << 120;
    QTest::newRow("abc") << "abc" << 20;
    QTest::newRow("missing") << QString() << 20;
    QTest::newRow("20") << "20" << 20;
    QTest::newRow("45") << " 45 " << 45;
  }
  void pushPeriod() {
    QFETCH(QString, setting);
    QFETCH(int, seconds);
    // A null QString marks the missing setting; an empty but non-null one would be passed on as a
    // value.
    const std::optional<QString> s = setting.isNull() ? std::nullopt : std::optional<QString>(setting);
    QCOMPARE(mhb::kepChuKy(mhb::chuKyDay(s)), seconds);
  }

  void tabMatrix_data() {
    QTest::addColumn<QString>("settings");
    QTest::addColumn<bool>("manager");
    QTest::addColumn<bool>("hotel");
    QTest::addColumn<QList<int>>("chips");
    // The numbers are tab ids in display order. Orders off removes 3 and reports off removes 4,
    // for assistants only; a manager keeps both. The hotel flag puts 5 between 1 and 2.
    QTest::newRow("assistant, nothing set") << "{}" << false << false << QList<int>{0, 1, 2, 3, 4};
    QTest::newRow("assistant, orders off") << R"({"seller_view_order":"0"})" << false << false << QList<int>{0, 1, 2, 4};
    QTest::newRow("assistant, reports off") << R"({"seller_view_report":"0"})" << false << false << QList<int>{0, 1, 2, 3};
    // "false" switches a permission off just as "0" does.
    QTest::newRow("assistant, both off, hotel")
        << R"({"seller_view_order":"false","seller_view_report":"0"})" << false << true << QList<int>{0, 1, 5, 2};
    QTest::newRow("manager, both off") << R"({"seller_view_order":"0","seller_view_report":"0"})" << true << false
                                       << QList<int>{0, 1, 2, 3, 4};
    QTest::newRow("manager, hotel") << "{}" << true << true << QList<int>{0, 1, 5, 2, 3, 4};
  }
  void tabMatrix() {
    QFETCH(QString, settings);
    QFETCH(bool, manager);
    QFETCH(bool, hotel);
    QFETCH(QList<int>, chips);
    const CaiDatQuan c = CaiDatQuan::tuJson(settings);
    QCOMPARE(mhb::dsChip(hotel, manager, c), chips);
    // The permission rule alone never hides the Hotel tab's body; presence is the hotel flag.
    QCOMPARE(mhb::hienTab(mhb::kKhachSan, hotel, manager, c), hotel);
  }

  void widths() {
    QCOMPARE(mhb::rongPhai(mhb::kNhaHang, true, 1280), 400.0);
    QCOMPARE(mhb::rongPhai(mhb::kKhachSan, false, 1280), 400.0);
    // These three results fit a third of the last argument held between 430 and 900: 1280 gives
    // about 427 and is raised, 3000 gives 1000 and is cut, and 1500 gives 500.
    QCOMPARE(mhb::rongPhai(mhb::kKhachSan, true, 1280), 430.0);
    QCOMPARE(mhb::rongPhai(mhb::kKhachSan, true, 3000), 900.0);
    QCOMPARE(mhb::rongPhai(mhb::kKhachSan, true, 1500), 500.0);
    const QStringList areas{"ALL", "GROUND-ONE", "GROUND-TWO", "FLOOR-ONE", "TAKEOUT"};
    QVERIFY(qFuzzyCompare(mhb::uocRongTab(areas), 575.4));
    // Scroll buttons are needed only when the estimated width exceeds the space; an exact fit does
    // without them.
    QVERIFY(!mhb::canNutCuon(areas, 575.4));
    QVERIFY(mhb::canNutCuon(areas, 575.3));
    for (const auto& [r, want] : QList<std::pair<double, double>>{{5, 10}, {6, 12}, {10, 16}, {20, 24}, {2, 2}, {120, 120}})
      QCOMPARE(mhb::boNutPhu(r), want);
  }

  void numbers() {
    QCOMPARE(mhb::m(12.5), QString("12.50"));
    QCOMPARE(mhb::m(3), QString("3.00"));
    QCOMPARE(mhb::soGon(12.5), QString("12.5"));
    QCOMPARE(mhb::soGon(12), QString("12"));
    QCOMPARE(mhb::soGon(0.25), QString("0.25"));
    QCOMPARE(mhb::soGon(0), QString("0"));
    QCOMPARE(mhb::soHd(Json(12.5)), 12.5);
    QCOMPARE(mhb::soHd(Json("12.5")), 12.5);
    // Text that is no number and null both count as 0 and do not throw.
    QCOMPARE(mhb::soHd(Json("abc")), 0.0);
    QCOMPARE(mhb::soHd(Json(nullptr)), 0.0);
  }

  void timeBillingTick() {
    const QDateTime start(QDate(2025, 3, 5), QTime(10, 0));
    LuatGio hourly;  // 60-minute units, rounded up, at least 1
    CartLine timed("p1", "v1", "Billiards", 1, 50000, CartLine::Them{.gioBatDau = start, .luatGio = hourly});
    CartLine plain("p2", "v2", "Tea", 3, 10000);
    // The key is the table's id. The tick works on this map directly, so the checks below read the
    // new quantities from it.
    QMap<qint64, QList<CartLine>> lines{{1, {timed, plain}}};
    // 50 minutes: still one unit, nothing changes.
    QCOMPARE(mhb::nhipTinhGio(lines, start.addSecs(50 * 60)), 0);
    QCOMPARE(lines[1][0].qty, 1);
    // 61 minutes: two units; the untimed line keeps its quantity.
    QCOMPARE(mhb::nhipTinhGio(lines, start.addSecs(61 * 60)), 1);
    QCOMPARE(lines[1][0].qty, 2);
    QCOMPARE(lines[1][1].qty, 3);
  }

  void counterMode() {
    const CaiDatQuan fast = CaiDatQuan::tuJson(R"({"sell_mode":"fast"})");
    // In fast mode an empty table 1 gives way to counter number 9000 + 2; without the last
    // argument it is 9000.
    QCOMPARE(mhb::banSauCaiDat(1, false, fast, 2), 9002);
    QCOMPARE(mhb::banSauCaiDat(1, false, fast, std::nullopt), 9000);
    QCOMPARE(mhb::banSauCaiDat(1, true, fast, 2), 1);  // table 1 has lines: it stays
    QCOMPARE(mhb::banSauCaiDat(1, false, CaiDatQuan::tuJson("{}"), 2), 1);
    // A counter number already in use is kept, although the last argument alone would lead to
    // 9002.
    QCOMPARE(mhb::banSauCaiDat(9001, false, fast, 2), 9001);
  }

  void notInTheBooks() {
    QVERIFY(!mhb::docChuaVaoSo(Json()).hien());
    QVERIFY(!mhb::docChuaVaoSo(Json{{"n", 0}}).hien());
    // The count alone decides whether the report shows; with no codes and no reason it still
    // shows, with an empty tooltip text.
    const mhb::ChuaVaoSo empty = mhb::docChuaVaoSo(Json{{"n", 2}, {"ma", Json::array()}, {"ly_do", ""}});
    QVERIFY(empty.hien());
    QCOMPARE(empty.goiY, QString());
    const mhb::ChuaVaoSo full = mhb::docChuaVaoSo(Json{{"n", 3}, {"ma", {"A1", "A2"}}, {"ly_do", "closed day"}});
    // The count is taken from "n" and not from the length of the list, which holds only two codes
    // here.
    QCOMPARE(full.n, 3);
    QCOMPARE(full.goiY, QString("A1, A2\nclosed day"));
  }
};

VP_TEST(ManHinhBanTest)
#include "man_hinh_ban_test.moc"
