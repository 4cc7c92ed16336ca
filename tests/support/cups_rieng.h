/*
 * Writes a cupsd configuration, runs cupsd on it as a child process and adds print queues through
 * lpadmin. batDau goes first, since it picks the port and finds the lpadmin path that hostPort and
 * hangRaw use. Both batDau and hangRaw report failure as text, an empty string meaning success.
 * The destructor stops the server before the members go, so the temporary folder is removed last.
 */
#pragma once
// A CUPS server of a test's own: configuration, spool and logs in a temporary folder, listening
// on a free port of 127.0.0.1, No system
// service is touched. batDau() says why when cupsd is missing or does not come up.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

class CupsRieng {
 public:
  ~CupsRieng() { dung(); }

  // Gives port 0 until batDau has picked one.
  QString hostPort() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }
  QString thuMuc() const { return dir_.path(); }

  // Starts cupsd; an empty text when it is up, else why not.
  QString batDau() {
    const QStringList sbin{"/usr/sbin", "/sbin", "/usr/local/sbin"};
    const QString cupsd = QStandardPaths::findExecutable("cupsd", sbin);
    // findExecutable given a list of folders searches only those, so PATH needs the second lookup.
    lpadmin_ = QStandardPaths::findExecutable("lpadmin", sbin);
    if (lpadmin_.isEmpty()) lpadmin_ = QStandardPaths::findExecutable("lpadmin");
    if (cupsd.isEmpty() || lpadmin_.isEmpty()) return "cupsd or lpadmin is not installed (Debian packages cups, cups-client)";
    const QString d = dir_.path();
    const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                      QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                      QFileDevice::WriteOther | QFileDevice::ExeOther;
    // QTemporaryDir makes its folder for the owner alone; opening it and its subfolders lets
    // processes under another account work in them.
    QFile::setPermissions(d, open);
    for (const char* sub : {"root", "spool", "tmp", "cache", "state", "log"}) {
      QDir(d).mkpath(sub);
      QFile::setPermissions(d + "/" + sub, open);
    }
    {
      // Port 0 makes the system choose a free port; the end of this block closes the probe, so
      // that cupsd can bind the same number.
      QTcpServer s;
      s.listen(QHostAddress::LocalHost, 0);
      port_ = s.serverPort();
    }
    if (!ghi(d + "/cups-files.conf", QStringLiteral("ServerRoot %1/root\nRequestRoot %1/spool\nTempDir %1/tmp\n"
                                                   "CacheDir %1/cache\nStateDir %1/state\nServerBin /usr/lib/cups\n"
                                                   "DataDir /usr/share/cups\nErrorLog %1/log/error_log\n"
                                                   "AccessLog %1/log/access_log\nPageLog %1/log/page_log\n"
                                                   "FileDevice No\nSandboxing Relaxed\n")
                                          .arg(d)) ||
        !ghi(d + "/cupsd.conf",
             QStringLiteral("Listen 127.0.0.1:%1\nLogLevel warn\nBrowsing Off\nDefaultAuthType None\nWebInterface No\n"
                            "<Location />\n  Order allow,deny\n  Allow 127.0.0.1\n</Location>\n"
                            "<Location /admin>\n  Order allow,deny\n  Allow 127.0.0.1\n</Location>\n"
                            "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                 .arg(port_)))
      return "cannot write the CUPS configuration";
    cupsd_.setProcessChannelMode(QProcess::MergedChannels);
    // With -f cupsd stays in the foreground, so the state and the signals of cupsd_ concern the
    // server itself.
    cupsd_.start(cupsd, {"-f", "-c", d + "/cupsd.conf", "-s", d + "/cups-files.conf"});
    if (!cupsd_.waitForStarted(5000)) return "cupsd does not start: " + cupsd_.errorString();
    QElapsedTimer t;
    t.start();
    // A started process may not be listening yet, so connect until it answers; the loop ends early
    // when cupsd exits.
    while (t.elapsed() < 10000 && cupsd_.state() == QProcess::Running) {
      QTcpSocket s;
      s.connectToHost(QHostAddress::LocalHost, port_);
      if (s.waitForConnected(200)) return {};
      QTest::qWait(50);
    }
    QFile log(d + "/log/error_log");
    log.open(QIODevice::ReadOnly);
    // The log comes last, so its end survives the cut to 600 characters.
    return "cupsd did not come up: " + QString::fromLocal8Bit(cupsd_.readAll() + log.readAll()).right(600);
  }

  // Adds a raw queue (jobs pass untouched) whose device is a TCP printer on 127.0.0.1:port;
  // "" or the error.
  QString hangRaw(const QString& name, quint16 port) {
    QProcess p;
    // After -p, -E enables the queue and makes it accept jobs.
    p.start(lpadmin_, {"-h", hostPort(), "-p", name, "-E", "-v", QStringLiteral("socket://127.0.0.1:%1/?snmp=false").arg(port),
                       "-m", "raw"});
    if (!p.waitForFinished(15000) || p.exitCode() != 0) return QString::fromLocal8Bit(p.readAllStandardError());
    return {};
  }

  // Does nothing when cupsd is not running, so a call before the destructor's is harmless.
  void dung() {
    if (cupsd_.state() != QProcess::NotRunning) {
      cupsd_.terminate();
      if (!cupsd_.waitForFinished(5000)) cupsd_.kill();
      cupsd_.waitForFinished(2000);
    }
  }

 private:
  static bool ghi(const QString& path, const QString& text) {
    // Compares bytes, not characters: "é" is one character but two bytes in UTF-8.
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) == text.toUtf8().size();
  }
  QTemporaryDir dir_;
  QProcess cupsd_;
  quint16 port_ = 0;
  QString lpadmin_;
};
