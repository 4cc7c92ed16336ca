/*
 * Checks a link before it goes to the browser and returns it encoded, or nothing at the first test
 * that fails. diaChiMo refuses malformed text, relative links, user info and control characters,
 * then applies the rule of the scheme: https by host name, plain http by exact origin on a local
 * or private machine. Hosts are compared encoded and lower-cased, so an international name shows
 * up as "xn--" and is refused.
 */
#include "api/lien_ket_web.h"

#include <QHostAddress>
#include <QUrl>

#include "api/config.h"

namespace lien_ket_web {

namespace {

// Letters, digits and hyphens in dot-separated labels, none empty.
bool laTenAscii(const QString& host) {
  if (host.isEmpty() || host.startsWith('.') || host.endsWith('.') || host.contains(QLatin1String(".."))) return false;
  for (const QChar c : host) {
    const char16_t u = c.unicode();
    const bool ok = (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '.';
    if (!ok) return false;
  }
  // An ASCII-compatible label ("xn--") is an international name in disguise.
  for (const QString& label : host.split('.'))
    if (label.startsWith(QLatin1String("xn--")) || label.startsWith('-') || label.endsWith('-')) return false;
  return true;
}

// Other_Format covers invisible marks such as the right-to-left override, which can make a text
// look different from what it holds.
bool coKyTuDieuKhien(const QString& text) {
  for (const QChar c : text)
    if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) return true;
  return false;
}

bool laMayNoiBo(const QString& host) {
  if (host == QLatin1String("localhost")) return true;
  QHostAddress a;
  if (!a.setAddress(host)) return false;
  if (a.isLoopback() || a.isLinkLocal() || a.isUniqueLocalUnicast()) return true;
  for (const char* subnet : {"10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16"})
    if (a.isInSubnet(QHostAddress::parseSubnet(QString::fromLatin1(subnet)))) return true;
  return false;
}

// Fills in the scheme's default port, so an http address with ":80" and one without a port compare
// as equal.
int cong(const QUrl& u) { return u.port(u.scheme() == QLatin1String("https") ? 443 : 80); }

}  // namespace

std::optional<QString> diaChiMo(const QString& link, const QString& goc, bool mayChuRieng) {
  const QString text = link.trimmed();
  if (text.isEmpty() || coKyTuDieuKhien(text)) return std::nullopt;
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || url.isRelative() || !url.userInfo().isEmpty()) return std::nullopt;
  // The host as sent, before any decoding of an international name.
  const QString host = url.host(QUrl::FullyEncoded).toLower();
  const QString scheme = url.scheme().toLower();
  if (host.isEmpty()) return std::nullopt;
  // Decoded, the parts the browser shows and passes on hold no control character.
  for (const QString& part : {url.path(QUrl::FullyDecoded), url.query(QUrl::FullyDecoded), url.fragment(QUrl::FullyDecoded)})
    if (coKyTuDieuKhien(part)) return std::nullopt;
  const QUrl backEnd(goc, QUrl::StrictMode);
  const QString hostGoc = backEnd.host(QUrl::FullyEncoded).toLower();

  bool ok = false;
  if (scheme == QLatin1String("https")) {
    const bool cuaChuoi = !hostGoc.isEmpty() && (host == hostGoc || host.endsWith(QLatin1Char('.') + hostGoc));
    // laMayChuHang parses a whole address, so the bare host gets a scheme first.
    ok = laTenAscii(host) && (cuaChuoi || Config::laMayChuHang(QStringLiteral("https://") + host));
  } else if (scheme == QLatin1String("http")) {
    ok = mayChuRieng && backEnd.scheme().toLower() == QLatin1String("http") && host == hostGoc &&
         cong(url) == cong(backEnd) && laMayNoiBo(host);
  }
  if (!ok) return std::nullopt;
  return QString::fromLatin1(url.toEncoded(QUrl::FullyEncoded));
}

}  // namespace lien_ket_web
