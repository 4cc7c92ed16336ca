/*
 * Checks what opening a database does to its file: the tables a new one gets, the steps that bring
 * an older one to version 9, and what happens when the file is newer, broken or cannot be reached.
 * Opening is lazy, so a case first prepares the file with plain SQL, then runs a statement through
 * AppDb to trigger the opening. Most cases close it before reading the result directly with the
 * dbt helpers. The last cases count calls of the path function to show which failures are
 * remembered and which are tried again.
 */
#include <QRegularExpression>
#include <QTest>

#include "await_task.h"
#include "db/app_db.h"
#include "db_fixture.h"
#include "base/nhat_ky_app.h"
#include "test_registry.h"

namespace {

// The tables of one version of the schema, as older releases left them.
QStringList legacySchema(int version) {
  // The version decides which later additions are present. Version 3, for example, has open_orders
  // and both sync_queue indexes but lacks next_try_at, category_name, image, barcode and group_id.
  // setting_parts is in none of them, so the upgrade always has that to add.
  QStringList s;
  s << QString("CREATE TABLE sync_queue (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, uuid TEXT NOT NULL UNIQUE, "
               "sync_type TEXT NOT NULL, payload TEXT NOT NULL, status TEXT NOT NULL DEFAULT 'PENDING', "
               "attempts INTEGER NOT NULL DEFAULT 0, last_error TEXT NULL, location_id INTEGER NOT NULL, "
               "created_at INTEGER NOT NULL, synced_at INTEGER NULL%1)")
           .arg(version >= 4 ? ", next_try_at INTEGER NOT NULL DEFAULT 0" : "");
  s << "CREATE TABLE invoice_codes (prefix TEXT NOT NULL, location_id INTEGER NOT NULL, max_no INTEGER NOT NULL "
       "DEFAULT 0, PRIMARY KEY (prefix, location_id))";
  s << QString("CREATE TABLE products (product_id TEXT NOT NULL PRIMARY KEY, name TEXT NULL%1, price REAL NOT NULL "
               "DEFAULT 0.0%2, updated_at INTEGER NULL, deleted_at TEXT NULL)")
           .arg(version >= 5 ? ", category_name TEXT NULL" : "", version >= 6 ? ", image TEXT NULL" : "");
  s << QString("CREATE TABLE variations (variation_id TEXT NOT NULL PRIMARY KEY, product_id TEXT NOT NULL, name TEXT "
               "NULL, sell_price REAL NOT NULL DEFAULT 0.0, deleted_at TEXT NULL%1)")
           .arg(version >= 7 ? ", barcode TEXT NULL" : "");
  s << QString("CREATE TABLE customers (customer_id TEXT NOT NULL PRIMARY KEY, name TEXT NULL, mobile TEXT NULL, "
               "deleted_at TEXT NULL%1)")
           .arg(version >= 8 ? ", group_id INTEGER NULL" : "");
  s << "CREATE TABLE app_settings (key TEXT NOT NULL PRIMARY KEY, value TEXT NOT NULL)";
  if (version >= 3) s << "CREATE TABLE open_orders (table_no INTEGER NOT NULL PRIMARY KEY, payload TEXT NOT NULL, "
                         "updated_at INTEGER NOT NULL)";
  if (version >= 2)
    s << "CREATE INDEX ix_sq_status_id ON sync_queue (status, id)"
      << "CREATE INDEX ix_sq_synced ON sync_queue (status, synced_at)";
  // One catalog mark and one unrelated setting, to tell a targeted delete from a clearing of the
  // whole table.
  s << "INSERT INTO app_settings VALUES ('sync.lastSync.catalog.1.2', 'x'), ('ui.other', 'kept')";
  // A refused row with three attempts, used to see what the upgrade makes of work still waiting.
  s << "INSERT INTO sync_queue (uuid, sync_type, payload, status, attempts, location_id, created_at) "
       "VALUES ('f', 'invoice', '{}', 'FAILED', 3, 1, 1)";
  // A recognisable due time: if the upgrade reset it by mistake, the 999 would be gone.
  if (version >= 4) s << "UPDATE sync_queue SET next_try_at = 999";
  // Must stay the last statement, because upgrades() inserts its extra column just before it.
  s << QString("PRAGMA user_version = %1").arg(version);
  return s;
}

// The key need not exist. The read is there only to force the opening, with whatever creation or
// upgrade comes with it.
void touch(AppDb& db) { awaitTask(db.getSetting("probe")); }

}  // namespace

class AppDbSchemaTest : public QObject {
  Q_OBJECT
 private slots:
  void freshFile() {
    QTemporaryDir dir;
    const QString f = dir.path() + "/new.sqlite";
    {
      auto db = AppDb::overFile(f);
      QVERIFY(!QFileInfo::exists(f));  // lazy: nothing until the first statement
      touch(*db);
      awaitTask(db->close());
    }
    // Gives a column as name, type, not-null flag, default and place in the primary key. That
    // place counts from 1, so location_id in invoice_codes ends in 2 as the second part of a joint
    // key. The word notnull is quoted because SQLite has it as an operator.
    const auto cols = [&](const QString& t) {
      return dbt::rows(f, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('" + t + "')");
    };
    QCOMPARE(cols("sync_queue"),
             QStringList({"id,INTEGER,1,NULL,1", "uuid,TEXT,1,NULL,0", "sync_type,TEXT,1,NULL,0",
                          "payload,TEXT,1,NULL,0", "status,TEXT,1,'PENDING',0", "attempts,INTEGER,1,0,0",
                          "last_error,TEXT,0,NULL,0", "location_id,INTEGER,1,NULL,0", "created_at,INTEGER,1,NULL,0",
                          "synced_at,INTEGER,0,NULL,0", "next_try_at,INTEGER,1,0,0"}));
    QCOMPARE(cols("invoice_codes"),
             QStringList({"prefix,TEXT,1,NULL,1", "location_id,INTEGER,1,NULL,2", "max_no,INTEGER,1,0,0"}));
    QCOMPARE(cols("products"), QStringList({"product_id,TEXT,1,NULL,1", "name,TEXT,0,NULL,0",
                                            "category_name,TEXT,0,NULL,0", "price,REAL,1,0.0,0",
                                            "image,TEXT,0,NULL,0", "updated_at,INTEGER,0,NULL,0",
                                            "deleted_at,TEXT,0,NULL,0"}));
    QCOMPARE(cols("variations"),
             QStringList({"variation_id,TEXT,1,NULL,1", "product_id,TEXT,1,NULL,0", "name,TEXT,0,NULL,0",
                          "sell_price,REAL,1,0.0,0", "deleted_at,TEXT,0,NULL,0", "barcode,TEXT,0,NULL,0"}));
    QCOMPARE(cols("customers"), QStringList({"customer_id,TEXT,1,NULL,1", "name,TEXT,0,NULL,0",
                                             "mobile,TEXT,0,NULL,0", "deleted_at,TEXT,0,NULL,0",
                                             "group_id,INTEGER,0,NULL,0"}));
    QCOMPARE(cols("app_settings"), QStringList({"key,TEXT,1,NULL,1", "value,TEXT,1,NULL,0"}));
    QCOMPARE(cols("open_orders"), QStringList({"table_no,INTEGER,1,NULL,1", "payload,TEXT,1,NULL,0",
                                               "updated_at,INTEGER,1,NULL,0"}));
    // Ordering by rowid gives the order of creation. The name filter hides SQLite's own tables,
    // such as the sqlite_sequence that AUTOINCREMENT brings along.
    QCOMPARE(dbt::rows(f, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                          "ORDER BY rowid"),
             QStringList({"sync_queue", "invoice_codes", "products", "variations", "customers", "app_settings",
                          "open_orders", "setting_parts"}));
    QCOMPARE(cols("setting_parts"),
             QStringList({"id,INTEGER,0,NULL,1", "key,TEXT,1,NULL,0", "value,TEXT,1,NULL,0"}));
    // Indexes that SQLite makes itself for UNIQUE and primary keys have no SQL text, so the null
    // test leaves just the ones created by statement. The order of their columns matters: status
    // first, then id, serves a read of one status in id order.
    QCOMPARE(dbt::rows(f, "SELECT m.name || ':' || group_concat(c.name) FROM sqlite_master m, "
                          "pragma_index_info(m.name) c WHERE m.type = 'index' AND m.sql IS NOT NULL "
                          "GROUP BY m.name ORDER BY m.name"),
             QStringList({"ix_setting_parts_key:key,id", "ix_sq_status_id:status,id", "ix_sq_synced:status,synced_at"}));
    QCOMPARE(dbt::num(f, "PRAGMA user_version"), 9);
    QCOMPARE(dbt::str(f, "PRAGMA journal_mode"), QString("wal"));
    QCOMPARE(dbt::num(f, "PRAGMA auto_vacuum"), 2);  // incremental, set before the tables
  }

  void upgrades_data() {
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("failedBecomePending");
    QTest::addColumn<bool>("imageAlready");
    // Versions below 4 have no next_try_at, so their FAILED rows have no due time. They are
    // expected back as PENDING with a due time of 0 and their attempts kept.
    QTest::newRow("from 1") << 1 << true << false;
    QTest::newRow("from 3") << 3 << true << false;
    // SQLite refuses to add a column that exists, so the step has to look first or the whole
    // upgrade would fail on such a file.
    QTest::newRow("from 3, image column already there") << 3 << true << true;
    QTest::newRow("from 4") << 4 << false << false;
    QTest::newRow("from 7") << 7 << false << false;
    // Only the step to 9 runs here. It does not touch the catalog, so the catalog mark must
    // survive.
    QTest::newRow("from 8") << 8 << false << false;
  }
  void upgrades() {
    QFETCH(int, version);
    QFETCH(bool, failedBecomePending);
    QFETCH(bool, imageAlready);
    QTemporaryDir dir;
    const QString f = dir.path() + "/old.sqlite";
    QStringList sql = legacySchema(version);
    if (imageAlready) sql.insert(sql.size() - 1, "ALTER TABLE products ADD COLUMN image TEXT");
    dbt::exec(f, sql);
    {
      auto db = AppDb::overFile(f);
      touch(*db);
      // Closed before the checks so that they read what the upgrade left in the file, not the
      // state of an open connection.
      awaitTask(db->close());
    }
    QCOMPARE(dbt::num(f, "PRAGMA user_version"), 9);
    QVERIFY(dbt::hasColumn(f, "setting_parts", "value"));
    QCOMPARE(dbt::num(f, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'ix_setting_parts_key'"), 1);
    // Names the columns added between versions 4 and 8. For a later starting version some were
    // there from the beginning, and the check is then that the upgrade did not lose them.
    for (const auto& [t, c] : {std::pair{"products", "category_name"}, {"products", "image"},
                               {"variations", "barcode"}, {"customers", "group_id"}, {"sync_queue", "next_try_at"}})
      QVERIFY2(dbt::hasColumn(f, t, c), c);
    QVERIFY(dbt::num(f, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'open_orders'") == 1);
    QCOMPARE(dbt::num(f, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'ix_sq_%'"), 2);
    // Catalog marks go (every version below 8 runs a catalog step); other settings stay.
    QCOMPARE(dbt::rows(f, "SELECT key FROM app_settings ORDER BY key"),
             version < 8 ? QStringList({"ui.other"}) : QStringList({"sync.lastSync.catalog.1.2", "ui.other"}));
    // From version 3 the row reads PENDING,3,0; from version 4 on it keeps its status and the due
    // time of 999.
    QCOMPARE(dbt::rows(f, "SELECT status, attempts, next_try_at FROM sync_queue"),
             QStringList{failedBecomePending ? "PENDING,3,0" : "FAILED,3,999"});
    QCOMPARE(dbt::str(f, "PRAGMA journal_mode"), QString("wal"));
  }

  void newerFileIsNotRewrittenDown() {
    QTemporaryDir dir;
    const QString f = dir.path() + "/newer.sqlite";
    // The products table is deliberately bare: had upgrade steps run on this file, the image
    // column would have appeared in it.
    dbt::exec(f, {"CREATE TABLE app_settings (key TEXT NOT NULL PRIMARY KEY, value TEXT NOT NULL)",
                  "CREATE TABLE products (product_id TEXT PRIMARY KEY)", "PRAGMA user_version = 10"});
    QTemporaryDir logs;
    // The warning is logged during the opening, so the log must point to its own folder before the
    // database is used.
    NhatKy::reset();
    NhatKy::setFolder(logs.path());
    awaitTask(NhatKy::moi());
    {
      auto db = AppDb::overFile(f);
      // A newer file is still usable for reading and writing; it is only spared the upgrade.
      awaitTask(db->setSetting("k", "v"));
      QCOMPARE(awaitTask(db->getSetting("k")), std::optional<QString>("v"));
      awaitTask(db->close());
    }
    QCOMPARE(dbt::num(f, "PRAGMA user_version"), 10);
    QVERIFY(!dbt::hasColumn(f, "products", "image"));
    NhatKy::xa();
    QByteArray logText;
    for (const QFileInfo& fi : QDir(logs.path()).entryInfoList({"pos-*.log"}, QDir::Files)) {
      QFile lf(fi.absoluteFilePath());
      if (lf.open(QIODevice::ReadOnly)) logText += lf.readAll();
    }
    // The log's state is static and outlives this case, so it is detached from the temporary
    // folder before that folder is deleted.
    NhatKy::reset();
    NhatKy::setFolder(QString());
    QVERIFY2(QRegularExpression(" W db +.*version 10 is newer than 9").match(QString::fromUtf8(logText)).hasMatch(),
             logText.constData());
    QCOMPARE(dbt::str(f, "PRAGMA journal_mode"), QString("wal"));
  }

  void pragmasOnEveryOpening() {
    QTemporaryDir dir;
    const QString f = dir.path() + "/current.sqlite";
    {
      auto db = AppDb::overFile(f);
      touch(*db);
      awaitTask(db->close());
    }
    // The journal mode is stored in the file, so this undoes what the first opening set. Leaving
    // WAL needs the file to itself, which is why the database was closed before.
    dbt::exec(f, {"PRAGMA journal_mode = DELETE"});
    QCOMPARE(dbt::str(f, "PRAGMA journal_mode"), QString("delete"));
    auto db = AppDb::overFile(f);
    touch(*db);
    // The file is already at version 9, so no upgrade runs. WAL can be back only because it is set
    // on opening, apart from the upgrade steps.
    QCOMPARE(dbt::str(f, "PRAGMA journal_mode"), QString("wal"));
  }

  void failedUpgradeFailsEveryStatementAndKeepsVersion() {
    QTemporaryDir dir;
    const QString f = dir.path() + "/broken.sqlite";
    // Version 4 without a products table: adding products.category_name fails.
    dbt::exec(f, {"CREATE TABLE app_settings (key TEXT NOT NULL PRIMARY KEY, value TEXT NOT NULL)",
                  "PRAGMA user_version = 4"});
    auto db = AppDb::overFile(f);
    QVERIFY_THROWS_EXCEPTION(std::exception, awaitTask(db->getSetting("a")));
    // Asked twice on purpose: after a failed upgrade the second statement must not slip through to
    // a half-upgraded database.
    QVERIFY_THROWS_EXCEPTION(std::exception, awaitTask(db->getSetting("a")));
    awaitTask(db->close());
    // The stored version must not run ahead of the tables, or a later opening would skip the steps
    // that failed.
    QCOMPARE(dbt::num(f, "PRAGMA user_version"), 4);
  }

  void lazyOpeningRunsOnceAndKeepsOrder() {
    QTemporaryDir dir;
    const QString f = dir.path() + "/lazy.sqlite";
    // Atomic and shared because the path function may run away from the test's thread, and the
    // count is read from here.
    auto calls = std::make_shared<std::atomic<int>>(0);
    AppDb db([calls, f] {
      ++*calls;
      return f;
    });
    QCOMPARE(calls->load(), 0);
    // Issued together, before the file is open: they run after the opening, in order.
    auto w1 = db.setSetting("k", "1");
    auto w2 = db.setSetting("k", "2");
    auto r = db.getSetting("k");
    // The read is awaited first although it was issued last. It sees 2 only if both writes ran
    // before it in the order of the calls, whatever the order of waiting.
    QCOMPARE(awaitTask(std::move(r)), std::optional<QString>("2"));
    awaitTask(std::move(w1));
    awaitTask(std::move(w2));
    QCOMPARE(calls->load(), 1);
    awaitTask(db.close());
    // Closing is final: a later statement throws and does not open the file again.
    QVERIFY_THROWS_EXCEPTION(DbError, awaitTask(db.getSetting("k")));
  }

  void unpreparedFolderFailsEveryLaterStatement() {
    auto calls = std::make_shared<std::atomic<int>>(0);
    AppDb db([calls]() -> QString {
      ++*calls;
      throw DbError("cannot create the data folder");
    });
    QVERIFY_THROWS_EXCEPTION(DbError, awaitTask(db.getSetting("k")));
    QVERIFY_THROWS_EXCEPTION(DbError, awaitTask(db.getSetting("k")));
    // The error thrown by the path function is kept and given to later statements. The function is
    // not called a second time, so the folder is not prepared again behind the caller's back.
    QCOMPARE(calls->load(), 1);
  }

  void fileThatCannotOpenIsTriedAgain() {
    QTemporaryDir dir;
    const QString f = dir.path() + "/later/db.sqlite";
    auto db = AppDb::overFile(f);
    // Here the path is known but its folder is missing, so SQLite cannot open the file. Unlike a
    // failed path function this is not remembered: once the folder exists, the same AppDb opens
    // and works.
    QVERIFY_THROWS_EXCEPTION(std::exception, awaitTask(db->getSetting("k")));
    QVERIFY(QDir().mkpath(dir.path() + "/later"));
    awaitTask(db->setSetting("k", "v"));
    QCOMPARE(awaitTask(db->getSetting("k")), std::optional<QString>("v"));
  }
};
VP_TEST(AppDbSchemaTest)
#include "schema_test.moc"
