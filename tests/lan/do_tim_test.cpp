#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

#include "await_task.h"
#include "cho_thu.h"
#include "base/doc_json.h"
#include "lan/do_tim.h"
#include "may_chu_quan_fixture.h"
#include "test_registry.h"

namespace {

const QString kKhoaKhac = QStringLiteral("ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100");

struct DongHo {
  qint64 now = 1'750'000'000'000;
  Clock clock() {
    return [this] { return now; };
  }
};

TuyChonDoTim tuyChon(const QString& ip = QStringLiteral("127.0.0.1")) {
  TuyChonDoTim t;
  t.dich.clear();
  t.diaChiNghe = QHostAddress::LocalHost;
  t.congNghe = 0;
  t.congMayChu = 4567;
  t.diaChiRieng = QStringList{ip};
  return t;
}

// The beacon with one key changed (none: removed) and signed again over what the reader rebuilds.
QByteArray sua(const QByteArray& tin, const char* key, std::optional<Json> value) {
  Json j = *doc_json::phanTich(QByteArrayView(tin));
  if (value) j[key] = *value;
  else j.erase(key);
  return QByteArray::fromStdString(j.dump());
}

}  // namespace

class DoTimTest : public QObject {
  Q_OBJECT
 private slots:
  void reading_data() {
    QTest::addColumn<QString>("case_");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("own store, local sender") << "plain" << true;
    QTest::newRow("another store") << "other store" << false;
    QTest::newRow("another key") << "other key" << false;
    QTest::newRow("vp as text") << "vp text" << false;
    QTest::newRow("no dk, signed over 0") << "no dk" << true;
    QTest::newRow("301 s old") << "old" << false;
    QTest::newRow("same bytes again within 5 minutes") << "again" << true;
    QTest::newRow("public sender") << "public" << false;
    QTest::newRow("re-sent from another local address") << "resent" << false;
    QTest::newRow("address in the beacon changed") << "ip edited" << false;
    QTest::newRow("not JSON") << "garbage" << false;
    // Signed, but numbers no server sends: a port outside 1-65535, a start after the beacon.
    QTest::newRow("port 0") << "port 0" << false;
    QTest::newRow("started after it was sent") << "dk later" << false;
    QTest::newRow("started before the epoch") << "dk negative" << false;
  }
  void reading() {
    QFETCH(QString, case_);
    QFETCH(bool, accepted);
    DongHo t;
    DoTim gui(7, KyLan(kKhoaQuan, t.clock()), tuyChon(QStringLiteral("192.168.1.20")));
    DoTim nghe(7, KyLan(kKhoaQuan, t.clock()), tuyChon());
    QHostAddress from(QStringLiteral("192.168.1.20"));
    QByteArray tin = gui.goiTin(3, case_ == "no dk" ? 0 : 1234);
    if (case_ == "other store") {
      DoTim khac(8, KyLan(kKhoaQuan, t.clock()), tuyChon(QStringLiteral("192.168.1.20")));
      tin = khac.goiTin(3, 1234);
    } else if (case_ == "other key") {
      DoTim khac(7, KyLan(kKhoaKhac, t.clock()), tuyChon(QStringLiteral("192.168.1.20")));
      tin = khac.goiTin(3, 1234);
    } else if (case_ == "vp text") {
      tin = sua(tin, "vp", Json("1"));
    } else if (case_ == "no dk") {
      tin = sua(tin, "dk", std::nullopt);
    } else if (case_ == "old") {
      t.now += 301'000;
    } else if (case_ == "again") {
      QVERIFY(nghe.docTin(QByteArrayView(tin), from));
      t.now += 299'000;
    } else if (case_ == "public") {
      DoTim pub(7, KyLan(kKhoaQuan, t.clock()), tuyChon(QStringLiteral("8.8.8.8")));
      tin = pub.goiTin(3, 1234);
      from = QHostAddress(QStringLiteral("8.8.8.8"));
    } else if (case_ == "resent") {
      from = QHostAddress(QStringLiteral("192.168.1.66"));
    } else if (case_ == "ip edited") {
      tin = sua(tin, "ip", Json("192.168.1.66"));
      from = QHostAddress(QStringLiteral("192.168.1.66"));
    } else if (case_ == "garbage") {
      tin = "{\"vp\":1,";
    } else if (case_ == "port 0") {
      TuyChonDoTim o = tuyChon(QStringLiteral("192.168.1.20"));
      o.congMayChu = 0;
      DoTim khac(7, KyLan(kKhoaQuan, t.clock()), o);
      tin = khac.goiTin(3, 1234);
    } else if (case_ == "dk later") {
      tin = gui.goiTin(3, t.now + 60'000);
    } else if (case_ == "dk negative") {
      tin = gui.goiTin(3, -5);
    }
    const std::optional<TinMayChuQuan> r = nghe.docTin(QByteArrayView(tin), from);
    QCOMPARE(r.has_value(), accepted);
    if (r) {
      QCOMPARE(r->ip, QStringLiteral("192.168.1.20"));
      QCOMPARE(r->may, 3);
      QCOMPARE(r->cong, 4567);
      QCOMPARE(r->dk, case_ == "no dk" ? 0 : 1234);
    }
  }

  // A machine with two private addresses, the first of which is not the one the datagrams leave
  // from: the beacon naming the sending address is believed.
  void secondPrivateAddressFound() {
    DoTim nghe(7, KyLan(kKhoaQuan), tuyChon());
    QList<TinMayChuQuan> got;
    awaitTask(nghe.batDauNghe([&got](const TinMayChuQuan& tin) { got.append(tin); }));
    TuyChonDoTim t = tuyChon();
    t.diaChiRieng = QStringList{QStringLiteral("192.168.7.20"), QStringLiteral("127.0.0.1")};
    t.dich = {{QHostAddress::LocalHost, nghe.congDangNghe()}};
    t.chuKyMs = 50;
    DoTim gui(7, KyLan(kKhoaQuan), t);
    awaitTask(gui.batDauPhat(99, 5));
    QTRY_VERIFY_WITH_TIMEOUT(got.size() >= 2, 3000);
    for (const TinMayChuQuan& tin : got) QCOMPARE(tin.ip, QStringLiteral("127.0.0.1"));
    // Each beacon still names one address: the other one, re-sent from here, is refused.
    QVERIFY(!nghe.docTin(QByteArrayView(gui.goiTin(5, 99, QStringLiteral("192.168.7.20"))), QHostAddress::LocalHost));
  }

  // A real broadcast on loopback: beacons arrive at once and then with the period; the own
  // address form ::ffff:127.0.0.1 reads as 127.0.0.1.
  void sendsAndListensOnLoopback() {
    DoTim nghe(7, KyLan(kKhoaQuan), tuyChon());
    QList<TinMayChuQuan> got;
    awaitTask(nghe.batDauNghe([&got](const TinMayChuQuan& tin) { got.append(tin); }));
    QVERIFY(nghe.congDangNghe() != 0);
    TuyChonDoTim t = tuyChon();
    t.dich = {{QHostAddress::LocalHost, nghe.congDangNghe()}};
    t.chuKyMs = 50;
    DoTim gui(7, KyLan(kKhoaQuan), t);
    awaitTask(gui.batDauPhat(99, 5));
    awaitTask(gui.batDauPhat(99, 5));  // a second start keeps the one socket and timer
    QTRY_VERIFY_WITH_TIMEOUT(got.size() >= 3, 3000);
    QCOMPARE(got.first().dk, 99);
    QCOMPARE(got.first().may, 5);
    QCOMPARE(got.first().ip, QStringLiteral("127.0.0.1"));
    gui.dung();
    gui.dung();
    QVERIFY(!gui.dangPhat());
    // Stopped: no timer of the sender runs, and the listener has read every beacon sent before.
    auto* vao = nghe.findChild<QUdpSocket*>();
    QVERIFY(vao);
    QTRY_VERIFY(!henDangCho(gui) && !vao->hasPendingDatagrams() && !henDangCho(nghe));
    const qsizetype after = got.size();
    QCoreApplication::processEvents();
    QCOMPARE(got.size(), after);
    awaitTask(gui.batDauPhat(100, 5));
    QTRY_VERIFY_WITH_TIMEOUT(got.size() > after && got.last().dk == 100, 3000);
  }

  // A flood of the port is read 8 datagrams a window (the clock stands still, so a window ends
  // only when its reads are spent and its time is waited out); what waits is read afterwards,
  // and a beacon after the flood is believed.
  void aFloodIsReadAtABoundedRate() {
    TuyChonDoTim tc = tuyChon();
    tc.tinMoiCua = 8;
    tc.cuaMs = 20;
    tc.dongHo = [] { return qint64(5'000); };
    DoTim nghe(7, KyLan(kKhoaQuan), tc);
    QList<TinMayChuQuan> got;
    awaitTask(nghe.batDauNghe([&got](const TinMayChuQuan& tin) { got.append(tin); }));
    QList<int> windows;  // for each datagram that is no beacon, the window it was read in
    nghe.khac = [&windows, &nghe](QByteArrayView, const QHostAddress&) { windows.append(nghe.soLanHoan()); };
    QUdpSocket flood;
    for (int i = 0; i < 20; ++i)
      QVERIFY(flood.writeDatagram(QByteArray("flood ") + QByteArray::number(i), QHostAddress::LocalHost, nghe.congDangNghe()) > 0);
    QTRY_COMPARE_WITH_TIMEOUT(windows.size(), 20, 5000);
    QCOMPARE(windows.count(0), 8);
    QCOMPARE(windows.count(1), 8);
    QCOMPARE(windows.count(2), 4);
    QCOMPARE(nghe.soLanHoan(), 2);
    DoTim gui(7, KyLan(kKhoaQuan), tuyChon());
    QVERIFY(flood.writeDatagram(gui.goiTin(3, 1234), QHostAddress::LocalHost, nghe.congDangNghe()) > 0);
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, 5000);
    QCOMPARE(got.first().may, 3);
  }
};

VP_TEST(DoTimTest)
#include "do_tim_test.moc"
