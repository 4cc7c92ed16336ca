#pragma once
// Helpers of the database tests: direct SQLite access to a file, a controllable clock.
#include <atomic>
#include <memory>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QtEndian>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "db/app_db.h"

namespace dbt {

inline void exec(const QString& file, const QStringList& sqls) {
  SQLite::Database db(file.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  for (const QString& s : sqls) db.exec(s.toStdString());
}

// The first column of the first row; a query that fails or finds no row is a warning and reads
// as -1 (num) or "(no row)" (str), so that the caller's check fails its test and no exception
// leaves the test function (which would end the whole binary).
inline qint64 num(const QString& file, const QString& sql) {
  try {
    SQLite::Database db(file.toStdString(), SQLite::OPEN_READONLY);
    return db.execAndGet(sql.toStdString()).getInt64();
  } catch (const std::exception& e) {
    qWarning("%s: %s", qPrintable(sql), e.what());
    return -1;
  }
}

inline QString str(const QString& file, const QString& sql) {
  try {
    SQLite::Database db(file.toStdString(), SQLite::OPEN_READONLY);
    return QString::fromStdString(db.execAndGet(sql.toStdString()).getString());
  } catch (const std::exception& e) {
    qWarning("%s: %s", qPrintable(sql), e.what());
    return QStringLiteral("(no row)");
  }
}

// Each row of a query joined by "|", columns by ",".
// A query that fails is a warning and reads as the one row "(failed)".
inline QStringList rows(const QString& file, const QString& sql) {
  QStringList out;
  try {
    SQLite::Database db(file.toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement q(db, sql.toStdString());
    while (q.executeStep()) {
      QStringList cols;
      for (int i = 0; i < q.getColumnCount(); ++i) {
        const auto c = q.getColumn(i);
        cols << (c.isNull() ? QStringLiteral("NULL") : QString::fromStdString(c.getString()));
      }
      out << cols.join(",");
    }
  } catch (const std::exception& e) {
    qWarning("%s: %s", qPrintable(sql), e.what());
    return {QStringLiteral("(failed)")};
  }
  return out;
}

inline bool hasColumn(const QString& file, const QString& table, const QString& column) {
  return num(file, QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('%1') WHERE name = '%2'")
                       .arg(table, column)) == 1;
}

// The frames in a store's write-ahead log since it was emptied (those of its current salts), or
// only those that end a transaction (its commits); -1 without a log.
inline int walFrames(const QString& file, bool commitsOnly = false) {
  QFile f(file + "-wal");
  if (!f.open(QIODevice::ReadOnly)) return -1;
  const QByteArray w = f.readAll();
  if (w.size() < 32) return 0;
  const auto be = [&w](qsizetype at) { return qFromBigEndian<quint32>(w.constData() + at); };
  const qsizetype page = be(8);
  int n = 0;
  for (qsizetype at = 32; at + 24 + page <= w.size(); at += 24 + page)
    if (be(at + 8) == be(16) && be(at + 12) == be(20) && (!commitsOnly || be(at + 4) != 0)) ++n;
  return n;
}

// A clock the test moves by hand.
struct Clock {
  std::shared_ptr<std::atomic<qint64>> t = std::make_shared<std::atomic<qint64>>(1'700'000'000'000);
  ::Clock fn() const {
    auto p = t;
    return [p] { return p->load(); };
  }
  qint64 now() const { return t->load(); }
  void set(qint64 v) { t->store(v); }
};

}  // namespace dbt
