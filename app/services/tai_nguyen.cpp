#include "services/tai_nguyen.h"

#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

namespace tai_nguyen {

namespace {
QString& daDat() {
  static QString folder;
  return folder;
}
}  // namespace

QString thuMuc() {
  if (!daDat().isEmpty()) return daDat();
  return QCoreApplication::applicationDirPath() + QStringLiteral("/data/assets");
}

void datThuMuc(const QString& folder) { daDat() = folder; }

QString duongDan(const QString& relative) { return thuMuc() + QLatin1Char('/') + relative; }

int napFont() {
  const QDir dir(duongDan(QStringLiteral("fonts")));
  int loaded = 0;
  QString family;
  for (const QString& name : dir.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name)) {
    const int id = QFontDatabase::addApplicationFont(dir.filePath(name));
    if (id < 0) continue;
    ++loaded;
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    // The text face; the icon font beside it keeps its own family.
    if (family.isEmpty() && !families.isEmpty() && name.startsWith(QLatin1String("BeVietnamPro")))
      family = families.first();
  }
  // The files name their family "Be Vietnam Pro"; the interface asks for it as one word.
  if (!family.isEmpty() && family != QLatin1String(kFont)) QFont::insertSubstitution(QLatin1String(kFont), family);
  if (loaded > 0 && qGuiApp) QGuiApplication::setFont(QFont(QLatin1String(kFont)));
  return loaded;
}

}  // namespace tai_nguyen
