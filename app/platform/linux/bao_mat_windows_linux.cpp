// Linux data protection: libsodium secretbox under a per-user key file (mode 0600) that lives
// apart from the preferences file. The key is bound to this machine and user: the file's
// random bytes are hashed together with the machine id and the user id, so a sealed blob (or
// the key file itself) taken to another machine or user does not open.
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>

#include <QDir>
#include <QFileInfo>

#include "base/app_folders.h"
#include "platform/bao_ve_du_lieu.h"

namespace {

constexpr unsigned char kVersion = 1;
constexpr size_t kSeedBytes = 32;

std::mutex gLock;
std::string gKeyFile;
std::string gMachineId;
std::string gUser;
int gLoiGhi = 0;  // under gLock

std::string keyFilePath() {
  if (!gKeyFile.empty()) return gKeyFile;
  return (app_folders::support() + "/device.key").toStdString();
}

std::string machineId() {
  if (!gMachineId.empty()) return gMachineId;
  for (const char* p : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::ifstream f(p);
    std::string id;
    if (f && std::getline(f, id) && !id.empty()) return id;
  }
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0 && host[0]) return std::string("host:") + host;
  return {};
}

std::string userId() {
  if (!gUser.empty()) return gUser;
  return "uid:" + std::to_string(getuid());
}

bool readSeed(const std::string& path, std::array<unsigned char, kSeedBytes>& seed) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == getuid() &&
            st.st_size == static_cast<off_t>(kSeedBytes);
  // A key readable by others is tightened back to the owner only.
  if (ok && (st.st_mode & 077) != 0) ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
  if (ok) ok = ::read(fd, seed.data(), kSeedBytes) == static_cast<ssize_t>(kSeedBytes);
  ::close(fd);
  return ok;
}

bool writeSeed(const std::string& path, std::array<unsigned char, kSeedBytes>& seed) {
  QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
  const std::string tmp = path + ".tmp";
  ::unlink(tmp.c_str());
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    gLoiGhi = errno ? errno : 1;
    return false;
  }
  randombytes_buf(seed.data(), kSeedBytes);
  // A short write without an error number is a full disk.
  const ssize_t n = ::write(fd, seed.data(), kSeedBytes);
  bool ok = n == static_cast<ssize_t>(kSeedBytes);
  if (!ok) gLoiGhi = n >= 0 ? ENOSPC : errno;
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    gLoiGhi = errno;
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    gLoiGhi = errno;
  }
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    gLoiGhi = errno;
  }
  if (!ok) ::unlink(tmp.c_str());
  else gLoiGhi = 0;
  return ok;
}

// The secretbox key of this user on this machine; created on first need.
bool key(std::array<unsigned char, crypto_secretbox_KEYBYTES>& out, bool create) {
  static const bool ready = sodium_init() >= 0;
  if (!ready) return false;
  const std::string path = keyFilePath();
  std::array<unsigned char, kSeedBytes> seed{};
  // A missing or damaged key is made anew only when sealing.
  if (!readSeed(path, seed) && (!create || !writeSeed(path, seed))) return false;
  const std::string bound = machineId() + '\0' + userId();
  crypto_generichash_state h;
  crypto_generichash_init(&h, nullptr, 0, out.size());
  crypto_generichash_update(&h, seed.data(), seed.size());
  crypto_generichash_update(&h, reinterpret_cast<const unsigned char*>(bound.data()), bound.size());
  crypto_generichash_final(&h, out.data(), out.size());
  sodium_memzero(seed.data(), seed.size());
  return true;
}

}  // namespace

namespace bao_ve_du_lieu {

void setKeyFile(const std::string& path) {
  std::lock_guard<std::mutex> g(gLock);
  gKeyFile = path;
}

int loiGhiKhoa() {
  std::lock_guard<std::mutex> g(gLock);
  return gLoiGhi;
}

void setIdentity(const std::string& machine, const std::string& user) {
  std::lock_guard<std::mutex> g(gLock);
  gMachineId = machine;
  gUser = user;
}

std::optional<std::string> bocBytes(const std::string& plain) {
  try {
    if (plain.empty()) return std::nullopt;
    std::lock_guard<std::mutex> g(gLock);
    std::array<unsigned char, crypto_secretbox_KEYBYTES> k{};
    if (!key(k, true)) return std::nullopt;
    std::string out(1 + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto* p = reinterpret_cast<unsigned char*>(out.data());
    p[0] = kVersion;
    unsigned char* nonce = p + 1;
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    const int rc = crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                                         reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                                         k.data());
    sodium_memzero(k.data(), k.size());
    if (rc != 0) return std::nullopt;
    return out;
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<std::string> moBytes(const std::string& sealed) {
  try {
    constexpr size_t head = 1 + crypto_secretbox_NONCEBYTES;
    if (sealed.size() < head + crypto_secretbox_MACBYTES) return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(sealed.data());
    if (p[0] != kVersion) return std::nullopt;
    std::lock_guard<std::mutex> g(gLock);
    std::array<unsigned char, crypto_secretbox_KEYBYTES> k{};
    if (!key(k, false)) return std::nullopt;
    std::string out(sealed.size() - head - crypto_secretbox_MACBYTES, '\0');
    const int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(out.data()), p + head,
                                              sealed.size() - head, p + 1, k.data());
    sodium_memzero(k.data(), k.size());
    if (rc != 0) return std::nullopt;
    return out;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace bao_ve_du_lieu
