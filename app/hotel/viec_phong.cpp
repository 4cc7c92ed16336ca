/*
 * Writes and reads the head of a job: goiDau leaves out "luc", which goiDs adds after the owner's
 * keys, while docDau reads it back with the other three.
 */
#include "hotel/viec_phong.h"

namespace viec_phong {

void goiDau(const Dau& d, Json& o) {
  o["req"] = d.req.toStdString();
  o["duong"] = d.duong.join(QLatin1Char('/')).toStdString();
  o["than"] = d.than;
}

bool docDau(const Json& o, Dau& d) {
  using namespace doc_json;
  d.req = vanBan(o, "req").value_or(QString());
  d.duong = vanBan(o, "duong").value_or(QString()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  d.than = giaTri(o, "than");
  d.luc = soNguyen(o, "luc").value_or(0);
  return !d.req.isEmpty() && !d.duong.isEmpty() && d.than.is_object();
}

}  // namespace viec_phong
