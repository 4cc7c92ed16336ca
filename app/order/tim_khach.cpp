#include "order/tim_khach.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace {

// Calls f(p) for the places p where n occurs in h, code unit for code unit, ascending; f returns
// the place to go on from (past p). Eight places are tested at once for n's first and last code
// unit where the processor has SSE2; the rest of n is compared at the places that pass.
template <typename F>
void moiCho(QStringView h, QStringView n, F&& f) {
  const qsizetype m = n.size();
  if (m == 0 || m > h.size()) return;
  const char16_t* a = h.utf16();
  const char16_t* b = n.utf16();
  const qsizetype het = h.size() - m;  // the last place n can start at
  qsizetype i = 0;
#if defined(__SSE2__)
  const __m128i dau = _mm_set1_epi16(short(b[0]));
  const __m128i cuoi = _mm_set1_epi16(short(b[m - 1]));
  while (i + 7 <= het) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i + m - 1));
    const __m128i c = _mm_and_si128(_mm_cmpeq_epi16(x, dau), _mm_cmpeq_epi16(y, cuoi));
    unsigned mask = unsigned(_mm_movemask_epi8(_mm_packs_epi16(c, _mm_setzero_si128()))) & 0xffu;
    qsizetype tiep = i + 8;
    while (mask) {
      const qsizetype p = i + std::countr_zero(mask);
      mask &= mask - 1;
      if (!std::equal(b + 1, b + m, a + p + 1)) continue;
      const qsizetype q = f(p);
      if (q >= i + 8) {
        tiep = q;
        break;
      }
      mask &= ~((1u << (q - i)) - 1);
    }
    i = tiep;
  }
#endif
  while (i <= het) {
    if (a[i] == b[0] && std::equal(b + 1, b + m, a + i + 1)) i = f(i);
    else ++i;
  }
}

}  // namespace

void ChiMucKhach::Cot::danh(const QString& tuKhoa, QVector<char>& khop) const {
  // The rows are met in ascending order: the row of a place is found by walking on from the last.
  qsizetype i = 0;
  const qsizetype soDong = batDau.size();
  moiCho(QStringView(chu), QStringView(tuKhoa), [&](qsizetype p) {
    while (i + 1 < soDong && batDau[i + 1] <= p) ++i;
    khop[i] = 1;
    // The search goes on from the next row.
    return i + 1 < soDong ? batDau[i + 1] : chu.size();
  });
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
  } else if (!truoc_.isEmpty() && tuKhoa.startsWith(truoc_) && ketQuaTruoc_.size() <= n / 8) {
    // Every match of the longer text matched the shorter one: when those are few, only they are
    // looked at (the search of the whole columns below gives the same rows).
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
