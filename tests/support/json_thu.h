#pragma once
// JSON helpers shared by the tests (one definition, so test sources batched into one unit do not
// clash).
#include <string_view>

#include "base/doc_json.h"

namespace thu {

// The JSON document of a literal the test knows to be valid.
inline Json doc(const char* text) { return *doc_json::phanTich(std::string_view(text)); }

}  // namespace thu
