#include "base/nhat_ky_app.h"
#include "db/app_db.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include "db/app_db_impl.h"
#include "db/csdl_hong.h"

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
  } catch (const LoiGhiDia& e) {
    ghi_dia::baoLoi(ghi_dia::kCsdl, e.hetCho(), QString::fromUtf8(e.what()));
  } catch (...) {
    // Not a failure of the file.
  }
}

}  // namespace db_sql

namespace {
constexpr const char* kMmap = "PRAGMA mmap_size = 268435456";
}  // namespace

namespace {

// Opens file and prepares it; a new file is made readable by its user only (SQLite gives its
// journals the same rights).
std::unique_ptr<SQLite::Database> moVaChuanBi(const QString& file) {
  if (!file.startsWith(QLatin1Char(':')) && !QFileInfo::exists(file)) {
    QFile f(file);
    if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) f.close();
  }
  auto c = std::make_unique<SQLite::Database>(file.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, 5000);
  try {
    // Reads through a memory map: no copy into the page cache of the connection, which halves
    // the first read of the catalog tables after the file is opened.
    c->exec(kMmap);
    AppDb::migration(*c);
  } catch (const SQLite::Exception& e) {
    // An I/O failure where the system said the file cannot grow is a full disk.
    const int n = sqlite3_system_errno(c->getHandle());
    if ((e.getErrorCode() & 0xff) == SQLITE_IOERR && ghi_dia::hetCho(n))
      throw LoiGhiDia(std::string(e.what()) + " (no room for the file to grow)", n);
    throw;
  }
  return c;
}

QString chuLoi(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return QString::fromUtf8(x.what());
  } catch (...) {
  }
  return QStringLiteral("an unknown error");
}

constexpr int kDungLaiToiDa = 3;  // rebuilds of one connection in a run

}  // namespace

SQLite::Database& AppDb::Impl::conn() {
  if (closed) throw DbError("the database is closed");
  if (sticky) std::rethrow_exception(sticky);
  if (db) return *db;
  QString file;
  try {
    file = target();
  } catch (...) {
    // A data folder that cannot be made is the disk's state: the next statement tries again.
    if (!csdl_hong::loiDia(std::current_exception())) sticky = std::current_exception();
    throw;
  }
  const bool tep = !file.startsWith(QLatin1Char(':'));
  // The file's check (started at start-up for the stored store), waited for a short time: a file
  // it found damaged is set aside before anything reads it.
  const quint64 theHe = csdl_hong::theHe();
  if (tep && cuuTu.isEmpty() && !khongDoiDuoc && soLanDungLai < kDungLaiToiDa) {
    const auto k = csdl_hong::ketQua(file, csdl_hong::choMoMs.load());
    if (k && k->hong()) {
      path = file;
      if (const QString cu = datSangBen(k->chiTiet); !cu.isEmpty()) {
        cuuTu = cu;
        cuuLyDo = k->chiTiet;
      }
    }
  }
  std::unique_ptr<SQLite::Database> c;
  try {
    c = moVaChuanBi(file);
  } catch (...) {
    const std::exception_ptr e = std::current_exception();
    if (!tep || !csdl_hong::laHong(e) || !cuuTu.isEmpty() || khongDoiDuoc || soLanDungLai >= kDungLaiToiDa) {
      // A failure of the disk (no room, no rights) or a damaged file left in use is tried again
      // at the next statement; any other fails every later statement.
      if (!csdl_hong::loiDia(e) && !csdl_hong::laHong(e)) sticky = e;
      throw;
    }
    // Damaged where the opening reads (its first page, its schema): set aside, made anew.
    path = file;
    const QString cu = datSangBen(chuLoi(e));
    if (cu.isEmpty()) throw;
    cuuTu = cu;
    cuuLyDo = chuLoi(e);
    c = moVaChuanBi(file);
  }
  db = std::move(c);
  path = file;
  theHeDaXem = theHe;
  lanLamMoi = csdl_hong::soLanLamMoi(file);
  if (!cuuTu.isEmpty()) lamMoiXong();
  return *db;
}

QString AppDb::Impl::datSangBen(const QString& lyDo) {
  const QString cu = csdl_hong::datSangBen(path, QDateTime::currentDateTime());
  if (cu.isEmpty()) {
    khongDoiDuoc = true;
    NhatKy::e(QStringLiteral("db"), QStringLiteral("%1 is damaged (%2) and could not be set aside: left in use")
                                        .arg(QFileInfo(path).fileName(), lyDo));
    return cu;
  }
  ++soLanDungLai;
  NhatKy::e(QStringLiteral("db"), QStringLiteral("%1 is damaged (%2): set aside as %3, a new file is made")
                                      .arg(QFileInfo(path).fileName(), lyDo, QFileInfo(cu).fileName()));
  return cu;
}

void AppDb::Impl::lamMoiXong() {
  csdl_hong::DungLai dl;
  dl.luc = now();
  dl.tepCu = QFileInfo(cuuTu).fileName();
  dl.lyDo = cuuLyDo;
  try {
    dl.cuu = csdl_hong::cuuHang(*db, cuuTu);
    SQLite::Statement ca(*db, "SELECT 1 FROM app_settings WHERE key = 'ca.phien' AND value <> ''");
    dl.coCa = ca.executeStep();
  } catch (const std::exception& e) {
    const std::exception_ptr loi = loiCuaDia(std::current_exception());
    if (csdl_hong::loiDia(loi)) {
      // The disk refused the copy: the new file is left unfinished and not used; the next
      // statement opens it and copies again (the rows it holds stay).
      NhatKy::e(QStringLiteral("db"), QStringLiteral("rows of the damaged file not all copied yet: ") + QString::fromUtf8(e.what()));
      cache.clear();
      db.reset();
      std::rethrow_exception(loi);
    }
    NhatKy::e(QStringLiteral("db"), QStringLiteral("rows of the damaged file not copied: ") + QString::fromUtf8(e.what()));
  }
  cuuTu.clear();
  cuuLyDo.clear();
  cache.clear();
  csdl_hong::daLamMoi(path);
  lanLamMoi = csdl_hong::soLanLamMoi(path);
  theHeDaXem = csdl_hong::theHe();
  if (csdl_hong::sauKhiDungLai) {
    try {
      csdl_hong::sauKhiDungLai(path, dl);
    } catch (const std::exception& e) {
      NhatKy::e(QStringLiteral("db"), QStringLiteral("the rebuild's own step failed: ") + QString::fromUtf8(e.what()));
    }
  }
  try {
    SQLite::Statement q(*db,
                        "INSERT INTO app_settings (key, value) VALUES (?, ?) "
                        "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    q.bind(1, csdl_hong::kKhoa);
    q.bind(2, dl.toJson().dump());
    q.exec();
  } catch (const std::exception& e) {
    NhatKy::e(QStringLiteral("db"), QStringLiteral("the record of the rebuild not written: ") + QString::fromUtf8(e.what()));
  }
  QStringList cuu;
  for (auto it = dl.cuu.begin(); it != dl.cuu.end(); ++it) cuu << it.key() + "=" + QString::number(it.value());
  NhatKy::e(QStringLiteral("db"), QStringLiteral("%1 made anew: rows kept from the damaged file %2; %3 sales queued again from the backup log")
                                      .arg(QFileInfo(path).fileName(), cuu.join(QLatin1Char(' ')))
                                      .arg(dl.soDen));
  csdl_hong::baoDaDungLai(path);
}

void AppDb::Impl::dungLai(const QString& lyDo) {
  if (closed || path.isEmpty() || khongDoiDuoc || !cuuTu.isEmpty() || soLanDungLai >= kDungLaiToiDa) return;
  cache.clear();
  db.reset();
  const QString cu = datSangBen(lyDo);
  if (cu.isEmpty()) return;  // the next statement opens the damaged file again
  cuuTu = cu;
  cuuLyDo = lyDo;
  try {
    conn();
  } catch (const std::exception& e) {
    // No new file yet (no room, no rights): the next statement makes it and copies the rows then.
    NhatKy::e(QStringLiteral("db"), QStringLiteral("the new store file not made yet: ") + QString::fromUtf8(e.what()));
  }
}

void AppDb::Impl::xemKiem() {
  if (!db || path.isEmpty()) return;  // not open: its opening looks at the check
  const quint64 g = csdl_hong::theHe();
  if (g == theHeDaXem) return;
  theHeDaXem = g;
  if (csdl_hong::soLanLamMoi(path) != lanLamMoi) {
    // Another connection set the damaged file aside: this one opens the new file.
    cache.clear();
    db.reset();
    return;
  }
  if (const auto k = csdl_hong::ketQua(path, 0); k && k->hong()) dungLai(k->chiTiet);
}

void AppDb::Impl::xemLoi(const std::exception_ptr& error) {
  db_sql::baoLoiDia(error);
  if (csdl_hong::laHong(error)) {
    hong = true;
    lyDoHong = chuLoi(error);
  } else if (const std::optional<bool> dia = csdl_hong::loiDia(error); dia && !*dia) {
    boKetNoi = true;
  }
}

std::exception_ptr AppDb::Impl::loiCuaDia(const std::exception_ptr& error) const {
  try {
    std::rethrow_exception(error);
  } catch (const SQLite::Exception& e) {
    if ((e.getErrorCode() & 0xff) != SQLITE_IOERR || !db) return error;
    const int n = sqlite3_system_errno(db->getHandle());
    if (ghi_dia::hetCho(n)) return std::make_exception_ptr(LoiGhiDia(std::string(e.what()) + " (no room for the file to grow)", n));
  } catch (...) {
  }
  return error;
}

void AppDb::Impl::sauViec() {
  if (std::exchange(hong, false)) {
    boKetNoi = false;
    dungLai(std::exchange(lyDoHong, QString()));
    return;
  }
  if (std::exchange(boKetNoi, false) && db) {
    cache.clear();
    db.reset();
  }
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
