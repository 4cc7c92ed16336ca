// The MAC look-up on Linux: connect, then read the kernel's neighbour table.
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/tra_mac.h"

namespace tra_mac {

namespace {

// Tells whether a TCP connection opens within timeoutMs. The socket is non-blocking, so poll sets
// the limit instead of the kernel's much longer one; no data is sent.
bool ketNoiDuoc(std::uint32_t ip, std::uint16_t port, int timeoutMs) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = ip;  // the first part in the low byte is network order in memory
  bool ok = false;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    ok = true;
  } else if (errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    // 0 means the time ran out and -1 an error; both leave ok false.
    if (::poll(&p, 1, timeoutMs) == 1) {
      int err = 0;
      socklen_t len = sizeof err;
      // A refused connection also wakes poll, so the socket's own error decides: 0 means
      // connected.
      ok = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace

std::optional<std::string> layMac(std::uint32_t ip, std::uint16_t port, int timeoutMs) {
  // Has to come before the table is read, as connecting is what makes the kernel fill in the
  // entry.
  if (!ketNoiDuoc(ip, port, timeoutMs)) return std::nullopt;
  std::ifstream f("/proc/net/arp");
  if (!f) return std::nullopt;
  std::stringstream all;
  all << f.rdbuf();
  char dotted[INET_ADDRSTRLEN] = {};
  in_addr addr{};
  addr.s_addr = ip;
  if (!::inet_ntop(AF_INET, &addr, dotted, sizeof dotted)) return std::nullopt;
  return docBangArp(all.str(), dotted);
}

}  // namespace tra_mac
