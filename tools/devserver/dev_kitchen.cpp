// The devserver's kitchen side:
// - GET "/printers": the store's printers as set up on the admin web (the bill printer marked
//   "is_bill") and its product-to-printer map, the store id in the meta. Demo set-up for every
//   store: "Bar" on 127.0.0.1:9161, "Kitchen" on 127.0.0.1:9162, the bill printer "Cashier" on
//   127.0.0.1:9155; the first store maps every demo product: the drinks and the games (the groups
//   "Coffee", "Tea", "Juice", "Beer" and "Games") to "Bar", the rest to "Kitchen"; the other
//   stores map 12 of them (six to each). The test control
//   "/__dev/printers" replaces a store's set-up; "/__dev/reset" brings the demo back.
// - The web-order list, accept and reject: dev_web_orders.cpp.
// - POST "/web-orders/{id}/kitchen" records whether the kitchen ticket of a web order printed
//   ("ok"), failed ("loi", with the error) or was settled on the terminal ("tay"); GET on the same
//   path answers the latest report, so a waiter's screen (or a test) can read it.
#include <QDateTime>
#include <QStringList>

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

QByteArray phongBi(const Json& data, const Json& meta) {
  return QByteArray::fromStdString(Json{{"success", true}, {"data", data}, {"meta", meta}}.dump());
}


// One store's printer set-up into the tables (printers in list order).
void ghiMayIn(DevStore& store, const Json& fid, const Json& printers, const Json& mapping) {
  store.exec("DELETE FROM kitchen_printers WHERE franchise_id = ?", {fid});
  store.exec("DELETE FROM kitchen_mapping WHERE franchise_id = ?", {fid});
  qint64 pos = 0;
  if (printers.is_array())
    for (const Json& p : printers)
      if (p.is_object()) store.exec("INSERT INTO kitchen_printers VALUES (?, ?, ?)", {fid, ++pos, p.dump()});
  if (mapping.is_object())
    for (const auto& [k, v] : mapping.items()) store.exec("INSERT INTO kitchen_mapping VALUES (?, ?, ?)", {fid, k, v.dump()});
}

}  // namespace

void DevServer::moBep(bool demo) {
  const bool moi = store_.query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'kitchen_printers'").empty();
  store_.exec("CREATE TABLE IF NOT EXISTS kitchen_printers (franchise_id INTEGER, pos INTEGER, json TEXT NOT NULL,"
              " PRIMARY KEY (franchise_id, pos))");
  store_.exec("CREATE TABLE IF NOT EXISTS kitchen_mapping (franchise_id INTEGER, product_id TEXT, printer TEXT NOT NULL,"
              " PRIMARY KEY (franchise_id, product_id))");
  store_.exec("CREATE TABLE IF NOT EXISTS web_orders (id INTEGER PRIMARY KEY AUTOINCREMENT, location_id INTEGER NOT NULL,"
              " status TEXT NOT NULL, json TEXT NOT NULL)");
  if (!moi && !demo) return;
  const Json printers = Json::array({{{"name", "Bar"}, {"ip", "127.0.0.1"}, {"port", 9161}, {"is_bill", false}},
                                     {{"name", "Kitchen"}, {"ip", "127.0.0.1"}, {"port", 9162}, {"is_bill", false}},
                                     {{"name", "Cashier"}, {"ip", "127.0.0.1"}, {"port", 9155}, {"is_bill", true}}});
  // Every demo product reaches a printer: the drinks and the games to "Bar", the food to "Kitchen".
  static const QStringList bar{QStringLiteral("Coffee"), QStringLiteral("Tea"), QStringLiteral("Juice"),
                               QStringLiteral("Beer"), QStringLiteral("Games")};
  // The other stores map 12 products, six to each printer, and route the rest by group.
  Json mapping = Json::object();
  Json muoiHai = Json::object();
  int soBar = 0, soBep = 0;
  for (const Json& r : store_.query("SELECT id, json FROM products ORDER BY id")) {
    const Json p = Json::parse(r["json"].get<std::string>(), nullptr, false);
    if (!p.is_object()) continue;
    const QString nhom = QString::fromStdString(p.value("category_name", std::string()));
    const bool laBar = bar.contains(nhom);
    const std::string id = std::to_string(r["id"].get<qint64>());
    // Each id once (the products' key): appended without the ordered object's walk over its keys.
    const char* may = laBar ? "Bar" : "Kitchen";
    mapping.get_ref<Json::object_t&>().emplace_back(id, may);
    if (laBar ? soBar++ < 6 : soBep++ < 6) muoiHai[id] = may;
  }
  // One commit for every store's rows (a mapping holds a row per product); a savepoint nests
  // inside a transaction the caller may hold.
  store_.exec("SAVEPOINT bep");
  try {
    bool dau = true;
    for (const Json& s : store_.query("SELECT franchise_id FROM stores ORDER BY franchise_id")) {
      ghiMayIn(store_, s["franchise_id"], printers, dau ? mapping : muoiHai);
      dau = false;
    }
  } catch (...) {
    store_.exec("ROLLBACK TO bep");
    store_.exec("RELEASE bep");
    throw;
  }
  store_.exec("RELEASE bep");
}

std::optional<DevServer::Reply> DevServer::apiKitchen(const QHttpServerRequest& req, const QString& path,
                                                      const std::string& method, const Json& body, const Json& who) {
  if (path == QLatin1String("/printers") && method == "GET") {
    moBep(false);
    const Json fid = who["franchise_id"];
    Json printers = Json::array();
    Json mapping = Json::object();
    if (!fid.is_null()) {
      for (const Json& r : store_.query("SELECT json FROM kitchen_printers WHERE franchise_id = ? ORDER BY pos", {fid}))
        printers.push_back(Json::parse(r["json"].get<std::string>()));
      for (const Json& r : store_.query("SELECT product_id, printer FROM kitchen_mapping WHERE franchise_id = ? ORDER BY product_id",
                                        {fid}))
        mapping.get_ref<Json::object_t&>().emplace_back(r["product_id"].get<std::string>(),
                                                        Json::parse(r["printer"].get<std::string>()));
    }
    return Reply{200, phongBi({{"printers", printers}, {"mapping", mapping}}, {{"franchise_id", fid}})};
  }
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

std::optional<DevServer::Reply> DevServer::controlKitchen(const QString& path, const Json& body) {
  if (path == QLatin1String("/__dev/printers") && body.is_object()) {
    // {"franchise_id", "printers", "mapping"}: that store's printer set-up, as the admin web keeps it.
    moBep(false);
    ghiMayIn(store_, body.value("franchise_id", Json(1)), body.value("printers", Json::array()),
             body.value("mapping", Json::object()));
    return Reply{200, phongBi(nullptr)};
  }
  return std::nullopt;
}

void DevServer::resetKitchen() {
  moBep(true);
  store_.exec("DELETE FROM web_orders");
  store_.exec("DROP TABLE IF EXISTS web_order_take");
}
