/*
 * Holds the open tables in memory, applies writes, closings, moves and merges to them, and hands
 * out payment locks, invoice numbers and kitchen claims. A table request builds a fingerprint of
 * itself and goes through ghiMotLan, which answers a repeat from memory or runs the matching step,
 * remembers the result and waits for the save. Those steps change tables through datBan, which
 * stores a new version, and boBan, which removes a table and leaves a tombstone in biaMo_. Both
 * raise phienBanKho_, by which thayDoiVanBan picks the tables a poller has not seen yet.
 */
#include "lan/kho_ban.h"

#include <algorithm>
#include <stdexcept>

#include <QCryptographicHash>
#include <QDate>
#include <QRandomGenerator>

#include "i18n/ngon_ngu.h"
#include "lan/tron_ban.h"

// The table store's records and operations. Its file writer is kho_ban_tep.cpp; the file's text,
// the journal line, saving and loading are kho_ban_luu.cpp.

namespace {

using doc_json::s;
using kho_ban::chuJson;
using kho_ban::jsonBytes;
using kho_ban::soCat;

}  // namespace

// ---- records ----

QString BanQuan::uuidPhien() const { return doc_json::chuoi(trangThai, "uuid").value_or(QString()); }

// The three numbers and an object trangThai are required and throw LoiDinhDang when missing or of
// another type. suaBoi and luotBep fall back to empty. The cached text is built last, from the
// finished fields.
BanQuan BanQuan::tuJson(const Json& j) {
  BanQuan b;
  const auto so = soCat(j, "soBan"), pb = soCat(j, "phienBan"), luc = soCat(j, "suaLuc");
  if (!so) throw LoiDinhDang("missing or unexpected type of soBan");
  if (!pb) throw LoiDinhDang("missing or unexpected type of phienBan");
  if (!luc) throw LoiDinhDang("missing or unexpected type of suaLuc");
  const Json* tt = doc_json::truong(j, "trangThai");
  if (!tt || !tt->is_object()) throw LoiDinhDang("missing or unexpected type of trangThai");
  b.soBan = *so;
  b.phienBan = *pb;
  b.suaLuc = *luc;
  b.trangThai = *tt;
  b.suaBoi = doc_json::vanBan(j, "suaBoi").value_or(QString());
  const Json* lb = doc_json::truong(j, "luotBep");
  b.luotBep = lb && lb->is_object() ? *lb : Json::object();
  b.lamMoiVanBan();
  return b;
}

// vanBan is the text thayDoiVanBan sends as it stands, so this has to run after every change to a
// record's fields; otherwise pollers keep getting the old content.
void BanQuan::lamMoiVanBan() { vanBan = QByteArray::fromStdString(toJson().dump(-1, ' ', false, Json::error_handler_t::replace)); }

Json BanQuan::toJson() const {
  Json j = Json::object();
  j["soBan"] = soBan;
  j["phienBan"] = phienBan;
  j["trangThai"] = trangThai;
  j["suaBoi"] = s(suaBoi);
  j["suaLuc"] = suaLuc;
  j["luotBep"] = luotBep;
  return j;
}

// Fields of the wrong shape are dropped rather than refused, with one exception: a ban that is an
// object but lacks a required field throws from BanQuan::tuJson.
KetQuaGhi KetQuaGhi::tuJson(const Json& j) {
  KetQuaGhi k;
  k.ma = doc_json::vanBan(j, "ma").value_or(QString());
  if (const Json* b = doc_json::truong(j, "ban"); b && b->is_object()) k.ban = BanQuan::tuJson(*b);
  k.xungDot = doc_json::dsChuoi(j, "xungDot").value_or(QStringList());
  k.lyDo = doc_json::vanBan(j, "lyDo");
  k.denBan = soCat(j, "denBan");
  if (const Json* d = doc_json::truong(j, "daTinhSl"); d && d->is_object()) {
    Json sl = Json::object();
    for (auto it = d->begin(); it != d->end(); ++it) sl[it.key()] = tron_ban::soLuong(&*it);
    k.daTinhSl = std::move(sl);
  }
  k.maKho = doc_json::vanBan(j, "maKho");
  return k;
}

// Empty and unset fields are left out instead of written as null, and tuJson reads their absence
// back as unset. This form is also what nho keeps for a repeated write id.
Json KetQuaGhi::toJson() const {
  Json j = Json::object();
  j["ma"] = s(ma);
  if (ban) j["ban"] = ban->toJson();
  if (!xungDot.isEmpty()) {
    Json list = Json::array();
    for (const QString& x : xungDot) list.push_back(s(x));
    j["xungDot"] = std::move(list);
  }
  if (lyDo) j["lyDo"] = s(*lyDo);
  if (denBan) j["denBan"] = *denBan;
  if (daTinhSl) j["daTinhSl"] = *daTinhSl;
  if (maKho) j["maKho"] = s(*maKho);
  return j;
}

namespace kho_ban {

// Maps each line's uid to its quantity. Should two lines share a uid, the later one wins; the
// quantities are not added up.
Json soLuongTheoUid(const Json& state) {
  Json out = Json::object();
  for (const Json* line : tron_ban::dong(state)) out[s(tron_ban::uidCua(*line))] = tron_ban::soLuong(*line, "qty");
  return out;
}

// Tells a missing or non-numeric field apart from a number, zero included, which a plain soLuong
// result would not show the caller.
std::optional<qint64> soCat(const Json& o, std::string_view key) {
  const Json* v = doc_json::truong(o, key);
  if (!v || !v->is_number()) return std::nullopt;
  return tron_ban::soLuong(v);
}

// Compact text. Bytes that are not valid UTF-8 are replaced, where the default handler of dump
// would throw.
QByteArray jsonBytes(const Json& j) {
  return QByteArray::fromStdString(j.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QByteArray chuJson(const QString& text) { return jsonBytes(Json(text.toStdString())); }

QString ngauNhien() {
  quint32 words[2];
  QRandomGenerator::system()->fillRange(words, 2);
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), 8).toHex());
}

}  // namespace kho_ban

// ---- the store ----

KhoBan::KhoBan(std::shared_ptr<LuuKhoTep> tep, qint64 soMayChu, Clock clock, QString chuTep)
    : tep_(std::move(tep)), soMayChu_(soMayChu), clock_(std::move(clock)), chuTep_(std::move(chuTep)),
      maKho_(kho_ban::ngauNhien()) {}

// The table number is part of the key because a moved session keeps its uuid. After a move from
// table 5 to 7, "ab@5" is closed while "ab" lives on at table 7; keyed by uuid alone, the
// tombstone would refuse writes to table 7 as well.
QString KhoBan::khoaBiaMo(const QString& uuid, qint64 soBan) { return uuid + QLatin1Char('@') + QString::number(soBan); }

// The pointer leads into ban_ and must not be kept across a change to that map.
const BanQuan* KhoBan::timBan(qint64 soBan) const {
  const auto it = ban_.constFind(soBan);
  return it == ban_.constEnd() ? nullptr : &*it;
}

// Finds a uid among the lines of the open tables or among the quantities a recent tombstone
// accounts for. Being const, it cannot prune with donBiaMo, so it passes over expired tombstones
// by the same time limit.
bool KhoBan::coDong(const QString& uid) const {
  const std::string key = s(uid);
  for (const BanQuan& b : ban_)
    for (const Json* line : tron_ban::dong(b.trangThai))
      if (const Json* u = doc_json::truong(*line, "uid"); u && u->is_string() && u->get_ref<const std::string&>() == key)
        return true;
  const qint64 limit = bayGio() - kBiaMoMs;
  for (const Json& t : biaMo_)
    if (tron_ban::soLuong(t, "luc") >= limit)
      if (const Json* sl = doc_json::truong(t, "daTinhSl"); sl && sl->is_object() && sl->contains(key)) return true;
  return false;
}

BanQuan* KhoBan::tim(qint64 soBan) {
  const auto it = ban_.find(soBan);
  return it == ban_.end() ? nullptr : &*it;
}

// Builds both texts on first use and keeps them: first is the object keyed by khoaBiaMo, second a
// plain list of the same tombstones, which is the form thayDoiVanBan sends.
const std::pair<QByteArray, QByteArray>& KhoBan::vanBanBiaMo() const {
  if (!biaMoVanBan_) {
    Json list = Json::array();
    for (const Json& t : biaMo_) list.push_back(t);
    biaMoVanBan_.emplace(QByteArray::fromStdString(biaMo_.dump(-1, ' ', false, Json::error_handler_t::replace)),
                         QByteArray::fromStdString(list.dump(-1, ' ', false, Json::error_handler_t::replace)));
  }
  return *biaMoVanBan_;
}

// Stamps a result with the same maKho_ that thayDoiVanBan sends, so a reader can match the two.
KetQuaGhi KhoBan::dau(KetQuaGhi kq) const {
  kq.maKho = maKho_;
  return kq;
}

// Stores trangThai as the table's next version: 1 for a table not open, otherwise the old version
// plus one. Without luotBep the existing claims carry over; a given value replaces them, as a
// move, a merge or a leftover order needs.
void KhoBan::datBan(qint64 soBan, Json trangThai, const QString& may, std::optional<Json> luotBep) {
  BanQuan* cu = tim(soBan);
  BanQuan b;
  b.soBan = soBan;
  b.phienBan = cu ? cu->phienBan + 1 : 1;
  b.trangThai = std::move(trangThai);
  b.suaBoi = may;
  b.suaLuc = bayGio();
  b.luotBep = luotBep ? *luotBep : (cu ? cu->luotBep : Json::object());
  if (!b.luotBep.is_object()) b.luotBep = Json::object();

  // Claims follow the line: clamped to its quantity (never below their start), gone with it.
  QHash<QString, qint64> qty;
  for (const Json* line : tron_ban::dong(b.trangThai)) qty.insert(tron_ban::uidCua(*line), tron_ban::soLuong(*line, "qty"));
  Json claims = Json::object();
  for (auto it = b.luotBep.begin(); it != b.luotBep.end(); ++it) {
    const QString uid = QString::fromStdString(it.key());
    if (!qty.contains(uid) || !it->is_object()) continue;
    Json c = *it;
    const qint64 tu = std::max<qint64>(0, tron_ban::soLuong(c, "tu"));
    // A claim from 1 to 5 on a line cut to quantity 3 becomes 1 to 3. With the quantity at 0 it
    // becomes 1 to 1, an empty range, never one that ends before it starts.
    const qint64 den = std::max(tu, std::min(tron_ban::soLuong(c, "den"), qty.value(uid)));
    c["tu"] = tu;
    c["den"] = den;
    claims[it.key()] = std::move(c);
  }
  b.luotBep = std::move(claims);
  b.lamMoiVanBan();

  if (!cu) thuTu_.append(soBan);
  // Past states are kept by version as merge bases for ghiNgay. The map is sorted by version, so
  // erasing from the front drops the oldest.
  QMap<qint64, Json>& h = lichSu_[soBan];
  h.insert(b.phienBan, tron_ban::saoSau(b.trangThai));
  while (h.size() > kLichSuToiDa) h.erase(h.begin());
  ban_.insert(soBan, std::move(b));
  banDoi_.insert(soBan);
  ++phienBanKho_;
  // Records the store version at which this table last changed; a poller whose since is lower gets
  // the table again.
  doiLuc_.insert(soBan, phienBanKho_);
}

// Expired locks are dropped when someone looks at them, not by a timer. A lock still holds at the
// very millisecond of het and is gone one later.
const KhoBan::Khoa* KhoBan::khoaConHieuLuc(qint64 soBan) {
  const auto it = khoa_.find(soBan);
  if (it == khoa_.end()) return nullptr;
  if (it->het < bayGio()) {
    khoa_.erase(it);
    return nullptr;
  }
  return &*it;
}

// Only a live lock of another machine blocks. The machine that holds the lock passes, so it can
// write or close the table it is taking payment for.
std::optional<KetQuaGhi> KhoBan::biChan(qint64 soBan, const QString& may) {
  const Khoa* k = khoaConHieuLuc(soBan);
  if (!k || k->may == may) return std::nullopt;
  KetQuaGhi kq;
  kq.ma = QStringLiteral("DANG_KHOA");
  if (const BanQuan* b = tim(soBan)) kq.ban = *b;
  kq.lyDo = ngon_ngu::dien(QStringLiteral("Table {0} is being paid on {1}"), {soBan, k->may});
  return kq;
}

// Drops the tombstones older than kBiaMoMs. Callers run it before they read biaMo_, so a session
// past that age counts as unknown and no longer as closed.
void KhoBan::donBiaMo() {
  const qint64 limit = bayGio() - kBiaMoMs;
  for (auto it = biaMo_.begin(); it != biaMo_.end();) {
    const qint64 luc = tron_ban::soLuong(*it, "luc");
    if (luc < limit) {
      it = biaMo_.erase(it);
      doiBiaMo();
    } else {
      ++it;
    }
  }
}

// Answers from the tombstone, if one is left: why, where and under which invoice the session
// ended, the table it went to, and the quantities accounted for by uid.
std::optional<KetQuaGhi> KhoBan::daDong(const QString& uuid, qint64 soBan) {
  donBiaMo();
  const Json* t = doc_json::truong(biaMo_, s(khoaBiaMo(uuid, soBan)));
  if (!t) return std::nullopt;
  KetQuaGhi kq;
  kq.ma = QStringLiteral("DA_DONG");
  const QString lyDo = doc_json::vanBan(*t, "lyDo").value_or(QStringLiteral("paid"));
  const QString may = doc_json::vanBan(*t, "may").value_or(QString());
  const auto hd = doc_json::vanBan(*t, "maHoaDon");
  kq.lyDo = hd ? ngon_ngu::dien(QStringLiteral("Table {0} was already {1} on {2}, invoice {3}"), {soBan, lyDo, may, *hd})
               : ngon_ngu::dien(QStringLiteral("Table {0} was already {1} on {2}"), {soBan, lyDo, may});
  kq.denBan = soCat(*t, "denBan");
  if (const Json* sl = doc_json::truong(*t, "daTinhSl"); sl && sl->is_object()) kq.daTinhSl = *sl;
  return kq;
}

// A tombstone explains more than a bare "not open", so it is tried first; an empty uuid has none
// to look up.
KetQuaGhi KhoBan::khongMo(qint64 soBan, const QString& uuid) {
  if (!uuid.isEmpty())
    if (auto r = daDong(uuid, soBan)) return *r;
  return khongMoTren(soBan);
}

KetQuaGhi KhoBan::khongMoTren(qint64 soBan) {
  KetQuaGhi kq;
  kq.ma = QStringLiteral("SAI");
  kq.lyDo = ngon_ngu::dien(QStringLiteral("Table {0} is not open on the store server"), {soBan});
  return kq;
}

KetQuaGhi KhoBan::datSang(qint64 soBan, qint64 dich, Json trangThai, Json luotBep, const QString& lyDo,
                          const QString& may, const QString& uuid, bool& doi) {
  // The table soBan must be open, as tim is dereferenced unchecked; both callers have tested it.
  // The new state and claims come by value, so they survive the removal of the source record here.
  boBan(soBan, kho_ban::soLuongTheoUid(tim(soBan)->trangThai), lyDo, may, uuid, dich, std::nullopt);
  datBan(dich, std::move(trangThai), may, std::move(luotBep));
  doi = true;
  KetQuaGhi kq;
  kq.ma = QStringLiteral("OK");
  kq.ban = *tim(dich);
  return kq;
}

// Removes all that is held under the table number, lock and history included, and leaves a
// tombstone with the quantities accounted for. If the number is opened again, it starts over at
// version 1.
void KhoBan::boBan(qint64 soBan, Json soLuong, const QString& lyDo, const QString& may, const QString& uuid,
                   std::optional<qint64> denBan, std::optional<QString> maHoaDon) {
  Json t = Json::object();
  t["uuid"] = s(uuid);
  t["soBan"] = soBan;
  t["maHoaDon"] = maHoaDon ? Json(s(*maHoaDon)) : Json();
  t["may"] = s(may);
  t["luc"] = bayGio();
  t["lyDo"] = s(lyDo);
  if (denBan) t["denBan"] = *denBan;
  t["daTinhSl"] = std::move(soLuong);
  biaMo_[s(khoaBiaMo(uuid, soBan))] = std::move(t);
  biaMoMoi_.insert(khoaBiaMo(uuid, soBan));
  banBo_.insert(soBan);
  banDoi_.remove(soBan);
  doiBiaMo();
  thuTu_.removeAll(soBan);
  ban_.remove(soBan);
  lichSu_.remove(soBan);
  khoa_.remove(soBan);
  doiLuc_.remove(soBan);
  // The removed table has no doiLuc_ entry any more. Pollers notice it by its absence from dangMo
  // and by its tombstone in daDong.
  ++phienBanKho_;
}

// ---- write ids ----

namespace {

// The machine name is part of the key, so equal write ids from two machines do not meet.
QByteArray khoaMaGhi(const QString& may, const QString& maGhi) {
  return QCryptographicHash::hash((may + QLatin1Char('\n') + maGhi).toUtf8(), QCryptographicHash::Sha256);
}

QByteArray dauYeuCau(std::initializer_list<QByteArray> parts) {
  QCryptographicHash h(QCryptographicHash::Sha256);
  for (const QByteArray& p : parts) {
    // Each part is preceded by its length, so that shifted boundaries give different digests:
    // "ab", "c" is hashed as 2:ab1:c, but "a", "bc" as 1:a2:bc.
    h.addData(QByteArray::number(p.size()) + ':');
    h.addData(p);
  }
  return h.result();
}

// A lone "-" cannot equal the text of a number, not even a negative one, so an absent version
// differs from each given one.
QByteArray soHoacRong(const std::optional<qint64>& n) { return n ? QByteArray::number(*n) : QByteArray("-"); }

}  // namespace

std::optional<Json> KhoBan::nhoLai(const QString& may, const std::optional<QString>& maGhi, const QByteArray& dau,
                                   qint64* luot) const {
  if (!maGhi || maGhi->isEmpty()) return std::nullopt;
  const auto it = daGhi_.constFind(khoaMaGhi(may, *maGhi));
  // An id that comes back with another request is no repeat: its fingerprint differs, and the
  // caller runs it as a new write.
  if (it == daGhi_.constEnd() || it->dau != dau) return std::nullopt;
  if (luot) *luot = it->luot;
  const Json* gon = it->ketQua.is_object() ? doc_json::truong(it->ketQua, "banGon") : nullptr;
  if (!gon) return it->ketQua;
  // Remembered across a reload without its table: the table as it is now, which holds that
  // write; a newer version than the one the write made is answered as merged.
  Json kq = it->ketQua;
  kq.erase("banGon");
  const auto so = soCat(*gon, "soBan");
  const auto pb = soCat(*gon, "phienBan");
  // When that table is closed by now, the result goes out without a ban.
  if (const BanQuan* b = so ? timBan(*so) : nullptr) {
    kq["ban"] = b->toJson();
    if (!pb || b->phienBan != *pb) kq["ma"] = "TRON";
  }
  return kq;
}

void KhoBan::nho(const QString& may, const std::optional<QString>& maGhi, const QByteArray& dau, Json ketQua) {
  if (!maGhi || maGhi->isEmpty()) return;
  const QByteArray key = khoaMaGhi(may, *maGhi);
  // An id already known keeps its place in the queue and only its entry is replaced, so thuTuGhi_
  // holds each key once and eviction goes by first arrival.
  if (!daGhi_.contains(key)) thuTuGhi_.append(key);
  // Taken by the save its caller asks for next.
  daGhi_.insert(key, {dau, std::move(ketQua), bayGio(), soLuu_ + 1});
  ghiNhoMoi_.append(key);
  while (thuTuGhi_.size() > kMaGhiToiDa) daGhi_.remove(thuTuGhi_.takeFirst());
}

// ---- writing a table ----

KetQuaGhi KhoBan::ghiNgay(const QString& may, std::optional<qint64> phienBanGoc, qint64 soBan, const Json& trangThai,
                          bool& doi) {
  // Everything below works on the cleaned state; ghi builds its fingerprint from the same form.
  const Json moi = tron_ban::lamSach(trangThai);
  const QString uuid = doc_json::chuoi(moi, "uuid").value_or(QString());
  KetQuaGhi kq;
  if (uuid.isEmpty()) {
    kq.ma = QStringLiteral("SAI");
    kq.lyDo = QStringLiteral("missing table session uuid");
    return kq;
  }
  // Checked before anything is stored: a late write from a terminal that missed the closing would
  // otherwise open the paid or moved session again.
  if (auto r = daDong(uuid, soBan)) return *r;
  if (auto r = biChan(soBan, may)) return *r;
  BanQuan* cu = tim(soBan);
  // No merge is needed when the table is not open, or when the writer started from the current
  // version of the same session.
  if (!cu || (phienBanGoc && *phienBanGoc == cu->phienBan && cu->uuidPhien() == uuid)) {
    datBan(soBan, moi, may);
    doi = true;
    kq.ma = QStringLiteral("OK");
    kq.ban = *tim(soBan);
    return kq;
  }
  std::optional<Json> base;
  if (phienBanGoc && cu->uuidPhien() == uuid) {
    const QMap<qint64, Json>& h = lichSu_[soBan];
    if (h.contains(*phienBanGoc)) base = h.value(*phienBanGoc);
    // A base no longer held (a restart, or left the history): merged without it, lines removed
    // since would come back. The writer holds that base: it merges into the current table.
    if (!base) {
      kq.ma = QStringLiteral("MAT_GOC");
      kq.ban = *cu;
      kq.lyDo = ngon_ngu::dien(QStringLiteral("The store server no longer holds version {0} of Table {1}"),
                               {*phienBanGoc, soBan});
      return kq;
    }
  }
  // Example: the store is at version 7 and the write is based on 5. State 5 comes from the history
  // as the base, 7 and the new state are merged against it, and a changed result is stored as
  // version 8. Without a base version, or with another session, base stays empty.
  KetQuaTron t = tron_ban::tronBan(base, cu->trangThai, moi);
  if (cu->uuidPhien() != uuid) {
    // Two sessions on one table: the one already in the store keeps its uuid, code and openedAt.
    // Conflicts on these three are bound to arise and are filtered out below, behind one message
    // about the merge itself.
    t.trangThai["uuid"] = s(cu->uuidPhien());
    for (const char* k : {"code", "openedAt"})
      if (const Json* v = doc_json::truong(cu->trangThai, k)) t.trangThai[k] = *v;
    QStringList msgs{ngon_ngu::dien(
        QStringLiteral("Table {0} is also open on {1}: items from both devices were MERGED, please check"),
        {soBan, cu->suaBoi})};
    for (const QString& m : t.xungDot)
      if (!m.startsWith(QLatin1String("uuid")) && !m.startsWith(QLatin1String("code")) &&
          !m.startsWith(QLatin1String("openedAt")))
        msgs << m;
    t.xungDot = msgs;
  }
  kq.ma = QStringLiteral("TRON");
  kq.xungDot = t.xungDot;
  // The merge brought nothing new, so no version is made and doi stays false. The writer still
  // gets TRON and the current table.
  if (tron_ban::bangNhau(t.trangThai, cu->trangThai)) {
    kq.ban = *cu;
    return kq;
  }
  datBan(soBan, std::move(t.trangThai), may);
  doi = true;
  kq.ban = *tim(soBan);
  return kq;
}

// A write asked for once: a repeated write id answers its first result; a write that changed the
// store is remembered under its id and saved before it is answered.
QCoro::Task<KetQuaGhi> KhoBan::ghiMotLan(const QString& may, const std::optional<QString>& maGhi,
                                         const QByteArray& dauYc, const std::function<KetQuaGhi(bool&)>& lam) {
  qint64 luot = 0;
  if (std::optional<Json> earlier = nhoLai(may, maGhi, dauYc, &luot)) {
    // The first result may still be on its way to disk. A repeat waits for that same save, so it
    // is not answered earlier than the write is stored.
    co_await choTrenDia(luot);
    // Read again after the wait: a table's result answers the table as it is now.
    if (std::optional<Json> now = nhoLai(may, maGhi, dauYc)) earlier = std::move(now);
    co_return KetQuaGhi::tuJson(*earlier);
  }
  bool doi = false;
  // Nothing is awaited between the lookup above and nho below, so an overlapping repeat on the
  // same event loop finds either no change at all or the change with its id.
  const KetQuaGhi kq = dau(lam(doi));
  if (doi) {
    // Remembered before the save starts, since nho assigns the entry to the next save round; the
    // table and its write id then go to disk together.
    nho(may, maGhi, dauYc, kq.toJson());
    co_await luu();
  } else if (truocDia_) {
    // A refusal judged on changes that a failed save left in memory only: answered once they
    // are on disk.
    co_await luu();
  }
  co_return kq;
}

QCoro::Task<KetQuaGhi> KhoBan::ghi(QString may, std::optional<qint64> phienBanGoc, qint64 soBan, Json trangThai,
                                   std::optional<QString> maGhi) {
  const QByteArray dauYc =
      dauYeuCau({"ghi", QByteArray::number(soBan), soHoacRong(phienBanGoc), jsonBytes(tron_ban::lamSach(trangThai))});
  // The lambda refers to this coroutine's parameters, and ghiMotLan holds references to them and
  // to dauYc. Awaiting job here keeps the frame alive until it is done.
  const std::function<KetQuaGhi(bool&)> lam = [&](bool& doi) {
    return ghiNgay(may, phienBanGoc, soBan, trangThai, doi);
  };
  auto job = ghiMotLan(may, maGhi, dauYc, lam);
  co_return co_await job;
}

// ---- reading changes ----

QByteArray KhoBan::thayDoiVanBan(qint64 since, QByteArrayView truoc) {
  donBiaMo();
  // One buffer sized first: pulls of a full store are hundreds of kilobytes, asked every second.
  QList<QByteArray> uuids;
  uuids.reserve(thuTu_.size());
  qsizetype size = 128 + truoc.size() + maKho_.size() + vanBanBiaMo().second.size();
  for (qint64 so : thuTu_) {
    const BanQuan& b = *ban_.find(so);
    uuids.append(chuJson(b.uuidPhien()));
    size += 24 + uuids.last().size();
    // With since at 40, a table last changed at 38 is left out and one changed at 42 is sent. Zero
    // or less asks for every table. The writing loop below applies the same test, so the reserved
    // size matches what is written.
    if (since <= 0 || doiLuc_.value(so, phienBanKho_) > since) size += b.vanBan.size() + 1;
  }
  QByteArray out;
  out.reserve(size);
  out += '{';
  // truoc is spliced in as raw JSON text: it must be empty or whole members ending in a comma.
  out += truoc;
  out += "\"maKho\":";
  out += chuJson(maKho_);
  out += ",\"phienBanKho\":";
  out += QByteArray::number(phienBanKho_);
  // Lists every open table with its session uuid, whatever since is, so a reader can drop the
  // tables that are no longer named.
  out += ",\"dangMo\":{";
  for (qsizetype i = 0; i < thuTu_.size(); ++i) {
    if (i > 0) out += ',';
    out += '"';
    out += QByteArray::number(thuTu_[i]);
    out += "\":";
    out += uuids[i];
  }
  out += "},\"ban\":[";
  bool first = true;
  for (qint64 so : thuTu_) {
    if (since > 0 && doiLuc_.value(so, phienBanKho_) <= since) continue;
    if (!first) out += ',';
    first = false;
    out += ban_.find(so)->vanBan;
  }
  out += "],\"daDong\":";
  out += vanBanBiaMo().second;
  out += '}';
  return out;
}

Json KhoBan::thayDoiTu(qint64 since) {
  // One source for both forms: the text is what the network gets.
  std::optional<Json> j = doc_json::phanTich(QByteArrayView(thayDoiVanBan(since)));
  return j ? std::move(*j) : Json::object();
}

// ---- payment locks ----

KetQuaGhi KhoBan::khoa(qint64 soBan, const QString& may) {
  if (auto r = biChan(soBan, may)) return dau(*r);
  // Locking again from the same machine renews the time limit. A table that is not open can be
  // locked too; the result then has no ban. Locks are neither saved nor counted in phienBanKho_.
  khoa_.insert(soBan, {may, bayGio() + kKhoaMs});
  KetQuaGhi kq;
  kq.ma = QStringLiteral("OK");
  if (const BanQuan* b = tim(soBan)) kq.ban = *b;
  return dau(kq);
}

void KhoBan::moKhoa(qint64 soBan, const QString& may) {
  const auto it = khoa_.find(soBan);
  // A request from a machine that does not hold the lock changes nothing.
  if (it != khoa_.end() && it->may == may) khoa_.erase(it);
}

// ---- invoice numbers ----

std::optional<QString> KhoBan::kiemSoHoaDon(const QString& loai, const QString& ngay) {
  const QString l = loai.toUpper();
  if (l != QLatin1String("BL") && l != QLatin1String("DH")) return QStringLiteral("bad invoice number type");
  // Six ASCII digits first, then a real calendar day in the 2000s: 240229 passes, 230229 does not,
  // as 2023 had no 29 February.
  bool digits = ngay.size() == 6;
  for (QChar c : ngay) digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
  if (!digits || !QDate::fromString(QStringLiteral("20") + ngay, QStringLiteral("yyyyMMdd")).isValid())
    return QStringLiteral("bad invoice date");
  return std::nullopt;
}

QCoro::Task<QString> KhoBan::capSo(QString loai, QString ngay, qint64 quan, std::optional<QString> maGhi,
                                   QString may) {
  if (const auto why = kiemSoHoaDon(loai, ngay)) throw std::invalid_argument(why->toStdString());
  // Each prefix has a counter of its own. Type bl, date 240229, quan 3 and soMayChu_ 1 give
  // "BL.240229.3.1.", and the first number drawn is BL.240229.3.1.00001. Five digits is a minimum
  // width, so 100000 is written in full.
  const QString prefix = loai.toUpper() + QLatin1Char('.') + ngay + QLatin1Char('.') + QString::number(quan) +
                         QLatin1Char('.') + QString::number(soMayChu_) + QLatin1Char('.');
  const QByteArray dauYc = dauYeuCau({"capSo", prefix.toUtf8()});
  qint64 luot = 0;
  if (auto earlier = nhoLai(may, maGhi, dauYc, &luot); earlier && earlier->is_string()) {
    const QString so = QString::fromStdString(earlier->get<std::string>());
    co_await choTrenDia(luot);
    co_return so;
  }
  // The counter moves before the wait for the disk, so calls that overlap draw different numbers.
  const qint64 n = boDem_.value(prefix, 0) + 1;
  boDem_.insert(prefix, n);
  boDemDoi_.insert(prefix);
  const QString so = prefix + QStringLiteral("%1").arg(n, 5, 10, QLatin1Char('0'));
  nho(may, maGhi, dauYc, Json(s(so)));
  co_await luu();
  co_return so;
}

// ---- kitchen claims ----

QCoro::Task<KhoangBep> KhoBan::giuLuotBep(qint64 soBan, KhoangBep yeuCau, QString may) {
  // Grants, for each uid, the part of the asked range that no other machine has claimed. Ranges
  // are half open and cut to the line's quantity; unknown lines and empty ranges are left out of
  // the answer.
  KhoangBep duoc;
  BanQuan* b = tim(soBan);
  if (!b) co_return duoc;
  QHash<QString, qint64> qty;
  for (const Json* line : tron_ban::dong(b->trangThai)) qty.insert(tron_ban::uidCua(*line), tron_ban::soLuong(*line, "qty"));
  bool doi = false;
  for (auto it = yeuCau.begin(); it != yeuCau.end(); ++it) {
    if (it.value().size() < 2 || !qty.contains(it.key())) continue;
    const qint64 from = std::max<qint64>(0, it.value()[0]);
    const qint64 to = std::min(it.value()[1], qty.value(it.key()));
    if (from >= to) continue;
    const std::string key = s(it.key());
    const Json* c = doc_json::truong(b->luotBep, key);
    const bool cuaMinh = c && doc_json::vanBan(*c, "may") == may;
    const qint64 tu = c ? tron_ban::soLuong(*c, "tu") : 0;
    const qint64 den = c ? tron_ban::soLuong(*c, "den") : 0;
    // On a line of 5, asking for 0 to 5 while another machine holds 0 to 3 grants 3 to 5. If the 0
    // to 3 is this machine's own, the whole 0 to 5 is granted and its claim extended, so a
    // repeated request gets its range again.
    const qint64 start = cuaMinh ? std::max(from, tu) : std::max(from, den);
    if (start >= to) continue;
    duoc.insert(it.key(), {start, to});
    if (cuaMinh) {
      if (den < to) {
        b->luotBep[key]["den"] = to;
        doi = true;
      }
    } else {
      b->luotBep[key] = Json{{"tu", start}, {"den", to}, {"may", s(may)}};
      doi = true;
    }
  }
  if (doi) {
    // Claims are edited in place, without a new phienBan, so a terminal's base version stays
    // current. The cached text therefore has to be renewed here.
    b->lamMoiVanBan();
    banDoi_.insert(soBan);
    co_await luu();
  }
  co_return duoc;
}

QCoro::Task<> KhoBan::traLuotBep(qint64 soBan, KhoangBep daGiu, QString may) {
  BanQuan* b = tim(soBan);
  if (!b) co_return;
  bool doi = false;
  for (auto it = daGiu.begin(); it != daGiu.end(); ++it) {
    if (it.value().size() < 2) continue;
    const std::string key = s(it.key());
    const Json* c = doc_json::truong(b->luotBep, key);
    // Only the claim as it was granted can be given back: it must belong to this machine and still
    // end where the returned range ends. One that was extended, cut or taken over since stays as
    // it is.
    if (!c || doc_json::vanBan(*c, "may") != may || tron_ban::soLuong(*c, "den") != it.value()[1]) continue;
    // Never below the start: the units under it were claimed (and printed) by someone, so the
    // record stays to keep them from being claimed again.
    const qint64 den = std::max(it.value()[0], tron_ban::soLuong(*c, "tu"));
    if (den == tron_ban::soLuong(*c, "den")) continue;
    b->luotBep[key]["den"] = den;
    doi = true;
  }
  if (doi) {
    b->lamMoiVanBan();
    banDoi_.insert(soBan);
    co_await luu();
  }
}

// ---- closing, moving, merging ----

Json KhoBan::phanDu(const Json& daTinh, const Json& hienTai) {
  // Collects what was added to the table beyond the billed quantities, as new lines ready for a
  // new order.
  const Json billed = kho_ban::soLuongTheoUid(daTinh);
  Json out = Json::array();
  for (const Json* line : tron_ban::dong(hienTai)) {
    const QString uid = tron_ban::uidCua(*line);
    const qint64 daTinhSl = tron_ban::soLuong(billed, s(uid));
    const qint64 du = tron_ban::soLuong(*line, "qty") - daTinhSl;
    if (du < 1) continue;
    Json copy = tron_ban::saoSau(*line);
    // A new uid sets the leftover apart from the billed line, whose uid stays in the tombstone.
    copy["uid"] = s(uid + QLatin1Char('+') + kho_ban::ngauNhien());
    copy["qty"] = du;
    // Billed units count as the first ones sent to the kitchen. With quantity 5, billed 3 and sent
    // 4, two are left over and one of them was already sent, so kitchenSent is false.
    const qint64 bep = tron_ban::soDaGuiBep(*line) - daTinhSl;
    const qint64 sent = bep < 0 ? 0 : std::min(bep, du);
    copy["sentQty"] = sent;
    copy["kitchenSent"] = sent >= du;
    out.push_back(std::move(copy));
  }
  return out;
}

KetQuaGhi KhoBan::dongNgay(qint64 soBan, const std::optional<Json>& daTinh, const QString& lyDo,
                           const std::optional<QString>& maHoaDon, const QString& may, const QString& uuid, bool& doi) {
  KetQuaGhi kq;
  if (uuid.isEmpty()) {
    kq.ma = QStringLiteral("SAI");
    kq.lyDo = QStringLiteral("missing table session uuid");
    return kq;
  }
  donBiaMo();
  // Closing a session twice is answered OK without a change, so a retry without a write id does no
  // harm.
  if (doc_json::truong(biaMo_, s(khoaBiaMo(uuid, soBan)))) {
    kq.ma = QStringLiteral("OK");
    return kq;
  }
  BanQuan* cu = tim(soBan);
  if (cu && cu->uuidPhien() != uuid) {
    kq.ma = QStringLiteral("SAI");
    kq.ban = *cu;
    kq.lyDo = ngon_ngu::dien(QStringLiteral("Table {0} on the store server is a DIFFERENT session, not closed"), {soBan});
    return kq;
  }
  if (auto r = biChan(soBan, may)) return *r;
  // The leftover and a copy of the record are taken before boBan, which deletes the record cu
  // points to. A table the store does not know is closed as well: its tombstone then refuses a
  // late write of that session.
  const Json du = cu && daTinh ? phanDu(*daTinh, cu->trangThai) : Json::array();
  const std::optional<BanQuan> truoc = cu ? std::optional<BanQuan>(*cu) : std::nullopt;
  // The tombstone counts what was billed; without a bill, all that was on the table.
  const Json sl = daTinh ? kho_ban::soLuongTheoUid(*daTinh) : truoc ? kho_ban::soLuongTheoUid(truoc->trangThai) : Json::object();
  boBan(soBan, sl, lyDo, may, uuid, std::nullopt, maHoaDon);
  doi = true;
  kq.ma = QStringLiteral("OK");
  if (du.empty()) return kq;

  // The leftover order needs its own uuid, as the old one now has a tombstone on this table. Only
  // the part before the first "~" is reused, so "ab~1" leads to "ab~" plus new digits and the id
  // does not grow with each closing.
  const QString goc = uuid.section(QLatin1Char('~'), 0, 0);
  Json moi = Json::object();
  moi["uuid"] = s(goc + QLatin1Char('~') + kho_ban::ngauNhien());
  moi["openedAt"] = bayGio();
  for (const char* k : {"customer", "guests", "nv"})
    if (const Json* v = doc_json::truong(truoc->trangThai, k); v && !v->is_null()) moi[k] = *v;
  moi["lines"] = du;
  qint64 tong = 0;
  for (const Json& line : du) tong += tron_ban::soLuong(line, "qty");
  // The claims start empty because the leftover lines have new uids. A leftover exists only if the
  // table was open, so truoc is set here.
  datBan(soBan, std::move(moi), truoc->suaBoi, Json::object());
  kq.ban = *tim(soBan);
  kq.xungDot << ngon_ngu::dien(QStringLiteral("{0} item(s) were added to Table {1} on another device after it was {2} and were NOT on that bill — they were kept as a NEW order on Table {3}"),
                                {tong, soBan, lyDo, soBan});
  return kq;
}

QCoro::Task<KetQuaGhi> KhoBan::dong(qint64 soBan, std::optional<Json> daTinh, QString lyDo,
                                    std::optional<QString> maHoaDon, QString may, QString uuidPhien,
                                    std::optional<QString> maGhi) {
  const QByteArray dauYc = dauYeuCau({"dong", QByteArray::number(soBan), daTinh ? jsonBytes(*daTinh) : "-",
                                      lyDo.toUtf8(), maHoaDon ? maHoaDon->toUtf8() : "-", uuidPhien.toUtf8()});
  const std::function<KetQuaGhi(bool&)> lam = [&](bool& doi) {
    return dongNgay(soBan, daTinh, lyDo, maHoaDon, may, uuidPhien, doi);
  };
  auto job = ghiMotLan(may, maGhi, dauYc, lam);
  co_return co_await job;
}

// Moves an open session to a free table under the same uuid. Moving a table onto itself is refused
// by the same test, as tim(den) then finds the table itself.
KetQuaGhi KhoBan::chuyenNgay(qint64 soBan, qint64 den, const QString& may, const QString& uuid, bool& doi) {
  KetQuaGhi kq;
  BanQuan* cu = tim(soBan);
  if (cu && !uuid.isEmpty() && cu->uuidPhien() == uuid) {
    if (BanQuan* dich = tim(den)) {
      kq.ma = QStringLiteral("SAI");
      kq.ban = *dich;
      kq.lyDo = ngon_ngu::dien(QStringLiteral("Table {0} already has guests"), {den});
      return kq;
    }
    if (auto r = biChan(soBan, may)) return *r;
    // The target is not open, yet it can still carry a lock, since khoa does not ask for an open
    // table.
    if (auto r = biChan(den, may)) return *r;
    // Copied before datSang, whose boBan step deletes the record behind cu.
    Json copy = tron_ban::saoSau(cu->trangThai);
    copy.erase("daInBill");
    return datSang(soBan, den, std::move(copy), cu->luotBep, ngon_ngu::dien(QStringLiteral("moved to Table {0}"), {den}),
                   may, uuid, doi);
  }
  return khongMo(soBan, uuid);
}

QCoro::Task<KetQuaGhi> KhoBan::chuyen(qint64 soBan, qint64 den, QString may, QString uuidPhien,
                                      std::optional<QString> maGhi) {
  const QByteArray dauYc = dauYeuCau({"chuyen", QByteArray::number(soBan), QByteArray::number(den), uuidPhien.toUtf8()});
  const std::function<KetQuaGhi(bool&)> lam = [&](bool& doi) {
    return chuyenNgay(soBan, den, may, uuidPhien, doi);
  };
  auto job = ghiMotLan(may, maGhi, dauYc, lam);
  co_return co_await job;
}

// Puts the source's lines after the target's and closes the source with a tombstone that names the
// target. The target's session lives on: its state is the starting point, and only lines, openedAt
// and daInBill change.
KetQuaGhi KhoBan::gopNgay(qint64 soBan, qint64 vao, const QString& may, const QString& uuid, bool& doi) {
  KetQuaGhi kq;
  BanQuan* cu = tim(soBan);
  if (cu && !uuid.isEmpty() && cu->uuidPhien() == uuid) {
    if (vao == soBan) {
      kq.ma = QStringLiteral("SAI");
      kq.lyDo = ngon_ngu::dien(QStringLiteral("Table {0} cannot be merged into itself"), {soBan});
      return kq;
    }
    BanQuan* dich = tim(vao);
    // The uuid belongs to the source session, so no tombstone is looked up for the target.
    if (!dich) return khongMoTren(vao);
    if (auto r = biChan(soBan, may)) return *r;
    if (auto r = biChan(vao, may)) return *r;

    Json merged = tron_ban::saoSau(dich->trangThai);
    Json lines = Json::array();
    QSet<QString> uids;
    for (const Json* line : tron_ban::dong(dich->trangThai)) {
      lines.push_back(*line);
      uids.insert(tron_ban::uidCua(*line));
    }
    Json claims = dich->luotBep.is_object() ? dich->luotBep : Json::object();
    for (const Json* line : tron_ban::dong(cu->trangThai)) {
      Json copy = *line;
      const QString uid = tron_ban::uidCua(*line);
      QString moi = uid;
      // Every source line is kept: one whose uid the target already has gets a new one.
      if (uids.contains(uid)) {
        moi = uid + QLatin1Char('+') + kho_ban::ngauNhien();
        copy["uid"] = s(moi);
      }
      uids.insert(moi);
      // A claim follows its line under the new uid; left behind, it would let the kitchen units
      // already claimed be claimed a second time.
      if (const Json* c = doc_json::truong(cu->luotBep, s(uid))) claims[s(moi)] = *c;
      lines.push_back(std::move(copy));
    }
    merged["lines"] = std::move(lines);
    const Json* a = doc_json::truong(dich->trangThai, "openedAt");
    const Json* b = doc_json::truong(cu->trangThai, "openedAt");
    // The earlier opening time wins: target 1000 and source 900 give 900. A source time that is
    // not a number is ignored, and a target without a number takes the source's.
    if (b && b->is_number() && (!a || !a->is_number() || tron_ban::soLuong(b) < tron_ban::soLuong(a)))
      merged["openedAt"] = *b;
    merged.erase("daInBill");
    return datSang(soBan, vao, std::move(merged), std::move(claims),
                   ngon_ngu::dien(QStringLiteral("merged into Table {0}"), {vao}), may, uuid, doi);
  }
  // Reached also when the table is open under another session: the caller then learns how its own
  // session ended, or that it is not open.
  return khongMo(soBan, uuid);
}

QCoro::Task<KetQuaGhi> KhoBan::gop(qint64 soBan, qint64 vao, QString may, QString uuidPhien,
                                   std::optional<QString> maGhi) {
  const QByteArray dauYc = dauYeuCau({"gop", QByteArray::number(soBan), QByteArray::number(vao), uuidPhien.toUtf8()});
  const std::function<KetQuaGhi(bool&)> lam = [&](bool& doi) {
    return gopNgay(soBan, vao, may, uuidPhien, doi);
  };
  auto job = ghiMotLan(may, maGhi, dauYc, lam);
  co_return co_await job;
}
