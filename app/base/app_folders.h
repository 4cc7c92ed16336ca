#pragma once
// The application folders of the platform. Nothing here creates a folder.
#include <QString>

namespace app_folders {
// Application-support folder: APPDATA/POS/POS_Mabrel when APPDATA is set,
// else the platform's per-user data folder with the same two names.
QString support();
// The user's documents folder.
QString documents();
// The temporary folder.
QString temp();
}  // namespace app_folders
