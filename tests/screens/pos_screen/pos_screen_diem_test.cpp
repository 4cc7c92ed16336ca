// Loyalty points on the sales screen against the devserver: a redemption and its give-back, each
// seen once by the back end with the same request id and audited; the entry and the customer
// checks; a redemption answered too late given back; a refused give-back keeping the points; a
// void giving them back.
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "cho_thu.h"
#include "base/chay_nen.h"
#include "base/pref_store.h"
#include "db/app_db.h"
#include "db_fixture.h"
#include "json_thu.h"
#include "man_hinh_ban_dev_test.h"
#include "pos_screen_thu.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens_fixture.h"
#include "services/session.h"
#include "services/toan_cuc.h"
#include "temp_app_data.h"
#include "test_registry.h"

namespace diem_thu {

mo_nhanh::LopHop* lop(QWidget* win) {
  const QList<QWidget*> open = mo_nhanh::hopDangMo(win);
  return open.isEmpty() ? nullptr : qobject_cast<mo_nhanh::LopHop*>(open.last());
}

// Taps the named button of the top dialog, once it shows; false when none came.
[[nodiscard]] bool bam(QWidget* win, const QString& name) {
  NutBam* b = choDen([&] { return lop(win) ? lop(win)->findChild<NutBam*>(name) : nullptr; });
  if (b) QTest::mouseClick(b, Qt::LeftButton);
  return b;
}

// The texts of the top dialog, joined.
QString chuHop(QWidget* win) {
  QStringList out;
  if (mo_nhanh::LopHop* l = lop(win))
    for (Text* t : l->findChildren<Text*>()) out << t->text();
  return out.join(" | ");
}

}  // namespace diem_thu

using namespace diem_thu;

class PosScreenDiemTest : public ManHinhBanDevTest {
  Q_OBJECT

  // The demo cashier of Q001 with table 1 open: one line of 30.00 for the customer given.
  bool moQuay(std::optional<QString> khachId) {
    TuyChon tc;
    tc.quyen = tc.tenNhanVien = tc.dongBo = false;
    tc.caiDat = R"({"points_on":"1"})";
    chuanBi(tc);
    if (!moManHinh()) return false;
    PosScreenThu t(screen);
    if (!t.caiDatQuan().coDiem()) return false;
    t.capNhat([&] {
      DonBan& d = t.cac().cua(1);
      d.openedAt = QDateTime::currentDateTime();
      d.code = "DH.1";
      d.khachId = khachId;
      d.customer = khachId ? std::optional<QString>("Binh") : std::nullopt;
      d.lines = {CartLine("99", "991", "Tea", 3, 10)};  // no demo promotion takes it
      t.banHienTai() = 1;
    });
    return true;
  }
  Json redemptions() { return dev->control("/__dev/points")["data"]["redemptions"]; }
  qint64 records(const QString& action) {
    return dbt::num(q->file, "SELECT COUNT(*) FROM sync_queue WHERE json_extract(payload, '$.action') = '" + action + "'");
  }
  // Redeems n points on the current table through the dialog; false when it did not show.
  [[nodiscard]] bool doi(PosScreenThu& t, const QString& n) {
    app::chayNen(t.doiDiem());
    QLineEdit* f = choDen([&] { return lop(win.get()) ? lop(win.get())->findChild<QLineEdit*>("soDiem") : nullptr; });
    if (!f) return false;
    f->setText(n);
    return bam(win.get(), "OK");
  }

 private slots:

  // Redeem 100 of 250, then give them back: one redemption, reversed, with the same id; both
  // audited; the total follows.
  void doiVaTraLai() {
    QVERIFY(moQuay(QString("1")));
    PosScreenThu t(screen);
    app::chayNen(t.doiDiem());
    QLineEdit* f = nullptr;
    QTRY_VERIFY2(lop(win.get()) && (f = lop(win.get())->findChild<QLineEdit*>("soDiem")), qPrintable(chuHop(win.get())));
    QCOMPARE(f->text(), QString("250"));  // the most this bill allows
    f->setText("251");
    QCOMPARE(lop(win.get())->findChild<Text*>("ketQuaDiem")->text(), QString("Enter 1 to 250"));
    f->setText("0");
    QVERIFY(bam(win.get(), "OK"));
    QTRY_COMPARE(t.tinNhan(), QString("Enter 1 to 250"));
    QVERIFY(dev->postedTo("/api/v1/points/redeem").isEmpty());
    QVERIFY(doi(t, "100"));
    QTRY_VERIFY(t.cac().cua(1).diem && t.cac().cua(1).diem->cho.isEmpty());
    const DiemDoi d = *t.cac().cua(1).diem;
    QCOMPARE(d.diem, 100);
    QCOMPARE(d.tien, 1.0);
    QVERIFY(d.req.startsWith("pt-") && d.req.endsWith("-1"));
    QTRY_COMPARE(records("points_redeem"), 1);
    QCOMPARE(dev->postedTo("/api/v1/points/redeem").size(), 1);
    QCOMPARE(dev->postedTo("/api/v1/points/redeem")[0]["contact_id"], Json(1));
    QTRY_VERIFY(!t.dangDoiDiem_().contains(1));
    // Again: the give-back, declined, then accepted.
    auto no = t.doiDiem();
    QTRY_VERIFY(chuHop(win.get()).contains("go back to the customer"));
    QVERIFY(bam(win.get(), "Cancel"));
    awaitTask(std::move(no));
    QVERIFY(!lop(win.get()));
    QVERIFY(t.cac().cua(1).diem);
    app::chayNen(t.doiDiem());
    QVERIFY(bam(win.get(), "OK"));
    QTRY_VERIFY(!t.cac().cua(1).diem);
    QTRY_COMPARE(records("points_reverse"), 1);
    const QList<Json> rev = dev->postedTo("/api/v1/points/reverse");
    QCOMPARE(rev.size(), 1);
    QCOMPARE(QString::fromStdString(rev[0]["req_id"].get<std::string>()), d.req);
    QCOMPARE(redemptions().size(), 1u);
    QCOMPARE(redemptions()[0]["reversed"], Json(1));
  }

  // No customer: no request. A customer whose points cannot be used: the back end's reason, no
  // dialog.
  void khongKhachKhongDiem() {
    QVERIFY(moQuay(std::nullopt));
    PosScreenThu t(screen);
    app::chayNen(t.doiDiem());
    QTRY_VERIFY(chuHop(win.get()).contains("Choose a customer first"));
    QVERIFY(bam(win.get(), "Close"));
    QVERIFY(dev->requestsTo("/api/v1/customers/1/points").isEmpty());
    t.capNhat([&] { t.cac().cua(1).khachId = "3"; });
    app::chayNen(t.doiDiem());
    QTRY_VERIFY(chuHop(win.get()).contains("At least 50 points are needed."));
    QVERIFY(!lop(win.get())->findChild<QLineEdit*>("soDiem"));
  }

  // An answer later than the limit: the redemption is given back with its request id, nothing
  // stays on the table, and the balance is whole again.
  void treQuaThiHoan() {
    QVERIFY(moQuay(QString("1")));
    PosScreenThu t(screen);
    t.chuKy().diemDoi = 150;
    dev->slow("/api/v1/points/redeem", 500, 1);
    QVERIFY(doi(t, "50"));
    QTRY_VERIFY(chuHop(win.get()).contains("Points not used"));
    QTRY_COMPARE(dev->postedTo("/api/v1/points/reverse").size(), 1);
    QCOMPARE(dev->postedTo("/api/v1/points/reverse")[0]["req_id"], dev->postedTo("/api/v1/points/redeem")[0]["req_id"]);
    QTRY_COMPARE(redemptions().size(), 1u);
    QTRY_COMPARE(redemptions()[0]["reversed"], Json(1));
    QTRY_COMPARE(app::api()->client().dangChay("/api/v1/points/redeem"), 0);  // the late answer arrived and was dropped
    QVERIFY(!t.cac().cua(1).diem);
    QCOMPARE(records("points_redeem"), 0);
  }

  // The answer lost after the back end applied the redemption: the client's repeat of the same
  // request id gets the first result, so the points are applied once and kept.
  void traLoiMat() {
    QVERIFY(moQuay(QString("4")));
    PosScreenThu t(screen);
    dev->fault(Json{{"path", "/api/v1/points/redeem"}, {"mode", "lose"}, {"times", 1}});
    QVERIFY(doi(t, "20"));
    QTRY_VERIFY(t.cac().cua(1).diem && t.cac().cua(1).diem->cho.isEmpty());
    QCOMPARE(t.cac().cua(1).diem->diem, 20);
    const QList<Json> posts = dev->postedTo("/api/v1/points/redeem");
    QCOMPARE(posts.size(), 2);
    QCOMPARE(posts[0]["req_id"], posts[1]["req_id"]);
    QCOMPARE(redemptions().size(), 1u);
    QCOMPARE(redemptions()[0]["reversed"], Json(0));
    QCOMPARE(redemptions()[0]["balance"], Json(60.0));
  }

  // A refused give-back keeps the points; a void gives them back without asking.
  void traLaiBiTuChoiRoiHuyDon() {
    QVERIFY(moQuay(QString("2")));
    PosScreenThu t(screen);
    QVERIFY(doi(t, "10"));
    QTRY_COMPARE(records("points_redeem"), 1);
    QTRY_VERIFY(!t.dangDoiDiem_().contains(1));  // the redemption's action has ended
    dev->reply("/api/v1/points/reverse", 500, Json{{"success", false}, {"message", "down"}}, 1);
    app::chayNen(t.doiDiem());
    QVERIFY(bam(win.get(), "OK"));
    QTRY_VERIFY(chuHop(win.get()).contains("Points not returned"));
    QVERIFY(bam(win.get(), "Close"));
    QVERIFY(t.cac().cua(1).diem);
    app::chayNen(t.deleteOrder());
    QVERIFY(bam(win.get(), "OK"));
    QTRY_VERIFY(!t.cac().banCoMo(1));
    QTRY_COMPARE(dev->postedTo("/api/v1/points/reverse").size(), 2);
    QTRY_COMPARE(records("points_reverse"), 1);
    QTRY_COMPARE(redemptions()[0]["reversed"], Json(1));
  }

  // The start's resolution of unsettled redemptions while the cashier's own redemption is on its
  // way (the cashier was quicker than the start) leaves it to its own request: it is applied and
  // kept, nothing is given back.
  void startLeavesTheRedemptionOnItsWayAlone() {
    QVERIFY(moQuay(QString("1")));
    PosScreenThu t(screen);
    dev->slow("/api/v1/points/redeem", 500, 1);
    QVERIFY(doi(t, "50"));
    QTRY_VERIFY(t.cac().cua(1).diem && t.cac().cua(1).diem->cho == "doi");
    awaitTask(t.giaiQuyetDiem());
    QTRY_VERIFY(t.cac().cua(1).diem && t.cac().cua(1).diem->cho.isEmpty());
    QCOMPARE(t.cac().cua(1).diem->diem, 50);
    QTRY_COMPARE(records("points_redeem"), 1);
    QVERIFY(dev->postedTo("/api/v1/points/reverse").isEmpty());
    QCOMPARE(redemptions().size(), 1u);
    QCOMPARE(redemptions()[0]["reversed"], Json(0));
  }

  // A table left holding a give-back whose answer never came (a kill) is settled by the next
  // start of the screen, before anyone taps: given back with its request id, once, and audited.
  void startSettlesAGiveBackLeftUnsettled() {
    QVERIFY(moQuay(QString("1")));
    {
      PosScreenThu t(screen);
      QVERIFY(doi(t, "100"));
      QTRY_COMPARE(records("points_redeem"), 1);
      QTRY_VERIFY(!t.dangDoiDiem_().contains(1));
      t.capNhat([&] { t.cac().cua(1).diem->cho = "hoan"; });
      awaitTask(t.luuBan(1));
    }
    const QString req = thu::chu(redemptions()[0], "req_id");
    dongManHinh();
    QVERIFY(dev->postedTo("/api/v1/points/reverse").isEmpty());
    QVERIFY(moManHinh());
    PosScreenThu t(screen);
    QTRY_COMPARE(redemptions()[0]["reversed"], Json(1));
    QTRY_VERIFY(t.cac().tim(1) && !t.cac().cua(1).diem);
    const QList<Json> posts = dev->postedTo("/api/v1/points/reverse");
    QCOMPARE(posts.size(), 1);
    QCOMPARE(thu::chu(posts[0], "req_id"), req);
    QTRY_COMPARE(records("points_reverse"), 1);
  }

  // A table holding a give-back whose answer never came (a kill): Pay first gives it back with
  // its request id, and the bill goes up again before anything is paid; while the back end does
  // not answer, Pay refuses with the reason.
  void payResolvesAnUnsettledRedemption() {
    QVERIFY(moQuay(QString("1")));
    PosScreenThu t(screen);
    QVERIFY(doi(t, "100"));
    QTRY_COMPARE(records("points_redeem"), 1);
    QTRY_VERIFY(!t.dangDoiDiem_().contains(1));
    const QString req = t.cac().cua(1).diem->req;
    t.capNhat([&] { t.cac().cua(1).diem->cho = "hoan"; });
    t.chuKy().diemDoi = 150;
    dev->hang("/api/v1/points/reverse", 1);
    app::chayNen(t.pay());
    QTRY_VERIFY(chuHop(win.get()).contains("Points not settled"));
    QVERIFY(bam(win.get(), "Close"));
    QVERIFY(t.cac().cua(1).diem);
    QCOMPARE(redemptions()[0]["reversed"], Json(0));
    app::chayNen(t.pay());
    QTRY_VERIFY(!t.cac().cua(1).diem);
    QTRY_COMPARE(t.tinNhan(), QString("The points went back to the customer — check the total and pay again."));
    QVERIFY(!lop(win.get()));  // no payment dialog
    for (const Json& r : dev->postedTo("/api/v1/points/reverse")) QCOMPARE(QString::fromStdString(r["req_id"].get<std::string>()), req);
    QCOMPARE(redemptions()[0]["reversed"], Json(1));
    QTRY_COMPARE(records("points_reverse"), 1);
  }
};

VP_TEST(PosScreenDiemTest)
#include "pos_screen_diem_test.moc"
