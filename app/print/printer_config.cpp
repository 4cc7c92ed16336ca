#include "print/printer_config.h"

#include <QCryptographicHash>
#include <QHash>
#include <QScopeGuard>
#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include "api/pos_api.h"
#include "base/bo_nen.h"
#include "base/luong_nen.h"
#include "base/nhat_ky_app.h"
#include "db/app_db.h"

namespace {

using doc_json::s;

void baoHong(const char* key, const QString& why) {
  const QString msg = QStringLiteral("The saved printer setting \"%1\" cannot be read; the defaults are used until it is saved again.")
                          .arg(QLatin1String(key));
  NhatKy::e(QStringLiteral("in"), msg + " (" + why + ")");
  if (PrinterConfig::khiHong) PrinterConfig::khiHong(msg);
}

// The stored text of key parsed, or none when absent or blank; a text that is no JSON is
// reported and gives none.
QCoro::Task<std::optional<Json>> doc(std::shared_ptr<AppDb> db, const char* key) {
  if (!db) co_return std::nullopt;  // no store open (signed out, or between stores)
  auto read = db->getSetting(QString::fromLatin1(key));
  const std::optional<QString> text = co_await read;
  if (!text || text->trimmed().isEmpty()) co_return std::nullopt;
  std::optional<Json> v = doc_json::phanTich(QByteArrayView(text->toUtf8()));
  if (!v) {
    baoHong(key, QStringLiteral("not JSON"));
    co_return std::nullopt;
  }
  co_return v;
}

qint64 cong(const Json& o, std::string_view key) {
  const Json* v = doc_json::truong(o, key);
  if (!v || v->is_null()) return 9100;
  if (auto n = doc_json::soNguyenCat(*v)) return *n;
  if (auto n = doc_json::soNguyenHoacChu(*v)) return *n;
  return 9100;
}

QCoro::Task<> ghi(std::shared_ptr<AppDb> db, const char* key, const Json& v) {
  auto write = db->setSetting(QString::fromLatin1(key), QString::fromStdString(v.dump()));
  co_await write;
}

// A product map (one entry per product of the catalog) is read, made and written on a pool
// thread from this many entries or stored characters on.
constexpr qsizetype kMucNen = 2000;
constexpr qsizetype kChuNen = 64 * 1024;

// The stored text of a product map: its keys in the map's order.
QString chuMap(const QMap<QString, QString>& map) {
  Json o = Json::object();
  o.get_ref<Json::object_t&>().reserve(std::size_t(map.size()));
  for (auto it = map.cbegin(); it != map.cend(); ++it) doc_json::themMoi(o, s(it.key()), s(it.value()));
  return QString::fromStdString(o.dump());
}

// A stored product map read: the map, or the reason it cannot be read.
struct MapDoc {
  QMap<QString, QString> map;
  QString hong;
};

MapDoc docMap(const QString& text) {
  MapDoc r;
  const std::optional<Json> v = doc_json::phanTich(QByteArrayView(text.toUtf8()));
  if (!v) r.hong = QStringLiteral("not JSON");
  else if (!v->is_object()) r.hong = QStringLiteral("not an object");
  else
    for (const auto& [k, x] : v->items()) r.map.insert(QString::fromStdString(k), doc_json::vanBan(x).value_or(QString()));
  return r;
}

QByteArray dauVet(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256); }

// The fingerprint of a mapping (none or not an object counts as empty), taken entry by entry in
// its order: its text of megabytes is never made.
QByteArray dauVetMapping(const Json* m) {
  QCryptographicHash h(QCryptographicHash::Sha256);
  const auto them = [&h](const std::string& part) {
    const quint64 n = part.size();
    h.addData(QByteArrayView(reinterpret_cast<const char*>(&n), sizeof n));
    h.addData(QByteArrayView(part.data(), qsizetype(part.size())));
  };
  if (m && m->is_object())
    for (const auto& [k, v] : m->items()) {
      them(k);
      them(v.is_string() ? v.get_ref<const std::string&>() : v.dump());
    }
  return h.result();
}

// What the last refresh of a store file wrote: the fingerprint of the back end's mapping, of the
// text stored for it and its number of entries. A refresh that gets the same mapping while the
// same text is still stored has nothing to do. Touched on the UI thread only.
struct DaApDung {
  std::weak_ptr<AppDb> db;
  QByteArray nguon;
  QByteArray chu;
  int soMuc = 0;
};
QHash<const AppDb*, DaApDung>& daApDung() {
  static QHash<const AppDb*, DaApDung> m;
  return m;
}

}  // namespace

Json KitchenPrinter::toJson() const {
  Json c = Json::array();
  for (const QString& x : cats) c.push_back(s(x));
  return Json{{"name", s(name)}, {"ip", s(ip)}, {"port", port}, {"cats", c}, {"enabled", enabled}};
}

KitchenPrinter KitchenPrinter::fromJson(const Json& o) {
  KitchenPrinter p;
  p.name = doc_json::vanBan(o, "name").value_or(QString());
  p.ip = doc_json::vanBan(o, "ip").value_or(QString());
  p.port = cong(o, "port");
  if (const Json* c = doc_json::truong(o, "cats"); c && c->is_array())
    for (const Json& x : *c)
      if (auto t = doc_json::vanBan(x)) p.cats << *t;
  p.enabled = doc_json::bat(o, "enabled").value_or(true);
  return p;
}

Json PrinterConfig::billMacDinh() { return Json{{"ip", ""}, {"port", 9100}, {"paper", "K80"}, {"discount", "amount"}}; }

QCoro::Task<Json> PrinterConfig::loadBill(std::shared_ptr<AppDb> db) {
  auto read = doc(db, kBill);
  std::optional<Json> v = co_await read;
  if (!v) co_return billMacDinh();
  if (!v->is_object()) {
    baoHong(kBill, QStringLiteral("not an object"));
    co_return billMacDinh();
  }
  co_return std::move(*v);
}

QCoro::Task<> PrinterConfig::saveBill(std::shared_ptr<AppDb> db, Json map) {
  auto w = ghi(db, kBill, map);
  co_await w;
}

QCoro::Task<QList<KitchenPrinter>> PrinterConfig::loadKitchen(std::shared_ptr<AppDb> db) {
  auto read = doc(db, kKitchen);
  std::optional<Json> v = co_await read;
  QList<KitchenPrinter> out;
  if (!v) co_return out;
  if (!v->is_array()) {
    baoHong(kKitchen, QStringLiteral("not a list"));
    co_return out;
  }
  bool odd = false;
  for (const Json& o : *v) {
    if (o.is_object()) out << KitchenPrinter::fromJson(o);
    else odd = true;
  }
  if (odd) baoHong(kKitchen, QStringLiteral("an element is not an object"));
  co_return out;
}

QCoro::Task<> PrinterConfig::saveKitchen(std::shared_ptr<AppDb> db, QList<KitchenPrinter> list) {
  Json a = Json::array();
  for (const KitchenPrinter& p : list) a.push_back(p.toJson());
  auto w = ghi(db, kKitchen, a);
  co_await w;
}

QCoro::Task<QMap<QString, QString>> PrinterConfig::loadProductMap(std::shared_ptr<AppDb> db) {
  if (!db) co_return {};  // no store open (signed out, or between stores)
  auto read = db->getSetting(QString::fromLatin1(kProductMap));
  const std::optional<QString> text = co_await read;
  if (!text || text->trimmed().isEmpty()) co_return {};
  MapDoc r;
  if (text->size() >= kChuNen) {
    auto job = QtConcurrent::run(app::luongNen(), docMap, *text);
    r = co_await job;
  } else {
    r = docMap(*text);
  }
  if (!r.hong.isEmpty()) baoHong(kProductMap, r.hong);
  co_return std::move(r.map);
}

QCoro::Task<> PrinterConfig::saveProductMap(std::shared_ptr<AppDb> db, QMap<QString, QString> map) {
  QString text;
  if (map.size() >= kMucNen) {
    auto job = QtConcurrent::run(app::luongNen(), chuMap, std::move(map));
    text = co_await job;
  } else {
    text = chuMap(map);
  }
  auto w = db->setSetting(QString::fromLatin1(kProductMap), std::move(text));
  co_await w;
}

bool PrinterConfig::laWin(const Json& map) { return doc_json::chuoi(map, "kind") == QStringLiteral("win"); }

QString PrinterConfig::tenWin(const Json& map) { return doc_json::vanBan(map, "win_name").value_or(QString()).trimmed(); }

bool PrinterConfig::billDaDat(const Json& map) { return laWin(map) ? !tenWin(map).isEmpty() : !ipBill(map).isEmpty(); }

bool PrinterConfig::coBip(const Json& map) { return doc_json::bat(map, "beep") != std::optional<bool>(false); }

QString PrinterConfig::ipBill(const Json& map) { return doc_json::vanBan(map, "ip").value_or(QString()).trimmed(); }

qint64 PrinterConfig::portBill(const Json& map) { return cong(map, "port"); }

QCoro::Task<int> PrinterConfig::pullFromServer(PosApi& api, std::shared_ptr<AppDb> db) {
  auto fetch = api.printers();
  Json reply = co_await fetch;
  auto apply = apDung(std::move(db), std::move(reply));
  co_return co_await apply;
}

QCoro::Task<int> PrinterConfig::apDung(std::shared_ptr<AppDb> db, Json reply) {
  const Json* fid = doc_json::truong(reply, "franchise_id");
  if (!fid || fid->is_null()) co_return -1;

  auto readLocal = loadKitchen(db);
  const QList<KitchenPrinter> local = co_await readLocal;
  QMap<QString, QStringList> catsByName;
  for (const KitchenPrinter& p : local)
    if (!catsByName.contains(p.name)) catsByName.insert(p.name, p.cats);

  QList<KitchenPrinter> list;
  if (const Json* ps = doc_json::truong(reply, "printers"); ps && ps->is_array()) {
    for (const Json& o : *ps) {
      if (!o.is_object() || doc_json::bat(o, "is_bill").value_or(false)) continue;
      const QString name = doc_json::vanBan(o, "name").value_or(QString());
      if (name.trimmed().isEmpty()) {
        NhatKy::w(QStringLiteral("in"), QStringLiteral("a printer without a name from the back end was skipped"));
        continue;
      }
      KitchenPrinter p;
      p.name = name;
      p.ip = doc_json::vanBan(o, "ip").value_or(QString());
      p.port = cong(o, "port");
      p.cats = catsByName.value(name);
      p.enabled = true;
      list << p;
    }
  }
  if (!list.isEmpty()) {
    auto w = saveKitchen(db, list);
    co_await w;
  }
  // The product map: fingerprinted, made and written out on a pool thread (it holds an entry
  // for every product), and left alone when the back end sends what was stored last time.
  std::shared_ptr<const Json> goc = std::make_shared<const Json>(std::move(reply));
  // The reply holds an entry per product: let go of on the pool, whichever way this ends.
  const auto boGoc = qScopeGuard([&goc] { app::boNen(std::move(goc)); });
  auto dau = QtConcurrent::run(app::luongNen(), [goc] { return dauVetMapping(doc_json::truong(*goc, "mapping")); });
  const QByteArray nguon = co_await dau;
  if (const auto it = daApDung().constFind(db.get()); it != daApDung().constEnd() && it->db.lock() == db && it->nguon == nguon) {
    const DaApDung truoc = *it;
    // The stored map's fingerprint, taken where it is stored: its text is never made here.
    auto read = db->dauVetSetting(QString::fromLatin1(kProductMap));
    if (co_await read == std::optional<QByteArray>(truoc.chu)) co_return truoc.soMuc;
  }
  struct Lam {
    QString chu;
    QByteArray dau;
    int soMuc = 0;
  };
  auto lam = QtConcurrent::run(app::luongNen(), [goc] {
    QMap<QString, QString> map;
    if (const Json* m = doc_json::truong(*goc, "mapping"); m && m->is_object())
      for (const auto& [k, v] : m->items()) map.insert(QString::fromStdString(k), doc_json::vanBan(v).value_or(QString()));
    Lam r;
    r.chu = chuMap(map);
    r.dau = dauVet(r.chu.toUtf8());
    r.soMuc = int(map.size());
    return r;
  });
  Lam made = co_await lam;
  // The map's text (an entry per product) is freed off the UI thread: the future's copy on the
  // pool, the written one with the write.
  app::boNen(std::move(lam));
  auto w = db->setSetting(QString::fromLatin1(kProductMap), std::move(made.chu));
  co_await w;
  daApDung().insert(db.get(), DaApDung{db, nguon, std::move(made.dau), made.soMuc});
  co_return made.soMuc;
}
