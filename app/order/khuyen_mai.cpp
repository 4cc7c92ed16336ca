/*
 * Reads promotions from JSON, decides which ones run for a table and picks the one worth most. nap
 * hands over the cached list and then the back end's; both go through KhuyenMai::tuJson, and
 * sangJson writes the form it reads back. chonKhuyenMai filters with dangChay, prices each
 * remaining promotion with tienGiamKm and keeps the best. A value of 0 marks a promotion that must
 * not run, which is how a refused field disables one without losing the rest of the list.
 */
#include "order/khuyen_mai.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "api/loi_api.h"
#include "api/pos_api.h"
#include "base/gioi_han.h"
#include "base/money.h"
#include "base/nhat_ky_app.h"
#include "db/app_db.h"
#include "order/tong_cong.h"

namespace {

// Slack for comparing amounts held as doubles, used for both the minimum bill and ties between
// discounts.
constexpr double kLech = 0.00005;

using doc_json::s;

// A list value that is there: none when absent or null; LoiDinhDang when it is no list.
const Json* dsNeuCo(const Json& o, std::string_view key) {
  const Json* v = doc_json::truong(o, key);
  if (!v || v->is_null()) return nullptr;
  if (!v->is_array()) throw LoiDinhDang("promotion: " + std::string(key) + " is not a list");
  return v;
}

// "yyyy-MM-dd" from the first 10 characters of the value's text.
std::optional<QDate> docNgay(const Json& o, std::string_view key) {
  const std::optional<QString> t = doc_json::vanBan(o, key);
  if (!t || t->size() < 10) return std::nullopt;
  const QDate d = QDate::fromString(t->left(10), QStringLiteral("yyyy-MM-dd"));
  if (!d.isValid()) return std::nullopt;
  return d;
}

// "h:m..." as minutes of the day h x 60 + m; none when fewer than two parts, a part is no whole
// number or the result leaves 64 bits.
std::optional<qint64> docGio(const Json& o, std::string_view key) {
  const std::optional<QString> t = doc_json::vanBan(o, key);
  if (!t) return std::nullopt;
  // Parts after the minutes are ignored: "22:30:00" gives 22 x 60 + 30 = 1350.
  const QStringList parts = t->split(':');
  if (parts.size() < 2) return std::nullopt;
  bool okH = false, okM = false;
  const qint64 h = parts[0].toLongLong(&okH);
  const qint64 m = parts[1].toLongLong(&okM);
  if (!okH || !okM) return std::nullopt;
  qint64 r = 0;
  if (__builtin_mul_overflow(h, qint64(60), &r) || __builtin_add_overflow(r, m, &r)) return std::nullopt;
  return r;
}

Json ngayJson(const std::optional<QDate>& d) {
  return d ? Json(s(d->toString(QStringLiteral("yyyy-MM-dd")))) : Json();
}

Json gioJson(const std::optional<qint64>& v) {
  if (!v) return Json();
  // Padded hours and minutes that docGio reads back: 1350 gives "22:30", and a closing time of
  // 1440 gives "24:00", which is 1440 again.
  return s(QStringLiteral("%1:%2").arg(*v / 60, 2, 10, QChar('0')).arg(*v % 60, 2, 10, QChar('0')));
}

}  // namespace

KhuyenMai KhuyenMai::tuJson(const Json& o) {
  if (!o.is_object()) throw LoiDinhDang("promotion: not an object");
  KhuyenMai k;
  if (const auto id = doc_json::soThucHoacChu(o, "id")) k.id = doc_json::catNguyen(*id).value_or(0);
  k.name = doc_json::vanBan(o, "name").value_or(QString());
  k.apDungSanPham = doc_json::chuoi(o, "apply_to") == QStringLiteral("product");
  k.phanTram = doc_json::chuoi(o, "discount_type") != QStringLiteral("amount");
  // A value outside its bound (a percent outside 0 to 100, an amount beyond the keypad's, no
  // number) or a minimum that is no amount is refused and logged, and the promotion never runs
  // (its value is 0, the absent meaning).
  const QString noi = QStringLiteral("promotion %1 \"%2\"").arg(k.id).arg(k.name);
  // phanTram must be set by now, as it selects the bound the value is checked against.
  k.value = gioi_han::doc(o, "value", k.phanTram ? gioi_han::kPhanTram : gioi_han::kTienGiam, noi).value_or(0);
  k.startsOn = docNgay(o, "starts_on");
  k.endsOn = docNgay(o, "ends_on");
  k.timeFrom = docGio(o, "time_from");
  k.timeTo = docGio(o, "time_to");
  if (const Json* w = dsNeuCo(o, "weekdays"))
    for (const Json& e : *w)
      if (const auto d = doc_json::soNguyenHoacChu(e)) k.weekdays.insert(*d);
  // An absent minimum and a refused one both need telling apart: the first means no minimum, the
  // second disables the promotion below.
  const gioi_han::Doc toiThieu = gioi_han::xet(doc_json::giaTri(o, "min_invoice"), gioi_han::kTien);
  k.minInvoice = toiThieu.so;
  if (toiThieu.tuChoi()) {
    gioi_han::baoTuChoi(noi, u"min_invoice", gioi_han::chuGiaTri(doc_json::giaTri(o, "min_invoice")), gioi_han::kTien);
    k.value = 0;
  }
  k.customerGroupId = doc_json::soNguyenHoacChu(o, "customer_group_id");
  // A list that is there but empty still sets productIds and so matches no product, whereas an
  // absent one matches all.
  if (const Json* p = dsNeuCo(o, "product_ids")) {
    QStringList ids;
    for (const Json& e : *p)
      if (const auto t = doc_json::vanBan(e)) ids << *t;
    k.productIds = std::move(ids);
  }
  return k;
}

Json KhuyenMai::sangJson() const {
  Json w = Json();
  if (!weekdays.empty()) {
    w = Json::array();
    for (const qint64 d : weekdays) w.push_back(d);
  }
  Json p = Json();
  // Null and an empty array stay distinct here, since they mean every product and none.
  if (productIds) {
    p = Json::array();
    for (const QString& id : *productIds) p.push_back(s(id));
  }
  return Json{{"id", id},
              {"name", s(name)},
              {"apply_to", apDungSanPham ? "product" : "invoice"},
              {"discount_type", phanTram ? "percent" : "amount"},
              {"value", value},
              {"starts_on", ngayJson(startsOn)},
              {"ends_on", ngayJson(endsOn)},
              {"time_from", gioJson(timeFrom)},
              {"time_to", gioJson(timeTo)},
              {"weekdays", w},
              {"min_invoice", minInvoice ? Json(*minInvoice) : Json()},
              {"customer_group_id", customerGroupId ? Json(*customerGroupId) : Json()},
              {"product_ids", p}};
}

bool KhuyenMai::dangChay(const QDateTime& t, std::optional<qint64> k) const {
  if (!(value > 0)) return false;
  const qint64 m = t.time().hour() * 60 + t.time().minute();
  if (timeFrom || timeTo) {
    // A missing end stretches to that end of the day: opening at 1320 alone runs from 22:00 to
    // midnight.
    const qint64 from = timeFrom.value_or(0), to = timeTo.value_or(1440);
    bool trong;
    // Equal ends mean the whole day, not an empty window.
    if (from == to) trong = true;
    else if (from < to) trong = from <= m && m < to;
    else trong = m >= from || m < to;
    if (!trong) return false;
  }
  QDate ngay = t.date();
  // The early hours of a window that opened the evening before count for that evening's day:
  // the calendar day before, whatever the length of that day.
  if (timeFrom && timeTo && *timeTo < *timeFrom && m < *timeTo) ngay = ngay.addDays(-1);
  // The date and weekday checks use the shifted day: in a Friday window from 22:00 to 02:00,
  // Saturday 01:00 is tested as Friday.
  if (startsOn && ngay < *startsOn) return false;
  if (endsOn && ngay > *endsOn) return false;
  if (!weekdays.empty() && !weekdays.contains(ngay.dayOfWeek())) return false;
  if (customerGroupId && (!k || *k != *customerGroupId)) return false;
  return true;
}

namespace khuyen_mai {

QList<double> giamTungDong(const KhuyenMai& km, const QList<DongKm>& dong) {
  QList<double> out;
  out.reserve(dong.size());
  for (const DongKm& d : dong) {
    double g = 0;
    if (km.apDungSanPham && d.tien > 0 && d.sl > 0 && (!km.productIds || km.productIds->contains(d.ma)))
      g = std::min(km.phanTram ? d.tien * km.value / 100 : km.value * double(d.sl), d.tien);
    // A line not taken still adds its 0, so that results keep the positions of dong.
    out << g;
  }
  return out;
}

double tienGiamKm(const KhuyenMai& km, const QList<DongKm>& dong, double base) {
  // Written as a negation so that a base that is not a number is turned away as well.
  if (!(base > 0)) return 0;
  if (km.minInvoice && *km.minInvoice > base + kLech) return 0;
  double giam;
  if (km.apDungSanPham) {
    const QList<double> tung = giamTungDong(km, dong);
    giam = tong_cong::cong(std::vector<double>(tung.cbegin(), tung.cend()));
  } else {
    giam = km.phanTram ? base * km.value / 100 : km.value;
  }
  // Line discounts can add up to more than the base, which already has the manual discounts taken
  // off: lines of 60 and 40 at 100 percent give 100, capped to 80 on a base of 80.
  giam = std::min(giam, base);
  if (!(giam > 0)) return 0;
  return lamTronTien(giam);
}

std::optional<KetQuaKm> chonKhuyenMai(const QList<KhuyenMai>& ds, const QList<DongKm>& dong,
                                      std::optional<QDateTime> t, std::optional<qint64> k, double base) {
  // Read once, so that all promotions are judged at the same moment.
  const QDateTime luc = t.value_or(QDateTime::currentDateTime());
  const KhuyenMai* tot = nullptr;
  double giamTot = 0;
  for (const KhuyenMai& km : ds) {
    if (!km.dangChay(luc, k)) continue;
    const double giam = tienGiamKm(km, dong, base);
    // Tested again after rounding, which can bring a very small discount down to 0.
    if (!(giam > 0)) continue;
    // On a tie the smaller id replaces the current best whatever the list order: id 7 with 5.00
    // gives way to a later id 3 with 5.00.
    const bool hon = !tot || giam > giamTot + kLech || (std::fabs(giam - giamTot) <= kLech && km.id < tot->id);
    if (!hon) continue;
    tot = &km;
    giamTot = giam;
  }
  if (!tot) return std::nullopt;
  // tot points into ds, so the result takes a copy that does not depend on the caller's list.
  return KetQuaKm{*tot, giamTot};
}

QList<KhuyenMai> docDsKhuyenMai(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) return {};
  const std::optional<Json> doc = doc_json::phanTich(QByteArrayView(text->toUtf8()));
  if (!doc || !doc->is_array()) return {};
  QList<KhuyenMai> out;
  out.reserve(doc->size());
  try {
    for (const Json& e : *doc) out << KhuyenMai::tuJson(e);
  } catch (const LoiDinhDang&) {
    // Drops the entries already read, so a damaged cache cannot pass for a shorter list.
    return {};
  }
  return out;
}

QList<KhuyenMai> tuApi(const Json& data) {
  QList<KhuyenMai> out;
  const Json* ds = doc_json::truong(data, "promotions");
  if (!ds || ds->is_null()) return out;
  if (!ds->is_array()) throw LoiDinhDang("promotions is not a list");
  for (const Json& e : *ds) out << KhuyenMai::tuJson(e);
  return out;
}

// The coroutine shares ownership of db across its waits but holds api only by reference, so api
// must outlive it.
QCoro::Task<> nap(std::shared_ptr<AppDb> db, PosApi& api, std::function<void(QList<KhuyenMai>)> dat, int hanMs) {
  try {
    auto doc = db->getSetting(kKhoaCache);
    dat(docDsKhuyenMai(co_await doc));
  } catch (...) {
    // An unreadable setting counts as no cached copy.
    dat({});
  }
  QList<KhuyenMai> moi;
  try {
    auto hoi = api.promotions(hanMs);
    // The whole reply is parsed before anything is written, so an unreadable entry leaves the
    // saved copy untouched.
    moi = tuApi(co_await hoi);
    Json cache = Json::array();
    for (const KhuyenMai& km : moi) cache.push_back(km.sangJson());
    auto ghi = db->setSetting(kKhoaCache, QString::fromStdString(cache.dump()));
    // Waiting for the write here means a failed one skips the final dat, and the screen and the
    // cache both stay on the old list. An empty reply is written as an empty array and so clears
    // earlier promotions.
    co_await ghi;
  } catch (...) {
    const LoiApi loi = loi_api::loiDeHieu(std::current_exception());
    NhatKy::w("promotions", "promotions: keep saved copy (" + loi.ma() + ": " + loi.thongBao() + ")");
    co_return;
  }
  dat(std::move(moi));
}

}  // namespace khuyen_mai
