#pragma once
// What the hotel's jobs kept on disk (db/kho_viec) share: the head of a job, and its place in the
// setting's form. A job is an object whose keys stand in this order: "req", "duong" (the path
// joined by "/"), "than", the owner's own keys, then "luc". A job read without its id, its path or
// a body object is passed over.
#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include "base/doc_json.h"
#include "db/kho_viec.h"

namespace viec_phong {

struct Dau {
  QString req;        // the request id ("req_id" of the body)
  QStringList duong;  // the path below /hotel/
  Json than;          // the body as sent, "req_id" first
  qint64 luc = 0;     // when it was first asked for (ms since the epoch)
};

// The keys that come before the owner's: "req", "duong", "than".
void goiDau(const Dau& d, Json& o);
// The whole head of o ("luc" 0 when missing); false when it has no id, no path or no body object.
bool docDau(const Json& o, Dau& d);

// The setting's form of jobs of type V (a Dau with the owner's members): goiRieng writes the
// owner's keys between the head and "luc".
template <class V, class F>
Json goiDs(const QList<V>& ds, F goiRieng) {
  return kho_viec::goiDs(ds, [&goiRieng](const V& v, Json& o) {
    goiDau(v, o);
    goiRieng(v, o);
    o["luc"] = v.luc;
  });
}

// The jobs of that form whose head is whole, in order; docRieng reads the owner's members.
template <class V, class F>
QList<V> docDs(const Json& ds, F docRieng) {
  return kho_viec::docDs<V>(ds, [&docRieng](const Json& o) -> std::optional<V> {
    V v;
    if (!docDau(o, v)) return std::nullopt;
    docRieng(o, v);
    return v;
  });
}

}  // namespace viec_phong
