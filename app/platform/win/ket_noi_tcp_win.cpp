// TCP connection state on Windows: shutdown(SD_SEND) and recv (0 the end of data,
// WSAECONNRESET a reset); the unacknowledged bytes are not told.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/ket_noi_tcp.h"

namespace ket_noi_tcp {

// nullopt means unknown, which is different from zero bytes outstanding.
std::optional<std::int64_t> chuaXacNhan(std::intptr_t) { return std::nullopt; }

// Only the sending side closes; data from the peer can still be read.
bool dongChieuGui(std::intptr_t fd) {
  return fd >= 0 && ::shutdown(static_cast<SOCKET>(fd), SD_SEND) == 0;
}

bool khongCho(std::intptr_t fd) {
  u_long on = 1;
  return fd >= 0 && ::ioctlsocket(static_cast<SOCKET>(fd), FIONBIO, &on) == 0;
}

KetQuaDoc doc(std::intptr_t fd, char* buf, std::int64_t n) {
  // A zero-length recv could return 0 and be mistaken for the end of the data, so it is turned
  // away here.
  if (fd < 0 || n <= 0) return {};
  // recv takes an int length. A request for 3000000000 bytes is cut to 1073741824, and the caller
  // reads the rest with further calls.
  const int want = n > 0x40000000 ? 0x40000000 : static_cast<int>(n);
  const int r = ::recv(static_cast<SOCKET>(fd), buf, want, 0);
  if (r > 0) return {Doc::coDuLieu, r};
  if (r == 0) return {Doc::het, 0};
  // The error code is read straight after recv, before another socket call can replace it.
  switch (::WSAGetLastError()) {
    case WSAEWOULDBLOCK: return {Doc::chuaCo, 0};
    case WSAECONNRESET:
    case WSAECONNABORTED: return {Doc::datLai, 0};
    default: return {Doc::loi, 0};
  }
}

std::optional<std::int64_t> choDoc(std::intptr_t fd) {
  u_long n = 0;
  if (fd < 0 || ::ioctlsocket(static_cast<SOCKET>(fd), FIONREAD, &n) != 0) return std::nullopt;
  return static_cast<std::int64_t>(n);
}

// May send fewer than n bytes, so the caller has to continue from the returned count. A full
// buffer on a non-blocking socket also gives -1.
std::int64_t gui(std::intptr_t fd, const char* buf, std::int64_t n) {
  if (fd < 0 || n < 0) return -1;
  const int want = n > 0x40000000 ? 0x40000000 : static_cast<int>(n);
  const int r = ::send(static_cast<SOCKET>(fd), buf, want, 0);
  return r == SOCKET_ERROR ? -1 : r;
}

std::string diaChiDauKia(std::intptr_t fd) {
  sockaddr_storage a{};
  int len = sizeof a;
  char host[NI_MAXHOST] = {};
  if (fd < 0 || ::getpeername(static_cast<SOCKET>(fd), reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
      ::getnameinfo(reinterpret_cast<sockaddr*>(&a), len, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0)
    return {};
  return host;
}

void dong(std::intptr_t fd, bool datLai) {
  if (fd < 0) return;
  if (datLai) {
    // Linger on with zero seconds makes closesocket drop unsent data and send a reset instead of
    // closing in the normal way.
    const linger l{1, 0};
    ::setsockopt(static_cast<SOCKET>(fd), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
  }
  ::closesocket(static_cast<SOCKET>(fd));
}

}  // namespace ket_noi_tcp
