/*
 * Works out the next text of the guests field from its current text; nothing is kept between
 * calls.
 */
#include "order/hop_mo_ban.h"

namespace hop_mo_ban {

QString phim(const QString& text, const QString& key) {
  QString t = text;
  if (key == QStringLiteral("\u232B")) {
    t.chop(1);
  } else if (key == QLatin1String("C")) {
    t.clear();
  } else if (key == QLatin1String("000")) {
    t = t.isEmpty() || t == QLatin1String("0") ? QStringLiteral("0") : t + key;
  } else if (key.size() == 1 && key[0].isDigit()) {
    t = t == QLatin1String("0") ? key : t + key;
  }
  // The cut comes after the append: "12" with "000" gives "120".
  return t.left(3);
}

qint64 soKhach(const QString& text) {
  bool ok = false;
  const qint64 n = text.trimmed().toLongLong(&ok);
  return ok ? n : 1;
}

QString cong(const QString& text) { return QString::number(soKhach(text) + 1); }

QString tru(const QString& text) {
  const qint64 n = soKhach(text);
  // At 1 or below the text comes back unchanged, so "0" stays "0".
  return n > 1 ? QString::number(n - 1) : text;
}

}  // namespace hop_mo_ban
