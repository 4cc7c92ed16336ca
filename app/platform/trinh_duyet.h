#pragma once
// Opens a web address in the default browser, without waiting; failures are ignored.
#include <string>

namespace trinh_duyet {
// The address as UTF-8 text, already checked and normalised by the caller.
void mo(const std::string& address);
}  // namespace trinh_duyet
