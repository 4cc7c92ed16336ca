#include "services/ty_gia.h"

#include <cmath>

#include <QLocale>

namespace {
using Json = TyGia::Json;

QString vanBan(const Json& v) {
  if (v.is_null()) return QString();
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  return QString::fromStdString(v.dump());
}

double soThuc(const Json& v) {
  bool ok = false;
  const double x = vanBan(v).trimmed().toDouble(&ok);
  return ok ? x : 0.0;
}

std::optional<int> soNguyen(const Json& v) {
  bool ok = false;
  const int n = vanBan(v).trimmed().toInt(&ok);
  if (!ok) return std::nullopt;
  return n;
}

Json truong(const Json& o, const char* key) {
  if (!o.is_object()) return nullptr;
  const auto it = o.find(key);
  return it == o.end() ? Json(nullptr) : *it;
}

double tron8(double x) { return std::round(x * 1e8) / 1e8; }

// The USD-to-KHR range test of an incoming rate.
bool ngoaiKhoang(const QString& base, const QString& code, double rate) {
  return base == QLatin1String("USD") && code == QLatin1String("KHR") && (rate < 1000.0 || rate > 10000.0);
}

std::optional<double> tim(const TyGia::Bang& b, const QString& code) {
  for (const auto& [c, r] : b)
    if (c == code) return r;
  return std::nullopt;
}

const QLocale& enUs() {
  static const QLocale l(QLocale::English, QLocale::UnitedStates);
  return l;
}

struct KyHieu {
  const char* code;
  const char* symbol;
  bool truoc;
};
constexpr KyHieu kKyHieu[] = {
    {"USD", "$", true},   {"EUR", "€", true},   {"GBP", "£", true},   {"JPY", "¥", true},
    {"CNY", "¥", true},   {"KRW", "₩", true},   {"THB", "฿", true},   {"PHP", "₱", true},
    {"INR", "₹", true},   {"VND", "₫", false},  {"KHR", "៛", false}, {"LAK", "₭", false},
};
}  // namespace

QString TyGia::goc = QStringLiteral("USD");
TyGia::Bang TyGia::bang = {{QStringLiteral("KHR"), 4000.0}};
QMap<QString, int> TyGia::soLeCua = {{QStringLiteral("USD"), 2}, {QStringLiteral("KHR"), 0}};
std::optional<QDateTime> TyGia::capNhatLuc;

void TyGia::veMacDinh() {
  goc = QStringLiteral("USD");
  bang = {{QStringLiteral("KHR"), 4000.0}};
  soLeCua = {{QStringLiteral("USD"), 2}, {QStringLiteral("KHR"), 0}};
  capNhatLuc.reset();
}

bool TyGia::tuApi(const Json& data) {
  const QString base = vanBan(truong(data, "base")).toUpper();
  if (base.size() != 3) return false;

  QStringList listed;
  QMap<QString, int> decimals;
  const Json currencies = truong(data, "currencies");
  if (currencies.is_array()) {
    for (const Json& c : currencies) {
      if (!c.is_object()) continue;
      const QString code = vanBan(truong(c, "code")).toUpper();
      listed << code;
      const auto n = soNguyen(truong(c, "decimals"));
      if (code.size() == 3 && n && *n >= 0 && *n <= 4) decimals.insert(code, *n);
    }
  }

  Bang direct, inverse;
  bool usable = false;
  const Json rates = truong(data, "rates");
  if (rates.is_array()) {
    for (const Json& r : rates) {
      if (!r.is_object()) continue;
      const QString from = vanBan(truong(r, "from")).toUpper();
      const QString to = vanBan(truong(r, "to")).toUpper();
      const double rate = soThuc(truong(r, "rate"));
      if (!(rate > 0.0) || !std::isfinite(rate)) continue;
      if (from == base && to != base) {
        usable = true;
        if (!tim(direct, to)) direct.append({to, rate});
      } else if (to == base && from != base) {
        usable = true;
        if (!tim(inverse, from)) inverse.append({from, 1.0 / rate});
      }
    }
  }

  QStringList order;
  for (const QString& c : listed)
    if (!order.contains(c) && (tim(direct, c) || tim(inverse, c))) order << c;
  for (const auto& [c, r] : direct)
    if (!order.contains(c)) order << c;
  for (const auto& [c, r] : inverse)
    if (!order.contains(c)) order << c;

  Bang next;
  for (const QString& c : order) {
    const double rate = tim(direct, c).value_or(tim(inverse, c).value_or(0.0));
    if (ngoaiKhoang(base, c, rate)) {
      if (base == goc)
        if (const auto old = tim(bang, c)) next.append({c, *old});
      continue;
    }
    next.append({c, tron8(rate)});
  }
  if (next.isEmpty() && usable) return false;

  goc = base;
  bang = next;
  for (auto it = decimals.cbegin(); it != decimals.cend(); ++it) soLeCua.insert(it.key(), it.value());
  return true;
}

void TyGia::giaiMa(std::optional<QString> text) {
  if (!text || text->isEmpty()) return;
  try {
    const QByteArray b = text->toUtf8();
    const Json doc = Json::parse(b.constData(), b.constData() + b.size(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return;
    const Json bangJson = truong(doc, "bang");
    if (bangJson.is_object()) {
      const Json g = truong(doc, "goc");
      const QString base = g.is_null() ? QStringLiteral("USD") : vanBan(g);
      if (base.size() != 3) return;
      Bang next;
      for (const auto& [k, v] : bangJson.items()) {
        const double r = soThuc(v);
        if (r > 0.0) next.append({QString::fromStdString(k), r});
      }
      goc = base;
      bang = next;
      const Json soLeJson = truong(doc, "so_le");
      if (soLeJson.is_object()) {
        QMap<QString, int> d = soLeCua;
        for (const auto& [k, v] : soLeJson.items())
          if (const auto n = soNguyen(v)) d.insert(QString::fromStdString(k), *n);
        soLeCua = d;
      }
    } else {
      const double khr = soThuc(truong(doc, "khr"));
      if (ngoaiKhoang(QStringLiteral("USD"), QStringLiteral("KHR"), khr) || !(khr > 0.0)) return;
      Bang next = bang;
      bool found = false;
      for (auto& [c, r] : next)
        if (c == QLatin1String("KHR")) {
          r = tron8(khr);
          found = true;
        }
      if (!found) next.append({QStringLiteral("KHR"), tron8(khr)});
      bang = next;
    }
    const QDateTime at = QDateTime::fromString(vanBan(truong(doc, "at")), Qt::ISODateWithMs);
    capNhatLuc = at.isValid() ? std::optional<QDateTime>(at) : std::nullopt;
  } catch (...) {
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
  const auto khr = tim(bang, QStringLiteral("KHR"));
  o["khr"] = khr ? Json(*khr) : Json(nullptr);
  return QString::fromStdString(o.dump());
}

int TyGia::soLe(const QString& code) {
  const auto it = soLeCua.constFind(code);
  if (it != soLeCua.constEnd()) return *it;
  static const QStringList khongLe = {"KHR", "VND", "LAK", "KRW", "JPY", "IDR"};
  return khongLe.contains(code) ? 0 : 2;
}

double TyGia::tron(const QString& code, double x) {
  const double f = std::pow(10.0, soLe(code));
  return std::round(x * f) / f;
}

std::optional<double> TyGia::cua(const QString& code) {
  if (code == goc) return 1.0;
  return tim(bang, code);
}

std::optional<double> TyGia::tuGoc(const QString& code, double x) {
  const auto r = cua(code);
  if (!r) return std::nullopt;
  return x * *r;
}

namespace {
QString soDang(const QString& code, double x) {
  return enUs().toString(TyGia::tron(code, x), 'f', TyGia::soLe(code));
}
}  // namespace

QString TyGia::dang(const QString& code, double x) { return soDang(code, x) + QLatin1Char(' ') + code; }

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
  if (!(x > 0)) return QString();
  QStringList lines;
  for (const QString& c : list) {
    if (c == goc) continue;
    const auto r = tim(bang, c);
    if (!r) continue;
    lines << dang(c, *r * x);
  }
  return lines.join(QLatin1Char('\n'));
}
