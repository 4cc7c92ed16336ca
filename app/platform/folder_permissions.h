#pragma once
// Owner-only access rights on the data folder (standard library types only).
// Every operation blocks: callers run them off the UI thread.
#include <optional>
#include <string>

namespace folder_permissions {

// The signed-on user's security identifier. Windows: from "whoami /user /fo csv /nh";
// Linux: "uid:" followed by the effective user id.
std::optional<std::string> userSid();

// The first text of the form S-1-<digits and hyphens> standing between two double quotes.
std::optional<std::string> findSid(const std::string& whoamiOutput);

// Gives the folder to the user (plus the system account and the administrators on Windows)
// and removes every other right. Windows: icacls /inheritance:r /grant:r ...; Linux: mode 0700.
bool restrictFolder(const std::string& folderUtf8, const std::string& sid);

// Makes everything inside follow the folder. Windows: icacls <folder>\* /reset /T /C /Q;
// Linux: 0700 folders and 0600 files, recursively.
void resetContents(const std::string& folderUtf8);

// Gives the folder and its contents their former rights back. Windows: icacls <folder> /reset
// /T /C /Q; Linux: the modes recorded by restrictFolder and resetContents.
void undo(const std::string& folderUtf8);

}  // namespace folder_permissions
