#pragma once
// One reader per kind of number the terminal takes from outside (the back end, the store LAN,
// tablets, printers, files it did not write, texts the cashier types): each takes a finite
// number, or a text of one, inside the bound its use needs, and refuses anything else with a log
// line naming the field and the value. Beside them, the bound of the amounts a rate yields and
// the checked products of two bounded values.
//
// Every reader tells three outcomes apart: absent (no key, or a JSON null), which is quiet and
// leaves the caller its absent meaning; a number inside the bound; and a refusal. Only neuCo and
// batBuoc throw (LoiDinhDang, for a record that is refused whole).
#include <optional>
#include <string_view>

#include <QString>
#include <QStringView>

#include "base/doc_json.h"
#include "base/money.h"

namespace gioi_han {

// A kind of outside number: its name in log lines and its bound, both ends included.
struct Loai {
  std::string_view ten;
  double toiThieu;
  double toiDa;
  bool nguyen = false;  // whole numbers only: 4.5 is refused
  bool duong = false;   // above toiThieu (a positive normal double), not at it
};

// The largest quantity the keypads take (four digits).
inline constexpr double kSoLuongToiDa = 9'999;
// The largest amount the program computes with, in any currency: lamTron4 counts ten-thousandths
// in 64 bits, so about 9.2e14 is its end. A product of two bounded values is checked against it.
inline constexpr double kTienTinhToiDa = 900'000'000'000'000.0;

// A price or a unit price: 0 to the keypad's twelve digits.
inline constexpr Loai kGia{"price", 0, kTienNhapToiDa};
// An amount that is paid, owed, held or given back, worked out by the back end or another
// terminal (a total, a balance, a deposit's use): either sign, up to the keypad's twelve digits.
inline constexpr Loai kTien{"amount", -kTienNhapToiDa, kTienNhapToiDa};
// A discount in money (of a line, of an order): 0 to the keypad's twelve digits.
inline constexpr Loai kTienGiam{"discount amount", 0, kTienNhapToiDa};
// A quantity of an order line or a service: 0 to the keypad's four digits.
inline constexpr Loai kSoLuong{"quantity", 0, kSoLuongToiDa};
// A percent of a promotion or a discount: 0 to 100.
inline constexpr Loai kPhanTram{"percent", 0, 100};
// A tax rate in percent: 0 to 100.
inline constexpr Loai kThue{"tax rate", 0, 100};
// A count of loyalty points: 0 to twelve digits (docNguyen truncates 7.9 to 7).
inline constexpr Loai kDiem{"points", 0, kTienNhapToiDa};
// The money one point is worth, or the money some points are worth.
inline constexpr Loai kGiaTriDiem{"points value", 0, kTienNhapToiDa};
// A deposit: 0 to the keypad's twelve digits.
inline constexpr Loai kTienCoc{"deposit", 0, kTienNhapToiDa};
// A room rate (a night, an hour, a day): 0 to the keypad's twelve digits.
inline constexpr Loai kGiaPhong{"room rate", 0, kTienNhapToiDa};
// The decimals of a currency: whole, 0 to 4 (what lamTron4 keeps).
inline constexpr Loai kSoLe{"currency decimals", 0, 4, true};
// An exchange rate, before the test of the amounts it yields (tyGiaHopLe): above 0.
inline constexpr Loai kTyGia{"rate", 0, 1e300, false, true};

// What a reader made of one value.
struct Doc {
  std::optional<double> so;  // the number, inside the bound
  bool coMat = false;        // the value is there (not absent, not a JSON null)
  bool tuChoi() const { return coMat && !so; }
};

// The value as a number of the kind, quietly: a JSON number or a text of one (blanks around it
// aside), finite and inside the bound; a whole kind takes whole numbers only. A rate must also
// be above 0.
Doc xet(const Json& v, const Loai& loai);
// A typed text: blanks around it aside, a decimal number with an optional sign, point and
// exponent ("12.5", "1e3"); "" counts as absent. "12.345.678", "NaN" and "1e400" are refused.
Doc xetChu(QStringView text, const Loai& loai);

// A value as a log line shows it: a text in quotes, a number in its shortest form, "inf" and
// "nan" for the numbers JSON cannot write; at most 60 characters.
QString chuGiaTri(const Json& v);
// The warning of a refusal, under the tag "numbers":
//   "<noi>: <truong> <giaTri> refused, not a <kind> from <min> to <max>" ("above 0" for a rate).
void baoTuChoi(QStringView noi, QStringView truong, const QString& giaTri, const Loai& loai);
// The text of the bound, "from 0 to 999,999,999,999" or "above 0", for log lines and tests.
QString chuKhoang(const Loai& loai);

// The readers the sites use: none for absent (quietly), the number inside the bound, or none
// and the warning (baoTuChoi) naming noi, the field and the value.
std::optional<double> doc(const Json& v, const Loai& loai, QStringView noi, QStringView truong);
std::optional<double> doc(const Json& o, std::string_view key, const Loai& loai, QStringView noi);
std::optional<double> docChu(QStringView text, const Loai& loai, QStringView noi, QStringView truong);
// The same truncated toward zero, as a whole number (points: 7.9 gives 7).
std::optional<qint64> docNguyen(const Json& v, const Loai& loai, QStringView noi, QStringView truong);
std::optional<qint64> docNguyen(const Json& o, std::string_view key, const Loai& loai, QStringView noi);

// For a record refused whole when one field is outside its bound (a table from the store LAN,
// a line): none when absent, the number inside the bound, else the warning and LoiDinhDang
// naming the key. batBuoc refuses an absent field too. chiSo: the program's own forms, where a
// value that is no JSON number is of another form (LoiDinhDang without a warning).
std::optional<double> neuCo(const Json& o, std::string_view key, const Loai& loai, QStringView noi, bool chiSo = false);
double batBuoc(const Json& o, std::string_view key, const Loai& loai, QStringView noi, bool chiSo = false);

// ---- Rates and what they yield ----

// An amount of a currency with soLe decimals is inside the bound when it is finite and its
// count of that currency's smallest units fits 64 bits, and, when it comes from a positive
// amount, is a positive normal double (it has not vanished).
bool tienQuyDoiHopLe(double x, int soLe, bool tuDuong = true);
// A rate r (units of the currency per unit of the base) is taken when converting the store's
// largest amount (kTienNhapToiDa) or one smallest unit either way, base to currency (x r) and
// currency to base (/ r), stays inside the bound: 1e-320 and 1e306 are refused, a KHR rate of
// 4,000 against USD or a USD rate of 1 / 25,400 against VND is taken.
bool tyGiaHopLe(double r, int soLeGoc, int soLeTien);

// a x b when the product stays inside kTienTinhToiDa either way (a computation of two bounded
// values: a price by a quantity, an amount by a rate, points by their value); none otherwise.
std::optional<double> nhan(double a, double b);
// lamTron4 of x when x is inside kTienTinhToiDa either way; none otherwise (never throws).
std::optional<double> tron4(double x);

}  // namespace gioi_han
