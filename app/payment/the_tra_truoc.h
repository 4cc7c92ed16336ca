#pragma once
// Prepaid cards: a card as the back end describes it, the part of a share a card pays, the
// back-end codes after which a charge is known not to have happened, and the request id that
// makes a retried charge safe and an uncertain one reversible.
#include <QString>

#include "base/doc_json.h"

// A card as looked up; the balance in the base currency.
struct TheTra {
  QString maThe{};        // "code"
  QString chuThe{};       // "holder"
  QString soDienThoai{};  // "phone"
  QString lyDo{};         // "reason": why the card cannot be used
  double soDu = 0;        // "balance"
  bool coPin = false;     // "has_pin" (only the JSON true)
  bool dungDuoc = false;  // "usable" (only the JSON true)

  // The look-up reply's data; missing or unreadable fields take the empty values above.
  static TheTra tuJson(const Json& data);
  bool operator==(const TheTra&) const = default;
};

namespace the_tra_truoc {

// What the card pays of a share: the smaller of the share and the balance, 0 when below 0,
// rounded to 4 decimals.
double phanTheTra(double due, double balance);

// A back-end code after which the card was certainly not charged; any other failure of a
// charge leaves its outcome open.
bool laTuChoiRo(const QString& code);

// A new request id: "pp-", the time in microseconds, "-" and a random non-negative number.
QString taoMaYeuCau();

// The sentence added to the message of an uncertain charge.
inline constexpr const char* kThuLai = "Press Pay again to retry (the card is never charged twice).";

}  // namespace the_tra_truoc
