// What the sales screen gives the tablet service through the LAN manager: the menu from the
// catalog held (favourite groups or sorted categories, note tags from the store settings), the
// floor plan and the kitchen print of the lines a tablet sent, over a store file with two fake kitchen
// printers on 127.0.0.1.
#include <QFile>
#include <QTest>

#include "await_task.h"
#include "base/chay_nen.h"
#include "base/pref_store.h"
#include "db/app_db.h"
#include "kitchen/bep_ban.h"
#include "lan/quan_ly_lan.h"
#include "may_in_gia.h"
#include "pos_screen_thu.h"
#include "quan_bep_thu.h"
#include "print/printer_config.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens_fixture.h"
#include "services/session.h"
#include "services/toan_cuc.h"
#include "temp_app_data.h"
#include "test_registry.h"

namespace {

// A signed-in store with the printers Bar (Drinks) and Hot (Food), and a shown sales screen.
struct QuanTablet : QuanBep {
  QWidget win;
  PosScreen* screen = nullptr;

  QuanTablet() {
    screen = new PosScreen(&win);
    screen->resize(1280, 800);
  }
  ~QuanTablet() { delete screen; }
};

CartLine dongTablet(const char* id, const char* cat, qint64 qty) {
  return CartLine(id, "", id, qty, 2.0, {.category = cat, .uid = QString("u-") + id});
}

Variation bienThe(const char* v, const char* p, double gia) {
  Variation x;
  x.variationId = v;
  x.productId = p;
  x.sellPrice = gia;
  return x;
}

Product sanPham(const char* p, const char* ten, const char* nhom) {
  Product x;
  x.productId = p;
  x.name = QString(ten);
  x.categoryName = QString(nhom);
  return x;
}

// Another terminal holds every kitchen turn.
struct LuotKhac : LuotBep {
  bool coMayChu() const override { return true; }
  QCoro::Task<std::optional<BanDoLuotBep>> giuLuotBep(qint64, BanDoLuotBep) override { co_return BanDoLuotBep{}; }
  void traLuotBep(qint64, BanDoLuotBep) override {}
};

// The names of a menu as "group: item, item".
QStringList tenThucDon(const QList<Json>& menu) {
  QStringList out;
  for (const Json& g : menu) {
    QStringList mon;
    for (const Json& m : g.at("mon")) mon << QString::fromStdString(m.at("name").get<std::string>());
    out << QString::fromStdString(g.at("ten").get<std::string>()) + ": " + mon.join(", ");
  }
  return out;
}

}  // namespace

class PosScreenTabletTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { vpNapTaiNguyen(); }

  void menuForTablets_data() {
    QTest::addColumn<QString>("yeuThich");
    QTest::addColumn<QStringList>("thucDon");
    // Without favourite groups: the categories, sorted, each with its items by name.
    QTest::newRow("categories") << QString() << QStringList{"Cakes: Cheese cake", "Coffee: Latte, Mocha"};
    // A favourite group shown: only it; the cake is in no group and is not offered.
    QTest::newRow("favourites") << QString(R"({"nhom":[{"ten":"Morning","mon":["v-mocha","v-latte"]}]})")
                                << QStringList{"Morning: Latte, Mocha"};
  }
  void menuForTablets() {
    QFETCH(QString, yeuThich);
    QFETCH(QStringList, thucDon);
    QuanTablet q;
    QVERIFY(vpCuaSo(q.win));
    PosScreenThu t(q.screen);
    QTRY_VERIFY(t.hien());
    QVERIFY(t.choSanSang());
    QuanLyLan& lan = QuanLyLan::chung();
    QTRY_VERIFY(bool(lan.thucDonTablet));
    Catalog c = Catalog::tuBang({bienThe("v-latte", "p-latte", 3.5), bienThe("v-mocha", "p-mocha", 4),
                                 bienThe("v-cake", "p-cake", 2.25)},
                                {sanPham("p-latte", "Latte", "Coffee"), sanPham("p-mocha", "Mocha", "Coffee"),
                                 sanPham("p-cake", "Cheese cake", "Cakes")});
    c.apDungYeuThich(NhomYeuThich::tuJson(yeuThich));
    t.catalogBan() = c;
    t.caiDatQuan() = CaiDatQuan::tuJson(R"({"tags_note":{"p-latte":["less ice"," oat milk ",""]}})");
    auto ask = lan.thucDonTablet();
    const QList<Json> menu = awaitTask(std::move(ask));
    QCOMPARE(tenThucDon(menu), thucDon);
    const Json& coffee = menu.last().at("mon");
    QCOMPARE(coffee.at(0), (Json{{"productId", "p-latte"},
                                 {"variationId", "v-latte"},
                                 {"name", "Latte"},
                                 {"price", 3.5},
                                 {"category", "Coffee"},
                                 {"tags", Json::array({"less ice", "oat milk"})}}));
    QCOMPARE(coffee.at(1).at("tags"), Json::array());
    // Made once: the same list again until the catalog or the quick notes change.
    auto again = lan.thucDonTablet();
    QCOMPARE(awaitTask(std::move(again)).constData(), menu.constData());
    t.caiDatQuan() = CaiDatQuan::tuJson(R"({"tags_note":{"p-mocha":["hot"]}})");
    auto notes = lan.thucDonTablet();
    const QList<Json> menu2 = awaitTask(std::move(notes));
    QCOMPARE(menu2.last().at("mon").at(0).at("tags"), Json::array());
    QCOMPARE(menu2.last().at("mon").at(1).at("tags"), Json::array({"hot"}));
    Catalog c2 = c;
    c2.catalog.nhom(c2.dsNhom.last()).removeLast();
    t.catalogBan() = c2;
    auto fewer = lan.thucDonTablet();
    QCOMPARE(awaitTask(std::move(fewer)).last().at("mon").size(), size_t(1));
    // The floor plan: areas in layout order, their tables ascending within the table count.
    t.soDoBan().soBan = 10;
    t.soDoBan().khu = {{"Hall", {12, 3, 1}}, {"Roof", {}}};
    QTRY_VERIFY(bool(lan.soDoTablet));
    QCOMPARE(lan.soDoTablet(), (Json{{"soBan", 10},
                                     {"khu", Json::array({Json{{"ten", "Hall"}, {"ban", Json::array({1, 3})}},
                                                          Json{{"ten", "Roof"}, {"ban", Json::array()}}})}}));
  }

  void kitchenPrintForTablets() {
    QuanTablet q;
    QVERIFY(vpCuaSo(q.win));
    PosScreenThu t(q.screen);
    QTRY_VERIFY(t.hien());
    QVERIFY(t.choSanSang());
    QuanLyLan& lan = QuanLyLan::chung();
    QTRY_VERIFY(bool(lan.inBepChoTablet));
    const auto in = [&](QStringList uids) {
      auto job = lan.inBepChoTablet(5, std::move(uids), QStringLiteral("Mai"));
      return job;
    };
    t.capNhat([&] {
      t.cac().cua(5).lines = {dongTablet("soup", "Food", 2), dongTablet("tea", "Drinks", 1), dongTablet("rice", "Food", 1)};
    });

    // Only the given lines print, with the tablet as sender.
    QCOMPARE(awaitTask(in({"u-soup"})), std::optional<QString>());
    QCOMPARE(q.phieu(q.hot), 1);
    QCOMPARE(q.phieu(q.bar), 0);
    const QString hot = q.hot.dong().join('\n');
    QVERIFY(hot.contains("soup"));
    QVERIFY(!hot.contains("rice"));
    QVERIFY(hot.contains("Tablet \u00b7 Mai"));
    QCOMPARE(t.cac().cua(5).lines[0].sentQty, 2);

    // A printer that fails: the tablet has the recorded error while the counter's failure
    // dialog is still open.
    q.bar.dung();
    auto ketQua = std::make_shared<std::optional<std::optional<QString>>>();
    app::chayNen([](QCoro::Task<std::optional<QString>> job,
                    std::shared_ptr<std::optional<std::optional<QString>>> out) -> QCoro::Task<> {
      *out = co_await job;
    }(in({"u-tea"}), ketQua));
    QTRY_VERIFY(mo_nhanh::coHopMo(&q.win));
    QTRY_VERIFY(ketQua->has_value());
    QVERIFY(mo_nhanh::coHopMo(&q.win));
    const std::optional<QString> loiTea = **ketQua;
    const Json record = t.bep()->bepLoiTheoBan.value(5);
    QVERIFY2(loiTea && loiTea->startsWith("Bar: "), qPrintable(loiTea.value_or("printed")));
    QCOMPARE(*loiTea, QString::fromStdString(record.at("loi").get<std::string>()));
    auto* close = mo_nhanh::hopDangMo(&q.win).last()->findChild<NutBam*>("Close");
    QVERIFY(close);
    QTest::mouseClick(close, Qt::LeftButton);
    QTRY_VERIFY(!mo_nhanh::coHopMo(&q.win));

    // Another terminal holds the rice's kitchen turn: nothing prints, the units stay unsent.
    t.bep()->datLuot(std::make_shared<LuotKhac>());
    QCOMPARE(awaitTask(in({"u-rice"})),
             std::optional<QString>("not printed yet (another device may be printing it) \u2014 check with the counter"));
    QCOMPARE(q.phieu(q.hot), 1);
    // The same with a record of the rice that has no error text.
    t.bep()->bepLoiTheoBan[5] = Json{{"uids", Json::array({"u-rice"})}};
    QCOMPARE(awaitTask(in({"u-rice"})), std::optional<QString>("kitchen ticket not printed"));

    // A call after the screen was closed prints nothing.
    t.bep()->bepLoiTheoBan.remove(5);
    t.bep()->datLuot(nullptr);
    const auto held = lan.inBepChoTablet;
    delete q.screen;
    q.screen = nullptr;
    QTRY_VERIFY(!lan.inBepChoTablet);
    auto late = held(5, {"u-rice"}, QStringLiteral("Mai"));
    QCOMPARE(awaitTask(std::move(late)), std::optional<QString>("the counter POS screen is closed"));
    QCOMPARE(q.phieu(q.hot), 1);
  }
};
VP_TEST(PosScreenTabletTest)

#include "pos_screen_tablet_test.moc"
