/*
 * Turns English texts into Vietnamese through a dictionary resource and holds the language in
 * force. dich returns the text as it is in English; in Vietnamese it asks a cache, then traCuu,
 * which tries an exact entry, patterns made from keys with placeholders, and last the text line by
 * line or without its outer spaces. A switch goes through datMa, which empties the cache before it
 * tells the listeners. The dictionary and the patterns are built at first use and kept. The
 * language and the cache share one static State without a lock, so callers must stay on one
 * thread.
 */
#include "i18n/ngon_ngu.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QFile>
#include <QRegularExpression>

#include "base/chay_nen.h"
#include "base/doc_json.h"
#include "base/pref_store.h"

// Stands outside every namespace because Q_INIT_RESOURCE declares a function that must be found in
// the global one.
static void napTaiNguyenTuDien() { Q_INIT_RESOURCE(ngon_ngu); }

namespace {

struct State {
  QString ma = QStringLiteral("en");
  // Translations made in the language ma; they are valid only until ma changes.
  QHash<QString, QString> nho;
};

State& st() {
  static State s;
  return s;
}

const QRegularExpression& reCho() {
  static const QRegularExpression re(QStringLiteral("\\{(\\d+)\\}"));
  return re;
}

// text with each "{n}" replaced by value(the digits of n); a placeholder without a value stays.
template <typename F>
QString thayCho(const QString& text, F&& value) {
  QString out;
  qsizetype last = 0;
  auto it = reCho().globalMatch(text);
  while (it.hasNext()) {
    const auto ph = it.next();
    // The search runs over the original text only, so a filled value that itself holds "{0}" is
    // not filled again.
    out += text.mid(last, ph.capturedStart() - last);
    const std::optional<QString> v = value(ph.captured(1));
    out += v ? *v : ph.captured(0);
    last = ph.capturedEnd();
  }
  out += text.mid(last);
  return out;
}

const QRegularExpression& reCoChu() {
  static const QRegularExpression re(QStringLiteral("[A-Za-z]"));
  return re;
}

bool laKhoangTrang(QChar c) { return c.isSpace(); }

// One translation pattern, made from a dictionary key with placeholders.
struct Mau {
  QString nguon;
  QString dich;
  // The placeholder numbers in the order they stand in the key: "{1} of {0}" gives 1, 0, so the
  // first captured part belongs to "{1}".
  std::vector<int> thuTu;
  QRegularExpression re;
  // The fixed text before the first placeholder and after the last one: khop compares them before
  // it runs the costlier expression.
  QString dauCo;
  QString duoiCo;
  qsizetype doDai = 0;

  // The key must hold a placeholder. "Room {0} of {1}" gives thuTu 0, 1, dauCo "Room ", an empty
  // duoiCo and doDai 9 ("Room " and " of "). Each placeholder matches at least one character, and
  // an earlier one takes as few as it can.
  static Mau tao(const QString& key, const QString& vi) {
    Mau m;
    m.nguon = key;
    m.dich = vi;
    QString pattern;
    qsizetype last = 0;
    auto it = reCho().globalMatch(key);
    while (it.hasNext()) {
      const auto match = it.next();
      pattern += QRegularExpression::escape(key.mid(last, match.capturedStart() - last));
      pattern += QStringLiteral("(.+?)");
      m.thuTu.push_back(match.captured(1).toInt());
      last = match.capturedEnd();
    }
    pattern += QRegularExpression::escape(key.mid(last));
    // Whole-text match; "." also takes line breaks.
    m.re = QRegularExpression(QStringLiteral("\\A(?:") + pattern + QStringLiteral(")\\z"),
                              QRegularExpression::DotMatchesEverythingOption);
    m.dauCo = key.left(key.indexOf(QLatin1Char('{')));
    m.duoiCo = key.mid(key.lastIndexOf(QLatin1Char('}')) + 1);
    QString bare = key;
    bare.remove(reCho());
    m.doDai = bare.size();
    return m;
  }

  template <typename F>
  std::optional<QString> khop(const QString& text, F&& dichPhan) const {
    if (!text.startsWith(dauCo) || !text.endsWith(duoiCo)) return std::nullopt;
    const auto match = re.match(text);
    if (!match.hasMatch()) return std::nullopt;
    QHash<int, QString> parts;
    for (size_t i = 0; i < thuTu.size(); ++i) parts.insert(thuTu[i], dichPhan(match.captured(int(i) + 1)));
    return thayCho(dich, [&parts](const QString& digits) -> std::optional<QString> {
      const int n = digits.toInt();
      // A number the key does not have stays in the translation as "{n}".
      if (!parts.contains(n)) return std::nullopt;
      return parts.value(n);
    });
  }
};

const std::vector<Mau>& dsMau() {
  static const std::vector<Mau> list = [] {
    std::vector<Mau> v;
    const auto& dict = NgonNgu::tuDien();
    for (auto it = dict.cbegin(); it != dict.cend(); ++it) {
      if (it.key().contains(QLatin1String("{0}"))) v.push_back(Mau::tao(it.key(), it.value()));
    }
    // The most fixed text goes first: "Room 3 of 4" must meet "Room {0} of {1}" (9) before "Room
    // {0}" (5), which would match it too, with "3 of 4" as its part.
    std::stable_sort(v.begin(), v.end(), [](const Mau& a, const Mau& b) { return a.doDai > b.doDai; });
    return v;
  }();
  return list;
}

// Gives the text back unchanged when nothing fits; part relies on that to tell a miss. Patterns
// are tried at depths 0, 1 and 2; at depth 3 only exact entries, lines and outer spaces remain,
// which ends the recursion through parts.
QString traCuu(const QString& text, int depth) {
  const auto& dict = NgonNgu::tuDien();
  const auto exact = dict.constFind(text);
  if (exact != dict.cend()) return exact.value();

  if (depth < NgonNgu::kSauToiDa) {
    // A part is translated whole, or else as a list "a, b, c" item by item.
    auto part = [depth](const QString& p) {
      const QString whole = traCuu(p, depth + 1);
      if (whole != p || !p.contains(QLatin1String(", "))) return whole;
      QStringList items = p.split(QStringLiteral(", "));
      for (QString& item : items) item = traCuu(item, depth + 1);
      return items.join(QStringLiteral(", "));
    };
    for (const Mau& m : dsMau()) {
      if (auto r = m.khop(text, part)) return *r;
    }
  }

  if (text.isEmpty()) return text;
  const bool wsFront = laKhoangTrang(text.front());
  const bool wsBack = laKhoangTrang(text.back());
  if (!wsFront && !wsBack) {
    if (!text.contains(QLatin1Char('\n'))) return text;
    QStringList lines = text.split(QLatin1Char('\n'));
    // The depth stays the same here and for the trimmed text below: neither call can repeat
    // itself, as a line has no line break left and a trimmed text no outer space.
    for (QString& line : lines) line = traCuu(line, depth);
    return lines.join(QLatin1Char('\n'));
  }
  qsizetype start = 0, end = text.size();
  while (start < end && laKhoangTrang(text.at(start))) ++start;
  while (end > start && laKhoangTrang(text.at(end - 1))) --end;
  if (start == end) return text;
  // The outer spaces are put back as they were, so an entry without them also serves a padded
  // text.
  return text.left(start) + traCuu(text.mid(start, end - start), depth) + text.mid(end);
}

}  // namespace

NgonNgu& NgonNgu::chung() {
  static NgonNgu* n = new NgonNgu();
  return *n;
}

QString NgonNgu::ma() { return st().ma; }

bool NgonNgu::laViet() { return st().ma == QLatin1String("vi"); }

const QHash<QString, QString>& NgonNgu::tuDien() {
  // Read once. A missing or unreadable resource leaves the dictionary empty for the whole run, and
  // texts then stay in English.
  static const QHash<QString, QString> dict = [] {
    napTaiNguyenTuDien();
    QHash<QString, QString> d;
    QFile f(QStringLiteral(":/i18n/tu_dien.json"));
    if (!f.open(QIODevice::ReadOnly)) {
      qWarning("i18n: the dictionary resource is missing");
      return d;
    }
    const std::optional<Json> doc = doc_json::phanTich(f.readAll());
    if (!doc || !doc->is_object()) return d;
    d.reserve(qsizetype(doc->size()));
    for (const auto& [k, v] : doc->items())
      d.insert(QString::fromStdString(k), doc_json::chuoi(v).value_or(QString()));
    return d;
  }();
  return dict;
}

int NgonNgu::soMucNho() { return int(st().nho.size()); }

QString NgonNgu::dich(const QString& text) {
  State& s = st();
  // A text without a letter A to Z, such as "12:30", is neither looked up nor cached.
  if (text.isEmpty() || s.ma != QLatin1String("vi") || !text.contains(reCoChu())) return text;
  const auto hit = s.nho.constFind(text);
  if (hit != s.nho.cend()) return hit.value();
  QString out = traCuu(text, 0);
  // The whole cache goes, not its oldest entries. The test comes before the insert, so it can
  // reach 5001 entries, and the next new text empties it.
  if (s.nho.size() > kNhoToiDa) s.nho.clear();
  s.nho.insert(text, out);
  return out;
}

bool NgonNgu::datMa(const QString& code) {
  if (code != QLatin1String("en") && code != QLatin1String("vi")) return false;
  State& s = st();
  if (code == s.ma) return false;
  s.ma = code;
  // Before the signal: a listener that calls dich at once must not get a text of the old language.
  s.nho.clear();
  emit chung().maDoi(code);
  return true;
}

QCoro::Task<> NgonNgu::tai(PrefStore& prefs) {
  try {
    const std::optional<QString> stored = co_await prefs.getString(QString::fromLatin1(kKhoa));
    if (stored && (*stored == QLatin1String("en") || *stored == QLatin1String("vi"))) datMa(*stored);
  } catch (...) {
    app::ghiLoiBoQua(QStringLiteral("lang"), QStringLiteral("read the stored language (the default holds)"));
  }
}

QCoro::Task<std::optional<PrefError>> NgonNgu::doi(QString code, PrefStore& prefs) {
  if (!datMa(code)) co_return std::nullopt;
  try {
    co_await prefs.setString(QString::fromLatin1(kKhoa), code);
  } catch (const PrefError& e) {
    app::ghiLoiBoQua(QStringLiteral("lang"), QStringLiteral("store the language (it holds until the program quits)"));
    co_return e;
  } catch (const std::exception& e) {
    app::ghiLoiBoQua(QStringLiteral("lang"), QStringLiteral("store the language (it holds until the program quits)"));
    // Wrapped, so the caller has one error type to handle.
    co_return PrefError(e.what());
  }
  co_return std::nullopt;
}

namespace ngon_ngu {

QString dien(const QString& text, const QVariantList& arguments) {
  return thayCho(text, [&arguments](const QString& digits) -> std::optional<QString> {
    bool ok = false;
    const qsizetype n = digits.toLongLong(&ok);
    // An index beyond the arguments, or too large for a number, leaves its placeholder in place:
    // with two arguments "{2}" stays.
    if (!ok || n < 0 || n >= arguments.size()) return std::nullopt;
    const QVariant& a = arguments.at(n);
    return a.isNull() ? QString() : a.toString();
  });
}

QString tr(const QString& text, const QVariantList& arguments) {
  // Without arguments the text may already be filled, so it takes the full path with patterns.
  // With arguments the unfilled text is itself the key: "Room {0}" is looked up first and filled
  // after, and the arguments are not translated.
  if (arguments.isEmpty()) return NgonNgu::dich(text);
  QString source = text;
  if (NgonNgu::laViet()) {
    const auto& dict = NgonNgu::tuDien();
    const auto exact = dict.constFind(text);
    if (exact != dict.cend()) source = exact.value();
  }
  return dien(source, arguments);
}

QString theoNghia(const QString& text, const QString& nghia) {
  if (nghia.isEmpty() || !NgonNgu::laViet()) return NgonNgu::dich(text);
  const auto& dict = NgonNgu::tuDien();
  const auto it = dict.constFind(text + kNghia + nghia);
  return it != dict.cend() ? it.value() : NgonNgu::dich(text);
}

QString chuCuaKhoa(const QString& key) {
  // The first "|" ends the text, so an English text cannot contain one itself.
  const qsizetype i = key.indexOf(kNghia);
  return i < 0 ? key : key.left(i);
}

namespace {
bool laMot(double n) { return n == 1; }
QString chuSo(double n) {
  // The bound keeps the cast within qint64 and is tested before it. Other values get two decimals
  // and lose the trailing zeros: 1.5 goes from "1.50" to "1.5", and 2.999 from "3.00" to "3". The
  // loop stops at the point, so the zeros of "100.00" before it survive.
  if (std::isfinite(n) && n == std::trunc(n) && std::abs(n) < 1e15) return QString::number(qint64(n));
  QString s = QString::number(n, 'f', 2);
  while (s.endsWith(QLatin1Char('0'))) s.chop(1);
  if (s.endsWith(QLatin1Char('.'))) s.chop(1);
  return s;
}
}  // namespace

QString soNhieu(double n, const QString& mot, const QString& nhieu, const QVariantList& them) {
  // The count is argument 0, so them starts at "{1}". Only exactly 1 takes mot; 0, 1.5 and -1 take
  // nhieu.
  return tr(laMot(n) ? mot : nhieu, QVariantList{chuSo(n)} + them);
}

QString soNhieuGoc(double n, const QString& mot, const QString& nhieu, const QVariantList& them) {
  return dien(laMot(n) ? mot : nhieu, QVariantList{chuSo(n)} + them);
}

std::optional<QString> trN(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  return NgonNgu::dich(*text);
}

}  // namespace ngon_ngu
