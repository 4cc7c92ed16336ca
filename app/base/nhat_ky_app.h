#pragma once
// The application's own log: one file a day in "logs" of the application-support folder.
// Static members only; no operation raises to its caller.
#include <functional>
#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include "base/dong_ho.h"

class NhatKy {
 public:
  // Open the log at start-up (folder, clean-up of old files, summary timer).
  static QCoro::Task<> moi();
  static void i(const QString& tag, const QString& message);
  static void w(const QString& tag, const QString& message);
  static void e(const QString& tag, const QString& message, const QString& stack = QString());
  // One back-end call: method, path, status (none when no answer), duration, error text.
  // Quick GETs are summed per path every five minutes. Bodies are never logged.
  static void http(const QString& method, const QString& path, std::optional<int> status, qint64 ms,
                   const QString& error = QString());
  // The message with secrets masked.
  static QString che(const QString& message);
  // Write out what is pending (the summary and the repeat note).
  static void xa();
  // The gzip bundle of the last three day files, or none.
  static QCoro::Task<std::optional<QByteArray>> dongGoi();
  // The context text of each line; set by start-up.
  static inline std::function<QString()> boiCanh;

  // The folder that moi opens; empty: "logs" of the application-support folder.
  static void setFolder(const QString& folder);
  // The clock; empty: the system clock. Lines carry its time as local time.
  static void setClock(Clock clock);
  // The summary period in milliseconds (300 s unless a test shortens it).
  static void setSummaryInterval(int ms);
  // The folder in use, or empty when logging is off.
  static QString folder();
  // A folder that moi could not open (made, listed, today's file taken) is told to the disk's
  // state (ghi_dia::kNhatKy); its lines wait in memory (the first 1000) and it is tried again on
  // the pool after every 200 lines, at the first line of a new day and by thuLai (the disk's
  // catch-up). Once it opens, the lines that waited are written with their own times.
  static void thuLai();
  // A try of the folder runs.
  static bool dangThu();
  // Close the day file and switch logging off (tests).
  static void reset();

  static constexpr qint64 kCapBytes = 8 * 1024 * 1024;
  static constexpr qint64 kKeepSeconds = 14 * 24 * 3600;
  static constexpr int kSummaryMs = 300 * 1000;
};
