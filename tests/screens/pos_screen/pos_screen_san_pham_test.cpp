// The Products tab on the sales screen, over a store file: category cards sorted without regard
// to case and without the favourite groups, a category opened and left, a search across the
// categories and its no-hit text, the empty catalog, and a tap that names the table only when a
// line was added.
#include <QCoreApplication>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTest>

#include "await_task.h"
#include "khong_cat.h"
#include "ngon_ngu_thu.h"
#include "order/man_hinh_ban.h"
#include "phien_thu.h"
#include "pos_screen_thu.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens_fixture.h"
#include "sync/tien_do.h"
#include "test_registry.h"

namespace san_pham_thu {

// A signed-in cashier over a store file; with mon, a small catalog and one favourite group.
struct Quay : PhienThu {
  explicit Quay(bool mon)
      : PhienThu(R"({"user_id":42,"business_id":3,"location_id":77,"franchise_id":5,"pos_no":2,)"
                 R"("ten_nhan_vien":"Cam Cashier","ma_chuoi":"demo","ten_quan":"Q001","vai_tro_pos":"thu_ngan"})") {
    awaitTask(db->setSetting("cai_dat_quan", QStringLiteral("{}")));
    if (!mon) return;
    QList<ProductsCompanion> sp;
    QList<VariationsCompanion> bt;
    const QList<std::tuple<QString, QString, QString, double>> ds = {
        {"1", "latte", "coffee", 3}, {"2", "Espresso", "Drinks", 2.5}, {"3", "Bánh mì", "Food", 4},
        {"4", "americano", "Drinks", 2}, {"5", "Zebra cake", "Bakery", 5}};
    for (const auto& [id, ten, nhom, gia] : ds) {
      sp << ProductsCompanion::insert(id, ten, nhom);
      bt << VariationsCompanion::insert("v" + id, id, {}, gia);
    }
    awaitTask(db->ghiSanPham(sp));
    awaitTask(db->ghiBienThe(bt));
    awaitTask(db->setSetting("mon_yeu_thich", QStringLiteral(R"({"nhom":[{"ten":"Morning","mon":["v2","v3"]}]})")));
  }
};

struct Man {
  QWidget win;
  PosScreen* screen;
  Man() {
    screen = new PosScreen(&win);
    screen->resize(1280, 800);
    vpCuaSo(win);
    vpChoManHinhBan(screen);
  }
  PosScreenThu thu() { return PosScreenThu(screen); }
};

QString chu(QWidget* w, const char* name) {
  auto* t = w->findChild<Text*>(name);
  return t && t->isVisible() ? t->hienThi() : QStringLiteral("(hidden)");
}

QStringList the(TabSanPhamView* v) {
  QStringList out;
  for (int i = 0; i < v->modelThe()->rowCount(); ++i) out << v->modelThe()->the(i)->first;
  return out;
}

QStringList dong(TabSanPhamView* v) {
  QStringList out;
  for (int i = 0; i < v->modelDong()->rowCount(); ++i) out << v->modelDong()->mon(i)->name;
  return out;
}

// A palette in force while it lives, the one before it put back after everything else went.
struct MauTam {
  explicit MauTam(const QString& ma) : truoc(PosMau::ma()) { PosMau::datTheoMa(ma); }
  ~MauTam() { PosMau::datTheoMa(truoc); }
  QString truoc;
};
// The sales screen in a window of a till's size, in a palette and a language.
struct ManHinhCo {
  ManHinhCo(const QString& palette, const QString& lang, QSize size) : mau(palette), ngonNgu(lang) {
    screen = new PosScreen(&win);
    screen->resize(size);
    vpCuaSo(win, size);
    vpChoManHinhBan(screen);
  }
  MauTam mau;
  Quay q{false};
  const NgonNguThu ngonNgu;
  QWidget win;
  PosScreen* screen = nullptr;
};
// The last shown widget of that name under root; null when none shows.
QWidget* hienTheoTen(QWidget* root, const char* ten) {
  QWidget* hien = nullptr;
  for (QWidget* w : root->findChildren<QWidget*>(ten))
    if (w->isVisible()) hien = w;
  return hien;
}

class PosScreenSanPhamTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { vpNapTaiNguyen(); }
  void cleanup() { vpDongHopMo(); }

  void browseCategoriesAndSearch() {
    Quay q(true);
    Man m;
    PosScreenThu t = m.thu();
    QTRY_VERIFY(!t.catalogBan().dsNhomYeuThich.isEmpty());  // the favourite tab is in force
    t.capNhat([&] { t.tabHienTai() = 0; });
    TabSanPhamView* v = t.tabSp();
    QVERIFY(v && v->isVisible());
    QCOMPARE(v->than()->currentIndex(), int(TabSanPhamView::kThe));
    QCOMPARE(the(v), (QStringList{"Bakery", "coffee", "Drinks", "Food"}));
    QCOMPARE(chu(v, "tieuDeTab"), QString("Product groups"));
    QCOMPARE(chu(v, "chipSo"), QString("4 groups · 5 items"));
    // A card opens its category: the back button and the name replace the title.
    v->luoiThe()->onTap(2);
    QCOMPARE(t.nhomSpDangXem(), std::optional<QString>("Drinks"));
    QCOMPARE(chu(v, "tenNhomMo"), QString("Drinks"));
    QCOMPARE(chu(v, "tieuDeTab"), QString("(hidden)"));
    QCOMPARE(dong(v), (QStringList{"americano", "Espresso"}));
    QVERIFY(!v->modelDong()->hienNhom());
    QCOMPARE(chu(v, "chipSo"), QString("2 items"));
    // A search lists hits of every category with their category; clearing it returns.
    t.capNhat([&] { t.tuKhoa() = "e"; });
    QCOMPARE(chu(v, "tieuDeTab"), QString("Search results"));
    QCOMPARE(dong(v), (QStringList{"americano", "Espresso", "latte", "Zebra cake"}));
    QVERIFY(v->modelDong()->hienNhom());
    t.capNhat([&] { t.tuKhoa() = "zz"; });
    QCOMPARE(v->than()->currentIndex(), int(TabSanPhamView::kKhongCo));
    QCOMPARE(chu(v, "khongCoSp"), QString("No products match \"zz\"."));
    QCOMPARE(chu(v, "chipSo"), QString("0 items"));
    t.capNhat([&] { t.tuKhoa().clear(); });
    QCOMPARE(dong(v), (QStringList{"americano", "Espresso"}));
    // Back to the cards.
    QTest::mouseClick(v->findChild<NutBam*>("veNhom"), Qt::LeftButton);
    QCOMPARE(t.nhomSpDangXem(), std::nullopt);
    QCOMPARE(v->than()->currentIndex(), int(TabSanPhamView::kThe));
    // A category that left the catalog is ignored, not cleared.
    t.capNhat([&] { t.nhomSpDangXem() = "Gone"; });
    QCOMPARE(v->than()->currentIndex(), int(TabSanPhamView::kThe));
    QCOMPARE(t.nhomSpDangXem(), std::optional<QString>("Gone"));
  }

  void tapNamesTheTableOnlyWhenAdded() {
    Quay q(true);
    Man m;
    PosScreenThu t = m.thu();
    QTRY_VERIFY(t.catalogBan().coMonDeBan());
    t.capNhat([&] {
      t.tabHienTai() = 0;
      t.nhomSpDangXem() = "Food";
    });
    TabSanPhamView* v = t.tabSp();
    QCOMPARE(dong(v), QStringList{"Bánh mì"});
    // Table 1 is not open: the open-table dialog comes first and no message is shown.
    v->luoiDong()->onTap(0);
    QTRY_VERIFY(!mo_nhanh::hopDangMo(&m.win).isEmpty());
    QCOMPARE(t.tinNhan(), QString());
    vpDongHopMo();
    awaitTask(t.moBanMoi(1));
    v->luoiDong()->onTap(0);
    QCOMPARE(t.cac().cua(1).lines.size(), 1);
    QCOMPARE(t.tinNhan(), QString("Bánh mì added to Table 1"));
  }

  void emptyCatalog() {
    Quay q(false);
    Man m;
    PosScreenThu t = m.thu();
    QVERIFY(t.choSanSang());
    t.capNhat([&] { t.tabHienTai() = 0; });
    TabSanPhamView* v = t.tabSp();
    QCOMPARE(v->than()->currentIndex(), int(TabSanPhamView::kTrong));
    QCOMPARE(chu(v, "tieuDeTab"), QString("Product groups"));
    QCOMPARE(chu(v, "chipSo"), QString("0 groups · 0 items"));
    // Waits for the page to be on screen: the screen's start may still be under way.
    QTRY_VERIFY(v->findChild<QWidget*>("oChuaCoMon")->isVisible());
    // A search with no catalog shows its no-hit text, not the panel.
    t.capNhat([&] { t.tuKhoa() = "x"; });
    QCOMPARE(v->than()->currentIndex(), int(TabSanPhamView::kKhongCo));
  }

  // The panel of a missing catalog, on the Restaurant tab (under the table map) and on the
  // Products tab, and the panel of its download while one runs: their titles, texts and button
  // whole in every palette, both languages and the window sizes of a till.
  void emptyCatalogPanelShowsAllItsText_data() {
    QTest::addColumn<QString>("palette");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QSize>("size");
    const auto hang = [](const char* p, const char* l, QSize z) {
      QTest::newRow(qPrintable(QString("%1-%2-%3x%4").arg(p, l).arg(z.width()).arg(z.height()))) << QString(p) << QString(l) << z;
    };
    for (const char* p : {"toi", "sang", "thanchi"})
      for (const char* l : {"en", "vi"}) hang(p, l, QSize(1280, 800));
    // The other sizes in the longer language, in the classic and the flat layout.
    for (const char* p : {"toi", "thanchi"})
      for (const QSize z : {QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)}) hang(p, "vi", z);
  }
  void emptyCatalogPanelShowsAllItsText() {
    QFETCH(QString, palette);
    QFETCH(QString, lang);
    QFETCH(QSize, size);
    ManHinhCo m(palette, lang, size);
    QWidget& win = m.win;
    PosScreen* screen = m.screen;
    PosScreenThu t(screen);
    QVERIFY(t.choSanSang());
    // The flat layout's Restaurant tab is the table map alone; its menu is the Products tab.
    QList<int> tabs{man_hinh_ban::kSanPham};
    if (!PosMau::laPhang()) tabs.prepend(man_hinh_ban::kNhaHang);
    const auto khongTai = qScopeGuard([] { tien_do::tienDoThucDon().setValue(std::nullopt); });
    for (const int tab : tabs) {
      t.moTab(tab);
      for (const char* ten : {"oChuaCoMon", "oTienDo"}) {
        if (QLatin1String(ten) == QLatin1String("oTienDo")) {
          tien_do::tienDoThucDon().setValue(TienDoThucDon{ChangTai::ghiVaoMay, 50, 100});
          t.capNhat([] {});
        }
        QWidget* panel = nullptr;
        QTRY_VERIFY2((panel = hienTheoTen(screen, ten)) != nullptr, ten);
        vpChoYen(screen);
        QVERIFY2(vpBiCat(panel).isEmpty(), qPrintable(vpBiCat(panel).join('\n')));
        QVERIFY(win.grab().save(vpThuMucAnh() + QString("/%1-%2-%3-%4x%5-%6.png")
                                                    .arg(ten, palette, lang)
                                                    .arg(size.width())
                                                    .arg(size.height())
                                                    .arg(tab == man_hinh_ban::kNhaHang ? "ban" : "san_pham")));
      }
      tien_do::tienDoThucDon().setValue(std::nullopt);
      t.capNhat([] {});
    }
  }

  // The classic layout's table bar and bottom-right bar show every button label whole.
  void bottomBarButtonsShowTheirWholeLabels_data() {
    QTest::addColumn<QString>("palette");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QSize>("size");
    for (const char* p : {"toi", "sang"})
      for (const char* l : {"en", "vi"})
        for (const QSize z : {QSize(1024, 768), QSize(1280, 800), QSize(1366, 768), QSize(1920, 1080)})
          QTest::newRow(qPrintable(QString("%1-%2-%3x%4").arg(p, l).arg(z.width()).arg(z.height())))
              << QString(p) << QString(l) << z;
  }
  void bottomBarButtonsShowTheirWholeLabels() {
    QFETCH(QString, palette);
    QFETCH(QString, lang);
    QFETCH(QSize, size);
    ManHinhCo m(palette, lang, size);
    QWidget& win = m.win;
    PosScreen* screen = m.screen;
    PosScreenThu t(screen);
    QVERIFY(t.choSanSang());
    t.moTab(man_hinh_ban::kNhaHang);
    for (const char* ten : {"thanhDuoiPhai", "thanhThaoTacBan"}) {
      QWidget* bar = nullptr;
      QTRY_VERIFY2((bar = hienTheoTen(screen, ten)) != nullptr, ten);
      vpChoYen(screen);
      QVERIFY2(bar->findChildren<Text*>().size() > 0, ten);
      QVERIFY2(vpNutBiCat(bar).isEmpty(), qPrintable(vpNutBiCat(bar).join('\n')));
      QVERIFY2(vpBiCat(bar).isEmpty(), qPrintable(vpBiCat(bar).join('\n')));
    }
    QVERIFY(win.grab().save(vpThuMucAnh() + QString("/thanhDuoi-%1-%2-%3x%4.png").arg(palette, lang).arg(size.width()).arg(size.height())));
  }
};
VP_TEST(PosScreenSanPhamTest)
}  // namespace san_pham_thu

#include "pos_screen_san_pham_test.moc"
