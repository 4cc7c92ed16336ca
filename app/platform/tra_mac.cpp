/*
 * Looks up one address in the text of a neighbour table. The heading and rows with fewer than four
 * fields are skipped, and the first row with the address decides the answer.
 */
#include "platform/tra_mac.h"

#include <cctype>
#include <sstream>

namespace tra_mac {

std::optional<std::string> docBangArp(const std::string& table, const std::string& dotted) {
  std::istringstream in(table);
  std::string line;
  std::getline(in, line);  // the heading
  while (std::getline(in, line)) {
    std::istringstream row(line);
    std::string ip, hwType, flags, mac;
    if (!(row >> ip >> hwType >> flags >> mac)) continue;
    if (ip != dotted) continue;
    // ATF_COM (0x2): the entry is complete.
    const unsigned long f = std::strtoul(flags.c_str(), nullptr, 16);
    // The length 17 is six hex pairs and five colons.
    if (!(f & 0x2) || mac.size() != 17 || mac == "00:00:00:00:00:00") return std::nullopt;
    for (char& c : mac) c = char(std::toupper(static_cast<unsigned char>(c)));
    return mac;
  }
  return std::nullopt;
}

}  // namespace tra_mac
