#pragma once
// The MAC address of a host on the local network. Windows: iphlpapi SendARP. Linux: a TCP
// connection to the host's port first (so the kernel resolves the neighbour), then the kernel's
// neighbour table (/proc/net/arp); a host that does not accept the connection gives none, so a
// stale table entry never counts as a printer that answers. Standard library only, so the
// Windows form compiles without Qt. Blocks: run it on a worker.
#include <cstdint>
#include <optional>
#include <string>

namespace tra_mac {

// ip: the IPv4 address as SendARP takes it (first part in the low byte); port: a TCP port the
// host listens on (Linux only); timeoutMs bounds the connection (Linux only).
// The six bytes as upper-case hex pairs joined by ":", or none.
std::optional<std::string> layMac(std::uint32_t ip, std::uint16_t port, int timeoutMs);

// The hardware address of a complete entry for the dotted address in a table laid out as
// /proc/net/arp, upper case, or none.
std::optional<std::string> docBangArp(const std::string& table, const std::string& dotted);

}  // namespace tra_mac
