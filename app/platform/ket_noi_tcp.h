#pragma once
// What a TCP connection's socket tells beyond Qt: whether the peer has acknowledged every byte
// handed to the system, and the half close (the end of data is sent while the connection is
// still read). A socket closed with answers still arriving is reset by the system, and a reset
// makes the peer drop what it has not read yet; the half close lets the peer read to the end
// and close first. Standard library only, so the Windows form compiles without Qt.
#include <cstdint>
#include <optional>

namespace ket_noi_tcp {

// Bytes handed to the system on the connected socket fd that the peer has not acknowledged
// yet (sent or not); none when the system does not tell. Linux: SIOCOUTQ. Windows: none (its
// TCP information counts the bytes in flight but not those still waiting to be sent).
std::optional<std::int64_t> chuaXacNhan(std::intptr_t fd);

// Sends the end of data on fd (shutdown for sending); reading goes on. False when it failed.
bool dongChieuGui(std::intptr_t fd);

}  // namespace ket_noi_tcp
