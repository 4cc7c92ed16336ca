/*
 * Drives the hotel booking dialogs end to end with real clicks and keys, on data from the
 * development server. A test starts a dialog, keeps the pending job, takes the layer on top of the
 * window with LopHop::tren and reads the dialog's state object through noiDung(). Loads finish on
 * the event loop, so the tests poll the state before they act. The dialog is closed before
 * awaitTask collects the job, since the job's result is what the closing gives.
 */
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "await_task.h"
#include "base/pref_store.h"
#include "dev_server_test.h"
#include "hotel/bang_phong.h"
#include "hotel/dat_phong.h"
#include "i18n/ngon_ngu.h"
#include "screens/hotel/dat_phong.h"
#include "screens/hotel/kit_phong.h"
#include "screens/hotel/man_hinh_phong.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens_fixture.h"
#include "test_registry.h"

using mo_nhanh::LopHop;

namespace {

using J = DevServerFixture::Json;

// The button is looked up by object name, so nhan must match it exactly. A failed check returns
// from this helper only; the calling test runs on.
void bam(LopHop* lop, const QString& nhan) {
  auto* n = lop->findChild<man_hinh_phong::Nut*>(nhan);
  QVERIFY2(n && n->bamDuoc(), qPrintable(nhan));
  QTest::mouseClick(n->nut(), Qt::LeftButton);
}

}  // namespace

class HopDatPhongTest : public DevServerTest {
  Q_OBJECT
 private slots:
  void initTestCase() {
    // This slot hides the base one of the same name, so the base set-up runs only through this
    // call.
    DevServerTest::initTestCase();
    vpNapTaiNguyen();
  }
  void init() {
    DevServerTest::init();
    nho_ks::xoaHet();
    khach->vaoKhachSan();
  }

  // The board opens a booking, the whole group is checked in, and the board shows the rooms taken.
  void groupCheckInFromTheBoard() {
    QWidget w;
    auto* l = new QVBoxLayout(&w);
    ManHinhPhong::ThamSo ts;
    ts.api = &khach->api;
    int doi = 0;
    ts.khiDoi = [&] { ++doi; };
    auto* b = new ManHinhPhong(ts);
    l->addWidget(b);
    QVERIFY(vpCuaSo(w));
    QTRY_VERIFY(b->bang().online());
    auto job = b->moChiTietDon(13);
    LopHop* lop = LopHop::tren(&w);
    QVERIFY(lop);
    QCOMPARE(b->bang().soHopMo(), 1);
    HopChiTietDonState* s = trangThaiChiTietDon(lop->noiDung());
    QVERIFY(s);
    QTRY_VERIFY(s->don().has_value());
    QTRY_VERIFY(lop->noiDung()->width() > 500);  // placed at the loaded frame's size
    s->chon(83, false);
    bam(lop, QStringLiteral("Check in 2 rooms"));
    LopHop* hoi = LopHop::tren(&w);
    QVERIFY(hoi != lop);
    bam(hoi, QStringLiteral("Check in now"));
    // Both layers are ruled out because the detail can be on top for a moment between the
    // confirmation closing and the result message opening.
    QTRY_VERIFY(LopHop::tren(&w) != hoi && LopHop::tren(&w) != lop);
    bam(LopHop::tren(&w), QStringLiteral("OK"));  // "Checked in"
    QTRY_VERIFY(LopHop::tren(&w) == lop && !s->dangTai());
    QTest::keyClick(lop, Qt::Key_Escape);
    awaitTask(std::move(job));
    // One change is reported for the whole group, not one per room.
    QCOMPARE(doi, 1);
    QCOMPARE(b->bang().soHopMo(), 0);
    int coKhach = 0;
    for (const OPhong& p : b->bang().soDo()->dsPhong)
      if ((p.so == "202" || p.so == "103") && p.trangThai() == TrangThaiPhong::coKhach) ++coKhach;
    QCOMPARE(coKhach, 2);
  }

  // The booking's source is shown in the language of the screen, with the
  // channel code after it as it is ("Điện thoại"; "Đại lý trực tuyến · OTA-58213").
  void sourceInTheLanguageShown_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QString>("shown");
    QTest::newRow("phone en") << "en" << qint64(12) << "Phone";
    QTest::newRow("phone vi") << "vi" << qint64(12) << "Điện thoại";
    QTest::newRow("agent vi") << "vi" << qint64(14) << "Đại lý trực tuyến · OTA-58213";
    QTest::newRow("company vi") << "vi" << qint64(13) << "Công ty";
  }
  void sourceInTheLanguageShown() {
    QFETCH(QString, lang);
    QFETCH(qint64, id);
    QFETCH(QString, shown);
    QTemporaryDir dir;
    PrefStore prefs(dir.filePath("prefs.json"));
    // Puts English back even when a check returns early; the other tests find buttons by their
    // English names. Declared after prefs, so it runs while prefs still exists.
    const auto en = qScopeGuard([&prefs] { awaitTask(NgonNgu::doi("en", prefs)); });
    awaitTask(NgonNgu::doi(lang, prefs));
    QWidget w;
    QVERIFY(vpCuaSo(w));
    auto job = mo_nhanh::hopThoai([&](LopHop* lop) { return hopChiTietDon(khach->api, id, lop); }, &w);
    LopHop* lop = LopHop::tren(&w);
    QVERIFY(lop);
    HopChiTietDonState* s = trangThaiChiTietDon(lop->noiDung());
    QVERIFY(s);
    QTRY_VERIFY(s->don().has_value() && !s->dangTai());
    Text* t = nullptr;
    // The assignment is repeated at each poll, so t ends as the label found by the last look.
    QTRY_VERIFY((t = lop->findChild<Text*>(QStringLiteral("nguonDon"))));
    QCOMPARE(t->hienThi(), shown);
    QTest::keyClick(lop, Qt::Key_Escape);
    awaitTask(std::move(job));
  }

  // The list closes with its change flag also from the barrier; no change gives false.
  void listClosesWithItsFlag() {
    QWidget w;
    QVERIFY(vpCuaSo(w));
    auto job = mo_nhanh::hopThoai([&](LopHop* lop) { return hopDanhSachDon(khach->api, "upcoming", {}, lop); }, &w);
    LopHop* lop = LopHop::tren(&w);
    HopDanhSachDonState* s = trangThaiDanhSachDon(lop->noiDung());
    QVERIFY(s);
    QTRY_VERIFY(!s->dangTai() && !s->ds().isEmpty());
    // A point near the layer's corner, outside the dialog's content, counts as a click on the
    // barrier.
    QTest::mouseClick(lop, Qt::LeftButton, {}, QPoint(3, 3));
    const std::optional<QVariant> r = awaitTask(std::move(job));
    // A value must be there and be false; an empty result would fail too.
    QVERIFY(r && !r->toBool());
  }

  // The new booking builds its form once the form data is there and re-quotes on a guest step.
  void newBookingShowsItsForm() {
    QWidget w;
    QVERIFY(vpCuaSo(w));
    auto job = mo_nhanh::hopThoai([&](LopHop* lop) { return hopTaoDon(khach->api, lop); }, &w);
    LopHop* lop = LopHop::tren(&w);
    HopTaoDonState* s = trangThaiTaoDon(lop->noiDung());
    QVERIFY(s);
    s->treGiaMs = 20;
    QTRY_VERIFY(lop->findChild<man_hinh_phong::Nut*>(QStringLiteral("Save booking")));
    QTRY_VERIFY(s->uocTinh().has_value());
    // Counted once the first estimate is in, so that the guest step alone accounts for the one
    // further quote.
    const int lan = s->lanBaoGia();
    bam(lop, QStringLiteral("+"));
    QCOMPARE(s->dsDong()[0].soNguoi, 3);
    QTRY_COMPARE(s->lanBaoGia(), lan + 1);
    QTest::keyClick(lop, Qt::Key_Escape);
    // Escape leaves the job without a value, unlike the list, which closes with false.
    QVERIFY(!awaitTask(std::move(job)));
  }
};
VP_TEST(HopDatPhongTest)
#include "hop_dat_phong_test.moc"
