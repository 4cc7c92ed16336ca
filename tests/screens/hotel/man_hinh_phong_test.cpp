#include <algorithm>

#include <QLineEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include "api/api_client.h"
#include "api/pos_api.h"
#include "base/pref_store.h"
#include "dev_server_test.h"
#include "i18n/ngon_ngu.h"
#include "hotel/nhan_phong.h"
#include "screens/hotel/hop_nhan_phong.h"
#include "screens/hotel/kit_phong.h"
#include "screens/hotel/man_hinh_phong.h"
#include "screens/kit/dong_goi.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/theme.h"
#include "screens_fixture.h"
#include "test_registry.h"

using mo_nhanh::LopHop;

namespace {

using J = DevServerFixture::Json;

QLineEdit* oTen(QWidget* in, const QString& label) {
  for (QLineEdit* o : in->findChildren<QLineEdit*>())
    if (o->accessibleName() == label) return o;
  return nullptr;
}

// A board of n rooms on one floor, a third of them with a guest, kept as the store's last one.
void boardOf(int n, const QString& key) {
  J rooms = J::array();
  for (int i = 0; i < n; ++i) {
    J r{{"id", i + 1}, {"number", std::to_string(10000 + i)}, {"floor", "1"}, {"type", "Standard"}, {"hk", "sach"}};
    if (i % 3 == 1) r["stay"] = {{"id", 50000 + i}, {"code", "ST-" + std::to_string(i)}, {"guest", "Guest " + std::to_string(i)}};
    rooms.push_back(r);
  }
  nho_ks::soDo().insert(key, SoDoPhong::tuJson(J{{"counts", {{"total", n}}}, {"rooms", rooms}}));
  nho_ks::soDoLuc().insert(key, QDateTime::currentDateTime());
}

}  // namespace

class ManHinhPhongTest : public DevServerTest {
  Q_OBJECT
 private slots:
  void initTestCase() {
    DevServerTest::initTestCase();
    vpNapTaiNguyen();
  }
  void init() {
    DevServerTest::init();
    nho_ks::xoaHet();
    khach->vaoKhachSan();
  }
  // A test that switched the palette and failed before switching back leaves the next the default.
  void cleanup() {
    PosMau::dat(BoMau::toi());
    DevServerTest::cleanup();
  }

  void kitFormats() {
    QCOMPARE(man_hinh_phong::tien(1234.5), QStringLiteral("1,234.50"));
    QCOMPARE(man_hinh_phong::tien(-12500000), QStringLiteral("-12,500,000.00"));
    QCOMPARE(man_hinh_phong::tien(5), QStringLiteral("5.00"));
    QCOMPARE(man_hinh_phong::gio(QStringLiteral("2024-05-01 14:30")), QStringLiteral("01/05 14:30"));
    QCOMPARE(man_hinh_phong::gio(QStringLiteral("soon")), QString());
    QCOMPARE(man_hinh_phong::coKhung(1100, std::nullopt, {1024, 768}).width(), 992);
    QCOMPARE(man_hinh_phong::coKhung(200, std::nullopt, {1024, 768}).width(), 280);
    QCOMPARE(man_hinh_phong::coKhung(900, 200.0, {1024, 768}).height(), 240);
    PosMau::dat(BoMau::sangBo());
    QCOMPARE(man_hinh_phong::mauPhong(TrangThaiPhong::quaGio).rgba(), 0xFFF3E8FFu);
    PosMau::dat(BoMau::thanChi());
    QCOMPARE(man_hinh_phong::mauPhong(TrangThaiPhong::quaGio).rgba(), 0xFF581C87u);
    PosMau::dat(BoMau::toi());
  }

  // A search keystroke shows and hides the same tiles; it makes none.
  void searchReusesTiles() {
    QWidget w;
    auto* l = new QVBoxLayout(&w);
    ManHinhPhong::ThamSo ts;
    ts.api = &khach->api;
    auto* b = new ManHinhPhong(ts);
    l->addWidget(b);
    QVERIFY(vpCuaSo(w));
    QTRY_COMPARE(b->oHien().size(), 20);
    OPhongVe* o101 = b->oHien().first();
    QCOMPARE(o101->phong().so, QStringLiteral("101"));
    b->setTuKhoa(QStringLiteral("10"));
    QCOMPARE(b->oHien().size(), 8);
    QCOMPARE(b->oHien().first(), o101);
    b->setTuKhoa(QStringLiteral("nguyen"));
    QCOMPARE(b->oHien().size(), 1);
    b->setTuKhoa(QStringLiteral("zzz"));
    QVERIFY(b->oHien().isEmpty());
    b->setTuKhoa(QString());
    QCOMPARE(b->oHien().size(), 20);
    QCOMPARE(b->findChildren<OPhongVe*>().size(), 20);
    // A reload keeps the tiles too.
    awaitTask(b->bang().tai());
    QTRY_VERIFY(!b->bang().dangTai());
    QCOMPARE(b->oHien().first(), o101);
  }

  // Showing every room of a floor again after a search lays the floor out a few times, not once
  // per tile shown (which placed n * n / 2 tiles for a floor of n rooms).
  void searchLaysTheFloorOutAFewTimes_data() {
    QTest::addColumn<int>("n");
    QTest::newRow("800 rooms") << 800;
    QTest::newRow("3,200 rooms") << 3200;
  }
  void searchLaysTheFloorOutAFewTimes() {
    QFETCH(int, n);
    ApiClient nowhere([] {}, [] { return std::optional<QString>(); });  // its loads go nowhere
    PosApi api(nowhere);
    boardOf(n, QStringLiteral("b%1").arg(n));
    QWidget w;
    auto* l = new QVBoxLayout(&w);
    ManHinhPhong::ThamSo ts;
    ts.api = &api;
    ts.khoaNho = QStringLiteral("b%1").arg(n);
    auto* b = new ManHinhPhong(ts);
    l->addWidget(b);
    w.resize(1280, 800);
    QVERIFY(vpCuaSo(w));
    QCOMPARE(b->oHien().size(), n);
    QList<QPointer<DongGoi>> hang;
    // The flow layouts only: DongGoi has no meta-object of its own, so findChildren<DongGoi*>
    // would also give every other layout.
    for (QLayout* l : b->findChildren<QLayout*>())
      if (auto* d = dynamic_cast<DongGoi*>(l)) hang << d;
    QVERIFY(!hang.isEmpty());
    const auto daDat = [&] {
      qint64 s = 0;
      for (const QPointer<DongGoi>& d : hang) s += d ? d->soMucDaDat() : 0;
      return s;
    };
    b->setTuKhoa(QStringLiteral("10007"));  // one room
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const qint64 truoc = daDat();
    b->setTuKhoa(QString());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCOMPARE(b->oHien().size(), n);
    const qint64 dat = daDat() - truoc;
    QVERIFY2(std::all_of(hang.cbegin(), hang.cend(), [](const QPointer<DongGoi>& d) { return !d.isNull(); }),
             "a floor's row was made again during the search");
    QVERIFY2(dat >= n && dat <= 8 * qint64(n), qPrintable(QStringLiteral("%1 tiles placed for %2 rooms").arg(dat).arg(n)));
  }

  void offlineBoardRefusesActions() {
    QWidget w;
    auto* l = new QVBoxLayout(&w);
    ManHinhPhong::ThamSo ts;
    ts.api = &khach->api;
    QStringList baoDa;
    ts.bao = [&](QString t) { baoDa << t; };
    auto* b = new ManHinhPhong(ts);
    l->addWidget(b);
    QVERIFY(vpCuaSo(w));
    QTRY_VERIFY(b->bang().online());
    dev->reply("/api/v1/hotel/board", 500, J{{"success", false}, {"message", "down"}});
    awaitTask(b->bang().tai());
    QTRY_VERIFY(!b->bang().dangTai());
    QVERIFY(!b->bang().online());
    awaitTask(b->bamPhong(b->oHien().first()->phong()));
    QCOMPARE(baoDa, QStringList{ManHinhPhong::tinMatMang()});
    QVERIFY(!LopHop::tren(&w));
    QVERIFY(b->findChild<QWidget*>(QStringLiteral("daiLoi"))->isVisible());
  }

  // Check in a walk-in guest on room 103; the room turns occupied and its stay is opened.
  void checkInFromTheBoard() {
    QWidget w;
    auto* l = new QVBoxLayout(&w);
    ManHinhPhong::ThamSo ts;
    ts.api = &khach->api;
    std::optional<qint64> moi;
    int doi = 0;
    ts.moLuotO = [&](qint64 id) { moi = id; };
    ts.khiDoi = [&] { ++doi; };
    auto* b = new ManHinhPhong(ts);
    l->addWidget(b);
    QVERIFY(vpCuaSo(w));
    QTRY_VERIFY(b->bang().online());
    OPhongVe* o103 = b->findChild<OPhongVe*>(QStringLiteral("phong-103"));
    QVERIFY(o103);
    auto job = b->bamPhong(o103->phong());
    LopHop* lop = LopHop::tren(&w);
    QVERIFY(lop);
    QCOMPARE(b->bang().soHopMo(), 1);
    NhanPhong* s = trangThaiNhanPhong(lop->noiDung());
    QVERIFY(s);
    QTRY_VERIFY(s->tuyChon().has_value());
    QLineEdit* ghiChu = oTen(lop, QStringLiteral("Note"));
    QVERIFY(ghiChu);
    // The close guard: typed data holds the dialog against a tap outside.
    QTest::keyClicks(ghiChu, "x");
    QTest::mouseClick(lop, Qt::LeftButton, {}, QPoint(3, 3));
    QVERIFY(LopHop::tren(&w) == lop);
    QLineEdit* ten = oTen(lop, QStringLiteral("Full name *"));
    QVERIFY(ten);
    QTest::keyClicks(ten, "Tran Van Moi");
    auto* nut = lop->findChild<man_hinh_phong::Nut*>(QStringLiteral("Check in"));
    QVERIFY(nut && nut->bamDuoc());
    QTest::mouseClick(nut->nut(), Qt::LeftButton);
    awaitTask(std::move(job));
    QVERIFY(moi);
    QCOMPARE(doi, 1);
    QCOMPARE(b->bang().soHopMo(), 0);
    QTRY_VERIFY(!b->bang().dangTai());
    QCOMPARE(o103->phong().trangThai(), TrangThaiPhong::coKhach);
    QCOMPARE(o103->phong().luot->khach, QStringLiteral("Tran Van Moi"));
  }

  // A booked guest checked in from the board, by the booked room's dialog and by an arrival chip
  // then a room: the form is drawn at its size once the booking's options arrive, and the
  // booking's name is in it.
  void checkInABookingFromTheBoard_data() {
    QTest::addColumn<bool>("quaChip");
    QTest::addColumn<QString>("tenKhach");
    QTest::newRow("booked room") << false << QStringLiteral("Do Thu Ha");
    QTest::newRow("arrival chip") << true << QStringLiteral("Bui Quang Khai");
  }
  void checkInABookingFromTheBoard() {
    QFETCH(bool, quaChip);
    QFETCH(QString, tenKhach);
    QWidget w;
    auto* l = new QVBoxLayout(&w);
    ManHinhPhong::ThamSo ts;
    ts.api = &khach->api;
    std::optional<qint64> moi;
    ts.moLuotO = [&](qint64 id) { moi = id; };
    auto* b = new ManHinhPhong(ts);
    l->addWidget(b);
    QVERIFY(vpCuaSo(w));
    QTRY_VERIFY(b->bang().online() && b->bang().soDo());
    std::optional<QCoro::Task<>> job;
    if (quaChip) {
      const QList<KhachDen> den = b->bang().soDo()->dsKhachDen;
      auto it = std::find_if(den.begin(), den.end(), [](const KhachDen& k) { return !k.phongId; });
      QVERIFY(it != den.end());
      job.emplace(b->bamKhachDen(*it));
      QTRY_VERIFY(LopHop::tren(&w));
      auto tiles = LopHop::tren(&w)->findChildren<NutBam*>(QRegularExpression("^phong-"));
      QVERIFY(!tiles.isEmpty());
      QTest::mouseClick(tiles.first(), Qt::LeftButton);
    } else {
      OPhongVe* o105 = b->findChild<OPhongVe*>(QStringLiteral("phong-105"));
      QVERIFY(o105 && o105->phong().khachDen);
      job.emplace(b->bamPhong(o105->phong()));
      QTRY_VERIFY(LopHop::tren(&w));
      bool chon = false;
      for (auto* n : LopHop::tren(&w)->findChildren<man_hinh_phong::Nut*>())
        if (n->property("khoa").toString() == QLatin1String("dat")) {
          QTest::mouseClick(n->nut(), Qt::LeftButton);
          chon = true;
        }
      QVERIFY(chon);
    }
    QTRY_VERIFY(LopHop::tren(&w) && trangThaiNhanPhong(LopHop::tren(&w)->noiDung()));
    LopHop* lop = LopHop::tren(&w);
    NhanPhong* s = trangThaiNhanPhong(lop->noiDung());
    // Kept: the dialog and its state are freed once the check-in is through.
    const std::optional<qint64> lineId = s->lineId();
    QVERIFY(lineId);
    QTRY_VERIFY(s->dat() && lop->findChild<QWidget*>(QStringLiteral("form")));
    QWidget* form = lop->findChild<QWidget*>(QStringLiteral("form"));
    QTRY_VERIFY(form->isVisible());
    QCoreApplication::processEvents();
    QVERIFY2(lop->noiDung()->height() >= 600, qPrintable(QString::number(lop->noiDung()->height())));
    QVERIFY(!form->visibleRegion().isEmpty());
    QCOMPARE(oTen(lop, QStringLiteral("Full name *"))->text(), tenKhach);
    auto* nut = lop->findChild<man_hinh_phong::Nut*>(QStringLiteral("Check in"));
    QTRY_VERIFY(nut && nut->bamDuoc());
    QTest::mouseClick(nut->nut(), Qt::LeftButton);
    awaitTask(std::move(*job));
    QVERIFY(moi);
    const QList<J> sent = dev->postedTo("/api/v1/hotel/checkin");
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0]["line_id"], J(*lineId));
  }

  // The "Past due-out" line of a tile shows whole, also when large amounts push the balance due
  // under the total.
  void pastDueOutLineIsWhole() {
    PosMau::dat(BoMau::toi());
    auto doDo = [](double t, bool quaHan) {
      OPhongVe o;
      o.resize(o.sizeHint());
      o.datPhong(OPhong::tuJson(J{{"id", 2},
                                  {"number", "102"},
                                  {"type", "Deluxe"},
                                  {"stay", {{"id", 502}, {"guest", "Tran Thi Binh"}, {"kind_label", "Daily"},
                                            {"since", "2024-05-01 14:30"}, {"due_out", "2024-05-03 12:00"},
                                            {"overdue", quaHan}, {"total", t}, {"paid", 1000}, {"balance", t - 1000}}}}),
                 false);
      const QImage img = o.grab().toImage();
      int n = 0;
      for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
          const QColor c = img.pixelColor(x, y);
          if (std::abs(c.red() - 252) < 30 && std::abs(c.green() - 165) < 30 && std::abs(c.blue() - 165) < 30) ++n;
        }
      return n;
    };
    const int mot = doDo(1200, true);  // a balance due that fits beside the total
    QVERIFY(mot > 40);
    QCOMPARE(doDo(1200, false), 0);
    const int trieu = doDo(12500000, true);  // one that goes under it
    QVERIFY2(trieu >= mot * 9 / 10, qPrintable(QStringLiteral("%1 of %2").arg(trieu).arg(mot)));
  }

  // An overdue tile keeps its last line for "Past due-out": the balance due above it shows whole,
  // also when a large amount puts it under the total. On a taller tile "Past due-out" follows
  // the lines above it; it starts no lower there than on the tile's own height.
  void overdueBalanceDueIsWhole_data() {
    QTest::addColumn<double>("total");
    QTest::addColumn<QString>("lang");
    QTest::newRow("beside the total") << 120.0 << "en";
    QTest::newRow("under the total") << 12500000.0 << "en";
    QTest::newRow("under the total, vi") << 12500000.0 << "vi";
  }
  void overdueBalanceDueIsWhole() {
    QFETCH(double, total);
    QFETCH(QString, lang);
    QTemporaryDir tam;
    PrefStore prefs(tam.filePath("prefs.json"));
    awaitTask(NgonNgu::doi(lang, prefs));
    const auto veLai = qScopeGuard([&prefs] { awaitTask(NgonNgu::doi(QStringLiteral("en"), prefs)); });
    PosMau::dat(BoMau::sangBo());
    const auto veLaiMau = qScopeGuard([] { PosMau::dat(BoMau::toi()); });
    auto ve = [](double t, double paid, int them) {
      OPhongVe o;
      o.setFixedSize(o.size() + QSize(0, them));
      o.datPhong(OPhong::tuJson(J{{"id", 2},
                                  {"number", "102"},
                                  {"type", "Standard"},
                                  {"stay", {{"id", 502}, {"guest", "Tran Thi Binh"}, {"kind_label", "Daily"},
                                            {"since", "2024-05-01 14:30"}, {"due_out", "2024-05-03 12:00"},
                                            {"overdue", true}, {"total", t}, {"paid", paid}, {"balance", t - paid}}}}),
                 false);
      return o.grab().toImage();
    };
    const QImage binhThuong = ve(total, total / 2, 0);
    QVERIFY(binhThuong != ve(total, 0, 0));  // the balance due is drawn
    const QImage cao = ve(total, total / 2, 60);
    // The first row of the red "Past due-out" line.
    auto dau = [](const QImage& img) {
      for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
          const QColor c = img.pixelColor(x, y);
          if (std::abs(c.red() - 185) < 40 && c.green() < 70 && c.blue() < 70) return y;
        }
      return -1;
    };
    QVERIFY(dau(binhThuong) > 0);
    QCOMPARE(dau(binhThuong), dau(cao));
  }

  // A tile drawn again shows what a new tile shows: after its room changed, when dimmed and
  // after a palette switch (the picture kept between keystrokes is made again).
  void tilePictureFollowsItsRoom() {
    PosMau::dat(BoMau::toi());
    const OPhong trong = OPhong::tuJson(J{{"id", 3}, {"number", "103"}, {"type", "Standard"}, {"hk", "sach"}});
    const OPhong co = OPhong::tuJson(J{{"id", 3}, {"number", "103"}, {"type", "Standard"}, {"hk", "ban"},
                                       {"stay", {{"id", 9}, {"guest", "Le Van An"}, {"total", 500}}}});
    const auto moi = [](const OPhong& p, bool mo) {
      OPhongVe o;
      o.resize(o.sizeHint());
      o.datPhong(p, false);
      o.setMo(mo);
      return o.grab().toImage();
    };
    OPhongVe o;
    o.resize(o.sizeHint());
    o.datPhong(trong, false);
    const QImage truoc = o.grab().toImage();
    QCOMPARE(truoc, moi(trong, false));
    o.datPhong(co, false);
    QVERIFY(o.grab().toImage() != truoc);
    QCOMPARE(o.grab().toImage(), moi(co, false));
    o.setMo(true);
    QCOMPARE(o.grab().toImage(), moi(co, true));
    PosMau::dat(BoMau::sangBo());
    QCOMPARE(o.grab().toImage(), moi(co, true));
    PosMau::dat(BoMau::toi());
  }

  // The housekeeping choices name the state in the interface language.
  void markChoicesAreTranslated_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("clean");
    QTest::newRow("en") << "en" << "Mark clean";
    QTest::newRow("vi") << "vi" << "Đánh dấu sạch";
  }
  void markChoicesAreTranslated() {
    QFETCH(QString, lang);
    QFETCH(QString, clean);
    QTemporaryDir dir;
    PrefStore prefs(dir.filePath("p.json"));
    awaitTask(NgonNgu::doi(lang, prefs));
    QWidget w;
    auto* l = new QVBoxLayout(&w);
    ManHinhPhong::ThamSo ts;
    ts.api = &khach->api;
    auto* b = new ManHinhPhong(ts);
    l->addWidget(b);
    QVERIFY(vpCuaSo(w));
    QTRY_VERIFY(b->bang().online());
    OPhongVe* o104 = b->findChild<OPhongVe*>(QStringLiteral("phong-104"));
    QVERIFY(o104 && !o104->phong().sach());
    auto job = b->doiBuong(o104->phong());
    QTRY_VERIFY(LopHop::tren(&w));
    QString nhan;
    for (auto* n : LopHop::tren(&w)->findChildren<man_hinh_phong::Nut*>())
      if (n->property("khoa").toString() == QLatin1String("sach")) nhan = n->objectName();
    LopHop::tren(&w)->dong();
    awaitTask(std::move(job));
    awaitTask(NgonNgu::doi("en", prefs));
    QCOMPARE(nhan, clean);
  }

  void cleanDialogClosesOnATapOutside() {
    QWidget w;
    QVERIFY(vpCuaSo(w));
    const OPhong p = OPhong::tuJson(J{{"id", 3}, {"number", "103"}});
    auto job = mo_nhanh::hopThoai([&](LopHop* lop) { return hopNhanPhong(khach->api, p, std::nullopt, false, lop); }, &w);
    LopHop* lop = LopHop::tren(&w);
    QTest::mouseClick(lop, Qt::LeftButton, {}, QPoint(3, 3));
    QVERIFY(!awaitTask(std::move(job)));
  }
};
VP_TEST(ManHinhPhongTest)
#include "man_hinh_phong_test.moc"
