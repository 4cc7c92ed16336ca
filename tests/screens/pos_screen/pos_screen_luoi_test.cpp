// The product grid's pictures and the bars around it: a tile drawn before its picture arrived
// shows it after the redraw that new pictures bring, the decoded pictures stay within their
// bound, and the search box's clear button.
#include <QFile>
#include <QLineEdit>
#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "api/api_client.h"
#include "await_task.h"
#include "phien_thu.h"
#include "pos_screen_thu.h"
#include "screens/kit/nut_bam.h"
#include "screens/pos_screen/chon_mon.h"
#include "screens/pos_screen/pos_screen_state.h"
#include "screens_fixture.h"
#include "services/toan_cuc.h"
#include "sync/anh_mon.h"
#include "test_registry.h"

namespace {

// A signed-in cashier over a store file with one product whose picture is "tra.png", and the
// store's picture folder open.
struct QuayAnh : PhienThu {
  QTemporaryDir goc;
  ApiClient http{[] {}, [] { return std::optional<QString>(); }};
  AnhMon anh{http, [this] { return goc.path(); }};
  QuayAnh() : PhienThu(R"({"user_id":42,"business_id":3,"location_id":77,"franchise_id":5,"pos_no":2,"ten_nhan_vien":"Cam Cashier","vai_tro_pos":"thu_ngan"})") {
    awaitTask(db->ghiSanPham({ProductsCompanion::insert("1", QStringLiteral("Trà đá"), QStringLiteral("Tea"), QStringLiteral("tra.png"))}));
    awaitTask(db->ghiBienThe({VariationsCompanion::insert("11", "1", {}, 1.5, QStringLiteral("4012"))}));
    awaitTask(db->setSetting("cai_dat_quan", QStringLiteral("{}")));
    awaitTask(anh.mo(3, 5));
    app::datAnhMon(&anh);
  }
  ~QuayAnh() { app::datAnhMon(nullptr); }
  QString tep() const { return *anh.tep(QStringLiteral("tra.png")); }
  // The picture file as a download writes it: a red picture, or bytes that are none.
  void ghi(bool hong) {
    QFile f(tep());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    if (hong) {
      f.write(QByteArray(200, 'x'));
      return;
    }
    QImage img(240, 240, QImage::Format_RGB32);
    img.fill(Qt::red);
    QVERIFY(img.save(&f, "PNG"));
  }
};

struct ManHinhLuoi {
  QWidget win;
  PosScreen* screen;
  ManHinhLuoi() {
    screen = new PosScreen(&win);
    screen->resize(1280, 800);
    vpCuaSo(win);
    vpChoManHinhBan(screen);
  }
};

// The colour in the middle of the first tile's picture as drawn now.
QColor giuaAnh(LuoiMon* g) {
  const QImage shot = g->viewport()->grab().toImage();
  const QRect r = g->visualRect(g->model()->index(0, 0));
  return shot.pixelColor(r.center().x() - 3, r.top() + 24);
}
bool laDo(const QColor& c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; }

}  // namespace

class PosScreenLuoiTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { vpNapTaiNguyen(); }
  void cleanup() { vpDongHopMo(); }

  // The tile was drawn before its picture (or while its file did not decode); the download
  // that follows raises the picture notice, and the redraw after it shows the picture.
  void pictureAfterItsDownload_data() {
    QTest::addColumn<bool>("coTepHong");  // a file that does not decode was there first
    QTest::newRow("no file yet") << false;
    QTest::newRow("a file that did not decode") << true;
  }
  void pictureAfterItsDownload() {
    QFETCH(bool, coTepHong);
    PosScreenThu::macDinh().anh = 20;
    const auto lai = qScopeGuard([] { PosScreenThu::macDinh().anh = 1000; });
    QuayAnh q;
    if (coTepHong) q.ghi(true);
    ManHinhLuoi m;
    PosScreenThu t(m.screen);
    QTRY_VERIFY(t.luoiMon() && t.luoiMon()->model()->rowCount() == 1);
    QVERIFY(!laDo(giuaAnh(t.luoiMon())));  // the placeholder
    q.ghi(false);
    q.anh.soAnhMoi().raise();
    QTRY_VERIFY(laDo(giuaAnh(t.luoiMon())));
  }

  // A new picture repaints what shows pictures, not the whole screen: the picture timer's turn
  // redraws nothing of the state (whose redraw repaints the whole classic window), and the
  // window as painted shows the picture.
  void newPictureRepaintsOnlyWhatShowsPictures() {
    PosScreenThu::macDinh().anh = 20;
    const auto lai = qScopeGuard([] { PosScreenThu::macDinh().anh = 1000; });
    QuayAnh q;
    ManHinhLuoi m;
    PosScreenThu t(m.screen);
    QTRY_VERIFY(t.luoiMon() && t.luoiMon()->model()->rowCount() == 1);
    if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
    LuoiMon* g = t.luoiMon();
    QScreen* man = m.win.screen();
    // The middle of the first tile's picture in the window as last painted.
    const auto daVeDo = [&] {
      const QImage shot = man->grabWindow(m.win.winId()).toImage();
      const QRect r = g->visualRect(g->model()->index(0, 0));
      const QPoint o = g->viewport()->mapTo(&m.win, QPoint(r.center().x() - 3, r.top() + 24));
      return laDo(shot.pixelColor(o * shot.devicePixelRatio()));
    };
    // The state's redraws made while the picture timer's turn runs: from its timer event to the
    // slot connected after the screen's own.
    struct TrongLuot : QObject {
      bool dang = false;
      int luot = 0, veTrong = 0;
      bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Timer) dang = true;
        return false;
      }
    } d;
    connect(m.screen->findChild<PosScreenState*>(), &PosScreenState::daVe, &d, [&d] { d.veTrong += d.dang; });
    q.ghi(false);
    q.anh.soAnhMoi().raise();
    QTimer* hen = t.timerAnh();
    QVERIFY(hen);
    hen->installEventFilter(&d);
    connect(hen, &QTimer::timeout, &d, [&d] {
      d.dang = false;
      ++d.luot;
    });
    QTRY_VERIFY(d.luot == 1 && daVeDo());
    QCOMPARE(d.veTrong, 0);
    // The tile drawn with its picture is not drawn again at the next picture.
    QCOMPARE(g->veAnhMoi(), 0);
  }

  // However many pictures the grid draws, the decoded ones it keeps stay within their bound.
  void decodedPicturesStayBounded() {
    QTemporaryDir dir;
    QImage img(200, 200, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    QVERIFY(img.save(dir.filePath("0.png")));
    const int n = 700;  // about 90 MB decoded
    QList<ProdPtr> ds;
    for (int i = 0; i < n; ++i) {
      if (i) QVERIFY(QFile::copy(dir.filePath("0.png"), dir.filePath(QString::number(i) + ".png")));
      auto p = std::make_shared<Prod>();
      p->productId = QString::number(i);
      p->name = "P" + p->productId;
      p->image = p->productId + ".png";
      ds << p;
    }
    ModelMon model;
    model.tepAnh = [&dir](const Prod& p) -> std::optional<QString> { return dir.filePath(*p.image); };
    model.datDs(ds);
    TileMon tile(&model, nullptr);
    QImage canvas(94, 118, QImage::Format_ARGB32);
    QPainter painter(&canvas);
    QStyleOptionViewItem opt;
    opt.rect = QRect(0, 0, 94, 118);
    for (int i = 0; i < n; ++i) tile.paint(&painter, opt, model.index(i));
    QVERIFY(tile.kbDaNho() <= TileMon::kAnhToiDaKb);
    QVERIFY(tile.anhDaNho() > 0 && tile.anhDaNho() < n);
    // The last ones drawn are the ones kept: drawing one again decodes nothing more.
    const int kb = tile.kbDaNho();
    tile.paint(&painter, opt, model.index(n - 1));
    QCOMPARE(tile.kbDaNho(), kb);
  }

  // A new catalog repaints only what shows it (the grid, the group tabs), not the whole screen:
  // what is on screen afterwards is what a full redraw draws. Two products of two categories
  // (the group tabs show), then a price changed and a third product added.
  void catalogReloadLeavesTheScreenAsAFullRedraw() {
    QuayAnh q;
    awaitTask(q.db->ghiSanPham({ProductsCompanion::insert("2", QStringLiteral("Cà phê"), QStringLiteral("Coffee"), {})}));
    awaitTask(q.db->ghiBienThe({VariationsCompanion::insert("21", "2", {}, 2.0, QStringLiteral("4013"))}));
    ManHinhLuoi m;
    PosScreenThu t(m.screen);
    QTRY_VERIFY(t.luoiMon() && t.luoiMon()->model()->rowCount() > 0);
    if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
    QScreen* man = m.win.screen();
    // The window as last painted (the offscreen platform hands over its backing store) against
    // a full redraw of it.
    const auto dungNhu = [&] { return man->grabWindow(m.win.winId()).toImage() == m.win.grab().toImage(); };
    QTRY_VERIFY(dungNhu());
    awaitTask(q.db->ghiBienThe({VariationsCompanion::insert("11", "1", {}, 7.25, QStringLiteral("4012"))}));
    awaitTask(q.db->ghiSanPham({ProductsCompanion::insert("3", QStringLiteral("Bánh mì"), QStringLiteral("Bread"), {})}));
    awaitTask(q.db->ghiBienThe({VariationsCompanion::insert("31", "3", {}, 3.0, QStringLiteral("4014"))}));
    awaitTask(t.loadReal());
    QCOMPARE(t.catalogBan().dsMonTatCa().size(), 3);
    // The repaints the reload asked for come with the next frames.
    QTRY_VERIFY(dungNhu());
  }

  // A group strip that appears (the first catalog of a new terminal) makes its chips once, for
  // the width the layout gives it: the chips made when it appeared are the ones it shows once
  // laid out. No style sheet restyles them (a sheet on the strip polishes every chip again).
  void aStripThatAppearsMakesItsChipsOnce() {
    QStringList nhan;
    QWidget cha;
    auto* col = new QVBoxLayout(&cha);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(new QWidget(), 1);
    auto* tab = new TabNhom([&] { return nhan; }, [] { return 0; }, [](int) {});
    col->addWidget(tab);
    // Hidden before the first layout, as on a terminal with no catalog yet.
    tab->capNhat();
    QVERIFY(tab->isHidden());
    cha.resize(900, 300);
    cha.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cha));
    for (int i = 1; i <= 12; ++i) nhan << QStringLiteral("Favourites %1").arg(i);
    tab->capNhat();
    const QList<NutBam*> lam = tab->chips();
    QCOMPARE(lam.size(), 12);
    // The layout's pending requests and the resizes they bring.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(tab->width(), 900);
    QCOMPARE(tab->chips(), lam);
    for (NutBam* c : lam)
      for (QWidget* w = c; w && w != &cha; w = w->parentWidget()) QVERIFY2(w->styleSheet().isEmpty(), qPrintable(w->objectName()));
  }

  // "Clear the search" shows only while a search is active and empties the text and the field.
  void clearTheSearch() {
    QuayAnh q;
    ManHinhLuoi m;
    PosScreenThu t(m.screen);
    QTRY_VERIFY(t.luoiMon() && t.luoiMon()->model()->rowCount() == 1);
    auto* field = m.screen->findChild<QLineEdit*>("oTim");
    auto* xoa = m.screen->findChild<NutBam*>("xoaTim");
    QVERIFY(field && xoa);
    QVERIFY(!xoa->isVisible());
    field->setText("  TRÀ ");
    QCOMPARE(t.tuKhoa(), QString("trà"));
    QVERIFY(xoa->isVisible());
    QCOMPARE(xoa->toolTip(), QString("Clear the search"));
    QTest::mouseClick(xoa, Qt::LeftButton);
    QCOMPARE(t.tuKhoa(), QString());
    QCOMPARE(field->text(), QString());
    QVERIFY(!xoa->isVisible());
  }
};

VP_TEST(PosScreenLuoiTest)
#include "pos_screen_luoi_test.moc"
