#include <QDate>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QTest>

#include "await_task.h"
#include "base/nhat_ky_app.h"
#include "http_tho.h"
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

  // A manager destroyed while its check reads the store LAN key touches nothing of itself when
  // the read comes back (a sign-out or a store switch ends the manager at any time).
  void destroyedWhileItsCheckReadsTheKey() {
    QuanQL q;
    MayQL& a = q.them(1);
    awaitTask(a.ql->batDau());
    QCOMPARE(a.ql->trangThai().vai, QStringLiteral("khach"));
    // From here every read goes to a database whose worker waits until it is let go.
    QSemaphore cho;
    const auto mo = qScopeGuard([&cho] { cho.release(); });
    a.db = std::make_shared<AppDb>([&cho, file = a.dir.path() + "/giu.sqlite"] {
      cho.acquire();
      return file;
    });
    const std::shared_ptr<AppDb> giu = a.db;
    auto check = a.ql->kiem();
    a.ql.reset();
    cho.release();
    awaitTask(std::move(check));
    // The held read came back and ended the check; the database answers the next one.
    QVERIFY(!awaitTask(giu->getSetting(QStringLiteral("lan"))));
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
    // The check sees the later server in the published document; the yield is logged with why
    // and to whom.
    QTemporaryDir logs;
    NhatKy::reset();
    NhatKy::setFolder(logs.path());
    awaitTask(NhatKy::moi());
    const auto logOff = qScopeGuard([] {
      NhatKy::reset();
      NhatKy::setFolder(QString());
    });
    awaitTask(a.ql->kiem());
    QTRY_COMPARE(a.ql->vai, QStringLiteral("khach"));
    QCOMPARE(awaitTask(a.db->getSetting(QStringLiteral("lan.vai"))), QStringLiteral("khach"));
    QCOMPARE(a.bao.size(), 1);
    QVERIFY(a.bao[0].startsWith(QStringLiteral("POS 2 became the store server.")));
    QTRY_VERIFY(a.ql->trangThai().daNoi);
    QCOMPARE(a.ql->trangThai().mayChuQuan, 2);
    QVERIFY(a.ql->cong());
    QVERIFY(dynamic_cast<CongMang*>(a.ql->cong().get()));
    const QString moi = QStringLiteral("http://127.0.0.1:%1/order").arg(b.port);
    NhatKy::xa();
    QString text;
    for (const QString& f : QDir(logs.path()).entryList(QDir::Files)) {
      QFile log(logs.path() + '/' + f);
      if (log.open(QIODevice::ReadOnly)) text += QString::fromUtf8(log.readAll());
    }
    QVERIFY2(text.contains(QStringLiteral(" W lan   store server: POS 2 at %1 is the store server now (the store's published "
                                          "document names it, started serving at %2, after this terminal (%3)); this terminal "
                                          "stops serving and connects to it, and sends the tablets' page there\n")
                               .arg(moi)
                               .arg(b.ql->dk())
                               .arg(a.ql->dk())),
             qPrintable(text));
    // The tablets that still open this terminal are sent to the new server.
    QCOMPARE(a.ql->diaChiTabletMoi(), std::optional<QString>(moi));
    const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(a.port) + "\r\n";
    const TraLoiTho trang = guiTho(a.port, "GET /order HTTP/1.1\r\n" + host + "\r\n");
    QCOMPARE(trang.status, 303);
    QCOMPARE(trang.header("Location"), moi.toUtf8());
    const QByteArray login = "{\"ten\":\"Lan\",\"pin\":\"1234\"}";
    const TraLoiTho hoi = guiTho(a.port, "POST /order/login HTTP/1.1\r\n" + host + "Content-Type: application/json\r\nContent-Length: " +
                                             QByteArray::number(login.size()) + "\r\n\r\n" + login);
    QCOMPARE(hoi.status, 409);
    QCOMPARE(doc_json::phanTich(QByteArrayView(hoi.body)).value_or(Json()),
             Json({{"ma", "DOI_MAY"}, {"lyDo", ("The store server moved to " + moi).toStdString()}, {"diaChi", moi.toStdString()}}));
    QCOMPARE(guiTho(a.port, "GET /order HTTP/1.1\r\nHost: rebound.test:" + QByteArray::number(a.port) + "\r\n\r\n").status, 403);
    QCOMPARE(guiTho(a.port, "GET /tables HTTP/1.1\r\n" + host + "\r\n").status, 404);

    awaitTask(b.ql->dung());
    awaitTask(a.ql->kiem());
    QVERIFY(a.ql->cong());  // one failed check keeps the gate
    awaitTask(a.ql->kiem());
    QVERIFY(!a.ql->cong());
    QVERIFY(!a.ql->trangThai().daNoi);
    awaitTask(a.ql->datVai(QStringLiteral("chu")));
    QVERIFY(a.ql->trangThai().daNoi);
    QVERIFY(dynamic_cast<CongNoiBo*>(a.ql->cong().get()));
    // Serving again, its port answers the tablets itself.
    QVERIFY(!a.ql->diaChiTabletMoi());
    QCOMPARE(guiTho(a.port, "GET /order HTTP/1.1\r\n" + host + "\r\n").status, 200);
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

  // The server role serves the tablet routes over its own table store, with the sales screen's
  // menu, floor plan and kitchen print as they are set at each request.
  void tabletOnServerRole() {
    QuanQL q;
    MayQL& a = q.them(1, [](PhuThuocLan& p) { p.lapPin = 1000; });
    awaitTask(a.ql->batDau());
    awaitTask(a.ql->datVai(QStringLiteral("chu")));
    QVERIFY(a.ql->mayChu());
    const auto gui = [&](const QByteArray& m, const QByteArray& path, const Json& body, const QByteArray& tk = {}) {
      const QByteArray b = QByteArray::fromStdString(body.dump());
      QByteArray r = m + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(a.port) +
                       "\r\nContent-Type: application/json\r\n";
      if (!tk.isEmpty()) r += "x-vp-tablet: " + tk + "\r\n";
      r += "Content-Length: " + QByteArray::number(b.size()) + "\r\n\r\n" + b;
      const TraLoiTho t = guiTho(a.port, r);
      return std::make_pair(t.status, doc_json::phanTich(QByteArrayView(t.body)).value_or(Json()));
    };
    const Json login{{"ten", "Lan"}, {"pin", "1234"}};
    QCOMPARE(gui("POST", "/order/login", login).first, 409);  // no PIN stored yet
    awaitTask(a.ql->datPinTablet(QStringLiteral(" 1234 ")));
    const QString stored = awaitTask(a.db->getSetting(QStringLiteral("lan.pin_tablet"))).value_or(QString());
    QVERIFY(stored.startsWith(QStringLiteral("pbkdf2-sha256$1000$")));
    const auto in = gui("POST", "/order/login", login);
    QCOMPARE(in.first, 200);
    const QByteArray tk = QByteArray::fromStdString(in.second["token"].get<std::string>());
    const Json send{{"mon", {{{"variationId", 11}, {"qty", 1}}}}};
    // No sales screen: an empty menu and no floor plan.
    QCOMPARE(gui("GET", "/order/data", Json::object(), tk).second["soDo"], Json({{"soBan", 0}}));
    QCOMPARE(gui("POST", "/order/tables/5/send", send, tk).first, 409);
    QList<std::pair<qint64, QString>> printed;
    a.ql->thucDonTablet = []() -> QCoro::Task<QList<Json>> {
      co_return QList<Json>{Json{{"ten", "Drinks"}, {"mon", {{{"productId", 1}, {"variationId", 11}, {"name", "Tea"}, {"price", 2.5}}}}}};
    };
    a.ql->soDoTablet = [] { return Json{{"soBan", 10}, {"khu", Json::array()}}; };
    a.ql->inBepChoTablet = [&printed](qint64 ban, QStringList uids, QString ten) -> QCoro::Task<std::optional<QString>> {
      printed.append({ban, ten});
      co_return std::nullopt;
    };
    QCOMPARE(gui("POST", "/order/tables/11/send", send, tk).first, 400);  // beyond the floor plan
    const auto ok = gui("POST", "/order/tables/5/send", send, tk);
    QCOMPARE(ok.first, 200);
    QCOMPARE(a.ql->kho()->timBan(5)->trangThai["lines"][0]["name"], Json("Tea"));
    QCOMPARE(printed, (QList<std::pair<qint64, QString>>{{5, QStringLiteral("Lan")}}));
    QTRY_COMPARE(gui("GET", "/order/print/" + QByteArray::fromStdString(ok.second["luot"].get<std::string>()),
                     Json::object(), tk).second["tt"],
                 Json("ok"));
    // A new run of the role forgets the tokens.
    awaitTask(a.ql->datVai(QStringLiteral("chu")));
    QCOMPARE(gui("GET", "/order/tables", Json::object(), tk).first, 401);
    awaitTask(a.ql->dung());
  }

  // On the server role, a change of the tablet PIN or ordering turned off ends the tablets'
  // tokens issued before it.
  void pinChangeEndsTabletTokens_data() {
    QTest::addColumn<QString>("moi");  // empty: ordering off
    QTest::newRow("PIN changed") << QStringLiteral("5678");
    QTest::newRow("ordering off") << QString();
  }
  void pinChangeEndsTabletTokens() {
    QFETCH(QString, moi);
    QuanQL q;
    MayQL& a = q.them(1, [](PhuThuocLan& p) { p.lapPin = 1000; });
    awaitTask(a.ql->batDau());
    awaitTask(a.ql->datVai(QStringLiteral("chu")));
    const auto gui = [&](const QByteArray& m, const QByteArray& path, const Json& body, const QByteArray& tk = {}) {
      const QByteArray b = QByteArray::fromStdString(body.dump());
      QByteArray r = m + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(a.port) +
                       "\r\nContent-Type: application/json\r\n";
      if (!tk.isEmpty()) r += "x-vp-tablet: " + tk + "\r\n";
      r += "Content-Length: " + QByteArray::number(b.size()) + "\r\n\r\n" + b;
      const TraLoiTho t = guiTho(a.port, r);
      return std::make_pair(t.status, doc_json::phanTich(QByteArrayView(t.body)).value_or(Json()));
    };
    awaitTask(a.ql->datPinTablet(QStringLiteral("1234")));
    const auto in = gui("POST", "/order/login", Json{{"ten", "Lan"}, {"pin", "1234"}});
    QCOMPARE(in.first, 200);
    const QByteArray tk = QByteArray::fromStdString(in.second["token"].get<std::string>());
    QCOMPARE(gui("GET", "/order/tables", Json::object(), tk).first, 200);
    awaitTask(a.ql->datPinTablet(moi.isEmpty() ? std::nullopt : std::optional<QString>(moi)));
    QCOMPARE(gui("GET", "/order/tables", Json::object(), tk).second["ma"], Json("PHIEN"));
    QCOMPARE(gui("POST", "/order/tables/5/send", Json{{"mon", {{{"variationId", 11}, {"qty", 1}}}}}, tk).first, 401);
    const auto lai = gui("POST", "/order/login", Json{{"ten", "Lan"}, {"pin", moi.isEmpty() ? "1234" : moi.toStdString()}});
    QCOMPARE(lai.first, moi.isEmpty() ? 409 : 200);
    awaitTask(a.ql->dung());
  }
};

VP_TEST(QuanLyLanTest)
#include "quan_ly_lan_test.moc"
