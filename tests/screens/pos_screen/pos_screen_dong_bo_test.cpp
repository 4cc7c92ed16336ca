// "Synchronize everything" of the sales screen against the devserver while the screen's own
// catalog download (the one its start runs) is still on its way: the press waits for it, runs
// its own, and tells what came of both; never "Synchronized" for a download it did not see end.
#include <QTest>

#include "await_task.h"
#include "db_fixture.h"
#include "man_hinh_ban_dev_test.h"
#include "pos_screen_thu.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/text.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens_fixture.h"
#include "test_registry.h"
#include "theo_toc_do.h"

class PosScreenDongBoTest : public ManHinhBanDevTest {
  Q_OBJECT

 private slots:
  void cleanup() {
    dev->clearFaults();
    ManHinhBanDevTest::cleanup();
  }

  // loi: what the download the press finds meets (and the press's own after it).
  void aPressWhileTheDownloadRunsTellsItsOutcome_data() {
    QTest::addColumn<QString>("loi");
    QTest::addColumn<QString>("tieuDe");
    QTest::newRow("the download ends well") << "" << "Synchronized";
    QTest::newRow("the download fails, and the press's own") << "500" << "Sync error";
  }
  void aPressWhileTheDownloadRunsTellsItsOutcome() {
    QFETCH(QString, loi);
    QFETCH(QString, tieuDe);
    chuanBi();
    auto& ck = PosScreenThu::macDinh();
    ck.donWeb = ck.chuong = ck.keoVe = 3'600'000;
    const int tre = theoTocDo(1500);
    const std::string catalog = "/api/v1/catalog";
    if (loi.isEmpty())
      dev->slow(catalog, tre, 1);
    else
      dev->fault({{"path", catalog}, {"mode", "reply"}, {"status", 500}, {"delay_ms", tre}, {"times", 2},
                  {"body", {{"success", false}, {"error", "SERVER_ERROR"}, {"message", "Internal error."}}}});
    QVERIFY(moManHinh());
    PosScreenThu t(screen);
    // The screen's start-up download is on its way when the button is pressed.
    QTRY_VERIFY(q->sync->dangKeo() && dev->requestsTo(catalog).size() == 1);
    auto job = t.syncNow();
    QWidget* box = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((box = win->findChild<QWidget*>("ketQuaDongBo")), theoTocDo(20'000));
    QCOMPARE(box->findChild<Text*>("tieuDe")->text(), tieuDe);
    // Told only once the download it found has ended and its own was asked for.
    QCOMPARE(dev->requestsTo(catalog).size(), 2);
    QStringList chu;
    for (Text* x : box->findChildren<Text*>()) chu << x->text();
    if (loi.isEmpty()) {
      // What the download it waited for brought.
      const qsizetype at = chu.indexOf("Products pulled");
      QVERIFY2(at >= 0 && at + 1 < chu.size(), qPrintable(chu.join(" | ")));
      QCOMPARE(chu[at + 1], QString::number(dbt::num(q->file, "SELECT COUNT(*) FROM products")));
      QVERIFY(chu[at + 1] != "0");
    }
    mo_nhanh::dong(box);
    awaitTask(std::move(job));
  }
};
VP_TEST(PosScreenDongBoTest)

#include "pos_screen_dong_bo_test.moc"
