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

namespace {

bool doiThuTu(QChar::Direction d) {
  switch (d) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirPDF:
    case QChar::DirLRI:
    case QChar::DirRLI:
    case QChar::DirFSI:
    case QChar::DirPDI:
    case QChar::DirB:
      return true;
    default:
      return false;
  }
}

}  // namespace

QString coLap(const QString& text) {
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n && !doiThuTu(QChar::direction(text.at(i).unicode()))) ++i;
  if (i == n) return text;  // the common case: nothing to isolate, no copy
  QString out;
  out.reserve(n + 4);
  out.append(QChar(0x2068));  // FSI: the run takes the direction of its first strong letter
  out.append(text.constData(), i);
  int mo = 0;  // isolates the text opened and has not closed
  for (; i < n; ++i) {
    const QChar c = text.at(i);
    switch (QChar::direction(c.unicode())) {
      case QChar::DirLRI:
      case QChar::DirRLI:
      case QChar::DirFSI:
        ++mo;
        out.append(c);
        break;
      case QChar::DirPDI:
        if (mo > 0) {
          --mo;
          out.append(c);
        }
        break;
      case QChar::DirB: out.append(QLatin1Char(' ')); break;
      default: out.append(c);
    }
  }
  for (; mo > 0; --mo) out.append(QChar(0x2069));
  out.append(QChar(0x2069));  // PDI: also ends every embedding and override opened inside
  return out;
}

}  // namespace ky_tu_dieu_khien
