// The sales screen's connection state against the devserver, in both layouts: an answer that is
// not the back end's (a Wi-Fi sign-in page answering every call with 200 and HTML) is told as no
// connection: the band says so in its own words, the Graphite lamp is not green, the sync
// button's result and the status dialog say the same; once the back end answers again, all of
// it clears.
#include <QScopeGuard>
#include <QTest>

#include "await_task.h"
#include "fake_update_server.h"
#include "base/chay_nen.h"
#include "i18n/ngon_ngu.h"
#include "khong_cat.h"
#include "man_hinh_ban_dev_test.h"
#include "pos_screen_thu.h"
#include "screens/kit/bieu_tuong.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/pos_screen/phan_tu.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/pos_than_chi_phan.h"
#include "screens/pos_screen/pos_than_chi_view.h"
#include "screens_fixture.h"
#include "test_registry.h"

class PosScreenMangTest : public ManHinhBanDevTest {
  Q_OBJECT

  // The sales screen of the demo cashier, its timers out of the way (the test drives the poll
  // and the signal check as their ticks would).
  bool moQuayMang() {
    chuanBi();
    auto& ck = PosScreenThu::macDinh();
    ck.donWeb = ck.chuong = ck.keoVe = 3'600'000;
    return moManHinh();
  }
  // The band as it shows: visible, and its words.
  QString dai() const {
    QWidget* d = win->findChild<QWidget*>("daiMatMang");
    if (!d || !d->isVisible()) return {};
    QStringList chu;
    for (Text* t : d->findChildren<Text*>()) chu << t->text();
    return chu.join(" | ");
  }
  // The icon at the head of the status dialog ("Statistics"), then its dialog closed.
  bieu_tuong::Ma iconThongKe(PosScreenThu& t) {
    auto job = t.statistics();
    QWidget* box = nullptr;
    if (!QTest::qWaitFor([&] { return (box = win->findChild<QWidget*>("thongKe")) != nullptr; }, 20000)) return bieu_tuong::Ma::loi;
    const auto* icon = box->findChild<phan_tu::IconVe*>();
    const bieu_tuong::Ma ma = icon ? icon->ma() : bieu_tuong::Ma::loi;
    mo_nhanh::dong(box);
    awaitTask(std::move(job));
    return ma;
  }
  // The words of the sync result's rows, then its dialog closed.
  QString ketQuaDongBo(QCoro::Task<> job) {
    QWidget* box = nullptr;
    if (!QTest::qWaitFor([&] { return (box = win->findChild<QWidget*>("ketQuaDongBo")) != nullptr; }, 20000)) return "(none)";
    QStringList chu;
    for (Text* t : box->findChildren<Text*>()) chu << t->text();
    mo_nhanh::dong(box);
    awaitTask(std::move(job));
    return chu.join(" | ");
  }

 private slots:
  void cleanup() {
    dev->clearFaults();
    if (PosMau::laPhang()) PosMau::doiThanChi();
    ManHinhBanDevTest::cleanup();
  }

  // How the foreign answers are first met: by the order-signal check (the 2 s tick), or by the
  // sync button (any call of the screen).
  void aForeignAnswerIsToldAsNoConnectionUntilTheBackEndAnswersAgain_data() {
    QTest::addColumn<bool>("phang");
    QTest::addColumn<QString>("cach");
    QTest::addColumn<QString>("lang");
    QTest::newRow("classic, signal check") << false << "signal" << "en";
    QTest::newRow("classic, sync button") << false << "sync" << "vi";
    QTest::newRow("Graphite, signal check") << true << "signal" << "vi";
    QTest::newRow("Graphite, sync button") << true << "sync" << "en";
  }
  void aForeignAnswerIsToldAsNoConnectionUntilTheBackEndAnswersAgain() {
    QFETCH(bool, phang);
    QFETCH(QString, cach);
    QFETCH(QString, lang);
    if (phang != PosMau::laPhang()) PosMau::doiThanChi();
    const qsizetype keoTruoc = dev->requestsTo("/api/v1/catalog").size();
    QVERIFY(moQuayMang());
    awaitTask(NgonNgu::doi(lang, *q->prefs));
    const auto veTiengAnh = qScopeGuard([this] { awaitTask(NgonNgu::doi("en", *q->prefs)); });
    PosScreenThu t(screen);
    const auto den = [&t]() -> than_chi::Den { return t.tc() && t.tc()->den ? t.tc()->den->den() : than_chi::Den{}; };
    // The screen's own start-up pull is over: its request was made, and it is no longer in hand
    // (a pull still in hand when the sync button is pressed lets the button's pull make no call).
    QTRY_VERIFY(dev->requestsTo("/api/v1/catalog").size() > keoTruoc && !q->sync->dangKeo());
    awaitTask(t.pollWebOrders());
    QVERIFY(t.sig());
    awaitTask(t.ngheChuong());  // the signal's content, read once
    QVERIFY(t.coMang());
    QCOMPARE(dai(), QString());
    if (phang) QCOMPARE(den().cham, than_chi::Den::xanh);

    // A Wi-Fi sign-in page answers every call, the signal files too.
    dev->fault({{"path", "*"},
                {"mode", "reply"},
                {"status", 200},
                {"content_type", "text/html; charset=utf-8"},
                {"body", "<!DOCTYPE html><html><head><title>Hotel Wi-Fi</title></head><body>Accept the terms</body></html>"}});
    // Texts of the screen's elements are their English (each is drawn in the language in force).
    const QString loi = "Something other than the server answered (a Wi-Fi sign-in page or a proxy).";
    if (cach == "signal") {
      awaitTask(t.ngheChuong());
    } else {
      const QString kq = ketQuaDongBo(t.syncNow());
      QVERIFY2(kq.contains("Sync error") && kq.contains(loi), qPrintable(kq));
    }
    QTRY_VERIFY(!t.coMang());
    const QString chuDai = QString(
        "NO CONNECTION TO THE SERVER — something else answers in its place (a Wi-Fi sign-in page or a proxy). Selling still works, invoices are queued and will upload automatically. Sign in to the network or check the cable / wifi.");
    QTRY_VERIFY2(dai().contains(chuDai), qPrintable(dai()));
    if (phang) {
      QCOMPARE(den().cham, than_chi::Den::doDen);
      QVERIFY(den().loi);
      QCOMPARE(den().chu.section('\n', 0, 0), NgonNgu::dich("No connection"));
      QVERIFY2(den().goiY.contains(NgonNgu::dich("Something other than the server answers (a Wi-Fi sign-in page or a proxy).")),
               qPrintable(den().goiY));
    }
    vpChoYen(screen);
    QVERIFY(win->grab().save(vpThuMucAnh() + QString("/mang_la-%1-%2.png").arg(phang ? "graphite" : "classic", lang)));
    // The status dialog's head shows no connection too.
    QCOMPARE(iconThongKe(t), bieu_tuong::Ma::matMang);
    // The sync button says what the band says, and the band stays.
    if (cach == "signal") {
      const QString kq = ketQuaDongBo(t.syncNow());
      QVERIFY2(kq.contains(loi), qPrintable(kq));
      QVERIFY(!t.coMang());
    }
    // The signal check's ticks go on meanwhile (the page is its content now).
    awaitTask(t.ngheChuong());
    QVERIFY(!t.coMang());
    // Real answers again: the next signal check (its content changed back) settles it.
    dev->clearFaults();
    awaitTask(t.ngheChuong());
    QTRY_VERIFY(t.coMang());
    QTRY_COMPARE(dai(), QString());
    if (phang) QCOMPARE(den().cham, than_chi::Den::xanh);
    QCOMPARE(iconThongKe(t), bieu_tuong::Ma::mang);
  }

  // No answer at all keeps the band's plain words; each kind of answer that is not the back
  // end's after it changes them (the lamp is not green), and silence again gives them back.
  void theBandSaysWhichKindOfNoConnection_data() {
    QTest::addColumn<QString>("kieu");
    QTest::newRow("HTML page in a 200") << "html";
    QTest::newRow("plain text in a 200") << "text";
    QTest::newRow("empty 200") << "empty";
    QTest::newRow("511") << "511";
    QTest::newRow("redirect to a portal") << "portal";
    QTest::newRow("redirect loop") << "loop";
  }
  void theBandSaysWhichKindOfNoConnection() {
    QFETCH(QString, kieu);
    QVERIFY(moQuayMang());
    PosScreenThu t(screen);
    awaitTask(t.pollWebOrders());
    QVERIFY(t.coMang());
    const QString tron = "NO CONNECTION TO THE SERVER — selling still works, invoices are queued and will upload automatically. Check the cable / wifi.";
    dev->drop("*");
    awaitTask(t.pollWebOrders());
    QVERIFY(!t.coMang());
    QVERIFY2(dai().contains(tron), qPrintable(dai()));
    dev->clearFaults();
    FakeUpdateServer portal;
    portal.route("/login").body = "<!DOCTYPE html><html><title>Guest Wi-Fi</title>Accept the terms</html>";
    if (kieu == "portal" || kieu == "loop") {
      dev->fault({{"path", "*"}, {"mode", "reply"}, {"status", 302}, {"body", ""}, {"content_type", "text/html"},
                  {"location", kieu == "portal" ? portal.url("/login").toStdString() : std::string("/api/v1/web-orders")}});
    } else {
      const int st = kieu == "511" ? 511 : 200;
      const std::string body = kieu == "html" || kieu == "511" ? "<html>portal</html>" : kieu == "text" ? "Please accept the terms" : "";
      dev->fault({{"path", "*"}, {"mode", "reply"}, {"status", st}, {"body", body},
                  {"content_type", kieu == "text" ? "text/plain" : "text/html"}});
    }
    awaitTask(t.pollWebOrders());
    QVERIFY(!t.coMang());
    QVERIFY2(dai().contains("something else answers in its place"), qPrintable(dai()));
    if (kieu == "portal") QVERIFY(!portal.requestsFor("/login").isEmpty());
    dev->clearFaults();
    dev->drop("*");
    awaitTask(t.pollWebOrders());
    QVERIFY2(dai().contains(tron), qPrintable(dai()));
    // The back end again: the band goes.
    dev->clearFaults();
    awaitTask(t.pollWebOrders());
    QVERIFY(t.coMang());
    QCOMPARE(dai(), QString());
  }
};

VP_TEST(PosScreenMangTest)
#include "pos_screen_mang_test.moc"
