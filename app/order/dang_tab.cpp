#include "order/dang_tab.h"

namespace dang_tab {

KetQua chon(const QList<double>& rong, double W) {
  const double A = W - kLe;
  double T = 0;
  for (double w : rong) T += w;
  if (rong.size() < 2 || T <= A) return {};
  double P = 0;
  for (double w : rong) {
    if (P + w > A) break;
    P += w;
  }
  if (T - P <= A) return {Dang::boc, 0};
  // First row: from the second tab on, a tab while half its width plus the tabs before it stay
  // within T / 2; at least one tab, and at least one left for the second row.
  int n = 1;
  double truoc = rong[0];
  while (n < rong.size() - 1 && truoc + rong[n] / 2 <= T / 2) {
    truoc += rong[n];
    ++n;
  }
  return {Dang::haiHangCuon, n};
}

}  // namespace dang_tab
