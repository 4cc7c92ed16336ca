/*
 * Turns JSON values and typed texts into numbers held to the bound of a Loai. xet and xetChu do
 * the quiet work, using phanTichChu for text and trongKhoang for the bound, and give a Doc. On a
 * refusal doc, docChu and docNguyen log and return none, while neuCo and batBuoc log and throw.
 * The remaining checks keep rates, products and rounding within what a double and a 64-bit count
 * can hold. No state is kept between calls.
 */
#include "base/gioi_han.h"

#include <cfloat>
#include <cmath>

#include <QLocale>

#include "base/nhat_ky_app.h"

namespace gioi_han {

namespace {

// Inside the bound of the kind; a whole kind truncated first.
std::optional<double> trongKhoang(double x, const Loai& loai) {
  // NaN must go first: both comparisons of the range test are false for it, so it would pass.
  if (!std::isfinite(x)) return std::nullopt;
  // A fraction is refused, not cut: for kSoLe 2.5 gives none and 2.0 passes.
  if (loai.nguyen && std::trunc(x) != x) return std::nullopt;
  if (x < loai.toiThieu || x > loai.toiDa) return std::nullopt;
  // A rate of 0, or one that is no normal double, converts nothing.
  if (loai.duong && !(x - loai.toiThieu >= DBL_MIN)) return std::nullopt;
  return x + 0.0;  // -0 reads as 0
}

// A decimal number as typed or sent as text: digits with at most one point, an optional sign and
// an optional exponent; nothing else (no "nan", "inf", hexadecimal or thousands separators).
std::optional<double> phanTichChu(QStringView t) {
  t = t.trimmed();
  if (t.isEmpty() || t.size() > 400) return std::nullopt;
  qsizetype i = 0;
  if (t[i] == u'+' || t[i] == u'-') ++i;
  qsizetype chuSo = 0;
  bool cham = false;
  // Digits on both sides of the point count together, so ".5" passes this scan and "." does not.
  // "12.345.678" stops at its second point with i = 6, and the test for the end of the text then
  // refuses it.
  for (; i < t.size(); ++i) {
    const QChar c = t[i];
    if (c >= u'0' && c <= u'9') ++chuSo;
    else if (c == u'.' && !cham) cham = true;
    else break;
  }
  if (chuSo == 0) return std::nullopt;
  if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
    ++i;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) ++i;
    qsizetype mu = 0;
    for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i) ++mu;
    // An exponent sign without digits, as in "1e" or "1e+", is refused.
    if (mu == 0) return std::nullopt;
  }
  if (i != t.size()) return std::nullopt;
  bool ok = false;
  const double x = t.toString().toDouble(&ok);
  // toDouble refuses an overflow ("1e400"); the range test refuses what is left.
  if (!ok || !std::isfinite(x)) return std::nullopt;
  return x;
}

QString so(double x) {
  if (std::isnan(x)) return QStringLiteral("nan");
  if (std::isinf(x)) return x < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
  return QString::number(x, 'g', QLocale::FloatingPointShortest);
}

// 2^63: the first count of smallest units that no longer fits 64 bits.
constexpr double k2Mu63 = 9223372036854775808.0;

}  // namespace

// A boolean, array or object sets coMat but no number, so it counts as refused. So does an empty
// JSON string, whereas xetChu takes blank text as absent.
Doc xet(const Json& v, const Loai& loai) {
  Doc d;
  if (v.is_null()) return d;
  d.coMat = true;
  // Each integer is fetched in its own signedness; an unsigned value of 2^63 or more read as
  // signed would turn negative.
  if (v.is_number()) {
    if (v.is_number_float()) d.so = trongKhoang(v.get<double>(), loai);
    else if (v.is_number_unsigned()) d.so = trongKhoang(double(v.get<std::uint64_t>()), loai);
    else d.so = trongKhoang(double(v.get<std::int64_t>()), loai);
  } else if (v.is_string()) {
    if (const std::optional<double> x = phanTichChu(QString::fromStdString(v.get_ref<const std::string&>())))
      d.so = trongKhoang(*x, loai);
  }
  return d;
}

Doc xetChu(QStringView text, const Loai& loai) {
  Doc d;
  if (text.trimmed().isEmpty()) return d;
  d.coMat = true;
  if (const std::optional<double> x = phanTichChu(text)) d.so = trongKhoang(*x, loai);
  return d;
}

// Floats bypass dump, which writes null for inf and nan. The replace handler keeps dump from
// throwing on invalid UTF-8 while a refusal is being logged.
QString chuGiaTri(const Json& v) {
  QString t;
  if (v.is_number_float()) t = so(v.get<double>());
  else if (v.is_string()) t = QLatin1Char('"') + QString::fromStdString(v.get_ref<const std::string&>()) + QLatin1Char('"');
  else t = QString::fromStdString(v.dump(-1, ' ', false, Json::error_handler_t::replace));
  if (t.size() > 60) t = t.left(57) + QStringLiteral("...");
  return t;
}

QString chuKhoang(const Loai& loai) {
  if (loai.duong) return QStringLiteral("above ") + QString::number(loai.toiThieu, 'g', 15);
  // Ends of 1,000 or more, of either sign, are grouped by dangTien; kPhanTram gives "from 0 to
  // 100".
  const auto dau = [](double x) {
    return std::fabs(x) >= 1000 ? dangTien(x, 0, u",") : QString::number(x, 'g', 15);
  };
  return QStringLiteral("from ") + dau(loai.toiThieu) + QStringLiteral(" to ") + dau(loai.toiDa);
}

void baoTuChoi(QStringView noi, QStringView truong, const QString& giaTri, const Loai& loai) {
  NhatKy::w(QStringLiteral("numbers"), noi.toString() + QStringLiteral(": ") + truong.toString() + QLatin1Char(' ') + giaTri +
                                           QStringLiteral(" refused, not a ") + QString::fromUtf8(loai.ten.data(), qsizetype(loai.ten.size())) +
                                           (loai.nguyen ? QStringLiteral(" (whole)") : QString()) + QLatin1Char(' ') + chuKhoang(loai));
}

// The result alone does not tell absent from refused: both are none, and only the refusal is
// logged.
std::optional<double> doc(const Json& v, const Loai& loai, QStringView noi, QStringView truong) {
  const Doc d = xet(v, loai);
  if (d.tuChoi()) baoTuChoi(noi, truong, chuGiaTri(v), loai);
  return d.so;
}

std::optional<double> doc(const Json& o, std::string_view key, const Loai& loai, QStringView noi) {
  return doc(doc_json::giaTri(o, key), loai, noi, QString::fromUtf8(key.data(), qsizetype(key.size())));
}

std::optional<double> docChu(QStringView text, const Loai& loai, QStringView noi, QStringView truong) {
  const Doc d = xetChu(text, loai);
  if (d.tuChoi()) {
    QString t = QLatin1Char('"') + text.toString() + QLatin1Char('"');
    if (t.size() > 60) t = t.left(57) + QStringLiteral("...");
    baoTuChoi(noi, truong, t, loai);
  }
  return d.so;
}

// The bound is tested before the cut, so for kDiem -0.5 is refused and does not become 0. The
// kind's ends must fit qint64 for the cast, which rules out kTyGia with its 1e300.
std::optional<qint64> docNguyen(const Json& v, const Loai& loai, QStringView noi, QStringView truong) {
  const std::optional<double> x = doc(v, loai, noi, truong);
  if (!x) return std::nullopt;
  return qint64(std::trunc(*x));  // inside a bound below 2^63
}

std::optional<qint64> docNguyen(const Json& o, std::string_view key, const Loai& loai, QStringView noi) {
  return docNguyen(doc_json::giaTri(o, key), loai, noi, QString::fromUtf8(key.data(), qsizetype(key.size())));
}

std::optional<double> neuCo(const Json& o, std::string_view key, const Loai& loai, QStringView noi, bool chiSo) {
  const Json& v = doc_json::giaTri(o, key);
  // With chiSo the text "5" throws here, before any warning; without it, xet reads it as 5.
  if (chiSo && !v.is_null() && !v.is_number()) throw LoiDinhDang("unexpected type of " + std::string(key));
  const Doc d = xet(v, loai);
  if (d.tuChoi()) {
    baoTuChoi(noi, QString::fromUtf8(key.data(), qsizetype(key.size())), chuGiaTri(v), loai);
    throw LoiDinhDang(std::string(key) + " outside its bound");
  }
  return d.so;
}

double batBuoc(const Json& o, std::string_view key, const Loai& loai, QStringView noi, bool chiSo) {
  const std::optional<double> x = neuCo(o, key, loai, noi, chiSo);
  // neuCo has already thrown for a value outside the bound, so none here means absent.
  if (!x) throw LoiDinhDang("missing or unexpected type of " + std::string(key));
  return *x;
}

// Scaling by 10^soLe gives the count of smallest units: with 2 decimals the end is about 9.2e16.
// With tuDuong, zero, a negative and a subnormal all fail.
bool tienQuyDoiHopLe(double x, int soLe, bool tuDuong) {
  if (!std::isfinite(x)) return false;
  if (std::fabs(x) * std::pow(10.0, soLe) >= k2Mu63) return false;
  if (tuDuong && !(x >= DBL_MIN)) return false;
  return true;
}

bool tyGiaHopLe(double r, int soLeGoc, int soLeTien) {
  // Tested before the divisions by r below.
  if (!std::isfinite(r) || !(r >= DBL_MIN)) return false;
  const double donViGoc = std::pow(10.0, -soLeGoc), donViTien = std::pow(10.0, -soLeTien);
  // For r = 4,000 with 2 base decimals and none in the currency, the largest amount gives about
  // 4e15 units, under 2^63, and one smallest unit gives 0.01 x 4,000 = 40 and 1 / 4,000 = 0.00025,
  // both still positive.
  return tienQuyDoiHopLe(kTienNhapToiDa * r, soLeTien) && tienQuyDoiHopLe(kTienNhapToiDa / r, soLeGoc) &&
         tienQuyDoiHopLe(donViGoc * r, soLeTien) && tienQuyDoiHopLe(donViTien / r, soLeGoc);
}

std::optional<double> tron4(double x) {
  // Must come before lamTron4: at the end of the bound 9e14 x 10,000 = 9e18 ten-thousandths, just
  // under 2^63.
  if (!std::isfinite(x) || std::fabs(x) > kTienTinhToiDa) return std::nullopt;
  return lamTron4(x);
}

// The product is not rounded. The largest price by 9,999 is about 1e16, above 9e14, so it gives
// none.
std::optional<double> nhan(double a, double b) {
  const double x = a * b;
  if (!std::isfinite(x) || std::fabs(x) > kTienTinhToiDa) return std::nullopt;
  return x;
}

}  // namespace gioi_han
