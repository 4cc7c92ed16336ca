#pragma once
// The interface language set for the life of the object (Vietnamese unless told), English after it.
#include <QString>
#include <QTemporaryDir>

#include "await_task.h"
#include "base/pref_store.h"
#include "i18n/ngon_ngu.h"

struct NgonNguThu {
  QTemporaryDir dir;
  PrefStore prefs{dir.filePath("lang.json")};
  explicit NgonNguThu(const QString& ma = QStringLiteral("vi")) { awaitTask(NgonNgu::doi(ma, prefs)); }
  ~NgonNguThu() { awaitTask(NgonNgu::doi(QStringLiteral("en"), prefs)); }
  NgonNguThu(const NgonNguThu&) = delete;
  NgonNguThu& operator=(const NgonNguThu&) = delete;
};
