// The devserver's table deposits and the quick-add records: GET and POST "/deposits", POST
// "/deposits/{id}/close" (refund or forfeit; a repeated "req_id" answers as the first close did),
// a deposit that an uploaded sale paid with closed as used, POST "/customers", "/customer-groups"
// and "/categories" (the next catalog download brings a new customer; the catalog options list
// the new categories). Demo: one booking with a deposit of 200,000 on table 6 of every store,
// tomorrow at 19:00.
// The generic faults ("/__dev/fault") script their failures: a refusal, a slow reply, and "cut"
// with 0 bytes for a deposit created whose reply is lost.
#include <QDateTime>

#include "dev_server.h"
#include "dev_store.h"

namespace {

// Answers the deposit and quick-add requests from the devserver's SQLite store, wrapping results
// and refusals in one JSON envelope. apiDeposits routes by path and method and returns nullopt for
// a request it does not handle. A create can be repeated under its req_id: deposits look for it in
// their own rows, quick-adds keep the first reply as text in quick_add_requests. The deposits
// table is made on first use, so code that touches it calls moCoc first. An uploaded sale reaches
// the same rows through dongCocTheoHoaDon.
QByteArray phongBi(const Json& data) { return QByteArray::fromStdString(Json{{"success", true}, {"data", data}}.dump()); }
QByteArray tuChoi(const char* code, const char* msg) {
  return QByteArray::fromStdString(Json{{"success", false}, {"error", code}, {"message", msg}}.dump());
}
std::string gioDat(const QDateTime& t) { return t.toString("yyyy-MM-dd HH:mm:ss").toStdString(); }
// Reads a field as text and gives an empty string when the body is no object or the field is
// absent or null, so callers test only for empty. Other types are dumped as JSON: a contact_id of
// 6 becomes "6".
std::string chuoi(const Json& b, const char* k) {
  if (!b.is_object() || !b.contains(k) || b[k].is_null()) return {};
  return b[k].is_string() ? b[k].get<std::string>() : b[k].dump();
}

}  // namespace

// Does its work once while cocSan_ is set: creates the table, adds the later columns, then seeds
// the demo bookings only if there is no row at all. Closed deposits count as rows too, so a closed
// demo deposit does not bring the demo back at the next start on the same data.
void DevServer::moCoc() {
  if (cocSan_) return;
  cocSan_ = true;
  store_.exec("CREATE TABLE IF NOT EXISTS table_deposits (id INTEGER PRIMARY KEY AUTOINCREMENT, franchise_id INTEGER,"
              " req_id TEXT UNIQUE, table_no INTEGER, amount REAL, method TEXT, voucher_code TEXT, booked_for TEXT,"
              " customer_name TEXT, guests INTEGER, contact_id TEXT, staff TEXT, status TEXT, refund_code TEXT)");
  // Columns of later versions, added to a data folder made before them.
  for (const char* col : {"close_req_id TEXT", "invoice_uuid TEXT"}) {
    // SQLite refuses to add a column that exists, and its ADD COLUMN has no IF NOT EXISTS, so the
    // exception is the normal path once the column is there.
    try {
      store_.exec(std::string("ALTER TABLE table_deposits ADD COLUMN ") + col);
    } catch (const std::exception&) {
      // there already
    }
  }
  if (!store_.query("SELECT 1 FROM table_deposits LIMIT 1").empty()) return;
  const QDateTime hen(QDate::currentDate().addDays(1), QTime(19, 0));
  for (const Json& s : store_.query("SELECT franchise_id FROM stores")) {
    store_.exec("INSERT INTO table_deposits (franchise_id, req_id, table_no, amount, method, booked_for, customer_name,"
                " guests, contact_id, staff, status) VALUES (?, ?, 6, 200000, 'cash', ?, 'Nguyen An', 4, '6', 'Demo', 'open')",
                {s["franchise_id"], "demo-" + std::to_string(s["franchise_id"].get<qint64>()), gioDat(hen)});
    // last_insert_rowid belongs to the latest insert on the connection, so it is read before any
    // other insert. The voucher code needs this id and therefore follows in an update: id 1 gives
    // DP100001.
    const qint64 id = store_.query("SELECT last_insert_rowid() AS id")[0]["id"].get<qint64>();
    store_.exec("UPDATE table_deposits SET voucher_code = ? WHERE id = ?", {"DP" + std::to_string(100000 + id), id});
  }
}

void DevServer::resetDeposits() {
  // The first call makes sure there is a table to delete from; clearing the flag then lets the
  // second one seed the demo rows again. AUTOINCREMENT keeps counting after the delete, so old ids
  // and voucher codes are not handed out again.
  moCoc();
  store_.exec("DELETE FROM table_deposits");
  cocSan_ = false;
  moCoc();
}

std::optional<DevServer::Reply> DevServer::apiDeposits(const QString& path, const std::string& method, const Json& body,
                                                       const Json& who) {
  const std::string now = QDateTime::currentDateTimeUtc().toString("yyyy-MM-dd HH:mm:ss").toStdString();
  if ((path == QLatin1String("/customers") || path == QLatin1String("/customer-groups") || path == QLatin1String("/categories")) &&
      method == "POST") {
    // A create repeated under its request id (a resend, a retry) answers the first record.
    if (std::optional<QByteArray> truoc = lanTruoc(path, body)) return Reply{200, *truoc};
    Reply r = taoNhanh(path, body, now);
    // Only a success is remembered, so a refused create can be corrected and sent again under the
    // same req_id.
    if (r.status == 200) ghiLan(path, body, r.body);
    return r;
  }
  if (!path.startsWith(QLatin1String("/deposits"))) return std::nullopt;

  moCoc();
  const Json fid = who["franchise_id"];
  auto banGhi = [](const Json& r) {
    Json o{{"id", r["id"]}, {"table_no", r["table_no"]}, {"amount", r["amount"]}, {"method", r["method"]},
           {"voucher_code", r["voucher_code"]}, {"booked_for", r["booked_for"]}, {"customer_name", r["customer_name"]},
           {"guests", r["guests"]}, {"contact_id", r["contact_id"]}, {"status", r["status"]}};
    return o;
  };
  if (path == QLatin1String("/deposits") && method == "GET") {
    Json ds = Json::array();
    // IS instead of = also matches a null franchise_id, for which = would find nothing.
    for (const Json& r : store_.query("SELECT * FROM table_deposits WHERE franchise_id IS ? AND status = 'open' ORDER BY id", {fid}))
      ds.push_back(banGhi(r));
    return Reply{200, phongBi({{"deposits", ds}})};
  }
  if (path == QLatin1String("/deposits") && method == "POST") {
    const double amount = body.is_object() && body.contains("amount") && body["amount"].is_number() ? body["amount"].get<double>() : 0;
    if (!(amount > 0) || !body.contains("table_no") || !body["table_no"].is_number_integer())
      return Reply{422, tuChoi("VALIDATION", "A table and an amount above 0 are required.")};
    const std::string req = chuoi(body, "req_id");
    // The same request again (a retry after a lost reply) gives the deposit it made.
    Json r = req.empty() ? Json::array() : store_.query("SELECT * FROM table_deposits WHERE req_id = ?", {req});
    if (r.empty()) {
      const std::string cach = chuoi(body, "method").empty() ? "cash" : chuoi(body, "method");
      // An absent req_id is stored as NULL because the UNIQUE column takes many NULLs but only one
      // empty string.
      store_.exec("INSERT INTO table_deposits (franchise_id, req_id, table_no, amount, method, booked_for, customer_name, guests,"
                  " contact_id, staff, status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'open')",
                  {fid, req.empty() ? Json() : Json(req), body["table_no"], amount, cach, chuoi(body, "booked_for"),
                   chuoi(body, "customer_name"), body.value("guests", Json()), body.contains("contact_id") ? Json(chuoi(body, "contact_id")) : Json(),
                   chuoi(body, "staff")});
      const qint64 id = store_.query("SELECT last_insert_rowid() AS id")[0]["id"].get<qint64>();
      store_.exec("UPDATE table_deposits SET voucher_code = ? WHERE id = ?", {"DP" + std::to_string(100000 + id), id});
      r = store_.query("SELECT * FROM table_deposits WHERE id = ?", {id});
    }
    // New and repeated requests both answer from the row as it is now, so a repeat after a close
    // shows the closed status.
    return Reply{200, phongBi(banGhi(r[0]))};
  }
  const QStringList seg = path.split('/', Qt::SkipEmptyParts);
  if (seg.size() == 3 && seg[2] == QLatin1String("close") && method == "POST") {
    // Text that is no number converts to 0, an id that AUTOINCREMENT does not give out here, so it
    // ends in the same 404 as an unknown deposit or one of another store.
    const Json r = store_.query("SELECT * FROM table_deposits WHERE id = ? AND franchise_id IS ?", {seg[1].toLongLong(), fid});
    if (r.empty()) return Reply{404, tuChoi("DEPOSIT_NOT_FOUND", "No such deposit.")};
    // The same close again (a retry after a lost answer) answers as the first did.
    const std::string req = chuoi(body, "req_id");
    // Must come before the status test: after the first close the row is no longer open, and a
    // repeat would get 409 instead of its answer.
    if (!req.empty() && r[0]["close_req_id"].is_string() && r[0]["close_req_id"].get<std::string>() == req) {
      Json o = banGhi(r[0]);
      // A forfeit stores an empty refund code; it goes out as null, as in the first answer.
      o["refund_code"] = r[0]["refund_code"].is_string() && !r[0]["refund_code"].get<std::string>().empty() ? r[0]["refund_code"] : Json();
      return Reply{200, phongBi(o)};
    }
    if (r[0]["status"].get<std::string>() != "open") return Reply{409, tuChoi("DEPOSIT_CLOSED", "This deposit is already closed.")};
    const std::string action = chuoi(body, "action");
    if (action != "refund" && action != "forfeit") return Reply{422, tuChoi("VALIDATION", "The action is refund or forfeit.")};
    const std::string code = action == "refund" ? "HC" + std::to_string(100000 + seg[1].toLongLong()) : std::string();
    store_.exec("UPDATE table_deposits SET status = ?, refund_code = ?, close_req_id = ? WHERE id = ?",
                {action == "refund" ? "refunded" : "forfeited", code, req.empty() ? Json() : Json(req), seg[1].toLongLong()});
    Json o = banGhi(store_.query("SELECT * FROM table_deposits WHERE id = ?", {seg[1].toLongLong()})[0]);
    o["refund_code"] = code.empty() ? Json() : Json(code);
    return Reply{200, phongBi(o)};
  }
  return std::nullopt;
}

// Marks the open deposits named in a sale's payments as used and notes the sale's uuid. Because of
// the status condition a second upload of the same sale changes nothing, and refunded or forfeited
// deposits stay as they are.
void DevServer::dongCocTheoHoaDon(const Json& payload, const std::string& uuid) {
  if (!payload.is_object() || !payload.contains("payments") || !payload["payments"].is_array()) return;
  moCoc();
  for (const Json& p : payload["payments"])
    if (p.is_object() && p.value("method", std::string()) == "deposit" && p.contains("deposit_id") && p["deposit_id"].is_number_integer())
      store_.exec("UPDATE table_deposits SET status = 'used', invoice_uuid = ? WHERE id = ? AND status = 'open'", {uuid, p["deposit_id"]});
}

DevServer::Reply DevServer::taoNhanh(const QString& path, const Json& body, const std::string& now) {
  if (path == QLatin1String("/customers")) {
    if (chuoi(body, "name").empty()) return Reply{422, tuChoi("VALIDATION", "The name is required.")};
    // COALESCE makes the first id 1 in an empty table. The id is fetched before the insert because
    // it also goes into the JSON and the default code, such as KH000042 for 42.
    const qint64 id = store_.query("SELECT COALESCE(MAX(id), 0) + 1 AS id FROM customers")[0]["id"].get<qint64>();
    std::string code = chuoi(body, "customer_code");
    if (code.empty()) code = QStringLiteral("KH%1").arg(id, 6, 10, QLatin1Char('0')).toStdString();
    Json c{{"id", id}, {"customer_id", id}, {"name", chuoi(body, "name")}, {"mobile", chuoi(body, "mobile")},
           {"customer_code", code}, {"group_id", body.contains("group_id") ? body["group_id"] : Json()}};
    // The catalog's customers carry their category as "customer_group_id", as the seed's do.
    c["customer_group_id"] = c["group_id"];
    for (const char* k : {"email", "address", "province", "dob"})
      if (!chuoi(body, k).empty()) c[k] = chuoi(body, k);
    store_.exec("INSERT INTO customers (id, json, updated_at) VALUES (?, ?, ?)", {id, c.dump(), now});
    return Reply{200, phongBi(c)};
  }
  // A customer category or a product category.
  const std::string ten = chuoi(body, "name");
  if (ten.empty()) return Reply{422, tuChoi("VALIDATION", "The name is required.")};
  // apiDeposits lets only three paths in and customers returned above, so the other branch is
  // "/customer-groups". SQL cannot bind a table name, hence the choice between two literals that
  // are joined into the statements.
  const char* table = path == QLatin1String("/categories") ? "categories" : "customer_groups";
  if (!store_.query(std::string("SELECT 1 FROM ") + table + " WHERE name = ?", {ten}).empty())
    return Reply{409, tuChoi("DUPLICATE", "That name exists already.")};
  store_.exec(std::string("INSERT INTO ") + table + " (id, name) VALUES ((SELECT COALESCE(MAX(id), 0) + 1 FROM " + table + "), ?)",
              {ten});
  const Json r = store_.query(std::string("SELECT id, name FROM ") + table + " WHERE name = ?", {ten});
  return Reply{200, phongBi(r[0])};
}

// Looks up by path and req_id together, so the same id used for a customer and a category stays
// two requests. An absent id finds nothing, and the create runs each time.
std::optional<QByteArray> DevServer::lanTruoc(const QString& path, const Json& body) {
  const std::string req = chuoi(body, "req_id");
  if (req.empty()) return std::nullopt;
  store_.exec("CREATE TABLE IF NOT EXISTS quick_add_requests (path TEXT, req_id TEXT, reply TEXT, PRIMARY KEY (path, req_id))");
  const Json r = store_.query("SELECT reply FROM quick_add_requests WHERE path = ? AND req_id = ?", {path.toStdString(), req});
  if (r.empty()) return std::nullopt;
  return QByteArray::fromStdString(r[0]["reply"].get<std::string>());
}

void DevServer::ghiLan(const QString& path, const Json& body, const QByteArray& reply) {
  const std::string req = chuoi(body, "req_id");
  if (req.empty()) return;
  store_.exec("CREATE TABLE IF NOT EXISTS quick_add_requests (path TEXT, req_id TEXT, reply TEXT, PRIMARY KEY (path, req_id))");
  // OR IGNORE keeps the first reply if the pair is already recorded.
  store_.exec("INSERT OR IGNORE INTO quick_add_requests (path, req_id, reply) VALUES (?, ?, ?)", {path.toStdString(), req, reply.toStdString()});
}
