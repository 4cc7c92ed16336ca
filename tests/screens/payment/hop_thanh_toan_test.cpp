// The payment dialog as the cashier uses it, and checkout from the sales screen end to end: a
// cash sale with change, a bank payment in a second currency and a bill split in three reach
// the devserver once each, and the tables are cleared; a prepaid card with a PIN pays part of a
// fourth and the rest is paid in riel.
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "api/pos_api.h"
#include "await_task.h"
#include "khong_cat.h"
#include "base/chay_nen.h"
#include "base/pref_store.h"
#include "db/app_db.h"
#include "db_fixture.h"
#include "dev_server_test.h"
#include "i18n/ngon_ngu.h"
#include "may_in_gia.h"
#include "pos_screen_thu.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/payment/hop_thanh_toan.h"
#include "screens_fixture.h"
#include "services/session.h"
#include "services/toan_cuc.h"
#include "services/ty_gia.h"
#include "sync/sync_service.h"
#include "temp_app_data.h"
#include "test_registry.h"

namespace {

HopThanhToan* hopMo(QWidget* win) {
  for (QWidget* w : mo_nhanh::hopDangMo(win))
    if (auto* h = w->findChild<HopThanhToan*>()) return h;
  return nullptr;
}

void bam(HopThanhToan* h, const QString& name) {
  auto* b = h->findChild<NutBam*>(name);
  QVERIFY2(b, qPrintable(name));
  QTest::mouseClick(b, Qt::LeftButton);
}

QString chu(HopThanhToan* h, const QString& name) {
  auto* t = h->findChild<Text*>(name);
  return t ? t->text() : QStringLiteral("(none)");
}

}  // namespace

class HopThanhToanTest : public DevServerTest {
  Q_OBJECT

 private slots:
  void initTestCase() {
    DevServerTest::initTestCase();
    vpNapTaiNguyen();
  }

  void keypadAndPayPlusPrint() {
    TyGia::veMacDinh();
    QWidget win;
    QVERIFY(vpCuaSo(win));
    VaoHopThanhToan v;
    v.tong = 12.5;
    v.dsTien = {"USD", "KHR"};
    std::optional<NenThu<std::optional<KetQuaTra>>> tra;
    tra.emplace(hop_thanh_toan::hienHopThanhToan(v, &win));
    QTRY_VERIFY(hopMo(&win));
    HopThanhToan* h = hopMo(&win);
    QCOMPARE(chu(h, "giaTriNhan"), QStringLiteral("12.50"));
    QCOMPARE(chu(h, "quyDoi"), QStringLiteral("≈ 50,000 KHR"));
    bam(h, "phim_1");
    QCOMPARE(chu(h, "giaTriNhan"), QStringLiteral("1"));
    QVERIFY(!h->state().duTien());
    bam(h, "nutTra");  // not enough: nothing happens, the dialog stays
    QCOMPARE(hopMo(&win), h);
    bam(h, "phim_0");
    QCOMPARE(chu(h, "giaTriThoi"), QStringLiteral("0.00"));
    bam(h, "phim_0");
    QCOMPARE(chu(h, "giaTriThoi"), QStringLiteral("87.50"));
    bam(h, "nutTraIn");
    QTRY_VERIFY(tra->xong());
    const std::optional<KetQuaTra>& r = *tra->ketQua();
    QVERIFY(r);
    QCOMPARE(r->tienNhan, 100.0);
    QCOMPARE(r->tienThoi, 87.5);
    QVERIFY(r->inHoaDon);

    // Closed without paying: no result.
    tra.emplace(hop_thanh_toan::hienHopThanhToan(v, &win));
    QTRY_VERIFY(hopMo(&win));
    bam(hopMo(&win), "Close");
    QTRY_VERIFY(tra->xong());
    QVERIFY(!*tra->ketQua());
  }

  // The room charge line names the chosen room in the language shown —
  // "Tính vào Phòng 105 · Lan (ST-9)" in Vietnamese, not "Tính vào Room 105 …".
  void roomChargeLineNamesTheRoomInTheLanguageShown() {
    TyGia::veMacDinh();
    QTemporaryDir dir;
    PrefStore prefs(dir.filePath("prefs.json"));
    const auto en = qScopeGuard([&prefs] { awaitTask(NgonNgu::doi("en", prefs)); });
    for (const char* lang : {"en", "vi"}) {
      awaitTask(NgonNgu::doi(lang, prefs));
      QWidget win;
      QVERIFY(vpCuaSo(win));
      VaoHopThanhToan v;
      v.tong = 12.5;
      v.dsTien = {"USD"};
      v.dsPhong = DsPhongDangO{true, {PhongDangO{1, "ST-9", "105", "Lan"}}, QDateTime::currentDateTime()};
      app::chayNen([](VaoHopThanhToan v, QWidget* w) -> QCoro::Task<> {
        co_await hop_thanh_toan::hienHopThanhToan(v, w);
      }(v, &win));
      QTRY_VERIFY(hopMo(&win));
      HopThanhToan* h = hopMo(&win);
      bam(h, "chip_room_charge");
      bam(h, "phong_105");
      auto* dong = h->findChild<Text*>("dongPhong");
      QVERIFY(dong);
      QTRY_COMPARE(dong->hienThi(), QByteArray(lang) == "en" ? QStringLiteral("Charge to Room 105 · Lan (ST-9)")
                                                             : QStringLiteral("Tính vào Phòng 105 · Lan (ST-9)"));
      vpDongHopMo();
    }
  }

  // Every method and currency chip keeps its whole label in both languages, none overlapping
  // another; in English the demo store's three methods share one row with the currencies. On a
  // screen 768 high the dialog with a looked-up card still shows its whole keypad.
  void chipsAndKeypadFitInBothLanguages() {
    khach->dangNhap();
    TyGia::veMacDinh();
    QTemporaryDir dir;
    PrefStore prefs(dir.filePath("prefs.json"));
    const auto en = qScopeGuard([&prefs] { awaitTask(NgonNgu::doi("en", prefs)); });
    const auto mo = [](QWidget* win, VaoHopThanhToan v) {
      app::chayNen([](VaoHopThanhToan v, QPointer<QWidget> w) -> QCoro::Task<> {
        co_await hop_thanh_toan::hienHopThanhToan(v, w);
      }(std::move(v), win));
    };
    const auto chips = [](HopThanhToan* h) {
      QList<QRect> out;
      for (NutBam* b : h->findChildren<NutBam*>()) {
        if (!b->objectName().startsWith("chip_") && !b->objectName().startsWith("tien_")) continue;
        auto* t = qobject_cast<Text*>(b->noiDung());
        if (!t || t->width() < t->sizeHint().width()) return QList<QRect>();  // a label cut off
        out << QRect(b->mapTo(h, QPoint()), b->size());
      }
      return out;
    };
    for (const char* lang : {"en", "vi"}) {
      awaitTask(NgonNgu::doi(lang, prefs));
      QWidget win;
      QVERIFY(vpCuaSo(win, QSize(1366, 768)));
      VaoHopThanhToan v;
      v.tong = 60000;  // above the card's balance: the cash rest rows show under the card box
      v.dsTien = {"USD", "KHR", "VND"};
      v.coChuyenKhoan = v.coTraTruoc = true;
      v.api = &khach->api;
      if (QByteArray(lang) == "en") {
        mo(&win, v);
        QTRY_VERIFY(hopMo(&win));
        QTRY_COMPARE(chips(hopMo(&win)).size(), 6);
        for (const QRect& r : chips(hopMo(&win))) QCOMPARE(r.top(), chips(hopMo(&win))[0].top());
        bam(hopMo(&win), "Close");
        QTRY_VERIFY(!hopMo(&win));
      }
      v.dsPhong = DsPhongDangO{true, {}, QDateTime::currentDateTime()};
      v.chonKhachNo = []() -> QCoro::Task<std::optional<KhachNo>> { co_return std::nullopt; };
      mo(&win, v);
      QTRY_VERIFY(hopMo(&win));
      HopThanhToan* h = hopMo(&win);
      QTRY_COMPARE(chips(h).size(), 8);
      const QList<QRect> r = chips(h);
      for (qsizetype i = 0; i < r.size(); ++i) {
        QVERIFY2(h->rect().contains(r[i]), lang);
        for (qsizetype j = i + 1; j < r.size(); ++j) QVERIFY2(!r[i].intersects(r[j]), lang);
      }
      bam(h, "chip_prepaid");
      auto* code = h->findChild<QLineEdit*>("maThe");
      QTRY_VERIFY(code->hasFocus());
      QTest::keyClicks(code, "vp-2002");
      QTest::keyClick(code, Qt::Key_Return);
      QTRY_VERIFY(h->state().the.has_value());
      QVERIFY(h->findChild<QWidget*>("giaTriThoi")->isVisible());
      // The keys go on to the PIN, and Enter stays the dialog's wherever the focus is: with the
      // PIN short, it neither pays nor looks the card up again (as "Check" would).
      auto* pin = h->findChild<QLineEdit*>("pinThe");
      QTRY_VERIFY(pin->hasFocus());
      QTest::keyClicks(pin, "12");
      auto* kiem = h->findChild<NutBam*>("nutKiem");
      kiem->setFocus();
      QTest::keyClick(kiem, Qt::Key_Return);
      QVERIFY(!h->state().dangGoi);
      QVERIFY(hopMo(&win) == h);
      auto* enter = h->findChild<NutBam*>("phim_enter");
      QTRY_VERIFY2(win.rect().contains(h->geometry()) && h->rect().contains(QRect(enter->mapTo(h, QPoint()), enter->size())), lang);
      QVERIFY(enter->height() >= 60);
      vpDongHopMo();
    }
  }

  // Nothing the cashier looks at or taps moves when "Not enough" comes and goes, and on credit
  // the dialog has no empty keypad area; switching to credit keeps the dialog's top (the chips
  // stay under the finger).
  void notEnoughMovesNothingAndCreditHasNoEmptyPanel() {
    TyGia::veMacDinh();
    QWidget win;
    QVERIFY(vpCuaSo(win, QSize(1280, 900)));
    VaoHopThanhToan v;
    v.tong = 50;
    v.dsTien = {"USD"};
    v.chonKhachNo = []() -> QCoro::Task<std::optional<KhachNo>> { co_return std::nullopt; };
    app::chayNen([](VaoHopThanhToan v, QPointer<QWidget> w) -> QCoro::Task<> {
      co_await hop_thanh_toan::hienHopThanhToan(v, w);
    }(v, &win));
    QTRY_VERIFY(hopMo(&win));
    HopThanhToan* h = hopMo(&win);
    vpChoYen(h);
    auto tai = [&](const char* ten) { return h->findChild<QWidget*>(ten)->mapTo(&win, QPoint()); };
    const QPoint tra = tai("nutTra"), phim = tai("phim_7"), chip = tai("chip_credit");
    // 1 of 50: "Not enough" shows.
    bam(h, "phim_1");
    vpChoYen(h);
    QVERIFY(h->findChild<Text*>("thieu")->isVisible());
    QCOMPARE(tai("nutTra"), tra);
    QCOMPARE(tai("phim_7"), phim);
    bam(h, "phim_0");
    bam(h, "phim_0");
    vpChoYen(h);
    QVERIFY(!h->findChild<Text*>("thieu")->isVisible());
    QCOMPARE(tai("nutTra"), tra);
    // On credit: no empty panel under the buttons, and the top stays.
    const int top = h->y(), cao = h->height();
    bam(h, "chip_credit");
    QTRY_VERIFY(h->height() < cao - 200);
    vpChoYen(h);
    QCOMPARE(h->y(), top);
    QCOMPARE(tai("chip_credit"), chip);
    const QWidget* nutTra = h->findChild<QWidget*>("nutTra");
    QVERIFY(h->height() - (nutTra->mapTo(h, QPoint()).y() + nutTra->height()) < 40);
    vpDongHopMo();
  }

  void threeSalesReachTheBackEndOnce() {
    const Json signIn = khach->dangNhap();
    const qint64 location = signIn["device"]["location_id"].get<qint64>();
    TyGia::veMacDinh();
    QTemporaryDir dir;
    TempAppData data;
    PrefStore prefs(dir.filePath("prefs.json"));
    Session session(prefs);
    awaitTask(session.save(3, 5, location, 2, QString("Riverside"), khach->token, 1));
    session.setDaDangNhap(true);
    const QString file = dir.filePath("store.sqlite");
    std::shared_ptr<AppDb> db = AppDb::overFile(file);
    auto sync = std::make_shared<SyncService>(khach->api, db, session, nullptr);
    // The bill printer: a fake one on loopback.
    MayInGia may;
    QVERIFY(may.batDau());
    awaitTask(db->setSetting("printers.bill", QString(R"({"ip":"127.0.0.1","port":%1})").arg(may.port())));
    // A text-mode bill, so that the fake printer reads its lines back.
    awaitTask(db->setSetting("mau_hoa_don", R"({"cheDo":"chu"})"));
    app::datSession(&session);
    app::setDb(db);
    app::datApi(&khach->api);
    app::datSync(sync);
    // The globals point at this test's objects: cleared on every way out, a failed check too.
    const auto boToanCuc = qScopeGuard([&db] {
      app::datSync(nullptr);
      app::datApi(nullptr);
      app::setDb(nullptr);
      app::datSession(nullptr);
      awaitTask(db->close());
    });
    awaitTask(db->setSetting("cai_dat_quan", R"({"pay_bank": true, "qr_account": "123", "qr_account_name": "Riverside", "quy_doi": "KHR", "pay_prepaid": "1"})"));
    {
      QWidget win;
      auto* screen = new PosScreen(&win);
      screen->resize(1280, 800);
      QVERIFY(vpCuaSo(win));
      PosScreenThu t(screen);
      QVERIFY(t.choSanSang());
      QTRY_VERIFY(t.caiDatQuan().coQrThanhToan());
      auto sale = [&](qint64 ban, double gia, int chia, const std::function<void(HopThanhToan*)>& tra) {
        t.banHienTai() = ban;
        t.cac().cua(ban).lines = {CartLine("11", "1", "Pho", 2, gia)};
        t.cac().cua(ban).kmOff = true;  // the demo happy hour would change the totals by the clock
        const NenThu<> thu(t.pay(chia));
        for (int i = 0; i < chia; ++i) {
          QTRY_VERIFY(hopMo(&win));
          HopThanhToan* h = hopMo(&win);
          tra(h);
          QTRY_VERIFY(hopMo(&win) != h);
        }
        QTRY_VERIFY(thu.xong());
        QVERIFY(!t.cac().banCoMo(ban));
      };
      // Cash with change.
      double due = 0;
      sale(1, 6.25, 1, [&due](HopThanhToan* h) {
        due = h->state().phaiTra();
        bam(h, "phim_2");
        bam(h, "phim_0");
        bam(h, "nutTraIn");
      });
      // The paid bill printed with its number and its line.
      QTRY_VERIFY_WITH_TIMEOUT(may.dong().join('\n').contains("BL."), 10000);
      const QString bill = may.dong().join('\n');
      // The shift's summaries as the sales kept them on disk.
      const auto mucCa = [&db] { return so_lieu_ca::docDong(awaitTask(db->getSetting("ca.hd")).value_or(QString()).toUtf8()); };
      QVERIFY2(bill.contains("Pho") && bill.contains(QString::fromStdString(mucCa()[0]["code"].get<std::string>())),
               qPrintable(bill));
      // Bank, in riel.
      sale(2, 5, 1, [](HopThanhToan* h) {
        bam(h, "chip_bank_transfer");
        bam(h, "tien_KHR");
        QCOMPARE(h->state().cur(), QStringLiteral("KHR"));
        QCOMPARE(chu(h, "giaTriNhan"), h->state().cashHien());
        bam(h, "phim_enter");
      });
      // Split in three.
      sale(3, 50, 3, [](HopThanhToan* h) { h->traBangEnter(); });
      // A prepaid card with a PIN that covers part of the bill, the rest in riel: Enter looks the
      // scanned code up, a second Enter charges the card and closes.
      double rest = 0;
      sale(4, 30000, 1, [&rest](HopThanhToan* h) {
        bam(h, "chip_prepaid");
        auto* code = h->findChild<QLineEdit*>("maThe");
        QVERIFY(code && code->isVisible());
        QTest::keyClicks(code, "vp-2002");
        QTest::keyClick(code, Qt::Key_Return);
        QTRY_VERIFY(h->state().the.has_value());
        QVERIFY(!h->state().duTien());
        QTest::keyClicks(h->findChild<QLineEdit*>("pinThe"), "1234");
        bam(h, "tien_KHR");
        rest = h->state().conLaiCur();
        // The typed amount shown grouped, as the riel is.
        QCOMPARE(chu(h, "giaTriNhan"), TyGia::so("KHR", rest));
        QVERIFY(h->state().duTien());
        h->traBangEnter();
      });
      QTRY_COMPARE(dev->control("/__dev/invoices")["data"].size(), size_t(4));
      const Json rows = dev->control("/__dev/invoices")["data"];
      QCOMPARE(rows[0]["final_total"], Json(13.0));  // 2 × 6.25 đồng, due at the đồng
      QCOMPARE(rows[1]["final_total"], Json(10.0));
      QCOMPARE(rows[2]["final_total"], Json(100.0));
      QCOMPARE(rows[3]["final_total"], Json(60000.0));
      const QList<Json> ca = mucCa();
      QCOMPARE(ca.size(), 6);
      QCOMPARE(t.hoaDonTrongCa().soMuc, 6);
      QCOMPARE(t.hoaDonTrongCa().soDon, 4);
      QCOMPARE(ca[5]["method"], Json("prepaid"));
      QCOMPARE(ca[5]["currency"], Json("KHR"));
      QCOMPARE(ca[5]["prepaid"], Json(50000.0));
      QCOMPARE(ca[5]["cash"].get<double>(), rest);
      QCOMPARE(dev->control("/__dev/prepaid")["data"]["charges"][0]["amount"], Json(50000.0));
      QCOMPARE(ca[0]["cash"], Json(20.0));
      QCOMPARE(ca[0]["change"].get<double>(), 20.0 - due);
      QCOMPARE(ca[1]["currency"], Json("KHR"));
      QCOMPARE(ca[2]["total"], Json(34.0));  // whole đồng shares
      // The figures are the summaries' own.
      QCOMPARE(t.soLieuCa().doanhThu, SoLieuCa::tinh(ca, {}).doanhThu);
      QCOMPARE(t.soLieuCa().tienMat, SoLieuCa::tinh(ca, {}).tienMat);
      QTRY_COMPARE(dbt::num(file, "SELECT COUNT(*) FROM sync_queue WHERE sync_type = 'invoice' AND status = 'DONE'"), 4);
      // The paid tables are gone from disk too, so a restart does not bring them back.
      QTRY_COMPARE(dbt::num(file, "SELECT COUNT(*) FROM open_orders"), 0);
      screen->roiKhoi();
    }
  }
};
VP_TEST(HopThanhToanTest)

#include "hop_thanh_toan_test.moc"
#include "nen_thu.h"
