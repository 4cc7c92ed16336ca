// The devserver's remote orders and change signals:
// - GET "/web-orders" (location_id): the pending requests and orders of a location, in the order
//   they came; meta "pending", "server_time" and the three signal paths "sig" (orders), "sig_m"
//   (catalog) and "sig_mc" (store settings), each "/signals/<name>-<location>.txt".
// - POST "/web-orders/{id}/accept" ("ma_don", "user_id", "req_id") and ".../reject" ("reason",
//   "user_id", "req_id"): a pending one becomes accepted or rejected; a repeat of that take with
//   the same "req_id" answers its first result; any other is refused with 409 WEB_ORDER_TAKEN
//   (404 when there is no such id), so a second take of one id fails.
// - The signal files change with every new request or order (orders), every price change
//   (catalog) and every store-setting change (settings).
// Test controls: "/__dev/web-order" {"location_id", the record's fields} queues one request or
// order of any kind and answers its id; "/__dev/web-orders" answers every record with its status,
// "ma_don" and "reason"; "/__dev/price" {"variation_id", "price"} changes a price as the
// management web would. A failing poll is the generic fault on "/api/v1/web-orders".
#include <QDateTime>
#include <QUrlQuery>

#include "dev_server.h"

namespace {

QByteArray boc(const Json& data, const Json& meta = nullptr) {
  Json o{{"success", true}, {"data", data}};
  if (!meta.is_null()) o["meta"] = meta;
  return QByteArray::fromStdString(o.dump());
}

QByteArray tuChoiWeb(const std::string& code, const std::string& message) {
  return QByteArray::fromStdString(Json{{"success", false}, {"error", code}, {"message", message}}.dump());
}

std::string tinHieu(const char* loai, qint64 loc) { return std::string(loai) + "-" + std::to_string(loc) + ".txt"; }

}  // namespace

void DevServer::moDonWeb() {
  moBep(false);
  store_.exec("CREATE TABLE IF NOT EXISTS web_order_take (id INTEGER PRIMARY KEY, ma_don TEXT, reason TEXT, user_id INTEGER,"
              " req_id TEXT)");
  // A data folder of an earlier build holds the table without the take's id.
  bool coId = false;
  for (const Json& c : store_.query("PRAGMA table_info(web_order_take)")) coId = coId || c["name"] == "req_id";
  if (!coId) store_.exec("ALTER TABLE web_order_take ADD COLUMN req_id TEXT");
}

void DevServer::doiTinHieu(const char* loai, std::optional<qint64> loc) {
  std::vector<qint64> ds;
  if (loc) ds.push_back(*loc);
  else
    for (const Json& s : store_.query("SELECT location_id FROM stores")) ds.push_back(s["location_id"].get<qint64>());
  const std::string t = std::to_string(QDateTime::currentMSecsSinceEpoch()) + "-" + std::to_string(++lanTinHieu_);
  for (qint64 l : ds) store_.exec("INSERT OR REPLACE INTO signals (name, text) VALUES (?, ?)", {tinHieu(loai, l), t});
}

std::optional<DevServer::Reply> DevServer::apiWebOrders(const QHttpServerRequest& req, const QString& path,
                                                        const std::string& method, const Json& body, const Json& who) {
  if (path == QLatin1String("/web-orders") && method == "GET") {
    moDonWeb();
    bool ok = false;
    const qint64 loc = QUrlQuery(req.url()).queryItemValue(QStringLiteral("location_id")).toLongLong(&ok);
    if (!ok)
      return Reply{422, QByteArray::fromStdString(Json{{"message", "Invalid."}, {"errors", {{"location_id", {"invalid"}}}}}.dump())};
    Json ds = Json::array();
    for (const Json& r : store_.query("SELECT id, json FROM web_orders WHERE location_id = ? AND status = 'pending' ORDER BY id", {loc})) {
      Json o = Json::parse(r["json"].get<std::string>(), nullptr, false);
      if (!o.is_object()) o = Json::object();
      o.erase("location_id");
      o["id"] = r["id"];
      o["status"] = "pending";
      ds.push_back(o);
    }
    const Json meta{{"pending", qint64(ds.size())},
                    {"server_time", QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss").toStdString()},
                    {"sig", "/signals/" + tinHieu("orders", loc)},
                    {"sig_m", "/signals/" + tinHieu("menu", loc)},
                    {"sig_mc", "/signals/" + tinHieu("config", loc)}};
    return Reply{200, boc(ds, meta)};
  }
  static const QString head = QStringLiteral("/web-orders/");
  if (!path.startsWith(head) || method != "POST") return std::nullopt;
  const QStringList seg = path.mid(head.size()).split(QLatin1Char('/'));
  if (seg.size() != 2 || (seg[1] != QLatin1String("accept") && seg[1] != QLatin1String("reject"))) return std::nullopt;
  moDonWeb();
  bool ok = false;
  const qint64 id = seg[0].toLongLong(&ok);
  const Json r = ok ? store_.query("SELECT status FROM web_orders WHERE id = ?", {id}) : Json::array();
  if (r.empty()) return Reply{404, tuChoiWeb("WEB_ORDER_NOT_FOUND", "No such web order.")};
  const bool nhan = seg[1] == QLatin1String("accept");
  const Json b = body.is_object() ? body : Json::object();
  const Json reqId = b.contains("req_id") && b["req_id"].is_string() && !b["req_id"].get_ref<const std::string&>().empty()
                         ? b["req_id"]
                         : Json();
  if (r[0]["status"] != "pending") {
    // The same take again (its answer was lost): its first result.
    const Json t = store_.query("SELECT req_id FROM web_order_take WHERE id = ?", {id});
    if (!reqId.is_null() && !t.empty() && t[0]["req_id"] == reqId && r[0]["status"] == (nhan ? "accepted" : "rejected"))
      return Reply{200, boc({{"id", id}, {"status", r[0]["status"]}})};
    return Reply{409, tuChoiWeb("WEB_ORDER_TAKEN", "This order was already handled.")};
  }
  const Json ma = b.contains("ma_don") && b["ma_don"].is_string() ? b["ma_don"] : Json();
  const Json lyDo = b.contains("reason") && b["reason"].is_string() ? b["reason"] : Json();
  const Json user = b.contains("user_id") && b["user_id"].is_number_integer() ? b["user_id"] : who.value("user_id", Json());
  store_.exec("UPDATE web_orders SET status = ? WHERE id = ?", {nhan ? "accepted" : "rejected", id});
  store_.exec("INSERT OR REPLACE INTO web_order_take (id, ma_don, reason, user_id, req_id) VALUES (?, ?, ?, ?, ?)",
              {id, ma, lyDo, user, reqId});
  return Reply{200, boc({{"id", id}, {"status", nhan ? "accepted" : "rejected"}})};
}

std::optional<DevServer::Reply> DevServer::controlWebOrders(const QString& path, const Json& body) {
  if (path == QLatin1String("/__dev/web-order") && body.is_object()) {
    moDonWeb();
    const Json loc = body.value("location_id", Json(101));
    Json rec = body;
    if (!rec.contains("created_at")) rec["created_at"] = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss").toStdString();
    store_.exec("INSERT INTO web_orders (location_id, status, json) VALUES (?, 'pending', ?)", {loc, rec.dump()});
    doiTinHieu("orders", loc.is_number_integer() ? std::optional<qint64>(loc.get<qint64>()) : std::nullopt);
    return Reply{200, boc({{"id", store_.query("SELECT max(id) AS id FROM web_orders")[0]["id"]}})};
  }
  if (path == QLatin1String("/__dev/web-orders")) {
    moDonWeb();
    Json ds = Json::array();
    for (const Json& r : store_.query("SELECT w.id, w.status, w.json, t.ma_don, t.reason, t.user_id FROM web_orders w"
                                      " LEFT JOIN web_order_take t ON t.id = w.id ORDER BY w.id")) {
      Json o = Json::parse(r["json"].get<std::string>(), nullptr, false);
      if (!o.is_object()) o = Json::object();
      o["id"] = r["id"];
      o["status"] = r["status"];
      o["ma_don"] = r["ma_don"];
      o["reason"] = r["reason"];
      o["taken_by"] = r["user_id"];
      ds.push_back(o);
    }
    return Reply{200, boc(ds)};
  }
  if (path == QLatin1String("/__dev/price") && body.is_object()) {
    // The variation's sell price (and its product's price), stamped as changed now.
    // A price given as a text is sent as that text, as a back end that keeps prices as texts
    // would ("NaN", "12.345.678").
    if (!body.contains("variation_id") || !body["variation_id"].is_number_integer() || !body.contains("price") ||
        !(body["price"].is_number() || body["price"].is_string()))
      return Reply{422, tuChoiWeb("VALIDATION", "variation_id and price are required.")};
    const Json v = store_.query("SELECT product_id, json FROM variations WHERE id = ?", {body["variation_id"]});
    if (v.empty()) return Reply{404, tuChoiWeb("NOT_FOUND", "No such variation.")};
    const std::string now = QDateTime::currentDateTimeUtc().addSecs(1).toString("yyyy-MM-dd HH:mm:ss").toStdString();
    Json var = Json::parse(v[0]["json"].get<std::string>());
    var["price"] = body["price"];
    var["sell_price_inc_tax"] = body["price"];
    store_.exec("UPDATE variations SET json = ?, updated_at = ? WHERE id = ?", {var.dump(), now, body["variation_id"]});
    const Json p = store_.query("SELECT json FROM products WHERE id = ?", {v[0]["product_id"]});
    if (!p.empty()) {
      Json prod = Json::parse(p[0]["json"].get<std::string>());
      prod["price"] = body["price"];
      store_.exec("UPDATE products SET json = ?, updated_at = ? WHERE id = ?", {prod.dump(), now, v[0]["product_id"]});
    }
    doiTinHieu("menu", std::nullopt);
    return Reply{200, boc(var)};
  }
  // A store-setting change moves the settings signal; the change itself is made further on.
  if (path == QLatin1String("/__dev/store-setting") || path == QLatin1String("/__dev/store-settings")) doiTinHieu("config", std::nullopt);
  return std::nullopt;
}
