#pragma once
// Protection of the session token for the current user on this machine (Windows data
// protection; on Linux a per-user key file). Neither operation ever raises.
#include <optional>

#include <QString>

class BaoMatWindows {
 public:
  // The protected form as Base64 text, or none (empty text, or protection failed).
  static std::optional<QString> boc(const QString& text);
  // The text protected by boc, or none (empty, bad Base64, not ours, not UTF-8).
  static std::optional<QString> moBoc(const QString& protectedText);
};
