#include "order/coc_ban.h"

#include <algorithm>
#include <cmath>

#include <QRegularExpression>
#include <QSet>

#include "base/gioi_han.h"
#include "base/money.h"

namespace coc_ban {

using doc_json::catNguyen;
using doc_json::chuoi;
using doc_json::giaTri;
using doc_json::s;
using doc_json::soThucHoacChu;
using doc_json::vanBan;

QString docTienNhap(const QString& text) {
  QString t = text.trimmed();
  t.replace(QLatin1Char(','), QLatin1Char('.'));
  const std::optional<double> x = gioi_han::xetChu(t, gioi_han::kTienCoc).so;
  if (!x) return {};
  // At the base currency's decimals: what rounds to nothing is no deposit.
  const double tien = lamTronTien(*x);
  if (!(tien > 0)) return {};
  return QString::number(tien, 'f', 4).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

bool quaLon(const QString& text) {
  QString t = text.trimmed();
  t.replace(QLatin1Char(','), QLatin1Char('.'));
  static const QRegularExpression so(QStringLiteral("^(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
  return so.match(t).hasMatch() && !gioi_han::xetChu(t, gioi_han::kTienCoc).so;
}

double soLong(const Json& v) {
  if (const auto x = soThucHoacChu(v)) return *x;
  return 0;
}

qint64 nguyenLong(const Json& v) {
  if (const auto x = catNguyen(soLong(v))) return *x;
  return 0;
}

Json thanNhanCoc(const YeuCauCoc& y) {
  Json b = Json::object();
  b["req_id"] = s(QStringLiteral("dp-%1-%2").arg(y.micro).arg(y.posNo));
  b["table_no"] = y.ban;
  b["amount"] = y.tien;
  b["method"] = s(y.cach);
  b["location_id"] = y.locationId ? Json(*y.locationId) : Json();
  b["customer_name"] = s(y.tenKhach);
  if (y.khachId) {
    bool ok = false;
    const qint64 n = y.khachId->toLongLong(&ok);
    b["contact_id"] = ok ? Json(n) : Json(s(*y.khachId));
  }
  b["booked_for"] = s(y.hen.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
  b["guests"] = y.soKhach ? Json(*y.soKhach) : Json();
  b["staff"] = s(y.nhanVien);
  return b;
}

CocBan tuTraLoi(const Json& o) {
  CocBan c;
  c.id = nguyenLong(giaTri(o, "id"));
  c.tien = gioi_han::xet(giaTri(o, "amount"), gioi_han::kTienCoc).so.value_or(0);
  c.cach = vanBan(o, "method").value_or(QString());
  c.ma = vanBan(o, "voucher_code").value_or(QString());
  return c;
}

namespace {

std::optional<QDateTime> docLuc(const Json& v) {
  const std::optional<QString> t = chuoi(v);
  if (!t || t->trimmed().isEmpty()) return std::nullopt;
  QDateTime d = QDateTime::fromString(t->trimmed(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  if (!d.isValid()) d = QDateTime::fromString(t->trimmed(), Qt::ISODate);
  if (!d.isValid()) return std::nullopt;
  return d.toLocalTime();
}

}  // namespace

namespace {

// The customer of a booking: "contact_id" as the table's customer id, with the group the kept
// form names ("customer_group_id"; the back end's list names none, the catalog's customer gives
// it then). A customer id that changes loses the group it had.
void ganKhachDat(DonBan& d, const Json& e) {
  const Json& id = giaTri(e, "contact_id");
  if (id.is_null()) return;
  const std::optional<QString> khach = vanBan(id);
  if (d.khachId != khach) d.khachNhom.reset();
  d.khachId = khach;
  if (const auto nhom = doc_json::soNguyenHoacChu(giaTri(e, "customer_group_id"))) d.khachNhom = *nhom;
}

// A listed deposit attached to its table: the record, and the booking data on a table that is
// not open. False when it does not go there (no table, or the table holds one).
bool ganMot(CacBan& cac, const Json& e, QSet<qint64>& giu) {
  // A deposit whose amount is no deposit (below 0, beyond the keypad's, no number) is not put
  // on a table: it would pay the bill with a made-up sum.
  if (!gioi_han::doc(giaTri(e, "amount"), gioi_han::kTienCoc, u"deposits", u"amount") && !giaTri(e, "amount").is_null())
    return false;
  const CocBan c = tuTraLoi(e);
  const qint64 ban = nguyenLong(giaTri(e, "table_no"));
  if (giu.contains(c.id) || ban <= 0) return false;
  if (const DonBan* d = cac.tim(ban); d && d->coc) return false;
  DonBan& d = cac.cua(ban);
  d.coc = c;
  giu.insert(c.id);
  if (cac.banCoMo(ban)) return true;
  cac.datTruoc.insert(ban);
  if (const auto luc = docLuc(giaTri(e, "booked_for"))) cac.henLuc.insert(ban, *luc);
  if (const auto ten = vanBan(e, "customer_name"); ten && !ten->isEmpty()) d.customer = *ten;
  if (const qint64 k = nguyenLong(giaTri(e, "guests")); k > 0) d.guests = k;
  ganKhachDat(d, e);
  return true;
}

// The booking data of a table that is not open, in the list's keys.
void themDat(Json& o, const CacBan& cac, qint64 so, const DonBan& d) {
  o["booked_for"] = cac.henLuc.contains(so) ? Json(s(cac.henLuc.value(so).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))) : Json();
  o["customer_name"] = d.customer ? Json(s(*d.customer)) : Json();
  o["guests"] = d.guests ? Json(*d.guests) : Json();
  o["contact_id"] = d.khachId ? Json(s(*d.khachId)) : Json();
  o["customer_group_id"] = d.khachId && d.khachNhom ? Json(*d.khachNhom) : Json();
}

}  // namespace

bool apDanhSach(CacBan& cac, const Json& ds, const QSet<qint64>& daDung) {
  if (!ds.is_array()) return false;
  bool doi = false;
  QSet<qint64> ids;
  for (const Json& e : ds) ids.insert(nguyenLong(giaTri(e, "id")));
  for (qint64 id : daDung) ids.remove(id);
  // Deposits the back end no longer lists.
  QSet<qint64> giu = daDung;
  for (auto it = cac.ban.begin(); it != cac.ban.end(); ++it) {
    if (!it->coc) continue;
    if (ids.contains(it->coc->id)) {
      giu.insert(it->coc->id);
      continue;
    }
    it->coc.reset();
    doi = true;
    if (!cac.banCoMo(it.key())) {
      cac.datTruoc.remove(it.key());
      cac.henLuc.remove(it.key());
    }
  }
  // Listed deposits no table holds.
  for (const Json& e : ds) doi = ganMot(cac, e, giu) || doi;
  return doi;
}

Json anhDatCoc(const CacBan& cac) {
  Json coc = Json::array();
  Json dat = Json::array();
  for (auto it = cac.ban.cbegin(); it != cac.ban.cend(); ++it) {
    const DonBan& d = *it;
    const bool mo = cac.banCoMo(it.key());
    if (d.coc) {
      Json o = Json::object();
      o["id"] = d.coc->id;
      o["table_no"] = it.key();
      o["amount"] = d.coc->tien;
      o["method"] = s(d.coc->cach);
      o["voucher_code"] = s(d.coc->ma);
      if (!mo) themDat(o, cac, it.key(), d);
      coc.push_back(std::move(o));
    } else if (!mo && cac.datTruoc.contains(it.key())) {
      Json o = Json::object();
      o["table_no"] = it.key();
      themDat(o, cac, it.key(), d);
      dat.push_back(std::move(o));
    }
  }
  // A booked table that holds no order record at all.
  QList<qint64> chiDat(cac.datTruoc.cbegin(), cac.datTruoc.cend());
  std::sort(chiDat.begin(), chiDat.end());
  for (qint64 so : chiDat) {
    if (cac.ban.contains(so)) continue;
    Json o = Json::object();
    o["table_no"] = so;
    themDat(o, cac, so, DonBan());
    dat.push_back(std::move(o));
  }
  Json o = Json::object();
  o["coc"] = std::move(coc);
  o["dat"] = std::move(dat);
  return o;
}

bool ganAnhDatCoc(CacBan& cac, const Json& anh, const QSet<qint64>& daDung) {
  if (!anh.is_object()) return false;
  bool doi = false;
  QSet<qint64> giu = daDung;
  for (auto it = cac.ban.cbegin(); it != cac.ban.cend(); ++it)
    if (it->coc) giu.insert(it->coc->id);
  if (const Json& ds = giaTri(anh, "coc"); ds.is_array())
    for (const Json& e : ds) doi = ganMot(cac, e, giu) || doi;
  if (const Json& ds = giaTri(anh, "dat"); ds.is_array())
    for (const Json& e : ds) {
      const qint64 ban = nguyenLong(giaTri(e, "table_no"));
      if (ban <= 0 || cac.banCoMo(ban) || cac.datTruoc.contains(ban)) continue;
      cac.datTruoc.insert(ban);
      if (const auto luc = docLuc(giaTri(e, "booked_for"))) cac.henLuc.insert(ban, *luc);
      DonBan& d = cac.cua(ban);
      if (const auto ten = vanBan(e, "customer_name"); ten && !ten->isEmpty()) d.customer = *ten;
      if (const qint64 k = nguyenLong(giaTri(e, "guests")); k > 0) d.guests = k;
      ganKhachDat(d, e);
      doi = true;
    }
  return doi;
}

void dongXong(CacBan& cac, qint64 ban) {
  DonBan* d = cac.tim(ban);
  if (d) d->coc.reset();
  if (cac.banCoMo(ban)) return;
  cac.datTruoc.remove(ban);
  cac.henLuc.remove(ban);
  if (!d) return;
  d->customer.reset();
  d->guests.reset();
  d->khachId.reset();
  d->khachNhom.reset();
}

QString moTa(qint64 ban, const CocBan& coc) {
  return QStringLiteral("Table %1 \u2022 %2 %3 \u2022 %4").arg(ban).arg(dangTien(coc.tien, 2), coc.cach, coc.ma);
}

bool LuotCoc::xongDoi() {
  if (dangDoi_ > 0) --dangDoi_;
  ++the_;
  if (dangDoi_ > 0 || !no_) return false;
  no_ = false;
  return true;
}

LuotCoc::KetQua LuotCoc::ketQua(qint64 mark) {
  if (dangDoi_ > 0) {
    no_ = true;
    return KetQua::cho;
  }
  return mark == the_ ? KetQua::apDung : KetQua::chayLai;
}

}  // namespace coc_ban
