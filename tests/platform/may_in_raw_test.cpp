// A RAW job through the spooler reaches the printer byte for byte. Runs its own CUPS server
// in a temporary folder (own configuration, a port on 127.0.0.1) with a raw queue whose device
// is the fake printer; no system service is touched. Skips, saying why, where cupsd is missing.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "may_in_gia.h"
#include "platform/may_in_raw.h"
#include "print/may_in_windows.h"
#include "test_registry.h"

namespace {

// Port 0 makes the system pick an unused port. The listener closes when s goes out of scope, so
// the number is free again for cupsd to bind, or stays without a server in noServerMeansNoList.
quint16 congTrong() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  return s.serverPort();
}

// True only when the file opened and every byte was taken. The comparison uses the UTF-8 length,
// since write counts bytes and not QString characters.
bool ghi(const QString& path, const QString& text) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) == text.toUtf8().size();
}

}  // namespace

class MayInRawTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  // Declared after dir_ and so destroyed before it: the process is gone before its folder is
  // removed.
  QProcess cupsd_;
  quint16 port_ = 0;
  MayInGia printer_;
  QString lpadmin_;

  QString hostPort() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }

  // Waits (on the event loop) until cupsd accepts connections.
  bool choSan(int ms) {
    QElapsedTimer t;
    t.start();
    // Also ends as soon as cupsd exits, so that a refused configuration does not cost the whole
    // wait.
    while (t.elapsed() < ms && cupsd_.state() == QProcess::Running) {
      QTcpSocket s;
      s.connectToHost(QHostAddress::LocalHost, port_);
      if (s.waitForConnected(200)) return true;
      // A refused connection on loopback returns at once: the pause keeps the loop from spinning
      // and runs the events through which QProcess notices an exit.
      QTest::qWait(50);
    }
    return false;
  }

  // Runs lpadmin against the test's own server (-h), not the system's. why is written only on
  // failure, with what lpadmin printed to stderr.
  bool lpadmin(const QStringList& args, QString* why) {
    QProcess p;
    p.start(lpadmin_, QStringList{"-h", hostPort()} + args);
    if (!p.waitForFinished(15000) || p.exitCode() != 0) {
      *why = QString::fromLocal8Bit(p.readAllStandardError());
      return false;
    }
    return true;
  }

 private slots:
  void initTestCase() {
    // These folders are often not in an ordinary user's PATH. Given a list, findExecutable looks
    // only there, hence the second lookup of lpadmin through PATH.
    const QStringList sbin{"/usr/sbin", "/sbin", "/usr/local/sbin"};
    const QString cupsd = QStandardPaths::findExecutable("cupsd", sbin);
    lpadmin_ = QStandardPaths::findExecutable("lpadmin", sbin);
    if (lpadmin_.isEmpty()) lpadmin_ = QStandardPaths::findExecutable("lpadmin");
    if (cupsd.isEmpty() || lpadmin_.isEmpty()) QSKIP("cupsd or lpadmin is not installed (Debian packages cups, cups-client)");
    const QString d = dir_.path();
    // The backends run as an unprivileged user when cupsd runs as root: they must reach the spool.
    const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                      QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    QVERIFY(QFile::setPermissions(d, open));
    for (const char* sub : {"root", "spool", "tmp", "cache", "state", "log"}) {
      QVERIFY(QDir(d).mkpath(sub));
      // Set explicitly, because the mode mkpath gives depends on the process's umask.
      QVERIFY(QFile::setPermissions(d + "/" + sub, open));
    }
    port_ = congTrong();
    // Everything cupsd writes goes below the temporary folder; only its programs and data
    // (ServerBin, DataDir) are those of the installed package.
    QVERIFY(ghi(d + "/cups-files.conf", QStringLiteral("ServerRoot %1/root\nRequestRoot %1/spool\nTempDir %1/tmp\n"
                                                     "CacheDir %1/cache\nStateDir %1/state\nServerBin /usr/lib/cups\n"
                                                     "DataDir /usr/share/cups\nErrorLog %1/log/error_log\n"
                                                     "AccessLog %1/log/access_log\nPageLog %1/log/page_log\n"
                                                     "FileDevice No\nSandboxing Relaxed\n")
                                                .arg(d)));
    QVERIFY(ghi(d + "/cupsd.conf",
                QStringLiteral("Listen 127.0.0.1:%1\nLogLevel warn\nBrowsing Off\nDefaultAuthType None\nWebInterface No\n"
                               "<Location />\n  Order allow,deny\n  Allow 127.0.0.1\n</Location>\n"
                               "<Location /admin>\n  Order allow,deny\n  Allow 127.0.0.1\n</Location>\n"
                               "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                    .arg(port_)));
    cupsd_.setProcessChannelMode(QProcess::MergedChannels);
    // With -f cupsd stays in the foreground and remains this QProcess's child: choSan can watch
    // its state and cleanupTestCase can end it.
    cupsd_.start(cupsd, {"-f", "-c", d + "/cupsd.conf", "-s", d + "/cups-files.conf"});
    if (!cupsd_.waitForStarted(5000)) QSKIP(qPrintable("cupsd does not start: " + cupsd_.errorString()));
    if (!choSan(10000)) {
      QFile log(d + "/log/error_log");
      log.open(QIODevice::ReadOnly);
      // The last 600 characters of output and error log, where the reason for stopping is most
      // likely found.
      QSKIP(qPrintable("cupsd did not come up: " + QString::fromLocal8Bit(cupsd_.readAll() + log.readAll()).right(600)));
    }
    QVERIFY(printer_.batDau());
    QString why;
    // The fake printer must already listen, as its port is part of the device URI. After -p, -E
    // enables the queue and lets it accept jobs; the raw model leaves the bytes unfiltered, and
    // snmp=false stops the backend from sending SNMP queries to the fake printer.
    QVERIFY2(lpadmin({"-p", "vp_test", "-E", "-v", QStringLiteral("socket://127.0.0.1:%1/?snmp=false").arg(printer_.port()),
                      "-m", "raw"},
                     &why),
             qPrintable(why));
    may_in_raw::setMayChu(hostPort().toStdString());
  }
  void cleanupTestCase() {
    may_in_raw::setMayChu(std::string());
    // cupsd may never have started or may have exited already. Otherwise it gets 5 s to end by
    // itself before it is killed.
    if (cupsd_.state() != QProcess::NotRunning) {
      cupsd_.terminate();
      if (!cupsd_.waitForFinished(5000)) cupsd_.kill();
      cupsd_.waitForFinished(2000);
    }
  }

  void rawJobArrivesByteForByte() {
    QByteArray job("\x1b@", 2);
    for (int i = 0; i < 256; ++i) job.append(static_cast<char>(i));  // every byte value, NUL included
    job += "Pho bo tai\n\x1dV\x00";
    printer_.xoa();
    // The spaces around the name must not matter: the job still reaches vp_test. Success here
    // means that the spooler took the job; delivery comes later, hence the timed waits below.
    QCOMPARE(awaitTask(MayInWindows::inRaw("  vp_test ", job)), std::nullopt);
    // A connection must exist before last() may be called on the list; its bytes may still be
    // arriving, so the content is polled too.
    QTRY_VERIFY_WITH_TIMEOUT(!printer_.ketNoi().isEmpty(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(printer_.ketNoi().last().nhan, job, 10000);
  }

  void unknownPrinterIsNamed() {
    QCOMPARE(awaitTask(MayInWindows::inRaw("no_such_printer", "x")), QString("Windows printer \"no_such_printer\" not found"));
    // A name of spaces alone counts as no choice, not as an unknown printer.
    QCOMPARE(awaitTask(MayInWindows::inRaw("   ", "x")), QString("no Windows printer selected"));
  }

  void printerListHasTheQueue() {
    const auto list = awaitTask(MayInWindows::danhSach());
    QVERIFY(list.has_value());
    const auto it = std::find_if(list->cbegin(), list->cend(), [](const MayInWin& p) { return p.name == QLatin1String("vp_test"); });
    QVERIFY(it != list->cend());
    QCOMPARE(it->host, QString("127.0.0.1"));
    // Only the start is compared, as the URI given to lpadmin goes on with "/?snmp=false".
    QVERIFY(it->port.startsWith(QStringLiteral("socket://127.0.0.1:%1").arg(printer_.port())));
    QVERIFY(!it->offline);
  }

  void noServerMeansNoList() {
    // Points the module at a port without a server. The list is then nullopt rather than empty,
    // and a job for vp_test, a queue that exists on the real server, reports the service and not
    // the printer.
    may_in_raw::setMayChu(QStringLiteral("127.0.0.1:%1").arg(congTrong()).toStdString());
    QCOMPARE(awaitTask(MayInWindows::danhSach()), std::nullopt);
    QCOMPARE(awaitTask(MayInWindows::inRaw("vp_test", "x")), QString("Windows print service is not running"));
    may_in_raw::setMayChu(hostPort().toStdString());
  }
};
VP_TEST(MayInRawTest)

#include "may_in_raw_test.moc"
