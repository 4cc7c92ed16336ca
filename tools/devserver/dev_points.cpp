// The devserver's loyalty points: GET "/customers/<id>/points", POST "/points/redeem" and POST
// "/points/reverse" over the demo balances of the seed ("loyalty_points", by customer id). A
// redemption is applied at most once per request id (a repeat answers the first result); a
// reversal that arrives before its redemption makes that redemption refused. A point is worth
// the customer's "value_per_point"; at most the balance and at most what covers the order total
// may be used, and none below the customer's "min_points".
#include <cmath>

#include <QUrlQuery>

#include "dev_server.h"
#include "dev_store.h"
#include "dev_tra_loi.h"

namespace {

using dev_tra_loi::bao;
using dev_tra_loi::tuChoi;

// Takes a number or a numeric string, so "12.5" and 12.5 both give 12.5. Null, other types,
// unparsable text and text such as "inf" or "nan" give 0, which the callers treat as no total or
// no points.
double so(const Json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    bool ok = false;
    const double d = QString::fromStdString(v.get<std::string>()).toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0;
  }
  return 0;
}

// Turns an id into text whichever way the client sent it: 42 and "42" both give "42", matching the
// TEXT key columns. A fraction, boolean, null or object gives an empty string, which the callers
// refuse as a request id.
std::string chuoi(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<long long>());
  return {};
}

}  // namespace

// Creates the tables and loads the demo balances once per run; diemSan_ makes later calls return
// at once. Anything that touches the loyalty tables has to call this first.
void DevServer::moDiem() {
  if (diemSan_) return;
  diemSan_ = true;
  store_.exec("CREATE TABLE IF NOT EXISTS loyalty (customer_id TEXT PRIMARY KEY, balance REAL, value_per_point REAL,"
              " min_points INTEGER)");
  store_.exec("CREATE TABLE IF NOT EXISTS loyalty_txns (txn_id INTEGER PRIMARY KEY AUTOINCREMENT, req_id TEXT UNIQUE,"
              " customer_id TEXT, points INTEGER, amount REAL, balance REAL, table_name TEXT, reversed INTEGER DEFAULT 0)");
  // Kept apart from loyalty_txns because a reversal may name a request id that has no redemption
  // row yet.
  store_.exec("CREATE TABLE IF NOT EXISTS loyalty_reversed (req_id TEXT PRIMARY KEY)");
  // Balances already in the database win over the seed, so redemptions made earlier are not undone
  // when the tables are opened again.
  if (!store_.query("SELECT 1 FROM loyalty LIMIT 1").empty()) return;
  const Json& seed = store_.seed();
  if (!seed.contains("loyalty_points") || !seed["loyalty_points"].is_object()) return;
  for (const auto& [id, c] : seed["loyalty_points"].items())
    store_.exec("INSERT INTO loyalty VALUES (?, ?, ?, ?)",
                {id, c.value("balance", 0.0), c.value("value_per_point", 0.01), c.value("min_points", 0)});
}

void DevServer::resetPoints() {
  // The tables must exist before the deletes below. The flag is then cleared so that the second
  // call finds loyalty empty and seeds it again.
  moDiem();
  store_.exec("DELETE FROM loyalty");
  store_.exec("DELETE FROM loyalty_txns");
  store_.exec("DELETE FROM loyalty_reversed");
  diemSan_ = false;
  moDiem();
}

std::optional<DevServer::Reply> DevServer::apiPoints(const QHttpServerRequest& req, const QString& path, const std::string& method,
                                                     const Json& body) {
  const bool hoi = path.startsWith(QLatin1String("/customers/")) && path.endsWith(QLatin1String("/points")) && method == "GET";
  if (!hoi && !path.startsWith(QLatin1String("/points/"))) return std::nullopt;
  moDiem();
  auto khach = [this](const std::string& id) {
    const Json r = store_.query("SELECT * FROM loyalty WHERE customer_id = ?", {id});
    return r.empty() ? Json() : r[0];
  };
  // The points usable on a bill of that total.
  auto toiDa = [](const Json& k, double tong) -> qint64 {
    // A customer without a loyalty row may use nothing.
    if (k.is_null()) return 0;
    const double vpp = k["value_per_point"].get<double>();
    const qint64 balance = qint64(std::floor(k["balance"].get<double>()));
    // Also guards the division below against a zero point value.
    if (vpp <= 0 || balance < k["min_points"].get<qint64>()) return 0;
    // The small addend keeps a quotient just under a whole number from losing a point: 0.29 / 0.01
    // comes out slightly below 29 in doubles and would floor to 28. With a balance of 120.7, that
    // bill allows min(120, 29) = 29 points. A negative total gives 0.
    return std::max<qint64>(0, std::min<qint64>(balance, qint64(std::floor(tong / vpp + 1e-9))));
  };

  if (hoi) {
    // 11 is the length of "/customers/" and 7 that of "/points", so "/customers/42/points" (20
    // characters) leaves the 2 characters "42".
    const std::string id = path.mid(11, path.size() - 11 - 7).toStdString();
    if (store_.query("SELECT 1 FROM customers WHERE CAST(json_extract(json, '$.customer_id') AS TEXT) = ?", {id}).empty())
      return Reply{404, tuChoi("CUSTOMER_NOT_FOUND", "No customer has this id.")};
    // A missing or unreadable order_total counts as 0, and max_points is then 0.
    const double tong = so(Json(QUrlQuery(req.url()).queryItemValue(QStringLiteral("order_total"), QUrl::FullyDecoded).toStdString()));
    const Json k = khach(id);
    // Taking row 0 relies on the lookup above having found this customer.
    const Json ten = store_.query("SELECT json_extract(json, '$.name') AS name FROM customers WHERE "
                                  "CAST(json_extract(json, '$.customer_id') AS TEXT) = ?",
                                  {id})[0]["name"];
    Json data{{"balance", k.is_null() ? 0.0 : k["balance"].get<double>()},
              {"max_points", toiDa(k, tong)},
              {"value_per_point", k.is_null() ? 0.0 : k["value_per_point"].get<double>()},
              {"customer", ten}};
    if (k.is_null()) data["reason"] = "This customer has no points yet.";
    else if (k["balance"].get<double>() < double(k["min_points"].get<qint64>()))
      data["reason"] = "At least " + std::to_string(k["min_points"].get<qint64>()) + " points are needed.";
    return Reply{200, bao(data)};
  }

  if (path == QLatin1String("/points/redeem") && method == "POST") {
    const std::string reqId = body.is_object() && body.contains("req_id") ? chuoi(body["req_id"]) : std::string();
    const std::string id = body.is_object() && body.contains("contact_id") ? chuoi(body["contact_id"]) : std::string();
    const double pts = body.is_object() && body.contains("points") ? so(body["points"]) : 0;
    if (reqId.empty()) return Reply{422, tuChoi("REQ_ID_REQUIRED", "The redemption has no request id.")};
    // Checked before the stored redemption, so repeating a redemption that was since reversed is
    // refused instead of answered with its old success.
    if (!store_.query("SELECT 1 FROM loyalty_reversed WHERE req_id = ?", {reqId}).empty())
      return Reply{409, tuChoi("ALREADY_REVERSED", "This redemption was cancelled; redeem again.")};
    // A repeat has to be answered before the balance checks: after a redemption that used up the
    // balance, the same request would otherwise fail as too many points.
    const Json done = store_.query("SELECT * FROM loyalty_txns WHERE req_id = ?", {reqId});
    if (!done.empty()) {
      const Json& t = done[0];
      // The same id with another customer or number of points is a conflict; a changed order total
      // or table name is not compared.
      if (t["customer_id"].get<std::string>() != id || double(t["points"].get<qint64>()) != pts)
        return Reply{409, tuChoi("REQ_ID_REUSED", "This request id was used for another redemption.")};
      // The balance here is the one stored right after that redemption, not the current one.
      return Reply{200, bao({{"points", t["points"]}, {"amount", t["amount"]}, {"balance", t["balance"]}})};
    }
    const Json k = khach(id);
    if (k.is_null()) return Reply{422, tuChoi("NO_POINTS", "This customer has no points.")};
    // Missing or unreadable points arrive as 0 and stop here. The whole-number test also keeps the
    // later casts to qint64 from dropping a fraction.
    if (!(pts >= 1) || pts != std::floor(pts)) return Reply{422, tuChoi("BAD_POINTS", "Enter a whole number of points.")};
    if (pts > double(toiDa(k, so(body.value("order_total", Json(0))))))
      return Reply{422, tuChoi("TOO_MANY_POINTS", "More points than this bill allows.")};
    // Rounded to four decimals: 3 points at 0.33333 make 0.99999, which becomes 1.
    const double amount = std::round(pts * k["value_per_point"].get<double>() * 10000) / 10000;
    const double after = k["balance"].get<double>() - pts;
    store_.exec("UPDATE loyalty SET balance = ? WHERE customer_id = ?", {after, id});
    store_.exec("INSERT INTO loyalty_txns (req_id, customer_id, points, amount, balance, table_name) VALUES (?, ?, ?, ?, ?, ?)",
                {reqId, id, qint64(pts), amount, after, chuoi(body.value("table_name", Json()))});
    return Reply{200, bao({{"points", qint64(pts)}, {"amount", amount}, {"balance", after}})};
  }

  if (path == QLatin1String("/points/reverse") && method == "POST") {
    const std::string reqId = body.is_object() && body.contains("req_id") ? chuoi(body["req_id"]) : std::string();
    if (reqId.empty()) return Reply{422, tuChoi("REQ_ID_REQUIRED", "The reversal has no request id.")};
    const Json t = store_.query("SELECT * FROM loyalty_txns WHERE req_id = ?", {reqId});
    bool reversed = false;
    // The reversed flag lets the points go back only once; a second reversal still answers 200,
    // but with "reversed" false.
    if (!t.empty() && t[0]["reversed"].get<qint64>() == 0) {
      // Adds to the current balance instead of restoring the stored one, so other redemptions made
      // in between keep their effect.
      store_.exec("UPDATE loyalty SET balance = balance + ? WHERE customer_id = ?", {t[0]["points"], t[0]["customer_id"]});
      store_.exec("UPDATE loyalty_txns SET reversed = 1 WHERE req_id = ?", {reqId});
      reversed = true;
    }
    // Recorded even when no redemption was found, which is what makes a late one get refused. OR
    // IGNORE lets a repeated reversal pass the primary key.
    store_.exec("INSERT OR IGNORE INTO loyalty_reversed (req_id) VALUES (?)", {reqId});
    return Reply{200, bao({{"req_id", reqId}, {"reversed", reversed}})};
  }
  // A known path with another method, such as GET on "/points/redeem", ends here too.
  return Reply{404, tuChoi("NOT_FOUND", "No such endpoint.")};
}

// "/__dev/points": every balance and every redemption, for the tests and the demo.
std::optional<DevServer::Reply> DevServer::controlPoints(const QString& path) {
  if (path != QLatin1String("/__dev/points")) return std::nullopt;
  // Lets a test read the balances before any points request has opened the tables.
  moDiem();
  return Reply{200, bao({{"balances", store_.query("SELECT customer_id, balance FROM loyalty ORDER BY customer_id")},
                         {"redemptions", store_.query("SELECT txn_id, req_id, customer_id, points, amount, balance, table_name, reversed"
                                                      " FROM loyalty_txns ORDER BY txn_id")}})};
}
