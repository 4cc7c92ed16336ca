#pragma once
// The catalog options the quick-add forms offer: product categories, units and customer
// categories, fetched afresh from the back end each time a form opens (GET "/catalog-options").
#include <optional>

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include "base/doc_json.h"

class PosApi;

// One option: its back-end id (none when missing or not an integer) and its name.
struct LuaChon {
  std::optional<qint64> id;
  QString ten;
  bool operator==(const LuaChon&) const = default;
};

struct TuyChon {
  QList<LuaChon> nhomMon;    // "categories"
  QList<LuaChon> donVi;      // "units"
  QList<LuaChon> nhomKhach;  // "customer_groups"

  // One call of PosApi::tuyChonDanhMuc read by doc; fails as that call fails, and throws
  // LoiDinhDang for a list of the wrong shape.
  static QCoro::Task<TuyChon> tai(PosApi& api);
  // The data object of the reply.
  static TuyChon tuData(const Json& data);
  // One list: null gives an empty list; a value that is not a list, or an element that is not
  // an object, throws LoiDinhDang. "id" is the element's id as text read as an integer, "ten" its
  // "name" as text ("" when missing); neither filtered nor sorted.
  static QList<LuaChon> doc(const Json& v);
  // The first option of every list shown: no id, "— none —".
  static LuaChon khongChon() { return {std::nullopt, QStringLiteral("\u2014 none \u2014")}; }
};
