/*
 * Works out folder paths afresh on each call; the support and documents folders fall back to the
 * home folder.
 */
#include "base/app_folders.h"

#include <QDir>
#include <QStandardPaths>

#include "build_settings.h"

namespace app_folders {

QString support() {
  QString base = qEnvironmentVariable("APPDATA");
  // An APPDATA set to nothing counts as unset.
  if (base.isEmpty()) base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (base.isEmpty()) base = QDir::homePath();
  // cleanPath also turns APPDATA's backslashes into "/" on Windows.
  return QDir::cleanPath(base + "/" + build_settings::kOrgName + "/" + build_settings::kProductName);
}

QString documents() {
  QString d = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // Qt gives an empty path when it cannot determine the location.
  return d.isEmpty() ? QDir::homePath() : d;
}

QString temp() { return QDir::tempPath(); }

}  // namespace app_folders
