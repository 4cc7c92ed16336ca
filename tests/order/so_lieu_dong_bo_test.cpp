// The sync dialogs' data: the push period the "Sync setup" dialog shows, the rows of the status
// dialog and the result of "Synchronize everything".
#include <QDateTime>
#include <QTest>

#include "order/so_lieu_dong_bo.h"
#include "test_registry.h"

// Fills plain input structs and checks the texts so_lieu_dong_bo makes of them for the sync
// dialogs. Rows are checked by index, so their order is part of what is tested. An optional input
// that is set can add a row and push the later ones down.
class SoLieuDongBoTest : public QObject {
  Q_OBJECT
 private slots:
  void syncSetupChoice() {
    QCOMPARE(so_lieu_dong_bo::chuKyHopThoai(std::nullopt), 20);
    // 45 is a number but not a period the dialog accepts, so it falls back to 20 just as an
    // unreadable text does; 60 is kept.
    QCOMPARE(so_lieu_dong_bo::chuKyHopThoai(QString("45")), 20);
    QCOMPARE(so_lieu_dong_bo::chuKyHopThoai(QString("abc")), 20);
    QCOMPARE(so_lieu_dong_bo::chuKyHopThoai(QString("60")), 60);
    QCOMPARE(so_lieu_dong_bo::chuKyLuu(QString("abc")), 20);
    QCOMPARE(so_lieu_dong_bo::chuKyLuu(std::nullopt), 20);
  }

  void statusRows() {
    SoLieuVao v;
    v.choGui = 2;
    v.banChuaDay = 0;
    v.anhConLai = 4;
    v.anhBiDung = true;
    v.banDangMo = 3;
    v.capNhatMon = "garbage";
    QList<DongTrangThai> r = so_lieu_dong_bo::soLieuDongBo(v);
    QCOMPARE(r.size(), 9);
    QCOMPARE(r[1], (DongTrangThai{"Invoices not synchronized", "2", true}));
    QCOMPARE(r[3], (DongTrangThai{"Tables not synchronized", "0", false}));
    QCOMPARE(r[4], (DongTrangThai{"Product images still missing", "4 (server busy, retrying)", true}));
    QCOMPARE(r[5].nhan, QString("Open tables"));
    // A time that cannot be read shows as a dash.
    QCOMPARE(r[7].giaTri, QString("\u2014"));
    // Setting this count adds a row at index 5, so the update time asserted at index 7 above is
    // found at index 8 below.
    v.lanChuaLen = 1;
    v.anhConLai.reset();
    v.capNhatMon = "2026-09-17T03:04:05Z";
    r = so_lieu_dong_bo::soLieuDongBo(v);
    // An unknown count shows an ellipsis, not 0.
    QCOMPARE(r[4].giaTri, QString("\u2026"));
    QCOMPARE(r[5], (DongTrangThai{"Not on the store server", "1", true}));
    // The stored time is UTC and is shown in local time. The expected text is converted the same
    // way, so the test holds in any time zone.
    QCOMPARE(r[8].giaTri, QDateTime(QDate(2026, 9, 17), QTime(3, 4, 5), Qt::UTC).toLocalTime().toString("dd/MM/yyyy HH:mm:ss"));
  }

  void syncResult() {
    DongBoVao v;
    KetQuaDongBo k = so_lieu_dong_bo::ketQua(v);
    QCOMPARE(k.tieuDe, QString("Synchronized"));
    QCOMPARE(k.dong.size(), 8);
    QCOMPARE(k.dong[5], (DongKetQua{"Settings updated", "no"}));
    QCOMPARE(k.dong[7], (DongKetQua{"Tables not synchronized", "0"}));
    v.failed = 1;
    QCOMPARE(so_lieu_dong_bo::ketQua(v).tieuDe, QString("Synchronized with errors"));
    // Cleared again so that the next title comes from what is still waiting, not from the failure.
    v.failed = 0;
    v.banChuaDay = {"Table 3", "Counter"};
    v.loiDay = "No connection";
    // Zero is not the same as unset: the store server row appears with "0", while the first result
    // had no such row.
    v.lanChuaLen = 0;
    v.hoaDonChuaLen = 1;
    v.lyDoHoaDon = {{2, "Bad data"}};
    k = so_lieu_dong_bo::ketQua(v);
    QCOMPARE(k.tieuDe, QString("Not everything is synchronized"));
    QCOMPARE(k.dong[7], (DongKetQua{"Tables not synchronized", "2 (Table 3, Counter)"}));
    QCOMPARE(k.dong[8], (DongKetQua{"Waiting for the store server (LAN)", "0"}));
    QCOMPARE(k.dong[9], (DongKetQua{"Reason", "No connection"}));
    // The 2 comes from the reason's own count, not from hoaDonChuaLen, which is 1.
    QCOMPARE(k.dong[10], (DongKetQua{"Invoices not sent (2)", "Bad data"}));
    QCOMPARE(so_lieu_dong_bo::ketQuaLoi("x"), (KetQuaDongBo{"Sync error", {{"Reason", "x"}}}));
  }
};
VP_TEST(SoLieuDongBoTest)

#include "so_lieu_dong_bo_test.moc"
