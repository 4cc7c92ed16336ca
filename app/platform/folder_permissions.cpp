/*
 * Extracts the first well-formed quoted security identifier from whoami's text, without its
 * quotes.
 */
#include "platform/folder_permissions.h"

namespace folder_permissions {

std::optional<std::string> findSid(const std::string& text) {
  // whoami prints "domain\user","S-1-5-21-..."; the identifier stands between quotes.
  for (std::size_t at = text.find("\"S-1-"); at != std::string::npos; at = text.find("\"S-1-", at + 1)) {
    std::size_t end = at + 5;
    bool digit = false;
    while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '-')) {
      digit = digit || text[end] != '-';
      ++end;
    }
    // Needs a digit and the closing quote, so "S-1-" alone or an identifier cut off at the end is
    // passed over.
    if (digit && end < text.size() && text[end] == '"') return text.substr(at + 1, end - at - 1);
  }
  return std::nullopt;
}

}  // namespace folder_permissions
