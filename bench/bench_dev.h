#pragma once
// The benchmarks' devserver: started as a child process on a free loopback port, with a cashier
// of the demo store signed in against it.
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <cstdio>

#include "api/api_client.h"
#include "api/config.h"
#include "api/pos_api.h"
#include "await_task.h"
#include "base/pref_store.h"
#include "services/session.h"

class BenchDev {
 public:
  ~BenchDev() {
    server_.kill();
    server_.waitForFinished(5000);
  }
  // Starts `bin` with its data under dataDir and the extra arguments; false (and a line on
  // stderr) when it does not say its address within waitMs.
  bool start(const QString& bin, const QString& dataDir, const QStringList& extra = {}, int waitMs = 60'000) {
    QElapsedTimer t;
    t.start();
    server_.setProgram(bin);
    server_.setArguments(QStringList{"--port", "0", "--data", dataDir} + extra);
    server_.start();
    if (!server_.waitForStarted(5000)) {
      std::fprintf(stderr, "cannot start %s\n", qPrintable(bin));
      return false;
    }
    static const QRegularExpression re("listening on (http://127\\.0\\.0\\.1:\\d+)");
    QByteArray said;
    while (!re.match(QString::fromUtf8(said)).hasMatch() && server_.state() == QProcess::Running &&
           t.elapsed() < waitMs) {
      server_.waitForReadyRead(200);
      said += server_.readAllStandardOutput();
    }
    const auto m = re.match(QString::fromUtf8(said));
    if (!m.hasMatch()) {
      std::fprintf(stderr, "the devserver did not start: %s %s\n", said.constData(),
                   server_.readAllStandardError().constData());
      return false;
    }
    url_ = m.captured(1);
    return true;
  }
  const QString& url() const { return url_; }

 private:
  QProcess server_;
  QString url_;
};

// The demo cashier signed in: preferences under dir, the address in Config, the session saved
// without a store id (so that steps needing pictures do nothing).
struct BenchKhach {
  PrefStore prefs;
  QString token;
  ApiClient client;
  PosApi api;
  Session session;
  qint64 location = 0;

  BenchKhach(const QString& dir, const QString& url)
      : prefs(dir + "/prefs.json"),
        client([] {}, [this] { return std::optional<QString>(token); }),
        api(client),
        session(prefs) {
    Config::setPrefs(&prefs);
    awaitTask(Config::dat(url, QString()));
    const Json signIn = awaitTask(api.dangNhap("cashier", "demo1234", "demo"));
    token = QString::fromStdString(signIn["token"].get<std::string>());
    location = signIn["device"]["location_id"].get<qint64>();
    awaitTask(session.save(signIn["device"]["business_id"].get<qint64>(), std::nullopt, location, 1,
                           QString("Bench"), token, 1));
  }
};
