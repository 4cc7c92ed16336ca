#pragma once
// Which peer addresses count as this store's own network: loopback, link-local and the private
// IPv4 ranges (10/8, 172.16/12, 192.168/16), also as IPv4-mapped IPv6.
#include <QHostAddress>

namespace dia_chi_mang {

bool laNoiBo(const QHostAddress& address);

}  // namespace dia_chi_mang
