#pragma once
// What the benchmarks share to read their options and report their figures.
#include <algorithm>
#include <vector>

#include <QString>
#include <QStringList>

// The number after an option ("--seconds 60"), or the fallback.
inline int benchArg(const QStringList& args, const QString& name, int fallback) {
  const qsizetype at = args.indexOf(name);
  return at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
}

// The p-quantile of the figures (0.5 the median, 1 the largest), the nearest rank; 0 for none.
inline double phanVi(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}
