/*
 * Reads and writes the favourite groups as text. tuJson picks the reader by the first character:
 * the comma list goes to dsCu, JSON goes group by group through docNhom. Ids are added through
 * TapMon::them, so repeats within a group vanish and the first order stays. sangJson writes the
 * object form only, so an old comma list becomes JSON once saved.
 */
#include "order/nhom_yeu_thich.h"

#include "base/doc_json.h"

namespace {

const QString kFavourites = QStringLiteral("FAVOURITES");

// The name without the leading run of white space and black stars, trimmed.
QString tenSach(const QString& ten) {
  // Strips mixed runs, so two stars, a space and "Drinks" give "Drinks"; a star after the first
  // letter stays.
  qsizetype i = 0;
  while (i < ten.size() && (ten[i].isSpace() || ten[i] == QChar(0x2605))) ++i;
  return ten.mid(i).trimmed();
}

NhomYeuThich dsCu(const QString& text) {
  NhomMon g{kFavourites, {}};
  for (const QString& piece : text.split(',')) {
    const QString id = piece.trimmed();
    if (!id.isEmpty()) g.mon.them(id);
  }
  NhomYeuThich out;
  // Text holding only commas and blanks gives no group rather than an empty one.
  if (!g.mon.isEmpty()) out.nhom << std::move(g);
  return out;
}

// One group object; false when it is not one.
bool docNhom(const Json& e, NhomMon& g) {
  if (!e.is_object()) return false;
  const Json* ten = doc_json::truong(e, "ten");
  // A missing or null name becomes "GROUP", while a name that is empty, only stars or unreadable
  // as text ends as kFavourites below.
  const QString goc = ten && !ten->is_null() ? doc_json::vanBan(*ten).value_or(QString()) : QStringLiteral("GROUP");
  g.ten = tenSach(goc);
  if (g.ten.isEmpty()) g.ten = kFavourites;
  const Json* mon = doc_json::truong(e, "mon");
  // A group without a list is valid and empty; a list of another kind makes the group invalid.
  if (!mon || mon->is_null()) return true;
  if (!mon->is_array()) return false;
  // An id that cannot be read as text is skipped and does not fail the group.
  for (const Json& id : *mon)
    if (const auto t = doc_json::vanBan(id)) g.mon.them(*t);
  return true;
}

}  // namespace

NhomYeuThich NhomYeuThich::tuJson(const std::optional<QString>& text) {
  const QString t = text.value_or(QString()).trimmed();
  if (t.isEmpty()) return {};
  if (!t.startsWith('{') && !t.startsWith('[')) return dsCu(t);
  const std::optional<Json> doc = doc_json::phanTich(QByteArrayView(t.toUtf8()));
  if (!doc) return {};
  // ds points into doc, so doc has to stay alive until the loop ends. A bare array serves as the
  // group list itself.
  const Json* ds = &*doc;
  if (doc->is_object()) {
    ds = doc_json::truong(*doc, "nhom");
    if (!ds || ds->is_null()) return {};
  }
  if (!ds->is_array()) return {};
  NhomYeuThich out;
  out.nhom.reserve(qsizetype(ds->size()));
  for (const Json& e : *ds) {
    NhomMon g;
    // One bad group discards those already read, so a caller never gets a partial set.
    if (!docNhom(e, g)) return {};
    out.nhom << std::move(g);
  }
  return out;
}

QString NhomYeuThich::sangJson() const {
  Json ds = Json::array();
  for (const NhomMon& g : nhom) {
    Json mon = Json::array();
    for (const QString& id : g.mon.ds()) mon.push_back(id.toStdString());
    ds.push_back(Json{{"ten", g.ten.toStdString()}, {"mon", std::move(mon)}});
  }
  return QString::fromStdString(Json{{"nhom", std::move(ds)}}.dump());
}

qint64 NhomYeuThich::tongMon() const {
  qint64 n = 0;
  for (const NhomMon& g : nhom) n += g.mon.size();
  return n;
}
