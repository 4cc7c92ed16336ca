#include <QDate>
#include <QFile>
#include <QTcpServer>
#include <QTest>

#include "await_task.h"
#include "db/app_db.h"
#include "lan/noi_lan_ban.h"
#include "lan/quan_ly_lan.h"
#include "quan_ly_lan_thu.h"
#include "test_registry.h"

class QuanLyLanTest : public QObject {
  Q_OBJECT
 private slots:
  void clientWithoutKey() {
    QuanQL q;
    MayQL& a = q.them(1);
    QVERIFY(!awaitTask(a.ql->coMangQuan()));
    awaitTask(a.ql->batDau());
    QCOMPARE(a.ql->trangThai().vai, QStringLiteral("khach"));
    QVERIFY(!a.ql->trangThai().coKhoa);
    QCOMPARE(a.ql->trangThai().thongBao,
             QStringLiteral("No store LAN key yet \u2014 connect to the internet once, or pair with a code"));
    QVERIFY(!a.ql->cong());
    awaitTask(a.ql->dung());
  }

  // A server role that did not start, or started without its table file, says why in the status
  // and in the lamp, and the 5-second check goes on saying it; only a serving one counts devices.
  void failedServerRoleSaysWhy_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("serving");
    QTest::addColumn<QString>("message");
    QTest::newRow("port busy") << "port" << false << "Port ";
    QTest::newRow("unusable key") << "key" << false << "invalid store LAN key";
    QTest::newRow("beacons not started") << "beacon" << false << "cannot send store server beacons";
    QTest::newRow("table file moved aside") << "file" << true << "The table file of the store server could not be read";
  }
  void failedServerRoleSaysWhy() {
    QFETCH(QString, fault);
    QFETCH(bool, serving);
    QFETCH(QString, message);
    QuanQL q;
    MayQL& a = q.them(1, [&](PhuThuocLan& p) {
      if (fault == "beacon") p.doTim.diaChiPhat = QHostAddress("192.0.2.1");  // not this machine's
    });
    QTcpServer busy;
    if (fault == "port") QVERIFY(busy.listen(QHostAddress::LocalHost, a.port));
    if (fault == "key") awaitTask(a.db->setSetting(QStringLiteral("lan"), QStringLiteral(R"({"khoa":"abc"})")));
    if (fault == "file") {
      QFile f(a.dir.path() + "/may_chu_quan_1_7.json");
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("{not json");
    }
    awaitTask(a.db->setSetting(QStringLiteral("lan.vai"), QStringLiteral("chu")));
    awaitTask(a.ql->batDau());
    for (int check = 0; check < 2; ++check) {
      const TrangThaiLan& t = a.ql->trangThai();
      QCOMPARE(t.vai, QStringLiteral("chu"));
      QCOMPARE(t.daNoi, serving);
      QVERIFY2(t.thongBao && t.thongBao->contains(message), qPrintable(t.thongBao.value_or("none")));
      const DenLan den = NoiLanBan::tinhDen(t, true, 0, false);
      const QString tip = den.goiY;
      QVERIFY2(tip.contains(message), qPrintable(tip));
      QCOMPARE(tip.contains(QStringLiteral("device(s) connected")), serving);
      awaitTask(a.ql->kiem());
    }
    awaitTask(a.ql->dung());
  }

  // The store's counter is lifted to what this terminal issued today, never lowered.
  void serverStartLiftsCountersOnly() {
    QuanQL q;
    MayQL& a = q.them(1);
    const QString prefix = QStringLiteral("BL.") + QDate::currentDate().toString(QStringLiteral("yyMMdd")) +
                           QStringLiteral(".7.1.");
    awaitTask(a.db->datMocSoHoaDon(prefix, 3, 12));
    awaitTask(a.db->setSetting(QStringLiteral("lan.vai"), QStringLiteral("chu")));
    awaitTask(a.ql->batDau());
    QVERIFY2(a.ql->trangThai().daNoi, qPrintable(a.ql->trangThai().thongBao.value_or(QString())));
    QCOMPARE(a.ql->kho()->boDem().value(prefix), 12);
    for (int i = 0; i < 3; ++i)
      awaitTask(a.ql->cong()->capSo(QDate::currentDate().toString(QStringLiteral("yyMMdd"))));
    QCOMPARE(a.ql->kho()->boDem().value(prefix), 15);
    awaitTask(a.ql->dung());  // the terminal's own counter goes on above the store's
    QCOMPARE(awaitTask(a.db->soHoaDonDaCap(prefix, 3)), 15);
    awaitTask(a.db->datMocSoHoaDon(prefix, 3, 12));
    awaitTask(a.ql->batDau());
    QVERIFY2(a.ql->kho(), qPrintable(a.ql->trangThai().thongBao.value_or(QString())));
    QCOMPARE(a.ql->kho()->boDem().value(prefix), 15);
    awaitTask(a.ql->dung());
  }

  // Two servers of one store: the earlier yields to the later and connects to it as a client;
  // the later is stopped: the client drops it at the second failed check, and takes over.
  void twoServersThenFailOver() {
    QuanQL q;
    MayQL& a = q.them(1);
    MayQL& b = q.them(2);
    awaitTask(a.db->setSetting(QStringLiteral("lan.vai"), QStringLiteral("chu")));
    awaitTask(a.ql->batDau());
    QVERIFY(a.ql->trangThai().daNoi);
    QTest::qWait(5);
    awaitTask(b.ql->datVai(QStringLiteral("chu")));
    QVERIFY(b.ql->trangThai().daNoi);
    QVERIFY(b.ql->dk() > a.ql->dk());
    // The check sees the later server in the published document.
    awaitTask(a.ql->kiem());
    QTRY_COMPARE(a.ql->vai, QStringLiteral("khach"));
    QCOMPARE(awaitTask(a.db->getSetting(QStringLiteral("lan.vai"))), QStringLiteral("khach"));
    QCOMPARE(a.bao.size(), 1);
    QVERIFY(a.bao[0].startsWith(QStringLiteral("POS 2 became the store server.")));
    QTRY_VERIFY(a.ql->trangThai().daNoi);
    QCOMPARE(a.ql->trangThai().mayChuQuan, 2);
    QVERIFY(a.ql->cong());
    QVERIFY(dynamic_cast<CongMang*>(a.ql->cong().get()));

    awaitTask(b.ql->dung());
    awaitTask(a.ql->kiem());
    QVERIFY(a.ql->cong());  // one failed check keeps the gate
    awaitTask(a.ql->kiem());
    QVERIFY(!a.ql->cong());
    QVERIFY(!a.ql->trangThai().daNoi);
    awaitTask(a.ql->datVai(QStringLiteral("chu")));
    QVERIFY(a.ql->trangThai().daNoi);
    QVERIFY(dynamic_cast<CongNoiBo*>(a.ql->cong().get()));
    awaitTask(a.ql->dung());
  }

  void pairingCode() {
    QuanQL q;
    MayQL& a = q.them(1);
    const QString code = a.ql->moMaGhep();
    QCOMPARE(code.size(), 6);
    QCOMPARE(a.ql->maGhepDangMo(), code);
    QCOMPARE(a.ql->maGhepConGiay(), 600);
    awaitTask(a.ql->datPinTablet(QStringLiteral("  ")));
    QVERIFY(!awaitTask(a.ql->coPinTablet()));
    awaitTask(a.ql->datPinTablet(QStringLiteral("1234")));
    QVERIFY(awaitTask(a.ql->coPinTablet()));
  }
};

VP_TEST(QuanLyLanTest)
#include "quan_ly_lan_test.moc"
