/*
 * Runs the devserver as a child process and drives it over HTTP. A successful start sets url_,
 * from which control builds its addresses, so start comes first. The request queries filter the
 * list that control returns, and the fault helpers only build the object that describes a failure.
 * A control call blocks its caller but runs an event loop until the reply has finished.
 */
#include "dev_server_fixture.h"

#include <QDebug>
#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>

#include "api/config.h"
#include "await_task.h"

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

bool DevServerFixture::start() {
  const QString bin = qEnvironmentVariable("VP_BIN_DIR") + "/vantiro-devserver";
  proc_.setProgram(bin);
  // With port 0 the system picks a free port, so the real one is known only from the line the
  // server prints.
  proc_.setArguments({"--port", "0", "--data", data_.path(), "--test-control"});
  proc_.setProcessChannelMode(QProcess::SeparateChannels);
#ifdef Q_OS_LINUX
  // The server goes with the test binary, also when that one aborts or is killed (the destructor
  // below never runs then).
  const pid_t binary = getpid();
  proc_.setChildProcessModifier([binary] {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != binary) _exit(1);  // the binary went before the line above
  });
#endif
  proc_.start();
  if (!proc_.waitForStarted(5000)) {
    qWarning() << "cannot start" << bin;
    return false;
  }
  static const QRegularExpression re("listening on (http://127\\.0\\.0\\.1:(\\d+))");
  QByteArray out;
  // Output can arrive in pieces, so it is gathered and matched as a whole. Each round waits at
  // most 100 ms: 100 rounds give the server about 10 seconds.
  for (int i = 0; i < 100 && !re.match(QString::fromUtf8(out)).hasMatch(); ++i) {
    proc_.waitForReadyRead(100);
    out += proc_.readAllStandardOutput();
  }
  const auto m = re.match(QString::fromUtf8(out));
  if (!m.hasMatch()) {
    qWarning() << "devserver printed" << out << proc_.readAllStandardError();
    return false;
  }
  url_ = m.captured(1);
  port_ = m.captured(2).toInt();
  prefs_ = std::make_unique<PrefStore>(appData_.support() + "/prefs.json");
  Config::setPrefs(prefs_.get());
  pointConfig();
  return true;
}

DevServerFixture::~DevServerFixture() {
  // Config holds a bare pointer to prefs_, which is destroyed after this body, so it is taken back
  // first.
  Config::setPrefs(nullptr);
  Config::reset();
  // Ends the server while data_, its directory, still exists.
  if (proc_.state() != QProcess::NotRunning) {
    proc_.kill();
    proc_.waitForFinished(3000);
  }
}

void DevServerFixture::pointConfig() { awaitTask(Config::dat(url_, QString())); }

DevServerFixture::Json DevServerFixture::control(const QString& path, const Json& body) {
  QNetworkRequest req(QUrl(url_ + path));
  req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  QNetworkReply* r = nam_.post(req, QByteArray::fromStdString(body.dump()));
  QEventLoop loop;
  QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  const QByteArray b = r->readAll();
  r->deleteLater();
  // The last argument turns exceptions off, so an empty or malformed reply gives a discarded
  // value.
  return Json::parse(b.constData(), b.constData() + b.size(), nullptr, false);
}

DevServerFixture::Json DevServerFixture::last(const std::string& path) {
  const Json all = requests();
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if ((*it)["path"] == path) return *it;
  return nullptr;
}

QList<DevServerFixture::Json> DevServerFixture::requestsTo(const std::string& path, const char* method) {
  QList<Json> out;
  for (const Json& r : requests())
    if (r["path"] == path && (!method || r["method"] == method)) out.append(r);
  return out;
}

QList<DevServerFixture::Json> DevServerFixture::postedTo(const std::string& path) {
  QList<Json> out;
  for (const Json& r : requestsTo(path, "POST")) out.append(r["body"]);
  return out;
}

// rec is a copy, so the store set here replaces one already in it and leaves the caller's object
// alone. A reply without the id throws.
qint64 DevServerFixture::donWeb(Json rec, qint64 locationId) {
  rec["location_id"] = locationId;
  return control("/__dev/web-order", rec)["data"]["id"].get<qint64>();
}

DevServerFixture::Json DevServerFixture::donWebTrenMay(qint64 id) {
  // The reply is kept in a local because the loop runs over a reference into it.
  const Json all = control("/__dev/web-orders");
  for (const Json& o : all["data"])
    if (o["id"].get<qint64>() == id) return o;
  return {};
}

// For example, status 500 with times 2 posts mode "reply", "status": 500 and "times": 2 along with
// the path and body.
void DevServerFixture::reply(const std::string& path, int status, const Json& body, int times) {
  fault({{"path", path}, {"mode", "reply"}, {"status", status}, {"body", body}, {"times", times}});
}

void DevServerFixture::hang(const std::string& path, int times) {
  fault({{"path", path}, {"mode", "hang"}, {"times", times}});
}

void DevServerFixture::drop(const std::string& path, int times) {
  fault({{"path", path}, {"mode", "drop"}, {"times", times}});
}

void DevServerFixture::slow(const std::string& path, int delayMs, int times) {
  fault({{"path", path}, {"mode", "slow"}, {"delay_ms", delayMs}, {"times", times}});
}

void DevServerFixture::cut(const std::string& path, qint64 bytes, int times) {
  fault({{"path", path}, {"mode", "cut"}, {"bytes", bytes}, {"times", times}});
}

KhachThu::Json KhachThu::dangNhap(const char* user, std::optional<qint64> cuaHang) {
  const Json s = awaitTask(api.dangNhap(user, "demo1234", "demo", cuaHang));
  // The client's token callback returns this field, so the assignment is what signs it in.
  token = QString::fromStdString(s["token"].get<std::string>());
  return s;
}
