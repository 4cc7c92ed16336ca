// TCP connection state on Linux: the send queue's unacknowledged bytes, shutdown(SHUT_WR), and
// recv, whose 0 is the peer's end of data and ECONNRESET its reset.
#include <cerrno>

#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/ket_noi_tcp.h"

namespace ket_noi_tcp {

// A count of 0 means the peer has acknowledged everything; none means the count could not be had,
// so callers must keep the two apart.
std::optional<std::int64_t> chuaXacNhan(std::intptr_t fd) {
  int n = 0;
  if (fd < 0 || ::ioctl(int(fd), SIOCOUTQ, &n) != 0 || n < 0) return std::nullopt;
  return n;
}

bool dongChieuGui(std::intptr_t fd) { return fd >= 0 && ::shutdown(int(fd), SHUT_WR) == 0; }

bool khongCho(std::intptr_t fd) {
  // The current flags are read first so that adding O_NONBLOCK keeps the others.
  const int flags = fd < 0 ? -1 : ::fcntl(int(fd), F_GETFL);
  return flags >= 0 && ::fcntl(int(fd), F_SETFL, flags | O_NONBLOCK) == 0;
}

KetQuaDoc doc(std::intptr_t fd, char* buf, std::int64_t n) {
  // A length of 0 is refused as loi, since recv would return 0 for it and that would pass for the
  // peer's clean close.
  if (fd < 0 || n <= 0) return {};
  for (;;) {
    const ssize_t r = ::recv(int(fd), buf, size_t(n), MSG_DONTWAIT);
    if (r > 0) return {Doc::coDuLieu, r};
    if (r == 0) return {Doc::het, 0};
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {Doc::chuaCo, 0};
    if (errno == ECONNRESET) return {Doc::datLai, 0};
    return {Doc::loi, 0};
  }
}

std::optional<std::int64_t> choDoc(std::intptr_t fd) {
  int n = 0;
  if (fd < 0 || ::ioctl(int(fd), FIONREAD, &n) != 0 || n < 0) return std::nullopt;
  return n;
}

std::int64_t gui(std::intptr_t fd, const char* buf, std::int64_t n) {
  if (fd < 0 || n < 0) return -1;
  for (;;) {
    // A full send buffer also gives -1, with errno EAGAIN. A short count is possible, so the
    // caller must send the rest itself.
    const ssize_t r = ::send(int(fd), buf, size_t(n), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (r < 0 && errno == EINTR) continue;
    return r;
  }
}

std::string diaChiDauKia(std::intptr_t fd) {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  char host[NI_MAXHOST] = {};
  // getpeername sets len to the real address size, which getnameinfo needs. NI_NUMERICHOST avoids
  // a name lookup.
  if (fd < 0 || ::getpeername(int(fd), reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
      ::getnameinfo(reinterpret_cast<sockaddr*>(&a), len, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0)
    return {};
  return host;
}

void dong(std::intptr_t fd, bool datLai) {
  if (fd < 0) return;
  if (datLai) {
    // Lingering for zero seconds makes close drop unsent data and send a reset.
    const linger l{1, 0};
    ::setsockopt(int(fd), SOL_SOCKET, SO_LINGER, &l, sizeof l);
  }
  ::close(int(fd));
}

}  // namespace ket_noi_tcp
