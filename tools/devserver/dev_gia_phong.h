#pragma once
// The demo hotel's prices, as the chain's back end prices a stay. A daily stay counts nights by
// the hotel's hours: check-in from 14:00, check-out by 12:00; an arrival before 14:00 is early
// (the early check-in surcharge, a share of the daily rate of the room of arrival), never a
// night more, and a departure by 12:00 ends the last night. An hourly stay counts begun hours,
// an overnight stay one night. A stay moved between rooms is priced night by night (hour by
// hour) at the room it was in: a night belongs to the room the guest moved to on or before its
// date. The rate plan "Breakfast included" (ids ending in 2) costs 20 % more.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <QDateTime>
#include <QTime>

namespace dev_gia_phong {

constexpr int kGioNhan = 14;     // check-in from 14:00
constexpr int kGioTra = 12;      // check-out by 12:00
constexpr double kPtSom = 30.0;  // the early check-in surcharge by the hotel's rules: 30 % of the daily rate

inline double gia(const std::string& loai, const std::string& kind) {
  const double daily = loai == "Suite" ? 1500000 : loai == "Deluxe" ? 800000 : 500000;
  const double hourly = loai == "Suite" ? 300000 : loai == "Deluxe" ? 180000 : 120000;
  const double overnight = loai == "Suite" ? 1000000 : loai == "Deluxe" ? 550000 : 350000;
  return kind == "gio" ? hourly : kind == "qua_dem" ? overnight : daily;
}

inline double heSo(long long planId) { return planId % 10 == 2 ? 1.2 : 1.0; }

// The nights of a daily stay from tu to den: from the arrival's date to the departure's date,
// one more when it leaves after the check-out hour; at least one.
inline long long soDem(const QDateTime& tu, const QDateTime& den) {
  long long n = tu.date().daysTo(den.date());
  if (den.time() > QTime(kGioTra, 0)) ++n;
  return std::max(1LL, n);
}

// The arrival is before the check-in hour of its day.
inline bool denSom(const QDateTime& tu) { return tu.time() < QTime(kGioNhan, 0); }

// The stay in one room type from `tu` on (the first one from the check-in).
struct Doan {
  std::string loai;
  QDateTime tu;
};

// One room line: the nights (hours) spent in a room type at its rate.
struct Dong {
  std::string loai;
  double sl = 0;
  double gia = 0;
};

// The room lines of a stay of `kind` through its rooms `doan` (at least one) up to den.
inline std::vector<Dong> dongPhong(const std::string& kind, const std::vector<Doan>& doan, const QDateTime& den, long long planId) {
  std::vector<Dong> out;
  const double f = heSo(planId);
  auto them = [&](const std::string& loai, double sl) {
    if (sl <= 0) return;
    const double g = gia(loai, kind) * f;
    if (!out.empty() && out.back().loai == loai) out.back().sl += sl;
    else out.push_back({loai, sl, g});
  };
  const QDateTime tu0 = doan.front().tu;
  if (kind == "qua_dem") {
    // Sold as one night at the room of arrival.
    them(doan.front().loai, 1);
  } else if (kind == "gio") {
    const double tong = std::max(1.0, std::ceil(double(std::max<long long>(1, tu0.secsTo(den))) / 3600.0));
    double truoc = 0;
    for (size_t i = 0; i < doan.size(); ++i) {
      double den_i = tong;
      if (i + 1 < doan.size()) den_i = std::min(tong, std::ceil(double(std::max<long long>(0, tu0.secsTo(doan[i + 1].tu))) / 3600.0));
      them(doan[i].loai, den_i - truoc);
      truoc = std::max(truoc, den_i);
    }
  } else {
    const long long n = soDem(tu0, den);
    for (long long k = 0; k < n; ++k) {
      const QDate ngay = tu0.date().addDays(k);
      std::string loai = doan.front().loai;
      for (size_t i = 1; i < doan.size(); ++i)
        if (doan[i].tu.date() <= ngay) loai = doan[i].loai;
      them(loai, 1);
    }
  }
  return out;
}

}  // namespace dev_gia_phong
