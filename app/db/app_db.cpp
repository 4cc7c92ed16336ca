#include "base/nhat_ky_app.h"
#include "db/app_db.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include "db/app_db_impl.h"

namespace {

// Warnings of the database layer ("W db ..." in the application log).
void canhBao(const QString& message) { NhatKy::w(QStringLiteral("db"), message); }

const char* const kCreateTables[] = {
    "CREATE TABLE IF NOT EXISTS sync_queue ("
    "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
    "uuid TEXT NOT NULL UNIQUE, "
    "sync_type TEXT NOT NULL, "
    "payload TEXT NOT NULL, "
    "status TEXT NOT NULL DEFAULT 'PENDING', "
    "attempts INTEGER NOT NULL DEFAULT 0, "
    "last_error TEXT NULL, "
    "location_id INTEGER NOT NULL, "
    "created_at INTEGER NOT NULL, "
    "synced_at INTEGER NULL, "
    "next_try_at INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS invoice_codes ("
    "prefix TEXT NOT NULL, "
    "location_id INTEGER NOT NULL, "
    "max_no INTEGER NOT NULL DEFAULT 0, "
    "PRIMARY KEY (prefix, location_id))",
    "CREATE TABLE IF NOT EXISTS products ("
    "product_id TEXT NOT NULL, "
    "name TEXT NULL, "
    "category_name TEXT NULL, "
    "price REAL NOT NULL DEFAULT 0.0, "
    "image TEXT NULL, "
    "updated_at INTEGER NULL, "
    "deleted_at TEXT NULL, "
    "PRIMARY KEY (product_id))",
    "CREATE TABLE IF NOT EXISTS variations ("
    "variation_id TEXT NOT NULL, "
    "product_id TEXT NOT NULL, "
    "name TEXT NULL, "
    "sell_price REAL NOT NULL DEFAULT 0.0, "
    "deleted_at TEXT NULL, "
    "barcode TEXT NULL, "
    "PRIMARY KEY (variation_id))",
    "CREATE TABLE IF NOT EXISTS customers ("
    "customer_id TEXT NOT NULL, "
    "name TEXT NULL, "
    "mobile TEXT NULL, "
    "deleted_at TEXT NULL, "
    "group_id INTEGER NULL, "
    "PRIMARY KEY (customer_id))",
    "CREATE TABLE IF NOT EXISTS app_settings ("
    "key TEXT NOT NULL, "
    "value TEXT NOT NULL, "
    "PRIMARY KEY (key))",
};
const char* const kCreateOpenOrders =
    "CREATE TABLE IF NOT EXISTS open_orders ("
    "table_no INTEGER NOT NULL PRIMARY KEY, "
    "payload TEXT NOT NULL, "
    "updated_at INTEGER NOT NULL)";

const char* const kDeleteCatalogMarks = "DELETE FROM app_settings WHERE key LIKE 'sync.lastSync.catalog.%'";

void taoChiMuc(SQLite::Database& db) {
  db.exec("CREATE INDEX IF NOT EXISTS ix_sq_status_id ON sync_queue (status, id)");
  db.exec("CREATE INDEX IF NOT EXISTS ix_sq_synced ON sync_queue (status, synced_at)");
}

// The parts appended to a setting, each a row of its own (an append writes its own text, not the
// whole value again), read after the setting's stored value in the order written.
void taoPhanSetting(SQLite::Database& db) {
  db.exec("CREATE TABLE IF NOT EXISTS setting_parts (id INTEGER PRIMARY KEY, key TEXT NOT NULL, value TEXT NOT NULL)");
  db.exec("CREATE INDEX IF NOT EXISTS ix_setting_parts_key ON setting_parts (key, id)");
}

// Adds the column unless the table has it already.
void themCot(SQLite::Database& db, const char* table, const char* column, const char* definition) {
  SQLite::Statement q(db, "SELECT 1 FROM pragma_table_info(?) WHERE name = ?");
  q.bind(1, table);
  q.bind(2, column);
  if (q.executeStep()) return;
  db.exec(std::string("ALTER TABLE ") + table + " ADD COLUMN " + column + " " + definition);
}

void nangCap(SQLite::Database& db, int from) {
  if (from < 2) taoChiMuc(db);
  if (from < 3) db.exec(kCreateOpenOrders);
  if (from < 5) themCot(db, "products", "category_name", "TEXT NULL");
  if (from < 6) {
    themCot(db, "products", "image", "TEXT NULL");
    db.exec(kDeleteCatalogMarks);
  }
  if (from < 7) {
    themCot(db, "variations", "barcode", "TEXT NULL");
    db.exec(kDeleteCatalogMarks);
  }
  if (from < 8) {
    themCot(db, "customers", "group_id", "INTEGER NULL");
    db.exec(kDeleteCatalogMarks);
  }
  if (from < 4) {
    themCot(db, "sync_queue", "next_try_at", "INTEGER NOT NULL DEFAULT 0");
    db.exec("UPDATE sync_queue SET status='PENDING', next_try_at=0 WHERE status='FAILED'");
  }
}

}  // namespace

// ---- connection -------------------------------------------------------------------------

namespace db_sql {

void baoLoiDia(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const SQLite::Exception& e) {
    const int ma = e.getErrorCode() & 0xff;
    if (ma == SQLITE_FULL) ghi_dia::baoLoi(ghi_dia::kCsdl, true, QString::fromUtf8(e.what()));
    else if (ma == SQLITE_IOERR || ma == SQLITE_READONLY || ma == SQLITE_CANTOPEN || ma == SQLITE_PERM)
      ghi_dia::baoLoi(ghi_dia::kCsdl, false, QString::fromUtf8(e.what()));
  } catch (...) {
    // Not a failure of the file.
  }
}

}  // namespace db_sql

namespace {
constexpr const char* kMmap = "PRAGMA mmap_size = 268435456";
}  // namespace

SQLite::Database& AppDb::Impl::conn() {
  if (closed) throw DbError("the database is closed");
  if (sticky) std::rethrow_exception(sticky);
  if (db) return *db;
  QString file;
  try {
    file = target();
  } catch (...) {
    sticky = std::current_exception();
    throw;
  }
  // A new database is made readable by its user only (SQLite gives its journals the same rights).
  if (!file.startsWith(QLatin1Char(':')) && !QFileInfo::exists(file)) {
    QFile f(file);
    if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) f.close();
  }
  // A failure to open leaves the next statement to try again.
  auto c = std::make_unique<SQLite::Database>(file.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, 5000);
  try {
    // Reads through a memory map: no copy into the page cache of the connection, which halves
    // the first read of the catalog tables after the file is opened.
    c->exec(kMmap);
    AppDb::migration(*c);
  } catch (...) {
    sticky = std::current_exception();
    throw;
  }
  db = std::move(c);
  path = file;
  return *db;
}

void AppDb::Impl::boTrangMap() {
  if (!db) return;
  // A change of the size unmaps the file; none of the cached statements holds a page then.
  try {
    db->exec("PRAGMA mmap_size = 0");
    db->exec(kMmap);
  } catch (const std::exception&) {
    // The pages stay mapped until the next try: only memory, the read it follows stands.
  }
}

void AppDb::Impl::dong() {
  cache.clear();
  db.reset();
  closed = true;
}

namespace db_sql {

Lenh::Lenh(AppDb::Impl& d, const char* sql) {
  SQLite::Database& db = d.conn();
  auto& slot = d.cache[sql];
  if (!slot) slot = std::make_unique<SQLite::Statement>(db, sql);
  s_ = slot.get();
  s_->tryReset();
  s_->clearBindings();
}

QString text(const SQLite::Column& c) {
  const char* t = c.getText();
  return QString::fromUtf8(t, c.getBytes());
}

}  // namespace db_sql

void AppDb::migration(SQLite::Database& db) {
  const int stored = db.execAndGet("PRAGMA user_version").getInt();
  if (stored == 0) {
    // auto_vacuum only takes effect before the first table exists.
    db.exec("PRAGMA auto_vacuum = INCREMENTAL");
    for (const char* sql : kCreateTables) db.exec(sql);
    db.exec(kCreateOpenOrders);
    taoChiMuc(db);
  } else if (stored > schemaVersion) {
    canhBao(QStringLiteral("file version %1 is newer than %2: opened without upgrade")
                .arg(stored)
                .arg(schemaVersion));
  } else if (stored != schemaVersion) {
    nangCap(db, stored);
  }
  db.exec("PRAGMA journal_mode = WAL");
  db.exec("PRAGMA auto_vacuum = INCREMENTAL");
  db.exec("PRAGMA foreign_keys = ON");
  // Version 9's table, made in every file the settings are read from (a newer one included).
  taoPhanSetting(db);
  // A newer file keeps its own version.
  if (stored < schemaVersion) db.exec("PRAGMA user_version = " + std::to_string(schemaVersion));
}

// ---- object -----------------------------------------------------------------------------

AppDb::AppDb(std::function<QString()> target, Clock clock)
    : d_(std::make_unique<Impl>()), worker_(std::make_unique<SerialWorker>()) {
  d_->target = std::move(target);
  d_->clock = std::move(clock);
}

AppDb::~AppDb() {
  // Jobs posted before still run; the connection goes with the state afterwards.
  worker_.reset();
}

std::shared_ptr<AppDb> AppDb::overFile(QString path, Clock clock) {
  return std::make_shared<AppDb>([path] { return path; }, std::move(clock));
}

QCoro::Task<> AppDb::close() {
  std::function<void(Impl&)> job = [](Impl& d) { d.dong(); };
  auto t = chay<void>(std::move(job));
  co_await t;
}

QCoro::Task<QString> AppDb::duongDan() {
  std::function<QString(Impl&)> job = [](Impl& d) {
    d.conn();
    return d.path;
  };
  auto t = chay<QString>(std::move(job));
  co_return co_await t;
}
