// The quick-access launcher on the sales screen: opened from its button, it shows only the
// entries whose task exists, with the group headers translated and in upper case; a tap closes
// it and then starts the task ("Sync setup", "Return", "Arrange Table", "Shortcuts"); the cross
// and a tap outside start nothing.
#include <QCoreApplication>
#include <QTest>

#include "await_task.h"
#include "i18n/ngon_ngu.h"
#include "phien_thu.h"
#include "pos_screen_thu.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens_fixture.h"
#include "services/cai_dat_quan.h"
#include "test_registry.h"

namespace truy_cap_thu {

// A signed-in cashier (not a manager) with every permission.
struct Quay : PhienThu {
  Quay()
      : PhienThu(R"({"user_id":42,"business_id":3,"location_id":77,"franchise_id":5,"pos_no":2,)"
                 R"("ten_nhan_vien":"Cam Cashier","ma_chuoi":"demo","ten_quan":"Q001","vai_tro_pos":"thu_ngan"})") {}
  void lang(int rounds = 10) {
    for (int i = 0; i < rounds; ++i) {
      awaitTask(db->getSetting(QStringLiteral("-")));
      QCoreApplication::processEvents();
    }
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
  // The launcher's box, once open.
  QWidget* hop() {
    for (QWidget* w : mo_nhanh::hopDangMo(&win))
      if (auto* b = w->findChild<QWidget*>("truyCapNhanh")) return b;
    return nullptr;
  }
  // Opens the launcher from its button under the order panel.
  QWidget* mo() {
    auto* nut = screen->findChild<NutBam*>("nutTruyCap");
    if (!nut || !nut->isVisible()) return nullptr;
    QTest::mouseClick(nut, Qt::LeftButton);
    QWidget* b = nullptr;
    for (int i = 0; i < 50 && !(b = hop()); ++i) QTest::qWait(10);
    return b;
  }
  // The shown texts of that name inside w.
  static QStringList chu(QWidget* w, const QString& name) {
    QStringList out;
    for (Text* t : w->findChildren<Text*>(name)) out << t->hienThi();
    return out;
  }
};

class PosScreenTruyCapTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { vpNapTaiNguyen(); }
  void cleanup() { vpDongHopMo(); }

  void showsOnlyEntriesWithATask() {
    Quay q;
    Man m;
    q.lang();
    QWidget* box = m.mo();
    QVERIFY(box);
    QCOMPARE(Man::chu(box, "tieuDe"), QStringList{"QUICK ACCESS"});
    // Every entry shown starts something; one whose task is not built is left out, and so is
    // a group left with no entry.
    for (const char* shown : {"Book Table", "Arrange Table", "Return", "Add Product", "Add Service", "Add Product Category",
                              "Add Customer", "Add Customer Category", "Printer setup", "Printer sharing", "Peripherals",
                              "Synchronize everything", "Statistics",
                              "Enable customer display", "Shortcuts", "Sync setup"})
      QVERIFY2(box->findChild<NutBam*>(shown), shown);
    QCOMPARE(Man::chu(box, "tieuDeNhom"), (QStringList{"SALES", "PRODUCT", "CUSTOMER", "SETUP", "DATA", "EXTRA"}));
    QCOMPARE(box->width(), 760);
    QCOMPARE(box->findChild<NutBam*>("Return")->size(), QSize(210, 48));
  }

  void headersTranslatedThenUpperCase() {
    Quay q;
    awaitTask(NgonNgu::doi("vi", *q.prefs));
    Man m;
    q.lang();
    QWidget* box = m.mo();
    QVERIFY(box);
    const QStringList heads = Man::chu(box, "tieuDeNhom");
    awaitTask(NgonNgu::doi("en", *q.prefs));
    QCOMPARE(heads, (QStringList{"BÁN HÀNG", "SẢN PHẨM", "KHÁCH HÀNG", "THIẾT LẬP", "DỮ LIỆU", "TIỆN ÍCH"}));
  }

  void tapClosesThenStartsTheTask() {
    Quay q;
    Man m;
    PosScreenThu t = m.thu();
    q.lang();
    // "Sync setup": the launcher goes, then the sync dialog opens.
    QWidget* box = m.mo();
    QVERIFY(box);
    QTest::mouseClick(box->findChild<NutBam*>("Sync setup"), Qt::LeftButton);
    QTRY_VERIFY(m.win.findChild<QWidget*>("caiDongBo"));
    QVERIFY(!m.hop());
    vpDongHopMo();
    // "Return" runs the customer return, whose store rule refuses a cashier here.
    t.caiDatQuan() = CaiDatQuan::tuJson(R"({"allow_return":"0"})");
    box = m.mo();
    QVERIFY(box);
    QTest::mouseClick(box->findChild<NutBam*>("Return"), Qt::LeftButton);
    QTRY_VERIFY(m.win.findChild<QWidget*>("hopThongTin"));
    QVERIFY(!m.hop());
    vpDongHopMo();
    QTRY_VERIFY(mo_nhanh::hopDangMo(&m.win).isEmpty());
    // "Arrange Table" asks for a free table first.
    box = m.mo();
    QVERIFY(box);
    QTest::mouseClick(box->findChild<NutBam*>("Arrange Table"), Qt::LeftButton);
    QTRY_VERIFY(!m.hop() && !mo_nhanh::hopDangMo(&m.win).isEmpty());
  }

  // "Shortcuts" opens the key list: the keys untranslated, what they do in the language in
  // force, two columns; "Close" ends it.
  void shortcutsListsTheKeys() {
    Quay q;
    awaitTask(NgonNgu::doi("vi", *q.prefs));
    Man m;
    q.lang();
    QWidget* box = m.mo();
    QVERIFY(box);
    QTest::mouseClick(box->findChild<NutBam*>("Shortcuts"), Qt::LeftButton);
    QWidget* list = nullptr;
    QTRY_VERIFY((list = m.win.findChild<QWidget*>("phimTat")));
    QVERIFY(!m.hop());
    const QStringList keys = Man::chu(list, "phim"), uses = Man::chu(list, "viecPhim");
    const QStringList title = Man::chu(list, "tieuDe");
    awaitTask(NgonNgu::doi("en", *q.prefs));
    QCOMPARE(title, QStringList{"Phím tắt"});
    QCOMPARE(keys, (QStringList{"Enter", "ESC", "F3", "F4", "Alt + F", "Alt + A", "Alt + C", "Alt + P", "Alt + R"}));
    QCOMPARE(uses, (QStringList{"Thanh toán", "Khoá máy", "Ghi nợ", "Ghi chú", "Tra cứu hoá đơn", "Thêm khách hàng mới",
                                "Chọn khách hàng", "Chọn sản phẩm", "Giảm tiền hoá đơn"}));
    QCOMPARE(list->width(), 600);
    QList<Text*> k = list->findChildren<Text*>("phim");
    QVERIFY(k.size() == 9 && k[0]->width() == 82);
    // Enter heads the left column, Alt + F the right one, on the same line.
    const QPoint enter = k[0]->mapTo(list, QPoint()), altF = k[4]->mapTo(list, QPoint());
    QCOMPARE(enter.y(), altF.y());
    QVERIFY(altF.x() > enter.x() + 200);
    QTest::mouseClick(list->findChild<NutBam*>("Close"), Qt::LeftButton);
    QTRY_VERIFY(mo_nhanh::hopDangMo(&m.win).isEmpty());
  }

  void crossAndOutsideStartNothing() {
    Quay q;
    Man m;
    q.lang();
    QWidget* box = m.mo();
    QVERIFY(box);
    QTest::mouseClick(box->findChild<NutBam*>("dongTruyCap"), Qt::LeftButton);
    QTRY_VERIFY(mo_nhanh::hopDangMo(&m.win).isEmpty());
    box = m.mo();
    QVERIFY(box);
    auto* lop = mo_nhanh::LopHop::cua(box);
    QTest::mouseClick(lop, Qt::LeftButton, {}, QPoint(4, 4));
    QTRY_VERIFY(mo_nhanh::hopDangMo(&m.win).isEmpty());
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    QVERIFY(mo_nhanh::hopDangMo(&m.win).isEmpty());
  }
};
VP_TEST(PosScreenTruyCapTest)
}  // namespace truy_cap_thu

#include "pos_screen_truy_cap_test.moc"
