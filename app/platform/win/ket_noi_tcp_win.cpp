// TCP connection state on Windows: shutdown(SD_SEND); the unacknowledged bytes are not told.
#include <winsock2.h>

#include "platform/ket_noi_tcp.h"

namespace ket_noi_tcp {

std::optional<std::int64_t> chuaXacNhan(std::intptr_t) { return std::nullopt; }

bool dongChieuGui(std::intptr_t fd) {
  return fd >= 0 && ::shutdown(static_cast<SOCKET>(fd), SD_SEND) == 0;
}

}  // namespace ket_noi_tcp
