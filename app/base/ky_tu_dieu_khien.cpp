#include "base/ky_tu_dieu_khien.h"

namespace ky_tu_dieu_khien {

QString bo(const QString& text, bool giuXuongDong) {
  qsizetype i = 0;
  const qsizetype n = text.size();
  const auto bi = [giuXuongDong](char16_t u) { return la(u) && !(giuXuongDong && u == u'\n'); };
  while (i < n && !bi(text[i].unicode())) ++i;
  if (i == n) return text;  // the common case: nothing to remove, no copy
  QString out;
  out.reserve(n);
  out.append(text.constData(), i);
  for (; i < n; ++i)
    if (const char16_t u = text[i].unicode(); !bi(u)) out.append(QChar(u));
  return out;
}

}  // namespace ky_tu_dieu_khien
