/*
 * Builds and reads the record a table keeps of lines that failed to reach the kitchen. ghep folds
 * each new failure into the old record, while the readers answer an empty list or false for parts
 * that are absent or of another type. Whether a listed line still counts as failed is not stored:
 * monLoi works it out from the quantities it is given.
 */
#include "kitchen/bep_loi.h"

#include <QSet>

namespace bep_loi {

qint64 chuaGui(const CartLine& line) { return std::max<qint64>(line.qty - line.sentQty, 0); }

QStringList uids(const Json& record) {
  QStringList out;
  if (!record.is_object() || !record.contains("uids") || !record["uids"].is_array()) return out;
  for (const Json& u : record["uids"]) {
    // Integer uids become text so they compare equal to CartLine::uid; ghep then writes them back
    // as strings.
    if (u.is_string()) out << QString::fromStdString(u.get<std::string>());
    else if (u.is_number_integer()) out << QString::number(u.get<qint64>());
  }
  return out;
}

QList<qint64> wo(const Json& record) {
  QList<qint64> out;
  if (!record.is_object() || !record.contains("wo") || !record["wo"].is_array()) return out;
  for (const Json& w : record["wo"]) {
    if (w.is_number_integer()) out << w.get<qint64>();
    else if (w.is_string()) {
      bool ok = false;
      // Text such as "12a" leaves ok false and is skipped; without the test it would add order 0.
      const qint64 n = QString::fromStdString(w.get<std::string>()).toLongLong(&ok);
      if (ok) out << n;
    }
  }
  return out;
}

Json ghep(const std::optional<Json>& cu, const QString& loi, const QStringList& moi, const std::optional<QString>& nv,
          std::optional<qint64> woMoi, const QDateTime& now, bool chuaRo) {
  const Json old = cu && cu->is_object() ? *cu : Json::object();
  Json r = Json::object();
  r["loi"] = loi.toStdString();
  r["luc"] = old.contains("luc") && old["luc"].is_string() ? old["luc"] : Json(luc(now).toStdString());
  // Old [a, b] with new [b, c] gives [a, b, c].
  QStringList u = uids(old);
  for (const QString& x : moi)
    if (!u.contains(x)) u << x;
  Json ju = Json::array();
  for (const QString& x : u) ju.push_back(x.toStdString());
  r["uids"] = ju;
  QList<qint64> w = wo(old);
  if (woMoi && !w.contains(*woMoi)) w << *woMoi;
  Json jw = Json::array();
  for (qint64 x : w) jw.push_back(x);
  r["wo"] = jw;
  if (nv) r["nv"] = nv->toStdString();
  else if (old.contains("nv")) r["nv"] = old["nv"];
  // Sticky, because a later plain failure does not undo a ticket the kitchen may already hold. A
  // parameter named khongRo would hide the function called here.
  if (chuaRo || khongRo(old)) r["khong_ro"] = true;
  return r;
}

bool khongRo(const Json& record) {
  return record.is_object() && record.contains("khong_ro") && record["khong_ro"].is_boolean() && record["khong_ro"].get<bool>();
}

QList<CartLine> monLoi(const QList<CartLine>& lines, const Json& record) {
  const QStringList u = uids(record);
  QList<CartLine> out;
  for (const CartLine& l : lines)
    if (u.contains(l.uid) && chuaGui(l) > 0) out << l;
  return out;
}

// The set counts a repeated uid once, and a record without uids gives true (0 == 0). Line uids
// must be unique within the table, or the count overshoots.
bool conDuDong(const QList<CartLine>& lines, const Json& record) {
  const QStringList u = uids(record);
  const QSet<QString> khac(u.cbegin(), u.cend());
  qsizetype n = 0;
  for (const CartLine& l : lines)
    if (khac.contains(l.uid)) ++n;
  return n == khac.size();
}

QString dongMon(const QString& display, qint64 sl) {
  return QStringLiteral("  · ") + display + QStringLiteral(" ×") + QString::number(sl);
}

QString luc(const QDateTime& t) { return t.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")); }

}  // namespace bep_loi
