/*
 * Fetches the catalog options in one call and reads three lists of the reply into id and name
 * pairs; one malformed list fails the whole read.
 */
#include "order/tuy_chon.h"

#include "api/pos_api.h"

QCoro::Task<TuyChon> TuyChon::tai(PosApi& api) {
  auto job = api.tuyChonDanhMuc();
  const Json data = co_await job;
  co_return tuData(data);
}

TuyChon TuyChon::tuData(const Json& data) {
  TuyChon t;
  t.nhomMon = doc(doc_json::giaTri(data, "categories"));
  t.donVi = doc(doc_json::giaTri(data, "units"));
  t.nhomKhach = doc(doc_json::giaTri(data, "customer_groups"));
  return t;
}

QList<LuaChon> TuyChon::doc(const Json& v) {
  QList<LuaChon> out;
  if (v.is_null()) return out;
  if (!v.is_array()) throw LoiDinhDang("catalog options: a list was expected");
  for (const Json& e : v) {
    if (!e.is_object()) throw LoiDinhDang("catalog options: an object was expected");
    LuaChon o;
    if (const auto id = doc_json::vanBan(e, "id")) {
      bool ok = false;
      // An id such as "12a" does not convert: the option stays in the list with its name but
      // without an id.
      const qint64 n = id->toLongLong(&ok);
      if (ok) o.id = n;
    }
    o.ten = doc_json::vanBan(e, "name").value_or(QString());
    out << o;
  }
  return out;
}
