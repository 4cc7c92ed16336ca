// The flat layout over the sales state: made when shown or after the classic layout's first
// frame, switching the palette switches the layout and keeps the sale, the left bar per sell
// mode, store and rights, the pending-orders badge, the table map's chips and filter, the moves
// between the map and the Menu, the order panel's rows, the lamp and the clock.
#include <QLabel>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTest>

#include "await_task.h"
#include "khong_cat.h"
#include "lan/noi_lan_ban.h"
#include "order/ban_json.h"
#include "phien_thu.h"
#include "pos_screen_thu.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/pos_screen/pos_than_chi_phan.h"
#include "screens/pos_screen/so_nhay.h"
#include "screens_fixture.h"
#include "services/ty_gia.h"
#include "test_registry.h"

using than_chi::TtBan;

namespace {

struct QuayPhang : PhienThu {
  explicit QuayPhang(const QString& caiDat = QStringLiteral("{}"), const char* vaiTro = "thu_ngan")
      : PhienThu(QStringLiteral(R"({"user_id":42,"business_id":3,"location_id":77,"franchise_id":5,"pos_no":2,"ten_nhan_vien":"Cam Cashier","vai_tro_pos":"%1"})")
                     .arg(QLatin1String(vaiTro))
                     .toUtf8()
                     .constData()) {
    awaitTask(db->ghiSanPham({ProductsCompanion::insert("1", QStringLiteral("Trà đá"), QStringLiteral("Tea"))}));
    awaitTask(db->ghiBienThe({VariationsCompanion::insert("11", "1", {}, 2.0, QStringLiteral("4012"))}));
    awaitTask(db->setSetting("cai_dat_quan", caiDat));
  }
};

struct ManHinhPhang {
  QWidget win;
  PosScreen* screen;
  ManHinhPhang() {
    screen = new PosScreen(&win);
    screen->resize(1600, 900);
    vpCuaSo(win, QSize(1600, 900));
    vpChoManHinhBan(screen);
  }
};

// Graphite for the length of a test.
struct Phang {
  Phang() {
    if (!PosMau::laPhang()) PosMau::doiThanChi();
  }
  ~Phang() {
    if (PosMau::laPhang()) PosMau::doiThanChi();
  }
};

CartLine dong(const QString& uid, qint64 qty, qint64 sent) {
  CartLine l(QStringLiteral("1"), QStringLiteral("11"), QStringLiteral("Trà đá"), qty, 2.0);
  l.uid = uid;
  l.sentQty = sent;
  return l;
}

// The widgets a redraw made are shown by their layouts on the next pass of the event loop.
QStringList nhanHien(QWidget* goc, const char* ten) {
  QStringList ra;
  for (int lan = 0; lan < 20 && ra.isEmpty(); ++lan) {
    QCoreApplication::processEvents();
    for (auto* w : goc->findChildren<QWidget*>(QString::fromLatin1(ten)))
      if (w->isVisibleTo(goc)) ra << w->property("vpNhan").toString();
    if (ra.isEmpty()) QTest::qWait(5);
  }
  return ra;
}

template <class T = Text>
T* chuTen(QWidget* goc, const char* ten) {
  for (int lan = 0; lan < 20; ++lan) {
    QCoreApplication::processEvents();
    for (T* t : goc->findChildren<T*>(QString::fromLatin1(ten)))
      if (t->isVisibleTo(goc)) return t;
    QTest::qWait(5);
  }
  return nullptr;
}

}  // namespace

class PosThanChiTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { vpNapTaiNguyen(); }
  void cleanup() { vpDongHopMo(); }

  // Graphite draws the flat layout with the shared table grid; Dark takes it back; the sale stays.
  void paletteSwitchesTheLayoutAndKeepsTheSale() {
    QuayPhang q;
    ManHinhPhang m;
    PosScreenThu t(m.screen);
    QVERIFY(t.choSanSang());
    awaitTask(t.moBanMoi(3));
    t.capNhat([&] { t.cac().cua(3).lines << dong("a", 2, 0); });
    QVERIFY(t.tc());
    QWidget* classicGrid = t.luoiBan()->parentWidget();
    {
      Phang p;
      QTRY_VERIFY(t.tc()->goc->isVisible());
      QVERIFY(t.tc()->goc->isAncestorOf(t.luoiBan()));
      QVERIFY(t.luoiBan()->isVisible());
      QCOMPARE(t.cac().tim(3)->lines.size(), 1);
      QCOMPARE(chuTen(t.tc()->goc, "tcTenBanDon")->text(), QString("Table 3"));
      QCOMPARE(t.tc()->tieuDe->text(), QString("Table map"));
    }
    QTRY_VERIFY(!t.tc()->goc->isVisible());
    QCOMPARE(t.luoiBan()->parentWidget(), classicGrid);
    QCOMPARE(t.cac().tim(3)->lines.size(), 1);
    QCOMPARE(t.banHienTai(), qint64(3));
  }

  // Under Dark the classic layout draws its first frames without the flat one, which is made
  // right after the first frame with the catalog; under Graphite it is made with the screen.
  void flatLayoutMadeWhenShownOrAfterTheFirstFrame() {
    QuayPhang q;
    {
      QWidget win;
      auto* screen = new PosScreen(&win);
      PosScreenThu t(screen);
      QVERIFY(!t.tc());
      QVERIFY(vpCuaSo(win, QSize(1600, 900)));
      QTRY_VERIFY(t.tc());
      QVERIFY(!t.tc()->goc->isVisible());
      QVERIFY(t.tc()->goc->isAncestorOf(t.tc()->den));
      QVERIFY(vpChoManHinhBan(screen));
      QVERIFY(!t.tc()->goc->isVisible());
    }
    {
      Phang p;
      QWidget win;
      auto* screen = new PosScreen(&win);
      PosScreenThu t(screen);
      QVERIFY(t.tc());
      QVERIFY(t.tc()->goc->isAncestorOf(t.luoiBan()));
      QVERIFY(vpCuaSo(win, QSize(1600, 900)));
      QVERIFY(vpChoManHinhBan(screen));
      QTRY_VERIFY(t.tc()->goc->isVisible());
      QVERIFY(t.luoiBan()->isVisible());
    }
  }

  // The left bar's items per sell mode, store and rights.
  void leftBar_data() {
    QTest::addColumn<QString>("caiDat");
    QTest::addColumn<QString>("vaiTro");
    QTest::addColumn<bool>("khachSan");
    QTest::addColumn<QList<int>>("tab");
    QTest::addColumn<QString>("nhan1");
    QTest::newRow("assistant without rights") << R"({"seller_view_order":false,"seller_view_report":false})" << "thu_ngan" << false << QList<int>{1, 0, 2} << "Tables";
    QTest::newRow("assistant with rights") << "{}" << "thu_ngan" << false
                                           << QList<int>{1, 0, 3, 4, 2} << "Tables";
    QTest::newRow("manager, hotel") << "{}" << "quan_ly" << true << QList<int>{1, 0, 5, 3, 4, 2} << "Tables";
    QTest::newRow("fast") << R"({"sell_mode":"fast"})" << "quan_ly" << false << QList<int>{1, 3, 4, 2} << "Counter";
  }
  void leftBar() {
    QFETCH(QString, caiDat);
    QFETCH(QString, vaiTro);
    QFETCH(bool, khachSan);
    QFETCH(QList<int>, tab);
    QFETCH(QString, nhan1);
    QuayPhang q(caiDat, vaiTro.toLatin1().constData());
    Phang p;
    ManHinhPhang m;
    PosScreenThu t(m.screen);
    QTRY_VERIFY(t.hien());
    if (khachSan) {
      DsPhongDangO ks;
      ks.hotel = true;
      t.capNhat([&] { t.dsPhongDangO() = ks; });
    }
    auto hien = [&] {
      t.veLai();
      QList<int> ra;
      for (int i : {1, 0, 5, 3, 4, 2})
        if (t.tc()->muc[i]->isVisibleTo(t.tc()->goc)) ra << i;
      return ra;
    };
    QTRY_COMPARE(hien(), tab);  // once the store settings are read
    QCOMPARE(t.tc()->nhan[1]->text(), nhan1);
    QCOMPARE(t.tc()->tieuDe->text(), nhan1 == "Counter" ? QString("Counter") : QString("Table map"));
    // The lock and the lamp are always there.
    QVERIFY(t.tc()->den->isVisibleTo(t.tc()->goc));
  }

  // In counter selling the Menu (reached by "Order items") holds the product grid without a back
  // button, and the counter tab takes it back; a hotel store's Hotel tab shows the rooms pane
  // with the corner buttons in its head.
  void fastMenuAndRoomsPane() {
    QuayPhang q(QStringLiteral(R"({"sell_mode":"fast"})"), "quan_ly");
    Phang p;
    ManHinhPhang m;
    PosScreenThu t(m.screen);
    QTRY_VERIFY(t.hien() && t.caiDatQuan().banNhanhTaiQuay());
    t.veLai();
    QCOMPARE(t.tc()->than->currentIndex(), 2);  // the counter-ticket page
    t.capNhat([&] { t.tabHienTai() = 0; });
    QCOMPARE(t.tc()->than->currentIndex(), 0);
    QVERIFY(t.tc()->than->widget(0)->isAncestorOf(t.luoiMon()));
    QVERIFY(!t.tc()->nutLui->isVisibleTo(t.tc()->goc));
    t.capNhat([&] { t.tabHienTai() = 1; });
    QVERIFY(!t.tc()->than->widget(0)->isAncestorOf(t.luoiMon()));
    QVERIFY(t.luoiMon()->isVisibleTo(t.tc()->goc));
    DsPhongDangO ks;
    ks.hotel = true;
    t.capNhat([&] {
      t.dsPhongDangO() = ks;
      t.tabHienTai() = 5;
    });
    QCOMPARE(t.tc()->phaiTrang->currentIndex(), 1);
    QVERIFY(t.tc()->phaiTrang->widget(1)->isAncestorOf(t.tc()->nutMenu));
    QVERIFY(chuTen<QWidget>(t.tc()->phaiTrang->widget(1), "khuPhong"));
    t.capNhat([&] { t.tabHienTai() = 2; });
    QCOMPARE(t.tc()->phaiTrang->currentIndex(), 0);
    QVERIFY(t.tc()->phaiTrang->widget(0)->isAncestorOf(t.tc()->nutMenu));
  }

  // Three waiting web orders badge "Pending orders" with 3; none, no badge.
  void pendingBadge() {
    QuayPhang q(QStringLiteral("{}"), "quan_ly");
    Phang p;
    ManHinhPhang m;
    PosScreenThu t(m.screen);
    QTRY_VERIFY(t.hien());
    QVERIFY(!t.tc()->soDonCho->isVisibleTo(t.tc()->goc));
    t.capNhat([&] { t.donWeb() = {Json::object(), Json::object(), Json::object()}; });
    QCOMPARE(t.tc()->soDonCho->so(), 3);
    QVERIFY(t.tc()->soDonCho->isVisibleTo(t.tc()->goc));
    t.capNhat([&] { t.donWeb().clear(); });
    QVERIFY(!t.tc()->soDonCho->isVisibleTo(t.tc()->goc));
  }

  // A booked table that is opened reads "Ordering"; counts follow; the failure chip at 0 stays
  // while it is the filter and the grid reads "No tables in this status".
  void chipsAndFilter() {
    QuayPhang q;
    Phang p;
    ManHinhPhang m;
    PosScreenThu t(m.screen);
    QVERIFY(t.choSanSang());
    auto soThe = [&](TtBan s) -> int {
      auto* b = chuTen<NutBam>(t.tc()->goc, QStringLiteral("tcThe%1").arg(int(s)).toLatin1().constData());
      return b ? b->findChild<Text*>(QStringLiteral("soThe"))->text().toInt() : -1;
    };
    t.capNhat([&] { t.cac().datTruoc.insert(4); });
    QCOMPARE(soThe(TtBan::datTruoc), 1);
    QCOMPARE(soThe(TtBan::goiMon), 0);
    QCOMPARE(soThe(TtBan::loiBep), -1);
    awaitTask(t.moBanMoi(4));
    QCOMPARE(t.tcTrangThai(4), TtBan::goiMon);
    t.veLai();
    QCOMPARE(soThe(TtBan::datTruoc), 0);
    QCOMPARE(soThe(TtBan::goiMon), 1);
    t.capNhat([&] { t.locTrangThai() = TtBan::loiBep; });
    QCOMPARE(soThe(TtBan::loiBep), 0);
    QVERIFY(t.tcBanHien().isEmpty());
    QCOMPARE(t.tc()->luoi->currentIndex(), 2);
    QCOMPARE(t.tc()->khongBan->text(), QString("No tables in this status"));
    t.capNhat([&] { t.locTrangThai() = TtBan::goiMon; });
    QCOMPARE(t.tcBanHien(), QList<qint64>{4});
    QCOMPARE(t.luoiBan()->model()->rowCount(), 1);
    // A selection past the layout's areas is its last area for the grid too, not every table.
    const int cuoi = int(t.soDoBan().tenTab().size()) - 1;
    t.capNhat([&] {
      t.locTrangThai().reset();
      t.khuDangChon() = cuoi + 5;
    });
    QCOMPARE(t.tcBanHien(), t.soDoBan().banCuaTab(cuoi));
    QCOMPARE(t.luoiBan()->model()->rowCount(), int(t.soDoBan().banCuaTab(cuoi).size()));
    QVERIFY(t.soDoBan().banCuaTab(cuoi).size() < t.soDoBan().banCuaTab(0).size());
  }

  // A table changed on another terminal: its tile and the status counts follow it, the order
  // panel keeps the table on screen; a change of the table on screen redraws the panel.
  void aTableChangedElsewhere() {
    QuayPhang q;
    Phang p;
    ManHinhPhang m;
    PosScreenThu t(m.screen);
    QVERIFY(t.choSanSang());
    QVERIFY(t.noiLan());
    auto soThe = [&](TtBan s) -> int {
      auto* b = chuTen<NutBam>(t.tc()->goc, QStringLiteral("tcThe%1").arg(int(s)).toLatin1().constData());
      return b ? b->findChild<Text*>(QStringLiteral("soThe"))->text().toInt() : -1;
    };
    auto o = [&](qint64 so) {
      for (const OBanHien& x : t.luoiBan()->model()->ds())
        if (x.so == so) return x;
      return OBanHien{};
    };
    const qint64 hien = t.banHienTai();
    const qint64 khac = hien == 5 ? 6 : 5;
    QCOMPARE(o(khac).nd.tt, TtBan::trong);
    QCOMPARE(soThe(TtBan::goiMon), 0);
    QWidget* g = t.tc()->goc;
    QCOMPARE(chuTen(g, "tcDonTrong")->text(), QString("Free table"));
    CacBan ben;
    for (const qint64 so : {khac, hien}) {
      ben.cua(so).openedAt = QDateTime::currentDateTime();
      ben.cua(so).uuid = QStringLiteral("pos1-%1").arg(so);
      ben.cua(so).guests = 3;
      ben.cua(so).lines = {CartLine("1", "11", QStringLiteral("Trà đá"), 2, 2.0)};
    }
    t.noiLan()->apBanLan(khac, ban_json::goiBanJson(ben, khac));
    QCOMPARE(o(khac).nd.tt, TtBan::goiMon);
    QCOMPARE(o(khac).nd.soKhach, std::optional<qint64>(3));
    QCOMPARE(soThe(TtBan::goiMon), 1);
    QCOMPARE(soThe(TtBan::trong), t.luoiBan()->model()->rowCount() - 1);
    QCOMPARE(chuTen(g, "tcDonTrong")->text(), QString("Free table"));
    t.noiLan()->apBanLan(hien, ban_json::goiBanJson(ben, hien));
    QCOMPARE(o(hien).nd.tt, TtBan::goiMon);
    QCOMPARE(soThe(TtBan::goiMon), 2);
    QTRY_VERIFY(chuTen(g, "tcTong"));
    QCOMPARE(chuTen(g, "tcTong")->text(), QString("4.00"));
    // Closed there: free again here.
    t.noiLan()->apBanLan(khac, std::nullopt);
    QCOMPARE(o(khac).nd.tt, TtBan::trong);
    QCOMPARE(soThe(TtBan::goiMon), 1);
  }

  // The chooser, the chips and the switch share one wrapping row: at full width the chooser
  // shows every area and what no longer fits goes to the next line; narrower than the chooser,
  // the chooser is kept to the row and scrolls sideways.
  void mapRowWraps() {
    QuayPhang q;
    // The stored layout comes in after the map was first drawn with the default one.
    awaitTask(q.db->setSetting(
        "so_do_ban",
        R"({"soBan":60,"khu":[{"ten":"Ground floor one","ban":[1,2,3]},{"ten":"Ground floor two","ban":[4,5]},)"
        R"({"ten":"Upper terrace","ban":[6]},{"ten":"Garden by the river","ban":[7,8]},{"ten":"Takeaway","ban":[9]}]})"));
    Phang p;
    ManHinhPhang m;
    PosScreenThu t(m.screen);
    QVERIFY(t.choSanSang());
    QTRY_VERIFY(chuTen<NutBam>(t.tc()->goc, "tcKhu5"));
    auto* cuon = qobject_cast<QScrollArea*>(t.tc()->khu->parentWidget()->parentWidget());
    QVERIFY(cuon);
    QWidget* hang = cuon->parentWidget();
    auto phai = [&](QWidget* w) { return w->mapTo(hang, QPoint(w->width(), 0)).x(); };
    auto tren = [&](QWidget* w) { return w->mapTo(hang, QPoint()).y(); };
    QWidget* cuoi = chuTen<NutBam>(t.tc()->goc, "tcKhu5");
    QTRY_VERIFY(phai(cuoi) <= phai(cuon) && cuon->horizontalScrollBar()->maximum() == 0);
    QWidget* nhanh = t.tc()->nutNhanh;
    QVERIFY(nhanh->isVisibleTo(t.tc()->goc));
    QVERIFY(tren(nhanh) > tren(cuon));  // wrapped
    QVERIFY(phai(nhanh) <= t.tc()->luoi->width() + t.tc()->luoi->x());
    // A chip on the chooser's line stands centred on it.
    QVERIFY(!t.tc()->chipThe.isEmpty());
    QWidget* the = t.tc()->chipThe.first();
    if (tren(the) < tren(cuon) + cuon->height())
      QCOMPARE(tren(the) + the->height() / 2, tren(cuon) + cuon->height() / 2);
    // Narrow: the chooser keeps to the row and scrolls.
    m.win.resize(900, 900);
    m.screen->resize(900, 900);
    QTRY_VERIFY(cuon->horizontalScrollBar()->maximum() > 0);
    QVERIFY(cuon->width() <= hang->width());
  }

  // Opening leads to the Menu, paying a dine-in table back to the map, a counter ticket stays.
  void movesBetweenMapAndMenu() {
    QuayPhang q;
    Phang p;
    ManHinhPhang m;
    PosScreenThu t(m.screen);
    QTRY_VERIFY(t.hien());
    t.chonBan(5);
    t.tcSangThucDon(5);  // no opened time: the dialog was cancelled
    QCOMPARE(t.tabHienTai(), 1);
    awaitTask(t.moBanMoi(5));
    t.tcSangThucDon(6);  // not the current table
    QCOMPARE(t.tabHienTai(), 1);
    t.tcSangThucDon(5);
    QCOMPARE(t.tabHienTai(), 0);
    QCOMPARE(t.tc()->than->currentIndex(), 0);
    QVERIFY(chuTen(t.tc()->goc, "tcGoiYMon"));  // an opened table without lines on the Menu
    t.tcVeSoDo(5);
    QCOMPARE(t.tabHienTai(), 1);
    t.capNhat([&] { t.tabHienTai() = 0; });
    t.chonBan(9002);
    t.tcVeSoDo(9002);
    QCOMPARE(t.tabHienTai(), 0);
    // Quick-table mode: a double tap on a free tile opens it (1 guest, Walk-in) and shows the Menu.
    t.capNhat([&] {
      t.tabHienTai() = 1;
      t.banNhanh() = true;
    });
    t.luoiBan()->onDoubleTap(8);
    QTRY_COMPARE(t.tabHienTai(), 0);
    QCOMPARE(t.banHienTai(), qint64(8));
    QCOMPARE(t.cac().tim(8)->guests, std::optional<qint64>(1));
    QCOMPARE(t.cac().tim(8)->customer, std::optional<QString>("Walk-in"));
  }

  // The panel of a free table, and of a table with 3 of 5 units unsent and a 10 % discount.
  void panelRows() {
    QuayPhang q(QStringLiteral(R"({"points_on":true})"));
    Phang p;
    ManHinhPhang m;
    PosScreenThu t(m.screen);
    QTRY_VERIFY(t.hien());
    QTRY_VERIFY(t.soDoDaNap_());  // the store settings (points on) are read with the floor plan
    t.chonBan(7);
    QWidget* g = t.tc()->goc;
    QCOMPARE(chuTen(g, "tcDonTrong")->text(), QString("Free table"));
    QVERIFY(chuTen<NutBam>(g, "tcMoBan"));
    QCoreApplication::processEvents();
    for (NutBam* b : g->findChildren<NutBam*>(QStringLiteral("tc-nut-bep"))) QVERIFY(!b->isVisibleTo(g));
    awaitTask(t.moBanMoi(7));
    t.capNhat([&] {
      t.cac().cua(7).lines << dong("a", 5, 2);
      t.cac().cua(7).disc = 10;
    });
    NutBam* bep = chuTen<NutBam>(g, "tc-nut-bep");
    QVERIFY(bep);
    QCOMPARE(static_cast<Text*>(bep->noiDung())->text(), QString("Kitch.(3)"));
    QStringList dongs = nhanHien(g, "tcDong");
    QCOMPARE(dongs.mid(0, 2), (QStringList{"Product amount", "Discount"}));
    QCOMPARE(nhanHien(g, "tcCong"), (QStringList{"+ Surcharge", "+ VAT", "+ Note", "+ Points"}));
    QCOMPARE(chuTen(g, "tcTong")->text(), QString("9.00"));
  }

  // The main button shows what is left to pay once the table's deposit is used, the total row
  // the amount due; VND amounts are grouped as the bills group them.
  void payButtonShowsWhatTheDepositLeaves() {
    QuayPhang q;
    Phang p;
    ManHinhPhang m;
    PosScreenThu t(m.screen);
    QTRY_VERIFY(t.hien());
    t.chonBan(7);
    awaitTask(t.moBanMoi(7));
    QWidget* g = t.tc()->goc;
    t.capNhat([&] {
      CartLine l = dong("a", 2, 0);
      l.price = 50000;
      t.cac().cua(7).lines << l;
      t.cac().cua(7).coc = CocBan{QStringLiteral("cash"), 1, QStringLiteral("C1"), 60000};
    });
    QTRY_COMPARE(chuTen(g, "tcTong")->text(), QString("100,000.00"));
    NutBam* tra = chuTen<NutBam>(g, "tcNutChinh");
    QVERIFY(tra);
    QStringList chu;
    for (Text* x : tra->findChildren<Text*>()) chu << x->text();
    QVERIFY2(chu.contains("40,000.00") && !chu.contains("100,000.00"), qPrintable(chu.join('|')));
    // The deposit's own row is grouped as every amount of the panel.
    QStringList panel;
    for (Text* x : g->findChildren<Text*>()) panel << x->text();
    QVERIFY2(panel.contains("60,000.00") && !panel.contains("60000.00"), qPrintable(panel.join('|')));
    // A deposit larger than the bill leaves nothing to pay.
    t.capNhat([&] { t.cac().cua(7).coc->tien = 150000; });
    QTRY_VERIFY(chuTen<NutBam>(g, "tcNutChinh"));
    chu.clear();
    for (Text* x : chuTen<NutBam>(g, "tcNutChinh")->findChildren<Text*>()) chu << x->text();
    QVERIFY2(chu.contains("0.00"), qPrintable(chu.join('|')));
  }

  // Offline with 2 days left: the lamp's second line; a tap synchronises.
  void lampFollowsTheConnection() {
    QuayPhang q;
    Phang p;
    ManHinhPhang m;
    PosScreenThu t(m.screen);
    QTRY_VERIFY(t.hien());
    t.capNhat([&] { t.soChuaLen() = 5; });
    QCOMPARE(t.tc()->den->den().chu, QString("5 not synced"));
    t.capNhat([&] { t.coMang() = false; });
    QVERIFY(t.tc()->den->den().loi);
    QVERIFY(t.tc()->den->den().chu.startsWith("No connection"));
  }

  // A tile's tooltip: the table information, shown after the pointer rests over it, in the
  // overlay style; it goes when the pointer leaves.
  void tileTooltipAfterARest() {
    QuayPhang q;
    Phang p;
    ManHinhPhang m;
    PosScreenThu t(m.screen);
    QVERIFY(t.choSanSang());
    QTRY_VERIFY(t.luoiBan()->isVisible() && t.luoiBan()->model()->rowCount() > 2);
    auto* g = t.luoiBan()->findChild<GoiYTre*>();
    QVERIFY(g);
    const QRect r = t.luoiBan()->visualRect(t.luoiBan()->model()->index(2, 0));
    QTest::mouseMove(t.luoiBan()->viewport(), r.center());
    QTRY_VERIFY(g->nhan() && g->nhan()->isVisible());
    QVERIFY(g->nhan()->text().contains("Table 3"));
    QVERIFY(g->nhan()->text().contains("Free table"));
    QEvent roi(QEvent::Leave);
    QCoreApplication::sendEvent(t.luoiBan()->viewport(), &roi);
    QVERIFY(!g->nhan()->isVisible());
  }

  // Started at 10:59:55, the clock shows 11:00 by 11:00:05 and redraws only on a new minute.
  void clockTurnsTheMinute() {
    const int cu = DongHoThanChi::chuKyMs();
    DongHoThanChi::chuKyMs() = 20;
    const auto lai = qScopeGuard([cu] { DongHoThanChi::chuKyMs() = cu; });
    QDateTime gio(QDate(2026, 3, 10), QTime(10, 59, 55));
    QWidget w;
    auto* d = new DongHoThanChi(QStringLiteral("Cam"), [&gio] { return gio; }, &w);
    w.show();
    QCOMPARE(d->chu(), QString("10:59"));
    gio = gio.addSecs(10);  // one period later: 11:00:05
    QTRY_COMPARE_WITH_TIMEOUT(d->chu(), QString("11:00"), 1000);
  }

  // Hidden (the classic layout shown) the clock does not tick; shown again it has the time of
  // now at once, not the one it last showed.
  void clockShownAgainIsNotStale() {
    DongHoThanChi::chuKyMs() = 600'000;  // no tick during the test
    const auto lai = qScopeGuard([] { DongHoThanChi::chuKyMs() = 10'000; });
    QDateTime gio(QDate(2026, 3, 10), QTime(10, 15, 0));
    QWidget w;
    auto* d = new DongHoThanChi(QStringLiteral("Cam"), [&gio] { return gio; }, &w);
    w.show();
    QCOMPARE(d->chu(), QString("10:15"));
    d->hide();
    gio = gio.addSecs(47 * 60);
    d->show();
    QCOMPARE(d->chu(), QString("11:02"));
    QCOMPARE(d->findChild<Text*>("gio")->text(), QString("11:02"));
  }

  // The order panel shows its texts whole: the three table actions (shrunk to fit their third of
  // the row) and each line's unit price, which goes under the kitchen label when both do not fit
  // on one line.
  void orderPanelTextsWhole() {
    QuayPhang q;
    Phang p;
    ManHinhPhang m;
    PosScreenThu t(m.screen);
    QTRY_VERIFY(t.hien());
    awaitTask(t.moBanMoi(7));
    t.chonBan(7);
    CartLine l = dong("a", 2, 0);
    l.price = 125000;
    CartLine ghi = dong("b", 1, 0);
    ghi.price = 98000;
    ghi.note = QStringLiteral("less ice");
    t.capNhat([&] {
      t.cac().cua(7).guests = 2;
      t.cac().cua(7).lines << l << ghi;
    });
    QWidget* g = t.tc()->goc;
    QCoreApplication::processEvents();
    QStringList nhan;
    for (Text* x : g->findChildren<Text*>("tcNhanNutVien"))
      if (x->isVisibleTo(g)) {
        const QStringList ve = vpChuVe(x);
        QVERIFY2(ve.contains(x->hienThi()), qPrintable(ve.join('|')));
        nhan << x->hienThi();
      }
    QCOMPARE(nhan, (QStringList{"Change Table", "Join Table", "Split bill"}));
    QListView* ds = nullptr;
    QTRY_VERIFY((ds = g->findChild<QListView*>("tcDsMon")) && ds->isVisible());
    QCoreApplication::processEvents();
    const QStringList ve = vpChuVe(ds->viewport());
    for (const double gia : {125000.0, 98000.0})
      QVERIFY2(ve.contains(TyGia::coKyHieu(gia)), qPrintable(ve.join('|')));
    QVERIFY2(ve.contains("less ice"), qPrintable(ve.join('|')));
    for (const QString& x : ve) QVERIFY2(!x.endsWith(QStringLiteral("…")), qPrintable(ve.join('|')));
  }
};

VP_TEST(PosThanChiTest)
#include "pos_than_chi_test.moc"
