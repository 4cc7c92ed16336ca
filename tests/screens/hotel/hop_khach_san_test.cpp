#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QToolButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "dev_server_test.h"
#include "hotel/dat_phong_ban_ghi.h"
#include "hotel/so_do_phong.h"
#include "hotel/them_phi.h"
#include "base/pref_store.h"
#include "i18n/ngon_ngu.h"
#include "screens/hotel/dat_phong.h"
#include "screens/hotel/dat_phong_sua.h"
#include "screens/hotel/folio_phong.h"
#include "screens/hotel/folio_sua.h"
#include "screens/hotel/hop_nhan_phong.h"
#include "screens/hotel/hop_them_phi.h"
#include "screens/hotel/kit_phong.h"
#include "screens/hotel/man_hinh_phong.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens_fixture.h"
#include "test_registry.h"
#include "theo_toc_do.h"

using mo_nhanh::LopHop;

namespace {

using J = DevServerFixture::Json;

// A stay in house with a set early check-in of 50 % over a daily rate of 80, the hotel's rule,
// a note, a charge and two payment methods.
Folio folioDay() {
  return Folio::tuJson({{"stay", {{"id", 501}, {"status", "dang_o"}, {"room", "101"}, {"note", "Extra pillow"}}},
                        {"room_total", 160},
                        {"balance", 250.5},
                        {"can_manage", true},
                        {"charges", J::array({{{"id", 1}, {"type", "dich_vu"}, {"desc", "Laundry"}, {"amount", 40}}})},
                        {"methods", J::array({{{"key", "card"}, {"label", "Card"}}, {{"key", "cash"}, {"label", "Cash"}}})},
                        {"early",
                         {{"applies", true},
                          {"daily_rate", 80},
                          {"set", {{"kind", "pt"}, {"value", 50}}},
                          {"policy", {{"kind", "pt"}, {"value", 30}, {"amount", 24}}}}}});
}

// Two rooms in use of one group.
QList<OPhong> haiPhongCoKhach() {
  return {OPhong::tuJson(J{{"id", 9}, {"number", "201"}, {"stay", {{"id", 501}, {"guest", "Pham Quoc Dung"}, {"balance", 100}}}}),
          OPhong::tuJson(J{{"id", 13}, {"number", "205"}, {"stay", {{"id", 505}, {"guest", "Hoang Gia Huy"}, {"balance", 50}}}})};
}

QList<OPhong> haiPhong() {
  return {OPhong::tuJson(J{{"id", 3}, {"number", "103"}, {"type", "Standard"}}),
          OPhong::tuJson(J{{"id", 4}, {"number", "104"}, {"type", "Deluxe"}})};
}

using Dung = std::function<QWidget*(PosApi&, LopHop*)>;

// Every hotel dialog, each with values filled in as a user meets them.
QList<std::pair<const char*, Dung>> cacHop() {
  const Folio f = folioDay();
  const ChiTietDon don = ChiTietDon::tuJson(
      J{{"booking", {{"id", 14}, {"code", "BK-0014"}, {"guest", "Nguyen Hoang Long"}, {"can_no_show", true}}},
        {"held_deposit", 200}});
  const FormDat form = FormDat::tuJson(J{{"room_types", {{{"id", 2}, {"name", "Deluxe"}}}}});
  const QList<PhuongThuc> cach = f.dsPhuongThuc;
  return {
      {"message", [](PosApi&, LopHop*) { return man_hinh_phong::hopBao("Not saved", "The server said no."); }},
      {"choice", [](PosApi&, LopHop*) { return man_hinh_phong::hopChon("Room 105", "Booked.", {{"dat", "Check in this booking"}}); }},
      {"room picker", [](PosApi&, LopHop*) { return man_hinh_phong::hopChonPhong("Move to…", haiPhong(), false); }},
      {"text prompt", [](PosApi&, LopHop*) { return man_hinh_phong::hopNhapChu("Move to room 104", "Reason *", true); }},
      {"take payment", [cach](PosApi&, LopHop*) { return hopThuTien(cach, 250.5); }},
      {"discount", [f](PosApi&, LopHop*) { return hopGiamGia(f); }},
      {"early check-in", [f](PosApi&, LopHop*) { return hopNhanSom(f); }},
      {"note", [f](PosApi&, LopHop*) { return hopGhiChu(f.ghiChu); }},
      {"check-out", [f](PosApi& api, LopHop* lop) { return hopTraPhong(api, {f}, lop); }},
      {"company", [](PosApi& api, LopHop* lop) { return hopChonCongTy(api, lop); }},
      {"group", [](PosApi&, LopHop*) { return hopChonDoan(haiPhongCoKhach(), 501, 10); }},
      {"check-in", [](PosApi& api, LopHop* lop) { return hopNhanPhong(api, haiPhong()[0], std::nullopt, false, lop); }},
      {"check-in forced", [](PosApi& api, LopHop* lop) { return hopNhanPhong(api, haiPhong()[0], 71, true, lop); }},
      {"add service",
       [](PosApi&, LopHop*) {
         QList<MonDichVu> ds{{31, 310, QStringLiteral("Club sandwich"), QStringLiteral("Food"), 85000.0, std::nullopt}};
         return hopThemPhi(ds, std::make_shared<KetQuaThemPhi>());
       }},
      {"booking list", [](PosApi& api, LopHop* lop) { return hopDanhSachDon(api, "upcoming", {}, lop); }},
      {"booking detail", [](PosApi& api, LopHop* lop) { return hopChiTietDon(api, 14, lop); }},
      {"new booking", [](PosApi& api, LopHop* lop) { return hopTaoDon(api, lop); }},
      {"edit booking", [don](PosApi&, LopHop*) { return hopSuaDon(don); }},
      {"cancel booking", [don](PosApi&, LopHop*) { return hopHuyDon(don); }},
      {"booking deposit", [cach](PosApi&, LopHop*) { return hopCocDat(cach); }},
      {"added room", [form](PosApi&, LopHop*) { return hopThemPhongDat(form); }},
      {"date picker", [](PosApi&, LopHop*) {
         const QDate d = QDate::currentDate();
         return hopChonNgay(d.addDays(2), d, d.addDays(30));
       }},
      {"time picker", [](PosApi&, LopHop*) { return hopChonGio(QTime(14, 30)); }},
  };
}

QString giaTri(QWidget* in, const QString& dong) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the row drawn before
  auto* w = in->findChild<QWidget*>(dong);
  auto* t = w ? w->findChild<Text*>(QStringLiteral("giaTri")) : nullptr;
  return t ? t->text() : QString();
}

}  // namespace

class HopKhachSanTest : public DevServerTest {
  Q_OBJECT
 private slots:
  void initTestCase() {
    DevServerTest::initTestCase();
    vpNapTaiNguyen();
  }
  void init() {
    DevServerTest::init();
    khach->vaoKhachSan();
  }
  void cleanup() {
    vpDongHopMo();
    DevServerTest::cleanup();
  }

  // Each dialog opens once with its values and is drawn at a size of its own.
  void everyDialogOpens_data() {
    QTest::addColumn<int>("i");
    const auto ds = cacHop();
    for (int i = 0; i < ds.size(); ++i) QTest::newRow(ds[i].first) << i;
  }
  void everyDialogOpens() {
    QFETCH(int, i);
    QWidget w;
    QVERIFY(vpCuaSo(w));
    const Dung dung = cacHop()[i].second;
    PosApi& api = khach->api;
    auto job = mo_nhanh::hopThoai([&api, dung](LopHop* lop) { return dung(api, lop); }, &w);
    LopHop* lop = LopHop::tren(&w);
    QVERIFY(lop && lop->noiDung());
    // Laid out once its values are in, which a loaded machine may take more than one turn for.
    QTRY_VERIFY2(lop->noiDung()->width() >= 200 && lop->noiDung()->height() >= 100,
             qPrintable(QStringLiteral("%1x%2").arg(lop->noiDung()->width()).arg(lop->noiDung()->height())));
    QVERIFY(!lop->noiDung()->visibleRegion().isEmpty());
    lop->dong();
    awaitTask(std::move(job));
  }

  // Counts carry their noun: the group picker with only this stay ticked reads "Balance of 1
  // room", with two "Balance of 2 rooms"; the Vietnamese date picker names its month and days in
  // Vietnamese.
  void countsAndDatesInTheirWords() {
    QWidget w;
    QVERIFY(vpCuaSo(w));
    auto job = mo_nhanh::hopThoai([](LopHop*) { return hopChonDoan(haiPhongCoKhach(), 501, 10); }, &w);
    LopHop* lop = LopHop::tren(&w);
    QVERIFY(lop);
    auto coChu = [&](const QString& t) {
      for (Text* x : lop->findChildren<Text*>())
        if (x->text() == t) return true;
      return false;
    };
    QTRY_VERIFY(coChu(QStringLiteral("Balance of 1 room")));
    auto* hang = lop->findChild<QWidget*>(QStringLiteral("doan-505"));
    QVERIFY(hang);
    QTest::mouseClick(hang, Qt::LeftButton);
    QTRY_VERIFY(coChu(QStringLiteral("Balance of 2 rooms")));
    lop->dong();
    awaitTask(std::move(job));

    QTemporaryDir tam;
    PrefStore prefs(tam.filePath("prefs.json"));
    awaitTask(NgonNgu::doi(QStringLiteral("vi"), prefs));
    const auto veLai = qScopeGuard([&prefs] { awaitTask(NgonNgu::doi(QStringLiteral("en"), prefs)); });
    PosMau::datTheoMa(QStringLiteral("toi"));
    const QDate d(2026, 12, 24);
    auto lich = mo_nhanh::hopThoai([d](LopHop*) { return hopChonNgay(d, d, d.addDays(30)); }, &w);
    lop = LopHop::tren(&w);
    auto* c = lop ? lop->findChild<QCalendarWidget*>(QStringLiteral("lich")) : nullptr;
    QVERIFY(c);
    QCOMPARE(c->locale().language(), QLocale::Vietnamese);
    auto* thang = c->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    QVERIFY(thang);
    QCOMPARE(thang->text(), QLocale(QLocale::Vietnamese, QLocale::Vietnam).standaloneMonthName(12));
    // The weekday row stands on the dialog's ground in a dark palette too (not on a light one
    // under light names).
    auto* view = c->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    QVERIFY(view);
    QTRY_VERIFY(view->isVisible() && view->rowHeight(0) > 0);
    const QImage hang0 = view->viewport()->grab(QRect(0, 0, view->viewport()->width(), view->rowHeight(0))).toImage();
    const QColor nen = hang0.pixelColor(2, hang0.height() / 2);
    QVERIFY2(nen.lightness() < 100 && qAbs(nen.lightness() - PosMau::panel().lightness()) < 12, qPrintable(nen.name()));
    lop->dong();
    awaitTask(std::move(lich));
  }

  // A message that wraps to a second line takes its height from the dialog, not from the
  // choices under it: each keeps its whole height.
  void aWrappedMessageLeavesTheChoicesWhole() {
    QWidget w;
    w.resize(1280, 800);
    QVERIFY(vpCuaSo(w));
    auto job = mo_nhanh::hopThoai([](LopHop*) {
      return man_hinh_phong::hopChon(QStringLiteral("Room 202"), QStringLiteral("Booked for Sunrise Travel group (BK-0013), arriving 24/12 14:00."),
                                     {{"dat", "Check in this booking"}, {"doan", "Check in the whole group"}, {"le", "Walk-in guest"}});
    }, &w);
    LopHop* lop = LopHop::tren(&w);
    QVERIFY(lop && lop->noiDung());
    QList<man_hinh_phong::Nut*> nuts;
    for (auto* n : lop->findChildren<man_hinh_phong::Nut*>())
      if (n->property("khoa").isValid()) nuts << n;
    QCOMPARE(nuts.size(), 3);
    for (auto* n : nuts) QTRY_COMPARE(n->height(), n->sizeHint().height());
    lop->dong();
    awaitTask(std::move(job));
  }

  // The time picker steps for the finger (the field's own arrows, too small to hit, are off):
  // an hour and five minutes each way.
  void timePickerSteps() {
    QWidget w;
    w.resize(1280, 800);
    QVERIFY(vpCuaSo(w));
    auto job = mo_nhanh::hopThoai([](LopHop*) { return hopChonGio(QTime(14, 30)); }, &w);
    LopHop* lop = LopHop::tren(&w);
    QVERIFY(lop);
    auto* gio = lop->findChild<QTimeEdit*>(QStringLiteral("gio"));
    QVERIFY(gio);
    QCOMPARE(gio->buttonSymbols(), QAbstractSpinBox::NoButtons);
    auto bam = [&](const char* ten) {
      auto* n = lop->findChild<man_hinh_phong::Nut*>(QString::fromLatin1(ten));
      QVERIFY2(n, ten);
      QTRY_VERIFY(n->isVisible() && n->height() == n->sizeHint().height());
      QTest::mouseClick(n->nut(), Qt::LeftButton);
    };
    bam("gioCong");
    bam("phutTru");
    QCOMPARE(gio->time(), QTime(15, 25));
    bam("gioTru");
    bam("phutCong");
    bam("phutCong");
    QCOMPARE(gio->time(), QTime(14, 35));
    lop->dong();
    awaitTask(std::move(job));
  }

  // The booking's rooms card: a seven-digit estimate and the stay code of a room checked in
  // show whole.
  void bookingRoomsShowWhole() {
    awaitTask(khach->api.guiPhong({"bookings", "13", "checkin-group"},
                                  J{{"req_id", "whole-1"},
                                    {"rooms", J::array({{{"line_id", 81}, {"room_id", 10}, {"guest", ""}},
                                                        {{"line_id", 82}, {"room_id", 3}, {"guest", ""}}})},
                                    {"deposit_line_id", nullptr}}));
    QWidget w;
    w.resize(1280, 800);
    QVERIFY(vpCuaSo(w));
    PosApi& api = khach->api;
    auto job = mo_nhanh::hopThoai([&api](LopHop* lop) { return hopChiTietDon(api, 13, lop); }, &w);
    LopHop* lop = LopHop::tren(&w);
    QVERIFY(lop);
    QTRY_COMPARE(lop->findChildren<Text*>(QStringLiteral("tamTinh")).size(), 3);
    QCoreApplication::processEvents();
    int daNhan = 0;
    for (Text* t : lop->findChildren<Text*>()) {
      const bool tien = t->objectName() == QLatin1String("tamTinh");
      const bool ma = t->text().startsWith(QLatin1String("Checked in ST-"));
      daNhan += ma;
      if (tien || ma) QVERIFY2(t->width() >= t->sizeHint().width(), qPrintable(t->text()));
    }
    QCOMPARE(daNhan, 2);
    lop->dong();
    awaitTask(std::move(job));
  }

  // VP_SHOT_DIR: the board, the room bill and every hotel dialog in both languages and the
  // three palettes, as pictures to look at (nothing in them is checked).
  void gallery() {
    if (qEnvironmentVariableIsEmpty("VP_SHOT_DIR")) QSKIP("pictures only when VP_SHOT_DIR is set");
    const QString dir = vpThuMucAnh();
    // A group checked in, so that the booking detail shows its rooms checked in; a Suite line
    // for a seven-digit estimate.
    awaitTask(khach->api.guiPhong({"bookings", "13", "checkin-group"},
                                  J{{"req_id", "gal-1"},
                                    {"rooms", J::array({{{"line_id", 81}, {"room_id", 10}, {"guest", ""}},
                                                        {{"line_id", 82}, {"room_id", 3}, {"guest", "Mai Lan"}}})},
                                    {"deposit_line_id", nullptr}}));
    QTemporaryDir tam;
    PrefStore prefs(tam.filePath("prefs.json"));
    const auto veLai = qScopeGuard([&prefs] {
      awaitTask(NgonNgu::doi(QStringLiteral("en"), prefs));
      PosMau::datTheoMa(QStringLiteral("toi"));
    });
    QList<std::pair<const char*, Dung>> ds = cacHop();
    ds.append({"arrival choice", [](PosApi&, LopHop*) {
                 return man_hinh_phong::hopChon(QStringLiteral("Room 105"), QStringLiteral("Booked for Sunrise Travel group (BK-0013), arriving 24/12 14:00."),
                                                {{"dat", "Check in this booking"}, {"doan", "Check in the whole group"}, {"le", "Walk-in guest"}});
               }});
    ds.append({"move prompt", [](PosApi&, LopHop*) {
                 return man_hinh_phong::hopNhapChu(QStringLiteral("Move to room 107"), QStringLiteral("Reason (optional)"), false,
                                                   {{"Bill at the planned check-out", "1035000.00"},
                                                    {"After the move to room 107", "1305000.00"},
                                                    {"Difference", "+270000.00"}});
               }});
    ds.append({"booking detail checked in", [](PosApi& api, LopHop* lop) { return hopChiTietDon(api, 13, lop); }});
    // The back end's words where the price is not as the kind and the room say: a Deluxe
    // booking checked in to a Suite (the booked rate), and a day use's bill priced by the hour;
    // a cancelled booking whose deposit was kept as a fee names its invoice.
    dev->control("/__dev/hotel-time", J{{"now", "2026-12-24 08:28:00"}});
    awaitTask(khach->api.guiPhong({"bookings", "11", "close"}, J{{"req_id", "gal-2"}, {"status", "huy"}, {"reason", "Plans changed"}, {"deposit", "giu"}}));
    const J ngay = awaitTask(khach->api.guiPhong(
        {"checkin"}, J{{"req_id", "gal-3"}, {"room_id", 20}, {"kind", "ngay"}, {"rate_plan_id", 31}, {"people", 1}, {"out", "2026-12-24 12:00"},
                       {"guests", J::array({{{"name", "Day Guest"}}})}}));
    const qint64 luotNgay = ngay["stay_id"].get<qint64>();
    ds.append({"check-in of a Deluxe booking in a Suite", [](PosApi& api, LopHop* lop) {
                 return hopNhanPhong(api, OPhong::tuJson(J{{"id", 19}, {"number", "303"}, {"type", "Suite"}}), 72, false, lop);
               }});
    ds.append({"booking detail with its kept fee", [](PosApi& api, LopHop* lop) { return hopChiTietDon(api, 11, lop); }});
    for (const char* lang : {"en", "vi"}) {
      awaitTask(NgonNgu::doi(QString::fromLatin1(lang), prefs));
      for (const char* palette : {"toi", "sang", "thanchi"}) {
        PosMau::datTheoMa(QString::fromLatin1(palette));
        const QString hau = QStringLiteral("_%1_%2.png").arg(lang, palette);
        {
          QWidget w;
          w.resize(1280, 800);
          auto* l = new QHBoxLayout(&w);
          ManHinhPhong::ThamSo ts;
          ts.api = &khach->api;
          auto* b = new ManHinhPhong(ts);
          l->addWidget(b, 1);
          auto* f = new HopFolio(khach->api, luotNgay, {}, &w);
          f->setFixedWidth(440);
          l->addWidget(f);
          QVERIFY(vpCuaSo(w));
          QTRY_COMPARE(b->oHien().size(), 20);
          QTRY_VERIFY(f->trangThai().daTai() && !f->trangThai().dangTai());
          QCoreApplication::processEvents();
          w.grab().save(dir + QStringLiteral("/ks_bang") + hau);
        }
        for (const auto& [ten, dung] : ds) {
          QWidget w;
          w.resize(1280, 800);
          QVERIFY(vpCuaSo(w));
          PosApi& api = khach->api;
          const Dung d = dung;
          auto job = mo_nhanh::hopThoai([&api, d](LopHop* lop) { return d(api, lop); }, &w);
          LopHop* lop = LopHop::tren(&w);
          QVERIFY(lop && lop->noiDung());
          QTRY_VERIFY(lop->noiDung()->width() >= 200 && lop->noiDung()->height() >= 100);
          QTest::qWait(400);  // its loads and quotes drawn
          w.grab().save(dir + QStringLiteral("/ks_") + QString::fromLatin1(ten).replace(' ', '_') + hau);
          lop->dong();
          awaitTask(std::move(job));
        }
      }
    }
  }

  // An error row makes the dialog taller; no field gets lower for it, and the dialog is placed
  // at its new size.
  void errorRowKeepsTheFields_data() {
    QTest::addColumn<QString>("hop");
    QTest::addColumn<QString>("nut");
    QTest::newRow("take payment") << "take payment" << "nutGhiTien";
    QTest::newRow("discount") << "discount" << "nutGiamGia";
    QTest::newRow("note") << "note" << "nutLuuGhiChu";
    QTest::newRow("new company") << "company" << "Save";
  }
  void errorRowKeepsTheFields() {
    QFETCH(QString, hop);
    QFETCH(QString, nut);
    QWidget w;
    QVERIFY(vpCuaSo(w));
    Dung dung;
    for (const auto& [ten, d] : cacHop())
      if (hop == QLatin1String(ten)) dung = d;
    PosApi& api = khach->api;
    auto job = mo_nhanh::hopThoai([&api, dung](LopHop* lop) { return dung(api, lop); }, &w);
    LopHop* lop = LopHop::tren(&w);
    if (hop == "company") {
      QTest::mouseClick(lop->findChild<man_hinh_phong::Nut*>(QStringLiteral("New company"))->nut(), Qt::LeftButton);
      QTRY_VERIFY(lop->findChild<man_hinh_phong::Nut*>(QStringLiteral("Save")));
    }
    QCoreApplication::processEvents();
    // Values that each dialog refuses.
    for (QLineEdit* o : lop->findChildren<QLineEdit*>()) o->setText(hop == "note" ? QString(501, 'a') : QString());
    QTRY_COMPARE(lop->noiDung()->size(), lop->noiDung()->sizeHint());
    QList<QPointer<QLineEdit>> oCu;
    QList<int> cao;
    for (QLineEdit* o : lop->findChildren<QLineEdit*>()) {
      oCu << o;
      cao << o->height();
    }
    const int caoHop = lop->noiDung()->height();
    QTest::mouseClick(lop->findChild<man_hinh_phong::Nut*>(nut)->nut(), Qt::LeftButton);
    QTRY_VERIFY(lop->findChild<Text*>(QStringLiteral("loi")));
    QTRY_VERIFY(lop->noiDung()->height() > caoHop);
    QCOMPARE(lop->noiDung()->size(), lop->noiDung()->sizeHint());
    for (int i = 0; i < oCu.size(); ++i)
      if (oCu[i]) QCOMPARE(oCu[i]->height(), cao[i]);
    QVERIFY(!lop->findChild<Text*>(QStringLiteral("loi"))->visibleRegion().isEmpty());
    lop->dong();
    awaitTask(std::move(job));
  }

  // "Cancel / no-show" grows upwards when its message appears: "Apply" stays under the finger.
  void cancelBookingKeepsItsButtons() {
    QWidget w;
    QVERIFY(vpCuaSo(w));
    Dung dung;
    for (const auto& [ten, d] : cacHop())
      if (QLatin1String(ten) == QLatin1String("cancel booking")) dung = d;
    PosApi& api = khach->api;
    auto job = mo_nhanh::hopThoai([&api, dung](LopHop* lop) { return dung(api, lop); }, &w);
    LopHop* lop = LopHop::tren(&w);
    QCoreApplication::processEvents();
    auto* apply = lop->findChild<man_hinh_phong::Nut*>(QStringLiteral("Apply"));
    const QPoint truoc = apply->mapTo(&w, QPoint());
    const int cao = lop->noiDung()->height();
    QTest::mouseClick(apply->nut(), Qt::LeftButton);
    QTRY_VERIFY(lop->noiDung()->height() > cao);
    QCOMPARE(apply->mapTo(&w, QPoint()), truoc);
    lop->dong();
    awaitTask(std::move(job));
  }

  // A refused check-in scrolls its message into view at the foot of the form.
  void checkInErrorIsScrolledIntoView() {
    QWidget w;
    QVERIFY(vpCuaSo(w, QSize(1000, 520)));
    PosApi& api = khach->api;
    const OPhong p = haiPhong()[0];
    auto job = mo_nhanh::hopThoai([&api, p](LopHop* lop) { return hopNhanPhong(api, p, std::nullopt, false, lop); }, &w);
    LopHop* lop = LopHop::tren(&w);
    // The options come from the back end and the form is drawn, then scrolled, over a few turns
    // of the loop: each wait is bounded by the build's speed (a sanitizer build under load).
    const int han = theoTocDo(5000);
    const auto nut = [lop] { return lop->findChild<man_hinh_phong::Nut*>(QStringLiteral("Check in")); };
    QTRY_VERIFY_WITH_TIMEOUT(nut() && nut()->bamDuoc(), han);
    QTest::mouseClick(nut()->nut(), Qt::LeftButton);
    // The form may be laid out again meanwhile (the options arrive late): the message is found
    // afresh at every look.
    const auto loi = [lop] { return lop->findChild<Text*>(QStringLiteral("loi")); };
    QTRY_VERIFY_WITH_TIMEOUT(loi(), han);
    QCOMPARE(loi()->text(), QStringLiteral("Enter the main guest name."));
    QTRY_VERIFY_WITH_TIMEOUT(loi() && !loi()->visibleRegion().isEmpty(), han);
    lop->dong();
    awaitTask(std::move(job));
  }

  // "OK" on a blank reason: the message in words under the field, which keeps its size and the
  // focus; a reason then closes the prompt with it, trimmed.
  void textPromptAsksForAReason() {
    QWidget w;
    QVERIFY(vpCuaSo(w));
    auto job = mo_nhanh::hopThoai([](LopHop*) { return man_hinh_phong::hopNhapChu("Void charge", "Reason *", true); }, &w);
    LopHop* lop = LopHop::tren(&w);
    auto* o = lop->findChild<QLineEdit*>(QStringLiteral("o"));
    QTRY_VERIFY(o->hasFocus());
    QTRY_COMPARE(lop->noiDung()->height(), lop->noiDung()->sizeHint().height());
    o->setText("   ");
    const int cao = o->height();
    const int caoHop = lop->noiDung()->height();
    auto* ok = lop->findChild<man_hinh_phong::Nut*>(QStringLiteral("OK"));
    QTest::mouseClick(ok->nut(), Qt::LeftButton);
    const auto loi = [lop] { return lop->findChild<Text*>(QStringLiteral("loi")); };
    QTRY_VERIFY(loi());
    QCOMPARE(loi()->text(), QStringLiteral("Enter a reason."));
    QTRY_VERIFY(lop->noiDung()->height() > caoHop);
    QCOMPARE(lop->noiDung()->height(), lop->noiDung()->sizeHint().height());
    QTRY_VERIFY(!loi()->visibleRegion().isEmpty());
    QVERIFY(loi()->height() >= loi()->sizeHint().height());  // the words, not an empty bar
    QCOMPARE(o->height(), cao);
    QVERIFY(o->hasFocus());
    QTest::keyClicks(o, " late guest ");
    QTest::mouseClick(ok->nut(), Qt::LeftButton);
    QCOMPARE(awaitTask(std::move(job)), std::optional<QVariant>(QVariant(QStringLiteral("late guest"))));
  }

  // The group check-out: a refusal of the amount is scrolled into view under the list of rooms.
  void groupCheckOutMessageIsScrolledIntoView() {
    QWidget w;
    QVERIFY(vpCuaSo(w, QSize(1000, 520)));
    QList<Folio> ds;
    for (int i = 0; i < 6; ++i)
      ds << Folio::tuJson({{"stay", {{"id", 501 + i}, {"status", "dang_o"}, {"room", std::to_string(101 + i)}}},
                           {"total", 250.5},
                           {"balance", 250.5},
                           {"methods", J::array({{{"key", "cash"}, {"label", "Cash"}}, {{"key", "card"}, {"label", "Card"}}})}});
    PosApi& api = khach->api;
    auto job = mo_nhanh::hopThoai([&api, ds](LopHop* lop) { return hopTraPhong(api, ds, lop); }, &w);
    LopHop* lop = LopHop::tren(&w);
    QCoreApplication::processEvents();
    auto* dua = lop->findChild<QLineEdit*>(QStringLiteral("oDua"));
    QVERIFY(dua);
    dua->setText("1");
    QTest::mouseClick(lop->findChild<man_hinh_phong::Nut*>(QStringLiteral("nutTraPhong"))->nut(), Qt::LeftButton);
    const auto loi = [lop] { return lop->findChild<Text*>(QStringLiteral("loi")); };
    QTRY_VERIFY(loi());
    QVERIFY2(loi()->text().startsWith("Collect the full balance ("), qPrintable(loi()->text()));
    // The rooms fill more than the view: the message, at the foot, is scrolled to.
    auto* cuon = lop->findChild<QScrollArea*>();
    QVERIFY(cuon->verticalScrollBar()->maximum() > 0);
    QTRY_VERIFY(cuon->verticalScrollBar()->value() > 0);
    QTRY_VERIFY(loi() && cuon->viewport()->rect().contains(QRect(loi()->mapTo(cuon->viewport(), QPoint()), loi()->size())));
    lop->dong();
    awaitTask(std::move(job));
  }

  // The early check-in dialog opens on the set percentage with its surcharge, follows the typing
  // and takes the hotel's rule over.
  void earlyCheckInDialog() {
    QWidget w;
    QVERIFY(vpCuaSo(w));
    const Folio f = folioDay();
    auto job = mo_nhanh::hopThoai([f](LopHop*) { return hopNhanSom(f); }, &w);
    LopHop* lop = LopHop::tren(&w);
    auto* o = lop->findChild<QLineEdit*>(QStringLiteral("oNhanSom"));
    QCOMPARE(o->text(), QStringLiteral("50.00"));
    QVERIFY(lop->findChild<NutBam*>(QStringLiteral("chip-pt"))->property("chon").toBool());
    QCOMPARE(giaTri(lop, QStringLiteral("dongPhuThu")), QStringLiteral("40.00"));
    o->setText(QStringLiteral("25"));
    QCOMPARE(giaTri(lop, QStringLiteral("dongPhuThu")), QStringLiteral("20.00"));
    QTest::mouseClick(lop->findChild<NutBam*>(QStringLiteral("nutLuat")), Qt::LeftButton);
    QCOMPARE(o->text(), QStringLiteral("30.00"));
    QCOMPARE(giaTri(lop, QStringLiteral("dongPhuThu")), QStringLiteral("24.00"));
    QTest::mouseClick(lop->findChild<man_hinh_phong::Nut*>(QStringLiteral("nutLuuNhanSom"))->nut(), Qt::LeftButton);
    const std::optional<QVariant> r = awaitTask(std::move(job));
    QVERIFY(r);
    QCOMPARE(r->toString(), QStringLiteral(R"({"kind":"pt","value":30.0})"));
  }
};
VP_TEST(HopKhachSanTest)
#include "hop_khach_san_test.moc"
