#pragma once
// The sum of money terms, the same whatever the order of the terms: they are added in ascending
// order with a running compensation, so reordering the lines of an order never changes a total.
#include <algorithm>
#include <cmath>
#include <compare>
#include <vector>

namespace tong_cong {

inline double cong(std::vector<double> so) {
  std::sort(so.begin(), so.end(), [](double a, double b) { return std::strong_order(a, b) < 0; });
  double tong = 0.0, bu = 0.0;
  for (const double x : so) {
    const double t = tong + x;
    // Neumaier: keep the low-order part lost by this addition.
    if (std::fabs(tong) >= std::fabs(x)) bu += (tong - t) + x;
    else bu += (x - t) + tong;
    tong = t;
  }
  return tong + bu;
}

}  // namespace tong_cong
