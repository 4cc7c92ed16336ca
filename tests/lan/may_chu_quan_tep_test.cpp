// The store server under a flood of idle sockets from many LAN hosts, in a process whose limit of
// open handles is lowered as a small machine has it: the server keeps what it holds within its
// share, so the terminal's own back-end calls, kitchen prints and the signed reads of the store's
// terminals go on meanwhile. The flood runs in a process of its own (tests/support/lut_con.cpp);
// the back end is the devserver and the printer a fake one, both on loopback.
#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <memory>

#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>

#include "db/app_db.h"
#include "dev_server_test.h"
#include "may_chu_quan_fixture.h"
#include "may_in_gia.h"
#include "platform/tep_mo.h"
#include "print/print_service.h"
#include "test_registry.h"
#include "theo_toc_do.h"

namespace {

// The handles the process holds, counted in /proc/self/fd through a listing opened beforehand
// (with no handle free, a new listing could not be opened).
class DemTep {
 public:
  DemTep() : d_(::opendir("/proc/self/fd")) {}
  ~DemTep() {
    if (d_) ::closedir(d_);
  }
  int dem() {
    if (!d_) return -1;
    ::rewinddir(d_);
    int n = 0;
    while (const dirent* e = ::readdir(d_))
      if (e->d_name[0] != '.') ++n;
    return n - 1;  // the listing's own
  }

 private:
  DIR* d_;
};

// The soft limit of open handles lowered for the scope, restored after.
struct HaGioiHan {
  rlimit cu{};
  bool ok = false;
  explicit HaGioiHan(rlim_t moi) {
    ::getrlimit(RLIMIT_NOFILE, &cu);
    rlimit r = cu;
    r.rlim_cur = moi;
    ok = ::setrlimit(RLIMIT_NOFILE, &r) == 0;
  }
  ~HaGioiHan() { ::setrlimit(RLIMIT_NOFILE, &cu); }
};

// The most handles the process held, looked at every few milliseconds while it lives.
struct SoTepNhieuNhat {
  DemTep& dem;
  QTimer t;
  int most = 0;
  explicit SoTepNhieuNhat(DemTep& d) : dem(d) {
    QObject::connect(&t, &QTimer::timeout, [this] { most = std::max(most, dem.dem()); });
    t.start(5);
  }
};

TraLoiQuan goiKy(KhachQuan& k, const QByteArray& method, const QString& target) {
  try {
    return awaitTask(k.goi(method, target, std::nullopt));
  } catch (const MatMayChuQuan& e) {
    return TraLoiQuan{-1, Json{{"lyDo", e.lyDo.toStdString()}}};
  }
}

}  // namespace

class MayChuQuanTepTest : public DevServerTest {
  Q_OBJECT
 private slots:
  // What a test left to be deleted (the sockets of a stopped server) goes before the next.
  void cleanup() {
    DevServerTest::cleanup();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // The soft limit goes up to the hard one, and the limit in force is what the system says.
  void limitIsRaisedToTheHardOne() {
    rlimit r{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &r), 0);
    if (r.rlim_max == RLIM_INFINITY || r.rlim_max < 600) QSKIP("the hard limit leaves nothing to raise to");
    {
      HaGioiHan ha(512);
      QVERIFY(ha.ok);
      QCOMPARE(tep_mo::gioiHan(), std::optional<std::int64_t>(512));
      QCOMPARE(tep_mo::nangGioiHan(), std::optional<std::int64_t>(std::int64_t(r.rlim_max)));
      rlimit sau{};
      ::getrlimit(RLIMIT_NOFILE, &sau);
      QCOMPARE(sau.rlim_cur, r.rlim_max);
    }
    QCOMPARE(tep_mo::gioiHan(), std::optional<std::int64_t>(std::int64_t(r.rlim_cur)));
  }

  // The store server's share of a limit: half of it at most, never into the reserve of the rest
  // of the terminal and the printer-sharing relay, and the configured places once it holds them.
  void budgetFollowsTheLimit() {
    QVERIFY(tepMayChuQuan(1024) <= 512);
    QVERIFY(tepMayChuQuan(300) <= 300 - kTepDuTru);
    QCOMPARE(tepMayChuQuan(100), qint64(0));
    const GioiHanHttp full;
    QCOMPARE(full.trongNganSach(100'000).ketNoiToiDa, full.ketNoiToiDa);
    for (const qint64 tep : {qint64(0), qint64(9), qint64(256), qint64(512)}) {
      const GioiHanHttp g = full.trongNganSach(tep);
      QVERIFY2(g.soTepToiDa() <= std::max<qint64>(tep, 3), qPrintable(QString::number(tep)));
      QVERIFY(g.ketNoiToiDa >= 1 && g.tuChoiMoToiDa >= 1 && g.ketNoiMoiMayToiDa >= 1);
      QVERIFY(g.danhChoMayMoi < g.ketNoiToiDa || g.ketNoiToiDa == 1);
    }
  }

  // 72 hosts keep 64 idle sockets each open to the store server (and open a new one for each it
  // closes) while the process may hold 512 handles: the process stays under its limit, and the
  // back end, a kitchen printer and a terminal's signed reads are reached throughout.
  void floodLeavesHandlesForTheTerminal() {
    constexpr int kMay = 72, kMoiMay = 64, kGioiHan = 512;
    rlimit r{};
    ::getrlimit(RLIMIT_NOFILE, &r);
    if (r.rlim_max != RLIM_INFINITY && r.rlim_max < rlim_t(kMay * kMoiMay + 256))
      QSKIP("the hard limit of open handles is too low for the flood's own process");
    QTemporaryDir dir;
    const std::shared_ptr<AppDb> db = AppDb::overFile(dir.path() + QStringLiteral("/quan.sqlite"));
    MayInGia bep;
    QVERIFY(bep.batDau());
    bep.noiDanhTinh();
    PrintService in([db] { return db; });
    DemTep tep;
    QVERIFY2(tep.dem() > 0 && tep.dem() < kGioiHan / 2, qPrintable(QString::number(tep.dem())));

    HaGioiHan ha(kGioiHan);
    QVERIFY(ha.ok);
    GioiHanHttp limits = gioiHanMayChuQuan();
    limits.choDauMs = theoTocDo(limits.choDauMs);
    QuanThu q(limits);
    QProcess lut;
    lut.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    lut.start(QStringLiteral(VP_LUT_CON), {QString::number(q.port()), QString::number(kMay), QString::number(kMoiMay)});
    QVERIFY(lut.waitForReadyRead(10'000));
    QCOMPARE(lut.readLine().trimmed(), QByteArray("lut"));
    SoTepNhieuNhat dem(tep);
    // The server is full with the flood, but for the places kept for new hosts (or the process
    // is out of handles: then nothing else is tried, it could not even start a thread).
    QTRY_VERIFY_WITH_TIMEOUT(q.mc->soKetNoi() >= limits.ketNoiToiDa - limits.danhChoMayMoi || tep.dem() > kGioiHan - 32,
                             theoTocDo(30'000));
    QVERIFY2(tep.dem() < kGioiHan - 64, qPrintable(QStringLiteral("%1 handles open").arg(tep.dem())));

    for (int vong = 0; vong < 3; ++vong) {
      // A back-end call on a connection of its own.
      KhachThu hq;
      const Json vao = hq.dangNhap("cashier");
      QVERIFY2(vao.contains("token"), vao.dump().c_str());
      QVERIFY(awaitTask(hq.api.me()).is_object());
      // A kitchen ticket.
      const std::optional<QString> inLoi =
          awaitTask(in.send(QStringLiteral("127.0.0.1"), bep.port(), QByteArray("\x1b@flood ticket\n")));
      QVERIFY2(!inLoi, qPrintable(inLoi.value_or(QString())));
      // A terminal's signed read, on a connection of its own.
      auto k = q.khach();
      const TraLoiQuan doc = goiKy(*k, "GET", QStringLiteral("/tables"));
      QVERIFY2(doc.maHttp == 200, doc.json.dump().c_str());
      QVERIFY(q.mc->soKetNoi() > limits.ketNoiToiDa / 2);  // the flood goes on beside
    }
    QCOMPARE(int(bep.dong().count(QStringLiteral("flood ticket"))), 3);
    QVERIFY2(dem.most < kGioiHan - 64, qPrintable(QString::number(dem.most)));
    QVERIFY(q.mc->soKetNoi() <= limits.ketNoiToiDa);
    lut.kill();
    lut.waitForFinished(5'000);
    awaitTask(db->close());
  }

  // When the system has no handle left for an accept, the server tries again once there are
  // handles: a terminal that connects after that is answered.
  void acceptResumesAfterTheLimit() {
    QuanThu q;
    std::vector<std::unique_ptr<QTemporaryFile>> chiem;
    DemTep tep;
    const int mo = tep.dem();
    {
      HaGioiHan ha(rlim_t(mo + 8));
      QVERIFY(ha.ok);
      // Every handle taken: the accept of the next connection fails.
      for (;;) {
        auto f = std::make_unique<QTemporaryFile>();
        if (!f->open()) break;
        chiem.push_back(std::move(f));
      }
      // One handle for the terminal's socket, none for the server's accept.
      chiem.pop_back();
      QTcpSocket s;
      s.connectToHost(QHostAddress::LocalHost, q.port());
      QVERIFY(s.waitForConnected(3000));
      QTRY_VERIFY(q.mc->loiCuoi.has_value());
      s.abort();
      chiem.clear();
    }
    q.mc->loiCuoi.reset();
    auto k = q.khach();
    QCOMPARE(goiKy(*k, "GET", QStringLiteral("/tables")).maHttp, 200);
  }
};

VP_TEST(MayChuQuanTepTest)
#include "may_chu_quan_tep_test.moc"
