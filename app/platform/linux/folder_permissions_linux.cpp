#include "platform/folder_permissions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>

namespace folder_permissions {

namespace fs = std::filesystem;

namespace {
std::mutex gLock;
// Modes as they were before this process changed them, for undo.
std::map<std::string, std::map<std::string, mode_t>>& saved() {
  static std::map<std::string, std::map<std::string, mode_t>> m;
  return m;
}

// Sets the mode of a folder or a plain file (never through a symbolic link), keeping the old one.
bool setMode(const std::string& folder, const fs::path& p, mode_t mode) {
  struct stat st {};
  if (lstat(p.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return true;
  {
    std::lock_guard<std::mutex> g(gLock);
    saved()[folder].try_emplace(p.string(), st.st_mode & 07777);
  }
  return chmod(p.c_str(), mode) == 0;
}
}  // namespace

std::optional<std::string> userSid() { return "uid:" + std::to_string(geteuid()); }

bool restrictFolder(const std::string& folder, const std::string&) {
  struct stat st {};
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return setMode(folder, fs::path(folder), 0700);
}

void resetContents(const std::string& folder) {
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
  // Goes on after errors, like the Windows form.
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    const auto status = it->symlink_status(sec);
    if (sec || fs::is_symlink(status)) continue;
    setMode(folder, it->path(), fs::is_directory(status) ? 0700 : 0600);
  }
}

void undo(const std::string& folder) {
  std::map<std::string, mode_t> modes;
  {
    std::lock_guard<std::mutex> g(gLock);
    modes.swap(saved()[folder]);
  }
  for (const auto& [path, mode] : modes) {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode))) chmod(path.c_str(), mode);
  }
}

}  // namespace folder_permissions
