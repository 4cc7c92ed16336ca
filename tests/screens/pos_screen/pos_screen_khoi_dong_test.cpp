// The sales screen's start against the development back end: the order counter is raised from
// the local mark while every back-end call still hangs, and the exchange rates go through the
// one refresh (its time stored with an accepted answer, the stored rates kept otherwise).
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "base/pref_store.h"
#include "db/app_db.h"
#include "man_hinh_ban_dev_test.h"
#include "pos_screen_thu.h"
#include "screens_fixture.h"
#include "services/session.h"
#include "services/toan_cuc.h"
#include "services/ty_gia.h"
#include "sync/sync_service.h"
#include "temp_app_data.h"
#include "test_registry.h"

class PosScreenKhoiDongTest : public ManHinhBanDevTest {
  Q_OBJECT

  // One signed-in terminal of the demo store (store 5, terminal 1) with its own database; the
  // notices as the back end has them (a test makes every call hang).
  void chuanBi() {
    TuyChon tc;
    tc.business = 3;
    tc.cuaHang = 5;
    tc.tenQuan = QStringLiteral("Riverside");
    tc.nhanVien = 1;
    tc.vaiTro = tc.quyen = tc.tenNhanVien = false;
    tc.thongBao = ThongBao::giu;
    tc.choDay = false;
    ManHinhBanDevTest::chuanBi(tc);
  }
  // Lets what waits on the database finish: its worker answers in order.
  void lang() {
    for (int i = 0; i < 10; ++i) {
      awaitTask(q->db->getSetting(QStringLiteral("-")));
      QCoreApplication::processEvents();
    }
  }
  static QString goc() { return QStringLiteral("DH.") + QDate::currentDate().toString("yyMMdd") + QStringLiteral(".5.1."); }

 private slots:
  void init() {
    ManHinhBanDevTest::init();
    TyGia::veMacDinh();
  }

  // The first code made while the back end does not answer follows today's mark and the codes
  // of the restored tables, never one sold already.
  void orderCounterBeforeTheNetwork_data() {
    QTest::addColumn<qint64>("moc");       // today's mark (0: none)
    QTest::addColumn<qint64>("banCu");     // counter of a restored table's code today (0: none)
    QTest::addColumn<QString>("maMoi");    // the counter of the next code
    QTest::newRow("no mark") << qint64(0) << qint64(0) << "00001";
    QTest::newRow("today's mark") << qint64(41) << qint64(0) << "00042";
    QTest::newRow("a restored table above the mark") << qint64(41) << qint64(50) << "00051";
    QTest::newRow("the mark above a restored table") << qint64(70) << qint64(50) << "00071";
  }
  void orderCounterBeforeTheNetwork() {
    QFETCH(qint64, moc);
    QFETCH(qint64, banCu);
    QFETCH(QString, maMoi);
    chuanBi();
    if (moc > 0) awaitTask(q->db->datMocSoHoaDon(goc(), q->viTri, moc));
    if (banCu > 0)
      awaitTask(q->db->luuBan(3, QString::fromStdString(
                                     Json{{"code", (goc() + QStringLiteral("%1").arg(banCu, 5, 10, QLatin1Char('0'))).toStdString()},
                                          {"openedAt", QDateTime::currentMSecsSinceEpoch()},
                                          {"lines", Json::array()}}
                                         .dump())));
    dev->hang("/api/v1/*");
    QVERIFY(moManHinh());
    PosScreenThu t(screen);
    if (banCu > 0) QTRY_VERIFY(t.cac().tim(3));
    lang();
    awaitTask(t.moBanMoi(7));
    QCOMPARE(t.cac().cua(7).code, std::optional<QString>(goc() + maMoi));
  }

  // The screen's refresh is the one of the rates: an accepted answer is taken with its time and
  // stored; a refused or failed one keeps the stored rates and writes nothing.
  void ratesThroughTheOneRefresh_data() {
    QTest::addColumn<int>("status");  // 0: the devserver's own answer
    QTest::addColumn<QString>("body");
    QTest::newRow("accepted") << 0 << QString();
    QTest::newRow("refused answer") << 200 << R"({"success":true,"data":{"rates":"none"}})";
    QTest::newRow("server error") << 500 << R"({"success":false,"error":"X","message":"down"})";
  }
  void ratesThroughTheOneRefresh() {
    QFETCH(int, status);
    QFETCH(QString, body);
    chuanBi();
    // Rates kept from an earlier day.
    TyGia::tuApi(Json::parse(R"({"base":"USD","currencies":[{"code":"USD","decimals":2},{"code":"KHR","decimals":0}],)"
                             R"("rates":[{"from":"USD","to":"KHR","rate":4100}]})"));
    const QString cu = TyGia::maHoa();
    awaitTask(q->db->setSetting(QString::fromLatin1(ty_gia::kKhoa), cu));
    TyGia::veMacDinh();
    if (status) dev->reply("/api/v1/currencies", status, body.toStdString());
    QVERIFY(moManHinh());
    QTRY_VERIFY(!dev->requestsTo("/api/v1/currencies").isEmpty());
    if (!status) {
      QTRY_VERIFY(TyGia::capNhatLuc.has_value());
      QCOMPARE(TyGia::goc, QStringLiteral("VND"));
      QTRY_COMPARE(awaitTask(q->db->getSetting(QString::fromLatin1(ty_gia::kKhoa))), std::optional<QString>(TyGia::maHoa()));
      return;
    }
    lang();
    QCOMPARE(TyGia::goc, QStringLiteral("USD"));
    QVERIFY(TyGia::cua("KHR").has_value());
    QVERIFY(!TyGia::capNhatLuc.has_value());
    QCOMPARE(awaitTask(q->db->getSetting(QString::fromLatin1(ty_gia::kKhoa))), std::optional<QString>(cu));
  }

  // The start's pull reloads the catalog only when it brought products or variations: over a
  // store file that already holds the catalog, the one read at the start stands.
  void startPullReloadsOnlyAChangedCatalog_data() {
    QTest::addColumn<bool>("daCo");  // the store file holds the catalog already
    QTest::addColumn<int>("lanNap");  // catalog loads of the screen
    QTest::newRow("first download") << false << 2;
    QTest::newRow("nothing changed") << true << 1;
  }
  void startPullReloadsOnlyAChangedCatalog() {
    QFETCH(bool, daCo);
    QFETCH(int, lanNap);
    chuanBi();
    if (daCo) QVERIFY(awaitTask(q->sync->pull()).mon > 0);
    const qsizetype truoc = dev->requestsTo("/api/v1/catalog").size();
    QVERIFY(moManHinh());
    PosScreenThu t(screen);
    QTRY_VERIFY(dev->requestsTo("/api/v1/catalog").size() > truoc);
    QTRY_VERIFY(!q->sync->dangKeo());
    lang();
    QTRY_VERIFY(!t.dangTaiMon());
    QCOMPARE(int(t.lanNapMon()), lanNap);
    QVERIFY(!t.catalogBan().dsMonTatCa().isEmpty());
  }
};

VP_TEST(PosScreenKhoiDongTest)
#include "pos_screen_khoi_dong_test.moc"
