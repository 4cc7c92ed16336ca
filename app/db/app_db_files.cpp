// Database files: the data folder, file names, the move of an old data folder and the adoption
// of legacy database files.
#include <atomic>
#include <cerrno>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "base/chay_nen.h"
#include "base/ghi_dia.h"
#include "db/app_db.h"
#include "db/app_db_impl.h"
#include "base/app_folders.h"

namespace app_db {

namespace {

const char* const kDefaultFile = "kelvari_pos.sqlite";
const char* const kCompanions[] = {"-wal", "-shm"};

bool doiTep(const QString& from, const QString& to);

}  // namespace

void doiNhaMotLan() {
  if (qEnvironmentVariable("APPDATA").isEmpty()) return;
  const QString old = thuMucCu();
  if (!QFileInfo(old).isDir()) return;
  if (!doiMotThuMuc(old, app_folders::support())) return;
  // rmdir removes only empty folders.
  if (QDir().rmdir(old)) QDir().rmdir(QFileInfo(old).absolutePath());
}

namespace {

// Moves a database file with its companions. When a companion cannot follow, what was moved
// goes back, so a file is never separated from its write-ahead log.
bool doiTep(const QString& from, const QString& to) {
  if (!QFile::rename(from, to)) return false;
  QStringList moved;
  for (const char* ext : kCompanions) {
    const QString src = from + ext;
    if (!QFileInfo::exists(src)) continue;
    if (!QFile::rename(src, to + ext)) {
      for (const QString& e : moved) QFile::rename(to + e, from + e);
      QFile::rename(to, from);
      return false;
    }
    moved << QString::fromLatin1(ext);
  }
  return true;
}

}  // namespace

QString thuMucCu() {
  return QDir::cleanPath(qEnvironmentVariable("APPDATA") + "/com.kelvari/kelvari_client");
}

void doiNhaNeuCan() {
  static std::atomic<bool> done{false};
  QDir().mkpath(app_folders::support());
  if (done.exchange(true)) return;
  try {
    doiNhaMotLan();
  } catch (...) {
    app::ghiLoiBoQua(QStringLiteral("db"), QStringLiteral("move the files of an older version"));
  }
}

QString thuMucDuLieu() {
  const QString dir = app_folders::support();
  // A folder that cannot be made is a write the disk refused (no room, no rights).
  if (!QDir().mkpath(dir)) {
    const int n = errno;
    throw LoiGhiDia("cannot create the data folder " + dir.toStdString(), n);
  }
  doiNhaNeuCan();
  return dir;
}

bool doiMotThuMuc(const QString& source, const QString& target) {
  const QDir src(source);
  if (!src.exists() || !QDir().mkpath(target)) return false;
  const QFileInfoList entries =
      src.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& fi : entries) {
    const QString dest = target + "/" + fi.fileName();
    if (fi.isSymLink()) continue;
    if (fi.isDir()) {
      if (!QDir().mkpath(dest)) continue;
      doiMotThuMuc(fi.filePath(), dest);
      QDir().rmdir(fi.filePath());
    } else if (fi.isFile()) {
      if (QFileInfo::exists(dest)) continue;
      if (!QFile::rename(fi.filePath(), dest)) QFile::copy(fi.filePath(), dest);
    }
  }
  return true;
}

QString tenTepCsdl(std::optional<int> businessId, std::optional<int> franchiseId) {
  if (!businessId || !franchiseId) return QString::fromLatin1(kDefaultFile);
  return QStringLiteral("kelvari_%1_%2.sqlite").arg(*businessId).arg(*franchiseId);
}

QString tepCsdl(std::optional<int> businessId, std::optional<int> franchiseId) {
  return thuMucDuLieu() + "/" + tenTepCsdl(businessId, franchiseId);
}

bool cuaQuanNay(const QString& file, int businessId, int franchiseId) {
  try {
    SQLite::Database db(file.toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement q(db, "SELECT value FROM app_settings WHERE key = ?");
    q.bind(1, "pham_vi.quan");
    if (!q.executeStep()) return true;
    return db_sql::text(q.getColumn(0)) == AppDb::dauChuQuan(businessId, franchiseId);
  } catch (...) {
    return false;
  }
}

QString chonTep(std::optional<int> businessId, std::optional<int> franchiseId) {
  const QString target = tepCsdl(businessId, franchiseId);
  const bool ids = businessId && franchiseId;
  try {
    if (ids && !QFileInfo::exists(target)) {
      const QString legacy = thuMucDuLieu() + "/" + kDefaultFile;
      if (QFileInfo::exists(legacy) && cuaQuanNay(legacy, *businessId, *franchiseId)) doiTep(legacy, target);
    }
    if (!QFileInfo::exists(target)) {
      // A documents-folder file passes the same owner test before a store takes it; without
      // ids it becomes the default file, which a store adopts only after that test.
      const QString doc = app_folders::documents() + "/" + kDefaultFile;
      if (QFileInfo::exists(doc) && (!ids || cuaQuanNay(doc, *businessId, *franchiseId))) doiTep(doc, target);
    }
  } catch (...) {
    app::ghiLoiBoQua(QStringLiteral("db"), QStringLiteral("move the database files into place"));
  }
  return target;
}

bool laHetCho(const std::exception& e) {
  if (const auto* sq = dynamic_cast<const SQLite::Exception*>(&e)) return (sq->getErrorCode() & 0xff) == SQLITE_FULL;
  if (const auto* tep = dynamic_cast<const LoiGhiDia*>(&e)) return tep->hetCho();
  return false;
}

std::shared_ptr<AppDb> open(std::optional<int> businessId, std::optional<int> franchiseId) {
  return std::make_shared<AppDb>([businessId, franchiseId] { return chonTep(businessId, franchiseId); });
}

}  // namespace app_db
