#include <QCalendarWidget>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTemporaryDir>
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
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens_fixture.h"
#include "test_registry.h"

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
    const QDate d(2026, 12, 24);
    auto lich = mo_nhanh::hopThoai([d](LopHop*) { return hopChonNgay(d, d, d.addDays(30)); }, &w);
    lop = LopHop::tren(&w);
    auto* c = lop ? lop->findChild<QCalendarWidget*>(QStringLiteral("lich")) : nullptr;
    QVERIFY(c);
    QCOMPARE(c->locale().language(), QLocale::Vietnamese);
    auto* thang = c->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    QVERIFY(thang);
    QCOMPARE(thang->text(), QLocale(QLocale::Vietnamese, QLocale::Vietnam).standaloneMonthName(12));
    lop->dong();
    awaitTask(std::move(lich));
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
    auto* nut = lop->findChild<man_hinh_phong::Nut*>(QStringLiteral("Check in"));
    QTRY_VERIFY(lop->findChild<man_hinh_phong::Nut*>(QStringLiteral("Check in")) &&
                lop->findChild<man_hinh_phong::Nut*>(QStringLiteral("Check in"))->bamDuoc());
    nut = lop->findChild<man_hinh_phong::Nut*>(QStringLiteral("Check in"));
    QTest::mouseClick(nut->nut(), Qt::LeftButton);
    // The form may be laid out again meanwhile (the options arrive late): the message is found
    // afresh at every look.
    const auto loi = [lop] { return lop->findChild<Text*>(QStringLiteral("loi")); };
    QTRY_VERIFY(loi());
    QCOMPARE(loi()->text(), QStringLiteral("Enter the main guest name."));
    QTRY_VERIFY(loi() && !loi()->visibleRegion().isEmpty());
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
