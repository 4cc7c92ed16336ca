// The devserver's kitchen reports of web orders: POST "/web-orders/{id}/kitchen" records whether
// the kitchen ticket of a web order printed ("ok"), failed ("loi", with the error) or was settled
// on the terminal ("tay"); GET on the same path answers the latest report, so a waiter's screen
// (or a test) can read it.
#include <QDateTime>

#include "dev_server.h"

namespace {

QByteArray phongBi(const Json& data) { return QByteArray::fromStdString(Json{{"success", true}, {"data", data}}.dump()); }

QByteArray tuChoi(const std::string& code, const std::string& message) {
  return QByteArray::fromStdString(Json{{"success", false}, {"error", code}, {"message", message}}.dump());
}

QByteArray khongHopLe(const std::string& field) {
  return QByteArray::fromStdString(Json{{"message", "Invalid."}, {"errors", {{field, {"invalid"}}}}}.dump());
}

// The order id of "/web-orders/{id}/kitchen", or none.
std::optional<qint64> maDon(const QString& path) {
  static const QString head = QStringLiteral("/web-orders/");
  static const QString tail = QStringLiteral("/kitchen");
  if (!path.startsWith(head) || !path.endsWith(tail)) return std::nullopt;
  const QString id = path.mid(head.size(), path.size() - head.size() - tail.size());
  if (id.isEmpty() || id.size() > 18) return std::nullopt;
  for (QChar c : id)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
  return id.toLongLong();
}

}  // namespace

std::optional<DevServer::Reply> DevServer::apiKitchen(const QHttpServerRequest&, const QString& path,
                                                      const std::string& method, const Json& body, const Json& who) {
  if (!path.startsWith(QLatin1String("/web-orders/")) || !path.endsWith(QLatin1String("/kitchen"))) return std::nullopt;
  const std::optional<qint64> id = maDon(path);
  if (!id || *id < 1) return Reply{404, tuChoi("WEB_ORDER_NOT_FOUND", "No such web order.")};
  store_.exec(
      "CREATE TABLE IF NOT EXISTS web_order_kitchen (id INTEGER PRIMARY KEY AUTOINCREMENT, order_id INTEGER NOT NULL,"
      " tt TEXT NOT NULL, loi TEXT, user_id INTEGER, received_at INTEGER NOT NULL)");
  if (method == "GET") {
    const Json r = store_.query("SELECT order_id, tt, loi, received_at FROM web_order_kitchen WHERE order_id = ?"
                                " ORDER BY id DESC LIMIT 1",
                                {*id});
    if (r.empty()) return Reply{404, tuChoi("NOT_FOUND", "No kitchen report for this web order.")};
    return Reply{200, phongBi({{"id", r[0]["order_id"]}, {"tt", r[0]["tt"]}, {"loi", r[0]["loi"]}, {"at", r[0]["received_at"]}})};
  }
  if (method != "POST") return Reply{405, tuChoi("METHOD_NOT_ALLOWED", "Use POST.")};
  if (!body.is_object()) return Reply{422, khongHopLe("tt")};
  const std::string tt = body.contains("tt") && body["tt"].is_string() ? body["tt"].get<std::string>() : std::string();
  if (tt != "ok" && tt != "loi" && tt != "tay") return Reply{422, khongHopLe("tt")};
  Json loi;
  if (body.contains("loi") && !body["loi"].is_null()) {
    if (!body["loi"].is_string() || body["loi"].get<std::string>().size() > 2000) return Reply{422, khongHopLe("loi")};
    loi = body["loi"];
  }
  store_.exec("INSERT INTO web_order_kitchen (order_id, tt, loi, user_id, received_at) VALUES (?, ?, ?, ?, ?)",
              {*id, tt, loi, who.value("user_id", Json()), QDateTime::currentMSecsSinceEpoch()});
  return Reply{200, phongBi(nullptr)};
}
