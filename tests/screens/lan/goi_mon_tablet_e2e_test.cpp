// A waiter's order from a phone to the kitchen: headless chromium at phone width on the tablet
// page, served by the tablet service on a store server over the table store that the sales
// screen syncs with, wired to the screen's menu, floor plan and kitchen print as the LAN manager
// wires them; two fake kitchen printers on 127.0.0.1.
#include <memory>

#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "lan/cong_quan.h"
#include "lan/goi_mon_tablet.h"
#include "lan/kho_ban.h"
#include "lan/may_chu_quan.h"
#include "lan/noi_lan_ban.h"
#include "lan/quan_ly_lan.h"
#include "may_in_gia.h"
#include "order/catalog.h"
#include "pos_screen_thu.h"
#include "quan_bep_thu.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens_fixture.h"
#include "test_registry.h"
#include "theo_toc_do.h"
#include "trinh_duyet_thu.h"

namespace {

struct QuanGoiMon : QuanBep {
  QWidget win;
  PosScreen* screen = nullptr;
  QTemporaryDir dir;
  std::shared_ptr<KhoBan> kho;
  std::unique_ptr<MayChuQuan> mc;

  QuanGoiMon() {
    screen = new PosScreen(&win);
    screen->resize(1280, 800);
    kho = std::make_shared<KhoBan>(std::make_shared<LuuKhoTep>(dir.path() + "/kho.json"), 2);
    awaitTask(kho->nap());
  }
  ~QuanGoiMon() {
    if (mc) awaitTask(mc->dung());
    delete screen;
  }
  // The tablet service on a loopback port, reaching the screen through the LAN manager's slots.
  void moTablet() {
    QuanLyLan& lan = QuanLyLan::chung();
    GoiMonTablet::InBep inBep = [&lan](qint64 ban, QStringList uids,
                                       QString ten) -> std::optional<QCoro::Task<std::optional<QString>>> {
      if (!lan.inBepChoTablet) return std::nullopt;
      return lan.inBepChoTablet(ban, std::move(uids), std::move(ten));
    };
    const QString pin = goi_mon_tablet::bamPin(QStringLiteral("2468"), 1000);
    auto tb = std::make_shared<GoiMonTablet>(
        inBep, kho, [pin]() { return [](QString p) -> QCoro::Task<std::optional<QString>> { co_return p; }(pin); },
        [&lan] { return lan.soDoTablet ? lan.soDoTablet() : Json{{"soBan", 0}}; },
        [&lan]() { return lan.thucDonTablet(); });
    TuyChonMayChuQuan t;
    t.diaChi = QHostAddress::LocalHost;
    t.cong = 0;
    mc = std::make_unique<MayChuQuan>(kho, QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"),
                                      [] { return std::optional<QString>(); }, 5, t);
    mc->xuLyTablet = [tb](YeuCauHttp yc) { return tb->xuLy(std::move(yc)); };
    awaitTask(mc->batDau());
  }
};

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

}  // namespace

class GoiMonTabletE2eTest : public QObject {
  Q_OBJECT
  std::unique_ptr<TrinhDuyetThu> b_;

 private slots:
  void initTestCase() {
    vpNapTaiNguyen();
    if (TrinhDuyetThu::chuongTrinh().isEmpty())
      QSKIP("chromium is not installed (apt-get install chromium); the page tests need it");
    b_ = std::make_unique<TrinhDuyetThu>();
    const std::optional<QString> why = b_->batDau();
    QVERIFY2(!why, qPrintable(why.value_or(QString())));
  }
  void cleanupTestCase() { b_.reset(); }
  void cleanup() { vpDongHopMo(); }

  void phoneToKitchen() {
    QuanGoiMon q;
    q.bar.noiDanhTinh();
    q.hot.noiDanhTinh();
    QVERIFY(vpCuaSo(q.win));
    PosScreenThu t(q.screen);
    QTRY_VERIFY(t.hien());
    QVERIFY(t.choSanSang());
    QTRY_VERIFY(t.noiLan() && t.noiLan()->findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly));
    t.noiLan()->taoDongBo(std::make_shared<CongNoiBo>(q.kho, 5, QStringLiteral("POS 2")));
    Catalog c = Catalog::tuBang({bienThe("v-tea", "p-tea", 18000), bienThe("v-soup", "p-soup", 45000)},
                                {sanPham("p-tea", "Lotus tea", "Drinks"), sanPham("p-soup", "Crab soup", "Food")});
    t.catalogBan() = c;
    t.caiDatQuan() = CaiDatQuan::tuJson(R"({"tags_note":{"p-soup":["no pepper","extra lime"]}})");
    q.moTablet();

    TrangThu p(*b_, 390, 844, true);
    p.mo(QStringLiteral("http://127.0.0.1:%1/order").arg(q.mc->congDangNghe()));
    p.go("#f-ten", "Mai");
    p.go("#f-pin", "2468");
    p.bam("#b-login");
    QVERIFY(p.choDen("!document.getElementById('v-tables').hidden"));
    // The screen's layout: the default one with its areas.
    QCOMPARE(p.js("document.querySelectorAll('#areas button').length"), Json(t.soDoBan().khu.size() + 1));
    p.bam("#tiles button[data-t='5']");
    QVERIFY(p.choDen("!document.getElementById('v-menu').hidden"));
    const auto tap = [&](const char* group, const char* name) {
      p.js(QStringLiteral("[...document.querySelectorAll('#groups button')].find(e=>e.textContent===%1).click()")
               .arg(TrangThu::trich(QString::fromUtf8(group))));
      p.js(QStringLiteral("[...document.querySelectorAll('#items .item')].find(e=>e.firstChild.textContent===%1).click()")
               .arg(TrangThu::trich(QString::fromUtf8(name))));
    };
    tap("Drinks", "Lotus tea");
    tap("Food", "Crab soup");
    p.bam("#b-review");
    p.bam("#shared button[data-tl='1'][data-tk='0']");  // "no pepper" on the soup
    p.bam("#b-send2");
    QVERIFY(p.choDen("document.getElementById('m-menu').textContent.startsWith('Sent 2 item(s)')"));

    // The counter prints both, each on its printer, under the waiter's name; the screen holds table 5.
    QTRY_COMPARE_WITH_TIMEOUT(q.phieu(q.hot), 1, 10'000);
    QTRY_COMPARE_WITH_TIMEOUT(q.phieu(q.bar), 1, 10'000);
    const QString hot = q.hot.dong().join('\n');
    QVERIFY2(hot.contains("Crab soup") && hot.contains("no pepper"), qPrintable(hot));
    QVERIFY(hot.contains(QString::fromUtf8("Tablet · Mai")));
    QVERIFY(q.bar.dong().join('\n').contains("Lotus tea"));
    QVERIFY(t.cac().banCoMo(5));
    // The page asks for the print's result every 1.5 s of its clock; the counter records it just
    // after the printer took the ticket, so a first answer may still be "waiting": the clock goes
    // on until the page shows the expression true.
    auto theoDongHo = [&](const char* expr) {
      for (int i = 0; i < 20; ++i) {
        p.choDen("window.__cho(1500)===1", theoTocDo(500));
        p.tick(1500);
        if (p.choDen(QString::fromUtf8(expr), theoTocDo(1000))) return true;
      }
      return false;
    };
    QVERIFY(theoDongHo("document.getElementById('m-menu').textContent==='Table 5: kitchen ticket printed (2 item(s)).'"));
    p.chup("tablet_e2e_printed");

    // The kitchen printer's cover is open: the counter is told, and so is the phone.
    q.hot.kichBan.truoc.eot2 = 0x16;
    tap("Food", "Crab soup");
    p.bam("#b-send");
    QVERIFY(p.choDen("document.getElementById('m-menu').textContent.startsWith('Sent 1 item(s)')"));
    QTRY_VERIFY_WITH_TIMEOUT(mo_nhanh::coHopMo(&q.win), 10'000);
    auto* close = mo_nhanh::hopDangMo(&q.win).last()->findChild<NutBam*>("Close");
    QVERIFY(close);
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(theoDongHo("document.querySelectorAll('#alerts div').length===1"));
    const QString text = p.chu("document.querySelector('#alerts div').textContent");
    QVERIFY2(text.startsWith(QString::fromUtf8("TABLE 5: THE KITCHEN DID NOT GET THE TICKET — Hot: ")), qPrintable(text));
    QVERIFY2(text.contains("cover is open"), qPrintable(text));
    p.chup("tablet_e2e_cover_open");
    if (const QString dir = qEnvironmentVariable("VP_SHOT_DIR"); !dir.isEmpty())
      q.win.grab().save(dir + "/tablet_e2e_counter.png");
  }
};

VP_TEST(GoiMonTabletE2eTest)
#include "goi_mon_tablet_e2e_test.moc"
