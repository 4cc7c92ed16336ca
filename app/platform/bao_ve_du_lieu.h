#pragma once
// Data protection of the platform: bytes sealed for the current user on this machine.
// Windows: DPAPI (crypt32). Linux: authenticated encryption under a per-user key file.
// Standard library only, so the Windows form compiles without Qt.
#include <optional>
#include <string>

namespace bao_ve_du_lieu {

// The sealed form of the bytes, or none when protection is unavailable or fails.
std::optional<std::string> bocBytes(const std::string& plain);
// The bytes sealed by bocBytes for this user on this machine, or none.
std::optional<std::string> moBytes(const std::string& sealed);

}  // namespace bao_ve_du_lieu

#ifndef _WIN32
namespace bao_ve_du_lieu {
// The per-user key file (mode 0600); empty: "device.key" in the application-support folder.
void setKeyFile(const std::string& path);
// The machine and user identity bound into the key; empty: this machine's id and this user.
void setIdentity(const std::string& machineId, const std::string& user);
// The system's error number of the last key file that could not be written (0: none since the
// last one written; 1 when not known).
int loiGhiKhoa();
}  // namespace bao_ve_du_lieu
#endif
