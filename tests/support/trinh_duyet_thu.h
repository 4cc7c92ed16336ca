#pragma once
// Headless chromium driven over the DevTools protocol through --remote-debugging-pipe (JSON
// messages ended by NUL: the browser reads fd 3 and writes fd 4), with a throw-away profile.
// Calls wait on a local event loop with a time limit; nothing sleeps.
//
// Pages get a virtual clock (Date.now, setTimeout, setInterval) installed before their script
// runs: window.__tick(ms) runs what falls due, window.__cho() counts the one-shot timers waiting
// (window.__cho(ms) those set for ms).
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <optional>

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include "base/doc_json.h"
#include "theo_toc_do.h"

class TrinhDuyetThu {
 public:
  // The browser's program: $VP_CHROMIUM, else chromium on the PATH; empty when there is none.
  static QString chuongTrinh() {
    const QString env = qEnvironmentVariable("VP_CHROMIUM");
    if (!env.isEmpty()) return QFile::exists(env) ? env : QString();
    for (const char* name : {"chromium", "chromium-browser"}) {
      const QString p = QStandardPaths::findExecutable(QString::fromLatin1(name));
      if (!p.isEmpty()) return p;
    }
    return {};
  }

  ~TrinhDuyetThu() { dung(); }

  // Further arguments for the browser, set before batDau (a host resolver rule, say).
  QStringList themThamSo;

  // Starts the browser; the reason on failure.
  std::optional<QString> batDau() {
    const QString prog = chuongTrinh();
    if (prog.isEmpty()) return QStringLiteral("chromium not found");
    int vao[2], ra[2];
    if (::pipe2(vao, O_CLOEXEC) != 0 || ::pipe2(ra, O_CLOEXEC) != 0) return QStringLiteral("pipe failed");
    // Numbers of 10 and up, so that dup2 onto 3 and 4 in the child always copies (and so clears
    // close-on-exec).
    const int docCon = ::fcntl(vao[0], F_DUPFD_CLOEXEC, 10), ghiCon = ::fcntl(ra[1], F_DUPFD_CLOEXEC, 10);
    ::close(vao[0]);
    ::close(ra[1]);
    ghi_ = vao[1];
    doc_ = ra[0];
    ::fcntl(doc_, F_SETFL, ::fcntl(doc_, F_GETFL) | O_NONBLOCK);
    proc_.setProgram(prog);
    proc_.setArguments({"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--no-default-browser-check",
                        "--disable-extensions", "--disable-background-networking", "--disable-sync",
                        "--disable-component-update", "--hide-scrollbars", "--mute-audio", "--remote-debugging-pipe",
                        "--user-data-dir=" + profile_.path()});
    proc_.setArguments(proc_.arguments() + themThamSo + QStringList{"about:blank"});
    proc_.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    proc_.setStandardErrorFile(QProcess::nullDevice());
    proc_.setChildProcessModifier([docCon, ghiCon] {
      ::dup2(docCon, 3);
      ::dup2(ghiCon, 4);
    });
    proc_.start();
    const bool ok = proc_.waitForStarted(10'000);
    ::close(docCon);
    ::close(ghiCon);
    if (!ok) return QStringLiteral("chromium did not start: ") + proc_.errorString();
    notifier_ = new QSocketNotifier(doc_, QSocketNotifier::Read);
    QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, [this] { nhan(); });
    const Json r = goi("Target.getTargets", Json::object(), {}, 30'000);
    if (!r.contains("targetInfos")) return QStringLiteral("no answer from chromium: ") + QString::fromStdString(r.dump());
    return std::nullopt;
  }

  void dung() {
    if (notifier_) {
      delete notifier_;
      notifier_ = nullptr;
    }
    if (proc_.state() != QProcess::NotRunning) {
      if (ghi_ >= 0) guiTin(Json{{"id", ++id_}, {"method", "Browser.close"}});
      if (!proc_.waitForFinished(5'000)) {
        proc_.kill();
        proc_.waitForFinished(5'000);
      }
    }
    if (ghi_ >= 0) ::close(ghi_);
    if (doc_ >= 0) ::close(doc_);
    ghi_ = doc_ = -1;
  }

  // A command; its "result", or {"error": ...} (also on time-out: {"error": "timeout"}).
  Json goi(const char* method, Json params = Json::object(), const QString& session = {}, int ms = 10'000) {
    const qint64 id = ++id_;
    Json m{{"id", id}, {"method", method}, {"params", std::move(params)}};
    if (!session.isEmpty()) m["sessionId"] = session.toStdString();
    guiTin(m);
    QElapsedTimer t;
    t.start();
    while (!ketQua_.contains(id)) {
      if (t.elapsed() > ms || proc_.state() == QProcess::NotRunning) return Json{{"error", "timeout"}};
      choChut(20);
    }
    Json r = ketQua_.take(id);
    if (r.contains("error")) return Json{{"error", r["error"]}};
    return r.contains("result") ? r["result"] : Json::object();
  }

  // Runs the event loop up to ms (returns early when a message arrives).
  void choChut(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    QObject::connect(notifier_, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    loop.exec();
  }

 private:
  void guiTin(const Json& m) {
    QByteArray b = QByteArray::fromStdString(m.dump());
    b.append('\0');
    qsizetype off = 0;
    while (off < b.size()) {
      const ssize_t n = ::write(ghi_, b.constData() + off, size_t(b.size() - off));
      if (n <= 0) return;
      off += n;
    }
  }
  void nhan() {
    char buf[65536];
    for (;;) {
      const ssize_t n = ::read(doc_, buf, sizeof buf);
      if (n <= 0) break;
      dem_.append(buf, n);
    }
    for (qsizetype end; (end = dem_.indexOf('\0')) >= 0;) {
      const QByteArray one = dem_.left(end);
      dem_.remove(0, end + 1);
      const std::optional<Json> j = doc_json::phanTich(QByteArrayView(one));
      if (j && j->contains("id")) ketQua_.insert((*j)["id"].get<qint64>(), *j);
    }
  }

  QTemporaryDir profile_;
  QProcess proc_;
  QSocketNotifier* notifier_ = nullptr;
  int ghi_ = -1, doc_ = -1;
  qint64 id_ = 0;
  QByteArray dem_;
  QHash<qint64, Json> ketQua_;
};

// One page (tab) of the browser with the virtual clock.
class TrangThu {
 public:
  TrangThu(TrinhDuyetThu& b, int width, int height, bool mobile) : b_(b) {
    const Json t = b_.goi("Target.createTarget", Json{{"url", "about:blank"}});
    targetId_ = QString::fromStdString(t.value("targetId", ""));
    const Json a = b_.goi("Target.attachToTarget", Json{{"targetId", targetId_.toStdString()}, {"flatten", true}});
    session_ = QString::fromStdString(a.value("sessionId", ""));
    goi("Page.enable");
    goi("Runtime.enable");
    goi("Emulation.setDeviceMetricsOverride",
        Json{{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", mobile}});
    goi("Page.addScriptToEvaluateOnNewDocument", Json{{"source", kDongHoAo}});
  }
  ~TrangThu() {
    if (!targetId_.isEmpty()) b_.goi("Target.closeTarget", Json{{"targetId", targetId_.toStdString()}});
  }
  bool ok() const { return !session_.isEmpty(); }

  Json goi(const char* method, Json params = Json::object()) { return b_.goi(method, std::move(params), session_); }

  void mo(const QString& url) {
    goi("Page.navigate", Json{{"url", url.toStdString()}});
    choDen("document.readyState === 'complete' && !!document.getElementById('v-login')");
  }
  void taiLai() {
    goi("Page.reload", Json{{"ignoreCache", true}});
    b_.choChut(50);
    choDen("document.readyState === 'complete' && !!document.getElementById('v-login')");
  }

  // The value of a script (promises awaited); {"loi": text} when it throws.
  Json js(const QString& expr) {
    const Json r = goi("Runtime.evaluate",
                       Json{{"expression", expr.toStdString()}, {"awaitPromise", true}, {"returnByValue", true}});
    if (r.contains("exceptionDetails")) return Json{{"loi", r["exceptionDetails"].dump()}};
    if (r.contains("error")) return Json{{"loi", r["error"].dump()}};
    return r.contains("result") && r["result"].contains("value") ? r["result"]["value"] : Json();
  }
  QString chu(const QString& expr) {
    const Json v = js(expr);
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump());
  }
  // Polls the condition every few milliseconds, up to ms: by default a bound only a page that
  // never gets there reaches, also on a loaded machine and in a slower build.
  bool choDen(const QString& expr, int ms = theoTocDo(20'000)) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      if (js(expr) == Json(true)) return true;
      b_.choChut(10);
    }
    return false;
  }
  void bam(const QString& selector) { js(QStringLiteral("document.querySelector(%1).click()").arg(trich(selector))); }
  void go(const QString& selector, const QString& text) {
    js(QStringLiteral("(function(e){e.value=%2;e.dispatchEvent(new Event('input',{bubbles:true}));"
                      "e.dispatchEvent(new Event('change',{bubbles:true}));})(document.querySelector(%1))")
           .arg(trich(selector), trich(text)));
  }
  void tick(int ms) { js(QStringLiteral("window.__tick(%1)").arg(ms)); }
  // Saves a PNG of the viewport into $VP_SHOT_DIR, when set.
  void chup(const QString& name) {
    const QString dir = qEnvironmentVariable("VP_SHOT_DIR");
    if (dir.isEmpty()) return;
    const Json r = goi("Page.captureScreenshot", Json{{"format", "png"}});
    if (!r.contains("data")) return;
    QFile f(dir + '/' + name + ".png");
    if (f.open(QIODevice::WriteOnly))
      f.write(QByteArray::fromBase64(QByteArray::fromStdString(r["data"].get<std::string>())));
  }
  static QString trich(const QString& t) {
    return QString::fromStdString(Json(t.toStdString()).dump());
  }

 private:
  static constexpr const char* kDongHoAo = R"JS((function(){
var now=Date.now(),q=[],seq=0,realNow=Date.now;
Date.now=function(){return now;};
window.setTimeout=function(f,ms){var o={id:++seq,t:now+(+ms||0),f:f,ms:+ms||0};q.push(o);return o.id;};
window.setInterval=function(f,ms){var o={id:++seq,t:now+(+ms||0),f:f,every:Math.max(1,+ms||0)};q.push(o);return o.id;};
window.clearTimeout=window.clearInterval=function(i){q=q.filter(function(o){return o.id!==i;});};
window.__tick=function(ms){var end=now+ms;for(;;){q.sort(function(a,b){return a.t-b.t||a.id-b.id;});var o=q[0];if(!o||o.t>end)break;now=o.t;if(o.every)o.t+=o.every;else q.shift();try{o.f();}catch(e){}}now=end;};
window.__cho=function(ms){return q.filter(function(o){return !o.every&&(ms===undefined||o.ms===ms);}).length;};
})();)JS";

  TrinhDuyetThu& b_;
  QString targetId_;
  QString session_;
};
