// The favourite groups and the table layout edited from the sales screen: "Edit favourites"
// without a catalog, groups made from the categories and saved (stored unpushed, in force at
// once, the first tab selected, the count message), all groups removed, a close that keeps
// everything; the layout refused while an open table falls outside the new count (a counter
// ticket never blocks it), saved, and the area tab reset when it is gone; an edit whose local
// store fails says "Not saved" with the reason and leaves what is in force as it was; the icon
// buttons of a group card and of an area row act when tapped (the card or row itself selects).
#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>

#include "await_task.h"
#include "db_fixture.h"
#include "phien_thu.h"
#include "pos_screen_thu.h"
#include "screens/kit/khung_man_hinh.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/nhom_yeu_thich/nhom_yeu_thich.h"
#include "screens/so_do_ban/so_do_ban.h"
#include "screens_fixture.h"
#include "test_registry.h"

namespace cau_hinh_thu {

struct Quay : PhienThu {
  explicit Quay(bool mon)
      : PhienThu(R"({"user_id":42,"business_id":3,"location_id":77,"franchise_id":5,"pos_no":2,)"
                 R"("ten_nhan_vien":"Cam Cashier","ma_chuoi":"demo","ten_quan":"Q001","vai_tro_pos":"thu_ngan"})") {
    awaitTask(db->setSetting("cai_dat_quan", QStringLiteral("{}")));
    // Read with the rest of the stored configuration: once it is in force, the set-up's load is over.
    awaitTask(db->setSetting("pos.ban_nhanh", QStringLiteral("1")));
    if (!mon) return;
    QList<ProductsCompanion> sp;
    QList<VariationsCompanion> bt;
    const QList<std::tuple<QString, QString, QString>> ds = {
        {"1", "Latte", "Drinks"}, {"2", "Bánh mì", "Food"}, {"3", "Americano", "Drinks"}, {"4", "Croissant", "Bakery"}};
    for (const auto& [id, ten, nhom] : ds) {
      sp << ProductsCompanion::insert(id, ten, nhom);
      bt << VariationsCompanion::insert("v" + id, id, {}, 2.0);
    }
    awaitTask(db->ghiSanPham(sp));
    awaitTask(db->ghiBienThe(bt));
  }
  std::optional<QString> dat(const char* key) { return awaitTask(db->getSetting(QString::fromLatin1(key))); }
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
  template <class T>
  T* cho(const char* name = nullptr) {
    T* w = nullptr;
    for (int i = 0; i < 100 && !w; ++i) {
      for (QWidget* h : mo_nhanh::hopDangMo(&win))
        if ((w = name ? h->findChild<T*>(name) : h->findChild<T*>())) break;
      if (!w) QTest::qWait(10);
    }
    return w;
  }
};

NutBam* nut(QWidget* w, const QString& name) {
  for (NutBam* b : w->findChildren<NutBam*>(name))
    if (b->isVisible()) return b;
  return nullptr;
}

// A tap through the window, as a finger gives it: the widget under the point takes it.
void cham(QWidget* w) {
  QWidget* win = w->window();
  QTest::mouseClick(win->windowHandle(), Qt::LeftButton, {}, w->mapTo(win, w->rect().center()));
}

// The group cards shown, in list order.
QList<NutBam*> theNhom(QWidget* v) {
  QList<NutBam*> r;
  for (QWidget* mat : v->findChildren<QWidget*>("theNhom"))
    if (auto* b = qobject_cast<NutBam*>(mat->parentWidget()); b && b->isVisible()) r << b;
  return r;
}

QStringList tenNhom(const SuaNhomView* v) {
  QStringList r;
  for (const NhomMon& g : v->trangThai().ds().nhom) r << g.ten;
  return r;
}

class PosScreenCauHinhTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { vpNapTaiNguyen(); }
  void cleanup() { vpDongHopMo(); }

  void favouritesWithoutACatalog() {
    Quay q(false);
    Man m;
    PosScreenThu t = m.thu();
    QVERIFY(t.choSanSang());
    QVERIFY(t.banNhanh());
    auto job = t.suaYeuThich();
    QWidget* hop = m.cho<QWidget>("hopThongTin");
    QVERIFY(hop);
    QCOMPARE(hop->findChild<Text*>("tieuDe")->text(), QString("No product list yet"));
    QVERIFY(!m.cho<SuaNhomView>());
    mo_nhanh::dong(hop);
    awaitTask(std::move(job));
  }

  void favouritesFromCategoriesSavedAndInForce() {
    Quay q(true);
    Man m;
    PosScreenThu t = m.thu();
    QTRY_VERIFY(t.catalogBan().coMonDeBan() && t.banNhanh());
    t.capNhat([&] { t.nhomDangChon() = 2; });
    auto job = t.suaYeuThich();
    SuaNhomView* v = m.cho<SuaNhomView>();
    QVERIFY(v);
    QVERIFY(v->findChild<QWidget*>("chuaCoNhom")->isVisible());
    QVERIFY(v->findChild<Text*>("chonNhomDi")->isVisible());
    QTest::mouseClick(nut(v, "Create from product groups"), Qt::LeftButton);
    // The categories in the order of their first product by name: "Drinks" (Americano), "Food"
    // (Bánh mì), "Bakery" (Croissant).
    QCOMPARE(v->trangThai().ds().nhom.size(), 3);
    QCOMPARE(v->trangThai().ds().nhom[0].ten, QString("Drinks"));
    QCOMPARE(v->findChild<Text*>("dauNhom")->text(), QString("ITEMS IN \"Drinks\""));
    QCOMPARE(v->findChild<Text*>("soChon")->text(), QString("2 selected"));
    QVERIFY(!v->findChild<Text*>("canhBaoNgoai")->isVisible());
    // Unticking a product brings the warning.
    v->bamMon(0);
    QVERIFY(v->findChild<Text*>("canhBaoNgoai")->isVisible());
    QCOMPARE(v->findChild<Text*>("canhBaoNgoai")->text().left(2), QString("1 "));
    QTest::mouseClick(nut(v, "Save"), Qt::LeftButton);
    awaitTask(std::move(job));
    // Stored, marked unpushed, in force: the tabs are the groups (their names clash with the
    // categories, so they carry the star), the first tab selected.
    QCOMPARE(q.dat("mon_yeu_thich"), std::optional<QString>(t.nhomYeuThich().sangJson()));
    QCOMPARE(q.dat("mon_yeu_thich.ban"), std::optional<QString>("1"));
    QCOMPARE(t.nhomYeuThich().nhom.size(), 3);
    QCOMPARE(t.catalogBan().dsNhom.first(), QString("★ Drinks"));
    QCOMPARE(t.nhomDangChon(), 0);
    QCOMPARE(t.tinNhan(), QString("3 group(s) · 3 item(s) pinned"));
    // A second editor starts from the saved groups.
    job = t.suaYeuThich();
    v = m.cho<SuaNhomView>();
    QVERIFY(v);
    QCOMPARE(v->trangThai().ds(), t.nhomYeuThich());
    // Deleting every group and saving: the category tabs come back.
    for (int i = 0; i < 3; ++i) {
      auto del = v->xoa(0);
      QWidget* ask = m.cho<QWidget>("hopXoaNhom");
      QVERIFY(ask);
      QTest::mouseClick(nut(ask, "Delete"), Qt::LeftButton);
      awaitTask(std::move(del));
    }
    QVERIFY(v->findChild<QWidget*>("chuaCoNhom")->isVisible());
    QTest::mouseClick(nut(v, "Save"), Qt::LeftButton);
    awaitTask(std::move(job));
    QCOMPARE(q.dat("mon_yeu_thich"), std::optional<QString>(R"({"nhom":[]})"));
    QCOMPARE(t.tinNhan(), QString("All groups removed"));
    QCOMPARE(t.catalogBan().dsNhom, (QStringList{"Bakery", "Drinks", "Food"}));
  }

  void favouriteCardButtonsAct() {
    Quay q(true);
    Man m;
    PosScreenThu t = m.thu();
    QTRY_VERIFY(t.catalogBan().coMonDeBan() && t.banNhanh());
    auto job = t.suaYeuThich();
    SuaNhomView* v = m.cho<SuaNhomView>();
    QVERIFY(v);
    v->dungTuNhomHang();
    QTRY_COMPARE(theNhom(v).size(), 3);
    QCOMPARE(tenNhom(v), (QStringList{"Drinks", "Food", "Bakery"}));
    cham(nut(theNhom(v)[0], "Move right"));
    QCOMPARE(tenNhom(v), (QStringList{"Food", "Drinks", "Bakery"}));
    QCOMPARE(v->trangThai().chon(), 1);
    QTRY_COMPARE(theNhom(v).size(), 3);
    cham(nut(theNhom(v)[2], "Move left"));
    QCOMPARE(tenNhom(v), (QStringList{"Food", "Bakery", "Drinks"}));
    QCOMPARE(v->trangThai().chon(), 1);
    // The card itself still selects.
    QTRY_COMPARE(theNhom(v).size(), 3);
    cham(theNhom(v)[2]->findChild<Text*>("tenThe"));
    QCOMPARE(v->trangThai().chon(), 2);
    // "Rename" asks for the card's name.
    cham(nut(theNhom(v)[0], "Rename"));
    QWidget* ask = m.cho<QWidget>("hopTenNhom");
    QVERIFY(ask);
    auto* o = ask->findChild<QLineEdit*>("tenNhom");
    QCOMPARE(o->text(), QString("Food"));
    o->setText("Kitchen");
    QTest::mouseClick(nut(ask, "OK"), Qt::LeftButton);
    QTRY_COMPARE(tenNhom(v), (QStringList{"Kitchen", "Bakery", "Drinks"}));
    // "Delete" asks about the card's group.
    QTRY_COMPARE(theNhom(v).size(), 3);
    cham(nut(theNhom(v)[1], "Delete"));
    ask = m.cho<QWidget>("hopXoaNhom");
    QVERIFY(ask);
    QCOMPARE(ask->findChild<Text*>("tieuDe")->text(), QString("Delete group Bakery?"));
    QTest::mouseClick(nut(ask, "Delete"), Qt::LeftButton);
    QTRY_COMPARE(tenNhom(v), (QStringList{"Kitchen", "Drinks"}));
    QTest::mouseClick(nut(v, "dongSuaNhom"), Qt::LeftButton);
    awaitTask(std::move(job));
  }

  void favouritesClosedKeepEverything() {
    Quay q(true);
    Man m;
    PosScreenThu t = m.thu();
    QTRY_VERIFY(t.catalogBan().coMonDeBan() && t.banNhanh());
    auto job = t.suaYeuThich();
    SuaNhomView* v = m.cho<SuaNhomView>();
    QVERIFY(v);
    v->dungTuNhomHang();
    QTest::mouseClick(nut(v, "dongSuaNhom"), Qt::LeftButton);
    awaitTask(std::move(job));
    QCOMPARE(q.dat("mon_yeu_thich"), std::nullopt);
    QVERIFY(t.nhomYeuThich().nhom.isEmpty());
  }

  void areaRowIconsAct() {
    Quay q(false);
    Man m;
    PosScreenThu t = m.thu();
    QTRY_VERIFY(!t.dangTaiMon() && t.banNhanh());
    auto job = t.suaSoDoBan();
    SuaSoDoBanView* v = m.cho<SuaSoDoBanView>();
    QVERIFY(v);
    const auto hang = [v](int i) { return nut(v, QString("khu%1").arg(i)); };
    QTRY_VERIFY(hang(1));
    const qsizetype soKhu = v->trangThai().soDo().khu.size();
    const QString ten2 = v->trangThai().soDo().khu[2].ten;
    // The row itself selects its area.
    cham(hang(1)->findChild<Text*>("tenKhu"));
    QCOMPARE(v->trangThai().khuChon(), 1);
    // "Rename" asks with the area's name.
    cham(nut(hang(1), "Rename"));
    QWidget* ask = m.cho<QWidget>("hopHoiChu");
    QVERIFY(ask);
    auto* o = ask->findChild<QLineEdit*>("oChu");
    QCOMPARE(o->text(), v->trangThai().soDo().khu[1].ten);
    o->setText(" garden ");
    QTest::mouseClick(nut(ask, "Done"), Qt::LeftButton);
    QTRY_COMPARE(v->trangThai().soDo().khu[1].ten, QString("GARDEN"));
    // "Delete area" asks about the row's area.
    QTRY_VERIFY(hang(2));
    cham(nut(hang(2), "Delete area"));
    ask = m.cho<QWidget>("hopXoaKhu");
    QVERIFY(ask);
    QCOMPARE(ask->findChild<Text*>("tieuDe")->text(), QString("Delete area %1?").arg(ten2));
    QTest::mouseClick(nut(ask, "Delete area"), Qt::LeftButton);
    QTRY_COMPARE(v->trangThai().soDo().khu.size(), soKhu - 1);
    QTest::mouseClick(nut(m.cho<KhungManHinh>(), "vpNutDong"), Qt::LeftButton);
    awaitTask(std::move(job));
    QCOMPARE(t.soDoBan().khu.size(), soKhu);
  }

  // The local store refuses both documents: each edit is reported with the reason, and neither
  // the groups nor the layout in force change (the next read would bring the old ones back).
  void aStoreThatFailsChangesNothing() {
    Quay q(true);
    dbt::exec(q.file, {"CREATE TRIGGER day_du BEFORE INSERT ON app_settings "
                       "WHEN NEW.key IN ('mon_yeu_thich', 'so_do_ban') BEGIN SELECT RAISE(ABORT, 'disk is full'); END"});
    Man m;
    PosScreenThu t = m.thu();
    QTRY_VERIFY(t.catalogBan().coMonDeBan() && t.banNhanh());
    const QStringList tabs = t.catalogBan().dsNhom;
    t.capNhat([&] { t.nhomDangChon() = 2; });
    {
      auto job = t.suaYeuThich();
      SuaNhomView* v = m.cho<SuaNhomView>();
      QVERIFY(v);
      v->dungTuNhomHang();
      QTest::mouseClick(nut(v, "Save"), Qt::LeftButton);
      awaitTask(std::move(job));
    }
    QCOMPARE(t.tinNhan(), QString("Not saved: disk is full"));
    QVERIFY(t.nhomYeuThich().nhom.isEmpty());
    QCOMPARE(t.catalogBan().dsNhom, tabs);
    QCOMPARE(t.nhomDangChon(), 2);
    QCOMPARE(q.dat("mon_yeu_thich"), std::nullopt);
    {
      auto job = t.suaSoDoBan();
      SuaSoDoBanView* v = m.cho<SuaSoDoBanView>();
      QVERIFY(v);
      v->doiSoBan(30);
      QTest::mouseClick(nut(m.cho<KhungManHinh>(), "vpNutLuu"), Qt::LeftButton);
      awaitTask(std::move(job));
    }
    QCOMPARE(t.tinNhan(), QString("Not saved: disk is full"));
    QCOMPARE(t.soDoBan().soBan, 54);
    QCOMPARE(q.dat("so_do_ban"), std::nullopt);
  }

  void layoutRefusedThenSaved() {
    Quay q(false);
    Man m;
    PosScreenThu t = m.thu();
    QVERIFY(t.choSanSang());
    QVERIFY(t.banNhanh());
    awaitTask(t.moBanMoi(50));
    awaitTask(t.moBanMoi(9002));  // this terminal's counter ticket
    t.capNhat([&] { t.khuDangChon() = 4; });
    // 40 tables leave table 50 out: refused, naming it; the counter ticket is not named.
    {
      auto job = t.suaSoDoBan();
      SuaSoDoBanView* v = m.cho<SuaSoDoBanView>();
      QVERIFY(v);
      v->doiSoBan(40);
      QTest::mouseClick(nut(m.cho<KhungManHinh>(), "vpNutLuu"), Qt::LeftButton);
      QWidget* hop = m.cho<QWidget>("hopThongTin");
      QVERIFY(hop);
      QCOMPARE(hop->findChild<Text*>("noiDung")->text(),
               QString("Tables 50 are occupied but fall outside 40 tables.\n\nPay or close those tables first, then reduce the table count."));
      mo_nhanh::dong(hop);
      awaitTask(std::move(job));
      QCOMPARE(t.soDoBan().soBan, 54);
      QCOMPARE(q.dat("so_do_ban"), std::nullopt);
    }
    // 50 tables, the last area deleted: saved, and the map's tab (the area now gone) is "ALL".
    {
      auto job = t.suaSoDoBan();
      SuaSoDoBanView* v = m.cho<SuaSoDoBanView>();
      QVERIFY(v);
      v->doiSoBan(50);
      auto del = v->xoaKhu(3);
      QWidget* ask = m.cho<QWidget>("hopXoaKhu");
      QVERIFY(ask);
      QTest::mouseClick(nut(ask, "Delete area"), Qt::LeftButton);
      awaitTask(std::move(del));
      QTest::mouseClick(nut(m.cho<KhungManHinh>(), "vpNutLuu"), Qt::LeftButton);
      awaitTask(std::move(job));
    }
    QCOMPARE(t.soDoBan().soBan, 50);
    QCOMPARE(t.soDoBan().khu.size(), 3);
    QCOMPARE(t.khuDangChon(), 0);
    QCOMPARE(q.dat("so_do_ban"), std::optional<QString>(t.soDoBan().sangJson()));
    QCOMPARE(q.dat("so_do_ban.ban"), std::optional<QString>("1"));
    QCOMPARE(t.tinNhan(), QString("Layout saved: 50 tables · 3 areas"));
  }
};
VP_TEST(PosScreenCauHinhTest)
}  // namespace cau_hinh_thu

#include "pos_screen_cau_hinh_test.moc"
