#include "order/tim_khach.h"

#include <algorithm>

std::shared_ptr<const ChiMucKhach> ChiMucKhach::tao(QList<Customer> rows) {
  auto m = std::make_shared<ChiMucKhach>();
  m->rows_ = std::move(rows);
  m->ten_.batDau.reserve(m->rows_.size());
  m->sdt_.batDau.reserve(m->rows_.size());
  for (const Customer& c : m->rows_) {
    m->ten_.them(c.name.value_or(QString()).toLower());
    m->sdt_.them(c.mobile.value_or(QString()));
  }
  return m;
}

void ChiMucKhach::Cot::them(const QString& t) {
  batDau.push_back(chu.size());
  QString x = t;
  x.replace(QChar(0), QLatin1Char(' '));
  chu += x;
  chu += QChar(0);
}

void ChiMucKhach::Cot::danh(const QString& tuKhoa, QVector<char>& khop) const {
  qsizetype p = chu.indexOf(tuKhoa, 0);
  while (p >= 0) {
    // The row holding p; the search goes on from the next row.
    const auto it = std::upper_bound(batDau.begin(), batDau.end(), p);
    const qsizetype i = (it - batDau.begin()) - 1;
    khop[i] = 1;
    const qsizetype tiep = i + 1 < batDau.size() ? batDau[i + 1] : chu.size();
    p = chu.indexOf(tuKhoa, tiep);
  }
}

QVector<int> ChiMucKhach::tim(const QString& tuKhoa) const {
  QVector<int> out;
  const int n = int(rows_.size());
  if (tuKhoa.isEmpty()) {
    out.resize(n);
    for (int i = 0; i < n; ++i) out[i] = i;
    return out;
  }
  QVector<char> khop(n, 0);
  ten_.danh(tuKhoa, khop);
  sdt_.danh(tuKhoa, khop);
  for (int i = 0; i < n; ++i)
    if (khop[i]) out.push_back(i);
  return out;
}

QString ChiMucKhach::tenHien(const Customer& c) {
  const QString ten = c.name.value_or(QString());
  return ten.isEmpty() ? QStringLiteral("Customers") : ten;
}
