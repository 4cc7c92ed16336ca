/*
 * Turns amounts and payment method keys into text for printed documents, through two independent
 * functions that keep no changing state.
 */
#include "print/so_tien_in.h"

#include <algorithm>
#include <cmath>

#include "base/money.h"

namespace so_tien_in {

QString chu(double x, int soLe, const QString& nhom, const QString& thapPhan) {
  // A paper document never shows "nan" or "inf".
  if (!std::isfinite(x)) return QStringLiteral("0");
  // An out-of-range soLe is pulled to the nearest limit: 9 becomes 6, -1 becomes 0.
  return dangTien(x, std::clamp(soLe, 0, 6), nhom, thapPhan);
}

QString tenCach(const QString& cach) {
  static const std::pair<const char*, const char*> kTen[] = {
      {"cash", "Cash"},           {"bank_transfer", "Bank transfer"}, {"card", "Card"},
      {"prepaid", "Prepaid card"}, {"room_charge", "Room charge"},    {"credit", "On credit"},
      {"debt", "Deduct from customer debt"}, {"deposit", "Deposit"}};
  // The match is case-sensitive: "CARD" finds no entry and comes back unchanged.
  for (const auto& [k, ten] : kTen)
    if (cach == QLatin1String(k)) return QString::fromLatin1(ten);
  return cach;
}

}  // namespace so_tien_in
