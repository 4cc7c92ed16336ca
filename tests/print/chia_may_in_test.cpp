// Printer sharing on 127.0.0.1 (its senders bound to other addresses of 127.0.0.0/8): jobs
// relayed at their close and never after a reset, the size limit in one chunk and in many, empty
// connections, failures and their clearing, stop and start, refused senders, a bill printer that
// is the relay itself (by address or by name), a taken port, what one host and many can hold
// open, real senders during a flood, jobs waiting for a busy printer, and a relayed job that
// reaches a slow printer whole.
#include <sys/resource.h>
#include <sys/socket.h>

#include <QCoro/QCoroTimer>
#include <QHostInfo>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QDeadlineTimer>
#include <QDir>
#include <QRegularExpression>
#include <QScopeGuard>

#include "await_task.h"
#include "base/nhat_ky_app.h"
#include "db/app_db.h"
#include "may_in_gia.h"
#include "print/chia_may_in.h"
#include "print/print_service.h"
#include "print/printer_config.h"
#include "test_registry.h"
#include "theo_toc_do.h"

namespace {

quint16 congTrong() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  const quint16 p = s.serverPort();
  s.close();
  return p;
}

// Connects (from the address tu), sends the bytes in n chunks (each written out before the
// next) and, unless giu, closes. The socket is returned open when giu.
QTcpSocket* gui(quint16 port, const QByteArray& bytes, int n = 1, bool giu = false,
                const QHostAddress& tu = QHostAddress(QHostAddress::LocalHost)) {
  auto* s = new QTcpSocket();
  if (tu != QHostAddress(QHostAddress::LocalHost)) s->bind(tu, 0);
  s->connectToHost(QHostAddress::LocalHost, port);
  if (!s->waitForConnected(2000)) return s;
  const qsizetype step = n > 0 ? (bytes.size() + n - 1) / n : bytes.size();
  for (qsizetype i = 0; i < bytes.size(); i += step) {
    s->write(bytes.mid(i, step));
    while (s->bytesToWrite() > 0 && s->waitForBytesWritten(2000)) {
    }
    QCoreApplication::processEvents();
  }
  if (!giu) {
    s->disconnectFromHost();
    if (s->state() != QAbstractSocket::UnconnectedState) s->waitForDisconnected(2000);
  }
  return s;
}

// Raises the soft limit of open files so that a flood of sockets fits.
void moRongGioiHanTep() {
  rlimit lim{};
  getrlimit(RLIMIT_NOFILE, &lim);
  if (lim.rlim_cur < 4096 && lim.rlim_max > lim.rlim_cur) {
    lim.rlim_cur = std::min<rlim_t>(4096, lim.rlim_max);
    setrlimit(RLIMIT_NOFILE, &lim);
  }
}

// Ends the connection with a reset (no end of data).
void datLai(QTcpSocket& s) {
  const linger l{1, 0};
  ::setsockopt(int(s.socketDescriptor()), SOL_SOCKET, SO_LINGER, &l, sizeof l);
  s.abort();
}

}  // namespace

class ChiaMayInTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  std::shared_ptr<AppDb> db_;
  QList<QByteArray> in_;
  std::optional<QString> hong_;
  bool noiBo_ = true;
  quint16 cong_ = 0;
  // The print service's answer waits until giuIn_ is cleared; dangIn_ counts those waiting.
  bool giuIn_ = false;
  int dangIn_ = 0, dangInNhieuNhat_ = 0;
  std::function<QCoro::Task<std::optional<QString>>(Json, QByteArray)> guiThat_;

  std::unique_ptr<ChiaMayIn> moi() {
    ChiaMayIn::PhuThuoc p;
    p.db = [this] { return db_; };
    p.sendBill = [this](Json config, QByteArray bytes) -> QCoro::Task<std::optional<QString>> {
      if (guiThat_) {
        auto job = guiThat_(std::move(config), std::move(bytes));
        co_return co_await job;
      }
      if (hong_) co_return hong_;
      dangInNhieuNhat_ = std::max(dangInNhieuNhat_, ++dangIn_);
      while (giuIn_) {
        QTimer t;
        t.setSingleShot(true);
        t.start(5);
        co_await t;
      }
      --dangIn_;
      in_ << bytes;
      co_return std::nullopt;
    };
    p.diaChiNghe = QHostAddress::LocalHost;
    p.cong = cong_;
    p.laNoiBo = [this](const QHostAddress&) { return noiBo_; };
    p.diaChiLan = [] { return std::optional<QString>("192.168.1.20"); };
    p.timTen = [](const QString& ten) {
      return ten == QLatin1String("pos-front.lan") ? QList<QHostAddress>{QHostAddress("10.1.1.1"), QHostAddress::LocalHost}
                                                   : QList<QHostAddress>{};
    };
    return std::make_unique<ChiaMayIn>(std::move(p));
  }
  // Sends a job and waits until the relay has dealt with it.
  void viec(ChiaMayIn& c, const QByteArray& bytes, int n = 1) {
    QSignalSpy xong(&c, &ChiaMayIn::xongViec);
    std::unique_ptr<QTcpSocket> s(gui(c.cong(), bytes, n));
    QVERIFY(xong.count() > 0 || xong.wait(3000));
  }

 private slots:
  void initTestCase() { db_ = AppDb::overFile(dir_.path() + QStringLiteral("/chia.sqlite")); }
  void cleanupTestCase() {
    awaitTask(db_->close());
    db_.reset();
  }
  void init() {
    awaitTask(db_->setSetting(PrinterConfig::kBill, R"({"ip":"10.0.0.9","port":9100})"));
    awaitTask(db_->setSetting(ChiaMayIn::kTuBat, ""));
    in_.clear();
    hong_.reset();
    noiBo_ = true;
    cong_ = congTrong();
    giuIn_ = false;
    dangIn_ = dangInNhieuNhat_ = 0;
    guiThat_ = {};
  }

  void startNeedsABillPrinter() {
    awaitTask(db_->setSetting(PrinterConfig::kBill, R"({"ip":"  ","port":9100})"));
    auto c = moi();
    QCOMPARE(awaitTask(c->batDau()), QString("Set the receipt printer first, under Printer setup."));
    QVERIFY(!c->dangChay());
    QCOMPARE(c->loi(), QString("Set the receipt printer first, under Printer setup."));
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, cong_);
    QVERIFY(!s.waitForConnected(1000));
  }

  void startTwiceAndTheAddress() {
    auto c = moi();
    QSignalSpy doi(c.get(), &ChiaMayIn::doi);
    QCOMPARE(awaitTask(c->batDau()), std::nullopt);
    QTcpServer* first = c->mayChu();
    QCOMPARE(awaitTask(c->batDau()), std::nullopt);
    QCOMPARE(c->mayChu(), first);
    QCOMPARE(c->diaChi(), QString("192.168.1.20"));
    QCOMPARE(doi.count(), 1);
  }

  void jobSizes_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("chunks");
    QTest::addColumn<bool>("relayed");
    QTest::newRow("limit, one chunk") << int(ChiaMayIn::kToiDa) << 1 << true;
    QTest::newRow("limit, many chunks") << int(ChiaMayIn::kToiDa) << 37 << true;
    QTest::newRow("one over, one chunk") << int(ChiaMayIn::kToiDa) + 1 << 1 << false;
    QTest::newRow("one over, many chunks") << int(ChiaMayIn::kToiDa) + 1 << 37 << false;
    QTest::newRow("empty connection") << 0 << 1 << false;
  }
  void jobSizes() {
    QFETCH(int, size);
    QFETCH(int, chunks);
    QFETCH(bool, relayed);
    auto c = moi();
    QCOMPARE(awaitTask(c->batDau()), std::nullopt);
    QByteArray job(size, 'x');
    if (size > 0) job[0] = 0x1b;
    viec(*c, job, chunks);
    QCOMPARE(in_.size(), relayed ? 1 : 0);
    if (relayed) QCOMPARE(in_[0], job);
    QCOMPARE(c->soDaChuyen(), relayed ? 1 : 0);
    QCOMPARE(c->loi().has_value(), size > ChiaMayIn::kToiDa);
    if (size > ChiaMayIn::kToiDa) QCOMPARE(*c->loi(), QString("A print job was too large and was dropped."));
    QTRY_COMPARE(c->soKetNoi(), 0);
    QVERIFY(c->dangChay());
  }

  void failureThenSuccess() {
    auto c = moi();
    awaitTask(c->batDau());
    hong_ = "cannot connect";
    viec(*c, "job one");
    QCOMPARE(c->loi(), QString("Relay to the printer failed: cannot connect"));
    QCOMPARE(c->soDaChuyen(), 0);
    hong_.reset();
    viec(*c, "job two");
    QVERIFY(!c->loi());
    QCOMPARE(c->soDaChuyen(), 1);
    QCOMPARE(in_, QList<QByteArray>{"job two"});
  }

  void stopDropsOpenJobsAndKeepsTheCount() {
    auto c = moi();
    awaitTask(c->batDau());
    viec(*c, "first");
    std::unique_ptr<QTcpSocket> open(gui(cong_, "half a job", 1, true));
    QTRY_COMPARE(c->soKetNoi(), 1);
    awaitTask(c->dungLai());
    QVERIFY(!c->dangChay());
    QCOMPARE(c->soKetNoi(), 0);
    QTRY_VERIFY(open->state() == QAbstractSocket::UnconnectedState);
    QTest::qWait(50);
    QCOMPARE(in_.size(), 1);  // the cut job is not relayed
    QCOMPARE(awaitTask(c->batDau()), std::nullopt);
    viec(*c, "second");
    QCOMPARE(c->soDaChuyen(), 2);
  }

  void publicSenderRefused() {
    noiBo_ = false;
    auto c = moi();
    awaitTask(c->batDau());
    std::unique_ptr<QTcpSocket> s(gui(cong_, "from outside", 1, true));
    QTRY_VERIFY(s->state() == QAbstractSocket::UnconnectedState);
    QCOMPARE(c->soKetNoi(), 0);
    QVERIFY(in_.isEmpty());
  }

  void relayNeverPrintsToItself() {
    awaitTask(db_->setSetting(PrinterConfig::kBill, QString(R"({"ip":"127.0.0.1","port":%1})").arg(cong_)));
    auto c = moi();
    const std::optional<QString> err = awaitTask(c->batDau());
    QVERIFY(err && err->contains("own printer-sharing port"));
    QVERIFY(!c->dangChay());
    // Changed to the relay while it runs: the job is refused, not looped.
    awaitTask(db_->setSetting(PrinterConfig::kBill, R"({"ip":"10.0.0.9","port":9100})"));
    QCOMPARE(awaitTask(c->batDau()), std::nullopt);
    awaitTask(db_->setSetting(PrinterConfig::kBill, QString(R"({"ip":"localhost","port":%1})").arg(cong_)));
    viec(*c, "loop");
    QVERIFY(in_.isEmpty());
    QVERIFY(c->loi() && c->loi()->startsWith("Relay to the printer failed: "));
  }

  void portTaken() {
    QTcpServer other;
    QVERIFY(other.listen(QHostAddress::LocalHost, cong_));
    auto c = moi();
    const std::optional<QString> err = awaitTask(c->batDau());
    QVERIFY(err && err->startsWith(QString("Port %1 is already in use (").arg(cong_)));
    QVERIFY(!c->dangChay());
  }

  // The bill printer named by this machine's host name (any case) or by a name that resolves to
  // it, on the relay's port, is the relay itself: it does not start, and a job is not looped.
  void relayKnowsItselfByName_data() {
    QTest::addColumn<QString>("ten");
    QTest::newRow("host name") << QHostInfo::localHostName();
    QTest::newRow("host name in capitals") << QHostInfo::localHostName().toUpper();
    QTest::newRow("a name resolving to this machine") << QStringLiteral("pos-front.lan");
  }
  void relayKnowsItselfByName() {
    QFETCH(QString, ten);
    const QString self = QString(R"({"ip":"%1","port":%2})").arg(ten).arg(cong_);
    awaitTask(db_->setSetting(PrinterConfig::kBill, self));
    auto c = moi();
    const std::optional<QString> err = awaitTask(c->batDau());
    QVERIFY2(err && err->contains("own printer-sharing port"), qPrintable(err.value_or("started")));
    QVERIFY(!c->dangChay());
    awaitTask(db_->setSetting(PrinterConfig::kBill, R"({"ip":"10.0.0.9","port":9100})"));
    QCOMPARE(awaitTask(c->batDau()), std::nullopt);
    awaitTask(db_->setSetting(PrinterConfig::kBill, self));
    viec(*c, "loop");
    QVERIFY(in_.isEmpty());
    QCOMPARE(c->soDaChuyen(), 0);
    QVERIFY(c->loi() && c->loi()->contains("own printer-sharing port"));
  }

  // 1,000 idle connections from one host and 4 from each of 12 others: the relay holds at most
  // 32 in all and 4 of any host (each newcomer of a host that holds its share takes its own
  // host's place), and still takes another host's job at once. They are opened a few at a time,
  // each few taken by the relay before the next, so none waits in an overflowing system queue.
  void idleFloodIsCappedAndClosed() {
    moRongGioiHanTep();
    auto c = moi();
    c->gioiHan.nghiMs = 600000;  // none is closed for being idle here
    QCOMPARE(awaitTask(c->batDau()), std::nullopt);
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    QList<QHostAddress> hosts{QHostAddress("127.0.0.2")};
    for (int h = 0; h < 12; ++h) hosts << QHostAddress(QString("127.0.1.%1").arg(h + 1));
    int most = 0, mostOfOne = 0;
    // What the relay holds, seen between its events.
    const auto look = [&] {
      most = std::max(most, c->soKetNoi());
      for (const QHostAddress& h : hosts) mostOfOne = std::max(mostOfOne, c->soKetNoiCua(h));
    };
    // Every socket opened so far was taken: each is connected and held, or was cut and knows it.
    const auto taken = [&] {
      qsizetype connected = 0;
      for (const auto& s : flood) {
        if (s->state() == QAbstractSocket::ConnectedState) ++connected;
        else if (s->state() != QAbstractSocket::UnconnectedState) return false;
      }
      return connected == c->soKetNoi();
    };
    const auto settle = [&] {
      const QDeadlineTimer end(10000);
      QTimer wake;  // the wait below sees the deadline
      wake.start(50);
      while (!taken()) {
        if (end.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        look();
      }
      return true;
    };
    const auto open = [&](const QHostAddress& from, int n) {
      for (int i = 0; i < n; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        s->bind(from, 0);
        s->connectToHost(QHostAddress::LocalHost, cong_);
        flood.push_back(std::move(s));
        if ((i % 25 == 24 || i == n - 1) && !settle()) return false;
      }
      return true;
    };
    QVERIFY(open(hosts[0], 1000));
    QCOMPARE(c->soKetNoiCua(hosts[0]), 4);
    for (int h = 1; h <= 12; ++h) QVERIFY2(open(hosts[h], 4), qPrintable(hosts[h].toString()));
    QCOMPARE(c->soKetNoi(), 32);  // every place taken, none more
    QVERIFY2(mostOfOne <= 4, qPrintable(QString::number(mostOfOne)));
    // Full: a job of another host takes an idle one's place at once.
    std::unique_ptr<QTcpSocket> job(gui(cong_, "\x1b@during the flood\n", 1, false, QHostAddress("127.0.2.1")));
    QTRY_COMPARE(in_.size(), 1);
    QCOMPARE(in_[0], QByteArray("\x1b@during the flood\n"));
    look();
    QCOMPARE(most, 32);
    QVERIFY2(mostOfOne <= 4, qPrintable(QString::number(mostOfOne)));
    // Nothing was sent on them: nothing to report once they are gone.
    flood.clear();
    QTRY_COMPARE_WITH_TIMEOUT(c->soKetNoi(), 0, 5000);
    QVERIFY(!c->loi());
    QCOMPARE(c->soViecBo(), 0);
  }

  // One host that opens a connection after another holds 4 of them, however many places are
  // free; the others still find theirs; all are closed after their idle time.
  void oneHostHoldsAtMostFour() {
    auto c = moi();
    c->gioiHan.nghiMs = theoTocDo(2000);
    QCOMPARE(awaitTask(c->batDau()), std::nullopt);
    const QHostAddress one("127.0.4.1");
    std::vector<std::unique_ptr<QTcpSocket>> open;
    for (int i = 0; i < 12; ++i) {
      open.push_back(std::unique_ptr<QTcpSocket>(gui(cong_, "", 1, true, one)));
      QTRY_COMPARE(c->soKetNoiCua(one), std::min(i + 1, 4));
    }
    QCOMPARE(c->soKetNoi(), 4);
    // Its newest connections hold the places: the oldest were closed to make room.
    QTRY_COMPARE(std::count_if(open.begin(), open.end(), [](const auto& s) { return s->state() == QAbstractSocket::ConnectedState; }),
                 qsizetype(4));
    for (int i = 8; i < 12; ++i) QCOMPARE(open[size_t(i)]->state(), QAbstractSocket::ConnectedState);
    std::unique_ptr<QTcpSocket> other(gui(cong_, "", 1, true, QHostAddress("127.0.4.2")));
    QTRY_COMPARE(c->soKetNoi(), 5);
    QTRY_COMPARE_WITH_TIMEOUT(c->soKetNoi(), 0, theoTocDo(10000));
    QTRY_VERIFY(other->state() == QAbstractSocket::UnconnectedState);
    QVERIFY(std::none_of(open.begin(), open.end(), [](const auto& s) { return s->state() == QAbstractSocket::ConnectedState; }));
  }

  // An idle flood and a one-byte trickle from 50 addresses, every closed socket opened again at
  // once, more than the relay has places: the jobs of 14 other senders all print, and every
  // place the flood keeps is within the bounds.
  void realSendersPrintDuringAFlood() {
    moRongGioiHanTep();
    auto c = moi();
    c->gioiHan.nghiMs = theoTocDo(2000);
    QCOMPARE(awaitTask(c->batDau()), std::nullopt);
    struct Lut {
      QHostAddress tu;
      bool nho = false;  // trickles a byte every 200 ms
      std::unique_ptr<QTcpSocket> s;
    };
    std::vector<Lut> lut;
    for (int h = 0; h < 50; ++h)
      for (int i = 0; i < 4; ++i) lut.push_back({QHostAddress(QString("127.0.10.%1").arg(h + 1)), i == 0, nullptr});
    const auto mo = [this](Lut& l) {
      l.s = std::make_unique<QTcpSocket>();
      l.s->bind(l.tu, 0);
      l.s->connectToHost(QHostAddress::LocalHost, cong_);
    };
    bool dang = true;
    QTimer lai;  // opens again what was closed, and trickles
    QObject::connect(&lai, &QTimer::timeout, &lai, [&] {
      for (Lut& l : lut) {
        if (!dang) return;
        if (!l.s || l.s->state() == QAbstractSocket::UnconnectedState) mo(l);
        else if (l.nho && l.s->state() == QAbstractSocket::ConnectedState) l.s->write("x");
      }
    });
    lai.start(200);
    for (Lut& l : lut) mo(l);
    QTRY_COMPARE_WITH_TIMEOUT(c->soKetNoi(), 32, theoTocDo(10000));
    for (int i = 0; i < 14; ++i) {
      const QByteArray job = "\x1b@receipt " + QByteArray::number(i) + "\n\x1dV\x00";
      std::unique_ptr<QTcpSocket> s(gui(cong_, job, 1, false, QHostAddress(QString("127.0.20.%1").arg(i + 1))));
      QVERIFY2(s->error() != QAbstractSocket::RemoteHostClosedError || in_.contains(job), qPrintable(QString::number(i)));
      QTRY_VERIFY2(in_.contains(job), qPrintable(QString("%1 of 14 printed").arg(in_.size())));
      QVERIFY(c->soKetNoi() <= 32);
      for (int h = 0; h < 50; ++h) QVERIFY(c->soKetNoiCua(QHostAddress(QString("127.0.10.%1").arg(h + 1))) <= 4);
    }
    dang = false;
    lai.stop();
    QCOMPARE(in_.size(), 14);
  }

  // A storm of connections reset 14 bytes into their job: none of them is printed; the drops
  // are counted and logged in a few lines, and a job that ends with a clean close prints.
  void resetJobsAreNotPrinted() {
    QTemporaryDir logs;
    NhatKy::reset();
    NhatKy::setFolder(logs.path());
    awaitTask(NhatKy::moi());
    const auto het = qScopeGuard([] {
      NhatKy::reset();
      NhatKy::setFolder(QString());
    });
    auto c = moi();
    QCOMPARE(awaitTask(c->batDau()), std::nullopt);
    QSignalSpy xong(c.get(), &ChiaMayIn::xongViec);
    const int n = 300;
    for (int i = 0; i < n; ++i) {
      std::unique_ptr<QTcpSocket> s(gui(cong_, "\x1b@fragment 14!", 1, true, QHostAddress(QString("127.0.5.%1").arg(i % 3 + 1))));
      QVERIFY(s->state() == QAbstractSocket::ConnectedState);
      QTRY_COMPARE(c->soByteDangNhan(), qint64(14));
      datLai(*s);
      QTRY_COMPARE(xong.count(), i + 1);
    }
    QCOMPARE(c->soKetNoi(), 0);
    QCOMPARE(in_.size(), 0);
    QCOMPARE(c->soDaChuyen(), 0);
    QCOMPARE(c->soViecBo(), n);
    NhatKy::xa();
    QString text;
    for (const QString& f : QDir(logs.path()).entryList({"pos-*.log"}, QDir::Files)) {
      QFile file(logs.path() + "/" + f);
      if (file.open(QIODevice::ReadOnly)) text += QString::fromUtf8(file.readAll());
    }
    QVERIFY2(text.contains(QRegularExpression(" W in +relay: a job from 127\\.0\\.5\\.1 \\(14 B\\) was dropped: reset before its end\n")),
             qPrintable(text));
    QVERIFY2(text.count("reset before its end") <= 3, qPrintable(text));
    viec(*c, "\x1b@whole job\n");
    QCOMPARE(in_, QList<QByteArray>{"\x1b@whole job\n"});
  }

  // A sender that connects while the process has no handle left for the relay to take it: the
  // refused accept is said, and the relay takes the sender once a handle is free again.
  void acceptsAgainAfterRunningOutOfHandles() {
    auto c = moi();
    c->gioiHan.nghiNhanMs = 50;
    QCOMPARE(awaitTask(c->batDau()), std::nullopt);
    rlimit lim{};
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &lim), 0);
    const rlimit old = lim;
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, cong_);
    QVERIFY(s.waitForConnected(2000));
    {
      // Every handle below the lowest free one is taken: the accept finds none.
      QFile probe("/dev/null");
      QVERIFY(probe.open(QIODevice::ReadOnly));
      lim.rlim_cur = rlim_t(probe.handle());
    }
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &lim), 0);
    const bool refused = QTest::qWaitFor([&] { return c->loi().has_value(); }, 2000);
    setrlimit(RLIMIT_NOFILE, &old);
    QVERIFY(refused);
    s.write("\x1b@after the handles\n");
    s.disconnectFromHost();
    QTRY_COMPARE(in_, QList<QByteArray>{"\x1b@after the handles\n"});
    QVERIFY(!c->loi());
  }

  // A job that stops arriving (idle) or trickles past the job's time is dropped and said so;
  // nothing of it is relayed.
  void stalledJobIsDropped_data() {
    QTest::addColumn<int>("everyMs");  // a byte this often; 0: half a job, then nothing
    QTest::newRow("stops arriving") << 0;
    QTest::newRow("trickles past the job's time") << 100;
  }
  void stalledJobIsDropped() {
    QFETCH(int, everyMs);
    auto c = moi();
    c->gioiHan.nghiMs = 400;
    c->gioiHan.viecMs = 900;
    QCOMPARE(awaitTask(c->batDau()), std::nullopt);
    std::unique_ptr<QTcpSocket> s(gui(cong_, "\x1b@half a job", 1, true));
    QTRY_COMPARE(c->soKetNoi(), 1);
    QTimer drip;
    QObject::connect(&drip, &QTimer::timeout, s.get(), [&s] { s->write("x"); });
    if (everyMs > 0) drip.start(everyMs);
    QTRY_VERIFY_WITH_TIMEOUT(s->state() == QAbstractSocket::UnconnectedState, 3000);
    drip.stop();
    QCOMPARE(c->soKetNoi(), 0);
    QCOMPARE(c->loi(), QString("A print job stopped arriving and was dropped."));
    QTest::qWait(50);
    QVERIFY(in_.isEmpty());
    QCOMPARE(c->soDaChuyen(), 0);
  }

  // While as many jobs as the bound wait for a busy printer, newcomers are not taken: they wait
  // in the system's queue, never taken and then dropped, and print once the printer has room.
  void waitingJobsAreNotDropped() {
    auto c = moi();
    c->gioiHan.choIn = 3;
    QCOMPARE(awaitTask(c->batDau()), std::nullopt);
    giuIn_ = true;
    QList<QByteArray> jobs;
    std::vector<std::unique_ptr<QTcpSocket>> senders;
    for (int i = 0; i < 6; ++i) {
      jobs << QByteArray(20000, char('a' + i));
      senders.push_back(std::unique_ptr<QTcpSocket>(gui(cong_, jobs.last(), 4, false, QHostAddress(QString("127.0.3.%1").arg(i + 1)))));
      if (i < 3) QTRY_COMPARE(dangIn_, i + 1);
    }
    QVERIFY(!c->dangNhan());
    QCOMPARE(c->soKetNoi(), 0);  // the last three are in the system's queue
    QCOMPARE(c->soViecCho(), 3);
    for (const auto& s : senders) QVERIFY(s->error() != QAbstractSocket::RemoteHostClosedError);
    giuIn_ = false;
    QTRY_COMPARE(in_.size(), 6);
    QCOMPARE(dangInNhieuNhat_, 3);
    for (const QByteArray& j : jobs) QVERIFY(in_.contains(j));
    QTRY_COMPARE(c->soViecCho(), 0);
    QVERIFY(c->dangNhan());
    QCOMPARE(c->soDaChuyen(), 6);
    QCOMPARE(c->soViecBo(), 0);
    QVERIFY(!c->loi());
  }

  // Through the real print service to a printer that answers every status question three
  // times, the repeats coming late, and reads slowly: a relayed job is counted only once the
  // printer took all of it, and all of it, with its cut, arrives.
  void relayedJobReachesASlowPrinterWhole() {
    MayInGia printer;
    printer.noiDanhTinh();
    printer.kichBan.soLanTraLoi = 3;
    printer.kichBan.treLapMs = 200;
    printer.docCham = 2048;
    QVERIFY(printer.batDau());
    PrintService svc([db = db_] { return db; });
    svc.hen.hoiChuaBiet = 300;
    svc.hen.eot4 = 300;
    svc.hen.gsThem = 300;
    svc.hen.hang = 150;
    svc.hen.modelFw = 100;
    svc.hen.dong = 1000;
    guiThat_ = [&svc](Json config, QByteArray bytes) { return svc.sendBill(std::move(config), std::move(bytes)); };
    awaitTask(db_->setSetting(PrinterConfig::kBill, QString(R"({"ip":"127.0.0.1","port":%1})").arg(printer.port())));
    auto c = moi();
    QCOMPARE(awaitTask(c->batDau()), std::nullopt);
    const QByteArray tail("\n\x1dV\x00", 4);
    const QByteArray job = "\x1b@" + QByteArray(int(ChiaMayIn::kToiDa) - 2 - tail.size(), 'r') + tail;
    QSignalSpy xong(c.get(), &ChiaMayIn::xongViec);
    std::unique_ptr<QTcpSocket> s(gui(cong_, job, 16));
    QTRY_COMPARE_WITH_TIMEOUT(xong.count(), 1, 15000);
    QCOMPARE(c->soDaChuyen(), 1);
    QCOMPARE(printer.duLieu().size(), job.size());  // taken before it was counted
    QTest::qWait(700);  // the late repeats come and go
    QCOMPARE(printer.duLieu(), job);
    QCOMPARE(printer.dong().last(), QString("[cut]"));
  }

  void autoStartSetting() {
    QVERIFY(!awaitTask(ChiaMayIn::tuBat(db_)));
    awaitTask(ChiaMayIn::datTuBat(db_, true));
    QCOMPARE(awaitTask(db_->getSetting(ChiaMayIn::kTuBat)), QString("1"));
    QVERIFY(awaitTask(ChiaMayIn::tuBat(db_)));
    awaitTask(ChiaMayIn::datTuBat(db_, false));
    QVERIFY(!awaitTask(ChiaMayIn::tuBat(db_)));
  }
};
VP_TEST(ChiaMayInTest)
#include "chia_may_in_test.moc"
