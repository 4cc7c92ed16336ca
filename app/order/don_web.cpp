/*
 * Turns the JSON of remote orders into typed values, order lines and timing decisions. A poll
 * reply goes through docTraLoi, whose records phanLoai sorts by kind, and dongTuMon makes cart
 * lines from an order's items. DonDangNhan carries a take to JSON and back, and its dong runs
 * dongTuMon again with the stored line ids, so both must walk the items in the same order. The
 * functions keep no state between calls: the time, the waits and the last pull's results come in
 * as arguments.
 */
#include "order/don_web.h"

#include <algorithm>
#include <cmath>

#include <QRegularExpression>
#include <QUuid>

#include "base/gioi_han.h"
#include "base/money.h"

namespace don_web {

std::optional<qint64> soNguyen(const Json& o, std::string_view key) { return doc_json::soNguyenHoacChu(o, key); }

double soThuc(const Json& o, std::string_view key) { return doc_json::soThucHoacChu(o, key).value_or(0.0); }

QString chu(const Json& o, std::string_view key) { return doc_json::vanBan(o, key).value_or(QString()); }

std::optional<QString> loai(const Json& o) {
  const std::optional<QString> t = doc_json::vanBan(o, "loai");
  if (!t || t->isEmpty()) return std::nullopt;
  return t;
}

bool tuNhanVien(const Json& o) { return doc_json::vanBan(o, "nguon") == QStringLiteral("staff"); }

qint64 soKhach(const Json& o) { return std::max<qint64>(1, soNguyen(o, "guests").value_or(1)); }

QString tenKhach(const Json& o) {
  // Trimmed twice because the cut can land just after a blank, which would leave one at the end.
  const QString t = chu(o, "guest_name").trimmed().left(kTenNguoiToiDa).trimmed();
  return t.isEmpty() ? QStringLiteral("Walk-in") : t;
}

QString tenNguoi(const Json& o, std::string_view key) { return chu(o, key).left(kTenNguoiToiDa); }

std::optional<QString> ngoaiSoDo(qint64 ban, qint64 soBan) {
  // Numbers from 9000 up are refused even when soBan is that large.
  if (ban >= 1 && ban <= soBan && ban < 9000) return std::nullopt;
  return QStringLiteral("table %1 is not on the floor plan").arg(ban);
}

namespace {

// The first 19 characters as "yyyy-MM-ddTHH:mm:ss" (a blank allowed for the "T"), local time.
std::optional<QDateTime> doc19(const QString& t) {
  if (t.size() < 19) return std::nullopt;
  // What follows the 19th character is dropped, not converted: "2026-12-17T10:05:00+07:00" reads
  // as 10:05:00 local time. The length check above also makes the access to s[10] valid.
  QString s = t.left(19);
  if (s[10] == QLatin1Char(' ')) s[10] = QLatin1Char('T');
  QDateTime d = QDateTime::fromString(s, QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
  if (!d.isValid()) return std::nullopt;
  return d;
}

}  // namespace

std::optional<QDateTime> docNgayGio(const Json& v) {
  const std::optional<QString> t = doc_json::chuoi(v);
  if (!t) return std::nullopt;
  const QString s = t->trimmed();
  if (std::optional<QDateTime> d = doc19(s)) return d;
  // Without seconds ("2026-12-17 10:05").
  QString m = s;
  // Only a text of exactly 16 characters has its blank replaced, so "2026-12-17 10:05" matches the
  // format below.
  if (m.size() == 16 && m[10] == QLatin1Char(' ')) m[10] = QLatin1Char('T');
  const QDateTime d = QDateTime::fromString(m, QStringLiteral("yyyy-MM-ddTHH:mm"));
  if (d.isValid()) return d;
  return std::nullopt;
}

std::optional<QDateTime> docGioMayChu(const Json& v) {
  const std::optional<QString> t = doc_json::vanBan(v);
  if (!t) return std::nullopt;
  return doc19(*t);
}

std::optional<QString> duongTinHieu(const Json& v) {
  const std::optional<QString> t = doc_json::chuoi(v);
  if (!t) return std::nullopt;
  const QString p = t->trimmed();
  if (p.isEmpty() || p.startsWith(QLatin1String("//")) || p.startsWith(QLatin1String("\\\\"))) return std::nullopt;
  // A scheme: letters, digits, "+", "-" or "." before the first ":" that comes before any "/".
  const qsizetype colon = p.indexOf(QLatin1Char(':'));
  const qsizetype slash = p.indexOf(QLatin1Char('/'));
  if (colon >= 0 && (slash < 0 || colon < slash)) return std::nullopt;
  // Only the part before the query and fragment is searched for parent segments, in plain or
  // percent-encoded form; a ".." inside a query does not refuse the path. The value returned still
  // has its query.
  const QString path = p.section(QLatin1Char('?'), 0, 0).section(QLatin1Char('#'), 0, 0);
  for (const QString& seg : path.split(QRegularExpression(QStringLiteral("[/\\\\]"))))
    if (seg == QLatin1String("..") || seg.compare(QLatin1String("%2e%2e"), Qt::CaseInsensitive) == 0 ||
        seg.compare(QLatin1String(".%2e"), Qt::CaseInsensitive) == 0 ||
        seg.compare(QLatin1String("%2e."), Qt::CaseInsensitive) == 0)
      return std::nullopt;
  return p;
}

TraLoi docTraLoi(const Json& reply) {
  TraLoi r;
  const Json& data = doc_json::giaTri(reply, "data");
  if (!data.is_array()) throw LoiDinhDang("web orders: \"data\" is not a list");
  for (const Json& o : data) r.data.append(o);
  // From here on a value that does not read leaves its field empty and the rest of the reply stays
  // usable; only "data" makes the whole reply fail.
  r.gioMayChu = docGioMayChu(doc_json::giaTri(reply, "server_time"));
  r.sig = duongTinHieu(doc_json::giaTri(reply, "sig"));
  r.sigM = duongTinHieu(doc_json::giaTri(reply, "sig_m"));
  r.sigMc = duongTinHieu(doc_json::giaTri(reply, "sig_mc"));
  return r;
}

// A record whose kind is none of those tested here goes into no list and is dropped. An empty
// "loai" counts as no kind, so such a record is handled as an order of items.
PhanPhoi phanLoai(const QList<Json>& data) {
  PhanPhoi p;
  for (const Json& o : data) {
    const std::optional<QString> k = loai(o);
    if (!k) {
      (tuNhanVien(o) ? p.nhanVien : p.qr).append(o);
    } else if (*k == QLatin1String("open") || *k == QLatin1String("book")) {
      p.moBan.append(o);
    } else if (*k == QLatin1String("bill") || *k == QLatin1String("call")) {
      p.baoBan.append(o);
    } else if (*k == QLatin1String("prebill")) {
      p.tamTinh.append(o);
    } else if (*k == QLatin1String("reprint")) {
      p.inLai.append(o);
    }
  }
  return p;
}

// Looks one way only: orders that left the list do not count as a change. The ids are compared as
// JSON values, so 5 and "5" are different here, whereas boDon compares their text.
bool coDonMoi(const QList<Json>& qr, const QList<Json>& cu) {
  for (const Json& o : qr) {
    const Json& id = doc_json::giaTri(o, "id");
    const bool co = std::any_of(cu.begin(), cu.end(), [&](const Json& c) { return doc_json::giaTri(c, "id") == id; });
    if (!co) return true;
  }
  return false;
}

QList<Json> boDon(const QList<Json>& ds, const QString& id) {
  QList<Json> out;
  for (const Json& o : ds)
    if (chu(o, "id") != id) out.append(o);
  return out;
}

QString LoiMon::moTa() const {
  switch (kieu) {
    case Kieu::soLuong: return QStringLiteral("item \"%1\" has no valid quantity").arg(ten);
    case Kieu::gia: return QStringLiteral("item \"%1\" has no valid price").arg(ten);
    default: return QStringLiteral("the items are not a list");
  }
}

// All or nothing: the first bad item clears the lines built so far and sets loi, so a caller never
// gets part of an order. With three items of which the second has quantity 0, the result is no
// lines and the second item's name.
KetQuaMon dongTuMon(const Json& don, const std::function<QString()>& uuid) {
  KetQuaMon k;
  const Json& items = doc_json::giaTri(don, "items");
  // Null items are an empty order, not an error: no lines and no loi, so callers must test loi to
  // tell this from a refusal.
  if (items.is_null()) return k;
  if (!items.is_array()) {
    k.loi = LoiMon{LoiMon::Kieu::danhSach, {}};
    return k;
  }
  for (const Json& it : items) {
    const QString name = chu(it, "name").left(kChuToiDa);
    const QString noi = QStringLiteral("remote order item \"%1\"").arg(name);
    const std::optional<qint64> qty = gioi_han::docNguyen(it, "qty", gioi_han::kSoLuong, noi);
    if (!qty || *qty < 1 || *qty > kSoLuongToiDa) {
      k.lines.clear();
      k.loi = LoiMon{LoiMon::Kieu::soLuong, name};
      return k;
    }
    // No price reads 0; a price that is no finite number from 0 to the keypad's bound ("x",
    // "12.345.678", "NaN", "1e400", -1) is refused and logged.
    const Json& gia = doc_json::giaTri(it, "unit_price");
    const std::optional<double> price = gioi_han::doc(gia, gioi_han::kGia, noi, u"unit_price");
    // price is empty both for a missing and for a refused value; the null test separates them, and
    // only the missing one goes on to become 0 below.
    if (!price && !gia.is_null()) {
      k.lines.clear();
      k.loi = LoiMon{LoiMon::Kieu::gia, name};
      return k;
    }
    const QString pid = doc_json::vanBan(it, "product_id") ? chu(it, "product_id") : chu(it, "variation_id");
    CartLine::Them them;
    them.note = chu(it, "note").trimmed().left(kChuToiDa);
    // Called once per accepted item, in item order. DonDangNhan::dong relies on this to give each
    // line the id stored for it.
    them.uid = uuid ? uuid() : QUuid::createUuid().toString(QUuid::WithoutBraces);
    k.lines.append(CartLine(pid, chu(it, "variation_id"), name, *qty, price.value_or(0.0), them));
  }
  return k;
}

// Any code not listed here ends nhanCoThuLai after the attempt that produced it.
bool thuLaiDuoc(const QString& ma) {
  return ma == QLatin1String("OFFLINE") || ma == QLatin1String("TIMEOUT") || ma == QLatin1String("SERVER_ERROR") ||
         ma == QLatin1String("BAD_RESPONSE");
}

// The keys must stay in step with tuJson, which refuses an entry lacking "id", "ban", "ma",
// "req_id" or "uids".
Json DonDangNhan::sangJson() const {
  Json u = Json::array();
  for (const QString& x : uids) u.push_back(x.toStdString());
  return Json{{"id", id},     {"ban", ban}, {"ma", ma.toStdString()}, {"req_id", reqId.toStdString()},
              {"nguon", qr ? "qr" : "staff"}, {"don", don}, {"uids", std::move(u)}};
}

std::optional<DonDangNhan> DonDangNhan::tuJson(const Json& v) {
  if (!v.is_object()) return std::nullopt;
  DonDangNhan d;
  const std::optional<qint64> id = doc_json::soNguyen(v, "id");
  const std::optional<qint64> ban = doc_json::soNguyen(v, "ban");
  const std::optional<QString> ma = doc_json::chuoi(v, "ma");
  const std::optional<QString> req = doc_json::chuoi(v, "req_id");
  const Json& u = doc_json::giaTri(v, "uids");
  // The request id must not be empty, since a repeated take is recognised by it. "don" is not
  // checked here; a record that no longer gives lines shows up as an empty list from dong.
  if (!id || !ban || !ma || !req || req->isEmpty() || !u.is_array()) return std::nullopt;
  d.id = *id;
  d.ban = *ban;
  d.ma = *ma;
  d.reqId = *req;
  // Any source other than "qr", or none, reads as a staff order.
  d.qr = doc_json::chuoi(v, "nguon") == QStringLiteral("qr");
  d.don = doc_json::giaTri(v, "don");
  for (const Json& x : u)
    if (const std::optional<QString> t = doc_json::chuoi(x)) d.uids << *t;
  return d;
}

QList<CartLine> DonDangNhan::dong() const {
  qsizetype i = 0;
  const QStringList ids = uids;
  // Stored ids are handed out in order, and items beyond them get fresh ones: with two uids and
  // three items, only the third line's id is random and so differs from one call to the next.
  KetQuaMon k = dongTuMon(don, [&]() { return i < ids.size() ? ids[i++] : QUuid::createUuid().toString(QUuid::WithoutBraces); });
  return k.loi ? QList<CartLine>() : k.lines;
}

// When two entries share an id, the first one is kept and later ones are dropped.
QList<DonDangNhan> docDangNhan(const Json& ds) {
  QList<DonDangNhan> out;
  if (!ds.is_array()) return out;
  for (const Json& v : ds)
    if (std::optional<DonDangNhan> d = DonDangNhan::tuJson(v))
      if (std::none_of(out.cbegin(), out.cend(), [&](const DonDangNhan& o) { return o.id == d->id; })) out << std::move(*d);
  return out;
}

Json goiDangNhan(const QList<DonDangNhan>& ds) {
  QList<const DonDangNhan*> theoId;
  // Sorting pointers avoids copying the records with their JSON; they point into ds, which must
  // stay unchanged until the array is built.
  for (const DonDangNhan& d : ds) theoId << &d;
  std::sort(theoId.begin(), theoId.end(), [](const DonDangNhan* a, const DonDangNhan* b) { return a->id < b->id; });
  Json a = Json::array();
  for (const DonDangNhan* d : theoId) a.push_back(d->sangJson());
  return a;
}

// The callbacks are taken by value so that they live in the coroutine's frame across its
// suspensions. Objects they capture by reference must outlive the task.
QCoro::Task<> nhanCoThuLai(std::function<QCoro::Task<>()> goi, std::function<QCoro::Task<>(int ms)> cho,
                           std::function<QString(std::exception_ptr)> ma, std::function<bool()> conMo) {
  static constexpr int kCho[3] = {1000, 2000, 4000};
  std::exception_ptr cuoi;
  for (int lan = 0; lan < 4; ++lan) {
    if (lan > 0) {
      // The wait happens here, at the top of the next round, because co_await is not allowed
      // inside a catch handler. After the fourth failure the loop ends without asking for the code
      // or waiting.
      if (!thuLaiDuoc(ma(cuoi))) break;
      auto wait = cho(kCho[lan - 1]);
      co_await wait;
      // Asked after the wait, so a change during the pause still prevents the next attempt; the
      // first attempt is made without asking.
      if (conMo && !conMo()) break;
    }
    try {
      auto job = goi();
      co_await job;
      co_return;
    } catch (...) {
      cuoi = std::current_exception();
    }
  }
  // cuoi is always set here: the first round cannot break before calling goi, and a success has
  // already returned.
  std::rethrow_exception(cuoi);
}

bool canXacNhan(bool reached, bool coMang, const std::optional<QDateTime>& lucCuoi, const QDateTime& now) {
  // When both agree there is nothing to confirm, however long ago the last re-check was.
  if (reached == coMang) return false;
  return !lucCuoi || lucCuoi->msecsTo(now) >= 15'000;
}

std::optional<QString> gopTinHieu(const std::optional<QString>& m, bool coMc, const std::optional<QString>& mc) {
  if (!m) return std::nullopt;
  if (coMc && !mc) return std::nullopt;
  // The separator stays even without a second path: "5" and "7" give "5|7", "5" alone gives "5|".
  return *m + QLatin1Char('|') + (coMc ? *mc : QString());
}

bool nenKeo(bool coSigM, const std::optional<QString>& gop, const std::optional<QString>& daKeo,
            const std::optional<QDateTime>& lucKeo, const QDateTime& now) {
  if (!coSigM) return true;
  const bool denHan = !lucKeo || lucKeo->msecsTo(now) >= 300'000;
  if (denHan) return true;
  // An unknown combined value does not pull by itself, so failed signal reads leave only the 300 s
  // rule. A known value with no earlier one to compare counts as changed.
  return gop && gop != daKeo;
}

// With mixed sources one wins: qr before staff, and pos only when neither is present.
NguonBan nguonBan(const QSet<QString>& nguon) {
  if (nguon.contains(QStringLiteral("qr"))) return NguonBan::qr;
  if (nguon.contains(QStringLiteral("staff"))) return NguonBan::staff;
  return NguonBan::pos;
}

QStringList theNguon(const QSet<QString>& nguon) {
  // The sources are kept as a set: the tags follow the order the table JSON writes them in.
  QStringList ds(nguon.begin(), nguon.end());
  ds.sort();
  return ds;
}

QList<qint64> banMoTheoThuTu(const CacBan& cac) {
  // Each opened time is read once (a local time's conversion is not free); ties by number.
  struct Khoa {
    bool coGio;
    qint64 ms;
    qint64 so;
  };
  std::vector<Khoa> ds;
  ds.reserve(size_t(cac.ban.size()));
  for (auto it = cac.ban.cbegin(); it != cac.ban.cend(); ++it) {
    const DonBan& d = it.value();
    // A table with an opened time is listed even without lines, and one with lines even without a
    // time.
    if (!d.openedAt && d.lines.isEmpty()) continue;
    // The 0 is only a filler: coGio is compared first, so it never ranks against a real time, and
    // tables without one tie on it and fall to their number.
    ds.push_back({bool(d.openedAt), d.openedAt ? d.openedAt->toMSecsSinceEpoch() : 0, it.key()});
  }
  std::sort(ds.begin(), ds.end(), [](const Khoa& a, const Khoa& b) {
    if (a.coGio != b.coGio) return a.coGio;
    if (a.ms != b.ms) return a.ms < b.ms;
    return a.so < b.so;
  });
  QList<qint64> out;
  out.reserve(qsizetype(ds.size()));
  for (const Khoa& k : ds) out.append(k.so);
  return out;
}

QDateTime bayGioMayChu(const std::optional<QDateTime>& gioMayChu, const std::optional<QDateTime>& gioMayLucKeo,
                       const QDateTime& now) {
  if (!gioMayChu || !gioMayLucKeo) return now;
  // Only elapsed local time is added, so a constant offset between the clocks cancels out: server
  // 10:05:00 taken at local 10:02:00 gives 10:05:30 at local 10:02:30.
  return gioMayChu->addMSecs(gioMayLucKeo->msecsTo(now));
}

qint64 phutCho(const std::optional<QDateTime>& guiLuc, const QDateTime& now) {
  if (!guiLuc) return 0;
  // Part minutes are dropped: 179 s gives 2, and 180 s gives 3, where tre begins to hold. A sent
  // time ahead of now gives 0.
  return std::max<qint64>(0, guiLuc->secsTo(now) / 60);
}

double tongDong(const QList<CartLine>& lines) {
  double t = 0;
  for (const CartLine& l : lines) t += l.thanhTien() - l.reduction();
  return t;
}

int cotLuoi(double rong) {
  // A width of 600 gives 576 / 144 = 4 columns, 601 gives 5. The clamp below keeps at least one
  // column for a tiny or zero width, which cuonLuoi needs for its division.
  const double c = std::ceil((rong - 24.0) / 144.0);
  return int(std::clamp(c, 1.0, 999.0));
}

double cuonLuoi(int p, double rong, double caoKhung, double toiDa) {
  const int hang = p / cotLuoi(rong);
  // p counts from 0. With p = 13, width 600 and frame height 400: 4 columns, row 3, 288 + 2 - 156
  // = 134.
  const double o = hang * 96.0 + 2.0 - (caoKhung - 88.0) / 2.0;
  // The inner max keeps the upper bound from falling below 0, as std::clamp is undefined when its
  // bounds are reversed.
  return std::clamp(o, 0.0, std::max(0.0, toiDa));
}

double cuonKhu(const QStringList& truoc, double toiDa) {
  double o = 0;
  // Widths are estimated from the character count, not measured: names of 5 and 10 characters add
  // 97 and 140, and the scroll becomes 237 - 40 = 197 if toiDa allows it. With no tab before the
  // selected one, -40 is clamped to 0.
  for (const QString& t : truoc) o += t.size() * 8.6 + 48.0 + 6.0;
  return std::clamp(o - 40.0, 0.0, std::max(0.0, toiDa));
}

}  // namespace don_web
