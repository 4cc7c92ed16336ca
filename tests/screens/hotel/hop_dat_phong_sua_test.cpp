/*
 * Drives the booking dialogs through real widget events against the dev server fixture: the
 * date-time field, the detail panel with its deposit and edit steps, the close dialog and the
 * added room. A typical test starts a dialog as a task over a shown window, finds controls by
 * name, clicks them, then checks the posted request or the body the dialog closes with. The
 * topmost LopHop tells which step is current, so it is read again after a click that opens or
 * closes one. A task is awaited only once its dialog has been told to close, since the wait would
 * otherwise not end.
 */
#include <QCalendarWidget>
#include <QLineEdit>
#include <QTest>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "dev_server_test.h"
#include "hotel/dat_phong.h"
#include "screens/hotel/dat_phong.h"
#include "screens/hotel/dat_phong_sua.h"
#include "screens/hotel/kit_phong.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens_fixture.h"
#include "test_registry.h"

using mo_nhanh::LopHop;
using man_hinh_phong::Nut;

namespace {

using J = DevServerFixture::Json;

// Null when no such button exists, which the tests also use to prove that an action is not
// offered. The name "Add deposit" occurs on both the panel and its dialog, so the widget searched
// decides which one is found.
Nut* nut(QWidget* trong, const QString& nhan) { return trong->findChild<Nut*>(nhan); }

void bam(QWidget* trong, const QString& nhan) {
  Nut* n = nut(trong, nhan);
  // A failed check leaves only this helper: the failure is recorded, but the calling test goes on
  // with its next line.
  QVERIFY2(n && n->bamDuoc(), qPrintable(nhan));
  QTest::mouseClick(n->nut(), Qt::LeftButton);
}

// Matches the whole accessible name, so a required field needs its star too: "Reason *", not
// "Reason". Null when nothing matches.
QLineEdit* o(QWidget* trong, const QString& nhan) {
  for (QLineEdit* e : trong->findChildren<QLineEdit*>())
    if (e->accessibleName() == nhan) return e;
  return nullptr;
}

// An absent message reads as an empty string, so a comparison can be polled before the message
// appears without touching a null pointer.
QString loi(QWidget* trong) {
  auto* t = trong->findChild<Text*>(QStringLiteral("loi"));
  return t ? t->text() : QString();
}

}  // namespace

class HopDatPhongSuaTest : public DevServerTest {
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

  // A tap opens the date picker, then the time picker; a dismissed time keeps the hour and minute,
  // a dismissed date changes nothing.
  void dateTimeFieldPicksDateThenTime() {
    QWidget w;
    auto* l = new QVBoxLayout(&w);
    const QDateTime luc(QDate::currentDate().addDays(3), QTime(14, 30));
    QList<QDateTime> doi;
    // The callback only records the value and never writes it back, so each of the three runs
    // below starts again from day +3 at 14:30.
    QWidget* f = oNgayGio(QStringLiteral("Arrival"), luc, [&](const QDateTime& t) { doi << t; });
    l->addWidget(f);
    QVERIFY(vpCuaSo(w));
    // One pass through the pickers: boNgay cancels at the date, and chonGio false cancels at the
    // time.
    auto buoc = [&](bool chonGio, bool boNgay) {
      QTest::mouseClick(f, Qt::LeftButton);
      LopHop* ngay = LopHop::tren(&w);
      QVERIFY(ngay);
      auto* lich = ngay->findChild<QCalendarWidget*>(QStringLiteral("lich"));
      QVERIFY(lich);
      QCOMPARE(lich->selectedDate(), luc.date());
      QCOMPARE(lich->minimumDate(), QDate::currentDate().addDays(-1));
      QCOMPARE(lich->maximumDate(), QDate::currentDate().addDays(730));
      if (boNgay) return bam(ngay, QStringLiteral("Cancel"));
      lich->setSelectedDate(luc.date().addDays(2));
      bam(ngay, QStringLiteral("OK"));
      // The date layer may still be on top just after the click, so wait for a different layer,
      // not just for one.
      QTRY_VERIFY(LopHop::tren(&w) && LopHop::tren(&w) != ngay);
      LopHop* gio = LopHop::tren(&w);
      auto* te = gio->findChild<QTimeEdit*>(QStringLiteral("gio"));
      QVERIFY(te);
      QCOMPARE(te->time(), QTime(14, 30));
      if (!chonGio) return bam(gio, QStringLiteral("Cancel"));
      te->setTime(QTime(9, 5));
      bam(gio, QStringLiteral("OK"));
    };
    buoc(true, false);
    QTRY_COMPARE(doi.size(), 1);
    QCOMPARE(doi[0], QDateTime(luc.date().addDays(2), QTime(9, 5)));
    // Date day +5 is accepted and the time cancelled, so the second value is day +5 with the old
    // 14:30, where the first had 09:05.
    buoc(false, false);
    QTRY_COMPARE(doi.size(), 2);
    QCOMPARE(doi[1], QDateTime(luc.date().addDays(2), QTime(14, 30)));
    buoc(false, true);
    // Wait until no layer is left before counting; a time picker still to come would otherwise go
    // unnoticed.
    QTRY_VERIFY(!LopHop::tren(&w));
    QCOMPARE(doi.size(), 2);
  }

  // The panel of a held booking leads to the deposit and edit dialogs; what they give back is
  // posted and the booking reloads.
  void detailActionsThroughTheirDialogs() {
    QWidget w;
    QVERIFY(vpCuaSo(w, QSize(1600, 1000)));
    auto job = mo_nhanh::hopThoai([&](LopHop* lop) { return hopChiTietDon(khach->api, 14, lop); }, &w);
    LopHop* lop = LopHop::tren(&w);
    HopChiTietDonState* s = trangThaiChiTietDon(lop->noiDung());
    // The state object is followed directly: the buttons depend on the loaded booking, so nothing
    // is looked up until it is there and loading has ended.
    QTRY_VERIFY(s->don().has_value() && !s->dangTai());
    for (const char* n : {"Add room", "Add deposit", "Confirm booking", "Edit booking", "Cancel / no-show"})
      QVERIFY2(nut(lop, n), n);

    bam(lop, QStringLiteral("Add deposit"));
    LopHop* coc = LopHop::tren(&w);
    QVERIFY(coc != lop);
    // Sent as key presses, because setText would bypass a validator. Whether the lone point is
    // kept or dropped, the field holds no amount above 0.
    QTest::keyClicks(o(coc, QStringLiteral("Amount")), QStringLiteral("."));
    bam(coc, QStringLiteral("Add deposit"));
    QCOMPARE(loi(coc), QStringLiteral("Amount must be greater than 0."));
    QCOMPARE(LopHop::tren(&w), coc);
    o(coc, QStringLiteral("Amount"))->setText(QStringLiteral("300"));
    bam(coc, QStringLiteral("Add deposit"));
    QTRY_COMPARE(s->don()->cocGiu, 300.0);  // posted, then reloaded
    QCOMPARE(LopHop::tren(&w), lop);
    // Exactly one request: the refused first try must not have reached the server.
    QCOMPARE(dev->requestsTo("/api/v1/hotel/bookings/14/deposit").size(), 1);
    QCOMPARE(dev->requestsTo("/api/v1/hotel/bookings/14/deposit").last()["body"]["amount"], J(300.0));
    // The new deposit can be visible before the panel is idle, so let posting and loading finish
    // before the next action.
    QTRY_VERIFY(!s->dangGhi() && !s->dangTai());

    bam(lop, QStringLiteral("Edit booking"));
    LopHop* sua = LopHop::tren(&w);
    QLineEdit* ten = o(sua, QStringLiteral("Guest or group name *"));
    QCOMPARE(ten->text(), QStringLiteral("Nguyen Hoang Long"));
    // Spaces alone count as no name.
    ten->setText(QStringLiteral("  "));
    bam(sua, QStringLiteral("Save"));
    QCOMPARE(loi(sua), QStringLiteral("Enter the guest name."));
    ten->setText(QStringLiteral("Nguyen Hoang Long (2 rooms)"));
    bam(sua, QStringLiteral("Save"));
    QTRY_COMPARE(s->don()->khach, QStringLiteral("Nguyen Hoang Long (2 rooms)"));
    QCOMPARE(LopHop::tren(&w), lop);
    QTRY_VERIFY(!s->dangGhi() && !s->dangTai());

    QTest::keyClick(lop, Qt::Key_Escape);
    const std::optional<QVariant> r = awaitTask(std::move(job));
    // The panel closes with true after changes; the untouched panel in the next test closes with
    // false. Escape still yields a value in both cases.
    QVERIFY(r && r->toBool());
  }

  // A booking that is neither active nor held offers no action.
  void closedBookingOffersNothing() {
    QWidget w;
    QVERIFY(vpCuaSo(w, QSize(1600, 1000)));
    auto job = mo_nhanh::hopThoai([&](LopHop* lop) { return hopChiTietDon(khach->api, 10, lop); }, &w);
    LopHop* lop = LopHop::tren(&w);
    HopChiTietDonState* s = trangThaiChiTietDon(lop->noiDung());
    // Without this wait the missing buttons would prove nothing, as the booking might simply not
    // be loaded yet.
    QTRY_VERIFY(s->don().has_value() && !s->dangTai());
    for (const char* n : {"Add room", "Add deposit", "Confirm booking", "Edit booking", "Cancel / no-show"}) QVERIFY2(!nut(lop, n), n);
    QTest::keyClick(lop, Qt::Key_Escape);
    const std::optional<QVariant> r = awaitTask(std::move(job));
    QVERIFY(r && !r->toBool());
  }

  // The close dialog asks for a reason, then for the deposit's fate, and closes with its body.
  void closeDialogAsksInOrder() {
    QWidget w;
    QVERIFY(vpCuaSo(w));
    // Built locally, with no server call. can_no_show false removes the no-show chip, and the held
    // 200 makes the deposit question necessary.
    const ChiTietDon d = ChiTietDon::tuJson(J{{"booking", {{"code", "BK-0011"}, {"can_no_show", false}}}, {"held_deposit", 200}});
    auto job = mo_nhanh::hopThoai([&](LopHop*) { return hopHuyDon(d); }, &w);
    LopHop* lop = LopHop::tren(&w);
    QVERIFY(lop->findChild<QWidget*>(QStringLiteral("chip-huy")));
    QVERIFY(!lop->findChild<QWidget*>(QStringLiteral("chip-vang_mat")));
    QVERIFY(!lop->findChild<QWidget*>(QStringLiteral("chip-hoan")));  // a manager's choice
    bam(lop, QStringLiteral("Apply"));
    QCOMPARE(loi(lop), QStringLiteral("Enter a reason."));
    o(lop, QStringLiteral("Reason *"))->setText(QStringLiteral("Guest called"));
    bam(lop, QStringLiteral("Apply"));
    QTRY_COMPARE(loi(lop), QStringLiteral("Choose what to do with the deposit."));
    auto* giu = lop->findChild<NutBam*>(QStringLiteral("chip-giu"));
    QTest::mouseClick(giu, Qt::LeftButton);
    // The chip is looked up afresh on each poll instead of through giu, since the click may have
    // redrawn it.
    QTRY_VERIFY(lop->findChild<NutBam*>(QStringLiteral("chip-giu")) && lop->findChild<NutBam*>(QStringLiteral("chip-giu"))->property("chon").toBool());
    bam(lop, QStringLiteral("Apply"));
    const std::optional<Json> b = thanCuaHop(awaitTask(std::move(job)));
    QVERIFY(b);
    // Compared as text, so the key order counts as well as the values.
    QCOMPARE(QString::fromStdString(b->dump()), QStringLiteral(R"({"status":"huy","reason":"Guest called","deposit":"giu"})"));
  }

  // The added room: no type, no "Add"; the guest steps stop at 1 and 20.
  void addedRoomSteps() {
    QWidget w;
    QVERIFY(vpCuaSo(w));
    {
      // An empty form has no room types, so "Add" stays off; cancelling yields no value.
      auto job = mo_nhanh::hopThoai([&](LopHop*) { return hopThemPhongDat(FormDat{}); }, &w);
      LopHop* lop = LopHop::tren(&w);
      QVERIFY(!nut(lop, QStringLiteral("Add"))->bamDuoc());
      bam(lop, QStringLiteral("Cancel"));
      QVERIFY(!awaitTask(std::move(job)));
    }
    // The single type is taken without a click: its id 2 appears in the body below.
    const FormDat f = FormDat::tuJson(J{{"room_types", {{{"id", 2}, {"name", "Deluxe"}}}}});
    auto job = mo_nhanh::hopThoai([&](LopHop*) { return hopThemPhongDat(f); }, &w);
    LopHop* lop = LopHop::tren(&w);
    QVERIFY(!nut(lop, QStringLiteral("−"))->bamDuoc());
    // The count starts at 1, so 19 clicks bring it to 20.
    for (int i = 1; i < 20; ++i) {
      // Each step redraws the row and leaves the old one for deferred deletion. Flushing that
      // first keeps the lookup from finding the stale "+".
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the row drawn before
      bam(lop, QStringLiteral("+"));
    }
    QTRY_VERIFY(!nut(lop, QStringLiteral("+"))->bamDuoc());
    QVERIFY(nut(lop, QStringLiteral("−"))->bamDuoc());
    bam(lop, QStringLiteral("Add"));
    const std::optional<Json> b = thanCuaHop(awaitTask(std::move(job)));
    QVERIFY(b);
    QCOMPARE(QString::fromStdString(b->dump()), QStringLiteral(R"({"room_type_id":2,"people":20})"));
  }
};
VP_TEST(HopDatPhongSuaTest)
#include "hop_dat_phong_sua_test.moc"
