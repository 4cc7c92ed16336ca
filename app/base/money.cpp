#include "base/money.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <QtGlobal>

namespace {

// x rounded to soLe decimals by the product x * 10^soLe, halves away from zero. The range is
// the same at any soLe: that of x * 10000 in 64 bits.
double lamTron(double x, int soLe) {
  static constexpr double kMu[] = {1.0, 10.0, 100.0, 1000.0, 10000.0};
  const double scaled = x * 10000.0;
  if (!std::isfinite(scaled)) throw std::domain_error("lamTron4: amount is not a finite number");
  // 2^63 is exact in double; anything at or beyond it does not fit.
  if (std::round(scaled) >= 9223372036854775808.0 || std::round(scaled) < -9223372036854775808.0)
    throw std::domain_error("lamTron4: amount out of range");
  const double mu = kMu[std::clamp(soLe, 0, 4)];
  return double(static_cast<qint64>(std::round(x * mu))) / mu;
}

int (*nguonSoLeGoc)() = nullptr;

}  // namespace

double lamTron4(double x) { return lamTron(x, 4); }

int soLeGoc() { return nguonSoLeGoc ? std::clamp(nguonSoLeGoc(), 0, 4) : 2; }

void datNguonSoLeGoc(int (*nguon)()) { nguonSoLeGoc = nguon; }

double lamTronTien(double x) { return lamTron(x, soLeGoc()); }

namespace {

// A non-negative integer of any size: base 2^32 digits, the lowest first, no leading zero digit.
class SoLon {
 public:
  explicit SoLon(std::uint64_t v) {
    for (; v; v >>= 32) d_.push_back(std::uint32_t(v));
  }
  bool laKhong() const { return d_.empty(); }
  void nhan(std::uint32_t k) {
    std::uint64_t nho = 0;
    for (std::uint32_t& d : d_) {
      const std::uint64_t t = std::uint64_t(d) * k + nho;
      d = std::uint32_t(t);
      nho = t >> 32;
    }
    if (nho) d_.push_back(std::uint32_t(nho));
  }
  void cong1() {
    for (std::uint32_t& d : d_)
      if (++d != 0) return;
    d_.push_back(1);
  }
  bool bit(std::size_t i) const { return i / 32 < d_.size() && (d_[i / 32] >> (i % 32)) & 1; }
  void dichTrai(std::size_t n) {
    if (laKhong()) return;
    d_.insert(d_.begin(), n / 32, 0);
    if (const unsigned s = n % 32) {
      std::uint32_t tran = 0;
      for (std::uint32_t& d : d_) {
        const std::uint32_t moi = d >> (32 - s);
        d = (d << s) | tran;
        tran = moi;
      }
      if (tran) d_.push_back(tran);
    }
  }
  void dichPhai(std::size_t n) {
    if (n / 32 >= d_.size()) {
      d_.clear();
      return;
    }
    d_.erase(d_.begin(), d_.begin() + std::ptrdiff_t(n / 32));
    if (const unsigned s = n % 32) {
      for (std::size_t i = 0; i < d_.size(); ++i) {
        const std::uint32_t cao = i + 1 < d_.size() ? d_[i + 1] << (32 - s) : 0;
        d_[i] = (d_[i] >> s) | cao;
      }
    }
    while (!d_.empty() && d_.back() == 0) d_.pop_back();
  }
  // Decimal digits, "0" for zero.
  std::string chuSo() const {
    std::vector<std::uint32_t> a = d_;
    std::string out;
    while (!a.empty()) {
      // Divide by 10^9; the remainder gives nine digits.
      std::uint64_t du = 0;
      for (std::size_t i = a.size(); i-- > 0;) {
        const std::uint64_t t = (du << 32) | a[i];
        a[i] = std::uint32_t(t / 1000000000u);
        du = t % 1000000000u;
      }
      while (!a.empty() && a.back() == 0) a.pop_back();
      for (int k = 0; k < 9; ++k, du /= 10) out.push_back(char('0' + du % 10));
    }
    while (out.size() > 1 && out.back() == '0') out.pop_back();
    if (out.empty()) out.push_back('0');
    std::reverse(out.begin(), out.end());
    return out;
  }

 private:
  std::vector<std::uint32_t> d_;
};

// The digits of |x| × 10^soLe rounded to an integer, halves away from zero, on the exact value.
std::string chuSoTron(double x, int soLe) {
  int e = 0;
  const double f = std::frexp(std::fabs(x), &e);  // |x| = f × 2^e, 0.5 <= f < 1
  // |x| = m × 2^(e - 53) exactly: a double carries 53 significant bits.
  SoLon n(std::uint64_t(std::ldexp(f, 53)));
  e -= 53;
  for (int i = 0; i < soLe; ++i) n.nhan(10);
  if (e >= 0) {
    n.dichTrai(std::size_t(e));
    return n.chuSo();
  }
  // The bit just below the cut decides: at or above one half goes up.
  const std::size_t k = std::size_t(-e);
  const bool len = n.bit(k - 1);
  n.dichPhai(k);
  if (len) n.cong1();
  return n.chuSo();
}

}  // namespace

QString dangTien(double x, int soLe, QStringView nhom, QStringView dauThapPhan) {
  if (std::isnan(x)) return QStringLiteral("nan");
  if (std::isinf(x)) return x < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
  soLe = std::clamp(soLe, 0, 20);
  std::string digits = chuSoTron(x, soLe);
  const bool am = x < 0 && digits != "0";
  if (digits.size() < std::size_t(soLe) + 1) digits.insert(0, std::size_t(soLe) + 1 - digits.size(), '0');
  const std::size_t soNguyen = digits.size() - std::size_t(soLe);

  QString out;
  out.reserve(qsizetype(digits.size() + digits.size() / 3 * nhom.size() + dauThapPhan.size() + 1));
  if (am) out += QLatin1Char('-');
  for (std::size_t i = 0; i < soNguyen; ++i) {
    if (i > 0 && (soNguyen - i) % 3 == 0) out += nhom;
    out += QLatin1Char(digits[i]);
  }
  if (soLe > 0) {
    out += dauThapPhan;
    for (std::size_t i = soNguyen; i < digits.size(); ++i) out += QLatin1Char(digits[i]);
  }
  return out;
}

QString tienHien(double x) { return dangTien(x, soLeGoc(), u","); }
