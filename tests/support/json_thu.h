#pragma once
// JSON helpers shared by the tests (one definition, so test sources batched into one unit do not
// clash).
#include <string_view>

#include <QString>

#include "base/doc_json.h"

namespace thu {

// The JSON document of a literal the test knows to be valid.
inline Json doc(const char* text) { return *doc_json::phanTich(std::string_view(text)); }

// The text member key of o; "(none)" where o is no object or the member no text, so that a
// missing row fails the caller's check instead of throwing out of the test function.
inline QString chu(const Json& o, const char* key) {
  if (!o.is_object()) return QStringLiteral("(none)");
  const auto it = o.find(key);
  if (it == o.end() || !it->is_string()) return QStringLiteral("(none)");
  return QString::fromStdString(it->get<std::string>());
}

}  // namespace thu
