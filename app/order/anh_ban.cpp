/*
 * Boils each table's JSON down to what a status list needs. One pass over the lines builds the
 * total, the "bc" flag and the items together, and a table with no sign of use is skipped before
 * that. A number that cannot be read counts as 0.
 */
#include "order/anh_ban.h"

#include <QString>

namespace anh_ban {

namespace {
qint64 soCat(const Json& o, std::string_view key) { return doc_json::soNguyenCat(o, key).value_or(0); }
double so(const Json& o, std::string_view key) { return doc_json::soThuc(o, key).value_or(0); }
}  // namespace

Json anhBan(const QMap<qint64, Json>& tables) {
  Json out = Json::array();
  for (auto it = tables.constBegin(); it != tables.constEnd(); ++it) {
    const Json& t = *it;
    std::vector<const Json*> lines;
    if (const Json* ls = doc_json::truong(t, "lines"); ls && ls->is_array())
      for (const Json& l : *ls)
        if (l.is_object()) lines.push_back(&l);
    const Json& since = doc_json::giaTri(t, "openedAt");
    const bool coMo = !since.is_null();
    const Json* resvV = doc_json::truong(t, "resv");
    const std::optional<qint64> resv = resvV ? doc_json::soNguyenCat(*resvV) : std::nullopt;
    if (lines.empty() && !coMo && !resv) continue;

    double total = 0;
    bool bc = false;
    Json items = Json::array();
    for (const Json* l : lines) {
      const qint64 q = soCat(*l, "qty");
      total += so(*l, "price") * double(q) - so(*l, "reduction");
      // One line with more ordered than billed is enough: "qty" 3 against "billQty" 2 sets the
      // flag, and so does a missing "billQty".
      if (soCat(*l, "billQty") < q) bc = true;
      Json item{{"n", doc_json::vanBan(*l, "name").value_or(QString()).toStdString()}, {"q", q}};
      const QString note = doc_json::vanBan(*l, "note").value_or(QString()).trimmed();
      if (!note.isEmpty()) item["note"] = note.toStdString();
      item["k"] = soCat(*l, "sentQty") >= q;
      items.push_back(std::move(item));
    }
    // A table listed only for its booking goes out with "open" false and no items.
    Json o{{"no", it.key()},
           {"since", since},
           {"bill", doc_json::bat(t, "daInBill") == true},
           {"bc", bc},
           {"guests", soCat(t, "guests")},
           {"open", coMo || !lines.empty()},
           {"serving", doc_json::bat(t, "serving") == true}};
    if (resv) o["resv"] = *resv;
    // The trip through text drops binary residue: 0.1 + 0.2 leaves as 0.3, not
    // 0.30000000000000004.
    o["total"] = QString::number(total, 'f', 4).toDouble();
    o["items"] = std::move(items);
    out.push_back(std::move(o));
  }
  return out;
}

}  // namespace anh_ban
