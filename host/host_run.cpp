/*
 * Takes the program from its first operating-system steps to its exit code. Crash dumps are
 * switched off before anything else, then the display is checked and the arguments are read, and
 * only after that is the QApplication built. A HostWindow, hidden at first, loads the application
 * library; if that succeeds it is sized to its monitor and the event loop takes over.
 */
#include "host_run.h"

#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>

#include "build_settings.h"
#include "host_platform.h"
#include "host_window.h"

namespace {

bool displayAvailable() {
#if defined(Q_OS_LINUX)
  return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsSet("DISPLAY") ||
         qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
#else
  return true;
#endif
}

}  // namespace

int host_run(int argc, char** argv) {
  host_platform::tatKetXuatLoi();
  host_platform::attachConsole();
  if (!displayAvailable()) {
    std::fprintf(stderr, "VantiroPOS: no display; set QT_QPA_PLATFORM (vnc or offscreen) or DISPLAY\n");
    return 1;
  }
  host_platform::initComApartment();
  const std::vector<std::string> arguments = host_platform::commandLineArgumentsUtf8(argc, argv);

  // QApplication keeps references to argc and argv, so both must outlive it. It sees only the
  // program name: the real arguments reach the library through HostProject, and Qt does not parse
  // them.
  static int qtArgc = 1;
  static char programName[] = "VantiroPOS";
  static char* qtArgv[] = {programName, nullptr};
  QApplication application(qtArgc, qtArgv);
  QCoreApplication::setOrganizationName(QString::fromUtf8(build_settings::kOrgName));
  QCoreApplication::setApplicationName(QString::fromUtf8(build_settings::kProductName));
  QCoreApplication::setApplicationVersion(QString::fromUtf8(build_settings::kAppVersionFull));
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Vantiro POS"));
  // Hiding the last window must not end the program. The loop is left through
  // HostWindow::closeEvent, which calls exit when quitOnClose is set.
  application.setQuitOnLastWindowClosed(false);

  const QString folder = QCoreApplication::applicationDirPath() + "/data";
  HostProject project{folder, folder + "/app.so", arguments};
  auto* window = new HostWindow(std::move(project));
  if (!window->CreateWindowScaled(QStringLiteral("Vantiro POS"), QPoint(10, 10), QSize(1280, 720))) {
    delete window;
    host_platform::uninitComApartment();
    return 1;
  }
  window->coverMonitor();
  window->quitOnClose = true;
  const int code = QApplication::exec();
  host_platform::uninitComApartment();
  delete window;
  return code;
}
