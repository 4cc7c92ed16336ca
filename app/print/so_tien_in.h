#pragma once
// The text of an amount, and the name of a payment method, on printed documents.
#include <QString>

namespace so_tien_in {

// dangTien for paper: x with soLe decimals (0..6), rounded half away from zero on the stored
// value (2.675 gives 2.67, 0.125 gives 0.13); nhom between groups of three integer digits (""
// for none), thapPhan before the decimals; "-" only in front of a nonzero result; a non-finite
// x gives "0".
QString chu(double x, int soLe = 2, const QString& nhom = QString(), const QString& thapPhan = QStringLiteral("."));

// The name a payment or refund method is shown by ("cash" "Cash", "bank_transfer" "Bank
// transfer", "card", "prepaid", "room_charge", "credit", "debt", "deposit"), in English, to be
// translated where it prints; another method is its own key.
QString tenCach(const QString& cach);

}  // namespace so_tien_in
