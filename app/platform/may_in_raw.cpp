/*
 * Turns a spooler error code into text for the user. The CUPS side uses it too, after mapping its
 * refusals to these codes; a code without its own text is shown as a number.
 */
#include "platform/may_in_raw.h"

namespace may_in_raw {

std::string loiWindows(unsigned long code, const std::string& printer) {
  switch (code) {
    case 5: return "no permission to print to \"" + printer + "\"";
    case 1722:
    case 1726: return "Windows print service is not running";
    case 1801: return "Windows printer \"" + printer + "\" not found";
    case 1804:
      return "the driver of \"" + printer +
             "\" does not accept ESC/POS (RAW) data — install the printer maker's ESC/POS driver or \"Generic / Text Only\"";
    default: return "Windows printer error " + std::to_string(code);
  }
}

}  // namespace may_in_raw
