// Dialogs closed by their own buttons hand the sales screen back: a tap on a table tile or on a
// product tile, delivered through the window as the system does, acts again.
#include <QApplication>
#include <QFile>
#include <QTest>

#include "await_task.h"
#include "cho_thu.h"
#include "base/chay_nen.h"
#include "base/pref_store.h"
#include "db/app_db.h"
#include "phien_thu.h"
#include "pos_screen_thu.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/thong_bao.h"
#include "screens/pos_screen/chon_mon.h"
#include "screens_fixture.h"
#include "services/session.h"
#include "services/thong_bao_hq.h"
#include "services/toan_cuc.h"
#include "temp_app_data.h"
#include "test_registry.h"

namespace hop_dong_thu {

// A signed-in cashier over a store file of its own with one product.
struct Quan : PhienThu {
  Quan() : PhienThu(R"({"user_id":42,"business_id":3,"location_id":77,"franchise_id":5,"pos_no":2,"ten_nhan_vien":"Cam Cashier","vai_tro_pos":"thu_ngan"})") {
    awaitTask(db->ghiSanPham({ProductsCompanion::insert("1", QStringLiteral("Cà phê sữa"), QStringLiteral("Coffee"))}));
    awaitTask(db->ghiBienThe({VariationsCompanion::insert("11", "1", {}, 2.5, QStringLiteral("4012"))}));
    awaitTask(db->setSetting("cai_dat_quan", QStringLiteral("{}")));
  }
};

struct ManHinh {
  QWidget win;
  PosScreen* screen;
  ManHinh() {
    screen = new PosScreen(&win);
    screen->resize(1280, 800);
    vpCuaSo(win);
    vpChoManHinhBan(screen);
  }
};

// A left click through the window at a point of it.
void bam(QWidget* win, QPoint p) { QTest::mouseClick(win->windowHandle(), Qt::LeftButton, {}, p); }
void bam(QWidget* win, QWidget* w) { bam(win, w->mapTo(win, w->rect().center())); }

QPoint oBan(LuoiBan* g, qint64 so, QWidget* win) {
  const QList<OBanHien>& ds = g->model()->ds();
  for (int i = 0; i < ds.size(); ++i)
    if (ds[i].so == so) return g->viewport()->mapTo(win, g->visualRect(g->model()->index(i, 0)).center());
  return {};
}

QPoint oMon(LuoiMon* g, QWidget* win) {
  return g->viewport()->mapTo(win, g->visualRect(g->model()->index(0, 0)).center());
}

// The named button of the window's top dialog, once it shows; null when none came.
NutBam* nutTren(QWidget* win, const QString& name) {
  return choDen([&]() -> NutBam* {
    mo_nhanh::LopHop* l = mo_nhanh::LopHop::tren(win);
    NutBam* b = l ? l->findChild<NutBam*>(name) : nullptr;
    return b && b->isVisible() ? b : nullptr;
  });
}

QCoro::Task<> cho(QCoro::Task<std::optional<bool>> job) { co_await job; }

// Table 1 open and current, the grids filled and on screen.
void sanSang(ManHinh& m, PosScreenThu& t) {
  QTRY_VERIFY(t.catalogBan().coMonDeBan());
  t.capNhat([&] {
    t.cac().cua(1).openedAt = QDateTime::currentDateTime();
    t.banHienTai() = 1;
  });
  QTRY_VERIFY(t.luoiBan()->model()->rowCount() > 1);
  QTRY_VERIFY(t.luoiMon()->model()->rowCount() > 0);
  QVERIFY(t.luoiBan()->isVisible() && t.luoiMon()->isVisible());
}

}  // namespace hop_dong_thu

using namespace hop_dong_thu;

class HopDongTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { vpNapTaiNguyen(); }
  void cleanup() { vpDongHopMo(); }

  // The head-office notice over the screen, closed by "Close": a product tap adds to the open
  // table and a tap on a free table opens its dialog.
  void thongBaoDongBangNut() {
    Quan q;
    ManHinh m;
    PosScreenThu t(m.screen);
    sanSang(m, t);
    const ThongBao tb = ThongBao::tuMap(Json::parse(R"({"id":5,"title":"Welcome","body":"Hello"})"));
    auto hien = thong_bao::hienThongBao(m.screen, {tb});
    NutBam* dong = nutTren(&m.win, "vpDongThongBao");
    QVERIFY(dong);
    bam(&m.win, dong);
    QCOMPARE(awaitTask(std::move(hien)), QList<qint64>{5});
    QVERIFY(!mo_nhanh::coHopMo(&m.win));
    bam(&m.win, oMon(t.luoiMon(), &m.win));
    QTRY_COMPARE(t.cac().cua(1).lines.size(), 1);
    bam(&m.win, oBan(t.luoiBan(), 2, &m.win));
    QTRY_VERIFY(m.win.findChild<QWidget*>("hopMoBan"));
  }

  // "Close" tapped twice in a row: the first tap closes the notice, the second stays with it
  // (nothing is added); the next tap on a product adds.
  void thongBaoDongBangHaiCham() {
    Quan q;
    ManHinh m;
    PosScreenThu t(m.screen);
    sanSang(m, t);
    const ThongBao tb = ThongBao::tuMap(Json::parse(R"({"id":6,"title":"Welcome"})"));
    auto hien = thong_bao::hienThongBao(m.screen, {tb});
    NutBam* dong = nutTren(&m.win, "vpDongThongBao");
    QVERIFY(dong);
    const QPoint p = dong->mapTo(&m.win, dong->rect().center());
    QTest::mouseDClick(m.win.windowHandle(), Qt::LeftButton, {}, p);
    QCOMPARE(awaitTask(std::move(hien)), QList<qint64>{6});
    QCOMPARE(t.cac().cua(1).lines.size(), 0);
    bam(&m.win, oMon(t.luoiMon(), &m.win));
    QTRY_COMPARE(t.cac().cua(1).lines.size(), 1);
  }

  // Other dialogs of the screen closed by their buttons: the message box, the confirmation and
  // the open-table dialog. After each, a product tap adds one more.
  void hopKhacDongBangNut() {
    Quan q;
    ManHinh m;
    PosScreenThu t(m.screen);
    sanSang(m, t);
    struct Ca {
      const char* ten;
      std::function<void()> mo;
      QString nut;
    };
    const QList<Ca> ca = {
        {"info", [&] { app::chayNen(t.info(QStringLiteral("Title"), QStringLiteral("Message"))); }, QStringLiteral("Close")},
        {"dialog", [&] { app::chayNen(cho(t.dialog(QStringLiteral("Title"), {}))); }, QStringLiteral("Cancel")},
        {"open table", [&] { bam(&m.win, oBan(t.luoiBan(), 2, &m.win)); }, QStringLiteral("dongHopMoBan")},
    };
    const auto soLuong = [&] { return t.cac().cua(1).lines.isEmpty() ? qint64(0) : t.cac().cua(1).lines[0].qty; };
    qint64 n = 0;
    for (const Ca& c : ca) {
      c.mo();
      NutBam* b = nutTren(&m.win, c.nut);
      QVERIFY2(b, c.ten);
      bam(&m.win, b);
      QTRY_VERIFY2(!mo_nhanh::coHopMo(&m.win), c.ten);
      bam(&m.win, oMon(t.luoiMon(), &m.win));
      ++n;
      QTRY_COMPARE(soLuong(), n);
    }
  }
};

VP_TEST(HopDongTest)
#include "pos_screen_hop_dong_test.moc"
