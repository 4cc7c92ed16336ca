/*
 * Turns the minutes of timed products into billable units and keeps the rules for doing so.
 * LuatGio holds one rule and does the rounding, while DsTinhGio collects the rules by product id
 * and converts them from the back end's reply and to and from the cache text. nap ties these
 * together: it hands over the cached rules first, then the fresh ones, and saves the fresh ones
 * last.
 */
#include "order/tinh_gio.h"

#include <cmath>
#include <limits>

#include "api/loi_api.h"
#include "api/pos_api.h"
#include "base/nhat_ky_app.h"
#include "db/app_db.h"

namespace {

// The value under the long key, else under the short one when the long one is absent or null.
const Json* giaTri(const Json& o, std::string_view dai, std::string_view ngan) {
  const Json* v = doc_json::truong(o, dai);
  if (v && !v->is_null()) return v;
  return doc_json::truong(o, ngan);
}

qint64 soHoacMacDinh(const Json& o, std::string_view dai, std::string_view ngan, qint64 macDinh) {
  const Json* v = giaTri(o, dai, ngan);
  if (!v) return macDinh;
  // A long key whose value is not null but cannot be read gives the default; the short key is not
  // tried then.
  return doc_json::soNguyenHoacChu(*v).value_or(macDinh);
}

QString chuHoacMacDinh(const Json& o, std::string_view dai, std::string_view ngan, const QString& macDinh) {
  const Json* v = giaTri(o, dai, ngan);
  if (!v) return macDinh;
  return doc_json::vanBan(*v).value_or(macDinh);
}

using doc_json::s;

}  // namespace

LuatGio LuatGio::tuJson(const Json& o) {
  LuatGio l;
  l.m = soHoacMacDinh(o, "minutes", "m", l.m);
  l.g = soHoacMacDinh(o, "grace", "g", l.g);
  l.n = soHoacMacDinh(o, "min_units", "n", l.n);
  l.r = chuHoacMacDinh(o, "rounding", "r", l.r);
  l.t = chuHoacMacDinh(o, "unit_name", "t", l.t);
  return l;
}

Json LuatGio::gon() const { return Json{{"m", m}, {"g", g}, {"n", n}, {"r", s(r)}, {"t", s(t)}}; }

// With m = 60, g = 5 and rounding up, 125 minutes leave 120 and give 2 units, while 126 leave 121
// and give 3. The 1e-9 keeps a quotient a hair off a whole number from tipping into the wrong
// unit. The minimum applies last, so 0 minutes still bill 1 unit when n is 1.
qint64 LuatGio::soDonVi(qint64 minutes) const {
  const qint64 unit = m >= 1 ? m : 1;
  const qint64 grace = g >= 0 ? g : 0;
  // minutes - grace cannot overflow once both are clamped at 0 from below.
  const qint64 billed = std::max<qint64>(0, std::max<qint64>(minutes, 0) - grace);
  const double x = double(billed) / double(unit);
  double c;
  if (r == QLatin1String("down")) c = std::floor(x + 1e-9);
  else if (r == QLatin1String("nearest")) c = std::floor(x + 0.5 + 1e-9);
  else c = std::ceil(x - 1e-9);
  const qint64 units = doc_json::catNguyen(c).value_or(std::numeric_limits<qint64>::max());
  return std::max(units, std::max<qint64>(n, 0));
}

const DsTinhGio& DsTinhGio::rong() {
  static const DsTinhGio empty;
  return empty;
}

void DsTinhGio::dat(const QString& productId, LuatGio luat) {
  // The check has to come before the insert, which would make every id look known. ids_ and luat_
  // must hold the same products, as maHoa and size go by ids_.
  if (!luat_.contains(productId)) ids_ << productId;
  luat_.insert(productId, std::move(luat));
}

DsTinhGio DsTinhGio::tuApi(const Json& data) {
  DsTinhGio out;
  const Json* items = doc_json::truong(data, "items");
  if (!items || items->is_null()) return out;
  if (!items->is_array()) throw LoiDinhDang("timed-services: items is not a list");
  for (const Json& e : *items) {
    const QString id = doc_json::vanBan(e, "product_id").value_or(QString());
    const qint64 minutes = doc_json::soNguyenHoacChu(e, "minutes").value_or(0);
    // Without this check, an entry with no readable minutes would get the 60-minute default from
    // tuJson and be billed by time.
    if (id.isEmpty() || minutes <= 0) continue;
    out.dat(id, LuatGio::tuJson(e));
  }
  return out;
}

QString DsTinhGio::maHoa() const {
  Json o = Json::object();
  for (const QString& id : ids_) o[s(id)] = luat_.value(id).gon();
  return QString::fromStdString(o.dump());
}

DsTinhGio DsTinhGio::giaiMa(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) return {};
  const std::optional<Json> doc = doc_json::phanTich(QByteArrayView(text->toUtf8()));
  if (!doc || !doc->is_object()) return {};
  DsTinhGio out;
  for (const auto& [id, v] : doc->items()) {
    if (!v.is_object()) return {};
    // Unlike tuApi, this does not ask for minutes: an entry {} becomes a rule made of the
    // defaults.
    out.dat(QString::fromStdString(id), LuatGio::tuJson(v));
  }
  return out;
}

std::optional<LuatGio> DsTinhGio::cua(const QString& productId) const {
  const auto it = luat_.constFind(productId);
  if (it == luat_.constEnd()) return std::nullopt;
  return *it;
}

namespace tinh_gio {

qint64 phutGiua(const QDateTime& a, const QDateTime& b) {
  const qint64 ms = a.msecsTo(b);
  // The division drops the fraction, so 119999 ms count as 1 minute.
  return ms > 0 ? ms / 60000 : 0;
}

QString dangPhut(qint64 minutes) {
  if (minutes < 60) return QString::number(minutes) + QChar(0x2032);
  // The minutes are padded to two digits, so 125 gives "2h05′".
  return QString::number(minutes / 60) + 'h' + QStringLiteral("%1").arg(minutes % 60, 2, 10, QChar('0')) +
         QChar(0x2032);
}

// The coroutine shares ownership of db but holds api only by reference, so api must outlive the
// call.
QCoro::Task<> nap(std::shared_ptr<AppDb> db, PosApi& api, std::function<void(DsTinhGio)> dat, int hanMs) {
  try {
    auto doc = db->getSetting(kKhoaCache);
    dat(DsTinhGio::giaiMa(co_await doc));
  } catch (...) {
    // An unreadable setting counts as no cached copy.
    dat(DsTinhGio::rong());
  }
  DsTinhGio moi;
  try {
    auto hoi = api.timedServices(hanMs);
    moi = DsTinhGio::tuApi(co_await hoi);
  } catch (...) {
    const LoiApi loi = loi_api::loiDeHieu(std::current_exception());
    NhatKy::w("timed-services", "timed-services: keep saved copy (" + loi.ma() + ": " + loi.thongBao() + ")");
    // Leaving here keeps the failed load from replacing the cached rules with the empty moi, both
    // on screen and in the settings.
    co_return;
  }
  dat(moi);
  try {
    auto ghi = db->setSetting(kKhoaCache, moi.maHoa());
    co_await ghi;
  } catch (...) {
    // A failed write only loses the cached copy for the next start.
  }
}

}  // namespace tinh_gio
