// The queries of AppDb: outbox, settings, open orders, invoice counters, catalog rows and the
// queue statistics. Each runs as one job on the database's worker.
#include <algorithm>
#include <limits>
#include <map>
#include <vector>

#include <QCryptographicHash>
#include <SQLiteCpp/Transaction.h>

#include <nlohmann/json.hpp>

#include "db/app_db.h"
#include "db/app_db_impl.h"
#include "db/csdl_hong.h"
#include "db/lan_ghi_mon.h"

using db_sql::bind;
using db_sql::GiaoDich;
using db_sql::i64;
using db_sql::Lenh;
using db_sql::optI64;
using db_sql::optText;
using db_sql::text;

namespace {

// Turns calls on the UI side into SQL on the worker: a public method packs its arguments by value
// into a job, chay runs that job against Impl, and the awaiting caller gets the result or the
// rethrown error. Sales travel through sync_queue: enqueue or ghiThu adds a row, pendingBatch
// hands out those that are due, and ghiKetQua stores the verdict that ends a row or sets its next
// try. A setting is spread over app_settings and setting_parts, so its readers join the two and
// ghiSetting clears the parts when it replaces the text. Helpers that write two statements open no
// transaction themselves and rely on the calling job for it.
const char* const kSyncCols =
    "SELECT id, uuid, sync_type, payload, status, attempts, last_error, location_id, created_at, synced_at, "
    "next_try_at FROM sync_queue ";

// Reads by position, so the indexes 0 to 10 must follow the column order of kSyncCols; a column
// added in the middle there shifts all those after it here.
SyncQueueData docHang(SQLite::Statement& q) {
  SyncQueueData r;
  r.id = i64(q.getColumn(0));
  r.uuid = text(q.getColumn(1));
  r.syncType = text(q.getColumn(2));
  r.payload = text(q.getColumn(3));
  r.status = text(q.getColumn(4));
  r.attempts = i64(q.getColumn(5));
  r.lastError = optText(q.getColumn(6));
  r.locationId = i64(q.getColumn(7));
  r.createdAt = i64(q.getColumn(8));
  r.syncedAt = optI64(q.getColumn(9));
  r.nextTryAt = i64(q.getColumn(10));
  return r;
}

// For statements that give exactly one row whatever the table holds, such as an aggregate without
// GROUP BY or SELECT EXISTS. The result of the step is not looked at, so a query that can come
// back empty does not belong here.
qint64 demMot(AppDb::Impl& d, const char* sql) {
  Lenh q(d, sql);
  q->executeStep();
  return i64(q->getColumn(0));
}

// The upsert of one set of present columns: insert, or update the present non-key columns on
// a clash of the key. Table and column names are the code's own constants.
std::string upsertSql(const char* table, const char* key, const std::vector<const char*>& cols) {
  // With the key customer_id and the columns customer_id and name this gives INSERT INTO customers
  // (customer_id, name) VALUES (?, ?) ON CONFLICT(customer_id) DO UPDATE SET name = excluded.name.
  // Columns that are not listed keep their stored value on a clash.
  std::string names, marks, sets;
  for (const char* c : cols) {
    if (!names.empty()) {
      names += ", ";
      marks += ", ";
    }
    names += c;
    marks += "?";
    // Compared as text, not as pointers, since the same name may sit at two addresses.
    if (std::string(c) != key) {
      if (!sets.empty()) sets += ", ";
      sets += std::string(c) + " = excluded." + c;
    }
  }
  std::string sql = std::string("INSERT INTO ") + table + " (" + names + ") VALUES (" + marks + ") ON CONFLICT(" +
                    key + ") DO ";
  // A row carrying its key alone has nothing to update, and an empty SET list would not be valid
  // SQL, so a clash then does nothing.
  return sql + (sets.empty() ? std::string("NOTHING") : "UPDATE SET " + sets);
}

// One batch of catalog rows in one transaction, in the order given.
template <typename Companion>
void ghiLo(AppDb::Impl& d, const char* table, const char* key, const QList<Companion>& rows) {
  SQLite::Database& db = d.conn();
  SQLite::Transaction tx(db);
  // One prepared statement per set of present columns, found by its bit mask: rows with the same
  // columns share a statement and only bind new values. It is declared after tx, so on an
  // exception the statements go before the rollback.
  std::map<unsigned, std::unique_ptr<SQLite::Statement>> stmts;
  for (const Companion& r : rows) {
    const auto cols = r.cols();
    unsigned mask = 0;
    std::vector<const char*> names;
    bool keyPresent = false;
    unsigned bit = 0;
    // The fold runs over the columns from left to right, and bit moves on for absent ones too, so
    // a column keeps its bit in every row. With the first and third of three columns present the
    // mask is 1 + 4 = 5, and names holds those two in the same order.
    std::apply(
        [&](const auto&... c) {
          ((c.second->present() ? (mask |= 1u << bit, names.push_back(c.first),
                                   keyPresent = keyPresent || std::string(c.first) == key)
                                : false,
            ++bit),
           ...);
        },
        cols);
    // The conflict clause works on the key, so a row without it could not be matched to a stored
    // one. The throw leaves the whole batch unwritten, because tx rolls back when it is destroyed.
    if (!keyPresent) throw DbError(std::string("a row of ") + table + " without its key");
    auto& st = stmts[mask];
    if (!st) st = std::make_unique<SQLite::Statement>(db, upsertSql(table, key, names));
    // A statement that has run must be reset before it can be bound again. Old bindings need no
    // clearing: rows with the same mask bind every placeholder anew.
    st->reset();
    int i = 1;
    // Same left-to-right walk and same test of presence as the one that filled names, so
    // placeholder i belongs to the i-th name in the SQL.
    std::apply(
        [&](const auto&... c) { ((c.second->present() ? (bind(*st, i++, c.second->value()), 0) : 0), ...); }, cols);
    st->exec();
  }
  // The statements are finalised while the transaction is still open, so none of them is left on
  // the connection when it commits.
  stmts.clear();
  tx.commit();
}

}  // namespace

// ---- owner mark -------------------------------------------------------------------------

QString AppDb::dauChuQuan(int businessId, int franchiseId) {
  // Business 12 and store 3 give "12/3". cuaQuanNay compares this text exactly with the one stored
  // in a file, so a change of format would make existing files look like another store's.
  return QStringLiteral("%1/%2").arg(businessId).arg(franchiseId);
}

// Stored as an ordinary setting under the key that cuaQuanNay looks up when a default database is
// about to be adopted.
QCoro::Task<> AppDb::datChuQuan(int businessId, int franchiseId) {
  auto t = setSetting(QStringLiteral("pham_vi.quan"), dauChuQuan(businessId, franchiseId));
  co_await t;
}

// ---- outbox -----------------------------------------------------------------------------

QCoro::Task<> AppDb::enqueue(QString uuid, QString syncType, QString payload, qint64 locationId) {
  // Queuing the same uuid again is harmless: the first row stays with its payload, status and
  // attempts. The columns not named in the INSERT start from the table's defaults.
  std::function<void(Impl&)> job = [uuid, syncType, payload, locationId](Impl& d) {
    Lenh q(d,
           "INSERT INTO sync_queue (uuid, sync_type, payload, location_id, created_at) VALUES (?, ?, ?, ?, ?) "
           "ON CONFLICT(uuid) DO NOTHING");
    bind(*q, 1, uuid);
    bind(*q, 2, syncType);
    bind(*q, 3, payload);
    bind(*q, 4, locationId);
    bind(*q, 5, d.now());
    q->exec();
    // Outside a transaction the statement commits by itself, so the change is on disk here. chay
    // reads this flag after the job, clears it and reports that the disk takes writes.
    d.daGhi = true;
  };
  auto t = chay<void>(std::move(job));
  co_await t;
}

QCoro::Task<QList<SyncQueueData>> AppDb::pendingBatch(int limit, int offset) {
  std::function<QList<SyncQueueData>(Impl&)> job = [limit, offset](Impl& d) {
    // One ordered walk of the (status, id) index per status, merged: "status IN (...) ORDER BY
    // id" read every due row with its payload and sorted them all for each window of the upload.
    static const std::string sql = std::string(kSyncCols) + "WHERE status = 'PENDING' AND next_try_at <= ?1 UNION ALL " +
                                   kSyncCols + "WHERE status = 'FAILED' AND next_try_at <= ?1 ORDER BY id LIMIT ?2 OFFSET ?3";
    // The cache of prepared statements is keyed by the address of the SQL text, which is why the
    // string is static: its c_str() stays the same from call to call.
    Lenh q(d, sql.c_str());
    // ?1 stands in both halves of the union, so one binding serves both. The ORDER BY, LIMIT and
    // OFFSET apply to the merged result; the offset therefore counts rows that are due at this
    // call, and rows settled since an earlier call no longer count.
    bind(*q, 1, d.now());
    bind(*q, 2, limit);
    bind(*q, 3, offset);
    QList<SyncQueueData> out;
    while (q->executeStep()) out.push_back(docHang(*q));
    return out;
  };
  auto t = chay<QList<SyncQueueData>>(std::move(job));
  co_return co_await t;
}

// Doubles from 5 seconds: 0 attempts wait 5,000 ms, 1 waits 10,000, 2 wait 20,000 and 5 wait
// 160,000. From 6 on the product is 320,000 and is cut to 300,000, five minutes. A permanent
// refusal waits 30 minutes whatever the count.
qint64 AppDb::doTre(qint64 attempts, bool permanent) {
  if (permanent) return 1'800'000;
  // Limited before the shift, so that neither a negative nor a very large count can shift out of
  // range.
  const qint64 n = std::clamp<qint64>(attempts, 0, 6);
  return std::clamp<qint64>(5'000 * (qint64(1) << n), 5'000, 300'000);
}

namespace {

// Writes one verdict without looking at the row's present status, so a later verdict replaces an
// earlier one. now is passed in so that the verdicts of one reply share one time.
void ghiMotKetQua(AppDb::Impl& d, const AppDb::KetQuaHang& r, qint64 now) {
  if (r.accepted) {
    // attempts and next_try_at stay as they were: pendingBatch picks only PENDING and FAILED rows,
    // so a DONE row is not offered again.
    Lenh q(d, "UPDATE sync_queue SET status = 'DONE', synced_at = ?, last_error = NULL WHERE uuid = ?");
    bind(*q, 1, now);
    bind(*q, 2, r.uuid);
    q->exec();
    return;
  }
  // Stays 0 when no row has this uuid; the UPDATE below then matches nothing and the verdict has
  // no effect.
  qint64 n = 0;
  {
    Lenh q(d, "SELECT attempts FROM sync_queue WHERE uuid = ?");
    bind(*q, 1, r.uuid);
    if (q->executeStep()) n = i64(q->getColumn(0));
  }
  Lenh q(d, "UPDATE sync_queue SET status = 'FAILED', attempts = ?, last_error = ?, next_try_at = ? WHERE uuid = ?");
  // The wait is taken from the count before this refusal: a row with 2 attempts is stored with 3
  // and becomes due 20,000 ms after now. A refusal without an error text stores NULL, which
  // lyDoHoaDonLoi leaves out.
  bind(*q, 1, n + 1);
  bind(*q, 2, r.error);
  bind(*q, 3, now + AppDb::doTre(n, r.permanent));
  bind(*q, 4, r.uuid);
  q->exec();
}

}  // namespace

// Needs no transaction of its own: a verdict writes with a single UPDATE, which stands or falls
// alone.
QCoro::Task<> AppDb::ghiKetQua(QString uuid, bool accepted, std::optional<QString> error, bool permanent) {
  std::function<void(Impl&)> job = [r = KetQuaHang{uuid, accepted, error, permanent}](Impl& d) {
    ghiMotKetQua(d, r, d.now());
  };
  auto t = chay<void>(std::move(job));
  co_await t;
}

QCoro::Task<> AppDb::ghiKetQua(QList<KetQuaHang> results) {
  // An empty reply costs no job and no transaction.
  if (results.isEmpty()) co_return;
  std::function<void(Impl&)> job = [results = std::move(results)](Impl& d) {
    SQLite::Transaction tx(d.conn());
    const qint64 now = d.now();
    // A run of accepted rows is marked by one statement over their uuids (a JSON array); a
    // refusal ends the run, so that every row still gets its verdicts in the order given. OR
    // FAIL: a failure rolls back the whole transaction anyway, so the statement needs no undo
    // journal of its own (which spilled to a temporary file beyond 64 KiB of pages).
    nlohmann::json chap = nlohmann::json::array();
    // Writes the run collected so far and starts a new one. It does nothing on an empty run, so
    // two refusals in a row or a list ending in a refusal need no special case.
    auto ghiChap = [&] {
      if (chap.empty()) return;
      Lenh q(d,
             "UPDATE OR FAIL sync_queue SET status = 'DONE', synced_at = ?, last_error = NULL "
             "WHERE uuid IN (SELECT value FROM json_each(?))");
      bind(*q, 1, now);
      q->bind(2, chap.dump());
      q->exec();
      chap = nlohmann::json::array();
    };
    for (const KetQuaHang& r : results) {
      if (r.accepted) {
        chap.push_back(r.uuid.toStdString());
        continue;
      }
      // The run goes out before the refusal. For A accepted, B accepted, C refused, D accepted the
      // order is one statement for A and B, then C, then one for D. Were the same uuid accepted
      // and then refused, a late flush would let the acceptance win.
      ghiChap();
      ghiMotKetQua(d, r, now);
    }
    // The last run has no refusal after it to push it out, so it is written here, before the
    // commit.
    ghiChap();
    tx.commit();
  };
  auto t = chay<void>(std::move(job));
  co_await t;
}

// ---- settings ---------------------------------------------------------------------------

namespace {

// Each piece of a setting's value in order (its stored text, then its appended parts), as bytes
// valid during the call; whether it has any.
bool moiPhanSetting(AppDb::Impl& d, const QString& key, const std::function<void(QByteArrayView)>& phan) {
  // Tells an absent setting from an empty one: a stored row counts even when its text has no
  // bytes, so getSetting then gives an empty text and not none.
  bool co = false;
  Lenh q(d, "SELECT value FROM app_settings WHERE key = ?");
  bind(*q, 1, key);
  if (q->executeStep()) {
    const SQLite::Column c = q->getColumn(0);
    phan(QByteArrayView(c.getText(), c.getBytes()));
    co = true;
  }
  // Read whether or not a stored text was found, since ghiThu can append to a key that has no row
  // in app_settings. The ids give the order in which the parts were written.
  Lenh p(d, "SELECT value FROM setting_parts WHERE key = ? ORDER BY id");
  bind(*p, 1, key);
  while (p->executeStep()) {
    const SQLite::Column c = p->getColumn(0);
    phan(QByteArrayView(c.getText(), c.getBytes()));
    co = true;
  }
  return co;
}

}  // namespace

QCoro::Task<std::optional<QString>> AppDb::getSetting(QString key) {
  std::function<std::optional<QString>(Impl&)> job = [key](Impl& d) -> std::optional<QString> {
    // Each piece is whole text: a value without parts is converted once, as it is stored.
    QString all;
    if (!moiPhanSetting(d, key, [&all](QByteArrayView b) { all += QString::fromUtf8(b); })) return std::nullopt;
    return all;
  };
  auto t = chay<std::optional<QString>>(std::move(job));
  co_return co_await t;
}

namespace {

// Answers by position: the entry at index i belongs to keys[i], with none holding the place of an
// absent setting, so the list is as long as keys.
QList<std::optional<QString>> docSettings(AppDb::Impl& d, const QStringList& keys) {
  QList<std::optional<QString>> out;
  for (const QString& key : keys) {
    QString all;
    if (moiPhanSetting(d, key, [&all](QByteArrayView b) { all += QString::fromUtf8(b); })) out << all;
    else out << std::nullopt;
  }
  return out;
}

// The stored text of key (id 0, only when tu is 0) and the parts after the part tu, at most
// toiDa of them; whether parts are left.
bool docPhan(AppDb::Impl& d, const QString& key, qint64 tu, int toiDa, const std::function<void(qint64, QByteArrayView)>& moiPhan) {
  // The stored text carries no part id, so it is handed out as id 0 and only at the start of a
  // read. It does not count towards toiDa, and an empty one is not handed at all.
  if (tu <= 0) {
    Lenh q(d, "SELECT value FROM app_settings WHERE key = ?");
    bind(*q, 1, key);
    if (q->executeStep()) {
      const SQLite::Column c = q->getColumn(0);
      if (c.getBytes() > 0) moiPhan(0, QByteArrayView(c.getText(), c.getBytes()));
    }
  }
  Lenh p(d, "SELECT id, value FROM setting_parts WHERE key = ? AND id > ? ORDER BY id LIMIT ?");
  bind(*p, 1, key);
  bind(*p, 2, std::max<qint64>(tu, 0));
  // One row more than asked for, to learn whether anything is left without a second query. With
  // toiDa 2 and the parts 5, 6, 7 and 8 the limit is 3: 5 and 6 are handed, and the row of 7 only
  // makes the answer true. The caller goes on with tu = 6. The sum is made in 64 bits so that a
  // large toiDa cannot overflow.
  bind(*p, 3, qint64(std::max(toiDa, 0)) + 1);
  int n = 0;
  while (p->executeStep()) {
    if (n++ == toiDa) return true;
    const SQLite::Column c = p->getColumn(1);
    moiPhan(p->getColumn(0).getInt64(), QByteArrayView(c.getText(), c.getBytes()));
  }
  return false;
}

}  // namespace

// The keys are read in a single job, so no other job of this database can write between two of
// them and the values belong together.
QCoro::Task<QList<std::optional<QString>>> AppDb::getSettings(QStringList keys) {
  std::function<QList<std::optional<QString>>(Impl&)> job = [keys](Impl& d) { return docSettings(d, keys); };
  auto t = chay<QList<std::optional<QString>>>(std::move(job));
  co_return co_await t;
}

QCoro::Task<std::optional<QByteArray>> AppDb::dauVetSetting(QString key) {
  std::function<std::optional<QByteArray>(Impl&)> job = [key](Impl& d) -> std::optional<QByteArray> {
    QCryptographicHash h(QCryptographicHash::Sha256);
    // Hashing piece by piece gives the same digest as hashing the joined bytes: "ab" followed by
    // "c" counts as "abc". The fingerprint therefore does not depend on how the value is split
    // between the stored text and its parts.
    if (!moiPhanSetting(d, key, [&h](QByteArrayView b) { h.addData(b); })) return std::nullopt;
    return h.result();
  };
  auto t = chay<std::optional<QByteArray>>(std::move(job));
  co_return co_await t;
}

// Each call is a job of its own. Between two calls a setSetting may run and delete the parts the
// next call would have read, so a caller that pages through a value has to allow for that. An
// exception from moiPhan ends the read and reaches the awaiting caller.
QCoro::Task<bool> AppDb::docPhanSetting(QString key, qint64 tu, int toiDa, std::function<void(qint64, QByteArrayView)> moiPhan) {
  std::function<bool(Impl&)> job = [key, tu, toiDa, moiPhan = std::move(moiPhan)](Impl& d) { return docPhan(d, key, tu, toiDa, moiPhan); };
  auto t = chay<bool>(std::move(job));
  co_return co_await t;
}

QCoro::Task<QList<std::optional<QString>>> AppDb::docSettingsRoiPhan(
    QStringList keys, QString key, std::function<std::optional<qint64>(const QList<std::optional<QString>>&)> tu,
    std::function<void(qint64, QByteArrayView)> moiPhan) {
  std::function<QList<std::optional<QString>>(Impl&)> job = [keys, key, tu = std::move(tu), moiPhan = std::move(moiPhan)](Impl& d) {
    QList<std::optional<QString>> v = docSettings(d, keys);
    // tu sees the values in the order of keys. An answer of 0 starts with the stored text of key,
    // a larger one starts after that part, and none skips the second read.
    if (const std::optional<qint64> sau = tu(v)) {
      // Every part in one statement: the job is the caller's whole read.
      docPhan(d, key, *sau, std::numeric_limits<int>::max() - 1, moiPhan);
    }
    return v;
  };
  auto t = chay<QList<std::optional<QString>>>(std::move(job));
  co_return co_await t;
}

namespace {

// The whole text of key written in place of what it held, its appended parts with it.
void ghiSetting(AppDb::Impl& d, const QString& key, const QString& value) {
  // Two statements, so the calling job must hold a transaction. If only the first took effect,
  // readers would find the new text followed by the old parts.
  Lenh q(d,
         "INSERT INTO app_settings (key, value) VALUES (?, ?) "
         "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  bind(*q, 1, key);
  bind(*q, 2, value);
  q->exec();
  Lenh x(d, "DELETE FROM setting_parts WHERE key = ?");
  bind(*x, 1, key);
  x->exec();
}

}  // namespace

QCoro::Task<bool> AppDb::doiSetting(QString key, std::optional<QString> cu, QString moi) {
  std::function<bool(Impl&)> job = [key, cu, moi](Impl& d) {
    // IMMEDIATE takes the write lock before the read. Another connection therefore cannot change
    // the row between the comparison and the write, and the transaction does not have to turn from
    // reader into writer halfway.
    SQLite::Transaction tx(d.conn(), SQLite::TransactionBehavior::IMMEDIATE);
    std::optional<QString> co;
    {
      Lenh q(d, "SELECT value FROM app_settings WHERE key = ?");
      bind(*q, 1, key);
      if (q->executeStep() && !q->getColumn(0).isNull()) co = QString::fromStdString(q->getColumn(0).getString());
    }
    // Returning here destroys tx uncommitted, which rolls it back; daGhi stays unset because
    // nothing was written.
    if (co != cu) return false;
    ghiSetting(d, key, moi);
    tx.commit();
    d.daGhi = true;
    return true;
  };
  auto t = chay<bool>(std::move(job));
  co_return co_await t;
}

QCoro::Task<> AppDb::setSetting(QString key, QString value) {
  // The text goes with the job: a large one is freed on the worker, not on the caller's thread.
  std::function<void(Impl&)> job = [key, value = std::move(value)](Impl& d) {
    // Holds the two statements of ghiSetting together, so the old value stays whole if either
    // fails.
    SQLite::Transaction tx(d.conn());
    ghiSetting(d, key, value);
    tx.commit();
    d.daGhi = true;
  };
  auto t = chay<void>(std::move(job));
  co_await t;
}

// ---- open orders ------------------------------------------------------------------------

namespace {

// The row of one open table inserted by sql (its conflict clause says what a row already
// there does), stamped now; the rows it wrote.
int themDongBan(AppDb::Impl& d, const char* sql, qint64 tableNo, const QString& payload) {
  // The text is also the key of the statement cache, by address, so sql has to be a literal or
  // otherwise live as long as the connection. Its placeholders must come in the order table
  // number, payload, time.
  Lenh q(d, sql);
  bind(*q, 1, tableNo);
  bind(*q, 2, payload);
  bind(*q, 3, d.now());
  // 1 for a row inserted or replaced, 0 when a DO NOTHING clause kept the existing one;
  // themBanNeuChuaCo builds its answer on this.
  return q->exec();
}

// The row of one open table, written or replaced; the row of one table deleted.
void ghiDongBan(AppDb::Impl& d, qint64 tableNo, const QString& payload) {
  // On a clash both the payload and the time are replaced, so a table has one row and its
  // updated_at tells when it was last written.
  themDongBan(d,
              "INSERT INTO open_orders (table_no, payload, updated_at) VALUES (?, ?, ?) "
              "ON CONFLICT(table_no) DO UPDATE SET payload = excluded.payload, updated_at = excluded.updated_at",
              tableNo, payload);
}

// Deleting a table that has no row is not an error. It opens no transaction, so that ghiVaXoaBan
// and ghiThu can make it part of theirs.
void xoaDongBan(AppDb::Impl& d, qint64 tableNo) {
  Lenh q(d, "DELETE FROM open_orders WHERE table_no = ?");
  bind(*q, 1, tableNo);
  q->exec();
}

}  // namespace

QCoro::Task<> AppDb::luuBan(qint64 tableNo, QString payload) {
  std::function<void(Impl&)> job = [tableNo, payload](Impl& d) {
    ghiDongBan(d, tableNo, payload);
    d.daGhi = true;
  };
  auto t = chay<void>(std::move(job));
  co_await t;
}

QCoro::Task<bool> AppDb::themBanNeuChuaCo(qint64 tableNo, QString payload) {
  std::function<bool(Impl&)> job = [tableNo, payload](Impl& d) {
    // The check and the write are one statement: the conflict clause decides, so nothing can slip
    // in between as it could with a SELECT followed by an INSERT.
    const bool them = themDongBan(d,
                                  "INSERT INTO open_orders (table_no, payload, updated_at) VALUES (?, ?, ?) "
                                  "ON CONFLICT(table_no) DO NOTHING",
                                  tableNo, payload) > 0;
    // Set only for a row really written; when the existing row was kept, nothing reached the disk
    // that would show it takes writes.
    if (them) d.daGhi = true;
    return them;
  };
  auto t = chay<bool>(std::move(job));
  co_return co_await t;
}

QCoro::Task<> AppDb::xoaBan(qint64 tableNo) {
  std::function<void(Impl&)> job = [tableNo](Impl& d) {
    xoaDongBan(d, tableNo);
    d.daGhi = true;
  };
  auto t = chay<void>(std::move(job));
  co_await t;
}

// The two numbers must differ. The delete comes second, so with the same number for both it would
// remove the row just written.
QCoro::Task<> AppDb::ghiVaXoaBan(qint64 ghi, QString payload, qint64 xoa) {
  std::function<void(Impl&)> job = [ghi, payload, xoa](Impl& d) {
    SQLite::Transaction tx(d.conn());
    ghiDongBan(d, ghi, payload);
    xoaDongBan(d, xoa);
    tx.commit();
    d.daGhi = true;
  };
  auto t = chay<void>(std::move(job));
  co_await t;
}

QCoro::Task<QList<OpenOrder>> AppDb::banDangMo() {
  std::function<QList<OpenOrder>(Impl&)> job = [](Impl& d) {
    // No ORDER BY, so the rows come in no promised order; a caller that needs one has to sort.
    Lenh q(d, "SELECT table_no, payload, updated_at FROM open_orders");
    QList<OpenOrder> out;
    while (q->executeStep()) out.push_back({i64(q->getColumn(0)), text(q->getColumn(1)), i64(q->getColumn(2))});
    return out;
  };
  auto t = chay<QList<OpenOrder>>(std::move(job));
  co_return co_await t;
}

// ---- invoice counters -------------------------------------------------------------------

namespace {

// A prefix and location without a counter read as 0, which makes the first number given out 1.
qint64 docMaxNo(AppDb::Impl& d, const QString& prefix, qint64 locationId) {
  Lenh q(d, "SELECT max_no FROM invoice_codes WHERE prefix = ? AND location_id = ?");
  bind(*q, 1, prefix);
  bind(*q, 2, locationId);
  return q->executeStep() ? i64(q->getColumn(0)) : 0;
}

// Sets the value as given, lower ones included. Counters only rise because each caller works out
// or compares the new value against docMaxNo first, inside the same transaction.
void ghiMaxNo(AppDb::Impl& d, const QString& prefix, qint64 locationId, qint64 maxNo) {
  Lenh q(d,
         "INSERT INTO invoice_codes (prefix, location_id, max_no) VALUES (?, ?, ?) "
         "ON CONFLICT(prefix, location_id) DO UPDATE SET max_no = excluded.max_no");
  bind(*q, 1, prefix);
  bind(*q, 2, locationId);
  bind(*q, 3, maxNo);
  q->exec();
}

}  // namespace

QCoro::Task<qint64> AppDb::nextInvoiceNo(QString prefix, qint64 locationId) {
  std::function<qint64(Impl&)> job = [prefix, locationId](Impl& d) {
    // Reading and raising the counter belong together, and the new value is committed before the
    // number is handed out: a counter at 41 becomes 42 and the caller gets 42. A number that is
    // then not used leaves a gap, as it is not given back.
    SQLite::Transaction tx(d.conn());
    const qint64 next = docMaxNo(d, prefix, locationId) + 1;
    ghiMaxNo(d, prefix, locationId, next);
    tx.commit();
    return next;
  };
  auto t = chay<qint64>(std::move(job));
  co_return co_await t;
}

QCoro::Task<> AppDb::datMocSoHoaDon(QString prefix, qint64 locationId, qint64 floor) {
  if (floor <= 0) co_return;
  std::function<void(Impl&)> job = [prefix, locationId, floor](Impl& d) {
    SQLite::Transaction tx(d.conn());
    // Raises and never lowers. With the counter at 120 a floor of 100 changes nothing, while a
    // floor of 150 sets it to 150, so that the next number is 151.
    if (docMaxNo(d, prefix, locationId) < floor) ghiMaxNo(d, prefix, locationId, floor);
    tx.commit();
  };
  auto t = chay<void>(std::move(job));
  co_await t;
}

// Looks without taking: the counter stays as it is, and 0 means that none was given out yet.
QCoro::Task<qint64> AppDb::soHoaDonDaCap(QString prefix, qint64 locationId) {
  std::function<qint64(Impl&)> job = [prefix, locationId](Impl& d) { return docMaxNo(d, prefix, locationId); };
  auto t = chay<qint64>(std::move(job));
  co_return co_await t;
}

QCoro::Task<AppDb::DaGhiThu> AppDb::ghiThu(GhiThu g) {
  std::function<DaGhiThu(Impl&)> job = [g = std::move(g)](Impl& d) {
    DaGhiThu r;
    // Opened outside the try below, so it covers the counter as well. Whichever way the job ends
    // without a commit, its destructor rolls everything back.
    GiaoDich tx(d);
    if (g.so.isEmpty()) {
      if (g.stem.isEmpty() || !g.maSo) throw DbError("a sale without a number or a counter");
      // The higher of the two wins: with the counter at 41, a tren of 45 gives 46 and a tren of 40
      // gives 42.
      r.dem = std::max(docMaxNo(d, g.stem, g.locationId), g.tren) + 1;
      ghiMaxNo(d, g.stem, g.locationId, r.dem);
      r.so = g.maSo(r.dem);
    } else {
      r.so = g.so;
      // The number is already fixed, so the counter is only pulled up to moc, so that later sales
      // do not get a number this one has used. A counter already at or above moc is left alone.
      if (!g.stem.isEmpty() && g.moc > docMaxNo(d, g.stem, g.locationId)) ghiMaxNo(d, g.stem, g.locationId, g.moc);
    }
    // Built only now because the payload contains the number.
    if (g.noiDung) r.noiDung = g.noiDung(r.so);
    // The dividing line of the job: an exception up to and including this call fails the job as a
    // whole, while from here on the number may stand in the journal, so a failure is answered in
    // r. An answer of false does not stop the sale; it is only passed on in truocOk.
    r.truocOk = g.truocKhiGhi && g.truocKhiGhi(r.so, r.noiDung);
    try {
      {
        // A uuid that is already queued keeps its first row, and the rest of the transaction still
        // goes on. The inner block ends the statement's use before the COMMIT.
        Lenh q(d,
               "INSERT INTO sync_queue (uuid, sync_type, payload, location_id, created_at) VALUES (?, ?, ?, ?, ?) "
               "ON CONFLICT(uuid) DO NOTHING");
        bind(*q, 1, g.uuid);
        q->bind(2, "invoice");
        q->bind(3, r.noiDung);
        bind(*q, 4, g.locationId);
        bind(*q, 5, d.now());
        q->exec();
      }
      if (g.tableNo) xoaDongBan(d, *g.tableNo);
      // The insert adds a row and never reads the parts before it. getSetting later joins them by
      // id, and the next setSetting on this key clears them.
      if (g.themVao && !g.themVaoKhoa.isEmpty()) {
        Lenh q(d, "INSERT INTO setting_parts (key, value) VALUES (?, ?)");
        bind(*q, 1, g.themVaoKhoa);
        q->bind(2, g.themVao(r.so));
        q->exec();
      }
      tx.commit();
      // Reached only when COMMIT went through. r.daGhi is the caller's answer, d.daGhi the flag
      // chay uses to report that the disk takes writes.
      r.daGhi = true;
      d.daGhi = true;
    } catch (const std::exception& e) {
      // tx is still open here and rolls back when the job returns. so, dem and noiDung stay filled
      // in the answer although nothing was kept, so a caller has to look at daGhi first.
      r.loi = QString::fromUtf8(e.what());
      const std::exception_ptr loi = d.loiCuaDia(std::current_exception());
      r.hetCho = csdl_hong::loiDia(loi).value_or(false);
      // The exception ends here and chay will not see it, so the error is handed to xemLoi by
      // hand. xemLoi only sets flags, which sauViec acts on once the transaction is gone.
      d.xemLoi(loi);
    }
    return r;
  };
  auto t = chay<DaGhiThu>(std::move(job));
  co_return co_await t;
}

// ---- catalog rows -----------------------------------------------------------------------

template <typename Companion>
QCoro::Task<> AppDb::ghiDanhMuc(const char* table, const char* key, QList<Companion> rows) {
  // Each batch is a job of its own, so other work can run on the worker in between: 12,000 rows
  // make jobs of 5,000, 5,000 and 2,000. If the second fails, the first stays committed and the
  // third is not issued. An empty list issues none.
  for (qsizetype start = 0; start < rows.size(); start += kCatalogBatch) {
    std::function<void(Impl&)> job = [table, key, chunk = rows.mid(start, kCatalogBatch)](Impl& d) {
      ghiLo(d, table, key, chunk);
    };
    auto t = chay<void>(std::move(job));
    co_await t;
  }
}

QCoro::Task<> AppDb::ghiSanPham(QList<ProductsCompanion> rows) {
  // Called once per write, before the first batch is issued and however many batches follow;
  // ghiBienThe does the same.
  lan_ghi_mon::tang();
  auto t = ghiDanhMuc("products", "product_id", std::move(rows));
  co_await t;
}

QCoro::Task<> AppDb::ghiBienThe(QList<VariationsCompanion> rows) {
  lan_ghi_mon::tang();
  auto t = ghiDanhMuc("variations", "variation_id", std::move(rows));
  co_await t;
}

QCoro::Task<> AppDb::ghiKhach(QList<CustomersCompanion> rows) {
  auto t = ghiDanhMuc("customers", "customer_id", std::move(rows));
  co_await t;
}

QCoro::Task<QList<Product>> AppDb::tatCaSanPham() {
  std::function<QList<Product>(Impl&)> job = [](Impl& d) {
    QList<Product> out;
    // The count only sizes the list in advance. Deleted products are counted and returned too,
    // with their deleted_at set, so callers have to filter them.
    out.reserve(qsizetype(demMot(d, "SELECT COUNT(*) FROM products")));
    db_sql::Rows q(d.conn(), "SELECT product_id, name, category_name, price, image, updated_at, deleted_at FROM products");
    while (q.next())
      out.push_back({q.text(0), q.optText(1), q.optText(2), q.real(3), q.optText(4), q.optI64(5), q.optText(6)});
    return out;
  };
  auto t = chay<QList<Product>>(std::move(job));
  co_return co_await t;
}

QCoro::Task<QStringList> AppDb::anhSanPham() {
  std::function<QStringList(Impl&)> job = [](Impl& d) {
    QStringList out;
    {
      // The block finalises the reading statement before boTrangMap lets the mapped pages go. A
      // name used by two products appears twice, and one made of spaces is empty once trimmed and
      // is dropped.
      db_sql::Rows q(d.conn(), "SELECT image FROM products WHERE image IS NOT NULL AND deleted_at IS NULL");
      while (q.next()) {
        QString n = q.text(0).trimmed();
        if (!n.isEmpty()) out << std::move(n);
      }
    }
    d.boTrangMap();
    return out;
  };
  auto t = chay<QStringList>(std::move(job));
  co_return co_await t;
}

QCoro::Task<QList<Variation>> AppDb::tatCaBienThe() {
  std::function<QList<Variation>(Impl&)> job = [](Impl& d) {
    QList<Variation> out;
    out.reserve(qsizetype(demMot(d, "SELECT COUNT(*) FROM variations")));
    // Deleted variations are included here, unlike in docMonBan. The column order must match the
    // member order of Variation, which is filled by position.
    db_sql::Rows q(d.conn(), "SELECT variation_id, product_id, name, sell_price, deleted_at, barcode FROM variations");
    while (q.next()) out.push_back({q.text(0), q.text(1), q.optText(2), q.real(3), q.optText(4), q.optText(5)});
    return out;
  };
  auto t = chay<QList<Variation>>(std::move(job));
  co_return co_await t;
}

QCoro::Task<> AppDb::docMonBan(std::function<void(qsizetype)> batDau,
                               std::function<void(const DongMonBanTho&)> moiDong) {
  std::function<void(Impl&)> job = [batDau = std::move(batDau), moiDong = std::move(moiDong)](Impl& d) {
    // The largest rowid bounds the row count and is found without a scan.
    batDau(qsizetype(demMot(d, "SELECT COALESCE(MAX(rowid), 0) FROM variations")));
    {
      // The LEFT JOIN keeps a variation whose product row is missing: it comes with its own name
      // and with neither category nor picture. Otherwise the product's name goes before the
      // variation's. Only the variation's deleted_at is tested, not the product's.
      db_sql::Rows q(d.conn(),
                     "SELECT v.product_id, v.variation_id, COALESCE(p.name, v.name), p.category_name, v.sell_price, "
                     "p.image, v.barcode FROM variations v LEFT JOIN products p ON p.product_id = v.product_id "
                     "WHERE v.deleted_at IS NULL ORDER BY v.rowid");
      // One object serves all rows. Its seven fields are set anew for each of them, so nothing
      // carries over, but its views point into the statement's current row: moiDong must copy what
      // it wants to keep.
      DongMonBanTho m;
      while (q.next()) {
        m.productId = q.view(0);
        m.variationId = q.view(1);
        m.name = q.optView(2);
        m.category = q.optView(3);
        m.price = q.real(4);
        m.image = q.optView(5);
        m.barcode = q.optView(6);
        moiDong(m);
      }
    }
    d.boTrangMap();
  };
  auto t = chay<void>(std::move(job));
  co_await t;
}

namespace {
// Expects the columns in the order customer_id, name, mobile, deleted_at, group_id, as khachTheoId
// selects them.
Customer docKhach(SQLite::Statement& q) {
  return {text(q.getColumn(0)), optText(q.getColumn(1)), optText(q.getColumn(2)), optText(q.getColumn(3)),
          optI64(q.getColumn(4))};
}
}  // namespace

QCoro::Task<QList<Customer>> AppDb::tatCaKhach() {
  std::function<QList<Customer>(Impl&)> job = [](Impl& d) {
    QList<Customer> out;
    // Sizes the list before the read. Deleted customers are part of both the count and the result.
    out.reserve(qsizetype(demMot(d, "SELECT COUNT(*) FROM customers")));
    db_sql::Rows q(d.conn(), "SELECT customer_id, name, mobile, deleted_at, group_id FROM customers");
    while (q.next()) out.push_back({q.text(0), q.optText(1), q.optText(2), q.optText(3), q.optI64(4)});
    return out;
  };
  auto t = chay<QList<Customer>>(std::move(job));
  co_return co_await t;
}

QCoro::Task<bool> AppDb::coSanPham() {
  std::function<bool(Impl&)> job = [](Impl& d) {
    // EXISTS can stop at the first row, so the cost does not grow with the catalog. A product
    // marked as deleted still counts.
    return demMot(d, "SELECT EXISTS (SELECT 1 FROM products)") != 0;
  };
  auto t = chay<bool>(std::move(job));
  co_return co_await t;
}

QCoro::Task<std::optional<Customer>> AppDb::khachTheoId(QString customerId) {
  std::function<std::optional<Customer>(Impl&)> job = [customerId](Impl& d) -> std::optional<Customer> {
    Lenh q(d, "SELECT customer_id, name, mobile, deleted_at, group_id FROM customers WHERE customer_id = ?");
    bind(*q, 1, customerId);
    // None means that no row has this id. A customer marked as deleted is still found and comes
    // back with deleted_at filled in.
    if (!q->executeStep()) return std::nullopt;
    return docKhach(*q);
  };
  auto t = chay<std::optional<Customer>>(std::move(job));
  co_return co_await t;
}

// ---- queue statistics -------------------------------------------------------------------

QCoro::Task<QMap<QString, qint64>> AppDb::thongKeHangDoi() {
  std::function<QMap<QString, qint64>(Impl&)> job = [](Impl& d) {
    // A status without rows is missing from the map and not listed with 0, so callers need a
    // default when they look one up.
    Lenh q(d, "SELECT status, COUNT(*) AS n FROM sync_queue GROUP BY status");
    QMap<QString, qint64> out;
    while (q->executeStep()) out.insert(text(q->getColumn(0)), i64(q->getColumn(1)));
    return out;
  };
  auto t = chay<QMap<QString, qint64>>(std::move(job));
  co_return co_await t;
}

QCoro::Task<std::optional<QDateTime>> AppDb::lanDayCuoi() {
  std::function<std::optional<qint64>(Impl&)> job = [](Impl& d) {
    Lenh q(d, "SELECT MAX(synced_at) AS t FROM sync_queue WHERE status = ?");
    bind(*q, 1, QStringLiteral("DONE"));
    // MAX over no rows still gives one row, holding NULL; that becomes none here, and the caller
    // learns that nothing was sent yet.
    q->executeStep();
    return optI64(q->getColumn(0));
  };
  auto t = chay<std::optional<qint64>>(std::move(job));
  const std::optional<qint64> ms = co_await t;
  if (!ms) co_return std::nullopt;
  co_return QDateTime::fromMSecsSinceEpoch(*ms).toLocalTime();
}

QCoro::Task<QList<LyDoLoi>> AppDb::lyDoHoaDonLoi() {
  std::function<QList<LyDoLoi>(Impl&)> job = [](Impl& d) {
    // Rows are grouped by the exact error text, and the three most frequent are kept. The counts
    // therefore need not add up to the number of failed invoices.
    Lenh q(d,
           "SELECT last_error AS e, COUNT(*) AS n FROM sync_queue WHERE sync_type = 'invoice' AND status = 'FAILED' "
           "AND last_error IS NOT NULL GROUP BY last_error ORDER BY n DESC LIMIT 3");
    QList<LyDoLoi> out;
    while (q->executeStep()) out.push_back({text(q->getColumn(0)), i64(q->getColumn(1))});
    return out;
  };
  auto t = chay<QList<LyDoLoi>>(std::move(job));
  co_return co_await t;
}

QCoro::Task<int> AppDb::thuLaiNgay() {
  std::function<int(Impl&)> job = [](Impl& d) {
    // A time of 0 lies before any current time, so these rows are due at the next pendingBatch,
    // permanent refusals included. attempts is kept: a row with 4 that is refused again waits 80
    // seconds, not 5. The answer counts every FAILED row, also those that were already due.
    Lenh q(d, "UPDATE sync_queue SET next_try_at = 0 WHERE status = 'FAILED'");
    return q->exec();
  };
  auto t = chay<int>(std::move(job));
  co_return co_await t;
}

QCoro::Task<qint64> AppDb::soChuaGui() {
  std::function<qint64(Impl&)> job = [](Impl& d) {
    // Counts every sync type, while soHoaDonChuaLen counts invoices alone.
    return demMot(d, "SELECT count(*) n FROM sync_queue WHERE status <> 'DONE'");
  };
  auto t = chay<qint64>(std::move(job));
  co_return co_await t;
}

QCoro::Task<qint64> AppDb::soHoaDonChuaLen() {
  std::function<qint64(Impl&)> job = [](Impl& d) {
    return demMot(d,
                  "SELECT COUNT(*) AS n FROM sync_queue WHERE sync_type = 'invoice' AND status IN ('PENDING','FAILED')");
  };
  auto t = chay<qint64>(std::move(job));
  co_return co_await t;
}

QCoro::Task<QSet<QString>> AppDb::maDonDaThu() {
  std::function<QSet<QString>(Impl&)> job = [](Impl& d) {
    QSet<QString> out;
    // The payload {"order_code":"A1"} gives A1. The type test leaves out sales whose code is
    // missing, null or a number, so no empty entry gets into the set.
    db_sql::Rows q(d.conn(),
                   "SELECT DISTINCT json_extract(payload, '$.order_code') FROM sync_queue"
                   " WHERE sync_type = 'invoice' AND json_valid(payload)"
                   " AND json_type(payload, '$.order_code') = 'text'");
    while (q.next()) out.insert(q.text(0));
    return out;
  };
  auto t = chay<QSet<QString>>(std::move(job));
  co_return co_await t;
}

QCoro::Task<QSet<qint64>> AppDb::cocDaDung() {
  std::function<QSet<qint64>(Impl&)> job = [](Impl& d) {
    QSet<qint64> out;
    // json_each makes one row per payment, so a sale paid with two deposits gives both ids. From
    // the payments {"method":"cash"} and {"method":"deposit","deposit_id":7} only 7 is taken.
    // instr is a plain text test that rules out payloads without the field; the method and the
    // integer type decide.
    db_sql::Rows q(d.conn(),
                   "SELECT DISTINCT json_extract(p.value, '$.deposit_id') FROM sync_queue, json_each(sync_queue.payload, '$.payments') p"
                   " WHERE sync_queue.sync_type = 'invoice' AND instr(sync_queue.payload, '\"deposit_id\"') > 0"
                   " AND json_valid(sync_queue.payload) AND json_extract(p.value, '$.method') = 'deposit'"
                   " AND json_type(p.value, '$.deposit_id') = 'integer'");
    while (q.next()) out.insert(q.i64(0));
    return out;
  };
  auto t = chay<QSet<qint64>>(std::move(job));
  co_return co_await t;
}

QCoro::Task<QSet<qint64>> AppDb::theDaDung() {
  std::function<QSet<qint64>(Impl&)> job = [](Impl& d) {
    QSet<qint64> out;
    // Built like the query of cocDaDung, with the method "prepaid": a payment
    // {"method":"prepaid","prepaid_txn_id":31} gives 31, while an id written as text is left out.
    db_sql::Rows q(d.conn(),
                   "SELECT DISTINCT json_extract(p.value, '$.prepaid_txn_id') FROM sync_queue, json_each(sync_queue.payload, '$.payments') p"
                   " WHERE sync_queue.sync_type = 'invoice' AND instr(sync_queue.payload, '\"prepaid_txn_id\"') > 0"
                   " AND json_valid(sync_queue.payload) AND json_extract(p.value, '$.method') = 'prepaid'"
                   " AND json_type(p.value, '$.prepaid_txn_id') = 'integer'");
    while (q.next()) out.insert(q.i64(0));
    return out;
  };
  auto t = chay<QSet<qint64>>(std::move(job));
  co_return co_await t;
}

QCoro::Task<QList<SyncQueueData>> AppDb::hoaDonGanDay() {
  std::function<QList<SyncQueueData>(Impl&)> job = [](Impl& d) {
    // The newest 300 invoices by id, newest first and whatever their status. The string is static
    // for the same reason as in pendingBatch: its address is the key of the cached statement.
    static const std::string sql = std::string(kSyncCols) + "WHERE sync_type = 'invoice' ORDER BY id DESC LIMIT 300";
    Lenh q(d, sql.c_str());
    QList<SyncQueueData> out;
    while (q->executeStep()) out.push_back(docHang(*q));
    return out;
  };
  auto t = chay<QList<SyncQueueData>>(std::move(job));
  co_return co_await t;
}
