/*
 * Tests a peer address with Qt's own checks, then by its leading IPv4 bytes.
 */
#include "net/dia_chi_noi_bo.h"

namespace dia_chi_mang {

bool laNoiBo(const QHostAddress& address) {
  if (address.isNull()) return false;
  if (address.isLoopback() || address.isLinkLocal()) return true;
  bool v4 = false;
  const quint32 a = address.toIPv4Address(&v4);
  // IPv6 with no IPv4 form ends here, so unique local ranges (fc00::/7) count as outside.
  if (!v4) return false;
  const quint32 b0 = a >> 24, b1 = (a >> 16) & 0xff;
  if (b0 == 127 || (b0 == 169 && b1 == 254)) return true;  // mapped loopback and link-local
  // With b0 172, b1 31 passes and 32 fails.
  return b0 == 10 || (b0 == 172 && b1 >= 16 && b1 <= 31) || (b0 == 192 && b1 == 168);
}

}  // namespace dia_chi_mang
