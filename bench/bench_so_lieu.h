#pragma once
// What the benchmarks share to read their options and report their figures.
#include <algorithm>
#include <vector>

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#ifdef Q_OS_LINUX
#include <unistd.h>
#endif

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

// The processor time (user and system) a process has used, in seconds; -1 where the system does
// not tell (Linux: /proc/PID/stat).
inline double cpuGiay(qint64 pid) {
#ifdef Q_OS_LINUX
  QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  const QByteArray stat = f.readAll();
  const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
  // Fields 14 and 15 of the file (utime, stime), counted here from field 3.
  return double(fields.value(11).toLongLong() + fields.value(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
#else
  Q_UNUSED(pid);
  return -1;
#endif
}
