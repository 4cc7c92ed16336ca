/*
 * Narrows a folder's permissions to the current user and takes the change back if its files can no
 * longer be read. ap is the entry point and hands chay to a worker thread, where the steps run in
 * order: find the user, restrict the folder, reset its contents, test reading.
 */
#include "services/siet_quyen_thu_muc.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include "base/chay_nen.h"
#include "platform/folder_permissions.h"

std::optional<QString> SietQuyenThuMuc::sidNguoiDung() {
  const auto sid = folder_permissions::userSid();
  if (!sid) return std::nullopt;
  return QString::fromStdString(*sid);
}

bool SietQuyenThuMuc::docDuoc(const QString& folder) {
  try {
    QDir dir(folder);
    if (!dir.exists()) return false;
    // Looks only at files directly in the folder; hidden and system files count too.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
    if (!it.hasNext()) return true;
    QFile f(it.next());
    if (!f.open(QIODevice::ReadOnly)) return false;
    f.close();
    return true;
  } catch (...) {
    return false;
  }
}

void SietQuyenThuMuc::chay(QString folder) {
  try {
    const auto sid = sidNguoiDung();
    if (!sid) return;
    const std::string path = QDir::toNativeSeparators(QDir::cleanPath(folder)).toStdString();
    if (!folder_permissions::restrictFolder(path, sid->toStdString())) return;
    folder_permissions::resetContents(path);
    // Must come last, since it tests the access left after both changes.
    if (!docDuoc(folder)) folder_permissions::undo(path);
  } catch (...) {
    app::ghiLoiBoQua(QStringLiteral("db"), QStringLiteral("restrict the data folder's permissions"));
  }
}

QCoro::Task<> SietQuyenThuMuc::ap(QString folder) {
  if (daChay_) co_return;
  // Set before the first suspension, so a second call during the run returns at once; a failed run
  // is not repeated.
  daChay_ = true;
  try {
    auto job = QtConcurrent::run(&SietQuyenThuMuc::chay, folder);
    co_await job;
  } catch (...) {
    // chay handles its own errors; a thread that did not run leaves the folder as it was.
  }
}
