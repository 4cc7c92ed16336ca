#include <QDate>
#include <QTest>

#include "await_task.h"
#include "db/app_db.h"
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
