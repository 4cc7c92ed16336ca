// The sales frame in both layouts: the customer picker of the open-table dialog and the invoice
// rules, the classic "Split bill" button, the flat Menu's "ALL" group tab, a search typed on the
// flat table map, and the download chip and LAN lamp of each top bar.
#include <QCoreApplication>
#include <QLineEdit>
#include <QListView>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTest>

#include "await_task.h"
#include "hotel/phong_khach_san.h"
#include "khong_cat.h"
#include "lan/noi_lan_ban.h"
#include "base/chay_nen.h"
#include "i18n/ngon_ngu.h"
#include "nen_thu.h"
#include "phien_thu.h"
#include "pos_screen_thu.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/pos_screen/phan_tu.h"
#include "screens_fixture.h"
#include "sync/tien_do.h"
#include "test_registry.h"
#include "theo_toc_do.h"

namespace {

// A cashier over a store of two categories: "Tea" (Trà đá) and "Cake" (Bánh flan).
struct QuayKhung : PhienThu {
  explicit QuayKhung(const QString& caiDat = QStringLiteral("{}"))
      : PhienThu(R"({"user_id":42,"business_id":3,"location_id":77,"franchise_id":5,"pos_no":2,"ten_nhan_vien":"Cam Cashier","vai_tro_pos":"thu_ngan"})") {
    awaitTask(db->ghiSanPham({ProductsCompanion::insert("1", QStringLiteral("Trà đá"), QStringLiteral("Tea")),
                              ProductsCompanion::insert("2", QStringLiteral("Bánh flan"), QStringLiteral("Cake"))}));
    awaitTask(db->ghiBienThe({VariationsCompanion::insert("11", "1", {}, 2.0), VariationsCompanion::insert("21", "2", {}, 3.0)}));
    awaitTask(db->setSetting("cai_dat_quan", caiDat));
  }
};

struct ManHinhKhung {
  QWidget win;
  PosScreen* screen;
  ManHinhKhung() {
    screen = new PosScreen(&win);
    screen->resize(1600, 900);
    vpCuaSo(win, QSize(1600, 900));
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

QWidget* hopMo(QWidget* win, const QString& name) {
  for (QWidget* w : mo_nhanh::hopDangMo(win)) {
    if (w->objectName() == name) return w;
    if (auto* c = w->findChild<QWidget*>(name)) return c;
  }
  return nullptr;
}

// The names and numbers of the picker's rows, in order.
QStringList hangChon(QWidget* win) {
  QStringList ra;
  QWidget* box = hopMo(win, "hopChonKhach");
  auto* list = box ? box->findChild<QListView*>("dsChonKhach") : nullptr;
  if (!list) return {"(no list)"};
  for (int r = 0; r < list->model()->rowCount(); ++r) {
    const QModelIndex i = list->model()->index(r, 0);
    ra << i.data().toString() + " / " + i.data(Qt::UserRole).toString();
  }
  return ra;
}

}  // namespace

class PosScreenKhungTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { vpNapTaiNguyen(); }
  void cleanup() {
    vpDongHopMo();
    tien_do::tienDoThucDon().setValue(std::nullopt);
  }

  // The picker lists every stored customer, those marked deleted too, a nameless one as
  // "Customers"; a tap answers the customer with its group, "Close" answers none, and an empty
  // store says "No customers yet".
  void customerPickerListsEveryStoredCustomer() {
    QuayKhung q;
    ManHinhKhung m;
    PosScreenThu t(m.screen);
    QTRY_VERIFY(t.hien() && !t.dangTaiMon());
    std::optional<NenThu<std::optional<Customer>>> kq;
    const auto mo = [&] {
      kq.emplace(t.pickCustomer());
      QTRY_VERIFY(hopMo(&m.win, "hopChonKhach"));
    };
    // No customers at all.
    mo();
    QVERIFY(hopMo(&m.win, "hopChonKhach"));
    auto* than = hopMo(&m.win, "hopChonKhach")->findChild<QStackedWidget*>("thanChonKhach");
    QVERIFY(than);
    QCOMPARE(qobject_cast<Text*>(than->currentWidget())->text(), QString("No customers yet"));
    QTest::mouseClick(hopMo(&m.win, "hopChonKhach")->findChild<NutBam*>("Close"), Qt::LeftButton);
    QTRY_VERIFY(kq->xong());
    awaitTask(q.db->ghiKhach({CustomersCompanion::insert("C1", QString("Bao Tran"), QString("0901"), qint64(7)),
                              CustomersCompanion::insert("C2", QString(), QString("0902")),
                              CustomersCompanion::insert("C3", QString("Gone Guest"), std::nullopt, {}, QString("2026-01-02 10:00:00"))}));
    mo();
    QWidget* box = hopMo(&m.win, "hopChonKhach");
    QVERIFY(box);
    QCOMPARE(box->findChild<Text*>("tieuDe")->text(), QString("Select customer"));
    QCOMPARE(hangChon(&m.win), QStringList({"Bao Tran / 0901", "Customers / 0902", "Gone Guest / "}));
    QCOMPARE(box->findChild<QStackedWidget*>("thanChonKhach")->size(), QSize(360, 360));
    QVERIFY(box->findChild<NutBam*>("Close"));
    QVERIFY(!box->findChild<QLineEdit*>());  // no search
    QVERIFY(vpChonKhach(&m.win, "C1"));
    QTRY_VERIFY(kq->xong());
    QVERIFY(kq->ketQua()->has_value());
    QCOMPARE((*kq->ketQua())->customerId, QString("C1"));
    QCOMPARE((*kq->ketQua())->groupId, std::optional<qint64>(7));
    // The deleted one can be chosen too.
    mo();
    QVERIFY(vpChonKhach(&m.win, "C3"));
    QTRY_VERIFY(kq->xong());
    QCOMPARE((*kq->ketQua())->customerId, QString("C3"));
    // "Close".
    mo();
    QTest::mouseClick(hopMo(&m.win, "hopChonKhach")->findChild<NutBam*>("Close"), Qt::LeftButton);
    QTRY_VERIFY(kq->xong());
    QVERIFY(!kq->ketQua()->has_value());
  }

  // The classic "Split bill": a split icon, bold text and a tooltip naming the current table.
  void classicSplitBillButton() {
    QuayKhung q;
    ManHinhKhung m;
    PosScreenThu t(m.screen);
    QTRY_VERIFY(t.hien() && !t.dangTaiMon());
    auto* nut = m.win.findChild<NutBam*>("nutTachHd");
    QVERIFY(nut);
    auto* icon = nut->findChild<phan_tu::IconVe*>();
    QVERIFY(icon);
    QCOMPARE(int(icon->ma()), 0xe0b6);  // call_split
    auto* chu = nut->findChild<Text*>("chuTachHd");
    QCOMPARE(chu->text(), QString("Split bill"));
    QCOMPARE(chu->font().weight(), QFont::Bold);
    t.capNhat([&] { t.banHienTai() = 7; });
    QCOMPARE(nut->toolTip(), QString("Split the bill of Table 7"));
    t.capNhat([&] { t.banHienTai() = 12; });
    QCOMPARE(nut->toolTip(), QString("Split the bill of Table 12"));
  }

  // The flat Menu's group bar starts with "ALL": it shows every item once and keeps the group
  // chosen before; another tab chooses the group at its position less one. The classic bar has
  // no "ALL".
  void flatMenuHasAllFirst() {
    QuayKhung q;
    ManHinhKhung m;
    PosScreenThu t(m.screen);
    QTRY_VERIFY(t.hien() && !t.dangTaiMon());
    QTRY_VERIFY(t.catalogBan().coMonDeBan());
    const QStringList nhom = t.catalogBan().dsNhom;
    QCOMPARE(nhom.size(), 2);
    auto nhan = [&] {
      QStringList ra;
      for (NutBam* c : t.v()->nhom->chips()) ra << c->findChild<Text*>()->text();
      return ra;
    };
    QCOMPARE(nhan(), nhom);
    Phang p;
    t.capNhat([&] { t.tabHienTai() = 0; });
    QCOMPARE(nhan(), QStringList{"ALL"} + nhom);
    QTest::mouseClick(t.v()->nhom->chips()[2], Qt::LeftButton);
    QCOMPARE(t.nhomDangChon(), 1);
    QCOMPARE(t.luoiMon()->model()->ds().size(), 1);
    QTest::mouseClick(t.v()->nhom->chips()[0], Qt::LeftButton);
    QVERIFY(t.xemTatCa());
    QCOMPARE(t.nhomDangChon(), 1);  // kept
    QCOMPARE(t.luoiMon()->model()->ds().size(), 2);
    QTest::mouseClick(t.v()->nhom->chips()[1], Qt::LeftButton);
    QVERIFY(!t.xemTatCa());
    QCOMPARE(t.nhomDangChon(), 0);
    QCOMPARE(t.luoiMon()->model()->ds().size(), 1);
  }

  // A search typed on the flat table map goes to the Menu with its results; in counter sales
  // and in the classic layout the tab stays.
  void searchOnTheFlatMapGoesToTheMenu_data() {
    QTest::addColumn<bool>("phang");
    QTest::addColumn<QString>("caiDat");
    QTest::addColumn<int>("tab");
    QTest::newRow("flat, tables") << true << "{}" << 0;
    QTest::newRow("flat, counter sales") << true << R"({"sell_mode":"fast"})" << 1;
    QTest::newRow("classic") << false << "{}" << 1;
  }
  void searchOnTheFlatMapGoesToTheMenu() {
    QFETCH(bool, phang);
    QFETCH(QString, caiDat);
    QFETCH(int, tab);
    QuayKhung q(caiDat);
    ManHinhKhung m;
    PosScreenThu t(m.screen);
    QTRY_VERIFY(t.hien() && !t.dangTaiMon());
    QTRY_COMPARE(t.caiDatQuan().banNhanhTaiQuay(), caiDat.contains("fast"));
    std::optional<Phang> p;
    if (phang) p.emplace();
    QCOMPARE(t.tabHienTai(), 1);
    t.timCtrl()->setText(QStringLiteral("TRÀ"));
    QCOMPARE(t.tabHienTai(), tab);
    QCOMPARE(t.tuKhoa(), QString("trà"));
    QCOMPARE(t.timCtrl()->text(), QString("TRÀ"));
    if (tab == 0) QCOMPARE(t.luoiMon()->model()->ds().size(), 1);
  }

  // The flat order head names a walk-in and the guests in the language shown: "Khách lẻ ·
  // 1 khách" in Vietnamese, not "Walk-in · 1 khách"; a stored customer's name stays as it is.
  void flatOrderHeadNamesTheCustomerInTheLanguageShown_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("khach");
    QTest::addColumn<QString>("shown");
    QTest::newRow("walk-in en") << "en" << "Walk-in" << "Walk-in · 1 guest";
    QTest::newRow("walk-in vi") << "vi" << "Walk-in" << "Khách lẻ · 1 khách";
    QTest::newRow("nameless vi") << "vi" << "Customers" << "Khách hàng · 1 khách";
    QTest::newRow("named vi") << "vi" << "Bao Tran" << "Bao Tran · 1 khách";
  }
  void flatOrderHeadNamesTheCustomerInTheLanguageShown() {
    QFETCH(QString, lang);
    QFETCH(QString, khach);
    QFETCH(QString, shown);
    QuayKhung q;
    const auto en = qScopeGuard([&q] { awaitTask(NgonNgu::doi("en", *q.prefs)); });
    awaitTask(NgonNgu::doi(lang, *q.prefs));
    ManHinhKhung m;
    PosScreenThu t(m.screen);
    QTRY_VERIFY(t.hien() && !t.dangTaiMon());
    Phang p;
    awaitTask(t.moBanMoi(3));
    t.capNhat([&] {
      t.cac().cua(3).customer = khach;
      t.cac().cua(3).guests = 1;
      t.banHienTai() = 3;
    });
    const auto dong = [&] {
      QStringList ra;
      for (Text* x : t.tc()->goc->findChildren<Text*>("tcKhachDon"))
        if (x->isVisibleTo(t.tc()->goc)) ra << x->hienThi();
      return ra;
    };
    QTRY_COMPARE(dong(), QStringList{shown});
  }

  // The settings menu of a hotel shows every row whole in its 260 px, in both languages: a long
  // label ("Hotel on the web (bookings…)") wraps onto a second line of its row.
  void settingsMenuRowsWhole_data() {
    QTest::addColumn<QString>("lang");
    QTest::newRow("en") << "en";
    QTest::newRow("vi") << "vi";
  }
  void settingsMenuRowsWhole() {
    QFETCH(QString, lang);
    QuayKhung q;
    const auto en = qScopeGuard([&q] { awaitTask(NgonNgu::doi("en", *q.prefs)); });
    awaitTask(NgonNgu::doi(lang, *q.prefs));
    ManHinhKhung m;
    PosScreenThu t(m.screen);
    QTRY_VERIFY(t.hien() && !t.dangTaiMon());
    t.capNhat([&] { t.dsPhongDangO() = DsPhongDangO{true, {}, QDateTime::currentDateTime()}; });
    app::chayNen(t.moMenuCaiDat());
    QWidget* menu = nullptr;
    QTRY_VERIFY((menu = hopMo(&m.win, "vpMenuNhanh")));
    QCoreApplication::processEvents();
    QStringList nhan;
    for (Text* x : menu->findChildren<Text*>()) nhan << x->hienThi();
    QVERIFY2(nhan.contains(NgonNgu::dich("Hotel on the web (bookings…)")), qPrintable(nhan.join('|')));
    QVERIFY2(vpBiCat(menu).isEmpty(), qPrintable(vpBiCat(menu).join('\n')));
    vpDongHopMo();
  }

  // What another terminal did (a table paid, moved or merged there) is told in the message bar,
  // which takes no tap: no dialog comes over the screen, and the cashier's next tap lands.
  void anotherTerminalsNewsTakesNoTap() {
    QuayKhung q;
    ManHinhKhung m;
    PosScreenThu t(m.screen);
    QTRY_VERIFY(t.hien() && !t.dangTaiMon());
    QVERIFY(t.noiLan());
    // The first notice stays a moment, the second its usual time.
    const int lau = t.chuKy().tinLau;
    t.chuKy().tinLau = theoTocDo(100);
    t.noiLan()->baoLan(QStringLiteral("Table 3 was paid on POS 3 (invoice BL.250101.7.3.00001)"));
    t.chuKy().tinLau = lau;
    t.noiLan()->baoLan(QStringLiteral("Table 4 was moved on POS 3"));
    QTRY_COMPARE(t.tinNhan(), QString("Table 3 was paid on POS 3 (invoice BL.250101.7.3.00001)"));
    // Both told, one after the other, with no tap: no dialog came over the screen meanwhile.
    QTRY_COMPARE(t.tinNhan(), QString("Table 4 was moved on POS 3"));
    QVERIFY(t.noiLan()->baoLanCho().isEmpty());
    QVERIFY(!mo_nhanh::coHopMo(&m.win));
    QWidget* bar = m.win.findChild<QWidget*>("thanhTin");
    QVERIFY(bar && bar->isVisible() && bar->testAttribute(Qt::WA_TransparentForMouseEvents));
    // A tap where the bar lies reaches what is under it.
    const QPoint giua = bar->mapTo(&m.win, bar->rect().center());
    QWidget* duoi = m.win.childAt(giua);
    QVERIFY(duoi && duoi != bar && !bar->isAncestorOf(duoi));
    vpChoYen(m.screen);
    QVERIFY(m.win.grab().save(vpThuMucAnh() + "/tin_lan-en.png"));
  }

  // The "no connection" band moves nothing of the layout as it comes and goes.
  void noConnectionBandMovesNothing() {
    QuayKhung q;
    ManHinhKhung m;
    PosScreenThu t(m.screen);
    QTRY_VERIFY(t.hien() && !t.dangTaiMon());
    vpChoYen(m.screen);
    QWidget* dai = m.win.findChild<QWidget*>("daiMatMang");
    QVERIFY(dai);
    const auto noiDung = [&] {
      QWidget* bb = m.win.findChild<QWidget*>("bocCucKinh");
      return QRect(bb->mapTo(&m.win, QPoint()), bb->size());
    };
    const QRect truoc = noiDung();
    t.capNhat([&] { t.coMang() = false; });
    vpChoYen(m.screen);
    QVERIFY(dai->isVisible());
    QCOMPARE(noiDung(), truoc);
    t.capNhat([&] { t.coMang() = true; });
    vpChoYen(m.screen);
    QVERIFY(!dai->isVisible());
    QCOMPARE(noiDung(), truoc);
  }

  // Both top bars hold the menu download chip (icon, "Menu" with the percentage, the stage as
  // its tooltip, a check mark once finished) and the LAN lamp.
  void topBarsHoldTheDownloadChipAndTheLanLamp() {
    QuayKhung q;
    ManHinhKhung m;
    PosScreenThu t(m.screen);
    QTRY_VERIFY(t.hien() && !t.dangTaiMon());
    const auto trongBar = [&](QWidget* bar) {
      QWidget* chip = nullptr;
      for (auto* c : bar->findChildren<QWidget*>("oTaiMon"))
        if (c->isVisibleTo(bar)) chip = c;
      return chip;
    };
    for (const bool phang : {false, true}) {
      std::optional<Phang> p;
      if (phang) p.emplace();
      t.veLai();
      QWidget* bar = phang ? t.tc()->goc->findChild<QWidget*>("dauTrang") : m.win.findChild<QWidget*>("topBar");
      QVERIFY(bar);
      QVERIFY2(bar->findChild<QWidget*>("denLan"), phang ? "flat" : "classic");
      tien_do::tienDoThucDon().setValue(std::nullopt);
      QVERIFY(!trongBar(bar));
      tien_do::tienDoThucDon().setValue(TienDoThucDon{ChangTai::ghiVaoMay, 50, 100});
      QWidget* chip = trongBar(bar);
      QVERIFY2(chip, phang ? "flat" : "classic");
      const TienDoThucDon dang{ChangTai::ghiVaoMay, 50, 100};
      QVERIFY(chip->findChild<Text*>("oTaiMonChu") && chip->findChild<phan_tu::IconVe*>("oTaiMonIcon"));
      QCOMPARE(chip->findChild<Text*>("oTaiMonChu")->text(), "Menu " + QString::number(dang.phanTram()) + "%");
      QCOMPARE(chip->toolTip(), dang.moTa());
      QCOMPARE(chip->findChild<phan_tu::IconVe*>("oTaiMonIcon")->ma(), bieu_tuong::Ma::taiVe);
      tien_do::tienDoThucDon().setValue(TienDoThucDon{ChangTai::xong, 0, 0});
      QCOMPARE(chip->findChild<Text*>("oTaiMonChu")->text(), QString("Menu 100%"));
      QCOMPARE(chip->findChild<phan_tu::IconVe*>("oTaiMonIcon")->ma(), bieu_tuong::Ma::tich);
      tien_do::tienDoThucDon().setValue(std::nullopt);
      QVERIFY(!trongBar(bar));
    }
  }
};
VP_TEST(PosScreenKhungTest)
#include "pos_screen_khung_test.moc"
