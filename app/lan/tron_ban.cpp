/*
 * Merges two devices' copies of one table, with the state they both started from when it is known.
 * The inputs are cleaned first, so a null member and an absent one look the same from then on.
 * Top-level fields are settled first; then the order lines are indexed by uid, paired, and merged
 * one pair at a time. Messages about conflicts gather in one list passed by reference through the
 * steps. The indexes hold pointers into the cleaned copies, which therefore have to stay alive
 * until the merged lines are built.
 */
#include "lan/tron_ban.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QHash>

namespace tron_ban {

namespace {

// A double holds whole numbers exactly up to this size. The limit also keeps sums and differences
// of a few clamped quantities far from qint64 overflow.
constexpr qint64 kSoLonNhat = qint64(1) << 53;

// One static null, so that cua can return a reference that stays valid even when the member is
// absent.
const Json& khong() {
  static const Json none;
  return none;
}

// The member's value, or null when absent.
const Json& cua(const Json* o, std::string_view key) {
  if (!o) return khong();
  const Json* v = doc_json::truong(*o, key);
  return v ? *v : khong();
}

bool co(const Json* o, std::string_view key) { return o && doc_json::truong(*o, key) != nullptr; }

// The plain text of a value in a message: texts as they are, numbers in decimal, null as null.
QString chu(const Json& v) { return doc_json::vanBan(v).value_or(QStringLiteral("null")); }

bool laKhoaRieng(const std::string& key) {
  return key == "chuaDay" || key == "chuaLenQuan" || key == "phienBanGoc";
}

// Appends only the keys not yet listed, so the order of the calls sets the key order of the merged
// object: theirs, then mine, then the base.
void themKhoa(std::vector<std::string>& keys, const Json* o) {
  if (!o || !o->is_object()) return;
  for (auto it = o->begin(); it != o->end(); ++it)
    if (std::find(keys.begin(), keys.end(), it.key()) == keys.end()) keys.push_back(it.key());
}

// Merge of one field: the side that changed it wins; when both did, the other side.
Json tronDon(const Json& b, const Json& t, const Json& m, const QString& nhan, QStringList& xungDot) {
  // Null stands for an absent field, so a removal counts as a change and wins like one: base 5,
  // theirs 5, mine null gives null, which the callers leave out. Both sides changing to the same
  // value yields that value without a message.
  if (bangNhau(m, b)) return t;
  if (bangNhau(t, b)) return m;
  if (!bangNhau(t, m))
    xungDot << nhan + QStringLiteral(": changed to \"") + chu(t) + QStringLiteral("\" on another device, so \"") +
                   chu(m) + QStringLiteral("\" was NOT applied");
  return t;
}

// Lines by identity text, in first-seen order; a later line of the same uid replaces the earlier.
struct ChiMuc {
  std::vector<QString> thuTu;
  // Borrowed pointers into the indexed state, which must outlive the index.
  QHash<QString, const Json*> theoUid;
  const Json* tim(const QString& uid) const { return theoUid.value(uid, nullptr); }
};

ChiMuc chiMuc(const Json* state) {
  ChiMuc c;
  if (!state) return c;
  for (const Json* line : dong(*state)) {
    const QString uid = uidCua(*line);
    // Tested before the insertion below; a repeated uid would otherwise enter the order twice and
    // its line would be merged twice.
    if (!c.theoUid.contains(uid)) c.thuTu.push_back(uid);
    c.theoUid[uid] = line;
  }
  return c;
}

QString tenDong(const Json& line) {
  const Json& name = cua(&line, "name");
  return name.is_null() ? uidCua(line) : chu(name);
}

bool laKhoaSoLuong(const std::string& key) {
  return key == "qty" || key == "sentQty" || key == "kitchenSent" || key == "billQty";
}

// A line held by both sides; none when its merged quantity comes to 0 or less.
std::optional<Json> tronDong(const Json& l, const Json& m, const Json* o, QStringList& xungDot) {
  const QString ten = tenDong(l);
  const qint64 t = soLuong(l, "qty"), u = soLuong(m, "qty");
  qint64 sl = 0;
  if (o) {
    // Adds both changes to the base: from 2, theirs 3 and mine 4 give 3 + 4 - 2 = 5.
    sl = t + u - soLuong(*o, "qty");
  } else {
    sl = std::max(t, u);
    if (t != u)
      xungDot << ten + QStringLiteral(": quantities differ between devices (") + QString::number(t) +
                     QStringLiteral(" / ") + QString::number(u) + QStringLiteral("), kept ") + QString::number(sl);
  }
  // Two reductions can use a line up: from 2, both sides at 1 give 0. Leaving here, before the
  // fields are compared, also means no field conflicts are reported for a dropped line.
  if (sl <= 0) return std::nullopt;

  // The larger count is taken, not the sum, since both sides may have recorded the same portions
  // as sent.
  const qint64 bep = std::max(soDaGuiBep(l), soDaGuiBep(m));
  const qint64 bill = std::max(soLuong(l, "billQty"), soLuong(m, "billQty"));
  const bool coSent = co(&l, "sentQty") || co(&m, "sentQty");
  const bool coKitchen = co(&l, "kitchenSent") || co(&m, "kitchenSent");

  std::vector<std::string> keys;
  themKhoa(keys, &l);
  themKhoa(keys, &m);
  themKhoa(keys, o);
  // The computed keys must be visited even when neither side nor the base lists them, since the
  // loop below writes only listed keys.
  for (const char* k : {"qty", "sentQty", "kitchenSent", "billQty"})
    if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);

  Json out = Json::object();
  for (const std::string& k : keys) {
    if (laKhoaSoLuong(k)) {
      // These four come from the merged quantity, not from a field-by-field choice. With 3 sent
      // and a merged quantity of 5, "sentQty" is 3 and "kitchenSent" false; with a merged quantity
      // of 2 they become 2 and true.
      if (k == "qty") out[k] = sl;
      else if (k == "sentQty" && coSent) out[k] = std::min(bep, sl);
      else if (k == "kitchenSent" && coKitchen) out[k] = bep >= sl;
      else if (k == "billQty" && bill > 0) out[k] = std::min(bill, sl);
      continue;
    }
    Json v;
    if (o) {
      v = tronDon(cua(o, k), cua(&l, k), cua(&m, k), ten + QStringLiteral(" \u00B7 ") + QString::fromStdString(k),
                  xungDot);
    } else {
      // Without a base line there is no telling who changed the field, so theirs is kept without a
      // message and mine only fills gaps.
      v = co(&l, k) ? cua(&l, k) : cua(&m, k);
    }
    if (!v.is_null()) out[k] = std::move(v);
  }
  return out;
}

Json tronDongCaBan(const Json* base, const Json& theirs, const Json& mine, QStringList& xungDot) {
  const ChiMuc cb = chiMuc(base), ct = chiMuc(&theirs), cm = chiMuc(&mine);
  // Their lines keep their order, and lines only mine has follow. A uid found only in the base was
  // removed on both sides and is never visited.
  std::vector<QString> thuTu = ct.thuTu;
  for (const QString& uid : cm.thuTu)
    if (!ct.tim(uid)) thuTu.push_back(uid);

  Json lines = Json::array();
  for (const QString& uid : thuTu) {
    const Json* l = ct.tim(uid);
    const Json* m = cm.tim(uid);
    const Json* o = cb.tim(uid);
    if (l && m) {
      if (auto merged = tronDong(*l, *m, o, xungDot)) lines.push_back(std::move(*merged));
    } else if (l) {
      // Missing from the base means newly added there, so it stays. If it equals its base line,
      // mine's removal stands and the line is dropped; an edit made since then outweighs the
      // removal.
      if (!o) lines.push_back(*l);
      else if (!bangNhau(*o, *l)) {
        lines.push_back(*l);
        xungDot << tenDong(*l) + QStringLiteral(": just edited on another device, so it was NOT removed");
      }
    } else if (m) {
      // The mirror case: my new or edited line stays, while an untouched one follows their
      // removal.
      if (!o) lines.push_back(*m);
      else if (!bangNhau(*o, *m)) {
        lines.push_back(*m);
        xungDot << tenDong(*m) + QStringLiteral(": removed on another device but just edited here, so it was KEPT");
      }
    }
  }
  return lines;
}

}  // namespace

Json lamSach(const Json& state) {
  if (!state.is_object()) return state;
  Json out = Json::object();
  for (auto it = state.begin(); it != state.end(); ++it) {
    if (it->is_null() || laKhoaRieng(it.key())) continue;
    if (it.key() == "lines" && it->is_array()) {
      Json lines = Json::array();
      for (const Json& line : *it) {
        // Elements that are not objects pass through unchanged here; dong skips them later.
        if (!line.is_object()) {
          lines.push_back(line);
          continue;
        }
        Json clean = Json::object();
        for (auto f = line.begin(); f != line.end(); ++f)
          if (!f->is_null()) clean[f.key()] = *f;
        lines.push_back(std::move(clean));
      }
      out[it.key()] = std::move(lines);
      continue;
    }
    out[it.key()] = *it;
  }
  return out;
}

Json saoSau(const Json& value) { return value; }

bool bangNhau(const Json& a, const Json& b) {
  if (a.is_number() && b.is_number()) {
    // One floating-point side is enough to compare both as doubles, which makes 2 equal 2.0.
    if (a.is_number_float() || b.is_number_float()) return a.get<double>() == b.get<double>();
    if (a.is_number_unsigned() && b.is_number_unsigned())
      return a.get<Json::number_unsigned_t>() == b.get<Json::number_unsigned_t>();
    if (a.is_number_unsigned() != b.is_number_unsigned()) {
      const Json& s = a.is_number_unsigned() ? b : a;
      const Json& u = a.is_number_unsigned() ? a : b;
      const auto sv = s.get<Json::number_integer_t>();
      // The sign is tested before the cast, because -1 would turn into the largest unsigned value.
      return sv >= 0 && Json::number_unsigned_t(sv) == u.get<Json::number_unsigned_t>();
    }
    return a.get<Json::number_integer_t>() == b.get<Json::number_integer_t>();
  }
  if (a.is_object() && b.is_object()) {
    // With equal sizes, finding all of a's keys in b proves that b has no extra ones.
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      const auto f = b.find(it.key());
      if (f == b.end() || !bangNhau(*it, *f)) return false;
    }
    return true;
  }
  if (a.is_array() && b.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!bangNhau(a[i], b[i])) return false;
    return true;
  }
  if (a.type() != b.type()) return false;
  return a == b;
}

qint64 soLuong(const Json* value) {
  if (!value) return 0;
  const std::optional<double> x = doc_json::soThuc(*value);
  if (!x) return 0;
  // Whole numbers are clamped directly, without a detour through double. Others are truncated, so
  // 2.7 gives 2 and -2.7 gives -2, and clamped before the cast so that it stays in range.
  if (const auto n = doc_json::soNguyen(*value)) return std::clamp(*n, -kSoLonNhat, kSoLonNhat);
  return qint64(std::clamp(std::trunc(*x), -double(kSoLonNhat), double(kSoLonNhat)));
}

qint64 soLuong(const Json& object, std::string_view key) { return soLuong(doc_json::truong(object, key)); }

qint64 soDaGuiBep(const Json& line) {
  if (const Json* sent = doc_json::truong(line, "sentQty")) return soLuong(sent);
  if (doc_json::bat(line, "kitchenSent") == true) return soLuong(line, "qty");
  return 0;
}

QString uidCua(const Json& line) {
  const Json* uid = doc_json::truong(line, "uid");
  if (!uid || uid->is_null()) return QString();
  if (const auto n = doc_json::soNguyen(*uid)) return QString::number(*n);
  // A whole-valued double such as 12.0 gets the same text as 12, "12". The bound keeps the cast
  // within qint64.
  if (const auto x = doc_json::soThuc(*uid); x && std::trunc(*x) == *x && std::fabs(*x) < 9.2e18)
    return QString::number(qint64(*x));
  return doc_json::vanBan(*uid).value_or(QString());
}

// The pointers refer to elements of the given state and hold only while it lives and its list is
// not altered.
std::vector<const Json*> dong(const Json& state) {
  std::vector<const Json*> out;
  const Json* lines = doc_json::truong(state, "lines");
  if (!lines || !lines->is_array()) return out;
  for (const Json& line : *lines)
    if (line.is_object()) out.push_back(&line);
  return out;
}

KetQuaTron tronBan(const std::optional<Json>& base, const Json& theirs, const Json& mine) {
  const std::optional<Json> b = base ? std::optional<Json>(lamSach(*base)) : std::nullopt;
  // A side that is not an object counts as an empty state. With a known base, that reads as having
  // removed everything.
  const Json t = theirs.is_object() ? lamSach(theirs) : Json::object();
  const Json m = mine.is_object() ? lamSach(mine) : Json::object();
  // A base that is not an object is treated like an unknown one.
  const Json* bp = b && b->is_object() ? &*b : nullptr;

  KetQuaTron kq;
  kq.trangThai = Json::object();
  std::vector<std::string> keys;
  themKhoa(keys, &t);
  themKhoa(keys, &m);
  themKhoa(keys, bp);
  for (const std::string& k : keys) {
    if (k == "lines") {
      // Reserves the position only; the merged lines replace this empty list after the loop, so
      // their messages follow those of the top-level fields.
      kq.trangThai["lines"] = Json::array();
      continue;
    }
    Json v;
    if (bp) {
      v = tronDon(cua(bp, k), cua(&t, k), cua(&m, k), QString::fromStdString(k), kq.xungDot);
    } else {
      v = co(&t, k) ? cua(&t, k) : cua(&m, k);
      if (co(&t, k) && co(&m, k) && !bangNhau(cua(&t, k), cua(&m, k)))
        kq.xungDot << QString::fromStdString(k) + QStringLiteral(": the two devices differ (\"") + chu(cua(&t, k)) +
                          QStringLiteral("\" / \"") + chu(cua(&m, k)) + QStringLiteral("\"), kept \"") +
                          chu(cua(&t, k)) + QStringLiteral("\"");
    }
    if (!v.is_null()) kq.trangThai[k] = std::move(v);
  }
  // "lines" keeps the place it had among the keys, or comes last.
  kq.trangThai["lines"] = tronDongCaBan(bp, t, m, kq.xungDot);
  return kq;
}

}  // namespace tron_ban
