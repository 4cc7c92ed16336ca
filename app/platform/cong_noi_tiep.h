#pragma once
// The serial ports of the machine, for the pole display. Windows: the values of the serial-port
// map HKLM\HARDWARE\DEVICEMAP\SERIALCOMM ("COM3"). Linux: the ttys of /sys/class/tty that a
// device driver holds, by their name under /dev ("ttyS0", "ttyUSB0", "ttyACM0"; a legacy ttyS
// port only when its UART is known), then the pseudo-terminals of /dev/pts that this user may
// write, by their path ("/dev/pts/3", such as the pole-display stand-in's). In no set order;
// empty when nothing can be read. Reads the system's own tables only, at once. Standard library
// only, so the Windows form compiles without Qt.
#include <string>
#include <vector>

namespace cong_noi_tiep {

std::vector<std::string> dsCong();

}  // namespace cong_noi_tiep

#ifndef _WIN32
namespace cong_noi_tiep {
// The same over other roots (a test's stand-in tree): sys in place of "/sys", dev of "/dev".
std::vector<std::string> dsCong(const std::string& sys, const std::string& dev);
}  // namespace cong_noi_tiep
#endif
