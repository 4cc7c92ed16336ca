#pragma once
// What a TCP connection's socket tells beyond Qt: whether the peer has acknowledged every byte
// handed to the system, and the half close (the end of data is sent while the connection is
// still read). A socket closed with answers still arriving is reset by the system, and a reset
// makes the peer drop what it has not read yet; the half close lets the peer read to the end
// and close first. And the reading of an accepted connection that tells how it ended: Qt reads
// a reset as the end of data, so a sender cut off halfway would look like one that finished.
// Standard library only, so the Windows form compiles without Qt.
#include <cstdint>
#include <optional>
#include <string>

namespace ket_noi_tcp {

// Bytes handed to the system on the connected socket fd that the peer has not acknowledged
// yet (sent or not); none when the system does not tell. Linux: SIOCOUTQ. Windows: none (its
// TCP information counts the bytes in flight but not those still waiting to be sent).
std::optional<std::int64_t> chuaXacNhan(std::intptr_t fd);

// Sends the end of data on fd (shutdown for sending); reading goes on. False when it failed.
bool dongChieuGui(std::intptr_t fd);

// What one read of a connection gave.
enum class Doc {
  coDuLieu,  // n bytes were read
  chuaCo,    // nothing to read now
  het,       // the peer ended its data: a clean close
  datLai,    // the peer reset the connection
  loi,       // any other failure
};
struct KetQuaDoc {
  Doc doc = Doc::loi;
  std::int64_t n = 0;
};

// Makes the accepted socket fd non-blocking; false when it failed.
bool khongCho(std::intptr_t fd);
// Reads at most n bytes of fd into buf without waiting.
KetQuaDoc doc(std::intptr_t fd, char* buf, std::int64_t n);
// Bytes the system holds for fd that were not read yet; none when it does not tell.
std::optional<std::int64_t> choDoc(std::intptr_t fd);
// Writes at most n bytes of buf on fd without waiting (and without a signal for a closed
// peer): the bytes handed over, or -1.
std::int64_t gui(std::intptr_t fd, const char* buf, std::int64_t n);
// The peer's numeric address ("192.168.1.5", an IPv6 one as text); empty when unknown.
std::string diaChiDauKia(std::intptr_t fd);
// Closes fd: datLai with a reset (the peer's next write or read fails), else with the end of
// data.
void dong(std::intptr_t fd, bool datLai);

}  // namespace ket_noi_tcp
