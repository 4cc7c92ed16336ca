#pragma once
// Starts the built devserver on a free port of 127.0.0.1 with its test controls, points
// Config at it as a custom server, and reads what it received.
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <nlohmann/json.hpp>

#include "await_task.h"
#include "api/config.h"
#include "base/pref_store.h"
#include "temp_app_data.h"

class DevServerFixture {
 public:
  using Json = nlohmann::ordered_json;

  // Returns false (and says why) when the server does not start.
  bool start() {
    const QString bin = qEnvironmentVariable("VP_BIN_DIR") + "/vantiro-devserver";
    proc_.setProgram(bin);
    proc_.setArguments({"--port", "0", "--data", data_.path(), "--test-control"});
    proc_.setProcessChannelMode(QProcess::SeparateChannels);
    proc_.start();
    if (!proc_.waitForStarted(5000)) {
      qWarning() << "cannot start" << bin;
      return false;
    }
    static const QRegularExpression re("listening on (http://127\\.0\\.0\\.1:(\\d+))");
    QByteArray out;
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
  ~DevServerFixture() {
    Config::setPrefs(nullptr);
    Config::reset();
    if (proc_.state() != QProcess::NotRunning) {
      proc_.kill();
      proc_.waitForFinished(3000);
    }
  }

  // The terminal's server address: this devserver as a custom server.
  void pointConfig() { awaitTask(Config::dat(url_, QString())); }
  const QString& url() const { return url_; }
  int port() const { return port_; }

  Json control(const QString& path, const Json& body = Json::object()) {
    QNetworkRequest req(QUrl(url_ + path));
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* r = nam_.post(req, QByteArray::fromStdString(body.dump()));
    QEventLoop loop;
    QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray b = r->readAll();
    r->deleteLater();
    return Json::parse(b.constData(), b.constData() + b.size(), nullptr, false);
  }
  void reset() { control("/__dev/reset"); }
  void fault(const Json& f) { control("/__dev/fault", f); }
  Json requests() { return control("/__dev/requests"); }
  // The last request the server received for a path (without query), or null.
  Json last(const std::string& path) {
    const Json all = requests();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if ((*it)["path"] == path) return *it;
    return nullptr;
  }

 private:
  TempAppData appData_;
  QTemporaryDir data_;
  QProcess proc_;
  QString url_;
  int port_ = 0;
  std::unique_ptr<PrefStore> prefs_;
  QNetworkAccessManager nam_;
};

#include "api/api_client.h"
#include "api/pos_api.h"

// A terminal's back-end client of the devserver. The test sets its token (none at first); it
// counts the session ends that a 401 asks for.
struct KhachThu {
  QString token;
  int locks = 0;
  ApiClient client;
  PosApi api;

  KhachThu() : client([this] { ++locks; }, [this] { return std::optional<QString>(token); }), api(client) {}
  // Signs in as a demo account and keeps its token; the sign-in reply.
  Json dangNhap(const char* user = "cashier") {
    const Json s = awaitTask(api.dangNhap(user, "demo1234", "demo"));
    token = QString::fromStdString(s["token"].get<std::string>());
    return s;
  }
};
