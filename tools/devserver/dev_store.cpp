/*
 * Keeps the devserver's data in one SQLite connection and fills a new database with demo data from
 * the seed. Opening creates the missing tables, then seeds if there are no users yet. All SQL goes
 * through one path that caches each prepared statement by its text, binds JSON values to it and
 * returns the rows as JSON objects. Failures on that path are thrown as runtime_error, which also
 * breaks off a seeding run before its commit.
 */
#include "dev_store.h"

#include "dev_print.h"

#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>
#include <stdexcept>

namespace {

// A kept statement in use: reset and its bindings cleared when done, however it ends.
struct Stmt {
  sqlite3_stmt* s = nullptr;
  ~Stmt() {
    if (!s) return;
    // Reset ends the statement's hold on the database but keeps its bound values. They are cleared
    // separately, so a later call that passes fewer parameters gets NULL for the rest, not values
    // from the call before.
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
  }
};

// Parameter numbers start at 1. The integer test comes before is_number, which is true for
// integers as well and would store them as doubles. Booleans become 1 or 0, and arrays or objects
// are stored as their JSON text.
void bind(sqlite3_stmt* st, int i, const Json& v) {
  if (v.is_null()) sqlite3_bind_null(st, i);
  else if (v.is_boolean()) sqlite3_bind_int(st, i, v.get<bool>() ? 1 : 0);
  else if (v.is_number_integer()) sqlite3_bind_int64(st, i, v.get<qint64>());
  else if (v.is_number()) sqlite3_bind_double(st, i, v.get<double>());
  else if (v.is_string()) {
    const std::string& t = v.get_ref<const std::string&>();
    sqlite3_bind_text(st, i, t.c_str(), int(t.size()), SQLITE_TRANSIENT);
  } else {
    const std::string t = v.dump();
    // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because t is gone before the
    // statement is stepped.
    sqlite3_bind_text(st, i, t.c_str(), int(t.size()), SQLITE_TRANSIENT);
  }
}

}  // namespace

DevStore::~DevStore() {
  // Statements are finalized first, because sqlite3_close refuses with SQLITE_BUSY and leaves the
  // connection open while any remain.
  for (auto& [sql, st] : prepared_) sqlite3_finalize(st);
  if (db_) sqlite3_close(db_);
}

// The result is the lower-case hex SHA-256 of "salt:password". Seeded accounts store it beside
// their salt, so a change of separator or encoding would no longer match the rows of existing
// database files.
QString DevStore::bamMatKhau(const QString& salt, const QString& password) {
  return QString::fromLatin1(
      QCryptographicHash::hash((salt + ':' + password).toUtf8(), QCryptographicHash::Sha256).toHex());
}

// The seed is kept before anything else since gieoHat reads it. A file that already has users is
// not seeded again, so edits to the seed's accounts or catalog show only in a new database.
void DevStore::open(const QString& file, const Json& seed) {
  seed_ = seed;
  if (sqlite3_open(file.toUtf8().constData(), &db_) != SQLITE_OK)
    throw std::runtime_error("cannot open " + file.toStdString());
  exec("PRAGMA journal_mode=WAL");
  taoBang();
  if (query("SELECT COUNT(*) AS n FROM users")[0]["n"].get<qint64>() == 0) gieoHat();
}

// Rows are keyed by column name, so expressions need an alias, as in "COUNT(*) AS n". The
// statement is cached under its exact text: pass values as params, or each different value adds
// another cached statement. SQL that yields no rows returns an empty array.
Json DevStore::query(const std::string& sql, const std::vector<Json>& params) {
  // A reference into the map, so that preparing the statement fills the cache entry directly. On
  // failure the entry is erased, and kept must not be used after that.
  sqlite3_stmt*& kept = prepared_[sql];
  if (!kept && sqlite3_prepare_v2(db_, sql.c_str(), -1, &kept, nullptr) != SQLITE_OK) {
    sqlite3_finalize(kept);
    prepared_.erase(sql);
    throw std::runtime_error(std::string("sql: ") + sqlite3_errmsg(db_));
  }
  Stmt st{kept};
  for (size_t i = 0; i < params.size(); ++i) bind(st.s, int(i + 1), params[i]);
  // All rows are copied out before returning. The shared statement is then free again, and a
  // caller can loop over the result while running the same SQL.
  Json rows = Json::array();
  for (;;) {
    const int rc = sqlite3_step(st.s);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) throw std::runtime_error(std::string("sql: ") + sqlite3_errmsg(db_));
    Json row = Json::object();
    for (int c = 0; c < sqlite3_column_count(st.s); ++c) {
      const char* name = sqlite3_column_name(st.s, c);
      // SQLite types each value, not the column, so the type is asked anew for every row. A
      // boolean that was bound as 1 comes back as an integer.
      switch (sqlite3_column_type(st.s, c)) {
        case SQLITE_INTEGER: row[name] = qint64(sqlite3_column_int64(st.s, c)); break;
        case SQLITE_FLOAT: row[name] = sqlite3_column_double(st.s, c); break;
        case SQLITE_NULL: row[name] = nullptr; break;
        default: row[name] = std::string(reinterpret_cast<const char*>(sqlite3_column_text(st.s, c)));
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

void DevStore::exec(const std::string& sql, const std::vector<Json>& params) { query(sql, params); }

// Counts the rows of the latest INSERT, UPDATE or DELETE on this connection. A SELECT does not
// alter it, but another write does, so read it straight after the statement concerned.
qint64 DevStore::changes() const { return sqlite3_changes(db_); }

// Runs at every open, and IF NOT EXISTS leaves present tables as they are. A column added here
// therefore does not reach a database file made earlier.
void DevStore::taoBang() {
  const char* ddl[] = {
      "CREATE TABLE IF NOT EXISTS users (id INTEGER PRIMARY KEY, username TEXT UNIQUE, salt TEXT, password_sha TEXT,"
      " name TEXT, active INTEGER, roles TEXT, permissions TEXT, stores TEXT, last_franchise_id INTEGER)",
      "CREATE TABLE IF NOT EXISTS stores (franchise_id INTEGER PRIMARY KEY, location_id INTEGER, name TEXT,"
      " next_pos_no INTEGER DEFAULT 1)",
      "CREATE TABLE IF NOT EXISTS tokens (token TEXT PRIMARY KEY, user_id INTEGER, franchise_id INTEGER,"
      " created_at INTEGER)",
      "CREATE TABLE IF NOT EXISTS devices (franchise_id INTEGER, device_key TEXT, pos_no INTEGER, username TEXT,"
      " PRIMARY KEY (franchise_id, device_key))",
      "CREATE TABLE IF NOT EXISTS categories (id INTEGER PRIMARY KEY, name TEXT)",
      "CREATE TABLE IF NOT EXISTS units (id INTEGER PRIMARY KEY, name TEXT)",
      "CREATE TABLE IF NOT EXISTS customer_groups (id INTEGER PRIMARY KEY, name TEXT)",
      "CREATE TABLE IF NOT EXISTS products (id INTEGER PRIMARY KEY, json TEXT, updated_at TEXT)",
      "CREATE TABLE IF NOT EXISTS variations (id INTEGER PRIMARY KEY, product_id INTEGER, json TEXT, updated_at TEXT)",
      "CREATE TABLE IF NOT EXISTS customers (id INTEGER PRIMARY KEY, json TEXT, updated_at TEXT)",
      "CREATE TABLE IF NOT EXISTS invoices (uuid TEXT PRIMARY KEY, location_id INTEGER, invoice_code TEXT,"
      " payload TEXT, received_at INTEGER)",
      // An invoice number is looked up at every upload (held by another sale?).
      "CREATE INDEX IF NOT EXISTS invoices_code ON invoices (invoice_code)",
      "CREATE TABLE IF NOT EXISTS open_drafts (uuid TEXT PRIMARY KEY, invoice_code TEXT UNIQUE, location_id INTEGER,"
      " payload TEXT, opened_at INTEGER, saved_at INTEGER)",
      "CREATE TABLE IF NOT EXISTS closed_orders (uuid TEXT PRIMARY KEY, location_id INTEGER, reason TEXT,"
      " closed_at INTEGER)",
      "CREATE TABLE IF NOT EXISTS closed_codes (location_id INTEGER, code TEXT, closed_at INTEGER,"
      " PRIMARY KEY (location_id, code))",
      "CREATE TABLE IF NOT EXISTS table_status (location_id INTEGER PRIMARY KEY, tables TEXT, saved_at INTEGER)",
      "CREATE TABLE IF NOT EXISTS order_logs (uuid TEXT PRIMARY KEY, payload TEXT, received_at INTEGER)",
      "CREATE TABLE IF NOT EXISTS store_settings (franchise_id INTEGER, key TEXT, moc INTEGER, gia_tri TEXT,"
      " PRIMARY KEY (franchise_id, key))",
      "CREATE TABLE IF NOT EXISTS notices (id INTEGER PRIMARY KEY, json TEXT)",
      "CREATE TABLE IF NOT EXISTS notice_reads (notice_id INTEGER, user_id INTEGER, read_at INTEGER,"
      " PRIMARY KEY (notice_id, user_id))",
      "CREATE TABLE IF NOT EXISTS signals (name TEXT PRIMARY KEY, text TEXT)",
      "CREATE TABLE IF NOT EXISTS timed_services (product_id INTEGER PRIMARY KEY, json TEXT)",
      "CREATE TABLE IF NOT EXISTS promotions (id INTEGER PRIMARY KEY, json TEXT)",
  };
  // One statement per string, because sqlite3_prepare_v2 compiles only the first statement of its
  // text.
  for (const char* s : ddl) exec(s);
}

// Everything is written in one transaction. If a step throws, the uncommitted rows are lost when
// the connection closes, users stays empty, and the next open seeds from the start.
void DevStore::gieoHat() {
  exec("BEGIN");
  for (const Json& s : seed_["stores"])
    exec("INSERT INTO stores (franchise_id, location_id, name) VALUES (?, ?, ?)",
         {s["franchise_id"], s["location_id"], s["name"]});
  for (const Json& a : seed_["accounts"]) {
    // A fresh salt for each account gives equal passwords different digests.
    const QString salt = QString::number(QRandomGenerator::system()->generate64(), 16);
    exec("INSERT INTO users (username, salt, password_sha, name, active, roles, permissions, stores)"
         " VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
         {a["username"], salt.toStdString(),
          bamMatKhau(salt, QString::fromStdString(a["password"].get<std::string>())).toStdString(), a["name"],
          a.value("active", true), a.value("roles", Json::array()).dump(), a.value("permissions", Json::array()).dump(),
          a.value("stores", Json::array()).dump()});
  }
  const std::string now = QDateTime::currentDateTimeUtc().toString("yyyy-MM-dd HH:mm:ss").toStdString();
  const Json& cat = seed_["catalog"];
  qint64 catId = 0;
  // Units and groups take their ids from SQLite, counting from 1 in seed order. Products below
  // refer to units 1 to 5 and customers to groups 1 to 4, so the seed's lists need at least that
  // many entries.
  for (const Json& u : cat["units"]) exec("INSERT INTO units (name) VALUES (?)", {u});
  for (const Json& g : cat["customer_groups"]) exec("INSERT INTO customer_groups (name) VALUES (?)", {g});
  const int perCat = cat.value("products_per_category", 6);
  // These counters run on through all categories and then the timed services, which keeps ids
  // unique.
  qint64 pid = 0, vid = 0;
  static const char* sizes[] = {"Small", "Regular", "Large"};
  for (const Json& c : cat["categories"]) {
    ++catId;
    exec("INSERT INTO categories (id, name) VALUES (?, ?)", {catId, c});
    for (int i = 1; i <= perCat; ++i) {
      ++pid;
      const std::string name = c.get<std::string>() + " " + std::to_string(i);
      // Spreads prices from 15000 to 55000 in steps of 5000, the same on each run: product 1 gives
      // 7 % 9 = 7, so 50000, and product 2 gives 14 % 9 = 5, so 40000.
      const double price = 15000.0 + 5000.0 * double((pid * 7) % 9);
      Json p{{"id", pid},         {"name", name},         {"category_id", catId}, {"category_name", c},
             {"unit_id", 1 + pid % 5}, {"price", price}, {"is_service", false},   {"is_inactive", false},
             {"not_for_selling", false}, {"image", "demo-" + std::to_string(pid) + ".png"},
             {"printer_name", catId <= 3 ? "Bar" : "Kitchen"}};
      exec("INSERT INTO products (id, json, updated_at) VALUES (?, ?, ?)", {pid, p.dump(), now});
      // Every third product comes in three sizes, each 5000 above the last: product 3 costs 30000,
      // 35000 and 40000. The others get a single variation named "DUMMY".
      const int nVar = pid % 3 == 0 ? 3 : 1;
      for (int v = 0; v < nVar; ++v) {
        ++vid;
        Json var{{"id", vid},
                 {"product_id", pid},
                 {"name", nVar == 1 ? "DUMMY" : sizes[v]},
                 {"sub_sku", "SKU" + std::to_string(vid)},
                 {"barcode", "89300" + std::to_string(1000000 + vid)},
                 {"price", price + 5000.0 * v},
                 {"sell_price_inc_tax", price + 5000.0 * v},
                 {"ma_vach", "89300" + std::to_string(1000000 + vid)}};
        exec("INSERT INTO variations (id, product_id, json, updated_at) VALUES (?, ?, ?, ?)", {vid, pid, var.dump(), now});
      }
    }
  }
  // Time-billed services: one product with one variation each, in a category of its own name,
  // with the rule that "/timed-services" gives for it.
  for (const Json& t : seed_.value("timed_products", Json::array())) {
    const std::string catName = t.value("category_name", std::string("Services"));
    // The query sees rows of the still open transaction, so a service can join a catalog category
    // of the same name, and services that share a name share one category.
    const Json found = query("SELECT id FROM categories WHERE name = ?", {catName});
    qint64 cid = 0;
    if (found.empty()) {
      cid = ++catId;
      exec("INSERT INTO categories (id, name) VALUES (?, ?)", {cid, catName});
    } else {
      cid = found[0]["id"].get<qint64>();
    }
    ++pid;
    const double price = t.value("price", 0.0);
    Json p{{"id", pid},         {"name", t["name"]},       {"category_id", cid}, {"category_name", catName},
           {"unit_id", 1},      {"price", price},          {"is_service", true}, {"is_inactive", false},
           {"not_for_selling", false}, {"image", "demo-" + std::to_string(pid) + ".png"}, {"printer_name", "Bar"}};
    exec("INSERT INTO products (id, json, updated_at) VALUES (?, ?, ?)", {pid, p.dump(), now});
    ++vid;
    Json var{{"id", vid},         {"product_id", pid},           {"name", "DUMMY"},
             {"sub_sku", "SKU" + std::to_string(vid)},            {"barcode", "89300" + std::to_string(1000000 + vid)},
             {"price", price},    {"sell_price_inc_tax", price}, {"ma_vach", "89300" + std::to_string(1000000 + vid)}};
    exec("INSERT INTO variations (id, product_id, json, updated_at) VALUES (?, ?, ?, ?)", {vid, pid, var.dump(), now});
    // Only the keys the seed gives are copied; the others stay absent from the rule instead of
    // becoming null.
    Json rule{{"product_id", pid}};
    for (const char* k : {"minutes", "grace", "min_units", "rounding", "unit_name"})
      if (t.contains(k)) rule[k] = t[k];
    exec("INSERT INTO timed_services (product_id, json) VALUES (?, ?)", {pid, rule.dump()});
  }
  for (const Json& km : seed_.value("promotions", Json::array()))
    exec("INSERT INTO promotions (id, json) VALUES (?, ?)", {km["id"], km.dump()});
  const int nCust = cat.value("customers", 20);
  static const char* family[] = {"Nguyen", "Tran", "Le", "Pham", "Hoang", "Vo"};
  static const char* given[] = {"An", "Binh", "Chi", "Dung", "Giang", "Hanh", "Khoa", "Linh"};
  // Values follow from i alone: customer 1 is "Tran Binh", +84901000037, KH1001, group 2. The name
  // pairs repeat after 24 customers.
  for (int i = 1; i <= nCust; ++i) {
    Json c{{"id", i},
           {"customer_id", i},
           {"name", std::string(family[i % 6]) + " " + given[i % 8]},
           {"mobile", "+8490" + std::to_string(1000000 + i * 37)},
           {"customer_code", "KH" + std::to_string(1000 + i)},
           {"customer_group_id", 1 + i % 4}};
    exec("INSERT INTO customers (id, json, updated_at) VALUES (?, ?, ?)", {i, c.dump(), now});
  }
  for (const Json& n : seed_["notices"]) exec("INSERT INTO notices (id, json) VALUES (?, ?)", {n["id"], n.dump()});
  // Called before COMMIT, so what it writes through this store is kept or lost together with the
  // rest of the seed.
  dev_print::gieoLogo(*this);
  exec("COMMIT");
}
