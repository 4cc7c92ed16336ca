/*
 * Text overloads wrap their text as a JSON string, so both forms share one reading path.
 */
#include "payment/doc_so.h"

namespace doc_so {

double soThuc(const Json& v) { return doc_json::soThucHoacChu(v).value_or(0.0); }

double soThuc(const QString& text) { return soThuc(Json(text.toStdString())); }

qint64 soNguyen(const Json& v) {
  // Tried before the double, which cannot hold every whole number above 2^53 exactly.
  if (const auto n = doc_json::soNguyenHoacChu(v)) return *n;
  const auto x = doc_json::soThucHoacChu(v);
  if (!x) return 0;
  return doc_json::catNguyen(*x).value_or(0);
}

qint64 soNguyen(const QString& text) { return soNguyen(Json(text.toStdString())); }

}  // namespace doc_so
