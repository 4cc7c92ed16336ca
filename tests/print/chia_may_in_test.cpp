// Printer sharing on 127.0.0.1 (its senders bound to other addresses of 127.0.0.0/8): jobs
// relayed at their close and never after a reset, the size limit in one chunk and in many, empty
// connections, failures and their clearing, stop and start, refused senders, a bill printer that
// is the relay itself (by address or by name), a taken port, what one host and many can hold
// open, real senders during a flood, jobs waiting for a busy printer, and a relayed job that
// reaches a slow printer whole.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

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
#include <QSocketNotifier>

#include "await_task.h"
#include "base/nhat_ky_app.h"
#include "db/app_db.h"
#include "lut_ket_noi.h"
#include "may_in_gia.h"
#include "platform/ket_noi_tcp.h"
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

// A sender that waits for the relay's answer: it connects from its address, writes the job in
// chunks (each once the socket takes it), ends its data and reads until the relay ends the
// connection, which tells a clean end (printed) from a reset (not taken). All of it on the event
// loop, beside the relay.
class NguoiGui : public QObject {
 public:
  enum class KetQua { dang, sach, datLai };
  NguoiGui(quint16 port, QByteArray job, const QHostAddress& tu, qint64 chunk = 1 << 20)
      : job_(std::move(job)), chunk_(chunk), port_(port), tu_(tu) {
    noi();
  }
  ~NguoiGui() override {
    delete ghi_;
    delete doc_;
    if (fd_ >= 0) ::close(fd_);
  }
  // Writes on only while allowed (a test holds a job halfway).
  bool choGhi = true;
  // Connects again when reset before it sent a byte (nothing of the job can print twice), as a
  // sender does whose connection a busy relay dropped unanswered.
  bool noiLaiKhiChuaGui = false;
  int soLanNoiLai = 0;
  KetQua ketQua = KetQua::dang;
  qint64 daGhi = 0;

 private:
  void noi() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(tu_.toIPv4Address());
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    sockaddr_in d{};
    d.sin_family = AF_INET;
    d.sin_port = htons(port_);
    d.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd_, reinterpret_cast<sockaddr*>(&d), sizeof d);
    ghi_ = new QSocketNotifier(fd_, QSocketNotifier::Write, this);
    doc_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    doc_->setEnabled(false);
    connect(ghi_, &QSocketNotifier::activated, this, [this] { viet(); });
    connect(doc_, &QSocketNotifier::activated, this, [this] { nghe(); });
  }
  void viet() {
    if (!choGhi) return;
    while (daGhi < job_.size()) {
      const ssize_t n = ::send(fd_, job_.constData() + daGhi, size_t(std::min(chunk_, job_.size() - daGhi)), MSG_NOSIGNAL);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (n <= 0) {
        xong(KetQua::datLai);
        return;
      }
      daGhi += n;
      if (chunk_ < job_.size()) return;  // one chunk a turn
    }
    ghi_->setEnabled(false);
    ::shutdown(fd_, SHUT_WR);
    doc_->setEnabled(true);
  }
  void nghe() {
    char buf[256];
    const ket_noi_tcp::KetQuaDoc r = ket_noi_tcp::doc(fd_, buf, sizeof buf);
    if (r.doc == ket_noi_tcp::Doc::het) xong(KetQua::sach);
    else if (r.doc != ket_noi_tcp::Doc::chuaCo && r.doc != ket_noi_tcp::Doc::coDuLieu) xong(KetQua::datLai);
  }
  void xong(KetQua k) {
    ghi_->setEnabled(false);
    doc_->setEnabled(false);
    if (k == KetQua::datLai && daGhi == 0 && noiLaiKhiChuaGui) {
      ++soLanNoiLai;
      ghi_->deleteLater();
      doc_->deleteLater();
      ::close(fd_);
      noi();
      return;
    }
    ketQua = k;
  }
  int fd_ = -1;
  QByteArray job_;
  qint64 chunk_;
  quint16 port_;
  QHostAddress tu_;
  QSocketNotifier* ghi_ = nullptr;
  QSocketNotifier* doc_ = nullptr;
};

// Logs into the folder until the guard goes.
auto moNhatKy(const QString& folder) {
  NhatKy::reset();
  NhatKy::setFolder(folder);
  awaitTask(NhatKy::moi());
  return qScopeGuard([] {
    NhatKy::reset();
    NhatKy::setFolder(QString());
  });
}

// The day log's text.
QString docNhatKy(const QString& folder) {
  NhatKy::xa();
  QString text;
  for (const QString& f : QDir(folder).entryList({"pos-*.log"}, QDir::Files)) {
    QFile file(folder + "/" + f);
    if (file.open(QIODevice::ReadOnly)) text += QString::fromUtf8(file.readAll());
  }
  return text;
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
    QTRY_VERIFY(c->soViecCho() == 0 && c->soChoNhan() == 0);  // no job on its way to the printer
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

  // Idle sockets from thirteen hosts, one of them opening 400: at every look no host holds more
  // than 4 places and all of them 32, those without a place wait unanswered (at most the room's
  // 128) and are reset after their wait; a job of another host prints meanwhile; once the flood
  // is gone, nothing is held.
  void idleFloodIsCappedAndClosed() {
    moRongGioiHanTep();
    auto c = moi();
    c->gioiHan.nghiMs = 600000;  // none is closed for being idle here
    c->gioiHan.choMs = theoTocDo(200);
    QCOMPARE(awaitTask(c->batDau()), std::nullopt);
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    QList<QHostAddress> hosts{QHostAddress("127.0.0.2")};
    for (int h = 0; h < 12; ++h) hosts << QHostAddress(QString("127.0.1.%1").arg(h + 1));
    int most = 0, mostOfOne = 0, mostWaiting = 0;
    const auto look = [&] {
      most = std::max(most, c->soKetNoi());
      mostWaiting = std::max(mostWaiting, c->soChoNhan());
      for (const QHostAddress& h : hosts) mostOfOne = std::max(mostOfOne, c->soKetNoiCua(h));
    };
    QTimer looker;
    QObject::connect(&looker, &QTimer::timeout, &looker, look);
    looker.start(5);
    // Every socket opened so far was taken: each is connected and holds a place or waits, or was
    // reset and knows it.
    const auto taken = [&] {
      qsizetype connected = 0;
      for (const auto& s : flood) {
        if (s->state() == QAbstractSocket::ConnectedState) ++connected;
        else if (s->state() != QAbstractSocket::UnconnectedState) return false;
      }
      return connected == c->soKetNoi() + c->soChoNhan();
    };
    const auto settle = [&] {
      const QDeadlineTimer end(theoTocDo(10000));
      QTimer wake;  // the wait below sees the deadline
      wake.start(50);
      while (!taken()) {
        if (end.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      }
      return true;
    };
    // Opened 25 at a time, each lot taken before the next, so that the system's queue of the
    // listener (50) never overflows and drops a connection for the sender to try again later.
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
    QVERIFY(open(hosts[0], 400));
    QCOMPARE(c->soKetNoiCua(hosts[0]), 4);
    for (int h = 1; h <= 12; ++h) QVERIFY2(open(hosts[h], 4), qPrintable(hosts[h].toString()));
    QTRY_COMPARE(c->soKetNoi(), 32);  // every place taken (those waiting come in at the room's turn), none more
    // Full: a job of another host takes a silent one's place at once.
    NguoiGui job(cong_, "\x1b@during the flood\n", QHostAddress("127.0.2.1"));
    QTRY_COMPARE(in_.size(), 1);
    QCOMPARE(in_[0], QByteArray("\x1b@during the flood\n"));
    QTRY_COMPARE(job.ketQua, NguoiGui::KetQua::sach);
    look();
    QCOMPARE(most, 32);
    QVERIFY2(mostOfOne <= 4, qPrintable(QString::number(mostOfOne)));
    QVERIFY2(mostWaiting <= c->gioiHan.choToiDa, qPrintable(QString::number(mostWaiting)));
    // Every one without a place was reset after its wait, unanswered.
    const auto unconnected = [&] {
      return std::count_if(flood.begin(), flood.end(), [](const auto& s) { return s->state() == QAbstractSocket::UnconnectedState; });
    };
    QTRY_VERIFY2_WITH_TIMEOUT(unconnected() >= qsizetype(flood.size()) - 32,
                              qPrintable(QString("%1 reset, %2 accepted, %3 waiting").arg(unconnected()).arg(c->soDaNhan()).arg(c->soChoNhan())),
                              theoTocDo(20000));
    // Nothing was sent on them: nothing to report once they are gone.
    flood.clear();
    QTRY_COMPARE_WITH_TIMEOUT(c->soKetNoi(), 0, 5000);
    QTRY_COMPARE(c->soChoNhan(), 0);
    QVERIFY(!c->loi());
    QCOMPARE(c->soViecBo(), 0);
  }

  // A host that opens a connection after another holds 4 of them, however many places are free:
  // its first four hold them, the others wait unanswered and are reset after their wait, and none
  // of its own is cut for them; a job it then sends takes the place of its oldest silent one and
  // prints. Another host still finds a place; all are closed after their idle time.
  void oneHostHoldsAtMostFour() {
    auto c = moi();
    c->gioiHan.nghiMs = theoTocDo(2000);
    c->gioiHan.choMs = theoTocDo(500);
    QCOMPARE(awaitTask(c->batDau()), std::nullopt);
    const QHostAddress one("127.0.4.1");
    std::vector<std::unique_ptr<QTcpSocket>> open;
    for (int i = 0; i < 12; ++i) {
      open.push_back(std::unique_ptr<QTcpSocket>(gui(cong_, "", 1, true, one)));
      QTRY_COMPARE(c->soKetNoiCua(one) + c->soChoNhan(), i + 1);
      QCOMPARE(c->soKetNoiCua(one), std::min(i + 1, 4));
    }
    QCOMPARE(c->soKetNoi(), 4);
    QCOMPARE(c->soCatCamLang(), 0);
    // The eight that waited are reset; the first four keep their places.
    QTRY_COMPARE_WITH_TIMEOUT(c->soChoNhan(), 0, theoTocDo(5000));
    QTRY_COMPARE(std::count_if(open.begin(), open.end(), [](const auto& s) { return s->state() == QAbstractSocket::ConnectedState; }),
                 qsizetype(4));
    for (int i = 0; i < 4; ++i) QCOMPARE(open[size_t(i)]->state(), QAbstractSocket::ConnectedState);
    // Its job takes the place of its oldest silent one.
    NguoiGui job(cong_, "\x1b@its job\n", one);
    QTRY_COMPARE(job.ketQua, NguoiGui::KetQua::sach);
    QCOMPARE(in_, QList<QByteArray>{"\x1b@its job\n"});
    QTRY_COMPARE(open[0]->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(c->soCatCamLang(), 1);
    std::unique_ptr<QTcpSocket> other(gui(cong_, "", 1, true, QHostAddress("127.0.4.2")));
    QTRY_COMPARE(c->soKetNoi(), 4);
    QCOMPARE(c->soKetNoiCua(QHostAddress("127.0.4.2")), 1);
    QTRY_COMPARE_WITH_TIMEOUT(c->soKetNoi(), 0, theoTocDo(10000));
    QTRY_VERIFY(other->state() == QAbstractSocket::UnconnectedState);
    QVERIFY(std::none_of(open.begin(), open.end(), [](const auto& s) { return s->state() == QAbstractSocket::ConnectedState; }));
  }

  // Idle sockets from 30 hosts, 8 each, every closed one opened again at once: the places even
  // out without chasing each other round (a silent connection is cut for a silent newcomer only
  // where its host holds two more places), so the relay accepts a flood socket again only as
  // the waiting room's turns reset them; and a job sent slowly meanwhile, its sender waiting
  // for the relay's answer, is never cut for room: it prints and its sender reads a clean end.
  void fastFloodDoesNotChurnAndJobsPrint() {
    moRongGioiHanTep();
    auto c = moi();
    c->gioiHan.choMs = theoTocDo(400);
    // Idle places end at the same pace of the room's turns in a slow build: each end frees
    // places that are evened out again.
    c->gioiHan.nghiMs = theoTocDo(c->gioiHan.nghiMs);
    QCOMPARE(awaitTask(c->batDau()), std::nullopt);
    auto lut = std::make_unique<LutKetNoi>(cong_, 30, 8, 0, false);
    QTRY_COMPARE_WITH_TIMEOUT(c->soKetNoi(), 32, theoTocDo(10000));
    // A job of 200 KB in 16 KB pieces: the first as soon as it connects, as a sender sends its
    // job (one that has sent nothing is a silent newcomer to the relay), then a piece each time
    // the relay has taken 20 more sockets.
    const QByteArray big = "\x1b@slow job " + QByteArray(200 * 1024, 's') + "\n\x1dV\x00";
    NguoiGui job(cong_, big, QHostAddress("127.0.13.1"), 16 * 1024);
    job.noiLaiKhiChuaGui = true;
    int moc = c->soDaNhan();
    QTimer buoc;
    QObject::connect(&buoc, &QTimer::timeout, &buoc, [&] {
      job.choGhi = job.daGhi == 0 || c->soDaNhan() >= moc + 20;
      if (job.choGhi) moc = c->soDaNhan();
    });
    buoc.start(1);
    QTRY_VERIFY_WITH_TIMEOUT(job.ketQua != NguoiGui::KetQua::dang, theoTocDo(60000));
    buoc.stop();
    QCOMPARE(job.ketQua, NguoiGui::KetQua::sach);
    QCOMPARE(in_, QList<QByteArray>{big});
    // The flood comes back again and again (five times its sockets), but no silent place is
    // chased round for it: the places even out once.
    QTRY_VERIFY_WITH_TIMEOUT(c->soDaNhan() >= 1200, theoTocDo(60000));
    QVERIFY2(c->soCatCamLang() <= 64, qPrintable(QString::number(c->soCatCamLang())));
    for (int h = 0; h < 30; ++h) QVERIFY(c->soKetNoiCua(QHostAddress(QString("127.0.3.%1").arg(h + 1))) <= 4);
    lut.reset();  // the flood gone, nothing is held
    QTRY_COMPARE_WITH_TIMEOUT(c->soKetNoi() + c->soChoNhan(), 0, theoTocDo(10000));
  }

  // A job the printer does not take is not ended cleanly: its sender, waiting for the end, gets
  // a reset, and the log names the sender; a job that prints is ended cleanly only once printed.
  void aJobNotPrintedIsResetAndLogged() {
    QTemporaryDir logs;
    const auto het = moNhatKy(logs.path());
    auto c = moi();
    QCOMPARE(awaitTask(c->batDau()), std::nullopt);
    hong_ = QStringLiteral("the printer is out of paper");
    NguoiGui bo(cong_, "\x1b@not printed\n", QHostAddress("127.0.6.1"));
    QTRY_VERIFY(bo.ketQua != NguoiGui::KetQua::dang);
    QCOMPARE(bo.ketQua, NguoiGui::KetQua::datLai);
    QCOMPARE(c->loi(), QString("Relay to the printer failed: the printer is out of paper"));
    // Another sender's job fails just after: it is named too.
    NguoiGui bo2(cong_, "\x1b@not printed either\n", QHostAddress("127.0.6.3"));
    QTRY_COMPARE(bo2.ketQua, NguoiGui::KetQua::datLai);
    const QString text = docNhatKy(logs.path());
    QVERIFY2(text.contains(QRegularExpression(" W in +relay: a job from 127\\.0\\.6\\.1 \\(14 B\\) was dropped: not printed "
                                              "\\(the printer is out of paper\\)\n")),
             qPrintable(text));
    QVERIFY2(text.contains(QRegularExpression(" W in +relay: a job from 127\\.0\\.6\\.3 \\(21 B\\) was dropped: not printed ")),
             qPrintable(text));
    // Printed: the end comes after the printer took it, not before.
    hong_.reset();
    giuIn_ = true;
    NguoiGui in(cong_, "\x1b@printed\n", QHostAddress("127.0.6.2"));
    QTRY_COMPARE(dangIn_, 1);
    QCOMPARE(in.ketQua, NguoiGui::KetQua::dang);
    QCOMPARE(c->soViecCho(), 1);
    giuIn_ = false;
    QTRY_VERIFY(in.ketQua != NguoiGui::KetQua::dang);
    QCOMPARE(in.ketQua, NguoiGui::KetQua::sach);
    QCOMPARE(in_, QList<QByteArray>{"\x1b@printed\n"});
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
    const auto het = moNhatKy(logs.path());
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
    const QString text = docNhatKy(logs.path());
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
    QTRY_VERIFY(c->soViecCho() == 0 && c->soChoNhan() == 0);  // no job on its way to the printer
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
    QTRY_VERIFY(printer.ranh());  // the print's connection closed: late repeats find it gone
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
