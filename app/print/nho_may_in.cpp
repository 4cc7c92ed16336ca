/*
 * Keeps two JSON maps in the settings of the database in force: since when a printer has been
 * failing, and which device was found at a network address. The operations that wait follow one
 * path: await tai(), which fills map_ once, work on map_ in memory, and after a change that must
 * last write the whole map with luu(). An unset map_ means not loaded yet, an empty object means
 * loaded with no entries, so map_ may be dereferenced only after tai(). The database is asked for
 * anew at each load and save.
 */
#include "print/nho_may_in.h"

#include <QDateTime>

#include "base/chay_nen.h"
#include "db/app_db.h"

namespace nho_may_in {

// 0 gives "1970-01-01T00:00:00.000Z". DanhTinhMayIn::qua parses this same format, so the two must
// change together.
QString gioUtc(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs); }

QCoro::Task<std::optional<Json>> docDoiTuong(std::shared_ptr<AppDb> db, QString key) {
  if (!db) co_return std::nullopt;
  try {
    auto read = db->getSetting(key);
    const std::optional<QString> text = co_await read;
    if (!text || text->trimmed().isEmpty()) co_return std::nullopt;
    std::optional<Json> doc = doc_json::phanTich(QByteArrayView(text->toUtf8()));
    if (!doc || !doc->is_object()) co_return std::nullopt;
    co_return doc;
  } catch (...) {
    // A read error looks like an absent value, and the caller starts with an empty map.
    co_return std::nullopt;
  }
}

QCoro::Task<> ghiLang(std::shared_ptr<AppDb> db, QString key, QString text) {
  if (!db) co_return;
  try {
    auto write = db->setSetting(key, text);
    co_await write;
  } catch (...) {
    // A write error ends here; ghi, giuLai and ghiHang have no catch of their own.
    app::ghiLoiBoQua(QStringLiteral("in"), QStringLiteral("store the printer identities"));
  }
}

}  // namespace nho_may_in

namespace {
QString vb(const Json& v) { return doc_json::vanBan(v).value_or(QString()); }
using doc_json::s;
}  // namespace

MocMayIn::MocMayIn(nho_may_in::LayCsdl db, Clock clock) : db_(std::move(db)), clock_(std::move(clock)) {}

QString MocMayIn::khoaMang(const QString& ip, qint64 port) { return ip.trimmed() + ":" + QString::number(port); }

QString MocMayIn::khoaWin(const QString& name) { return "win:" + name.trimmed(); }

QCoro::Task<> MocMayIn::tai() {
  if (map_) co_return;
  auto read = nho_may_in::docDoiTuong(db_ ? db_() : nullptr, kKhoa);
  std::optional<Json> doc = co_await read;
  // Two callers can both pass the first check while a read is pending. The later one must not
  // replace the map, or it would drop changes made since the first one finished.
  if (map_) co_return;  // loaded meanwhile by another caller
  Json m = Json::object();
  // A value that cannot be read as text becomes "", but its key stays, so that printer still
  // counts as failing.
  if (doc)
    for (const auto& [k, v] : doc->items()) m[k] = s(vb(v));
  map_ = std::move(m);
}

QCoro::Task<> MocMayIn::luu() {
  if (!map_) co_return;
  // The map is turned into text before the first suspension, so what is written is its state at
  // this call.
  auto write = nho_may_in::ghiLang(db_ ? db_() : nullptr, kKhoa, QString::fromStdString(map_->dump()));
  co_await write;
}

QCoro::Task<> MocMayIn::ghi(QString key, bool ok) {
  // This holds the object only if a shared_ptr owns it; otherwise giu is null and protects
  // nothing.
  const auto giu = weak_from_this().lock();  // alive until the task ends
  auto load = tai();
  co_await load;
  const bool co = map_->contains(s(key));
  // With failures at 10:00 and 10:05 and then a success, the first stores 10:00, the second
  // returns here, and the success erases the entry. Repeated equal outcomes therefore cost no
  // write.
  if (ok == !co) co_return;  // a success without an entry, or a failure already counted
  if (ok) map_->erase(s(key));
  else (*map_)[s(key)] = s(nho_may_in::gioUtc(dong_ho::bayGio(clock_)));
  auto write = luu();
  co_await write;
}

QCoro::Task<std::optional<QString>> MocMayIn::lay(QString key) {
  const auto giu = weak_from_this().lock();
  auto load = tai();
  co_await load;
  const auto it = map_->find(s(key));
  if (it == map_->end()) co_return std::nullopt;
  co_return vb(*it);
}

QCoro::Task<> MocMayIn::giuLai(QSet<QString> keys) {
  const auto giu = weak_from_this().lock();
  auto load = tai();
  co_await load;
  Json kept = Json::object();
  bool removed = false;
  for (const auto& [k, v] : map_->items()) {
    if (keys.contains(QString::fromStdString(k))) kept[k] = v;
    else removed = true;
  }
  // Nothing was dropped, so the stored text is left as it is. An empty keys set drops every entry.
  if (!removed) co_return;
  map_ = std::move(kept);
  auto write = luu();
  co_await write;
}

QCoro::Task<bool> MocMayIn::coHong() {
  const auto giu = weak_from_this().lock();
  auto load = tai();
  co_await load;
  co_return !map_->empty();
}

DanhTinhMayIn::DanhTinhMayIn(nho_may_in::LayCsdl db, Clock clock) : db_(std::move(db)), clock_(std::move(clock)) {}

QCoro::Task<> DanhTinhMayIn::tai() {
  if (map_) co_return;
  auto read = nho_may_in::docDoiTuong(db_ ? db_() : nullptr, kKhoa);
  std::optional<Json> doc = co_await read;
  if (map_) co_return;
  Json m = Json::object();
  // Entries that are not objects are left out, so such a printer counts as new in canHoiHang.
  if (doc)
    for (const auto& [k, v] : doc->items())
      if (v.is_object()) m[k] = v;
  map_ = std::move(m);
}

QCoro::Task<> DanhTinhMayIn::luu() {
  if (!map_) co_return;
  auto write = nho_may_in::ghiLang(db_ ? db_() : nullptr, kKhoa, QString::fromStdString(map_->dump()));
  co_await write;
}

QCoro::Task<Json> DanhTinhMayIn::lay(QString ip, qint64 port) {
  const auto giu = weak_from_this().lock();
  auto load = tai();
  co_await load;
  const auto it = map_->find(s(MocMayIn::khoaMang(ip, port)));
  co_return it == map_->end() ? Json::object() : *it;
}

// The limit itself is not yet past: with a span of 3600000 ms, a stamp of 09:00:00.000 gives false
// at 10:00:00.000 and true one millisecond later. A missing or unreadable stamp gives true, so the
// value is fetched again.
bool DanhTinhMayIn::qua(const Json* timeText, qint64 spanMs) const {
  const std::optional<QString> t = timeText ? doc_json::chuoi(*timeText) : std::nullopt;
  if (!t) return true;
  const QDateTime d = QDateTime::fromString(*t, Qt::ISODateWithMs);
  if (!d.isValid()) return true;
  return dong_ho::bayGio(clock_) - d.toMSecsSinceEpoch() > spanMs;
}

bool DanhTinhMayIn::canHoiHang(const QString& key) const {
  if (!map_) return false;
  const auto it = map_->find(s(key));
  if (it == map_->end()) return true;
  // sauKhiIn sets "doi" on a changed MAC, which asks for the identity whatever its age.
  if (doc_json::bat(*it, "doi").value_or(false)) return true;
  return qua(doc_json::truong(*it, "luc_hang"), kHoiLaiMs);
}

QCoro::Task<> DanhTinhMayIn::ghiHang(QString key, QString hang, QString model, QString fw) {
  const auto giu = weak_from_this().lock();
  auto load = tai();
  co_await load;
  // A new key starts as null and is made an object; an existing entry keeps its "mac" and
  // "luc_mac".
  Json& e = (*map_)[s(key)];
  if (!e.is_object()) e = Json::object();
  e["hang"] = s(hang);
  e["model"] = s(model);
  e["fw"] = s(fw);
  e["luc_hang"] = s(nho_may_in::gioUtc(dong_ho::bayGio(clock_)));
  // The identity is now fresh, so the 7-day rule alone decides again.
  e.erase("doi");
  auto write = luu();
  co_await write;
}

QCoro::Task<> DanhTinhMayIn::sauKhiIn(QString ip, qint64 port) {
  const auto giu = weak_from_this().lock();
  try {
    auto load = tai();
    co_await load;
    const std::string key = s(MocMayIn::khoaMang(ip, port));
    // The fields below need an object to sit in. This step alone is not written to the database.
    if (!(*map_)[key].is_object()) (*map_)[key] = Json::object();
    if (!layMac) co_return;
    // "luc_mac" moves only when a MAC is found, so a look-up without a result is tried again after
    // the next job, not an hour later.
    if (!qua(doc_json::truong((*map_)[key], "luc_mac"), kMacMs)) co_return;
    auto lookup = layMac(ip.trimmed());
    const std::optional<QString> mac = co_await lookup;
    if (!mac || mac->isEmpty()) co_return;
    // Fetched after the look-up, so the comparison uses the MAC held now, not one from before the
    // wait.
    Json& e = (*map_)[key];
    const QString cu = doc_json::vanBan(e, "mac").value_or(QString());
    e["mac"] = s(*mac);
    e["luc_mac"] = s(nho_may_in::gioUtc(dong_ho::bayGio(clock_)));
    // A first MAC is no change: from "" to an address leaves doi false, from one address to a
    // different one makes it true. The stored flag is only set here and stays until ghiHang
    // removes it.
    const bool doi = !cu.isEmpty() && cu != *mac;
    if (doi) e["doi"] = true;
    auto write = luu();
    co_await write;
    if (doi && guiNgay) guiNgay();
  } catch (...) {
    // Also catches what the two hooks throw, so the caller's printed job is not disturbed.
    app::ghiLoiBoQua(QStringLiteral("in"), QStringLiteral("note the printer's hardware address"));
  }
}
