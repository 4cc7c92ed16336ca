// Windows: sockets and files are kernel handles, limited per process only far beyond what the
// terminal opens (about 16 million); nothing to raise, no limit to keep under.
#include "platform/tep_mo.h"

namespace tep_mo {

std::optional<std::int64_t> gioiHan() { return std::nullopt; }

std::optional<std::int64_t> nangGioiHan() { return std::nullopt; }

}  // namespace tep_mo
