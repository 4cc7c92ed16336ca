#include <QTcpServer>
#include <QTcpSocket>
#include <QRegularExpression>
#include <QTest>

#include "await_task.h"
#include "lan/cong_quan.h"
#include "lan/ghep_khoa.h"
#include "lan/tron_ban.h"
#include "may_chu_quan_fixture.h"
#include "test_registry.h"

namespace {

// What two stores may differ in: their identity and the times of writes.
Json boKhacNhau(Json j) {
  if (j.is_object()) {
    j.erase("maKho");
    j.erase("suaLuc");
    j.erase("luc");
    for (auto& [k, v] : j.items()) v = boKhacNhau(v);
  } else if (j.is_array()) {
    for (auto& v : j) v = boKhacNhau(v);
  } else if (j.is_string()) {
    // The random part of a left-over line's uid.
    const std::string t = j.get<std::string>();
    if (const auto plus = t.find('+'); plus != std::string::npos) j = t.substr(0, plus + 1);
  }
  return j;
}

// Relays loopback connections to the store server; the answer of the first one is dropped (its
// request arrives and is handled, the caller never hears of it).
class TramMatTraLoi : public QObject {
 public:
  explicit TramMatTraLoi(quint16 to) {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this, to] {
      while (QTcpSocket* in = server_.nextPendingConnection()) {
        const bool drop = soKetNoi++ == 0;
        auto* out = new QTcpSocket(in);
        out->connectToHost(QHostAddress::LocalHost, to);
        connect(in, &QTcpSocket::readyRead, out, [in, out] { out->write(in->readAll()); });
        connect(out, &QTcpSocket::readyRead, in, [in, out, drop] {
          const QByteArray answer = out->readAll();
          if (!drop) return void(in->write(answer));
          in->abort();
          in->deleteLater();
        });
        connect(out, &QTcpSocket::disconnected, in, [in] { in->disconnectFromHost(); });
        connect(in, &QTcpSocket::disconnected, in, &QObject::deleteLater);
      }
    });
  }
  quint16 port() const { return server_.serverPort(); }
  int soKetNoi = 0;

 private:
  QTcpServer server_;
};

QString loiCua(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const MatMayChuQuan& e) {
    return e.lyDo;
  }
  return QStringLiteral("<no error>");
}

Json ban(const char* uuid, qint64 qty) {
  return Json{{"uuid", uuid}, {"lines", Json::array({Json{{"uid", "a"}, {"name", "Tea"}, {"qty", qty}}})}};
}

// Every gate operation in one order, each result as JSON.
QList<Json> kichBan(CongQuan& g, KhoBan& kho) {
  QList<Json> out;
  const auto kq = [&](QCoro::Task<KetQuaGhi>&& t) { out.append(boKhacNhau(awaitTask(std::move(t)).toJson())); };
  kq(g.ghiBan(5, std::nullopt, ban("s5", 2)));
  kq(g.ghiBan(5, 1, ban("s5", 3)));
  kq(g.ghiBan(5, 1, ban("s5", 4)));  // merged against version 1
  kq(g.khoa(5));
  awaitTask(g.moKhoa(5));
  kho.khoa(5, QStringLiteral("POS 9"));  // another machine pays
  kq(g.khoa(5));
  kq(g.ghiBan(5, 3, ban("s5", 9)));
  kho.moKhoa(5, QStringLiteral("POS 9"));
  KhoangBep yc;
  yc.insert(QStringLiteral("a"), {0, 3});
  const KhoangBep duoc = awaitTask(g.giuLuotBep(5, yc));
  out.append(Json{{"a", duoc.value(QStringLiteral("a")).size() == 2 ? duoc.value(QStringLiteral("a"))[1] : -1}});
  awaitTask(g.traLuotBep(5, duoc));
  kq(g.chuyenBan(5, 8, QStringLiteral("s5")));
  kq(g.ghiBan(5, 3, ban("s5", 10)));  // the session went to table 8
  kq(g.ghiBan(9, std::nullopt, ban("s9", 1)));
  kq(g.gopBan(9, 8, QStringLiteral("s9")));
  kq(g.dongBan(8, QStringLiteral("other"), ban("other", 1), QStringLiteral("paid"), std::nullopt));
  kq(g.dongBan(8, QStringLiteral("s5"), std::nullopt, QStringLiteral("paid"), QStringLiteral("BL.1")));
  kq(g.dongBan(8, QStringLiteral("s5"), std::nullopt, QStringLiteral("paid"), QStringLiteral("BL.1")));
  out.append(Json(awaitTask(g.capSo(QStringLiteral("250101"))).toStdString()));
  out.append(boKhacNhau([&] {
    Json c = awaitTask(g.thayDoiTu(0));
    c.erase("ma");
    return c;
  }()));
  return out;
}

}  // namespace

class CongQuanTest : public QObject {
  Q_OBJECT
 private slots:
  // The network gate and the in-process gate give the same results for the same store state.
  void bothGatesAnswerAlike() {
    QuanThu mang;
    auto khach = mang.khach(QStringLiteral("POS 4"));
    CongMang cm(std::move(khach));
    QTemporaryDir dir;
    auto kho = std::make_shared<KhoBan>(std::make_shared<LuuKhoTep>(dir.path() + "/k.json"), 4);
    awaitTask(kho->nap());
    CongNoiBo nb(kho, 7, QStringLiteral("POS 4"));
    // The random part of left-over uids aside.
    const auto bo = [](QList<Json> l) {
      for (Json& j : l)
        j = *doc_json::phanTich(std::string_view(
            QString::fromStdString(j.dump()).replace(QRegularExpression("\\+[0-9a-f]{16}"), "+").toUtf8().toStdString()));
      return l;
    };
    const QList<Json> a = bo(kichBan(cm, *mang.kho));
    const QList<Json> b = bo(kichBan(nb, *kho));
    QCOMPARE(a.size(), b.size());
    for (qsizetype i = 0; i < a.size(); ++i) {
      if (a[i] != b[i]) qWarning("step %lld: %s vs %s", qlonglong(i), a[i].dump().c_str(), b[i].dump().c_str());
      QCOMPARE(a[i] == b[i], true);
    }
    // The lock refusal arrives through both as "DANG_KHOA", the merge as "TRON".
    QCOMPARE(QString::fromStdString(a[2]["ma"].get<std::string>()), QStringLiteral("TRON"));
    QCOMPARE(QString::fromStdString(a[4]["ma"].get<std::string>()), QStringLiteral("DANG_KHOA"));
  }

  void inProcessResultsShareNothing() {
    QTemporaryDir dir;
    auto kho = std::make_shared<KhoBan>(std::make_shared<LuuKhoTep>(dir.path() + "/k.json"), 4);
    awaitTask(kho->nap());
    CongNoiBo nb(kho, 7, QStringLiteral("POS 4"));
    awaitTask(nb.ghiBan(5, std::nullopt, ban("s5", 2)));
    KetQuaGhi kq = awaitTask(nb.khoa(5));
    QVERIFY(kq.ban);
    kq.ban->trangThai["lines"][0]["qty"] = 99;
    QCOMPARE(kho->timBan(5)->trangThai["lines"][0]["qty"].get<qint64>(), 2);
  }

  void networkFailures() {
    QuanThu mang;
    CongMang cm(mang.khach());
    cm.dong();
    QCOMPARE(loiCua([&] { awaitTask(cm.khoa(5)); }), QStringLiteral("the store LAN client is closed"));
    CongChuaNoi chua;
    QCOMPARE(loiCua([&] { awaitTask(chua.thayDoiTu(0)); }), QStringLiteral("not connected yet"));
    QCOMPARE(loiCua([&] { awaitTask(chua.capSo(QStringLiteral("250101"))); }), QStringLiteral("not connected yet"));
  }

  // An invoice number whose answer is lost is asked again under its write id: the store gives the
  // same number, so none is burnt.
  void invoiceNumberAnswerLost() {
    QuanThu q;
    TramMatTraLoi tram(q.port());
    CongMang cm(std::make_unique<KhachQuan>(QStringLiteral("127.0.0.1"), tram.port(), KyLan(kKhoaQuan),
                                            QStringLiteral("POS 2")));
    QCOMPARE(awaitTask(cm.capSo(QStringLiteral("261217"))), QStringLiteral("BL.261217.7.4.00001"));
    QVERIFY(tram.soKetNoi >= 2);
    QCOMPARE(awaitTask(cm.capSo(QStringLiteral("261217"))), QStringLiteral("BL.261217.7.4.00002"));
  }

  void healthProbe() {
    QuanThu mang;
    const std::optional<Json> h = awaitTask(cong_quan::hoiSucKhoe(QStringLiteral("127.0.0.1"), mang.port()));
    QVERIFY(h);
    QCOMPARE(doc_json::soNguyen(*h, "quan"), 7);
    // A machine that takes the connection and never answers: none after the limit.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    QElapsedTimer t;
    t.start();
    QVERIFY(!awaitTask(cong_quan::hoiSucKhoe(QStringLiteral("127.0.0.1"), silent.serverPort(), 300)));
    QVERIFY(t.elapsed() >= 250);
  }

  void pairing() {
    QuanThu mang;
    mang.maGhep = QStringLiteral("123456");
    const KetQuaGhep kq =
        awaitTask(cong_quan::ghepBangMa(QStringLiteral("127.0.0.1"), QStringLiteral("123456"), mang.port()));
    QCOMPARE(kq.khoa, kKhoaQuan);
    QCOMPARE(kq.quan, 7);
    QCOMPARE(kq.mayChuQuan, 4);
    // The key never crosses the network in the clear.
    QCOMPARE(loiCua([&] {
               awaitTask(cong_quan::ghepBangMa(QStringLiteral("127.0.0.1"), QStringLiteral("000000"), mang.port()));
             }),
             QStringLiteral("wrong pairing code"));
    for (int i = 0; i < 4; ++i)
      (void)loiCua([&] {
        awaitTask(cong_quan::ghepBangMa(QStringLiteral("127.0.0.1"), QStringLiteral("000000"), mang.port()));
      });
    QCOMPARE(loiCua([&] {
               awaitTask(cong_quan::ghepBangMa(QStringLiteral("127.0.0.1"), QStringLiteral("123456"), mang.port()));
             }),
             QStringLiteral("too many wrong pairing codes, wait 5 minutes"));
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    QVERIFY(loiCua([&] {
              awaitTask(cong_quan::ghepBangMa(QStringLiteral("127.0.0.1"), QStringLiteral("1"), port));
            }).contains(QStringLiteral("refused"), Qt::CaseInsensitive));
  }

  // The key sealed in libsodium's secret box under the code's Argon2id key: it opens with the
  // code only, and not once a byte, the salt, the nonce or the cost is changed; a cost beyond the
  // bounds is not derived at all.
  void wrappedKey() {
    const ghep_khoa::ChiPhi nhe{1, 8u << 10};  // the lightest libsodium allows
    const Json goi = ghep_khoa::boc(kKhoaQuan, QStringLiteral("123456"), nhe);
    QCOMPARE(goi["v"], Json(2));
    QCOMPARE(goi["nonce"].get<std::string>().size(), size_t(48));
    QVERIFY(!QString::fromStdString(goi.dump()).contains(kKhoaQuan));
    QVERIFY(goi["muoi"] != ghep_khoa::boc(kKhoaQuan, QStringLiteral("123456"), nhe)["muoi"]);
    QCOMPARE(ghep_khoa::moBoc(goi, QStringLiteral("123456")), kKhoaQuan);
    QVERIFY(!ghep_khoa::moBoc(goi, QStringLiteral("123457")));
    for (const char* key : {"boc", "muoi", "nonce"}) {
      Json sua = goi;
      std::string t = sua[key].get<std::string>();
      t[0] = t[0] == '0' ? '1' : '0';
      sua[key] = t;
      QVERIFY2(!ghep_khoa::moBoc(sua, QStringLiteral("123456")), key);
    }
    Json sua = goi;
    sua["lap"] = 2;
    QVERIFY(!ghep_khoa::moBoc(sua, QStringLiteral("123456")));
    sua = goi;
    sua["nho"] = std::uint64_t(ghep_khoa::kNhoToiDa) * 2;
    QVERIFY(!ghep_khoa::moBoc(sua, QStringLiteral("123456")));
    sua = goi;
    sua.erase("v");
    QVERIFY(!ghep_khoa::moBoc(sua, QStringLiteral("123456")));
    // The server's own cost: libsodium's interactive limits.
    const Json thuc = ghep_khoa::boc(kKhoaQuan, QStringLiteral("123456"));
    QCOMPARE(thuc["lap"], Json(2));
    QCOMPARE(thuc["nho"], Json(64u << 20));
    QCOMPARE(awaitTask(ghep_khoa::moBocNen(thuc, QStringLiteral("123456"))), kKhoaQuan);
  }

  // A wrap made by a terminal of the previous release (PBKDF2 at 100,000 rounds, an HMAC key
  // stream and tag) still opens with its code, and only with it.
  void olderWrapOpens() {
    const Json cu = Json::parse(R"({"muoi": "5a1f0c3e9b7d2a4486f1e0c2b3d4a596", "nonce": "c0ffee00112233445566778899aabbcc",
      "boc": "7873d6699dcbfab7f29c33c781d6b550fdb28bd1821f86d8a92cd3f75c9d7ba56393168aeb1b59f87dfbaddbd53d29d2f738e855a0aeb6b9e27f543863c71fb8",
      "the": "2da1d9e90d20e09908b335d816227808b4f66cb092b4dd698dd94dc49353a92a"})");
    QCOMPARE(ghep_khoa::moBoc(cu, QStringLiteral("482915")), kKhoaQuan);
    QVERIFY(!ghep_khoa::moBoc(cu, QStringLiteral("482916")));
  }
};

VP_TEST(CongQuanTest)
#include "cong_quan_test.moc"
