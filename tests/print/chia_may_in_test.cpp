// Printer sharing on 127.0.0.1: jobs relayed at their close, the size limit in one chunk and in
// many, empty connections, failures and their clearing, stop and start, refused senders, a bill
// printer that is the relay itself, and a taken port.
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "db/app_db.h"
#include "print/chia_may_in.h"
#include "print/printer_config.h"
#include "test_registry.h"

namespace {

quint16 congTrong() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  const quint16 p = s.serverPort();
  s.close();
  return p;
}

// Connects, sends the bytes in n chunks (each written out before the next) and, unless giu,
// closes. The socket is returned open when giu.
QTcpSocket* gui(quint16 port, const QByteArray& bytes, int n = 1, bool giu = false) {
  auto* s = new QTcpSocket();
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

}  // namespace

class ChiaMayInTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  std::shared_ptr<AppDb> db_;
  QList<QByteArray> in_;
  std::optional<QString> hong_;
  bool noiBo_ = true;
  quint16 cong_ = 0;

  std::unique_ptr<ChiaMayIn> moi() {
    ChiaMayIn::PhuThuoc p;
    p.db = [this] { return db_; };
    p.sendBill = [this](Json, QByteArray bytes) -> QCoro::Task<std::optional<QString>> {
      if (hong_) co_return hong_;
      in_ << bytes;
      co_return std::nullopt;
    };
    p.diaChiNghe = QHostAddress::LocalHost;
    p.cong = cong_;
    p.laNoiBo = [this](const QHostAddress&) { return noiBo_; };
    p.diaChiLan = [] { return std::optional<QString>("192.168.1.20"); };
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
