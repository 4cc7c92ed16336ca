/*
 * Supplies the Linux programs and folders for browser work. mo starts xdg-open itself, while the
 * functions returning Lenh only describe a program for the caller to start. timUngDung searches
 * PATH, and thuMucHoSo builds the profile folder through thuMucRieng; both read the environment
 * through bien, where an absent variable counts as empty.
 */
#include "platform/trinh_duyet.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include <QProcess>
#include <QString>

namespace trinh_duyet {

namespace {

std::string bien(const char* ten) {
  const char* v = std::getenv(ten);
  return v ? std::string(v) : std::string();
}

// One folder of mode 0700 owned by this user; a link or another owner's folder is refused.
bool thuMucRieng(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  // lstat does not follow a link, so a link to a folder fails S_ISDIR.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
  if ((st.st_mode & 0777) != 0700 && ::chmod(path.c_str(), 0700) != 0) return false;
  return true;
}

}  // namespace

void mo(const std::string& address) {
  QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(address)});
}

Lenh lenhMo(const std::string& address) { return {"xdg-open", {address}}; }

std::string timUngDung() {
  const std::string path = bien("PATH");
  const char* ten[] = {"chromium", "chromium-browser", "google-chrome", "google-chrome-stable", "microsoft-edge"};
  // The browser is the outer loop: chromium in the last PATH folder wins over google-chrome in the
  // first.
  for (const char* t : ten) {
    size_t dau = 0;
    while (dau <= path.size()) {
      size_t cuoi = path.find(':', dau);
      if (cuoi == std::string::npos) cuoi = path.size();
      const std::string thu = path.substr(dau, cuoi - dau);
      // Empty and relative entries are skipped, so the result is always an absolute path.
      if (!thu.empty() && thu[0] == '/') {
        const std::string f = thu + "/" + t;
        if (::access(f.c_str(), X_OK) == 0) return f;
      }
      dau = cuoi + 1;
    }
  }
  return {};
}

std::string thuMucHoSo() {
  std::string goc = bien("XDG_CACHE_HOME");
  // A relative cache path counts as unset, and HOME is used instead.
  if (goc.empty() || goc[0] != '/') {
    const std::string home = bien("HOME");
    if (home.empty() || home[0] != '/') return {};
    goc = home + "/.cache";
    if (::mkdir(goc.c_str(), 0700) != 0 && errno != EEXIST) return {};
  }
  const std::string cha = goc + "/vantiro";
  if (!thuMucRieng(cha)) return {};
  const std::string f = cha + "/man_hinh_khach";
  return thuMucRieng(f) ? f : std::string();
}

std::vector<Lenh> lenhDongTheoTieuDe(const std::string& tieuDe) {
  // The title as a regular expression anchored at its start; its special characters escaped.
  std::string mau = "^";
  for (const char c : tieuDe) {
    // "Till (1)" becomes "^Till \(1\)", so the brackets match themselves.
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) mau += '\\';
    mau += c;
  }
  // "%@" stands for all the windows that the search found.
  return {{"xdotool", {"search", "--name", mau, "windowkill", "%@"}}};
}

std::vector<Lenh> lenhBanPhim() { return {{"onboard", {}}, {"florence", {}}}; }

}  // namespace trinh_duyet
