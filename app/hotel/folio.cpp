/*
 * Holds the room kitchen items that failed, caches the bills of stays and runs the folio panel.
 * tai() shows a cached bill at once and then replaces it with a fresh one; ghi() sends a write,
 * drops the cached bills once the back end has changed, and reloads. Both check-outs reload first
 * and meet in xongTraPhong(), whose aftermath runs even when the panel is gone. After a wait, the
 * coroutines test a QPointer and hien_ before touching the panel, and tai() also its load number.
 * The stores are process-wide statics without locks, so they belong to one thread.
 */
#include "hotel/folio.h"

#include <cmath>
#include <exception>
#include <memory>
#include <utility>

#include <QHash>
#include <QSet>
#include <QTimer>

#include "api/loi_api.h"
#include "api/pos_api.h"
#include "base/chay_nen.h"
#include "base/cho_hen_gio.h"
#include "base/money.h"
#include "hotel/dat_phong.h"
#include "hotel/folio_tra_phong.h"
#include "hotel/ghi_phong.h"
#include "hotel/viec_ghi_phong.h"
#include "hotel/viec_tra_phong.h"
#include "i18n/ngon_ngu.h"
#include "print/print_service.h"

// --- failed room kitchen items ---------------------------------------------------------------

namespace {

// Returns the pointer by reference, so that datHienTai() can swap the current store. It is not
// null: datHienTai() replaces null with an empty store.
std::shared_ptr<BepLoiPhong::Ds>& dsDangGan() {
  static std::shared_ptr<BepLoiPhong::Ds> d = std::make_shared<BepLoiPhong::Ds>();
  return d;
}

QList<std::pair<qint64, QList<MonBepPhong>>>& kho() { return dsDangGan()->kho; }

// The stay's items in k replaced (empty: the stay removed); whether k changed.
bool datMuc(QList<std::pair<qint64, QList<MonBepPhong>>>& k, qint64 stayId, const QList<MonBepPhong>& items) {
  qsizetype at = -1;
  for (qsizetype i = 0; i < k.size(); ++i)
    if (k[i].first == stayId) at = i;
  // Removing a stay that has no entry changes nothing, which spares the caller a save.
  if (items.isEmpty() && at < 0) return false;
  if (items.isEmpty()) k.removeAt(at);
  else if (at >= 0) k[at].second = items;
  else k.append({stayId, items});
  // A replaced entry counts as changed even when the new items equal the old ones.
  return true;
}

// Writes an explicit null for none; nguyenLuu() reads null and an absent key alike.
Json soHoacNull(const std::optional<qint64>& v) { return v ? Json(*v) : Json(); }

// The saved form of one store's items.
QString jsonCuaKho(const QList<std::pair<qint64, QList<MonBepPhong>>>& k) {
  // JSON object keys are texts, so the stay id is written as one and parsed back in napJson().
  Json o = Json::object();
  for (const auto& [id, items] : k) o[std::to_string(id)] = BepLoiPhong::monLuu(items);
  return QString::fromStdString(o.dump());
}

// A whole number of a saved item; none for null or absent; throws for any other value.
std::optional<qint64> nguyenLuu(const Json& o, const char* key) {
  if (!o.contains(key) || o[key].is_null()) return std::nullopt;
  // The exception makes napJson() reject the whole saved text. A fraction such as 1.5 ends here
  // too.
  if (!o[key].is_number_integer()) throw std::runtime_error("not a whole number");
  return o[key].get<qint64>();
}

// More lenient than nguyenLuu(): a value that is not a string is taken as its JSON dump and does
// not throw.
QString chuLuu(const Json& o, const char* key) {
  if (!o.contains(key) || o[key].is_null()) return {};
  if (o[key].is_string()) return QString::fromStdString(o[key].get<std::string>());
  return QString::fromStdString(o[key].dump());
}

}  // namespace

// While this is unset, ghi() changes the items in memory without saving them.
std::function<void(const QString&)> BepLoiPhong::khiLuu;
std::function<void(qint64, const QString&, const QList<MonBepPhong>&)> BepLoiPhong::khiBaoTay;

QList<MonBepPhong> BepLoiPhong::cua(qint64 stayId) {
  for (const auto& [id, items] : kho())
    if (id == stayId) return items;
  return {};
}

// A caller that keeps this pointer can still write to the same store through ghiVao() after
// another one has become current.
std::shared_ptr<BepLoiPhong::Ds> BepLoiPhong::hienTai() { return dsDangGan(); }

void BepLoiPhong::datHienTai(std::shared_ptr<Ds> ds) { dsDangGan() = ds ? std::move(ds) : std::make_shared<Ds>(); }

void BepLoiPhong::ghi(qint64 stayId, const QList<MonBepPhong>& items) {
  if (datMuc(kho(), stayId, items) && khiLuu) khiLuu(json());
}

// Changes the items of one stay in a given store: doi gets the present items and returns the new
// ones, an empty list removing the stay.
void BepLoiPhong::ghiVao(const std::shared_ptr<Ds>& ds, qint64 stayId,
                         const std::function<QList<MonBepPhong>(const QList<MonBepPhong>&)>& doi) {
  // The current store goes through ghi(), so it is saved by khiLuu; a store that is no longer
  // current is saved by its own luu.
  if (!ds || ds == dsDangGan()) {
    ghi(stayId, doi(cua(stayId)));
    return;
  }
  QList<MonBepPhong> cu;
  for (const auto& [id, items] : ds->kho)
    if (id == stayId) cu = items;
  // datMuc() stands first on purpose: the change is made in memory even when the store has no luu
  // to save it.
  if (!datMuc(ds->kho, stayId, doi(cu)) || !ds->luu) return;
  ds->luu(jsonCuaKho(ds->kho));
}

QString BepLoiPhong::json() { return jsonCuaKho(kho()); }

// The one-letter keys are the saved format that napJson() reads, so the two must change together.
// "k" is written when true and taken as false when absent.
Json BepLoiPhong::monLuu(const QList<MonBepPhong>& items) {
  Json a = Json::array();
  for (const MonBepPhong& m : items) {
    Json x = {{"p", soHoacNull(m.productId)}, {"n", m.nhom.toStdString()}, {"t", m.ten.toStdString()},
              {"s", m.sl}, {"c", soHoacNull(m.cid)}};
    if (m.khongRo) x["k"] = true;
    a.push_back(x);
  }
  return a;
}

// All or nothing: the text is read into a separate list that replaces the current items at the
// end. If one stay of two has a key that is no number, neither is taken and the present items
// stay. An empty text also leaves them as they are.
void BepLoiPhong::napJson(const QString& text) {
  if (text.isEmpty()) return;
  QList<std::pair<qint64, QList<MonBepPhong>>> moi;
  try {
    const Json o = Json::parse(text.toStdString());
    if (!o.is_object()) return;
    for (const auto& [key, v] : o.items()) {
      bool ok = false;
      const qint64 id = QString::fromStdString(key).toLongLong(&ok);
      if (!ok || !v.is_array()) return;
      QList<MonBepPhong> items;
      for (const Json& it : v) {
        if (!it.is_object()) return;
        MonBepPhong m;
        m.productId = nguyenLuu(it, "p");
        m.nhom = chuLuu(it, "n");
        m.ten = chuLuu(it, "t");
        // A saved item without a quantity counts as 1.
        m.sl = nguyenLuu(it, "s").value_or(1);
        m.cid = nguyenLuu(it, "c");
        const auto k = it.find("k");
        m.khongRo = k != it.end() && k->is_boolean() && k->get<bool>();
        items.append(m);
      }
      moi.append({id, items});
    }
  } catch (const std::exception&) {
    return;
  }
  // khiLuu is not called, since the items come from saved text.
  kho() = std::move(moi);
}

// Clears the memory without calling khiLuu, so saved text is not touched from here.
void BepLoiPhong::xoaHet() { kho().clear(); }

// --- folio cache -------------------------------------------------------------------------------

namespace {

using KhoaFolio = std::pair<quintptr, qint64>;

// The address of the PosApi is part of the key, so the same stay id under two of them gives two
// entries.
KhoaFolio khoa(PosApi& api, qint64 stayId) { return {reinterpret_cast<quintptr>(&api), stayId}; }

struct BanNho {
  qint64 luc = 0;  // ms since 1970
  Json duLieu;
};

// One load under way: its waiters resume on the timer's zero-delay shot once it has ended.
struct NapChung {
  // Once xong is true, either ketQua or loi is set. Waiters hold the object by shared_ptr, so it
  // outlives its entry in dangNap().
  QTimer xongHen;
  bool xong = false;
  std::optional<Json> ketQua;
  std::exception_ptr loi;
};

QHash<KhoaFolio, BanNho>& boNho() {
  static QHash<KhoaFolio, BanNho> b;
  return b;
}

QHash<KhoaFolio, std::shared_ptr<NapChung>>& dangNap() {
  static QHash<KhoaFolio, std::shared_ptr<NapChung>> d;
  return d;
}

// Runs one load and leaves its answer or its exception in n for all waiters.
QCoro::Task<> chayNap(PosApi& api, qint64 stayId, std::shared_ptr<NapChung> n) {
  const KhoaFolio k = khoa(api, stayId);
  try {
    auto get = api.layPhong({QStringLiteral("stays"), QString::number(stayId)});
    Json d = co_await get;
    if (!d.is_object()) throw FormatException("the bill of the stay is not an object");
    // The cache is filled while this load is still the registered one. If bo() or xoa() ran
    // meanwhile, the answer may predate a write: the waiters still get it, but it is not cached.
    if (dangNap().value(k) == n) boNho().insert(k, {dong_ho::bayGio(NhoFolio::dongHo), d});
    n->ketQua = std::move(d);
  } catch (...) {
    n->loi = std::current_exception();
  }
  // The same test keeps a superseded load from removing the entry of the newer one.
  if (dangNap().value(k) == n) dangNap().remove(k);
  // Set before the timer starts, so that a caller arriving between the two takes the result and
  // does not wait.
  n->xong = true;
  n->xongHen.start(0);
}

// The request ids of each stay's folio writes, kept while the process runs: a write whose
// outcome is open is settled before the next write of that stay, also from a new panel.
QHash<KhoaFolio, std::shared_ptr<ghi_phong::MaGhi>>& dsMaGhi() {
  static QHash<KhoaFolio, std::shared_ptr<ghi_phong::MaGhi>> ds;
  return ds;
}

// m refers to the slot in the hash, so the new object is stored there. Two panels of one stay
// share it and see the same open writes.
std::shared_ptr<ghi_phong::MaGhi> maGhiCua(PosApi& api, qint64 stayId) {
  std::shared_ptr<ghi_phong::MaGhi>& m = dsMaGhi()[khoa(api, stayId)];
  if (!m) m = std::make_shared<ghi_phong::MaGhi>();
  return m;
}

QCoro::Task<> nuot(QCoro::Task<Json> t) {
  try {
    co_await t;
  } catch (...) {
    // The prefetch only warms the cache: a failed load is fetched again when the folio opens.
  }
}

}  // namespace

Clock NhoFolio::dongHo;

// Joins the load of this stay that is under way, or starts one; callers at the same time cause a
// single request.
QCoro::Task<Json> NhoFolio::nap(PosApi& api, qint64 stayId) {
  const KhoaFolio k = khoa(api, stayId);
  std::shared_ptr<NapChung> n = dangNap().value(k);
  if (!n) {
    n = std::make_shared<NapChung>();
    n->xongHen.setSingleShot(true);
    // Registered before the start: a QCoro task runs at once up to its first suspension, and
    // chayNap() compares itself with this entry.
    dangNap().insert(k, n);
    app::chayNen(chayNap(api, stayId, n));
  }
  // The load can have ended inside chayNen() already, in which case there is nothing to wait for.
  if (!n->xong) {
    ChoHenGio xong(&n->xongHen);
    co_await xong;
  }
  if (n->loi) std::rethrow_exception(n->loi);
  // A copy for each caller: the answer is shared by every caller of the load.
  Json ketQua = *n->ketQua;
  co_return ketQua;
}

std::optional<Json> NhoFolio::lay(PosApi& api, qint64 stayId) {
  const auto it = boNho().constFind(khoa(api, stayId));
  if (it == boNho().cend()) return std::nullopt;
  // An entry exactly 120 000 ms old is still given; one at 120 001 ms is not. It stays in the hash
  // until a load replaces it or it is removed.
  if (dong_ho::bayGio(dongHo) - it->luc > 120'000) return std::nullopt;
  return it->duLieu;
}

void NhoFolio::napTruoc(PosApi& api, qint64 stayId) {
  const auto it = boNho().constFind(khoa(api, stayId));
  // An entry 15 seconds old is left alone; from 20 seconds on it is loaded again. This limit is
  // shorter than that of lay(), so a prefetch renews a bill before it expires.
  if (it != boNho().cend() && dong_ho::bayGio(dongHo) - it->luc < 20'000) return;
  app::chayNen(nuot(nap(api, stayId)));
}

// Both removals matter: the first drops the cached bill, the second keeps a running load from
// putting an older answer back and makes the next nap() send a new request.
void NhoFolio::bo(PosApi& api, qint64 stayId) {
  boNho().remove(khoa(api, stayId));
  dangNap().remove(khoa(api, stayId));
}

// Panels already built keep their ids through maGhi_; the ones built later start with new ids.
void FolioPhong::quenMaGhi() { dsMaGhi().clear(); }

void NhoFolio::xoa() {
  boNho().clear();
  dangNap().clear();
}

// --- the panel's state ---------------------------------------------------------------------------

FolioPhong::FolioPhong(PosApi& api, qint64 stayId, GoiLai goiLai, QObject* parent)
    : QObject(parent), api_(api), stayId_(stayId), goiLai_(std::move(goiLai)), maGhi_(maGhiCua(api, stayId)) {}

// Drops failed kitchen items that the bill has overtaken. With charges 5 and 9 on the bill, an
// item with cid 7 goes, while one without a cid stays as long as the stay is open. For a closed
// stay all of them go.
void FolioPhong::donBepLoi(qint64 stayId, const Folio& f) {
  const QList<MonBepPhong> cu = BepLoiPhong::cua(stayId);
  if (cu.isEmpty()) return;
  QSet<qint64> ids;
  for (const PhiPhong& p : f.dsPhi) ids.insert(p.id);
  QList<MonBepPhong> con;
  if (f.dangO())
    for (const MonBepPhong& m : cu)
      if (!m.cid || ids.contains(*m.cid)) con.append(m);
  // con is a subset of cu, so a smaller size means something was dropped; otherwise no save is
  // caused.
  if (con.size() < cu.size()) BepLoiPhong::ghi(stayId, con);
}

// The label carries the sign and the amount is shown without it: -20 gives "TO GIVE BACK" with 20.
// NaN is shown as a balance due of 0, so an unreadable balance does not pass for a paid bill.
std::pair<QString, QString> FolioPhong::oConLai(double b) {
  const QString so = tienHien(std::isnan(b) ? 0 : std::abs(b));
  if (!std::isnan(b) && !tra_phong::tuNuaXu(std::abs(b))) return {QStringLiteral("PAID IN FULL"), so};
  return {std::isnan(b) || b >= 0 ? QStringLiteral("BALANCE DUE") : QStringLiteral("TO GIVE BACK"), so};
}

QString FolioPhong::daO(const Folio& f, const QDateTime& now) {
  const std::optional<QDateTime> tu = so_do_phong::gioMayChu(f.tuLuc);
  if (!tu) return QStringLiteral("—");
  // The stay is measured to its check-out, else to the time the bill is calculated to, else to
  // now.
  std::optional<QDateTime> den = so_do_phong::gioMayChu(f.traLuc);
  if (!den) den = so_do_phong::gioMayChu(f.tinhDen);
  const QDateTime cuoi = den.value_or(now);
  // Division drops the seconds toward zero, so an end up to 59 seconds before the start still
  // gives "0 min" and not a dash.
  const qint64 m = tu->secsTo(cuoi) / 60;
  if (m < 0) return QStringLiteral("—");
  // 1510 minutes give 1 day, 1 hour and 10 minutes, shown as "1 d 1 h"; 95 minutes give "1 h 35
  // min".
  const qint64 ngay = m / 1440, gio = (m % 1440) / 60, phut = m % 60;
  if (ngay > 0) return QStringLiteral("%1 d %2 h").arg(ngay).arg(gio);
  if (gio > 0) return QStringLiteral("%1 h %2 min").arg(gio).arg(phut);
  return QStringLiteral("%1 min").arg(phut);
}

QList<QStringList> FolioPhong::cacNut(const Folio& f) {
  if (f.dangO())
    return {{QStringLiteral("Add service"), QStringLiteral("Discount")},
            {QStringLiteral("Move room"), QStringLiteral("Print bill")},
            {QStringLiteral("Take payment")},
            {QStringLiteral("Check out"), QStringLiteral("Group")}};
  // A closed stay without a transaction id has nothing to reprint and gets no buttons.
  if (f.giaoDichId) return {{QStringLiteral("Reprint invoice")}};
  return {};
}

// Loads the bill in two steps: a cached one is drawn first, if nothing is shown yet, then the
// fresh answer replaces it. Failures end in loi_ and are not thrown, and the bill shown before
// stays.
QCoro::Task<> FolioPhong::tai() {
  QPointer<FolioPhong> self(this);
  // Numbers the load, so that an answer arriving after a later tai() has begun is ignored.
  const quint64 luot = ++luot_;
  std::optional<Json> nho;
  if (!folio_) nho = NhoFolio::lay(api_, stayId_);
  dangTai_ = true;
  if (nho) {
    // A cached bill that cannot be read is passed over, because the fresh load follows anyway.
    try {
      folio_ = Folio::tuJson(*nho);
    } catch (const std::exception&) {
    }
  }
  emit doi();
  PosApi& api = api_;
  const qint64 id = stayId_;
  // The first load may join a prefetch under way. After one has succeeded, a reload drops the
  // cache entry and any running load, so that the request is sent after the change that called for
  // it.
  if (daTai_) NhoFolio::bo(api, id);
  std::exception_ptr loi;
  try {
    auto load = NhoFolio::nap(api, id);
    const Json d = co_await load;
    if (!self) co_return;
    daTai_ = true;
    if (!hien_ || luot != luot_) co_return;
    // Parsed into a local first: if this throws, folio_ and the kitchen items stay as they were.
    Folio f = Folio::tuJson(d);
    donBepLoi(id, f);
    folio_ = std::move(f);
    loi_.reset();
  } catch (...) {
    loi = std::current_exception();
  }
  // A superseded load also leaves dangTai_ alone, since the newer one is still running and will
  // clear it.
  if (!self || !hien_ || luot != luot_) co_return;
  if (loi) loi_ = loi_api::loiDeHieu(loi).thongBao();
  dangTai_ = false;
  emit doi();
}

QCoro::Task<> FolioPhong::baoHop(QString title, QString text) {
  if (hop.bao) co_await hop.bao(std::move(title), std::move(text));
}

// Describes a write for messages about its outcome, as a template with its values. The path is cut
// at the slashes: "charges/45/void" gives the kind, the charge id and the action. value() gives an
// empty text for a missing part, so a short path ends in the general wording at the bottom.
ghi_phong::MoTa FolioPhong::moTaGhi(const QString& path, const Json& than) const {
  const QStringList p = path.split(QLatin1Char('/'));
  const QString phong = folio_ ? folio_->phong : QString();
  const QString viec = p.value(2);
  auto chu = [&](const char* k) {
    return than.contains(k) && than[k].is_string() ? QString::fromStdString(than[k].get<std::string>()) : QString();
  };
  auto so = [&](const char* k) { return than.contains(k) && than[k].is_number() ? than[k].get<double>() : 0.0; };
  if (p.value(0) == QLatin1String("charges")) {
    // The charge id serves as the name when no bill is loaded or the charge is not on it.
    QString ten = p.value(1);
    if (folio_)
      for (const PhiPhong& f : folio_->dsPhi)
        if (QString::number(f.id) == p.value(1)) ten = f.moTa;
    if (viec == QLatin1String("void")) return {ngon_ngu::goc("voiding \"{0}\" on room {1}"), {ten, phong}};
    return {ngon_ngu::goc("moving \"{0}\" from room {1} to another room"), {ten, phong}};
  }
  if (viec == QLatin1String("payment")) {
    // The method code is shown unless the bill lists a name for it.
    QString cach = chu("method");
    if (folio_)
      for (const PhuongThuc& m : folio_->dsPhuongThuc)
        if (m.ma == cach) cach = m.ten;
    return {ngon_ngu::goc("the payment of {0} ({1}) for room {2}"), {tienHien(so("amount")), cach, phong}};
  }
  if (viec == QLatin1String("charge")) {
    const QString loai = chu("type");
    if (loai == QLatin1String("giam_gia") || loai == QLatin1String("giam_gia_phong"))
      return {ngon_ngu::goc("the discount of {0} for room {1}"), {tienHien(so("price")), phong}};
    // The amount is the product: qty 2 at price 3.5 is told as 7. A missing number counts as 0.
    return {ngon_ngu::goc("the charge \"{0}\" of {1} for room {2}"), {chu("desc"), tienHien(so("qty") * so("price")), phong}};
  }
  if (viec == QLatin1String("move")) {
    QString moi;
    if (folio_ && than.contains("room_id") && than["room_id"].is_number_integer())
      for (const OPhong& r : folio_->phongTrong)
        if (r.id == than["room_id"].get<qint64>()) moi = r.so;
    if (!moi.isEmpty()) return {ngon_ngu::goc("the move from room {0} to room {1}"), {phong, moi}};
    return {ngon_ngu::goc("the move from room {0} to another room"), {phong}};
  }
  if (viec == QLatin1String("note")) return {ngon_ngu::goc("the note of room {0}"), {phong}};
  if (viec == QLatin1String("early")) return {ngon_ngu::goc("the early check-in surcharge of room {0}"), {phong}};
  return {ngon_ngu::goc("a change to room {0}"), {phong}};
}

// Sends one write and returns true when it succeeded. The panel may be destroyed while it runs, so
// the callback and the request ids are copied first and the panel is reached through self.
QCoro::Task<bool> FolioPhong::ghi(QString path, Json than, ghi_phong::MoTa moTa) {
  QPointer<FolioPhong> self(this);
  // What the end of the write needs, taken before the panel can go.
  const std::shared_ptr<ghi_phong::MaGhi> maGhi = maGhi_;
  const std::function<void()> khiDoi = goiLai_.khiDoi;
  ghi_phong::Giu giu;
  giu.viec = goiLai_.viecGhi;
  // Built before the wait, while folio_ still holds the names and rooms as they were when the
  // write was made.
  giu.moTa = moTa.mau.isEmpty() ? moTaGhi(path, than) : std::move(moTa);
  giu.conXem = [self] { return self && self->hien_; };
  auto post = ghi_phong::guiGhi(api_, maGhi, std::move(path), std::move(than), std::move(giu));
  const ghi_phong::KetQua kq = co_await post;
  using Ket = ghi_phong::KetQua::Ket;
  // Done now or by the earlier write: the bill changed on the back end.
  if (kq.ket == Ket::xong || kq.ket == Ket::truocXong) {
    // Drops the bills of all stays, since a write such as moving a charge touches two of them. It
    // comes before khiDoi, so that whatever the callback loads does not come from the old cache.
    NhoFolio::xoa();
    if (khiDoi) khiDoi();
  }
  if (kq.xong()) {
    if (self && hien_) co_await tai();
    co_return true;
  }
  // An exception from the message dialog is held back so that the reload below still happens, then
  // thrown on.
  std::exception_ptr loiHop;
  if (self && hien_) {
    // An open outcome is never told as "not saved": the bill read again shows what was done.
    const QString tieuDe = kq.ket == Ket::tuChoi        ? ngon_ngu::tr(QStringLiteral("Not saved"))
                           : kq.ket == Ket::truocXong   ? ghi_phong::tieuDeTruocXong()
                           : kq.ket == Ket::truocChuaRo ? ghi_phong::tieuDeTruocChuaRo()
                                                        : ghi_phong::tieuDeChuaRo();
    const QString noiDung = kq.ket == Ket::tuChoi        ? loi_api::loiDeHieu(kq.loi).thongBao()
                            : kq.ket == Ket::truocXong   ? ghi_phong::chuTruocXong()
                            : kq.ket == Ket::truocChuaRo ? ghi_phong::chuTruocChuaRo()
                                                         : ghi_phong::chuChuaRo();
    try {
      co_await baoHop(tieuDe, noiDung);
    } catch (...) {
      loiHop = std::current_exception();
    }
  }
  if (self && hien_) co_await tai();
  if (loiHop) std::rethrow_exception(loiHop);
  co_return false;
}

// The reload comes first, so that a stay found closed in the meantime does not reach the check-out
// dialog.
QCoro::Task<> FolioPhong::traPhong() {
  QPointer<FolioPhong> self(this);
  co_await tai();
  if (!self || !hien_ || !folio_ || !folio_->dangO()) co_return;
  QList<Folio> mot;
  mot.append(*folio_);
  co_await xongTraPhong(std::move(mot));
}

QCoro::Task<> FolioPhong::traPhongDoan() {
  QPointer<FolioPhong> self(this);
  co_await tai();
  if (!self || !hien_ || !folio_ || !folio_->dangO()) co_return;
  const std::optional<QList<OPhong>> rooms = co_await phongDangO();
  if (!rooms || !self || !hien_ || !hop.chonDoan) co_return;
  // A copy, because folio_ can be replaced while the choice dialog is open.
  const Folio minh = *folio_;
  const std::optional<QList<qint64>> ids = co_await hop.chonDoan(*rooms, minh.id, minh.donId);
  if (!ids || ids->isEmpty() || !self || !hien_) co_return;
  QList<Folio> ds;
  // The error is carried out of the handler because C++ allows no co_await inside a catch block.
  std::exception_ptr loi;
  for (qint64 id : *ids) {
    if (id == minh.id) {
      ds.append(minh);
      continue;
    }
    try {
      // Asks the back end directly and not through NhoFolio, so a cached bill is not used for the
      // check-out.
      auto get = api_.layPhong({QStringLiteral("stays"), QString::number(id)});
      const Json d = co_await get;
      ds.append(Folio::tuJson(d));
    } catch (...) {
      loi = std::current_exception();
    }
    if (!self) co_return;
    // One bill that fails stops the whole group; the check-out dialog is not opened with part of
    // the rooms.
    if (loi) break;
  }
  if (!self || !hien_) co_return;
  if (loi) {
    co_await baoHop(ngon_ngu::tr(QStringLiteral("Could not load the bills")), loi_api::loiDeHieu(loi).thongBao());
    co_return;
  }
  co_await xongTraPhong(ds);
}

std::pair<QString, QString> FolioPhong::tomTat(const QList<Folio>& dsFolio, const Json& kq) {
  QStringList rooms;
  for (const Folio& f : dsFolio) rooms << f.phong;
  return tomTat(rooms, kq);
}

// Puts a line before the usual summary that tells why an earlier check-out is being finished now.
std::pair<QString, QString> FolioPhong::tomTatSauKhoiDong(const QStringList& rooms, const Json& kq, bool dungChuongTrinh) {
  auto [title, text] = tomTat(rooms, kq);
  text = (dungChuongTrinh
              ? ngon_ngu::tr(QStringLiteral("This check-out was made before the program stopped; its end is done now."))
              : ngon_ngu::tr(QStringLiteral(
                    "This check-out was made before the last sign-out or change of store; its end is done now."))) +
         QStringLiteral("\n\n") + text;
  return {title, text};
}

std::pair<QString, QString> FolioPhong::tomTat(const QStringList& rooms, const Json& kq) {
  const bool mot = rooms.size() == 1;
  const QString title = ngon_ngu::tr(mot ? QStringLiteral("Checked out — room ") : QStringLiteral("Checked out — rooms ")) +
                        rooms.join(QStringLiteral(", "));
  auto so = [&](const char* key) { return so_do_phong::so(so_do_phong::g(kq, key)); };
  QString text = ngon_ngu::tr(QStringLiteral("Invoice ")) + so_do_phong::chu(so_do_phong::g(kq, "invoice_no")) +
                 ngon_ngu::tr(QStringLiteral(" · total ")) + tienHien(so("total"));
  // Half of the fourth decimal is the threshold: 0.00004 counts as no change, 0.0001 is shown. The
  // same holds for the amount due below.
  if (so("change") > 0.00005)
    text += QStringLiteral("\n\n") + ngon_ngu::tr(QStringLiteral("Give back change: ")) + tienHien(so("change"));
  if (so("due") > 0.00005)
    text += QStringLiteral("\n\n") + ngon_ngu::tr(QStringLiteral("Charged to the company account: ")) +
            tienHien(so("due"));
  text += QStringLiteral("\n\n") + ngon_ngu::tr(mot ? QStringLiteral("The room is now marked dirty.")
                                                    : QStringLiteral("The rooms are now marked dirty."));
  return {title, text};
}

// Opens the check-out dialog and finishes what follows: caches, callback, printing, the kept
// check-out and the summary, in that order. Everything down to the kept check-out works on copies,
// since the panel can be gone by then.
QCoro::Task<> FolioPhong::xongTraPhong(QList<Folio> dsFolio) {
  QPointer<FolioPhong> self(this);
  if (!hop.traPhong) co_return;
  // What the aftermath needs is taken now: the panel may be gone when the dialog closes.
  PosApi& api = api_;
  const GoiLai goiLai = goiLai_;
  const auto hopTra = hop.traPhong;
  const std::optional<Json> kq = co_await hopTra(dsFolio);
  // Closed without a result: the bill is read again if the panel is still shown.
  if (!kq) {
    if (self && hien_) co_await tai();
    co_return;
  }
  // The stays are gone from the house whether or not the panel is still shown: the rooms in use
  // are read again and no stale bill of them is kept.
  for (const Folio& f : dsFolio) NhoFolio::bo(api, f.id);
  if (goiLai.khiDoi) goiLai.khiDoi();
  const std::optional<qint64> gd = so_do_phong::nguyenCo(so_do_phong::g(*kq, "transaction_id"));
  bool daThu = true;  // the print was tried, or none is asked
  if (so_do_phong::co(so_do_phong::g(*kq, "print")) && gd && goiLai.inLaiHoaDon) {
    auto print = goiLai.inLaiHoaDon(*gd);
    daThu = co_await print;
  }
  // Printed (or not to print): the check-out leaves the disk; else it stays for the next start.
  const QString req = so_do_phong::chu(so_do_phong::g(*kq, "req_id"));
  // viecTra is a QPointer tested after the print, as its object can vanish during that wait.
  // Without a req_id there is no kept check-out to settle.
  if (QPointer<ViecTraPhong> viec = goiLai.viecTra; viec && !req.isEmpty()) {
    if (daThu) {
      auto xong = viec->daIn(req);
      co_await xong;
    } else {
      viec->deLai(req);
    }
  }
  // From here on the work concerns the panel itself, so it stops when the panel is gone or hidden.
  if (!self || !hien_) co_return;
  const auto [title, text] = tomTat(dsFolio, *kq);
  co_await baoHop(title, text);
  if (!self || !hien_) co_return;
  if (goiLai_.khiDong) goiLai_.khiDong();
}

// Lists the rooms of the board that have a stay, leaving out the stay tru if given. None means the
// load failed and was told; an empty list means that no room matches.
QCoro::Task<std::optional<QList<OPhong>>> FolioPhong::phongDangO(std::optional<qint64> tru) {
  QPointer<FolioPhong> self(this);
  std::exception_ptr loi;
  QList<OPhong> out;
  try {
    auto get = api_.layPhong({QStringLiteral("board")});
    const Json d = co_await get;
    const SoDoPhong board = SoDoPhong::tuJson(d);
    for (const OPhong& p : board.dsPhong)
      if (p.luot && (!tru || p.luot->id != *tru)) out.append(p);
  } catch (...) {
    loi = std::current_exception();
  }
  if (!loi) co_return out;
  if (self && hien_)
    co_await baoHop(ngon_ngu::tr(QStringLiteral("Could not load the rooms")), loi_api::loiDeHieu(loi).thongBao());
  co_return std::nullopt;
}

// Reloads before printing, so that the provisional bill shows the latest charges. A text returned
// by the print callback is its error; none shows no message.
QCoro::Task<> FolioPhong::inTamTinh() {
  QPointer<FolioPhong> self(this);
  co_await tai();
  if (!self || !hien_ || !folio_ || !goiLai_.inTamTinhPhong) co_return;
  const std::optional<QString> loi = co_await goiLai_.inTamTinhPhong(*folio_);
  if (loi && self && hien_) co_await baoHop(ngon_ngu::tr(QStringLiteral("Print failed")), PrintService::loiHien(*loi));
}
