#pragma once
// The text of an amount on printed documents.
#include <QString>

namespace so_tien_in {

// dangTien for paper: x with soLe decimals (0..6), rounded half away from zero on the stored
// value (2.675 gives 2.67, 0.125 gives 0.13); nhom between groups of three integer digits (""
// for none), thapPhan before the decimals; "-" only in front of a nonzero result; a non-finite
// x gives "0".
QString chu(double x, int soLe = 2, const QString& nhom = QString(), const QString& thapPhan = QStringLiteral("."));

}  // namespace so_tien_in
