// TCP connection state on Linux: the send queue's unacknowledged bytes and shutdown(SHUT_WR).
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include "platform/ket_noi_tcp.h"

namespace ket_noi_tcp {

std::optional<std::int64_t> chuaXacNhan(std::intptr_t fd) {
  int n = 0;
  if (fd < 0 || ::ioctl(int(fd), SIOCOUTQ, &n) != 0 || n < 0) return std::nullopt;
  return n;
}

bool dongChieuGui(std::intptr_t fd) { return fd >= 0 && ::shutdown(int(fd), SHUT_WR) == 0; }

}  // namespace ket_noi_tcp
