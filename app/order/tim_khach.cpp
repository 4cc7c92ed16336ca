#include "order/tim_khach.h"

#include <algorithm>

#include <QSet>

std::shared_ptr<const ChiMucKhach> ChiMucKhach::tao(QList<Customer> rows) {
  auto m = std::make_shared<ChiMucKhach>();
  m->rows_ = std::move(rows);
  m->ten_.batDau.reserve(m->rows_.size());
  m->sdt_.batDau.reserve(m->rows_.size());
  QSet<char16_t> co;
  for (int i = 0; i < int(m->rows_.size()); ++i) {
    const Customer& c = m->rows_[i];
    const QString ten = c.name.value_or(QString()).toLower();
    const QString sdt = c.mobile.value_or(QString());
    m->ten_.them(ten);
    m->sdt_.them(sdt);
    co.clear();
    for (const QChar ch : ten) co.insert(ch.unicode());
    for (const QChar ch : sdt) co.insert(ch.unicode());
    for (const char16_t ch : std::as_const(co)) m->kyTu_[ch].push_back(i);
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

QStringView ChiMucKhach::Cot::dong(int i) const {
  const qsizetype dau = batDau[i];
  const qsizetype cuoi = i + 1 < batDau.size() ? batDau[i + 1] : chu.size();
  return QStringView(chu).mid(dau, cuoi - dau - 1);
}

namespace {

// Whether h holds n, code unit for code unit (what QStringView::contains does), inline: the
// next keystroke asks it of every earlier match, up to every customer.
bool chua(QStringView h, QStringView n) {
  const qsizetype m = n.size();
  if (m == 0) return true;
  if (m > h.size()) return false;
  const char16_t* a = h.utf16();
  const char16_t* b = n.utf16();
  const char16_t dau = b[0];
  for (qsizetype i = 0, het = h.size() - m; i <= het; ++i)
    if (a[i] == dau && std::equal(b + 1, b + m, a + i + 1)) return true;
  return false;
}

}  // namespace

QVector<int> ChiMucKhach::tim(const QString& tuKhoa) const {
  QVector<int> out;
  const int n = int(rows_.size());
  if (tuKhoa.isEmpty()) {
    out.resize(n);
    for (int i = 0; i < n; ++i) out[i] = i;
  } else if (tuKhoa.size() == 1) {
    out = kyTu_.value(tuKhoa[0].unicode());
  } else if (!truoc_.isEmpty() && tuKhoa.startsWith(truoc_)) {
    // Every match of the longer text matched the shorter one.
    // Digits are looked for in the number first (either match will do).
    const bool so = tuKhoa[0].isDigit() || tuKhoa[0] == QLatin1Char('+');
    const Cot& dau = so ? sdt_ : ten_;
    const Cot& sau = so ? ten_ : sdt_;
    out.reserve(ketQuaTruoc_.size());
    for (const int i : std::as_const(ketQuaTruoc_))
      if (chua(dau.dong(i), tuKhoa) || chua(sau.dong(i), tuKhoa)) out.push_back(i);
  } else {
    QVector<char> khop(n, 0);
    ten_.danh(tuKhoa, khop);
    sdt_.danh(tuKhoa, khop);
    for (int i = 0; i < n; ++i)
      if (khop[i]) out.push_back(i);
  }
  truoc_ = tuKhoa;
  ketQuaTruoc_ = out;
  return out;
}

QString ChiMucKhach::tenHien(const Customer& c) {
  const QString ten = c.name.value_or(QString());
  return ten.isEmpty() ? QStringLiteral("Customers") : ten;
}
