#pragma once
// The demo hotel's prices, as the chain's back end prices a stay; the quote and the bill both
// come from here, so a stay costs what its quote showed for the same times.
//
// A daily stay counts nights by the hotel's hours: check-in from 14:00, check-out by 12:00; an
// arrival before 14:00 is early (the early check-in surcharge, a share of the daily rate of the
// room of arrival), never a night more, and a departure by 12:00 ends the last night. A stay
// from a booking may leave by its booked departure on that day when that is later than 12:00
// (the price fixed at booking). A departure after that point is a late check-out: the night it
// adds is a line of its own. A daily stay planned to leave on the day it arrived (day use, no
// night) that does leave that day is priced by the hour, at most one day's rate, without the
// early surcharge. An hourly stay counts begun hours, an overnight stay one night. A stay moved
// between rooms is priced night by night (hour by hour) at the room it was in: a night belongs
// to the room the guest moved to on or before its date. The rate plan "Breakfast included"
// (ids ending in 2) costs 20 % more.
#include <algorithm>
#include <cmath>
#include <optional>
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

// The type a booked line is priced at in a room of another type: the cheaper of the two (a room
// better than the one booked keeps the booked price; a lesser one costs its own).
inline std::string loaiTinh(const std::string& daDat, const std::string& phong) {
  if (daDat.empty()) return phong;
  return gia(daDat, "ngay") <= gia(phong, "ngay") ? daDat : phong;
}

// The time a daily stay may leave on a day without a night more: 12:00, or the booked
// departure's time on its own day when that is later.
inline QDateTime hanTra(const QDate& ngay, const std::optional<QDateTime>& datDen) {
  QDateTime han(ngay, QTime(kGioTra, 0));
  if (datDen && datDen->isValid() && datDen->date() == ngay && datDen->time() > han.time()) han = *datDen;
  return han;
}

// The nights of a daily stay from tu to den: from the arrival's date to the departure's date, at
// least one; and whether one more is added because it leaves after its check-out point.
struct Dem {
  long long dem = 1;
  bool tre = false;
};
inline Dem soDem(const QDateTime& tu, const QDateTime& den, const std::optional<QDateTime>& datDen = std::nullopt) {
  Dem d;
  const long long n = tu.date().daysTo(den.date());
  d.tre = n >= 1 && den > hanTra(den.date(), datDen);
  d.dem = std::max(1LL, n);
  return d;
}

// The arrival is before the check-in hour of its day.
inline bool denSom(const QDateTime& tu) { return tu.time() < QTime(kGioNhan, 0); }

// A daily stay planned to leave on its arrival's day (due) that leaves that day: no night.
inline bool trongNgay(const QDateTime& tu, const QDateTime& den, const QDateTime& due) {
  return due.isValid() && due.date() == tu.date() && den.date() == tu.date();
}

// The stay in one room type from `tu` on (the first one from the check-in).
struct Doan {
  std::string loai;
  QDateTime tu;
};

// One room line: the nights (hours) spent in a room type at the rate of a kind; nhan names a line
// that is more than a night of it (the late check-out, a day use's day).
struct Dong {
  std::string loai;
  double sl = 0;
  double gia = 0;
  std::string kieu;
  std::string nhan;
};

// What a stay's room costs: its lines, and how it was priced when that is not its kind.
struct GiaPhong {
  std::vector<Dong> dong;
  bool theoGio = false;  // a daily stay with no night: priced by the hour
  bool tre = false;      // a late check-out added a night
};

// The room lines of a stay of `kind` through its rooms `doan` (at least one) up to den; due: the
// planned departure (a day use when on the arrival's day), datDen: the booked departure.
inline GiaPhong giaPhong(const std::string& kind, const std::vector<Doan>& doan, const QDateTime& den, long long planId,
                         const QDateTime& due = QDateTime(), const std::optional<QDateTime>& datDen = std::nullopt) {
  GiaPhong g;
  std::vector<Dong>& out = g.dong;
  const double f = heSo(planId);
  auto them = [&](const std::string& loai, double sl, const std::string& k, const std::string& nhan = std::string()) {
    if (sl <= 0) return;
    const double gi = gia(loai, k) * f;
    if (!out.empty() && out.back().loai == loai && out.back().kieu == k && out.back().nhan == nhan) out.back().sl += sl;
    else out.push_back({loai, sl, gi, k, nhan});
  };
  const QDateTime tu0 = doan.front().tu;
  // The begun hours of the stay, each in the room it was in.
  auto theoGio = [&](const std::string& k) {
    const double tong = std::max(1.0, std::ceil(double(std::max<long long>(1, tu0.secsTo(den))) / 3600.0));
    double truoc = 0;
    for (size_t i = 0; i < doan.size(); ++i) {
      double den_i = tong;
      if (i + 1 < doan.size()) den_i = std::min(tong, std::ceil(double(std::max<long long>(0, tu0.secsTo(doan[i + 1].tu))) / 3600.0));
      them(doan[i].loai, den_i - truoc, k);
      truoc = std::max(truoc, den_i);
    }
  };
  if (kind == "qua_dem") {
    // Sold as one night at the room of arrival.
    them(doan.front().loai, 1, kind);
  } else if (kind == "gio") {
    theoGio(kind);
  } else if (trongNgay(tu0, den, due)) {
    // Day use: the hours, or one day at the room of arrival when the hours cost more.
    g.theoGio = true;
    theoGio("gio");
    double gio = 0;
    for (const Dong& d : out) gio += d.sl * d.gia;
    if (gio > gia(doan.front().loai, "ngay") * f) {
      out.clear();
      them(doan.front().loai, 1, "ngay", "Day use");
    }
  } else {
    const Dem n = soDem(tu0, den, datDen);
    auto loaiNgay = [&](const QDate& ngay) {
      std::string loai = doan.front().loai;
      for (size_t i = 1; i < doan.size(); ++i)
        if (doan[i].tu.date() <= ngay) loai = doan[i].loai;
      return loai;
    };
    for (long long k = 0; k < n.dem; ++k) them(loaiNgay(tu0.date().addDays(k)), 1, kind);
    if (n.tre) {
      g.tre = true;
      them(loaiNgay(den.date()), 1, kind, "Late check-out");
    }
  }
  return g;
}

}  // namespace dev_gia_phong
