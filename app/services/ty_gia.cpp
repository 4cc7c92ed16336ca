/*
 * Holds one process-wide set of base currency, rates and currency decimals, and converts and
 * formats amounts from it. napTyGia first restores the stored set through giaiMa, then offers the
 * back end's reply to tuApi; an accepted reply is stamped with the time and written back through
 * maHoa. Both readers build their tables in local variables and assign them near the end, so a
 * refused input leaves the rates in use alone. The conversion and formatting methods read the
 * shared state at each call, so their results follow the latest accepted rates.
 */
#include "services/ty_gia.h"

#include <cmath>
#include <limits>

#include "api/pos_api.h"
#include "base/chay_nen.h"
#include "base/gioi_han.h"
#include "base/money.h"
#include "base/nhat_ky_app.h"
#include "db/app_db.h"

namespace {
using doc_json::truong;

// A field as text: a string as it is, a number in its JSON form; empty when absent or null.
QString vanBan(const Json& o, std::string_view key) { return doc_json::vanBan(o, key).value_or(QString()); }

// A count of decimals given as a number or as text, 0 to 4; anything else is refused and logged.
std::optional<int> docSoLe(const Json& v, QStringView noi, const QString& truong) {
  // The parameter truong hides the doc_json function of the same name here; it is only the field's
  // label for the log.
  const auto n = gioi_han::docNguyen(v, gioi_han::kSoLe, noi, truong);
  if (!n) return std::nullopt;
  return int(*n);
}

// The decimals of a code under a decimals table (the built-in rule for a code it lacks).
int soLeTheo(const QMap<QString, int>& bang, const QString& code) {
  // A code in the table wins over the built-in rule. Without a row, VND gives 0 and EUR gives 2.
  const auto it = bang.constFind(code);
  if (it != bang.constEnd()) return *it;
  static const QStringList khongLe = {"KHR", "VND", "LAK", "KRW", "JPY", "IDR"};
  return khongLe.contains(code) ? 0 : 2;
}

// The rate of code against base, unless converting the store's largest amount or one smallest
// unit either way leaves the bound: then the warning names it.
bool tyGiaDung(const QString& base, const QString& code, double rate, const QMap<QString, int>& soLe, QStringView noi) {
  if (gioi_han::tyGiaHopLe(rate, soLeTheo(soLe, base), soLeTheo(soLe, code))) return true;
  if (std::isnan(rate)) return false;  // refused by the reader, which named it
  NhatKy::w(QStringLiteral("numbers"), noi.toString() + QStringLiteral(": rate of ") + code + QStringLiteral(" against ") +
                                           base + QLatin1Char(' ') + QString::number(rate, 'g', 17) +
                                           QStringLiteral(" refused: converting the largest amount or the smallest unit "
                                                          "with it leaves the bound"));
  return false;
}

// A rate to 15 significant digits: what the back end gave, without the noise of an inverse
// (1 / 0.00025 is 4000). Whatever the size of the rate (1 / 25400 keeps its digits, where 8
// decimals kept 4 of them).
double tronTyGia(double x) { return QString::number(x, 'g', 15).toDouble(); }

// The USD-to-KHR range test of an incoming rate.
bool ngoaiKhoang(const QString& base, const QString& code, double rate) {
  // Both ends are accepted: 1000 and 10000 pass, 999.9 does not. NaN passes too, since each
  // comparison with it is false; tyGiaDung is what stops it.
  return base == QLatin1String("USD") && code == QLatin1String("KHR") && (rate < 1000.0 || rate > 10000.0);
}

// A linear search, exact in letter case; the first row of a code wins. The table is a list because
// its order matters to tienQuan.
std::optional<double> tim(const TyGia::Bang& b, const QString& code) {
  for (const auto& [c, r] : b)
    if (c == code) return r;
  return std::nullopt;
}

struct KyHieu {
  const char* code;
  const char* symbol;
  // True puts the symbol directly before the number, false puts it after the number and a space.
  bool truoc;
};
constexpr KyHieu kKyHieu[] = {
    {"USD", "$", true},   {"EUR", "€", true},   {"GBP", "£", true},   {"JPY", "¥", true},
    {"CNY", "¥", true},   {"KRW", "₩", true},   {"THB", "฿", true},   {"PHP", "₱", true},
    {"INR", "₹", true},   {"VND", "₫", false},  {"KHR", "៛", false}, {"LAK", "₭", false},
};
}  // namespace

// These initial values are repeated in veMacDinh; change both together.
QString TyGia::goc = QStringLiteral("USD");
// tuApi adds no row for the base itself; cua answers 1 for it.
TyGia::Bang TyGia::bang = {{QStringLiteral("KHR"), 4000.0}};
// tuApi and giaiMa merge into this table, so a code that a new reply leaves out keeps its
// decimals.
QMap<QString, int> TyGia::soLeCua = {{QStringLiteral("USD"), 2}, {QStringLiteral("KHR"), 0}};
// tuApi does not touch this: its caller sets the time after an accepted reply.
std::optional<QDateTime> TyGia::capNhatLuc;

void TyGia::veMacDinh() {
  goc = QStringLiteral("USD");
  bang = {{QStringLiteral("KHR"), 4000.0}};
  soLeCua = {{QStringLiteral("USD"), 2}, {QStringLiteral("KHR"), 0}};
  capNhatLuc.reset();
}

// Builds the new state in local variables and assigns it only once nothing can refuse it any more.
// Only the length of the base code is checked, after upper-casing.
bool TyGia::tuApi(const Json& data) {
  const QString base = vanBan(data, "base").toUpper();
  if (base.size() != 3) return false;

  QStringList listed;
  QMap<QString, int> decimals;
  if (const Json* currencies = truong(data, "currencies"); currencies && currencies->is_array()) {
    for (const Json& c : *currencies) {
      if (!c.is_object()) continue;
      const QString code = vanBan(c, "code").toUpper();
      // Listed even when its decimals are unusable: the list also gives the order of the new
      // table.
      listed << code;
      const auto n = docSoLe(doc_json::giaTri(c, "decimals"), u"currencies", code + QStringLiteral(" decimals"));
      if (code.size() == 3 && n) decimals.insert(code, *n);
    }
  }

  // Rates quoted from the base and rates quoted to it are kept apart, so that a direct quote wins
  // over an inverse one wherever each stands in the reply. Pairs that do not involve the base are
  // ignored.
  Bang direct, inverse;
  bool usable = false;
  if (const Json* rates = truong(data, "rates"); rates && rates->is_array()) {
    for (const Json& r : *rates) {
      if (!r.is_object()) continue;
      const QString from = vanBan(r, "from").toUpper();
      const QString to = vanBan(r, "to").toUpper();
      const Json& v = doc_json::giaTri(r, "rate");
      std::optional<double> docDuoc =
          gioi_han::doc(v, gioi_han::kTyGia, u"currencies", from + QStringLiteral(" to ") + to + QStringLiteral(" rate"));
      // A positive rate beyond the reader's bound (1e-320, 1e306) is a rate given and refused:
      // its code keeps the rate it has, as for any rate whose amounts leave the bound.
      if (!docDuoc && doc_json::soThucHoacChu(v).value_or(0.0) > 0.0) docDuoc = std::numeric_limits<double>::quiet_NaN();
      // A refused value that does not read as a positive number is passed over and does not count
      // towards usable.
      if (!docDuoc) continue;
      const double rate = *docDuoc;
      if (from == base && to != base) {
        // Set for a NaN rate as well, so a reply whose rates were all refused is told apart from
        // one that gives none.
        usable = true;
        if (!tim(direct, to)) direct.append({to, rate});
      } else if (to == base && from != base) {
        usable = true;
        // Turned into units per 1 of the base: with base USD, VND to USD at 0.00004 becomes 25000
        // VND. NaN stays NaN.
        if (!tim(inverse, from)) inverse.append({from, 1.0 / rate});
      }
    }
  }

  // Listed currencies that have a rate come first, in the reply's order, then the other direct
  // ones, then the other inverse ones. tienQuan takes from the head of this order when it is given
  // no list.
  QStringList order;
  for (const QString& c : listed)
    if (!order.contains(c) && (tim(direct, c) || tim(inverse, c))) order << c;
  for (const auto& [c, r] : direct)
    if (!order.contains(c)) order << c;
  for (const auto& [c, r] : inverse)
    if (!order.contains(c)) order << c;

  // Merged before the loop below, because tyGiaDung tests each rate against the new decimals.
  QMap<QString, int> soLeMoi = soLeCua;
  for (auto it = decimals.cbegin(); it != decimals.cend(); ++it) soLeMoi.insert(it.key(), it.value());
  Bang next;
  for (const QString& c : order) {
    // A direct rate that is NaN still hides the inverse one, so a refused direct quote leads to
    // the old rate and not to the inverse quote.
    const double rate = tim(direct, c).value_or(tim(inverse, c).value_or(0.0));
    if (ngoaiKhoang(base, c, rate) || !tyGiaDung(base, c, tronTyGia(rate), soLeMoi, u"currencies")) {
      // The old rate may stand in only while the base is unchanged, since it counts units per old
      // base. With base USD and KHR at 4000, a new rate of 500 is refused and 4000 stays; a code
      // without an old rate is left out.
      if (base == goc)
        if (const auto old = tim(bang, c)) next.append({c, *old});
      continue;
    }
    next.append({c, tronTyGia(rate)});
  }
  // Rates were given but none survived, so the reply is refused and the present table stays. A
  // reply that gives no rate against the base is accepted and leaves an empty table: the base
  // alone.
  if (next.isEmpty() && usable) return false;

  goc = base;
  bang = next;
  soLeCua = soLeMoi;
  return true;
}

// Reads two forms: an object under "bang" replaces the base and the whole table, otherwise "khr"
// alone changes just the KHR row.
void TyGia::giaiMa(std::optional<QString> text) {
  if (!text || text->isEmpty()) return;
  try {
    const std::optional<Json> doc = doc_json::phanTich(text->toUtf8());
    if (!doc || !doc->is_object()) return;
    if (const Json* bangJson = truong(*doc, "bang"); bangJson && bangJson->is_object()) {
      const QString base = doc_json::vanBan(*doc, "goc").value_or(QStringLiteral("USD"));
      if (base.size() != 3) return;
      // The decimals first: a stored rate is tested against them.
      QMap<QString, int> d = soLeCua;
      if (const Json* soLeJson = truong(*doc, "so_le"); soLeJson && soLeJson->is_object())
        for (const auto& [k, v] : soLeJson->items())
          if (const auto n = docSoLe(v, u"stored rates", QString::fromStdString(k) + QStringLiteral(" decimals")))
            d.insert(QString::fromStdString(k), *n);
      Bang next;
      for (const auto& [k, v] : bangJson->items()) {
        const QString code = QString::fromStdString(k);
        const std::optional<double> r = gioi_han::doc(v, gioi_han::kTyGia, u"stored rates", code + QStringLiteral(" rate"));
        // A refused row is dropped, with no fallback to the rate in use.
        if (r && tyGiaDung(base, code, *r, d, u"stored rates")) next.append({code, *r});
      }
      goc = base;
      bang = next;
      soLeCua = d;
    } else {
      const double khr = gioi_han::doc(*doc, "khr", gioi_han::kTyGia, u"stored rates").value_or(0.0);
      // Returns before "at" is read, so the update time stays as it was. The second test would
      // also stop NaN, which the range test lets through.
      if (ngoaiKhoang(QStringLiteral("USD"), QStringLiteral("KHR"), khr) || !(khr > 0.0)) return;
      Bang next = bang;
      bool found = false;
      for (auto& [c, r] : next)
        if (c == QLatin1String("KHR")) {
          r = tronTyGia(khr);
          found = true;
        }
      if (!found) next.append({QStringLiteral("KHR"), tronTyGia(khr)});
      bang = next;
    }
    // A missing or unreadable time clears capNhatLuc but keeps the rates just restored.
    const QDateTime at = QDateTime::fromString(vanBan(*doc, "at"), Qt::ISODateWithMs);
    capNhatLuc = at.isValid() ? std::optional<QDateTime>(at) : std::nullopt;
  } catch (...) {
    app::ghiLoiBoQua(QStringLiteral("rates"), QStringLiteral("read the stored rates (the rates in use stand)"));
  }
}

QString TyGia::maHoa() {
  Json o = Json::object();
  o["goc"] = goc.toStdString();
  Json b = Json::object();
  for (const auto& [c, r] : bang) b[c.toStdString()] = r;
  o["bang"] = b;
  Json s = Json::object();
  for (auto it = soLeCua.cbegin(); it != soLeCua.cend(); ++it) s[it.key().toStdString()] = it.value();
  o["so_le"] = s;
  o["at"] = capNhatLuc ? Json(capNhatLuc->toString(Qt::ISODateWithMs).toStdString()) : Json(nullptr);
  // Repeats the KHR rate outside the table; giaiMa reads it only when "bang" is not an object.
  const auto khr = tim(bang, QStringLiteral("KHR"));
  o["khr"] = khr ? Json(*khr) : Json(nullptr);
  return QString::fromStdString(o.dump());
}

int TyGia::soLe(const QString& code) { return soLeTheo(soLeCua, code); }

// Halves go away from zero: with 0 decimals 2.5 becomes 3 and -2.5 becomes -3; with 2 decimals
// 12.346 becomes 12.35.
double TyGia::tron(const QString& code, double x) {
  const double f = std::pow(10.0, soLe(code));
  return std::round(x * f) / f;
}

std::optional<double> TyGia::cua(const QString& code) {
  if (code == goc) return 1.0;
  return tim(bang, code);
}

// The result is not rounded; dang, so and tron do that. None for a code without a rate.
std::optional<double> TyGia::tuGoc(const QString& code, double x) {
  const auto r = cua(code);
  if (!r) return std::nullopt;
  return x * *r;
}

namespace {
// The pattern "#,##0" with the currency's decimals, en_US: commas between thousands, a point
// before the decimals.
QString soDang(const QString& code, double x) { return dangTien(TyGia::tron(code, x), TyGia::soLe(code), u","); }

// The base currency's decimals are the amounts' (money.h): registered once, read at each use.
const bool kSoLeGoc = (datNguonSoLeGoc([] { return TyGia::soLe(TyGia::goc); }), true);
}  // namespace

QString TyGia::dang(const QString& code, double x) { return soDang(code, x) + QLatin1Char(' ') + code; }

QString TyGia::so(const QString& code, double x) { return soDang(code, x); }

// Formats the absolute value so that the minus comes before the symbol: -12.5 in USD gives
// "−$12.50". A base without a symbol row ends in its code.
QString TyGia::coKyHieu(double x) {
  const QString number = soDang(goc, std::fabs(x));
  const QString sign = x < 0 ? QStringLiteral("\u2212") : QString();
  for (const KyHieu& k : kKyHieu) {
    if (goc != QLatin1String(k.code)) continue;
    const QString sym = QString::fromUtf8(k.symbol);
    return k.truoc ? sign + sym + number : sign + number + QLatin1Char(' ') + sym;
  }
  return sign + number + QLatin1Char(' ') + goc;
}

// Gives the base first and at most two more codes. No list means the table's own order; an empty
// list gives the base alone. Repeated codes and codes without a rate are skipped.
QStringList TyGia::tienQuan(std::optional<QStringList> list) {
  QStringList codes;
  if (list) {
    codes = *list;
  } else {
    for (const auto& [c, r] : bang) codes << c;
  }
  QStringList out{goc};
  for (const QString& c : codes) {
    if (out.size() >= 3) break;
    if (c == goc || out.contains(c) || !tim(bang, c)) continue;
    out << c;
  }
  return out;
}

QString TyGia::quyDoiChu(const QStringList& list, double x) {
  // Written this way round so that NaN gives empty text, as zero and negative amounts do.
  if (!(x > 0)) return QString();
  QStringList lines;
  // One line per currency other than the base: 2.5 USD at 4000 gives "10,000 KHR".
  for (const QString& c : list) {
    if (c == goc) continue;
    const auto r = tim(bang, c);
    if (!r) continue;
    lines << dang(c, *r * x);
  }
  return lines.join(QLatin1Char('\n'));
}

namespace ty_gia {

QCoro::Task<> napTyGia(std::shared_ptr<AppDb> db, PosApi* api, int hanMs, Clock clock) {
  if (db) {
    // A failed read is only logged, so the back end is still asked.
    try {
      auto job = db->getSetting(QString::fromLatin1(kKhoa));
      TyGia::giaiMa(co_await job);
    } catch (const std::exception& e) {
      NhatKy::w(QStringLiteral("rates"), QStringLiteral("stored rates unreadable: ") + QString::fromUtf8(e.what()));
    }
  }
  if (!api) co_return;
  try {
    auto job = api->currencies(hanMs);
    const Json data = co_await job;
    if (!TyGia::tuApi(data)) {
      NhatKy::w(QStringLiteral("rates"), QStringLiteral("refused currencies answer"));
      co_return;
    }
    // Set before maHoa runs, because the stored text carries this time.
    TyGia::capNhatLuc = QDateTime::fromMSecsSinceEpoch(dong_ho::bayGio(clock));
    if (db) {
      // If this write fails, the new rates stay in use in memory and only the log tells of it.
      auto write = db->setSetting(QString::fromLatin1(kKhoa), TyGia::maHoa());
      co_await write;
    }
  } catch (const std::exception& e) {
    NhatKy::w(QStringLiteral("rates"), QStringLiteral("refresh failed: ") + QString::fromUtf8(e.what()));
  } catch (...) {
    app::ghiLoiBoQua(QStringLiteral("rates"), QStringLiteral("refresh failed"));
  }
}

}  // namespace ty_gia
