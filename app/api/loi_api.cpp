/*
 * Maps failures of many types to one LoiApi: a code, a message, and optional advice and detail.
 * loiDeHieu rethrows the captured exception and chooses by its type; failures of the HTTP client
 * go on to tuHttp, which looks at the body, then the transport failure, then the status. The code
 * drives later decisions, since mangHong and choPhepMoOffline compare it with fixed lists, so a
 * code added or renamed here must be weighed there too. biTuChoi, trangThai and phienBiTuChoi read
 * the same exception without building a message.
 */
#include "loi_api.h"

#include <QRegularExpression>
#include <QStringList>

#include "api/api_client.h"
#include "api/pos_api.h"
#include "api/config.h"
#include "base/doc_json.h"
#include "i18n/ngon_ngu.h"

namespace {

using doc_json::truong;
using doc_json::vanBan;

QString diaChi() { return Config::baseUrl(); }

// A reply that could not be read.
LoiApi loiDuLieu() {
  return LoiApi("BAD_RESPONSE", "The server returned unreadable data.", ngon_ngu::goc("Report to support."));
}

// Something other than the back end answered: what came and from where, as the detail.
LoiApi loiTraLoiLa(const QString& noiDung, const QString& tu) {
  QString chiTiet = noiDung.trimmed().isEmpty() ? QStringLiteral("?") : noiDung.trimmed();
  if (!tu.isEmpty()) chiTiet += QStringLiteral(" \u00b7 ") + tu;
  // The code is the same as for an unreadable reply; the last argument, true, tells the two apart
  // in traLoiLa and khongToiMayChu.
  return LoiApi("BAD_RESPONSE", ngon_ngu::goc("Something other than the server answered (a Wi-Fi sign-in page or a proxy)."),
                ngon_ngu::dien("Sign in to the network in a browser, or check the cable / wifi. Server: {0}", {diaChi()}),
                loi_api::gonLai(chiTiet), true);
}

// Where an answer came from, without its query (it may carry ids).
QString nguonCua(const QUrl& url) { return url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment); }

// A failure of no known kind, with what is known of it.
LoiApi loiKhongRo(const QString& thongBao) {
  return LoiApi("UNKNOWN", thongBao, ngon_ngu::goc("Take a screenshot and send it to support."));
}

// The order of the tests is the logic: a body that explains itself goes before the bare status. A
// 401 whose envelope holds success and message yields the back end's own code and text; the "Wrong
// account or password" below is for a 401 without them.
LoiApi tuHttp(const ApiException& ex) {
  const TraLoiApi* tl = ex.traLoi ? &*ex.traLoi : nullptr;
  const Json* body = tl && tl->jsonHopLe ? &tl->json : nullptr;
  const bool laDoiTuong = body && body->is_object();

  const Json* errors = laDoiTuong ? truong(*body, "errors") : nullptr;
  // Only the field names are shown, as labels, not the texts the server gives for them. A 422 with
  // the one key password reads "Please check: Password."; an empty errors object gets the general
  // sentence.
  if (tl && tl->status == 422 && errors && errors->is_object()) {
    QStringList nhan;
    for (const auto& [k, v] : errors->items()) {
      const QString ten = loi_api::tenO(QString::fromStdString(k));
      if (!nhan.contains(ten)) nhan << ten;
    }
    if (nhan.isEmpty()) return LoiApi("VALIDATION", "The data entered is not valid.");
    return LoiApi("VALIDATION", ngon_ngu::dien("Please check: {0}.", {nhan.join(", ")}));
  }
  // The message of an object body as text; none when absent or null.
  const std::optional<QString> msg = laDoiTuong ? vanBan(*body, "message") : std::nullopt;
  // It is the presence of success that marks an envelope here, whatever its value. An envelope
  // without an error code becomes SERVER_ERROR, which choPhepMoOffline accepts.
  if (laDoiTuong && body->contains("success") && msg) {
    const QString ma = vanBan(*body, "error").value_or(QStringLiteral("SERVER_ERROR"));
    return LoiApi(ma, *msg, loi_api::lamGi(ma));
  }
  // An error dump of the server: its message is kept, shortened, as the detail, and the trace is
  // not shown.
  if (laDoiTuong && (body->contains("exception") || body->contains("trace"))) {
    return LoiApi("SERVER_ERROR", "Server error, cannot verify the account.",
                  ngon_ngu::goc("Not caused by this device. Check the database/server and try again."),
                  loi_api::gonLai(msg));
  }
  // No answer came, so the kind of failure decides. A kind that reaches default goes on to the
  // tests after the switch, which end in a general OFFLINE.
  if (!tl) {
    switch (ex.loai) {
      case LoaiLoi::ConnectTimeout:
      case LoaiLoi::SendTimeout:
        return LoiApi("TIMEOUT", "Cannot reach the server (connection timed out).",
                      ngon_ngu::dien("Check the store network. Server: {0}", {diaChi()}));
      case LoaiLoi::ReceiveTimeout:
        return LoiApi("TIMEOUT", "The server is responding too slowly.",
                      ngon_ngu::goc("Weak network. Retry, or sell offline and sync later."));
      case LoaiLoi::BadCertificate:
        return LoiApi("SSL", "The server security certificate is not valid.", ngon_ngu::goc("Report to support."));
      case LoaiLoi::BadResponse:
        return loiDuLieu();
      case LoaiLoi::Cancelled:
        return LoiApi("CANCELLED", "The request was cancelled.");
      default:
        break;
    }
    // Only where the address was derived from the chain code can a wrong code be the cause. With a
    // custom server the same failure goes on to the tests below. The choice has effects:
    // CHAIN_NOT_FOUND counts neither as mangHong nor for choPhepMoOffline, while OFFLINE counts
    // for both.
    if (ex.khongThayMay() && Config::laMayChuHang(diaChi()) && !Config::mayChuRieng()) {
      return LoiApi("CHAIN_NOT_FOUND", "Cannot find the server of this chain code.",
                    ngon_ngu::goc("Check the chain code. If it is correct, check the Internet connection."));
    }
    // The server took the connection and closed it before its answer was whole (a lost or cut
    // answer): the network is up, and whether the request was carried out is not known.
    if (ex.loiMang == QNetworkReply::RemoteHostClosedError) {
      return LoiApi("OFFLINE", "The connection to the server broke before its answer arrived.",
                    ngon_ngu::dien("The network is up; the answer was lost on the way. Server: {0}", {diaChi()}));
    }
    if (ex.loiSocket()) {
      return LoiApi("OFFLINE", "This device cannot reach the Internet.", ngon_ngu::dien("Check the cable / wifi. Server: {0}", {diaChi()}));
    }
    return LoiApi("OFFLINE", "Cannot contact the server.", ngon_ngu::dien("Server: {0}", {diaChi()}));
  }
  const int st = tl->status;
  // 511: the network asks to be signed in to; the answer is the network's, not the back end's.
  // A redirect that was not followed to its end (a loop, no address, one that is not http)
  // comes from a portal or a proxy too: the back end answers its calls, it does not send
  // them on.
  if (st == 511 || (st >= 300 && st <= 399 && st != 304))
    return loiTraLoiLa(QString::fromLatin1(tl->header("Content-Type")), nguonCua(tl->url));
  switch (st) {
    case 401:
      return LoiApi("INVALID_CREDENTIALS", "Wrong account or password.",
                    ngon_ngu::goc("Type the password again. If forgotten, ask your manager to reset it on the web."));
    case 403:
      return LoiApi("FORBIDDEN", "This account is not allowed to use this device.",
                    ngon_ngu::goc("Ask your manager to grant this account access to the store."));
    case 404:
      return LoiApi("NOT_FOUND", "The server does not have this endpoint (404).",
                    ngon_ngu::dien("The server address may be wrong: {0}", {diaChi()}));
    case 429:
      return LoiApi("TOO_MANY", "The server is busy and refused this sign-in attempt.",
                    ngon_ngu::goc("The device will open from its stored data. Try again in a minute to sign in against the server."));
    default:
      break;
  }
  // What is left below 500 carries its status in the code: a 418 becomes HTTP_418, and the 304
  // kept out of the test above becomes HTTP_304. Such a code is in none of the lists of LoiApi, so
  // it does not open the device offline.
  if (st < 500) return LoiApi("HTTP_" + QString::number(st), ngon_ngu::dien("The server returned code {0}.", {st}));
  // An object body gives its message, or no detail when it has none; any other body is shown as
  // raw text, such as a proxy's error page.
  std::optional<QString> chiTiet;
  if (laDoiTuong) {
    chiTiet = msg;
  } else {
    chiTiet = QString::fromUtf8(tl->body);
  }
  return LoiApi("SERVER_ERROR", ngon_ngu::dien("Server error, cannot verify the account (code {0}).", {st}),
                ngon_ngu::goc("Not caused by this device. Report to support."), loi_api::gonLai(chiTiet));
}

}  // namespace

bool LoiApi::mangHong() const { return ma_ == QLatin1String("OFFLINE") || ma_ == QLatin1String("TIMEOUT"); }

bool LoiApi::saiMatKhau() const { return ma_ == QLatin1String("INVALID_CREDENTIALS"); }

// Wider than mangHong: a server that fails, is busy or answers unreadably also counts. Codes that
// refuse the account, such as INVALID_CREDENTIALS or USER_INACTIVE, are absent, so a refusal does
// not lead to the offline way in.
bool LoiApi::choPhepMoOffline() const {
  static const QStringList codes{"OFFLINE", "TIMEOUT", "SERVER_ERROR", "BAD_RESPONSE", "SSL", "TOO_MANY"};
  return codes.contains(ma_);
}

QString LoiApi::toString() const { return goiY_ ? thongBao_ + '\n' + *goiY_ : thongBao_; }

namespace loi_api {

// An unknown code gives no advice, and toString then shows the message alone.
std::optional<QString> lamGi(const QString& code) {
  if (code == QLatin1String("INVALID_CREDENTIALS"))
    return ngon_ngu::goc("Type the password again. If forgotten, ask your manager to reset it on the web.");
  if (code == QLatin1String("USER_INACTIVE")) return ngon_ngu::goc("Ask your manager to unlock the account on the admin web.");
  if (code == QLatin1String("LOCATION_FORBIDDEN") || code == QLatin1String("FRANCHISE_FORBIDDEN"))
    return ngon_ngu::goc("Ask your manager to assign this account to this store.");
  if (code == QLatin1String("CHAIN_NOT_FOUND")) return ngon_ngu::goc("Check the chain code with your manager.");
  if (code == QLatin1String("CHAIN_REQUIRED"))
    return ngon_ngu::goc("Type the chain code your manager gave you in the Chain code box.");
  if (code == QLatin1String("WRONG_CHAIN"))
    return ngon_ngu::goc("Check the chain code: this account belongs to another chain.");
  return std::nullopt;
}

// A field without a label keeps the name the server uses, so it is still named in the message.
QString tenO(const QString& field) {
  if (field == QLatin1String("username")) return ngon_ngu::goc("Account");
  if (field == QLatin1String("password")) return ngon_ngu::goc("Password");
  if (field == QLatin1String("location_id")) return ngon_ngu::goc("Store code");
  if (field == QLatin1String("franchise_id")) return ngon_ngu::goc("Store");
  return field;
}

// White space is folded before the length is measured, line breaks included. A text of 150
// characters stays whole; one of 151 is cut to 150 and gets the ellipsis. Blank text becomes none,
// so a detail that is present has content.
std::optional<QString> gonLai(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  static const QRegularExpression ws(QStringLiteral("\\s+"));
  QString s = QString(*text).replace(ws, QStringLiteral(" ")).trimmed();
  if (s.isEmpty()) return std::nullopt;
  if (s.size() <= 150) return s;
  return s.left(150) + QChar(0x2026);
}

// The order of the handlers matters: TraLoiLaException derives from FormatException and must be
// caught before it, or a Wi-Fi sign-in page would be reported as unreadable data. For the same
// reason std::exception comes after the specific types.
LoiApi loiDeHieu(std::exception_ptr failure) {
  try {
    try {
      // Rethrowing a null pointer is undefined behaviour, so a missing exception gets its own
      // answer.
      if (failure) std::rethrow_exception(failure);
      return loiKhongRo(ngon_ngu::dien("Unknown error: {0}", {QStringLiteral("null")}));
    } catch (const PosApiException& e) {
      return LoiApi(e.ma, e.thongBao, lamGi(e.ma));
    } catch (const ApiException& e) {
      return tuHttp(e);
    } catch (const SocketException&) {
      return LoiApi("OFFLINE", "This device cannot reach the Internet.", ngon_ngu::dien("Check the cable / wifi. Server: {0}", {diaChi()}));
    } catch (const TraLoiLaException& e) {
      return loiTraLoiLa(e.noiDung, e.tu);
    } catch (const TimeoutException&) {
      return LoiApi("TIMEOUT", "The server did not answer in time.",
                    ngon_ngu::goc("Opening with the password stored on this device; invoices will upload once the server recovers."));
    } catch (const FormatException&) {
      return loiDuLieu();
    } catch (const LoiDinhDang&) {
      // A reply field missing or of another kind.
      return loiDuLieu();
    } catch (const Json::parse_error&) {
      return loiDuLieu();
    } catch (const std::exception& e) {
      return loiKhongRo(ngon_ngu::dien("Unknown error: {0}", {QString::fromUtf8(e.what())}));
    } catch (...) {
      return loiKhongRo(ngon_ngu::dien("Unknown error: {0}", {QStringLiteral("unknown")}));
    }
  } catch (...) {
    // Reached when a handler above throws while it builds its message: handlers of the same try do
    // not catch each other's exceptions, so the outer try does.
    return loiKhongRo(ngon_ngu::goc("Unknown error"));
  }
}

bool biTuChoi(std::exception_ptr failure) {
  if (!failure) return false;
  try {
    std::rethrow_exception(failure);
  } catch (const PosApiException&) {
    // unwrap throws this type for a JSON object that does not report success, so the back end did
    // read the request and answer it.
    return true;
  } catch (const ApiException& e) {
    const std::optional<int> st = e.status();
    // A 409 or a 500 counts as a no; a 302, a 504 or a failure without a status does not, and
    // leaves the outcome open.
    return st && *st >= 400 && *st != 502 && *st != 504;
  } catch (...) {
    return false;
  }
}

// None for a PosApiException as well: it is built from the envelope's code and message, without
// the status.
std::optional<int> trangThai(std::exception_ptr failure) {
  if (!failure) return std::nullopt;
  try {
    std::rethrow_exception(failure);
  } catch (const ApiException& e) {
    return e.status();
  } catch (...) {
    return std::nullopt;
  }
}

bool phienBiTuChoi(std::exception_ptr failure) {
  const std::optional<int> st = trangThai(failure);
  // An empty optional equals no number, so a failure without a status gives false.
  return st == 401 || st == 403;
}

}  // namespace loi_api
