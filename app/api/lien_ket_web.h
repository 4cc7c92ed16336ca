#pragma once
// Which signed-in links of the management web the terminal hands to the browser.
#include <optional>

#include <QString>

namespace lien_ket_web {

// The link as the browser gets it (fully encoded), or none when it must not be opened.
//
// Opened: an https address on the chain's domain, that is the host of the back end in force
// (goc) or a name below it, or one of the maker's servers (Config::laMayChuHang). A plain http
// address only on the back end's own origin, when that is a custom server (mayChuRieng) on this
// machine or a private address (a store's own server, the development back end). Refused: any
// other scheme or host, user info, a host that is not plain ASCII letters, digits, hyphens and
// dots (an international name, which can look like the chain's own), and a control character
// in the path, query or fragment, also when percent-encoded.
std::optional<QString> diaChiMo(const QString& link, const QString& goc, bool mayChuRieng);

}  // namespace lien_ket_web
