// The terminal's own endpoints of the devserver, and the terminal numbers of the devices of a
// store (soMayCua): the signed-in link to the management web
// (POST "/web-sso", with an optional destination "den"), the log upload (POST "/pos-logs", a
// multipart form with the gzip package as "tep", answered with a support code), and a stand-in
// page for the management web under "/web/". Test control "/__dev/terminal": "sso_url" false
// answers the link without "url"; "logs_refused" true refuses the upload with 413.
#include <set>

#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include "dev_server.h"
#include "dev_tra_loi.h"

using namespace dev_tra_loi;

std::optional<DevServer::Reply> DevServer::apiTerminal(const QHttpServerRequest& req, const QString& path,
                                                       const std::string& method, const Json& body, const Json& who) {
  if (path == QLatin1String("/web-sso") && method == "POST") {
    if (!ssoCoUrl_) return Reply{200, bao(Json{{"expires_in", 60}})};
    const std::string den = body.is_object() && body.contains("den") && body["den"].is_string() ? body["den"].get<std::string>() : "";
    QUrl u = req.url();
    u.setPath(QStringLiteral("/web/") + (den.empty() ? QStringLiteral("home") : QString::fromStdString(den)));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("user"), QString::number(who.value("user_id", qint64(0))));
    u.setQuery(q);
    u.setFragment(QString());
    return Reply{200, bao(Json{{"url", u.toString(QUrl::FullyEncoded).toStdString()}, {"expires_in", 60}})};
  }
  if (path == QLatin1String("/pos-logs") && method == "POST") {
    if (logTuChoi_) return Reply{413, tuChoi("LOGS_TOO_LARGE", "The log package is too large.")};
    const QByteArray raw = req.body();
    if (!raw.contains("name=\"tep\"") || !raw.contains("\x1f\x8b")) return Reply{422, khongHopLe("tep")};
    ++soGoiLog_;
    return Reply{200, bao(Json{{"ma", "SUP-" + std::to_string(1000 + soGoiLog_)}, {"bytes", raw.size()}})};
  }
  return std::nullopt;
}

qint64 DevServer::soMayCua(qint64 franchiseId, const std::string& deviceKey, std::optional<qint64> muon,
                           const std::string& user) {
  if (!deviceKey.empty()) {
    const Json had = store_.query("SELECT pos_no FROM devices WHERE franchise_id = ? AND device_key = ?", {franchiseId, deviceKey});
    if (!had.empty()) return had[0]["pos_no"].get<qint64>();
  }
  std::set<qint64> held;
  for (const Json& r : store_.query("SELECT pos_no FROM devices WHERE franchise_id = ?", {franchiseId}))
    held.insert(r["pos_no"].get<qint64>());
  // The accounts' own numbers at this store stay theirs (the demo's pos1, pos2, pos3).
  std::set<qint64> reserved;
  for (const Json& a : store_.seed()["accounts"]) {
    if (a.value("username", std::string()) == user || !a.contains("pos_no") || !a["pos_no"].is_number_integer()) continue;
    for (const Json& f : a.value("stores", Json::array()))
      if (f.is_number_integer() && f.get<qint64>() == franchiseId) reserved.insert(a["pos_no"].get<qint64>());
  }
  qint64 n = 0;
  if (muon && *muon > 0 && !held.count(*muon)) {
    n = *muon;
  } else {
    n = 1;
    while (held.count(n) || reserved.count(n)) ++n;
  }
  const std::string key =
      deviceKey.empty() ? "unkeyed-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString() : deviceKey;
  store_.exec("INSERT INTO devices (franchise_id, device_key, pos_no, username) VALUES (?, ?, ?, ?)", {franchiseId, key, n, user});
  return n;
}

std::optional<DevServer::Reply> DevServer::controlTerminal(const QString& path, const Json& body) {
  if (path != QLatin1String("/__dev/terminal") || !body.is_object()) return std::nullopt;
  if (body.contains("sso_url")) ssoCoUrl_ = body["sso_url"].is_boolean() ? body["sso_url"].get<bool>() : true;
  if (body.contains("logs_refused")) logTuChoi_ = body["logs_refused"].is_boolean() && body["logs_refused"].get<bool>();
  return Reply{200, bao(Json{{"sso_url", ssoCoUrl_}, {"logs_refused", logTuChoi_}, {"logs", soGoiLog_}})};
}

DevServer::Reply DevServer::trangWeb(const QString& path) const {
  const QString den = path.mid(5).toHtmlEscaped();
  return {200,
          QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Vantiro management web</title></head>"
                         "<body style=\"font-family:sans-serif;margin:3em\"><h1>Vantiro management web</h1>"
                         "<p>Development stand-in: %1</p></body></html>")
              .arg(den)
              .toUtf8(),
          "text/html; charset=utf-8"};
}
