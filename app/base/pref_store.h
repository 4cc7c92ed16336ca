#pragma once
// The key-value preferences store: one JSON file in the application-support folder.
// Every operation runs on the store's own worker thread and is awaited. A write goes
// through a temporary file and a rename, so a crash never leaves a broken file.
// Errors (unreadable file, failed write) are thrown as PrefError. A damaged file is set aside
// (prefs.json.hong-<time>, kept) and the store starts empty. A refused write (nothing of it is
// taken) is told to the disk's state (ghi_dia::kCaiDat) until a later write reaches the disk.
#include <memory>
#include <optional>
#include <stdexcept>

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include "base/doc_json.h"

class SerialWorker;

class PrefError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  // A write of the file that failed, with the system's error number (0 when not known).
  PrefError(const std::string& what, int soLoi_, bool ghi_) : std::runtime_error(what), soLoi(soLoi_), ghi(ghi_) {}
  int soLoi = 0;
  bool ghi = false;
};

class PrefStore {
 public:
  struct State;  // the file's contents, touched only on the worker thread

  // The file name inside the support folder.
  static constexpr const char* kFileName = "prefs.json";

  explicit PrefStore(QString filePath);
  ~PrefStore();

  // The store of the application-support folder.
  static PrefStore& chung();

  QString filePath() const { return path_; }

  QCoro::Task<std::optional<QString>> getString(QString key);
  QCoro::Task<std::optional<qint64>> getInt(QString key);
  QCoro::Task<std::optional<bool>> getBool(QString key);
  QCoro::Task<std::optional<QStringList>> getStringList(QString key);
  QCoro::Task<> setString(QString key, QString value);
  QCoro::Task<> setInt(QString key, qint64 value);
  QCoro::Task<> setBool(QString key, bool value);
  QCoro::Task<> setStringList(QString key, QStringList value);
  QCoro::Task<> remove(QString key);
  QCoro::Task<bool> contains(QString key);
  // Waits for every job posted so far.
  void flush();
  // Writes the file again as it is, after a refused write: whether the disk takes it (the
  // disk's state is told so). A store whose write was refused has it run by ghi_dia::thuLai.
  QCoro::Task<bool> thuGhiLai();

 private:
  QCoro::Task<std::optional<Json>> get(QString key);
  QCoro::Task<> set(QString key, std::optional<Json> value);

  QString path_;
  std::shared_ptr<State> state_;
  std::unique_ptr<SerialWorker> worker_;
};
