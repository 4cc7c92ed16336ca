/*
 * Drives the notices dialog as a user would, and the check that fetches, shows and reports
 * notices. A test starts the dialog's task, reaches the open layer through LopHop::tren, clicks
 * buttons found by object name and only then awaits the task, since it ends when the dialog
 * closes. Small coroutines take the server's place with a ready answer, a late one or a failure.
 */
#include <QTest>

#include <QCoro/QCoroTimer>

#include "await_task.h"
#include "screens/kit/text.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/thong_bao.h"
#include "screens_fixture.h"
#include "test_registry.h"

using json = nlohmann::ordered_json;
using mo_nhanh::LopHop;

namespace {

// Picks among buttons sharing one name, in the order findChildren gives them. Returns null past
// the end, which also lets a test check that a button is absent.
NutBam* nut(QWidget* root, const char* name, int index = 0) {
  const auto all = root->findChildren<NutBam*>(name);
  return index < all.size() ? all[index] : nullptr;
}

Text* text(QWidget* root, const char* name) { return root->findChild<Text*>(name); }

QCoro::Task<json> traVe(json data) { co_return data; }
// The delay leaves the caller time to delete the screen while the fetch is still waiting.
QCoro::Task<json> chamLay() {
  co_await QCoro::sleepFor(std::chrono::milliseconds(20));
  co_return json::parse("[{\"id\":1}]");
}
// The co_return is never reached, but it makes this a coroutine: the error is then kept in the
// task and comes out when awaited, not from the call itself.
QCoro::Task<json> loiLay() {
  throw std::runtime_error("offline");
  co_return json();
}

}  // namespace

class ThongBaoTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { vpNapTaiNguyen(); }

  void oneNotice() {
    QWidget w;
    QVERIFY(vpCuaSo(w));
    const ThongBao t = ThongBao::tuMap(json::parse("{\"id\":9,\"title\":\"Lịch họp\",\"body\":\"Thứ hai 9:00\"}"));
    auto task = thong_bao::hienThongBao(&w, {t});
    LopHop* lop = LopHop::tren(&w);
    QVERIFY(lop);
    QVERIFY(!lop->dongDuocBangNen());
    QWidget* box = lop->noiDung();
    QCOMPARE(text(box, "vpTieuDeThongBao")->text(), QString("Notice from head office"));
    QVERIFY(!nut(box, "vpDongThongBao")->treo());
    // Asks about visibility within the box, so the answer depends on the strip's own hiding and
    // not on the window.
    QVERIFY(!text(box, "vpCanXacNhan")->isVisibleTo(box));
    QVERIFY(!nut(box, "vpMoLink"));
    // At least 20 pixels stay free on every side of the box.
    QVERIFY(w.rect().adjusted(20, 20, -20, -20).contains(box->geometry()));
    QVERIFY(box->width() <= 620 && box->height() <= 660);
    QTest::mouseClick(nut(box, "vpDongThongBao"), Qt::LeftButton);
    QCOMPARE(awaitTask(std::move(task)), QList<qint64>{9});
  }

  // Two of three notices need confirming, so the strip counts 2, then 1, then hides, and the close
  // button is held back until then.
  void mustConfirmBeforeClose() {
    QWidget w;
    QVERIFY(vpCuaSo(w));
    const auto list = thong_bao_hq::docDs(json::parse("[\n      {\"id\":1,\"title\":\"A\",\"must_confirm\":true,\"level\":\"khan\"},\n      {\"id\":2,\"title\":\"B\"},\n      {\"id\":3,\"title\":\"C\",\"must_confirm\":true,\"button_url\":\"https://x.example\",\"button_text\":\"\"}]"));
    QList<QUrl> opened;
    thong_bao::TuyChon opt;
    // Records the address instead of opening a browser.
    opt.mo = [&](const QUrl& u) { opened << u; };
    auto task = thong_bao::hienThongBao(&w, list, opt);
    LopHop* lop = LopHop::tren(&w);
    QWidget* box = lop->noiDung();
    QCOMPARE(text(box, "vpTieuDeThongBao")->text(), QString("Notices from head office (3)"));
    Text* strip = text(box, "vpCanXacNhan");
    QVERIFY(strip->isVisibleTo(box));
    QCOMPARE(strip->text(), QString("2 notice(s) must be confirmed before you can close this."));
    NutBam* close = nut(box, "vpDongThongBao");
    QVERIFY(close->treo());
    // Nothing else closes it: not "Close", not Escape, not a tap beside it.
    QTest::mouseClick(close, Qt::LeftButton);
    QTest::keyClick(lop, Qt::Key_Escape);
    QTest::keyClick(box, Qt::Key_Escape);
    QTest::mouseClick(lop, Qt::LeftButton, {}, QPoint(3, 3));
    QVERIFY(!lop->daDong());

    NutBam* link = nut(box, "vpMoLink");
    QVERIFY(link);
    // The notice's button_text is empty, so the standard label is used.
    QCOMPARE(qobject_cast<Text*>(link->findChild<Text*>())->text(), QString("Open link"));
    QTest::mouseClick(link, Qt::LeftButton);
    QCOMPARE(opened, QList<QUrl>{QUrl("https://x.example")});

    // Acknowledge the third, then the first.
    QTest::mouseClick(nut(box, "vpDaDoc", 1), Qt::LeftButton);
    QCOMPARE(strip->text(), QString("1 notice(s) must be confirmed before you can close this."));
    QVERIFY(close->treo());
    QTest::mouseClick(nut(box, "vpDaDoc", 0), Qt::LeftButton);
    QVERIFY(!strip->isVisibleTo(box));
    QVERIFY(!close->treo());
    for (QWidget* done : box->findChildren<QWidget*>("vpDaXacNhan")) QVERIFY(done->isVisibleTo(box));
    QTest::mouseClick(close, Qt::LeftButton);
    // Confirmed notices come first in the order they were tapped, 3 then 1; notice 2 follows when
    // the dialog is closed.
    QCOMPARE(awaitTask(std::move(task)), (QList<qint64>{3, 1, 2}));
  }

  void picture() {
    QWidget w;
    QVERIFY(vpCuaSo(w));
    QList<QUrl> asked;
    thong_bao::TuyChon opt;
    opt.taiAnh = [&asked](QUrl u) -> QCoro::Task<QImage> {
      asked << u;
      QImage img(800, 1000, QImage::Format_RGB32);
      img.fill(Qt::red);
      // The image is passed as a parameter, so the coroutine keeps its own copy after img is gone.
      return [](QImage i) -> QCoro::Task<QImage> { co_return i; }(img);
    };
    const auto list = thong_bao_hq::docDs(json::parse("[\n      {\"id\":1,\"image\":\"https://img.example/a.png\"},\n      {\"id\":2,\"image\":\"file:///etc/hosts\"}]"));
    auto task = thong_bao::hienThongBao(&w, list, opt);
    QWidget* box = LopHop::tren(&w)->noiDung();
    const auto pics = box->findChildren<QWidget*>("vpAnhThongBao");
    QCOMPARE(pics.size(), 2);
    // The picture arrives through a task, so its height is waited for. The 800 by 1000 image must
    // then be held to 320 high.
    QTRY_VERIFY(pics[0]->height() > 0);
    QVERIFY(pics[0]->height() <= 320);
    QCOMPARE(pics[1]->height(), 0);
    // The file address was never asked for, so only web pictures reach the loader and the second
    // picture keeps height 0.
    QCOMPARE(asked, QList<QUrl>{QUrl("https://img.example/a.png")});
    QTest::mouseClick(nut(box, "vpDongThongBao"), Qt::LeftButton);
    QCOMPARE(awaitTask(std::move(task)), (QList<qint64>{1, 2}));
  }

  void checkRunsOnceAndReports() {
    QWidget w;
    QVERIFY(vpCuaSo(w));
    int fetches = 0;
    QList<qint64> reports;
    thong_bao_hq::KiemThongBao kiem(
        [&fetches]() -> QCoro::Task<json> {
          ++fetches;
          return traVe(json::parse("[{\"id\":4,\"title\":\"x\"},{\"id\":5,\"title\":\"y\"}]"));
        },
        [&reports](qint64 id) -> QCoro::Task<> {
          reports << id;
          // This lambda is not a coroutine, so the error leaves the call itself, before any task
          // exists. The check must cope with that and still go on to notice 5.
          if (id == 4) throw std::runtime_error("report failed");
          return []() -> QCoro::Task<> { co_return; }();
        });
    auto first = kiem.kiem(thong_bao::hienTren(&w));
    QVERIFY(kiem.dangChay());
    QTRY_VERIFY(LopHop::tren(&w));
    // While the dialog is open no further fetch starts.
    QCOMPARE(awaitTask(kiem.kiem(thong_bao::hienTren(&w))), QList<qint64>());
    QCOMPARE(fetches, 1);
    QTest::mouseClick(nut(LopHop::tren(&w)->noiDung(), "vpDongThongBao"), Qt::LeftButton);
    // Each notice is reported; the failed report is ignored.
    QCOMPARE(awaitTask(std::move(first)), QList<qint64>{5});
    QCOMPARE(reports, (QList<qint64>{4, 5}));
    QVERIFY(!kiem.dangChay());

    // A failed or empty fetch shows nothing.
    thong_bao_hq::KiemThongBao broken([]() { return loiLay(); }, [](qint64) -> QCoro::Task<> { co_return; });
    QCOMPARE(awaitTask(broken.kiem(thong_bao::hienTren(&w))), QList<qint64>());
    thong_bao_hq::KiemThongBao empty([]() { return traVe(json::array()); }, [](qint64) -> QCoro::Task<> { co_return; });
    QCOMPARE(awaitTask(empty.kiem(thong_bao::hienTren(&w))), QList<qint64>());
    QVERIFY(!LopHop::tren(&w));

    // The screen closes while the fetch runs: nothing is shown, nothing reported.
    auto* screen = new QWidget(&w);
    thong_bao_hq::KiemThongBao slow([]() { return chamLay(); }, [](qint64) -> QCoro::Task<> { co_return; });
    auto pending = slow.kiem(thong_bao::hienTren(screen));
    delete screen;
    QCOMPARE(awaitTask(std::move(pending)), QList<qint64>());
    QVERIFY(!LopHop::tren(&w));
    // The running flag must also fall when the screen is gone.
    QVERIFY(!slow.dangChay());
  }
};
VP_TEST(ThongBaoTest)
#include "thong_bao_test.moc"
