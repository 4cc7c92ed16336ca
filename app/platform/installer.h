#pragma once
// Starts a downloaded installer as a detached process (standard library types only).
#include <string>
#include <vector>

namespace installer {

// Windows: runs the installer file itself with the silent switches below.
// Linux: hands the file to the installer command (command(), then the file).
// True when the process was started.
bool startDetached(const std::string& fileUtf8);

// The silent switches of the Windows installer.
std::vector<std::string> silentSwitches();

// The Linux installer command, program first; the file is appended as the last argument.
// Defaults to the build setting; a test sets its own.
std::vector<std::string> command();
void setCommand(std::vector<std::string> programAndArguments);

}  // namespace installer
