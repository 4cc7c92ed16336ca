/*
 * Keeps the lookups and marks of the open orders and converts a table to and from JSON. goiBanJson
 * gathers the order, the not-yet-pushed mark and the order's sources from CacBan into one object,
 * and dungBan spreads such an object back over those three places. dungBan fills a local DonBan
 * first, with dongTuJson joining document lines to their former ones, and changes CacBan only once
 * the last line is read.
 */
#include "order/ban_json.h"

#include <algorithm>

#include <QStringList>
#include <QUuid>

#include "base/gioi_han.h"
#include "order/ma_don.h"

namespace {

using doc_json::s;

// Absent becomes JSON null, so the key is still written; a QString goes through s() to become JSON
// text.
template <typename T>
Json hoacNull(const std::optional<T>& v) {
  if (!v) return nullptr;
  if constexpr (std::is_same_v<T, QString>) return s(*v);
  else return *v;
}

}  // namespace

// Unlike cua, a lookup creates no entry. The result points into the map, so it must not be used
// after the table is removed.
const DonBan* CacBan::tim(qint64 so) const {
  auto it = ban.constFind(so);
  return it == ban.constEnd() ? nullptr : &*it;
}

DonBan* CacBan::tim(qint64 so) {
  auto it = ban.find(so);
  return it == ban.end() ? nullptr : &*it;
}

bool CacBan::banCoMo(qint64 so) const {
  const DonBan* d = tim(so);
  // An entry alone is not enough, since cua can have created an empty one.
  return d && (d->openedAt || !d->lines.isEmpty());
}

void CacBan::xoaBanKhoiMay(qint64 so) {
  ban.remove(so);
  // The mark must go with the order, or goiBanJson would still report "chuaDay" true for a table
  // that has none.
  boChuaDay(so);
}

void CacBan::themChuaDay(qint64 so) {
  // Keeps each table in the list once; adding it again does not move it to the end.
  if (!chuaDay.contains(so)) chuaDay.append(so);
}

namespace ban_json {

Json goiBanJson(const CacBan& cac, qint64 so) {
  // Stands in for a missing table, so the same code below writes its nulls.
  static const DonBan kRong;
  const DonBan* p = cac.tim(so);
  const DonBan& d = p ? *p : kRong;
  Json o = Json::object();
  o["code"] = hoacNull(d.code);
  o["uuid"] = hoacNull(d.uuid);
  o["openedAt"] = d.openedAt ? Json(d.openedAt->toMSecsSinceEpoch()) : Json(nullptr);
  o["nv"] = hoacNull(d.nv);
  o["chuaDay"] = cac.laChuaDay(so);
  o["disc"] = hoacNull(d.disc);
  o["discAmt"] = hoacNull(d.discAmt);
  o["surcharge"] = hoacNull(d.surcharge);
  o["vat"] = hoacNull(d.vat);
  o["note"] = hoacNull(d.note);
  o["customer"] = hoacNull(d.customer);
  o["guests"] = hoacNull(d.guests);
  // From here to "nguon", keys are written only when there is something to say, unlike the nulls
  // above.
  if (d.khachId) o["khachId"] = s(*d.khachId);
  if (d.khachNhom) o["khachNhom"] = *d.khachNhom;
  if (d.kmOff) o["kmOff"] = true;
  if (d.diem) {
    o["diem"] = Json{{"req", s(d.diem->req)}, {"n", d.diem->diem}, {"tien", d.diem->tien}};
    // Left out once settled; dungBan reads the missing key back as an empty text.
    if (!d.diem->cho.isEmpty()) o["diem"]["cho"] = s(d.diem->cho);
  }
  if (d.coc) o["coc"] = Json{{"id", d.coc->id}, {"tien", d.coc->tien}, {"cach", s(d.coc->cach)}, {"ma", s(d.coc->ma)}};
  if (d.code) {
    auto it = cac.nguonTheoMa.constFind(*d.code);
    if (it != cac.nguonTheoMa.constEnd() && !it->isEmpty()) {
      QStringList ds(it->begin(), it->end());
      // A hash set has no fixed order; sorting gives the same text for the same sources.
      ds.sort();
      Json a = Json::array();
      for (const QString& n : ds) a.push_back(s(n));
      o["nguon"] = std::move(a);
    }
  }
  // False goes out as null; dungBan compares with true, so null comes back as false.
  o["serving"] = d.serving ? Json(true) : Json(nullptr);
  o["daInBill"] = d.daInBill ? Json(true) : Json(nullptr);
  o["lanIn"] = hoacNull(d.lanIn);
  o["tongIn"] = hoacNull(d.tongIn);
  Json lines = Json::array();
  for (const CartLine& l : d.lines) lines.push_back(l.sangJson());
  o["lines"] = std::move(lines);
  return o;
}

QString goiBan(const CacBan& cac, qint64 so) { return QString::fromStdString(goiBanJson(cac, so).dump()); }

CartLine dongTuJson(const Json& o, const QHash<QString, CartLine>& index, std::optional<QDateTime> luc) {
  CartLine doc = CartLine::tuJson(o, luc);
  const std::optional<QString> uid = doc_json::chuoi(o, "uid");
  if (uid) {
    auto it = index.constFind(*uid);
    // A uid alone is not enough: if the product or variation differs, the document's line stands
    // on its own and takes nothing from the old one.
    if (it != index.constEnd() && it->productId == doc.productId && it->variationId == doc.variationId) {
      // Works on a copy, so the former line stays unchanged should a later line fail to read.
      CartLine same = *it;
      same.nhanTu(doc, luc);
      return same;
    }
  }
  return doc;
}

void dungBan(CacBan& cac, qint64 so, const Json& doc, std::optional<qint64> suaLuc, const Clock& clock) {
  using namespace doc_json;
  if (!doc.is_object()) throw LoiDinhDang("a table is not an object");
  // Points at the entry that the final insert overwrites, so the former lines are copied into the
  // index before that.
  const DonBan* cu = cac.tim(so);

  DonBan d;
  d.code = neuCo<QString>(doc, "code");
  const std::optional<qint64> mo = neuCoCat(doc, "openedAt");
  // The document's time comes first, then suaLuc, then the clock. A table read here therefore
  // always has an opened time and counts as open, even from a document without lines.
  d.openedAt = QDateTime::fromMSecsSinceEpoch(mo ? *mo : suaLuc ? *suaLuc : dong_ho::bayGio(clock)).toLocalTime();
  // Kept aside because DonBan has no field for the mark; it belongs to CacBan.
  const bool chuaDay = bat(doc, "chuaDay") == true;
  d.nv = neuCoCat(doc, "nv");
  d.uuid = neuCo<QString>(doc, "uuid");
  // The table's amounts and percents within their bounds; one outside makes the table
  // unreadable (logged), as a field of another form does.
  const QString noi = QStringLiteral("table %1").arg(so);
  d.disc = gioi_han::neuCo(doc, "disc", gioi_han::kPhanTram, noi, true);
  d.discAmt = gioi_han::neuCo(doc, "discAmt", gioi_han::kTienGiam, noi, true);
  d.surcharge = gioi_han::neuCo(doc, "surcharge", gioi_han::kTien, noi, true);
  d.vat = gioi_han::neuCo(doc, "vat", gioi_han::kThue, noi, true);
  d.note = neuCo<QString>(doc, "note");
  d.customer = neuCo<QString>(doc, "customer");
  d.guests = neuCoCat(doc, "guests");
  if (const Json* v = truong(doc, "khachId"); v && !v->is_null()) d.khachId = vanBan(*v);
  if (const Json* v = truong(doc, "khachNhom"); v && v->is_number()) d.khachNhom = soNguyenCat(*v);
  d.kmOff = bat(doc, "kmOff") == true;
  if (const Json* v = truong(doc, "diem"); v && v->is_object()) {
    DiemDoi p;
    p.req = vanBan(*v, "req").value_or(QString());
    p.diem = qint64(gioi_han::neuCo(*v, "n", gioi_han::kDiem, noi, true).value_or(0));
    p.tien = gioi_han::neuCo(*v, "tien", gioi_han::kGiaTriDiem, noi, true).value_or(0);
    p.cho = vanBan(*v, "cho").value_or(QString());
    d.diem = p;
  }
  if (const Json* v = truong(doc, "coc"); v && v->is_object()) {
    CocBan c;
    c.id = neuCoCat(*v, "id").value_or(0);
    c.tien = gioi_han::neuCo(*v, "tien", gioi_han::kTienCoc, noi, true).value_or(0);
    c.cach = vanBan(*v, "cach").value_or(QString());
    c.ma = vanBan(*v, "ma").value_or(QString());
    d.coc = c;
  }
  QStringList nguon;
  // Sources are filed under the order code, so without a code they are not read.
  if (const Json* v = truong(doc, "nguon"); v && v->is_array() && d.code)
    for (const Json& e : *v)
      if (std::optional<QString> t = vanBan(e)) nguon << *t;
  d.serving = bat(doc, "serving") == true;
  d.daInBill = bat(doc, "daInBill") == true;
  // A value that is not a number is ignored here and leaves the field unset; it does not reject
  // the document.
  if (const Json* v = truong(doc, "lanIn"); v && v->is_number()) d.lanIn = soNguyenCat(*v);
  if (const Json* v = truong(doc, "tongIn"); v && v->is_number()) d.tongIn = soThuc(*v);

  // Missing or null "lines" give a table without lines; the former ones are not carried over.
  if (const Json* v = truong(doc, "lines"); v && !v->is_null()) {
    if (!v->is_array()) throw LoiDinhDang("unexpected type of lines");
    // Former lines by uid, a later line of the same uid winning; each is taken at most once.
    QHash<QString, CartLine> index;
    if (cu)
      for (const CartLine& l : cu->lines) index.insert(l.uid, l);
    QSet<QString> daCo;
    for (const Json& e : *v) {
      CartLine l = dongTuJson(e, index, std::nullopt);
      // Once taken, the old line is gone from the index, so a repeated uid cannot inherit from it
      // again.
      index.remove(l.uid);
      // Keeps uids unique within the table: of two document lines with uid "a", the first keeps it
      // and the second gets a fresh one.
      if (daCo.contains(l.uid)) l.uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
      daCo.insert(l.uid);
      d.lines.push_back(std::move(l));
    }
  }

  // Everything was read: the table takes the new order.
  if (chuaDay) cac.themChuaDay(so);
  if (d.code) {
    ma_don::nangSoDon(cac, *d.code);
    if (!nguon.isEmpty()) {
      // Creates the set when the code is new and otherwise adds to it: "staff" held here and "qr"
      // in the document leave both.
      QSet<QString>& set = cac.nguonTheoMa[*d.code];
      for (const QString& n : nguon) set.insert(n);
    }
  }
  // Comes last because d.code is still needed above.
  cac.ban.insert(so, std::move(d));
}

}  // namespace ban_json
