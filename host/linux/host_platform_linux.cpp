#include "host_platform.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <cstdlib>
#include <fstream>

#include <QByteArray>
#include <QDir>
#include <QSettings>
#include <QString>
#include <QStringDecoder>

namespace host_platform {

void tatKetXuatLoi() {
  const rlimit none{0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
  // Also where cores go to a program (which may ignore the limit), and no later attach.
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

// A program started from a terminal already writes to it.
void attachConsole() {}
void initComApartment() {}
void uninitComApartment() {}

std::vector<std::string> commandLineArgumentsUtf8(int argc, char** argv) {
  std::vector<std::string> out;
  for (int i = 1; i < argc; ++i) {
    const QByteArray raw(argv[i]);
    auto decode = QStringDecoder(QStringDecoder::System, QStringDecoder::Flag::Stateless);
    const QString text = decode(raw);
    out.push_back(decode.hasError() ? std::string() : text.toStdString());
  }
  return out;
}

std::optional<bool> appsUseLightTheme() {
  // The desktop colour scheme: GTK_THEME "name:dark", then the GTK settings file.
  const QString gtkTheme = qEnvironmentVariable("GTK_THEME");
  if (!gtkTheme.isEmpty()) return !gtkTheme.endsWith(QLatin1String(":dark"), Qt::CaseInsensitive);
  QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (configHome.isEmpty()) configHome = QDir::homePath() + "/.config";
  const QString file = configHome + "/gtk-3.0/settings.ini";
  if (!QFile::exists(file)) return std::nullopt;
  QSettings ini(file, QSettings::IniFormat);
  const QVariant v = ini.value("Settings/gtk-application-prefer-dark-theme");
  if (!v.isValid()) return std::nullopt;
  const QString s = v.toString().trimmed().toLower();
  return !(s == "1" || s == "true");
}

// The desktop's window manager draws the title bar in its own theme and animates as it is set.
void setDarkTitleBar(void*, bool) {}
void disableTransitions(void*) {}

}  // namespace host_platform
