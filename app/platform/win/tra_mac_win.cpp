// The MAC look-up on Windows: iphlpapi SendARP, looked up on first use.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>

#include "platform/tra_mac.h"

namespace tra_mac {

namespace {
using SendArpFn = DWORD(WINAPI*)(ULONG, ULONG, PVOID, PULONG);
}

std::optional<std::string> layMac(std::uint32_t ip, std::uint16_t, int) {
  // Resolved once, on the first call, and a failure is remembered too. The library is never freed,
  // so the pointer stays valid.
  static SendArpFn sendArp = [] {
    HMODULE m = ::LoadLibraryW(L"iphlpapi.dll");
    return m ? reinterpret_cast<SendArpFn>(reinterpret_cast<void*>(::GetProcAddress(m, "SendARP"))) : nullptr;
  }();
  if (!sendArp) return std::nullopt;
  unsigned char buf[8] = {};
  ULONG len = sizeof buf;
  // SendARP expects ip in network byte order. len goes in as the buffer size and comes back as the
  // address length, which must cover the six bytes printed.
  if (sendArp(static_cast<ULONG>(ip), 0, buf, &len) != NO_ERROR || len < 6) return std::nullopt;
  char out[18];
  std::snprintf(out, sizeof out, "%02X:%02X:%02X:%02X:%02X:%02X", buf[0], buf[1], buf[2], buf[3], buf[4], buf[5]);
  return std::string(out);
}

}  // namespace tra_mac
