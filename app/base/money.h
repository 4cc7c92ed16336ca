#pragma once
// Money amounts are doubles rounded to four decimals by one routine and written by one formatter.
#include <QString>
#include <QStringView>

// The largest amount the till's keypads take (twelve digits): a received price, a typed float
// or count beyond it is refused where it is read.
inline constexpr double kTienNhapToiDa = 999'999'999'999.0;
// A price a till may sell at: a finite number from 0 to kTienNhapToiDa.
inline bool laGiaBan(double x) { return x >= 0 && x <= kTienNhapToiDa; }

// x rounded to 4 decimals, halves away from zero on the double-precision product x * 10000.
// Throws std::domain_error when that product is not finite or does not fit 64 bits.
double lamTron4(double x);

// The decimals of the base currency, in which every amount of a sale is held: what the
// registered source says (the currency rates register theirs once, datNguonSoLeGoc), 2 before
// one is. Amounts are rounded at them once, where they are computed, and shown with them.
int soLeGoc();
void datNguonSoLeGoc(int (*nguon)());

// x rounded to soLeGoc() decimals (0 to 4), halves away from zero on the double-precision
// product, as lamTron4 rounds to four: lamTronTien(1234.5) is 1235 for a currency without
// decimals, 1234.5 for one with two. The same errors as lamTron4.
double lamTronTien(double x);

// x written with exactly soLe decimals (0 to 20; a count outside is taken as the nearer end).
// The exact value of the stored double is rounded, halves away from zero: 0.125 gives "0.13"
// where printf gives "0.12", and 2.675, stored just below 2.675, gives "2.67". The integer
// digits are grouped by threes with nhom (no grouping when it is empty) and dauThapPhan stands
// before the decimals. A negative amount starts with "-", unless it rounds to zero.
// NaN gives "nan", the infinities "inf" and "-inf".
//   dangTien(1234.5, 2)              "1234.50"
//   dangTien(1234567.5, 0, u",")     "1,234,568"
//   dangTien(-1234.5, 2, u".", u",") "-1.234,50"
QString dangTien(double x, int soLe, QStringView nhom = {}, QStringView dauThapPhan = u".");

// An amount of the base currency as the screens and the documents without a template show it
// (tiles, order panels, dialogs, the session's figures, slips): soLeGoc() decimals, the integer
// digits grouped by ",". With two decimals:
//   tienHien(35000)      "35,000.00"
//   tienHien(-1234.5)    "-1,234.50"
// and without any: "35,000", "-1,235".
QString tienHien(double x);
