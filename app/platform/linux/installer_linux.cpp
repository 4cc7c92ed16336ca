/*
 * Builds the command line for a downloaded installer and starts it as a detached process. The
 * command comes from the build setting on first use, or from setCommand, and lives in one
 * process-wide list guarded by a mutex. startDetached works on its own copy, so the lock is not
 * held while the process starts.
 */
#include "platform/installer.h"

#include <mutex>

#include <QProcess>
#include <QString>
#include <QStringList>

#include "build_settings.h"

namespace installer {

namespace {
std::mutex gLock;
std::vector<std::string>& configured() {
  static std::vector<std::string> cmd = [] {
    std::vector<std::string> v;
    // Parts are separated by semicolons and trimmed: "tool; -i" gives "tool" and "-i".
    for (const QString& part : QString::fromUtf8(build_settings::kLinuxInstaller).split(';', Qt::SkipEmptyParts))
      v.push_back(part.trimmed().toStdString());
    return v;
  }();
  return cmd;
}
}  // namespace

std::vector<std::string> silentSwitches() { return {"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/NOCANCEL"}; }

std::vector<std::string> command() {
  std::lock_guard<std::mutex> g(gLock);
  return configured();
}

void setCommand(std::vector<std::string> programAndArguments) {
  std::lock_guard<std::mutex> g(gLock);
  configured() = std::move(programAndArguments);
}

bool startDetached(const std::string& fileUtf8) {
  const std::vector<std::string> cmd = command();
  if (cmd.empty() || fileUtf8.empty()) return false;
  QStringList args;
  for (std::size_t i = 1; i < cmd.size(); ++i) args << QString::fromStdString(cmd[i]);
  args << QString::fromStdString(fileUtf8);
  // Started directly with an argument list: no shell reads the file name.
  return QProcess::startDetached(QString::fromStdString(cmd[0]), args);
}

}  // namespace installer
