/*
 * Decides which back-end address is in force and keeps it in static state shared by the whole
 * process. An address comes from a chain code placed in the build's template, or from a custom
 * server held in the preferences. nap takes up the stored address, dat stores one and then calls
 * datTam, and datTam changes memory only. While a custom address is in force, theoMaChuoi does
 * nothing.
 */
#include "api/config.h"

#include <QHash>
#include <QRegularExpression>
#include <QUrl>

#include "base/chay_nen.h"
#include "build_settings.h"
#include "base/pref_store.h"

namespace {

// Parsed once, on the first call. " Old = new " maps old to new, an entry without "=" or starting
// with it is skipped, and of two entries for the same code the later one wins.
const QHash<QString, QString>& aliases() {
  static const QHash<QString, QString> table = [] {
    QHash<QString, QString> t;
    for (const QString& pair : QString::fromUtf8(build_settings::kChainAliases).split(';', Qt::SkipEmptyParts)) {
      const qsizetype eq = pair.indexOf('=');
      if (eq > 0) t.insert(pair.left(eq).trimmed().toLower(), pair.mid(eq + 1).trimmed().toLower());
    }
    return t;
  }();
  return table;
}

}  // namespace

void Config::reset() {
  baseUrl_ = defaultServer();
  mayChuRieng_ = false;
}

QString Config::defaultServer() { return QString::fromUtf8(build_settings::kDefaultServer); }

PrefStore& Config::prefs() { return prefs_ ? *prefs_ : PrefStore::chung(); }

QString Config::chuanMa(const QString& code) {
  const QString c = code.trimmed().toLower();
  auto it = aliases().constFind(c);
  return it != aliases().constEnd() ? *it : c;
}

// Tested after the alias lookup, on 3 to 20 characters: " AB1 " passes as ab1, while "-abc" fails
// unless the table maps it.
bool Config::maHopLe(const QString& code) {
  static const QRegularExpression re(QStringLiteral("^[a-z0-9][a-z0-9-]{1,18}[a-z0-9]$"));
  return re.match(chuanMa(code)).hasMatch();
}

QString Config::tuMaChuoi(const QString& code) {
  return QString::fromUtf8(build_settings::kChainAddress).replace(QStringLiteral("{code}"), chuanMa(code));
}

void Config::theoMaChuoi(const QString& code) {
  if (mayChuRieng_) return;
  baseUrl_ = maHopLe(code) ? tuMaChuoi(code) : defaultServer();
}

// The dot before the domain matters: for a domain x.y, the host a.x.y matches and ax.y does not.
bool Config::laMayChuHang(const QString& address) {
  const QUrl url(address, QUrl::StrictMode);
  const QString host = url.isValid() ? url.host().toLower() : QString();
  if (host.isEmpty()) return false;
  const QString domain = QString::fromUtf8(build_settings::kMakerDomain).toLower();
  return host == QString::fromUtf8(build_settings::kLegacyHost).toLower() || host == domain ||
         host.endsWith("." + domain);
}

QString Config::chuanHoa(const QString& address) {
  QString s = address.trimmed();
  if (s.isEmpty()) return defaultServer();
  // The scheme is compared without case and kept lower-cased, so "HTTP://x" stays http.
  static const QRegularExpression scheme(QStringLiteral("^(https?)://"), QRegularExpression::CaseInsensitiveOption);
  const auto m = scheme.match(s);
  if (m.hasMatch()) s.replace(0, m.capturedLength(1), m.captured(1).toLower());
  else s.prepend(QStringLiteral("https://"));
  while (s.endsWith('/')) s.chop(1);
  return s;
}

QCoro::Task<> Config::nap() {
  try {
    auto stored = co_await prefs().getString(kPrefKey);
    const QString value = stored ? stored->trimmed() : QString();
    if (value.isEmpty()) co_return;
    const QString address = chuanHoa(value);
    // A stored maker's address is dropped, so that the chain code decides again.
    if (laMayChuHang(address)) {
      co_await prefs().remove(kPrefKey);
      co_return;
    }
    baseUrl_ = address;
    mayChuRieng_ = true;
  } catch (...) {
    // The preferences store failed: keep what is in force.
  }
}

QCoro::Task<QString> Config::dat(QString address, QString chainCode) {
  const QString a = address.trimmed().isEmpty() ? defaultServer() : chuanHoa(address);
  const bool rieng = !laMayChuHang(a);
  // Stored first: an address the preferences refuse is not taken (the error goes to the caller).
  if (rieng) co_await prefs().setString(kPrefKey, a);
  else co_await prefs().remove(kPrefKey);
  datTam(a, chainCode);
  co_return baseUrl();
}

void Config::datTam(const QString& address, const QString& chainCode) {
  const QString a = address.trimmed().isEmpty() ? defaultServer() : chuanHoa(address);
  // The flag is set first, because theoMaChuoi returns at once while it is true.
  mayChuRieng_ = !laMayChuHang(a);
  if (mayChuRieng_) baseUrl_ = a;
  else theoMaChuoi(chainCode);
}
