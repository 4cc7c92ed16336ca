// The devserver's stock: GET "/stock" with the cursor "since" (0: the full list), the signal
// file "/signals/stock-<store>.txt" that changes with every stock change, demo figures for every
// variation of the catalog, and the test control "/__dev/stock" that sets one variation.
#include <QUrlQuery>

#include "dev_server.h"
#include "dev_store.h"

namespace {

QByteArray phongBi(const Json& data) { return QByteArray::fromStdString(Json{{"success", true}, {"data", data}}.dump()); }

}  // namespace

void DevServer::moKho() {
  if (khoSan_) return;
  khoSan_ = true;
  store_.exec("CREATE TABLE IF NOT EXISTS stock (franchise_id INTEGER, variation_id INTEGER, tracked INTEGER, on_hand REAL,"
              " min REAL, max REAL, moc INTEGER, PRIMARY KEY (franchise_id, variation_id))");
  store_.exec("CREATE TABLE IF NOT EXISTS stock_cursor (franchise_id INTEGER PRIMARY KEY, moc INTEGER)");
  // Demo figures once: every variation tracked in every store, a few low and a few out.
  if (!store_.query("SELECT 1 FROM stock LIMIT 1").empty()) return;
  for (const Json& s : store_.query("SELECT franchise_id FROM stores")) {
    const Json fid = s["franchise_id"];
    for (const Json& v : store_.query("SELECT id FROM variations ORDER BY id")) {
      const qint64 id = v["id"].get<qint64>();
      const double onHand = double((id * 7) % 23);
      store_.exec("INSERT INTO stock VALUES (?, ?, 1, ?, 5, 100, 1)", {fid, id, onHand});
    }
    store_.exec("INSERT OR REPLACE INTO stock_cursor VALUES (?, 1)", {fid});
    store_.exec("INSERT OR REPLACE INTO signals (name, text) VALUES (?, '1')",
                {"stock-" + std::to_string(fid.get<qint64>()) + ".txt"});
  }
}

std::optional<DevServer::Reply> DevServer::apiStock(const QHttpServerRequest& req, const QString& path,
                                                    const std::string& method, const Json& body, const Json& who) {
  (void)body;
  if (path != QLatin1String("/stock") || method != "GET") return std::nullopt;
  moKho();
  const Json fid = who["franchise_id"];
  if (fid.is_null()) return Reply{422, QByteArray(R"({"success":false,"error":"NO_STORE","message":"Choose a store."})")};
  const qint64 since = QUrlQuery(req.url()).queryItemValue(QStringLiteral("since")).toLongLong();
  Json ds = Json::array();
  for (const Json& r : store_.query("SELECT variation_id, tracked, on_hand, min, max FROM stock WHERE franchise_id = ? AND moc > ?"
                                    " ORDER BY variation_id",
                                    {fid, since}))
    ds.push_back({{"v", r["variation_id"]}, {"on", r["tracked"]}, {"t", r["on_hand"]}, {"min", r["min"]}, {"max", r["max"]}});
  const Json cur = store_.query("SELECT moc FROM stock_cursor WHERE franchise_id = ?", {fid});
  const qint64 moc = cur.empty() ? 0 : cur[0]["moc"].get<qint64>();
  return Reply{200, phongBi({{"du", since == 0},
                             {"ds", ds},
                             {"moc", moc},
                             {"sig", "/signals/stock-" + std::to_string(fid.get<qint64>()) + ".txt"}})};
}

DevServer::Reply DevServer::controlStock(const Json& body) {
  // {"franchise_id", "variation_id", "on_hand", "min", "tracked"}: one variation's figures; the
  // cursor and the signal file move on.
  moKho();
  const Json fid = body.value("franchise_id", Json(1));
  const qint64 moc = [&] {
    const Json cur = store_.query("SELECT moc FROM stock_cursor WHERE franchise_id = ?", {fid});
    return (cur.empty() ? 0 : cur[0]["moc"].get<qint64>()) + 1;
  }();
  store_.exec("INSERT OR REPLACE INTO stock VALUES (?, ?, ?, ?, ?, 100, ?)",
              {fid, body.value("variation_id", Json(0)), body.value("tracked", Json(1)), body.value("on_hand", Json(0)),
               body.value("min", Json(0)), moc});
  store_.exec("INSERT OR REPLACE INTO stock_cursor VALUES (?, ?)", {fid, moc});
  store_.exec("INSERT OR REPLACE INTO signals (name, text) VALUES (?, ?)",
              {"stock-" + std::to_string(fid.get<qint64>()) + ".txt", std::to_string(moc)});
  return Reply{200, phongBi({{"moc", moc}})};
}
