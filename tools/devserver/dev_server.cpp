/*
 * Turns each HTTP request into a Reply and writes it to the socket by hand. A request is parsed,
 * recorded when control is on, and run past the list of injected faults, which may answer, hold,
 * delay or cut it; then it is routed by path to the API, the installer download, web pages,
 * pictures or signal texts. Control paths branch off before all that, so a fault cannot block
 * them. Business data lives in the store, while faults, held pushes, recorded requests and
 * overrides live in memory until a reset. Handlers report "not mine" with an empty optional, so
 * their order in the chain matters.
 */
#include "dev_server.h"
#include "dev_print.h"

#include <algorithm>
#include <utility>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace {

const char* tenMethod(QHttpServerRequest::Method m) {
  switch (m) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    default: return "OTHER";
  }
}

// A status without an entry goes out with the phrase "Status", for example "HTTP/1.1 423 Status"
// for a locked prepaid card. Clients go by the number, so a missing phrase does no harm.
QByteArray reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 416: return "Range Not Satisfiable";
    case 418: return "I'm a teapot";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }
std::string serverTime() { return QDateTime::currentDateTimeUtc().toString("yyyy-MM-dd HH:mm:ss").toStdString(); }

// The shape of every successful API answer built here. "meta" is left out altogether when null,
// whereas "data" is always present, even as null.
QByteArray envelope(const Json& data, const Json& meta = nullptr) {
  Json e{{"success", true}, {"data", data}};
  if (!meta.is_null()) e["meta"] = meta;
  return QByteArray::fromStdString(e.dump());
}

// "error" is the code a client can branch on; "message" is the text for people.
QByteArray refusal(const std::string& code, const std::string& message) {
  return QByteArray::fromStdString(Json{{"success", false}, {"error", code}, {"message", message}}.dump());
}

// Parses without exceptions: text that is not JSON gives null, so one bad stored row does not fail
// a whole answer.
Json parseText(const std::string& s) {
  Json v = Json::parse(s, nullptr, false);
  return v.is_discarded() ? Json() : v;
}

// fillRange counts 32-bit words, hence the division: 24 bytes are 6 words and become 48 hex
// characters. The buffer starts uninitialized, so its length must stay a multiple of 4 for every
// byte to be filled.
std::string randomToken() {
  QByteArray b(24, Qt::Uninitialized);
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(b.data()), b.size() / 4);
  return b.toHex().toStdString();
}

// At most 18 digits, because each such number fits a signed 64-bit integer and toLongLong cannot
// overflow. A sign or a blank is refused too.
bool digits(const QByteArray& s) {
  if (s.isEmpty() || s.size() > 18) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// The part of a file of `size` bytes that a "Range" header asks for. A missing, malformed,
// multi-range or non-byte header asks for the whole file (a server may ignore it).
enum class Khoang { CaTep, MotPhan, KhongThoa };
// from and to are inclusive and are meant to be read only after MotPhan. For 1000 bytes,
// "bytes=900-2000" gives 900 to 999, "bytes=-200" gives 800 to 999, "bytes=1000-" cannot be
// satisfied and "bytes=5-3" asks for the whole file.
Khoang docRange(const QByteArray& header, qint64 size, qint64& from, qint64& to) {
  const QByteArray h = header.trimmed();
  if (!h.toLower().startsWith("bytes=")) return Khoang::CaTep;
  const QByteArray wanted = h.mid(6).trimmed();
  const qsizetype dash = wanted.indexOf('-');
  if (wanted.contains(',') || dash < 0) return Khoang::CaTep;
  const QByteArray first = wanted.left(dash).trimmed(), last = wanted.mid(dash + 1).trimmed();
  if (first.isEmpty()) {  // the last N bytes
    if (!digits(last)) return Khoang::CaTep;
    const qint64 n = last.toLongLong();
    if (n == 0 || size == 0) return Khoang::KhongThoa;
    // A suffix longer than the file means all of it: the last 5000 bytes of 1000 start at 0, not
    // at -4000.
    from = std::max<qint64>(0, size - n);
    to = size - 1;
    return Khoang::MotPhan;
  }
  if (!digits(first) || (!last.isEmpty() && !digits(last))) return Khoang::CaTep;
  from = first.toLongLong();
  // Checked before the size, so a reversed range counts as malformed, not as one that cannot be
  // satisfied.
  if (!last.isEmpty() && last.toLongLong() < from) return Khoang::CaTep;
  if (from >= size) return Khoang::KhongThoa;
  to = last.isEmpty() ? size - 1 : std::min(last.toLongLong(), size - 1);
  return Khoang::MotPhan;
}

}  // namespace

// feedGoc_ is the version feed that a reset returns to; feed_ is the copy that is served and that
// the control endpoint edits.
DevServer::DevServer(DevStore& store, bool control) : store_(store), control_(control) {
  feedGoc_ = store_.seed().contains("app_version") ? store_.seed()["app_version"] : Json::object();
  feed_ = feedGoc_;
}

// Builds the same 327803 bytes on each call by hashing the previous hash again and again, so size
// and SHA-256 stay the same between runs. Each pass adds 32 bytes and may overshoot by up to 31,
// which is why 32 more are reserved and the end is cut off.
QByteArray DevServer::trinhCaiMau() {
  QByteArray out("Vantiro POS demo installer: a placeholder of the development back end, not an installer.\n");
  constexpr qsizetype kSize = 320 * 1024 + 123;
  QByteArray block = "vantiro-demo-installer";
  out.reserve(kSize + 32);
  while (out.size() < kSize) {
    block = QCryptographicHash::hash(block, QCryptographicHash::Sha256);
    out += block;
  }
  out.truncate(kSize);
  return out;
}

// Installs the bytes to serve and points the feed at them. A seed that names its own url keeps its
// url, hash and size untouched. The last line also drops edits made to feed_ before this call.
void DevServer::datTrinhCai(QByteArray bytes, const QString& base) {
  trinhCai_ = std::move(bytes);
  if (!feedGoc_.is_object()) feedGoc_ = Json::object();
  if (feedGoc_.value("url", std::string()).empty()) {
    const std::string main = (base + QLatin1String(kTrinhCaiPath)).toStdString();
    feedGoc_["url"] = main;
    feedGoc_["urls"] = Json::array({main, (base + QLatin1String(kTrinhCaiMirror)).toStdString()});
    // Hashes the member, since the parameter was moved from above and no longer holds the bytes.
    feedGoc_["sha256"] = QCryptographicHash::hash(trinhCai_, QCryptographicHash::Sha256).toHex().toStdString();
    feedGoc_["size"] = trinhCai_.size();
  }
  feed_ = feedGoc_;
}

// Serves the installer to GET and HEAD. A HEAD keeps the body in the Reply, so that Content-Length
// is the real size, and headOnly stops the bytes from being sent.
DevServer::Reply DevServer::download(const QHttpServerRequest& req) const {
  const bool head = req.method() == QHttpServerRequest::Method::Head;
  if (!head && req.method() != QHttpServerRequest::Method::Get) return {405, "method not allowed", "text/plain"};
  const qint64 size = trinhCai_.size();
  Reply r{200, trinhCai_, "application/octet-stream"};
  r.headers.append(qMakePair(QByteArray("Accept-Ranges"), QByteArray("bytes")));
  r.headOnly = head;
  qint64 from = 0, to = 0;
  switch (docRange(req.value("range"), size, from, to)) {
    case Khoang::CaTep: break;
    case Khoang::MotPhan:
      r.status = 206;
      // Both ends are inclusive, so the length needs the + 1: 0 to 99 is 100 bytes.
      r.body = trinhCai_.mid(from, to - from + 1);
      r.headers.append(qMakePair(QByteArray("Content-Range"), "bytes " + QByteArray::number(from) + '-' +
                                                                  QByteArray::number(to) + '/' + QByteArray::number(size)));
      break;
    case Khoang::KhongThoa:
      r.status = 416;
      r.body.clear();
      r.contentType = "text/plain";
      r.headers.append(qMakePair(QByteArray("Content-Range"), "bytes */" + QByteArray::number(size)));
      break;
  }
  return r;
}

// Answers directly, without the recording and the fault list that handleRequest applies.
void DevServer::missingHandler(const QHttpServerRequest&, QTcpSocket* socket) {
  send(socket, {404, refusal("NOT_FOUND", "No such endpoint."), "application/json"}, 0);
}

// Always returns true, because each branch has by then answered the socket, dropped it or
// deliberately left it waiting. The path stays percent-encoded, so recorded paths and fault paths
// are compared in that form.
bool DevServer::handleRequest(const QHttpServerRequest& req, QTcpSocket* socket) {
  const QString path = req.url().path(QUrl::FullyEncoded);
  const QByteArray raw = req.body();
  // An empty body and one that is not JSON both become null. Handlers therefore check is_object
  // before reading fields instead of catching parse errors.
  Json body = raw.isEmpty() ? Json() : Json::parse(raw.constData(), raw.constData() + raw.size(), nullptr, false);
  if (body.is_discarded()) body = Json();

  // Tested before recording and faults, so a fault on "*" can still be cleared and control calls
  // do not show up among the recorded requests.
  if (control_ && path.startsWith(QLatin1String("/__dev/"))) {
    send(socket, control(req, path, body), 0);
    return true;
  }
  if (control_) {
    // Header names are case-insensitive in HTTP; lower-casing them gives tests one spelling to
    // look up. When a header is repeated, the last value stays.
    Json headers = Json::object();
    for (const auto& [k, v] : req.headers()) headers[k.toLower().toStdString()] = v.toStdString();
    captured_.push_back({{"method", tenMethod(req.method())},
                         {"path", path.toStdString()},
                         {"query", req.url().query(QUrl::FullyEncoded).toStdString()},
                         {"headers", headers},
                         {"body", body},
                         {"raw_body", raw.left(4096).toStdString()}});
    // Keeps the newest 500 requests, dropping the oldest, so a long session does not grow without
    // end.
    if (captured_.size() > 500) captured_.erase(captured_.begin());
  }

  int delay = 0;
  // -1 means no cut. 0 is a real value: headers go out and no byte of the body follows.
  qint64 cut = -1;
  // The first fault whose path matches decides and later ones are not looked at, so the order in
  // which faults were added matters.
  for (qsizetype i = 0; i < faults_.size(); ++i) {
    Fault& f = faults_[i];
    const bool match = f.path.endsWith('*') ? path.startsWith(f.path.chopped(1)) : path == f.path;
    if (!match) continue;
    // Copied because removeAt on the next line may destroy the element that f refers to; from here
    // on the code must use the copy.
    const Fault use = f;
    // Counts down on each match: a fault with times 2 goes to 1, then to 0 and is removed. A
    // negative count is never lowered, so such a fault stays until cleared.
    if (f.times > 0 && --f.times == 0) faults_.removeAt(i);
    if (use.mode == QLatin1String("hang")) return true;  // accepted, never answered
    if (use.mode == QLatin1String("drop")) {
      socket->abort();
      return true;
    }
    if (use.mode == QLatin1String("hold") && req.method() == QHttpServerRequest::Method::Post) {
      // Kept, not carried out, until released; an unsigned one is refused as usual.
      if (std::optional<Json> who = authed(req)) {
        // Keeps the parsed body and the signed-in user, since the request object is not kept. The
        // socket is a QPointer, so a caller that goes away leaves null rather than a dangling
        // pointer. The fault id lets a release find the push even after the fault has used up its
        // count.
        held_.append({QPointer<QTcpSocket>(socket), body, std::move(*who), use.id});
        return true;
      }
      break;
    }
    // The configured answer replaces the real one: no handler runs and nothing in the store
    // changes.
    if (use.mode == QLatin1String("reply")) {
      send(socket, {use.status, use.body, use.contentType, use.location}, use.delayMs);
      return true;
    }
    if (use.mode == QLatin1String("lose")) {
      // The work is done and its result thrown away, exceptions included, then the connection is
      // aborted without one byte of an answer. The caller cannot tell this from a request that
      // never arrived.
      try {
        route(req, path, body);
      } catch (...) {
      }
      socket->abort();
      return true;
    }
    if (use.mode == QLatin1String("lost")) {
      // The request is carried out, then its answer is lost on the way back: the headers arrive,
      // the body never does (so the client cannot take the connection for an idle one and send
      // the request again).
      Reply done;
      try {
        done = route(req, path, body);
      } catch (const std::exception& e) {
        done = {500, QByteArray::fromStdString(Json{{"success", false}, {"message", e.what()}}.dump())};
      }
      // The last 0 is the cut: the headers announce the full length and no body follows.
      send(socket, done, 0, 0);
      return true;
    }
    // "slow" and "cut" change only how the answer is sent, so the request goes on to the normal
    // route below. A negative byte count becomes 0, because -1 would mean no cut.
    if (use.mode == QLatin1String("slow")) delay = use.delayMs;
    if (use.mode == QLatin1String("cut")) cut = std::max<qint64>(0, use.bytes);
    break;
  }
  Reply r;
  // The one place where exceptions of the normal route end. A field of the wrong JSON type throws
  // inside a handler and becomes a 500 here, with the exception text as the message.
  try {
    r = route(req, path, body);
  } catch (const std::exception& e) {
    r = {500, QByteArray::fromStdString(Json{{"success", false}, {"message", e.what()}, {"exception", "DevServerError"}}.dump())};
  }
  send(socket, r, delay, cut);
  return true;
}

// Describes a fault for the control answers. "times" is what is left, not what was asked for, and
// "held" counts the pushes still waiting under this fault's id.
Json DevServer::faultJson(const Fault& f) const {
  Json o{{"id", f.id}, {"path", f.path.toStdString()}, {"mode", f.mode.toStdString()}, {"times", f.times}};
  if (f.mode == QLatin1String("reply")) o["status"] = f.status;
  if (f.delayMs > 0) o["delay_ms"] = f.delayMs;
  if (f.mode == QLatin1String("cut")) o["bytes"] = f.bytes;
  if (f.mode == QLatin1String("hold"))
    o["held"] = std::count_if(held_.cbegin(), held_.cend(), [&f](const Held& h) { return h.faultId == f.id; });
  return o;
}

// With cutAfter >= 0 the headers announce the whole body but only that many bytes go out.
void DevServer::send(QTcpSocket* socket, const Reply& r, int delayMs, qint64 cutAfter) {
  QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reason(r.status) + "\r\n";
  out += "Content-Type: " + r.contentType + "\r\n";
  // Always the size of the whole body, also for a HEAD or a cut. That is what lets the client see
  // that a cut answer is incomplete.
  out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
  if (!r.location.isEmpty()) out += "Location: " + r.location + "\r\n";
  for (const auto& [name, value] : r.headers) out += name + ": " + value + "\r\n";
  // Each connection carries one answer and is then closed, so no state has to be kept between
  // requests.
  out += "Connection: close\r\n\r\n";
  if (!r.headOnly) out += cutAfter >= 0 ? r.body.left(cutAfter) : r.body;
  QPointer<QTcpSocket> s(socket);
  const bool cut = cutAfter >= 0;
  // Captures the finished bytes by value, because with a delay it runs after the Reply is gone.
  // The socket may have been deleted or closed by then, so both are checked first.
  auto write = [s, out, cut] {
    if (!s || s->state() != QAbstractSocket::ConnectedState) return;
    s->write(out);
    // A full answer closes the connection in an orderly way, which lets pending bytes go out;
    // abort would discard them.
    if (!cut) {
      s->disconnectFromHost();
      return;
    }
    // A cut mid-body: the client has read what was sent before the connection goes.
    QTimer::singleShot(100, s, [s] {
      if (s) s->abort();
    });
  };
  // The socket is the timer's context object, so a delayed write is dropped with it if the client
  // leaves first.
  if (delayMs > 0) QTimer::singleShot(delayMs, socket, write);
  else write();
}

// The control endpoints for tests: they change server state directly, ask for no sign-in, and are
// reached only when control is on. Endpoints that need an object as body test for it in their
// condition, so another body falls through to the 404 at the end.
DevServer::Reply DevServer::control(const QHttpServerRequest& req, const QString& path, const Json& body) {
  // Recorded raw bodies may hold bytes that are not UTF-8, for instance a character split at 4096
  // bytes. The default dump would throw on them; this one puts replacement characters instead.
  if (path == QLatin1String("/__dev/requests")) return {200, QByteArray::fromStdString(captured_.dump(-1, ' ', false, Json::error_handler_t::replace))};
  if (path == QLatin1String("/__dev/reset")) {
    captured_ = Json::array();
    faults_.clear();
    // The list is swapped for an empty one first and the old one is walked, so whatever an abort
    // sets off finds no held pushes. Their callers lose the connection and the pushes are never
    // carried out.
    for (const Held& h : std::exchange(held_, {}))
      if (h.socket) h.socket->abort();
    feed_ = feedGoc_;
    caiDat_.reset();
    tienTe_.reset();
    khuyenMai_.reset();
    // Open drafts go together with the marks of closed orders and codes. A mark left behind would
    // make a later draft push with the same uuid or code answer "closed" instead of opening the
    // order.
    store_.exec("DELETE FROM open_drafts");
    store_.exec("DELETE FROM closed_orders");
    store_.exec("DELETE FROM closed_codes");
    store_.exec("DELETE FROM table_status");
    // Web orders still waiting are withdrawn (their ids are not given again).
    moDonWeb();
    store_.exec("UPDATE web_orders SET status = 'withdrawn' WHERE status = 'pending'");
    resetHotel();
    gioKs_.reset();
    resetKitchen();
    resetEquipment();
    resetPrepaid();
    resetPoints();
    caiDatThem_ = Json::object();
    resetReturns();
    resetDeposits();
    ssoCoUrl_ = true;
    logTuChoi_ = false;
    return {200, envelope(nullptr)};
  }
  // Each area's control handler gives an empty optional for paths that are not its own, and the
  // search goes on below.
  if (auto r = controlWebOrders(path, body)) return *r;
  if (path == QLatin1String("/__dev/hotel-time")) {
    // {"now": "yyyy-MM-dd HH:mm:ss"} sets the demo hotel's clock; null gives it back the real one.
    const QDateTime t = body.is_object() && body.value("now", Json()).is_string()
                            ? QDateTime::fromString(QString::fromStdString(body["now"].get<std::string>()), "yyyy-MM-dd HH:mm:ss")
                            : QDateTime();
    // A text in another format is treated like null and gives back the real clock, without an
    // error.
    if (t.isValid()) gioKs_ = t;
    else gioKs_.reset();
    return {200, envelope(nullptr)};
  }
  if (path == QLatin1String("/__dev/invoice-time")) {
    // {"t0": "yyyy-MM-dd HH:mm:ss"}: the demo invoices dated from then (they are from the start).
    const QDateTime t = body.is_object() && body.value("t0", Json()).is_string()
                            ? QDateTime::fromString(QString::fromStdString(body["t0"].get<std::string>()), "yyyy-MM-dd HH:mm:ss")
                            : QDateTime();
    // Unlike the hotel clock, a missing or unreadable time is refused, and batDau_ keeps its
    // value.
    if (!t.isValid()) return {422, QByteArray::fromStdString(Json{{"success", false}, {"message", "t0: yyyy-MM-dd HH:mm:ss"}}.dump())};
    batDau_ = t;
    return {200, envelope(nullptr)};
  }
  if (path == QLatin1String("/__dev/fault") && body.is_object()) {
    // 0 is refused because handleRequest counts down only positive numbers: a fault with 0 would
    // never run out, the opposite of what it seems to ask for.
    if (body.contains("times") && (!body["times"].is_number_integer() || body["times"].get<qint64>() == 0))
      return {422, QByteArray::fromStdString(
                       Json{{"success", false},
                            {"message", "times: the number of requests the fault takes (1 or more), or negative for "
                                        "every request until it is cleared"}}
                           .dump())};
    Fault f;
    // An empty object is already a complete fault: path "*", mode "reply", status 500 and times
    // -1, so every request outside the control paths fails until the fault is cleared.
    f.path = QString::fromStdString(body.value("path", std::string("*")));
    f.mode = QString::fromStdString(body.value("mode", std::string("reply")));
    f.status = body.value("status", 500);
    // A text is sent as it stands, which allows bodies that are not JSON; any other value is sent
    // as its JSON text.
    f.body = QByteArray::fromStdString(body.contains("body") && body["body"].is_string() ? body["body"].get<std::string>()
                                       : body.contains("body") ? body["body"].dump() : std::string());
    f.contentType = QByteArray::fromStdString(body.value("content_type", std::string("application/json")));
    f.location = QByteArray::fromStdString(body.value("location", std::string()));
    f.delayMs = body.value("delay_ms", 0);
    f.bytes = body.value("bytes", qint64(0));
    // Read as 64 bits and clamped before it is narrowed to int, so a huge count cannot wrap to a
    // negative one. Every negative value becomes -1.
    f.times = int(std::clamp<qint64>(body.value("times", qint64(-1)), -1, 1'000'000));
    // A release carries out held requests with dayHoaDon and nothing else, so holding another path
    // could not be undone properly.
    if (f.mode == QLatin1String("hold") && f.path != QLatin1String("/api/v1/invoices"))
      return {422, QByteArray::fromStdString(
                       Json{{"success", false}, {"message", "hold: only the invoice push (/api/v1/invoices) can be held"}}.dump())};
    f.id = nextFaultId_++;
    faults_.append(f);
    return {200, envelope(faultJson(f))};
  }
  if (path == QLatin1String("/__dev/faults")) {
    Json out = Json::array();
    for (const Fault& f : faults_) out.push_back(faultJson(f));
    return {200, envelope(out)};
  }
  if (path == QLatin1String("/__dev/held")) {
    // The invoice pushes held: the fault that holds each and the uuids it carries, oldest first.
    Json out = Json::array();
    for (const Held& h : held_) {
      Json uuids = Json::array();
      // Bodies are held unchecked, so the shape is tested here; a malformed push is listed with no
      // uuids.
      if (h.body.is_object() && h.body.value("invoices", Json()).is_array())
        for (const Json& it : h.body["invoices"])
          if (it.is_object()) uuids.push_back(it.value("uuid", Json()));
      out.push_back({{"fault", h.faultId}, {"uuids", uuids}});
    }
    return {200, envelope(out)};
  }
  if (path == QLatin1String("/__dev/release")) {
    // The held pushes of one fault ({"id": n}), or all of them: carried out and answered in the
    // order they came, also those whose caller went meanwhile.
    const int id = body.is_object() && body.value("id", Json()).is_number_integer() ? body["id"].get<int>() : 0;
    QList<Held> go;
    // takeAt moves the next element into place i, so the index goes up only when nothing was
    // taken. The chosen pushes leave held_ before any is carried out.
    for (qsizetype i = 0; i < held_.size();)
      if (id == 0 || held_[i].faultId == id) go.append(held_.takeAt(i));
      else ++i;
    // Each push runs with the user read when it arrived. Failures are caught one by one, so a push
    // that throws gets its own 500 and the rest still run.
    for (const Held& h : go) {
      Reply r;
      try {
        r = dayHoaDon(h.body, h.who);
      } catch (const std::exception& e) {
        r = {500, QByteArray::fromStdString(Json{{"success", false}, {"message", e.what()}}.dump())};
      }
      // The work above is done in any case; only the answer is skipped when the caller has gone.
      if (h.socket) send(h.socket, r, 0);
    }
    return {200, envelope(Json{{"released", go.size()}})};
  }
  if (path == QLatin1String("/__dev/faults/clear")) {
    // One fault by its id, those of a path, or all of them; nothing else is reset.
    const Json& b = body.is_object() ? body : Json::object();
    const qsizetype before = faults_.size();
    if (b.contains("id")) {
      const int id = b["id"].is_number_integer() ? b["id"].get<int>() : -1;
      faults_.removeIf([id](const Fault& f) { return f.id == id; });
    } else if (b.contains("path") && b["path"].is_string()) {
      const QString p = QString::fromStdString(b["path"].get<std::string>());
      faults_.removeIf([&p](const Fault& f) { return f.path == p; });
    } else {
      faults_.clear();
    }
    return {200, envelope(Json{{"cleared", before - faults_.size()}})};
  }
  if (path == QLatin1String("/__dev/app-version") && body.is_object()) {
    // Replaces fields of the version feed (e.g. a newer "version", a wrong "sha256").
    if (!feed_.is_object()) feed_ = Json::object();
    // A shallow merge: fields named in the body replace those of the feed and the others stay. A
    // reset brings back feedGoc_.
    for (const auto& [k, v] : body.items()) feed_[k] = v;
    return {200, envelope(feed_)};
  }
  if (path == QLatin1String("/__dev/currencies") && body.is_object()) {
    // The "data" of "/currencies" until the next reset, as given (rates as numbers or texts).
    tienTe_ = body;
    return {200, envelope(nullptr)};
  }
  if (path == QLatin1String("/__dev/promotions") && body.is_object() && body.value("promotions", Json()).is_array()) {
    // {"promotions": [...]}: the list "/promotions" answers until the next reset, as given.
    khuyenMai_ = body["promotions"];
    return {200, envelope(nullptr)};
  }
  if (path == QLatin1String("/__dev/store-settings") && body.is_object()) {
    // Replaces the store settings object sent with the configuration, in the given key order.
    caiDat_ = body;
    return {200, envelope(nullptr)};
  }
  if (path == QLatin1String("/__dev/store-setting") && body.is_object() && body.contains("key")) {
    // Sets one store setting (a text; null removes it) over what every store is sent.
    const std::string key = body["key"].is_string() ? body["key"].get<std::string>() : std::string();
    if (key.empty()) return {422, envelope(nullptr)};
    // Kept apart from the settings object itself, so it still applies when "/__dev/store-settings"
    // has replaced that object.
    if (body.contains("value") && !body["value"].is_null()) caiDatThem_[key] = body["value"];
    else caiDatThem_.erase(key);
    return {200, envelope(caiDatThem_)};
  }
  if (path == QLatin1String("/__dev/stock") && body.is_object()) return controlStock(body);
  // Stores a text by name, which is then served as plain text under "/signals/" followed by the
  // name.
  if (path == QLatin1String("/__dev/signal") && body.is_object()) {
    store_.exec("INSERT OR REPLACE INTO signals (name, text) VALUES (?, ?)", {body["name"], body["text"]});
    return {200, envelope(nullptr)};
  }
  if (auto r = controlTerminal(path, body)) return *r;
  if (auto r = controlPayment(path, body)) return *r;
  if (auto r = controlKitchen(path, body)) return *r;
  if (auto r = controlEquipment(path)) return *r;
  if (auto r = controlPrepaid(path)) return *r;
  if (auto r = controlPoints(path)) return *r;
  return {404, refusal("NOT_FOUND", "No such control.")};
}

// Keeps one draft per order (uuid): a new code of the same order replaces its row, and a code
// that another order already holds is answered with the next free number of its stem. Answers
// the code the draft is kept under.
std::string DevServer::luuNhap(const Json& it, const std::string& uuid) {
  // The next number after every kept code of a stem (the code up to its last dot).
  auto tiepTheo = [this](const std::string& goc) {
    // A prefix test with substr, not LIKE, so "%" or "_" in a code has no special meaning.
    qint64 max = 0;
    for (const Json& r : store_.query("SELECT invoice_code FROM open_drafts WHERE substr(invoice_code, 1, ?) = ?",
                                      {Json(goc.size()), goc})) {
      const std::string tail = r["invoice_code"].get<std::string>().substr(goc.size());
      // Counts only tails made of digits alone: under the stem "DH." the code "DH.00007" counts,
      // while "DH.250101.1.1.00005" has dots in its tail and does not. The length limit keeps
      // stoll from overflowing.
      if (!tail.empty() && tail.size() < 18 && tail.find_first_not_of("0123456789") == std::string::npos)
        max = std::max<qint64>(max, std::stoll(tail));
    }
    char buf[32];
    // Padded to five digits, so 7 is followed by "00008"; a larger number simply grows longer.
    std::snprintf(buf, sizeof buf, "%05lld", static_cast<long long>(max + 1));
    return goc + buf;
  };
  std::string code = it.contains("invoice_code") && it["invoice_code"].is_string() ? it["invoice_code"].get<std::string>() : "";
  // Without a code from the caller the order keeps the one it already has, so repeated saves do
  // not use up numbers. A new order gets the next one under "DH.".
  if (code.empty()) {
    const Json cu = store_.query("SELECT invoice_code FROM open_drafts WHERE uuid = ?", {uuid});
    code = cu.empty() ? tiepTheo("DH.") : cu[0]["invoice_code"].get<std::string>();
  } else {
    const Json holder = store_.query("SELECT uuid FROM open_drafts WHERE invoice_code = ?", {code});
    // The code belongs to another order. For "DH.250101.1.2.00004" the stem is "DH.250101.1.2.",
    // and the new code is one above the highest number kept under it. The same order sending its
    // own code again keeps it.
    if (!holder.empty() && holder[0]["uuid"] != uuid) code = tiepTheo(code.substr(0, code.rfind('.') + 1));
  }
  // INSERT OR REPLACE rewrites the whole row, so the first opening time has to be read beforehand
  // and put back; otherwise each save would make the order look newly opened.
  const Json cu = store_.query("SELECT opened_at FROM open_drafts WHERE uuid = ?", {uuid});
  const qint64 openedAt = cu.empty() ? nowMs() : cu[0]["opened_at"].get<qint64>();
  store_.exec("INSERT OR REPLACE INTO open_drafts (uuid, invoice_code, location_id, payload, opened_at, saved_at)"
              " VALUES (?, ?, ?, ?, ?, ?)",
              {uuid, code, it.value("location_id", Json()), it["payload"].dump(), openedAt, nowMs()});
  return code;
}

// The invoice push: sales, drafts of open orders and the closes of voided or merged-away orders,
// each by its uuid.
DevServer::Reply DevServer::dayHoaDon(const Json& body, const Json& w) {
  // Takes a batch and answers one result per entry, in the same order. An entry refused for its
  // content only gets its own status and the others go on, whereas an exception undoes the whole
  // batch. Called by the invoice endpoint and by the release of held pushes.
  if (!body.is_object() || !body.contains("invoices") || !body["invoices"].is_array())
    return {422, QByteArray::fromStdString(Json{{"message", "Invalid."}, {"errors", {{"invoices", {"required"}}}}}.dump())};
  Json results = Json::array();
  // One transaction for the whole batch: one commit, not one per invoice.
  store_.exec("BEGIN IMMEDIATE");
  // After any exception no entry of the batch stays, so the sender can push all of it again.
  // Rethrowing leaves the 500 to the caller, and the rollback must come first or the transaction
  // would stay open for the next request.
  try {
    for (const Json& it : body["invoices"]) {
      const std::string uuid = it.is_object() ? it.value("uuid", std::string()) : std::string();
      Json r{{"uuid", uuid}, {"status", "received"}, {"error", nullptr}};
      // An entry that is no object got an empty uuid above, so the test stops there and never
      // reads fields from it.
      const bool valid = !uuid.empty() && it.contains("payload") && it["payload"].is_object();
      if (!valid) {
        r["status"] = "invalid";
        r["error"] = "uuid and payload are required";
      } else if (it.contains("location_id") && !store_.query("SELECT 1 FROM stores WHERE location_id = ?", {it["location_id"]}).size()) {
        // An entry that names no location passes this test; a location that is named must be one
        // of the known stores.
        r["status"] = "location_forbidden";
        r["error"] = "unknown location";
      } else if (it["payload"].value("status", std::string()) == "void") {
        // The open order of a voided table, or of one merged into another, is closed and stays
        // closed; a repeat answers "duplicate".
        store_.exec("DELETE FROM open_drafts WHERE uuid = ?", {uuid});
        store_.exec("INSERT OR IGNORE INTO closed_orders (uuid, location_id, reason, closed_at) VALUES (?, ?, ?, ?)",
                    {uuid, it.value("location_id", Json()), it["payload"].value("reason", Json()), nowMs()});
        // changes() speaks of the latest write, so it has to be read right after the insert. Zero
        // rows means the order was already closed.
        if (store_.changes() == 0) r["status"] = "duplicate";
      } else if (it["payload"].value("status", std::string()) == "draft") {
        // A draft of a closed order (one that left late: voided, merged away or paid, also
        // when it names the paid order by its code only) opens nothing again.
        const Json code = it.contains("invoice_code") && it["invoice_code"].is_string() ? it["invoice_code"] : Json();
        // Closed either by its own uuid or by its code at the same location. IS, unlike =, matches
        // null with null, so entries without a location are found as well.
        const bool dong = !store_.query("SELECT 1 FROM closed_orders WHERE uuid = ?", {uuid}).empty() ||
                          (code.is_string() && !store_.query("SELECT 1 FROM closed_codes WHERE code = ? AND location_id IS ?",
                                                             {code, it.value("location_id", Json())})
                                                    .empty());
        if (!dong) {
          // Sent back because it may differ from the code that was pushed, when another order
          // already held that one.
          r["invoice_code"] = luuNhap(it, uuid);
        } else {
          r["status"] = "closed";
          // The draft may have been recognised by its code alone. Recording its uuid stops later
          // pushes of it even when they carry no code. A uuid that is already closed keeps its
          // first reason.
          store_.exec("INSERT OR IGNORE INTO closed_orders (uuid, location_id, reason, closed_at) VALUES (?, ?, 'paid', ?)",
                      {uuid, it.value("location_id", Json()), nowMs()});
        }
      } else {
        // An invoice number is held once: a sale (another request id) under a number another
        // sale holds is refused, never entered beside it (the same statement looks it up).
        const Json code = it["payload"].contains("invoice_code") ? it["payload"]["invoice_code"] : Json();
        // Without an invoice_code ?6 is null: the number check is skipped and the row is filed
        // under the payload's invoice_no. A repeat of the same sale passes the number check, since
        // its own uuid is excluded, and is then ignored by the insert.
        store_.exec("INSERT OR IGNORE INTO invoices (uuid, location_id, invoice_code, payload, received_at) SELECT ?1, ?2, ?3, ?4, ?5"
                    " WHERE ?6 IS NULL OR NOT EXISTS (SELECT 1 FROM invoices WHERE invoice_code = ?6 AND uuid <> ?1)",
                    {uuid, it.value("location_id", Json()), code.is_null() ? it["payload"].value("invoice_no", Json()) : code,
                     it["payload"].dump(), nowMs(), code});
        // No row written can mean two things: this uuid is already stored, or the number belongs
        // to another sale. Looking for the uuid tells them apart.
        if (store_.changes() == 0 && store_.query("SELECT 1 FROM invoices WHERE uuid = ?", {uuid}).empty()) {
          r["status"] = "number_taken";
          r["error"] = "invoice_code " + (code.is_string() ? code.get<std::string>() : code.dump()) + " is already held by another sale";
          results.push_back(r);
          // Skips the closing steps below: a refused sale has not paid the order, so its draft
          // must stay open. The result is pushed here because the push at the end of the loop is
          // skipped too.
          continue;
        }
        if (store_.changes() == 0) {
          r["status"] = "duplicate";
        } else {
          // Done for a newly entered sale only, so a repeated push does not go through these two
          // calls again.
          ghiNguoiBan(uuid, w);
          dongCocTheoHoaDon(it["payload"], uuid);
        }
        // The order is paid: its draft is closed for good, so a draft push that arrives late
        // opens nothing again. The invoice has a uuid of its own and names its order by the
        // order code.
        const Json loc = it.value("location_id", Json());
        // Runs for a duplicate as well as for a new sale, and the inserts ignore what is already
        // there.
        store_.exec("INSERT OR IGNORE INTO closed_orders (uuid, location_id, reason, closed_at) VALUES (?, ?, 'paid', ?)",
                    {uuid, loc, nowMs()});
        store_.exec("DELETE FROM open_drafts WHERE uuid = ?", {uuid});
        if (const Json& oc = it["payload"].contains("order_code") ? it["payload"]["order_code"] : Json(); oc.is_string()) {
          // Finds the draft's uuid through the order code, so it must run before the DELETE
          // further down removes that draft.
          store_.exec("INSERT OR IGNORE INTO closed_orders (uuid, location_id, reason, closed_at)"
                      " SELECT uuid, location_id, 'paid', ? FROM open_drafts WHERE invoice_code = ? AND location_id IS ?",
                      {nowMs(), oc, loc});
          // Kept even when no draft with this code exists: one that arrives later with the code
          // finds this row and is answered "closed".
          store_.exec("INSERT OR IGNORE INTO closed_codes (location_id, code, closed_at) VALUES (?, ?, ?)", {loc, oc, nowMs()});
          store_.exec("DELETE FROM open_drafts WHERE invoice_code = ? AND location_id IS ?", {oc, loc});
        }
      }
      results.push_back(r);
    }
    store_.exec("COMMIT");
  } catch (...) {
    store_.exec("ROLLBACK");
    throw;
  }
  return {200, envelope(results, {{"chua_vao_so", {{"n", 0}}}})};
}

// A kept draft as the back end lists an open order: the table number read from "Table N",
// the items with the product names of the catalog.
Json DevServer::donMo(const Json& row) {
  // Unreadable payload text does not throw; the order is then listed with no table number, no
  // items and no note.
  const Json payload = Json::parse(row["payload"].get<std::string>(), nullptr, false);
  Json tableNo = nullptr;
  const std::string name = payload.is_object() ? payload.value("table_name", std::string()) : std::string();
  // "Table 12" gives 12, while "Table 12A" or "Terrace" leaves null. Under 24 characters means at
  // most 17 digits, so stoll cannot overflow.
  if (name.rfind("Table ", 0) == 0 && name.size() > 6 && name.find_first_not_of("0123456789", 6) == std::string::npos &&
      name.size() < 24)
    tableNo = std::stoll(name.substr(6));
  Json items = Json::array();
  if (payload.is_object() && payload.contains("items") && payload["items"].is_array())
    for (const Json& i : payload["items"]) {
      if (!i.is_object()) continue;
      Json item{{"product_id", i.value("product_id", Json())},
                {"variation_id", i.value("variation_id", Json())},
                {"unit_price", i.value("unit_price", Json(0))},
                {"quantity", i.value("quantity", Json(0))},
                {"note", i.value("note", Json(""))}};
      // The name is read from the catalog when the list is made, so it follows later changes to
      // the product. An item whose product is not found is still listed, without a name.
      const Json p = store_.query("SELECT json FROM products WHERE id = ?", {i.value("product_id", Json())});
      if (!p.empty()) {
        const Json pj = Json::parse(p[0]["json"].get<std::string>(), nullptr, false);
        if (pj.is_object() && pj.contains("name")) item["name"] = pj["name"];
      }
      items.push_back(std::move(item));
    }
  const QDateTime mo = QDateTime::fromMSecsSinceEpoch(row["opened_at"].get<qint64>());
  return {{"table_no", tableNo},
          {"items", items},
          {"mo_luc", mo.toString(Qt::ISODateWithMs).toStdString()},
          {"order_code", row["invoice_code"]},
          {"uuid", row["uuid"]},
          {"ghi_chu", payload.is_object() ? payload.value("order_note", Json()) : Json()}};
}

// Finds the user behind the bearer token. The row is read again on each request, so an account
// made inactive is refused at once although its token still exists. franchise_id comes from the
// token, so two sign-ins of one account can work for different stores.
std::optional<Json> DevServer::authed(const QHttpServerRequest& req) {
  const QByteArray h = req.value("authorization");
  if (!h.startsWith("Bearer ")) return std::nullopt;
  const Json rows = store_.query(
      "SELECT t.user_id, t.franchise_id, u.username, u.name, u.roles, u.permissions, u.stores, u.active FROM tokens t"
      " JOIN users u ON u.id = t.user_id WHERE t.token = ?",
      {h.mid(7).trimmed().toStdString()});
  if (rows.empty() || rows[0]["active"].get<qint64>() == 0) return std::nullopt;
  return rows[0];
}

// Dispatches by the start of the path. Cutting 7 characters off "/api/v1/me" leaves "/me", with
// the slash the handlers compare against. The installer paths answer 404 until datTrinhCai has
// supplied bytes.
DevServer::Reply DevServer::route(const QHttpServerRequest& req, const QString& path, const Json& body) {
  if (path.startsWith(QLatin1String("/api/v1/"))) return api(req, path.mid(7), body);
  if (!trinhCai_.isEmpty() && (path == QLatin1String(kTrinhCaiPath) || path == QLatin1String(kTrinhCaiMirror)))
    return download(req);
  if (path.startsWith(QLatin1String("/web/"))) return trangWeb(path);
  if (path.startsWith(QLatin1String("/uploads/img/"))) {
    // Demo pictures: a coloured tile per product, drawn on request.
    static const QRegularExpression re(QStringLiteral("^/uploads/img/demo-(\\d+)\\.png$"));
    const auto m = re.match(path);
    if (!m.hasMatch()) return {404, "not found", "text/plain"};
    const int id = m.captured(1).toInt();
    if (store_.query("SELECT 1 FROM products WHERE id = ?", {id}).empty()) return {404, "not found", "text/plain"};
    QImage img(256, 256, QImage::Format_RGB32);
    // Hue and circle size follow from the id, so a product always gets the same picture. Id 7
    // gives hue 329 and radius 64; radii run from 40 to 88 and repeat every five ids.
    img.fill(QColor::fromHsv((id * 47) % 360, 150, 220));
    QPainter painter(&img);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 170));
    painter.drawEllipse(QPoint(128, 128), 40 + (id % 5) * 12, 40 + (id % 5) * 12);
    // Painting has to be finished before the image is saved.
    painter.end();
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return {200, png, "image/png"};
  }
  if (path.startsWith(QLatin1String("/signals/"))) {
    const Json rows = store_.query("SELECT text FROM signals WHERE name = ?", {path.mid(9).toStdString()});
    if (rows.empty()) return {404, "not found", "text/plain"};
    return {200, QByteArray::fromStdString(rows[0]["text"].get<std::string>()), "text/plain"};
  }
  return {404, refusal("NOT_FOUND", "No such endpoint.")};
}

// Answers the paths under "/api/v1", with that prefix removed. The version feed and the sign-in
// come first because they work without a token; everything after the authed check needs one. Area
// handlers are asked in turn and the first that returns a reply wins; the remaining endpoints are
// handled directly below them.
DevServer::Reply DevServer::api(const QHttpServerRequest& req, const QString& p, const Json& body) {
  const std::string m = tenMethod(req.method());
  const QUrlQuery q(req.url());
  const Json& seed = store_.seed();
  const Json& chain = seed["chain"];

  if (p == QLatin1String("/app-version") && m == "GET") return {200, envelope(feed_)};

  if (p == QLatin1String("/auth/login") && m == "POST") {
    if (!body.is_object()) return {422, QByteArray::fromStdString(Json{{"message", "Invalid body."}, {"errors", {{"username", {"required"}}}}}.dump())};
    const std::string user = body.value("username", std::string());
    const std::string pass = body.value("password", std::string());
    const std::string chainCode = body.value("ma_chuoi", std::string());
    // Refusals come in a fixed order: chain code missing, chain unknown, wrong account or
    // password, then account locked. A client therefore learns about one problem at a time.
    if (chainCode.empty()) return {422, refusal("CHAIN_REQUIRED", "The chain code is required.")};
    if (chainCode != chain["ma_chuoi"].get<std::string>()) return {404, refusal("CHAIN_NOT_FOUND", "No chain has this code.")};
    const Json rows = store_.query("SELECT * FROM users WHERE username = ?", {user});
    // The sent password is hashed with the account's own salt and compared with the stored hash.
    // An unknown account gets the same answer as a wrong password, and the locked state is told
    // only after the password matched.
    if (rows.empty() || DevStore::bamMatKhau(QString::fromStdString(rows[0]["salt"].get<std::string>()),
                                             QString::fromStdString(pass))
                                .toStdString() != rows[0]["password_sha"].get<std::string>())
      return {401, refusal("INVALID_CREDENTIALS", "Wrong account or password.")};
    const Json& u = rows[0];
    if (u["active"].get<qint64>() == 0) return {401, refusal("USER_INACTIVE", "This account is locked.")};
    const Json stores = parseText(u["stores"].get<std::string>());
    // The store comes from the request, or from the account when it serves exactly one. With
    // several and none named, the list is answered and no token is made. An account without stores
    // signs in with no store, and its token holds null.
    std::optional<qint64> fid;
    if (body.contains("franchise_id") && body["franchise_id"].is_number_integer()) {
      fid = body["franchise_id"].get<qint64>();
      bool mine = false;
      // A named store must be one of the account's own, even if it exists in the chain.
      for (const Json& s : stores) mine = mine || s.get<qint64>() == *fid;
      if (!mine) return {403, refusal("FRANCHISE_FORBIDDEN", "This account does not serve that store.")};
    } else if (stores.size() == 1) {
      fid = stores[0].get<qint64>();
    } else if (stores.size() > 1) {
      Json list = Json::array();
      for (const Json& s : stores) {
        const Json r = store_.query("SELECT franchise_id, name FROM stores WHERE franchise_id = ?", {s});
        if (!r.empty()) list.push_back({{"franchise_id", r[0]["franchise_id"]}, {"name", r[0]["name"]}});
      }
      // Not a finished sign-in: there is no token here, and the client has to call again with the
      // franchise_id it picked.
      return {200, envelope({{"chon_cua_hang", true}, {"stores", list}, {"last_franchise_id", u["last_franchise_id"]}})};
    }
    const std::string token = randomToken();
    store_.exec("INSERT INTO tokens (token, user_id, franchise_id, created_at) VALUES (?, ?, ?, ?)",
                {token, u["id"], fid ? Json(*fid) : Json(), nowMs()});
    // Starts with the chain's location, which stays when no store is known and is replaced by the
    // store's own below.
    Json device{{"business_id", chain["business_id"]}, {"location_id", chain["location_id"]}};
    if (fid) {
      const Json s = store_.query("SELECT * FROM stores WHERE franchise_id = ?", {*fid});
      // Remembered so that the next store list can offer this one through last_franchise_id.
      store_.exec("UPDATE users SET last_franchise_id = ? WHERE id = ?", {*fid, u["id"]});
      device["location_id"] = s[0]["location_id"];
      device["franchise_id"] = *fid;
      // The account's own terminal number ("pos_no" in the seed), else 1; a terminal that names
      // its device key gets the number of that device at this store, one of its own.
      std::optional<qint64> ownNo;
      for (const Json& a : seed["accounts"])
        if (a.value("username", std::string()) == user && a.contains("pos_no") && a["pos_no"].is_number_integer())
          ownNo = a["pos_no"].get<qint64>();
      const std::string key = body.contains("device_key") && body["device_key"].is_string() ? body["device_key"].get<std::string>() : "";
      device["pos_no"] = key.empty() ? ownNo.value_or(1) : soMayCua(*fid, key, ownNo, user);
      device["franchise_name"] = s[0]["name"];
    }
    return {200, envelope({{"token", token},
                           {"device", device},
                           {"user", {{"id", u["id"]}, {"name", u["name"]}}},
                           {"ma_chuoi", chain["ma_chuoi"]},
                           {"permissions", parseText(u["permissions"].get<std::string>())},
                           {"roles", parseText(u["roles"].get<std::string>())}})};
  }

  const std::optional<Json> who = authed(req);
  if (!who) return {401, refusal("UNAUTHENTICATED", "Sign in again.")};
  const Json& w = *who;
  // Each handler returns an empty optional for what it does not know. The folio handler is asked
  // before the general hotel one, so it gets first say on paths both might take.
  if (std::optional<Reply> r = apiWebOrders(req, p, m, body, w)) return *r;
  if (std::optional<Reply> r = apiKitchen(req, p, m, body, w)) return *r;
  if (auto r = apiEquipment(p, m, body, w)) return *r;
  if (auto r = apiTerminal(req, p, m, body, w)) return *r;
  if (auto r = apiInvoices(req, p, m, body, w)) return *r;
  if (std::optional<Reply> folio = apiHotelFolio(req, p, m, body, w)) return *folio;
  if (std::optional<Reply> hotel = apiHotel(req, p, m, body, w)) return *hotel;
  if (auto r = apiStock(req, p, m, body, w)) return *r;
  if (auto r = apiPrepaid(req, p, m, body, w)) return *r;
  if (auto r = apiDeposits(p, m, body, w)) return *r;
  if (auto r = apiPoints(req, p, m, body)) return *r;
  // The location whose drafts and table states a user works on. A token without a store, or with
  // one that is not found, falls back to the chain's location.
  auto locationOf = [&](const Json& fid) -> Json {
    if (fid.is_null()) return chain["location_id"];
    const Json r = store_.query("SELECT location_id FROM stores WHERE franchise_id = ?", {fid});
    return r.empty() ? chain["location_id"] : r[0]["location_id"];
  };

  if (p == QLatin1String("/me") && m == "GET")
    return {200, envelope({{"id", w["user_id"]},
                           {"username", w["username"]},
                           {"name", w["name"]},
                           {"permissions", parseText(w["permissions"].get<std::string>())},
                           {"roles", parseText(w["roles"].get<std::string>())}})};
  if (p == QLatin1String("/franchises") && m == "GET")
    return {200, envelope(store_.query("SELECT franchise_id, name, location_id FROM stores ORDER BY franchise_id"))};
  if (p == QLatin1String("/devices/franchise") && m == "POST") {
    if (!body.is_object() || !body.contains("franchise_id") || !body["franchise_id"].is_number_integer())
      return {422, QByteArray::fromStdString(Json{{"message", "Invalid."}, {"errors", {{"franchise_id", {"required"}}}}}.dump())};
    const Json s = store_.query("SELECT * FROM stores WHERE franchise_id = ?", {body["franchise_id"]});
    if (s.empty()) return {404, refusal("FRANCHISE_NOT_FOUND", "No such store.")};
    // A number no other device of the store holds: the device's own when it names its key.
    const std::string key = body.contains("device_key") && body["device_key"].is_string() ? body["device_key"].get<std::string>() : "";
    const qint64 posNo = soMayCua(body["franchise_id"].get<qint64>(), key, std::nullopt, w.value("username", std::string()));
    // The store is kept with the token, so later requests under the same token work for the new
    // store without another sign-in. mid(7) drops "Bearer " in the same way as authed.
    store_.exec("UPDATE tokens SET franchise_id = ? WHERE token = ?",
                {body["franchise_id"], req.value("authorization").mid(7).trimmed().toStdString()});
    return {200, envelope({{"device",
                            {{"franchise_id", body["franchise_id"]},
                             {"pos_no", posNo},
                             {"location_id", s[0]["location_id"]},
                             {"franchise_name", s[0]["name"]}}}})};
  }
  if (p == QLatin1String("/catalog") && m == "GET") {
    // Times are stored as "yyyy-MM-dd HH:mm:ss", which sorts as text in the order of time, so a
    // plain comparison finds newer rows. The server_time in the answer has the same format.
    // Without "since" the whole catalog is sent.
    const std::string since = q.queryItemValue("since", QUrl::FullyDecoded).toStdString();
    // The table name is joined into the SQL because a placeholder cannot stand for one; it must
    // stay one of the fixed names passed below.
    auto rows = [&](const char* table) {
      Json out = Json::array();
      const Json r = since.empty() ? store_.query(std::string("SELECT json FROM ") + table + " ORDER BY id")
                                   : store_.query(std::string("SELECT json FROM ") + table + " WHERE updated_at > ? ORDER BY id", {since});
      for (const Json& x : r) out.push_back(parseText(x["json"].get<std::string>()));
      return out;
    };
    return {200, envelope({{"products", rows("products")}, {"variations", rows("variations")}, {"customers", rows("customers")}},
                          {{"server_time", serverTime()}})};
  }
  if (p == QLatin1String("/catalog-options") && m == "GET")
    return {200, envelope({{"categories", store_.query("SELECT id, name FROM categories ORDER BY id")},
                           {"units", store_.query("SELECT id, name FROM units ORDER BY id")},
                           {"customer_groups", store_.query("SELECT id, name FROM customer_groups ORDER BY id")}})};
  if (p == QLatin1String("/products") && m == "POST") {
    // A new product or service: into the demo catalog, so that the next download brings it. A
    // create repeated under its request id answers the first record.
    if (std::optional<QByteArray> truoc = lanTruoc(p, body)) return {200, *truoc};
    const std::string name = body.is_object() && body.value("name", Json()).is_string() ? body["name"].get<std::string>() : std::string();
    // The order of the two tests matters: a body that is no object has an empty name, and the test
    // stops before body.value, which would throw on it. A name of blanks alone counts as missing.
    if (QString::fromStdString(name).trimmed().isEmpty() || !body.value("price", Json()).is_number())
      return {422, QByteArray::fromStdString(Json{{"success", false}, {"code", "VALIDATION"}, {"message", "The name and the price are required."}}.dump())};
    const std::string now = QDateTime::currentDateTimeUtc().toString("yyyy-MM-dd HH:mm:ss").toStdString();
    // A category given by id must exist; one given by name is created when there is none. With
    // neither, the product is filed with no category id under the name "Other".
    Json catId = nullptr, catName = "Other";
    if (body.value("category_id", Json()).is_number_integer()) {
      const Json c = store_.query("SELECT id, name FROM categories WHERE id = ?", {body["category_id"]});
      if (c.empty()) return {422, refusal("VALIDATION", "No such category.")};
      catId = c[0]["id"];
      catName = c[0]["name"];
    } else if (body.value("category_name", Json()).is_string()) {
      const Json c = store_.query("SELECT id FROM categories WHERE name = ?", {body["category_name"]});
      if (c.empty()) {
        store_.exec("INSERT INTO categories (name) VALUES (?)", {body["category_name"]});
        // The row just inserted has the highest id, so MAX(id) reads it back.
        catId = store_.query("SELECT MAX(id) AS id FROM categories")[0]["id"];
      } else {
        catId = c[0]["id"];
      }
      catName = body["category_name"];
    }
    const qint64 pid = store_.query("SELECT COALESCE(MAX(id), 0) + 1 AS id FROM products")[0]["id"].get<qint64>();
    const qint64 vid = store_.query("SELECT COALESCE(MAX(id), 0) + 1 AS id FROM variations")[0]["id"].get<qint64>();
    const double price = body["price"].get<double>();
    Json prod{{"id", pid},
              {"name", name},
              {"category_id", catId},
              {"category_name", catName},
              {"unit_id", body.value("unit_id", Json())},
              {"price", price},
              {"is_service", body.value("is_service", false)},
              {"is_inactive", body.value("is_inactive", false)},
              {"not_for_selling", body.value("not_for_selling", false)},
              {"printer_name", body.value("printer_name", Json())}};
    // A stopped item, or one not for selling, never reaches the terminals' catalogs.
    const bool anDi = prod["is_inactive"].get<bool>() || prod["not_for_selling"].get<bool>();
    // The product is still stored and still comes with the next download, carrying deleted_at as
    // its mark. Its variation below gets the same mark, so the pair stays consistent.
    if (anDi) prod["deleted_at"] = now;
    store_.exec("INSERT INTO products (id, json, updated_at) VALUES (?, ?, ?)", {pid, prod.dump(), now});
    // Each product gets one variation, which carries the same price; both ids are returned to the
    // caller.
    Json var{{"id", vid}, {"product_id", pid}, {"name", "DUMMY"}, {"price", price}, {"sell_price_inc_tax", price}};
    if (anDi) var["deleted_at"] = now;
    store_.exec("INSERT INTO variations (id, product_id, json, updated_at) VALUES (?, ?, ?, ?)", {vid, pid, var.dump(), now});
    Reply done{200, envelope({{"product_id", pid}, {"variation_id", vid}, {"name", name}})};
    // Keeps the exact bytes of the answer for a repeat of the same request. Refusals above return
    // earlier and are not recorded, so a corrected request can use the same id.
    ghiLan(p, body, done.body);
    return done;
  }
  // The override set through control wins over the seed until the next reset.
  if (p == QLatin1String("/currencies") && m == "GET") return {200, envelope(tienTe_ ? *tienTe_ : seed["currencies"])};
  if (p == QLatin1String("/invoices/last-no") && m == "GET") {
    // The last number seen under the prefix of the latest code of this type at the location:
    // invoice codes for any type, and for "DH" also the order codes of invoices and drafts.
    const QString type = q.queryItemValue("type", QUrl::FullyDecoded).toUpper();
    bool ok = false;
    const qint64 location = q.queryItemValue("location_id", QUrl::FullyDecoded).toLongLong(&ok);
    static const QRegularExpression letters(QStringLiteral("^[A-Z]{1,8}$"));
    // Both parts are required: a location that is a number, and a type of one to eight letters,
    // which was upper-cased above so "dh" works like "DH".
    if (!ok || !letters.match(type).hasMatch())
      return {422, QByteArray::fromStdString(Json{{"message", "Invalid."}, {"errors", {{"type", {"required"}}}}}.dump())};
    std::vector<std::pair<std::string, qint64>> codes;  // code, time received
    auto add = [&](const Json& rows) {
      // Rows without a text code are passed over, such as invoices whose payload has no
      // order_code; a missing time counts as 0, the oldest.
      for (const Json& r : rows)
        if (r["code"].is_string()) codes.emplace_back(r["code"].get<std::string>(), r["at"].is_number_integer() ? r["at"].get<qint64>() : 0);
    };
    add(store_.query("SELECT invoice_code AS code, received_at AS at FROM invoices WHERE location_id = ?", {location}));
    if (type == QLatin1String("DH")) {
      add(store_.query("SELECT json_extract(payload, '$.order_code') AS code, received_at AS at FROM invoices WHERE location_id = ?", {location}));
      add(store_.query("SELECT invoice_code AS code, saved_at AS at FROM open_drafts WHERE location_id = ?", {location}));
    }
    // A code of the type: TYPE.yyMMdd.store.terminal.counter
    static const QRegularExpression form(QStringLiteral("^([A-Z]+\\.\\d{6}\\.\\d+\\.\\d+\\.)(\\d+)$"));
    // "HD.250101.1.2.00042" splits into the prefix "HD.250101.1.2." and the counter 42; codes of
    // any other form are passed over.
    std::optional<std::pair<QString, qint64>> latest;  // prefix, time
    QList<std::pair<QString, qint64>> parsed;            // prefix, counter
    for (const auto& [code, at] : codes) {
      const auto mm = form.match(QString::fromStdString(code));
      // The dot belongs to the comparison: without it the type "DH" would also accept codes that
      // begin with "DHX.".
      if (!mm.hasMatch() || !mm.captured(1).startsWith(type + '.')) continue;
      parsed.append({mm.captured(1), mm.captured(2).toLongLong()});
      // The prefix of the code received last is the one that counts. On equal times the later
      // entry in the list wins.
      if (!latest || at >= latest->second) latest = std::make_pair(mm.captured(1), at);
    }
    if (!latest) return {200, envelope({{"prefix", nullptr}, {"last_no", 0}})};
    // A second pass, because the prefix is known only once all codes are read. The highest counter
    // is taken, not that of the latest code: if 00007 arrived before 00005, the answer is 7, so
    // the next number does not collide.
    qint64 last = 0;
    for (const auto& [prefix, n] : parsed)
      if (prefix == latest->first) last = std::max(last, n);
    return {200, envelope({{"prefix", latest->first.toStdString()}, {"last_no", last}})};
  }
  if (p.startsWith(QLatin1String("/customers/")) && p.endsWith(QLatin1String("/due")) && m == "GET") {
    // The debt of a customer: the seed's opening debt and the received invoices on credit.
    const std::string id = QUrl::fromPercentEncoding(p.mid(11, p.size() - 11 - 4).toUtf8()).toStdString();
    // Both sides are compared as text, so it makes no difference whether the JSON holds the
    // customer id as a number or as a string.
    if (store_.query("SELECT 1 FROM customers WHERE CAST(json_extract(json, '$.customer_id') AS TEXT) = ?", {id}).empty())
      return {404, refusal("CUSTOMER_NOT_FOUND", "No such customer.")};
    const Json opening = seed.value("customer_debts", Json::object()).value(id, Json(0));
    const Json sum = store_.query(
        "SELECT COALESCE(SUM(json_extract(payload, '$.final_total')), 0) AS n FROM invoices"
        " WHERE json_extract(payload, '$.on_credit') = 1 AND CAST(json_extract(payload, '$.contact_id') AS TEXT) = ?",
        {id});
    // An opening debt of 500 with credit invoices of 120 and 80 gives 700. An opening value that
    // is not a number counts as 0.
    const double no = (opening.is_number() ? opening.get<double>() : 0.0) + sum[0]["n"].get<double>();
    return {200, envelope({{"customer_id", id}, {"no", no}})};
  }
  if (p == QLatin1String("/invoices") && m == "POST") return dayHoaDon(body, w);
  if (p == QLatin1String("/open-orders") && m == "GET") {
    Json orders = Json::array();
    // Oldest order first; the uuid settles equal times, so the order of the list stays the same
    // between calls.
    for (const Json& row : store_.query("SELECT uuid, invoice_code, payload, opened_at FROM open_drafts WHERE location_id = ?"
                                        " ORDER BY opened_at, uuid",
                                        {locationOf(w["franchise_id"])}))
      orders.push_back(donMo(row));
    return {200, envelope({{"orders", orders}})};
  }
  if (p == QLatin1String("/table-status") && m == "POST") {
    if (!body.is_object() || !body.contains("tables") || !body["tables"].is_array())
      return {422, QByteArray::fromStdString(Json{{"message", "Invalid."}, {"errors", {{"tables", {"required"}}}}}.dump())};
    // The list is stored whole as JSON text under the user's location, and the GET below hands it
    // back as it came. A location with nothing stored gets an empty list.
    store_.exec("INSERT OR REPLACE INTO table_status (location_id, tables, saved_at) VALUES (?, ?, ?)",
                {locationOf(w["franchise_id"]), body["tables"].dump(), nowMs()});
    return {200, envelope(nullptr)};
  }
  if (p == QLatin1String("/table-status") && m == "GET") {
    const Json r = store_.query("SELECT tables FROM table_status WHERE location_id = ?", {locationOf(w["franchise_id"])});
    return {200, envelope(r.empty() ? Json::array() : Json::parse(r[0]["tables"].get<std::string>()))};
  }
  if (p == QLatin1String("/order-logs") && m == "POST") {
    if (!body.is_object() || !body.contains("logs") || !body["logs"].is_array())
      return {422, QByteArray::fromStdString(Json{{"message", "Invalid."}, {"errors", {{"logs", {"required"}}}}}.dump())};
    Json results = Json::array();
    // Each entry gets a result of its own, so one without a uuid does not stop the rest. The whole
    // entry is stored as text, and a uuid already stored is left as it was and reported as
    // "duplicate".
    for (const Json& it : body["logs"]) {
      const std::string uuid = it.is_object() ? it.value("uuid", std::string()) : std::string();
      Json r{{"uuid", uuid}, {"status", "received"}, {"error", nullptr}};
      if (uuid.empty()) {
        r["status"] = "invalid";
        r["error"] = "uuid is required";
      } else {
        store_.exec("INSERT OR IGNORE INTO order_logs (uuid, payload, received_at) VALUES (?, ?, ?)", {uuid, it.dump(), nowMs()});
        if (store_.changes() == 0) r["status"] = "duplicate";
      }
      results.push_back(r);
    }
    return {200, envelope(results)};
  }
  if (p == QLatin1String("/store-settings")) {
    // A token without a store reads and writes its settings under franchise 0.
    const Json fid = w["franchise_id"].is_null() ? Json(0) : w["franchise_id"];
    if (m == "GET") {
      Json data = Json::object();
      for (const Json& r : store_.query("SELECT key, moc, gia_tri FROM store_settings WHERE franchise_id = ? ORDER BY key", {fid}))
        data[r["key"].get<std::string>()] = {{"moc", r["moc"]}, {"gia_tri", r["gia_tri"]}};
      // Three layers: the object set through control replaces the seed's settings altogether, and
      // single settings from caiDatThem_ then go over whichever of the two is in use.
      Json caiDat = caiDat_ ? *caiDat_ : dev_print::caiDatCua(seed, fid);
      if (caiDat.is_object())
        for (const auto& [k, v] : caiDatThem_.items()) caiDat[k] = v;
      return {200, envelope(data, {{"cai_dat", caiDat}})};
    }
    if (m == "POST") {
      if (!body.is_object() || !body.contains("items") || !body["items"].is_object())
        return {422, QByteArray::fromStdString(Json{{"message", "Invalid."}, {"errors", {{"items", {"required"}}}}}.dump())};
      Json data = Json::object();
      qint64 moc = nowMs();
      for (const auto& [k, v] : body["items"].items()) {
        const Json old = store_.query("SELECT moc FROM store_settings WHERE franchise_id = ? AND key = ?", {fid, k});
        // The stamp of a key must always rise, even if the clock went back: with 1000 stored and a
        // clock at 990, the new one is 1001. A raised stamp also holds for the keys that follow in
        // this request.
        if (!old.empty() && old[0]["moc"].get<qint64>() >= moc) moc = old[0]["moc"].get<qint64>() + 1;
        // Values are kept as text: a string goes in unchanged and anything else as its JSON text,
        // so the reader gets a text back in both cases.
        store_.exec("INSERT OR REPLACE INTO store_settings (franchise_id, key, moc, gia_tri) VALUES (?, ?, ?, ?)",
                    {fid, k, moc, v.is_string() ? v : Json(v.dump())});
        data[k] = {{"moc", moc}};
      }
      return {200, envelope(data)};
    }
  }
  if (p == QLatin1String("/timed-services") && m == "GET") {
    Json items = Json::array();
    for (const Json& r : store_.query("SELECT json FROM timed_services ORDER BY product_id"))
      items.push_back(parseText(r["json"].get<std::string>()));
    return {200, envelope({{"items", items}})};
  }
  if (p == QLatin1String("/promotions") && m == "GET") {
    // A list set through control replaces the stored promotions entirely, even when it is empty.
    if (khuyenMai_) return {200, envelope({{"promotions", *khuyenMai_}})};
    Json list = Json::array();
    for (const Json& r : store_.query("SELECT json FROM promotions ORDER BY id"))
      list.push_back(parseText(r["json"].get<std::string>()));
    return {200, envelope({{"promotions", list}})};
  }
  if (p == QLatin1String("/notices") && m == "GET") {
    Json list = Json::array();
    // Leaves out the notices this user has marked as read; other users still get them.
    for (const Json& r : store_.query(
             "SELECT json FROM notices WHERE id NOT IN (SELECT notice_id FROM notice_reads WHERE user_id = ?) ORDER BY id",
             {w["user_id"]}))
      list.push_back(parseText(r["json"].get<std::string>()));
    return {200, envelope(list)};
  }
  if (p.startsWith(QLatin1String("/notices/")) && p.endsWith(QLatin1String("/read")) && m == "POST") {
    bool ok = false;
    // Takes out what stands between "/notices/" (9 characters) and "/read" (5): "/notices/15/read"
    // gives 15. Anything that is not a number is answered 404.
    const qint64 id = p.mid(9, p.size() - 9 - 5).toLongLong(&ok);
    if (!ok) return {404, refusal("NOT_FOUND", "No such notice.")};
    // Marking the same notice twice is no error; the repeat is ignored and answered like the first
    // time.
    store_.exec("INSERT OR IGNORE INTO notice_reads (notice_id, user_id, read_at) VALUES (?, ?, ?)", {id, w["user_id"], nowMs()});
    return {200, envelope(nullptr)};
  }
  (void)locationOf;
  return {404, refusal("NOT_FOUND", "No such endpoint.")};
}
