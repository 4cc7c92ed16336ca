/*
 * Keeps the stock figures of product variations on the device and works out how much can still be
 * sold. ap merges a back-end reply into the held rows, and tuJson and sangJson convert the whole
 * state from and to its stored text. What is left is the stock figure minus the queued sales that
 * demChuaLen counts and the open table lines that trenBan counts; tuChoi uses it to refuse a
 * quantity. The pull time keo links the two sides, as it decides which synced sales the figures
 * already include.
 */
#include "order/ton_kho_pos.h"

#include <cmath>

#include <QHashFunctions>

#include "base/money.h"
#include "i18n/ngon_ngu.h"

// Rows that compare equal must hash equal, so a field the comparison ignores must not be added
// here.
size_t qHash(const DongTon& d, size_t seed) { return qHashMulti(seed, d.ton, d.min, d.max); }

namespace {

// A number of the reply, 0 when absent or not a number.
double so(const Json& o, std::string_view key) { return doc_json::soThucHoacChu(o, key).value_or(0); }

}  // namespace

TonKhoPos TonKhoPos::tuJson(const std::optional<QString>& text) {
  if (!text || text->trimmed().isEmpty()) return {};
  const std::optional<Json> doc = doc_json::phanTich(std::string_view(text->toStdString()));
  if (!doc || !doc->is_object()) return {};
  TonKhoPos t;
  // Returns false only for a value that is present but no whole number; an absent or null one
  // keeps the default. One false discards the whole text, so a half-read state is never returned.
  auto soNguyen = [&](std::string_view key, qint64& out) {
    const Json* v = doc_json::truong(*doc, key);
    if (!v || v->is_null()) return true;
    const std::optional<qint64> n = doc_json::soNguyen(*v);
    if (!n) return false;
    out = *n;
    return true;
  };
  if (!soNguyen("moc", t.moc) || !soNguyen("keo", t.keo)) return {};
  if (const Json* v = doc_json::truong(*doc, "sig"); v && !v->is_null()) {
    if (!v->is_string()) return {};
    t.sig = QString::fromStdString(v->get<std::string>());
  }
  if (const Json* ds = doc_json::truong(*doc, "ds"); ds && !ds->is_null()) {
    if (!ds->is_object()) return {};
    for (const auto& [k, arr] : ds->items()) {
      if (!arr.is_array() || arr.empty()) return {};
      double n[3] = {0, 0, 0};
      // A short array is filled up with zeros and extra elements are ignored: [5] reads as ton 5,
      // min 0, max 0. The order must match the one sangJson writes.
      for (size_t i = 0; i < arr.size() && i < 3; ++i) {
        const std::optional<double> x = doc_json::soThuc(arr[i]);
        if (!x) return {};
        n[i] = *x;
      }
      t.ds.insert(QString::fromStdString(k), DongTon{n[0], n[1], n[2]});
    }
  }
  return t;
}

QString TonKhoPos::sangJson() const {
  Json ds_ = Json::object();
  ds_.get_ref<Json::object_t&>().reserve(std::size_t(ds.size()));
  for (auto it = ds.cbegin(); it != ds.cend(); ++it)
    doc_json::themMoi(ds_, it.key().toStdString(), Json::array({it->ton, it->min, it->max}));
  const Json o{{"moc", moc}, {"sig", sig ? Json(sig->toStdString()) : Json()}, {"keo", keo}, {"ds", ds_}};
  return QString::fromStdString(o.dump());
}

// The result tells only whether ds was touched; moc, sig and keo can change while it is false. A
// reply with "du" set clears the held rows first, so rows it does not list are gone afterwards.
bool TonKhoPos::ap(const Json& reply, qint64 batDauMs) {
  bool doi = false;
  if (doc_json::bat(reply, "du").value_or(false) && !ds.isEmpty()) {
    ds.clear();
    doi = true;
  }
  if (const Json* arr = doc_json::truong(reply, "ds"); arr && arr->is_array()) {
    for (const Json& e : *arr) {
      if (!e.is_object()) continue;
      const std::optional<QString> v = doc_json::vanBan(e, "v");
      if (!v) continue;
      const Json& on = doc_json::giaTri(e, "on");
      const bool tat = (on.is_boolean() && !on.get<bool>()) || (on.is_number() && on.get<double>() == 0);
      if (tat) {
        // remove stands first because || would skip it once doi is true.
        doi = ds.remove(*v) > 0 || doi;
        continue;
      }
      const DongTon d{so(e, "t"), so(e, "min"), so(e, "max")};
      auto it = ds.find(*v);
      if (it == ds.end() || !(*it == d)) {
        ds.insert(*v, d);
        doi = true;
      }
    }
  }
  if (const std::optional<qint64> m = doc_json::soNguyenCat(reply, "moc")) moc = *m;
  if (const std::optional<QString> s = doc_json::chuoi(reply, "sig")) sig = *s;
  // This is the time the pull began, not when it ended, so a sale synced while the pull was
  // running is still subtracted by demChuaLen.
  keo = batDauMs;
  return doi;
}

std::optional<double> TonKhoPos::conLai(const QString& variationId, const QMap<QString, double>& chuaLen,
                                        double trenBan) const {
  const auto it = ds.constFind(variationId);
  if (it == ds.cend()) return std::nullopt;
  // The result can be negative. A stock of 10 with 3 queued and 2 on tables leaves 5.
  return it->ton - chuaLen.value(variationId, 0) - trenBan;
}

QMap<QString, double> TonKhoPos::demChuaLen(const QList<SyncQueueData>& rows, qint64 keo) {
  QMap<QString, double> dem;
  for (const SyncQueueData& r : rows) {
    // With keo at 1000, a DONE sale synced at 900 is taken as part of the stock figure and
    // skipped, while one synced at 1100 still counts.
    if (r.status == QLatin1String("DONE") && keo >= r.syncedAt.value_or(0)) continue;
    const std::optional<Json> p = doc_json::phanTich(QByteArrayView(r.payload.toUtf8()));
    if (!p || !p->is_object()) continue;
    const Json& st = doc_json::giaTri(*p, "status");
    if (!st.is_null() && !(st.is_string() && st.get<std::string>() == "final")) continue;
    const Json* items = doc_json::truong(*p, "items");
    if (!items || !items->is_array()) continue;
    // Quantities are gathered per sale first, so one unreadable item drops the whole sale instead
    // of leaving part of it in dem.
    QMap<QString, double> dong;
    bool hong = false;
    for (const Json& i : *items) {
      const std::optional<QString> v = i.is_object() ? doc_json::vanBan(i, "variation_id") : std::nullopt;
      if (!v) {
        hong = true;
        break;
      }
      dong[*v] += doc_json::soThucHoacChu(i, "quantity").value_or(0);
    }
    if (hong) continue;
    for (auto it = dong.cbegin(); it != dong.cend(); ++it) dem[it.key()] += it.value();
  }
  return dem;
}

namespace ton_kho_pos {

double trenBan(const QMap<qint64, QList<CartLine>>& linesTheoBan, const QString& variationId) {
  double n = 0;
  for (const QList<CartLine>& lines : linesTheoBan) n += trenBan(lines, variationId);
  return n;
}

double trenBan(const QList<CartLine>& lines, const QString& variationId) {
  double n = 0;
  // Timed lines are left out, so they take nothing from the stock.
  for (const CartLine& l : lines)
    if (l.variationId == variationId && !l.coTinhGio()) n += double(l.qty);
  return n;
}

QString soTon(double x) {
  // An infinity equals its own trunc, so the finite check is what keeps it out of the whole-number
  // form.
  if (std::isfinite(x) && x == std::trunc(x)) return dangTien(x, 0);
  return dangTien(x, 2);
}

std::optional<double> tuChoi(const TonKhoPos& ton, bool theoDoi, bool choBanAm, const QString& variationId,
                             const QMap<QString, double>& chuaLen, double trenBan_, double soLuong) {
  if (!theoDoi || choBanAm) return std::nullopt;
  const std::optional<double> con = ton.conLai(variationId, chuaLen, trenBan_);
  if (!con) return std::nullopt;
  // A value means refusal and carries the amount left, so 0 is a refusal too. With 3 left, asking
  // for 3 passes and asking for 4 returns 3; with -2 left, asking for 1 returns 0. The small
  // tolerance lets 0.3 - 0.1 - 0.2, which comes out just below zero, pass.
  if (*con - soLuong < -0.00001) return std::max(*con, 0.0);
  return std::nullopt;
}

QString loiHetHang(const QString& name, double conLai) {
  return ngon_ngu::tr(QString::fromUtf8(kMauHetHang), {name, soTon(conLai)});
}

}  // namespace ton_kho_pos
