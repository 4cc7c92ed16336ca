#pragma once
// Connection state of one AppDb; used only on its worker thread.
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <QCoro/QCoroFuture>
#include <sqlite3.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "db/app_db.h"
#include "base/ghi_dia.h"
#include "base/serial_worker.h"

struct AppDb::Impl {
  std::function<QString()> target;
  Clock clock;
  std::unique_ptr<SQLite::Database> db;
  // A failure that holds for every later statement (data folder, preparation of the file).
  std::exception_ptr sticky;
  bool closed = false;
  // Set by a write job once its change is on disk (its commit done); the worker then reports a
  // disk that takes writes again.
  bool daGhi = false;
  QString path;
  std::unordered_map<const char*, std::unique_ptr<SQLite::Statement>> cache;

  // A damaged file (csdl_hong): the checks' number and the file's rebuilds seen by this
  // connection; a statement that found the file damaged (the job's wrapper rebuilds once the job
  // is done); a damaged file set aside whose rows are still to be copied into the new one (its
  // new file could not be made yet); the rebuilds of this run (a few at most), and a damaged file
  // that could not be set aside (left in use).
  quint64 theHeDaXem = 0;
  quint64 lanLamMoi = 0;
  bool hong = false;
  QString lyDoHong;
  QString cuuTu, cuuLyDo;
  int soLanDungLai = 0;
  bool khongDoiDuoc = false;
  // A statement the rights of the folder or the file refused: the connection is made again at
  // the next statement (one opened while the file could not be written stays read-only).
  bool boKetNoi = false;

  // The open connection; opens and prepares the file at the first call (a damaged file is set
  // aside and made anew first).
  SQLite::Database& conn();
  void dong();
  // Before each job: a check that ended meanwhile found the file damaged (it is rebuilt), or
  // another connection rebuilt it (this one opens the new file at its next statement).
  void xemKiem();
  // After a job's failure: the disk's state, a damaged file, a refusal of rights (flags only:
  // the job may still hold a transaction).
  void xemLoi(const std::exception_ptr& error);
  // After each job: what xemLoi flagged.
  void sauViec();
  // A failed write of the file that SQLite reports as an I/O failure while the system said the
  // file cannot grow (a user's quota, a file-size limit): the disk is full, said as a LoiGhiDia
  // with that error number; any other error as it is.
  std::exception_ptr loiCuaDia(const std::exception_ptr& error) const;
  // The file set aside and made anew, here and now.
  void dungLai(const QString& lyDo);
  // path set aside (its new name; empty when it could not be moved).
  QString datSangBen(const QString& lyDo);
  // The new file is open: the rows of cuuTu copied in, the rebuild's own step, its record, word.
  void lamMoiXong();
  // After a read of whole tables: the file's pages mapped by the read are let go (the map is
  // made again, empty, at the next read), so that they do not stay resident.
  void boTrangMap();
  qint64 now() const { return dong_ho::bayGio(clock); }
};

namespace db_sql {

// A cached prepared statement, bindings cleared; reset again when the holder goes.
class Lenh {
 public:
  Lenh(AppDb::Impl& d, const char* sql);
  ~Lenh() { s_->tryReset(); }
  Lenh(const Lenh&) = delete;
  Lenh& operator=(const Lenh&) = delete;
  SQLite::Statement& operator*() { return *s_; }
  SQLite::Statement* operator->() { return s_; }

 private:
  SQLite::Statement* s_;
};

// A write transaction whose BEGIN and COMMIT are statements kept prepared on the connection
// (SQLite::Transaction compiles both anew each time); rolled back when it ends uncommitted.
class GiaoDich {
 public:
  explicit GiaoDich(AppDb::Impl& d) : d_(d), db_(d.conn()) { Lenh(d_, "BEGIN")->exec(); }
  ~GiaoDich() {
    if (xong_) return;
    try {
      db_.exec("ROLLBACK");
    } catch (...) {
    }
  }
  GiaoDich(const GiaoDich&) = delete;
  GiaoDich& operator=(const GiaoDich&) = delete;
  void commit() {
    Lenh(d_, "COMMIT")->exec();
    xong_ = true;
  }

 private:
  AppDb::Impl& d_;
  SQLite::Database& db_;
  bool xong_ = false;
};

inline void bind(SQLite::Statement& s, int i, const QString& v) { s.bind(i, v.toStdString()); }
inline void bind(SQLite::Statement& s, int i, qint64 v) { s.bind(i, static_cast<int64_t>(v)); }
inline void bind(SQLite::Statement& s, int i, int v) { s.bind(i, static_cast<int32_t>(v)); }
inline void bind(SQLite::Statement& s, int i, double v) { s.bind(i, v); }
template <typename T>
void bind(SQLite::Statement& s, int i, const std::optional<T>& v) {
  if (v) bind(s, i, *v);
  else s.bind(i);
}

QString text(const SQLite::Column& c);
inline std::optional<QString> optText(const SQLite::Column& c) {
  if (c.isNull()) return std::nullopt;
  return text(c);
}
inline qint64 i64(const SQLite::Column& c) { return c.getInt64(); }
inline std::optional<qint64> optI64(const SQLite::Column& c) {
  if (c.isNull()) return std::nullopt;
  return c.getInt64();
}

// A read of many rows straight on the C API (no per-column wrapper objects): the catalog
// readers of whole tables.
class Rows {
 public:
  Rows(SQLite::Database& db, const char* sql) : db_(db) {
    const int rc = sqlite3_prepare_v2(db.getHandle(), sql, -1, &s_, nullptr);
    if (rc != SQLITE_OK) throw SQLite::Exception(db.getHandle(), rc);
  }
  ~Rows() { sqlite3_finalize(s_); }
  Rows(const Rows&) = delete;
  Rows& operator=(const Rows&) = delete;
  bool next() {
    const int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw SQLite::Exception(db_.getHandle(), rc);
  }
  QString text(int i) const {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s_, i));
    return t ? QString::fromUtf8(t, sqlite3_column_bytes(s_, i)) : QString();
  }
  std::optional<QString> optText(int i) const {
    if (sqlite3_column_type(s_, i) == SQLITE_NULL) return std::nullopt;
    return text(i);
  }
  // The bytes of a text column, valid until the next step; empty for null.
  std::string_view view(int i) const {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s_, i));
    return std::string_view(t ? t : "", size_t(sqlite3_column_bytes(s_, i)));
  }
  // The same, none for null.
  std::optional<std::string_view> optView(int i) const {
    if (sqlite3_column_type(s_, i) == SQLITE_NULL) return std::nullopt;
    return view(i);
  }
  qint64 i64(int i) const { return sqlite3_column_int64(s_, i); }
  std::optional<qint64> optI64(int i) const {
    if (sqlite3_column_type(s_, i) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_int64(s_, i);
  }
  double real(int i) const { return sqlite3_column_double(s_, i); }

 private:
  SQLite::Database& db_;
  sqlite3_stmt* s_ = nullptr;
};

}  // namespace db_sql

namespace db_sql {
template <typename R>
struct Outcome {
  std::optional<R> value;
  std::exception_ptr error;
};
template <>
struct Outcome<void> {
  std::exception_ptr error;
};

// A statement that could not write the file (no room: SQLITE_FULL; else an I/O, read-only or
// open failure) goes to the process's disk state; other errors are not the disk's.
void baoLoiDia(const std::exception_ptr& error);

}  // namespace db_sql

template <typename R>
QCoro::Task<R> AppDb::chay(std::function<R(Impl&)> job) {
  Impl* d = d_.get();
  auto viec = worker_->cho([d, job = std::move(job)]() -> db_sql::Outcome<R> {
    db_sql::Outcome<R> o;
    try {
      d->xemKiem();
      if constexpr (std::is_void_v<R>) job(*d);
      else o.value.emplace(job(*d));
      if (std::exchange(d->daGhi, false)) ghi_dia::baoDuoc(ghi_dia::kCsdl);
    } catch (...) {
      d->daGhi = false;
      o.error = d->loiCuaDia(std::current_exception());
      d->xemLoi(o.error);
    }
    d->sauViec();
    return o;
  });
  db_sql::Outcome<R> o = co_await std::move(viec);
  if (o.error) std::rethrow_exception(o.error);
  if constexpr (!std::is_void_v<R>) co_return std::move(*o.value);
}

