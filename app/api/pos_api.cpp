/*
 * Wraps the back end's endpoints in coroutines and unpacks the JSON envelope they answer with
 * (success, data, meta, error, message). Many calls go through layData to goi, which awaits goiMot
 * and signals traLoiLa when something else answered. goiMot hands on a success envelope or lets
 * unwrap throw. The method then takes data by doiTuong, danhSach or a more lenient form, and data
 * of the wrong kind throws. catalogTho and traHang call the client directly, without goi's signal,
 * and docTinHieu polls through a network manager of its own, with no envelope.
 */
#include "pos_api.h"

#include <QDateTime>
#include <charconv>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QCoro/QCoroNetworkReply>
#include <stdexcept>

#include "api/loi_api.h"
#include "base/gioi_han.h"
#include "build_settings.h"

namespace {

std::runtime_error saiKieu(const char* what) { return std::runtime_error(std::string("reply data is not ") + what); }

using doc_json::giaTri;

const Json& data(const Json& env) { return giaTri(env, "data"); }

// Whether the envelope says "success": true.
bool thanhCong(const Json& env) { return doc_json::bat(env, "success").value_or(false); }

// Returns a copy because data refers into the envelope, which is often a temporary that ends with
// the caller's expression. Null data throws here; doiTuongHoacRong is the form that accepts it.
Json doiTuong(const Json& env) {
  const Json& d = data(env);
  if (!d.is_object()) throw saiKieu("an object");
  return d;
}

// Null data reads as {}, so the caller can look up fields without a test of its own; a list or a
// text still throws.
Json doiTuongHoacRong(const Json& env) {
  const Json& d = data(env);
  if (d.is_null()) return Json::object();
  if (!d.is_object()) throw saiKieu("an object");
  return d;
}

// Stricter than danhSachTrong: null data throws and cannot pass for an empty list.
Json danhSach(const Json& env) {
  const Json& d = data(env);
  if (!d.is_array()) throw saiKieu("a list");
  return d;
}

// data[key] as a list; empty when absent.
Json danhSachTrong(const Json& env, const char* key) {
  const Json d = doiTuongHoacRong(env);
  // list refers into d, so d has to live until the return has copied the list.
  const Json& list = giaTri(d, key);
  if (list.is_null()) return Json::array();
  if (!list.is_array()) throw saiKieu("a list");
  return list;
}

// meta[key]; null when absent.
Json meta(const Json& env, const char* key) { return giaTri(giaTri(env, "meta"), key); }

using doc_json::s;

// Trimmed; none when blank.
std::optional<std::string> khongTrong(const QString& v) {
  const QString t = v.trimmed();
  if (t.isEmpty()) return std::nullopt;
  return t.toStdString();
}

}  // namespace

// Refuses empty, "." and ".." segments, because resolving the address could drop them or climb
// over them and reach another endpoint: customers, "..", due would end up as /due. An empty list
// gives an empty path, which layPhong and guiPhong rule out before they call.
QString duongDan(const QStringList& segments) {
  QString out;
  for (const QString& seg : segments) {
    if (seg.isEmpty() || seg == QLatin1String(".") || seg == QLatin1String(".."))
      throw std::invalid_argument("invalid path segment");
    out += '/' + QString::fromLatin1(maHoaDay(seg));
  }
  return out;
}

QString duongDan(std::initializer_list<QString> segments) { return duongDan(QStringList(segments)); }

PosApiException::PosApiException(QString m, QString t) : ma(std::move(m)), thongBao(std::move(t)) {
  what_ = toString().toUtf8();
}

QString PosApiException::toString() const { return QStringLiteral("PosApiException(") + ma + QStringLiteral("): ") + thongBao; }

// chuaVaoSo_ starts as {"n": 0}, so a reader finds that key before ghiChuaVaoSo has stored an
// object from a reply.
PosApi::PosApi(ApiClient& client, QObject* parent)
    : QObject(parent), client_(client), chuaVaoSo_(Json{{"n", 0}}, this) {}

PosApi::~PosApi() = default;

namespace {
// The body begins as a JSON document does (after blanks and a byte-order mark): the back end's
// answer, even when it cannot be read. Anything else (a page, plain text) is not its answer.
bool batDauNhuJson(const QByteArray& body) {
  // The mark takes three bytes and blanks may follow it. Two blanks and "{" count as JSON, while
  // "<html>" and an empty body do not.
  qsizetype i = body.startsWith("\xEF\xBB\xBF") ? 3 : 0;
  while (i < body.size() && (body[i] == ' ' || body[i] == '\t' || body[i] == '\r' || body[i] == '\n')) ++i;
  return i < body.size() && (body[i] == '{' || body[i] == '[');
}
}  // namespace

// Returns the envelope or throws, and the type thrown tells the failures apart: TraLoiLaException
// when something else answered, FormatException for JSON that cannot be read, runtime_error for an
// empty error answer or JSON that is no object, PosApiException for the back end's own refusal.
// loi_api sorts by these types, and of them biTuChoi takes only the last for a definite no.
Json PosApi::unwrap(const TraLoiApi& reply) {
  if (!reply.jsonHopLe) {
    // The back end answers every call with an envelope: an empty success is not its answer.
    const bool rong = reply.body.trimmed().isEmpty() && !reply.catBot;
    // An empty body with an error status is no sign of a stranger on the line; only an empty
    // success is treated as one.
    if (rong && (reply.status < 200 || reply.status > 299)) throw std::runtime_error("reply body is not a JSON object");
    if (rong || !batDauNhuJson(reply.body))
      throw TraLoiLaException(QString::fromLatin1(reply.header("Content-Type")),
                              reply.url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment));
    throw FormatException("reply body is not JSON");
  }
  if (!reply.json.is_object()) throw std::runtime_error("reply body is not a JSON object");
  const Json& env = reply.json;
  if (thanhCong(env)) return env;
  throw PosApiException(doc_json::vanBan(env, "error").value_or(QStringLiteral("ERROR")),
                        doc_json::vanBan(env, "message").value_or(QStringLiteral("Error")));
}

// A reply without the object leaves the last known value in place and does not reset it.
void PosApi::ghiChuaVaoSo(const Json& env) {
  const Json m = meta(env, "chua_vao_so");
  if (m.is_object()) chuaVaoSo_.setValue(m);
}

QCoro::Task<Json> PosApi::goi(YeuCauApi yc) {
  try {
    auto job = goiMot(std::move(yc));
    // Awaited inside the try: if the task were returned unawaited, its failure would surface at
    // the caller and pass this handler by.
    co_return co_await job;
  } catch (...) {
    // Something other than the back end answered (a page in a success, a 511, a redirect
    // that leads nowhere): the screens are told, the caller gets the failure as it is.
    if (loi_api::loiDeHieu(std::current_exception()).traLoiLa()) emit traLoiLa();
    throw;
  }
}

// unwrap takes the reply by const reference and would copy the envelope, so a success leaves
// before it. What still reaches unwrap is a reply without a readable success, for which it throws.
QCoro::Task<Json> PosApi::goiMot(YeuCauApi yc) {
  auto job = client_.gui(std::move(yc));
  TraLoiApi tl = co_await job;
  // A success envelope is handed on without a copy (a catalog can be tens of megabytes).
  if (tl.jsonHopLe && thanhCong(tl.json)) co_return std::move(tl.json);
  co_return unwrap(tl);  // throws the matching error
}

// The common way for calls that need no special options. The parameters are taken by value because
// the coroutine can suspend and outlive the caller's temporaries, such as a path just built by
// duongDan.
QCoro::Task<Json> PosApi::layData(QByteArray method, QString path, Query query, std::optional<Json> body,
                                  std::optional<QString> token) {
  YeuCauApi yc;
  yc.tuyChon.token = std::move(token);
  yc.method = method;
  yc.path = path;
  yc.query = std::move(query);
  yc.body = std::move(body);
  auto job = goi(std::move(yc));
  co_return co_await job;
}

QCoro::Task<Json> PosApi::layDoiTuong(QByteArray method, QString path, Query query, std::optional<Json> body,
                                      std::optional<QString> token) {
  auto job = layData(std::move(method), std::move(path), std::move(query), std::move(body), std::move(token));
  co_return doiTuong(co_await job);
}

bool PosApi::laChonCuaHang(const Json& d) {
  return doc_json::bat(d, "chon_cua_hang").value_or(false);
}

// maThietBi is an optional callback. Without it the key is empty, and the callers then leave
// device_key out of the body.
QCoro::Task<QString> PosApi::khoaThietBi() {
  if (!maThietBi) co_return QString();
  auto job = maThietBi();
  QString k = co_await job;
  co_return k;
}

QCoro::Task<Json> PosApi::dangNhap(QString username, QString password, QString maChuoi,
                                   std::optional<qint64> franchiseId) {
  Json body{{"username", s(username)}, {"password", s(password)}, {"ma_chuoi", s(maChuoi)}};
  if (franchiseId) body["franchise_id"] = *franchiseId;
  // Awaited before the request is built, as the callback is asynchronous too. An empty key is left
  // out, not sent as "".
  auto key = khoaThietBi();
  const QString k = co_await key;
  if (!k.isEmpty()) body["device_key"] = s(k);
  YeuCauApi yc;
  yc.method = "POST";
  yc.path = QStringLiteral("/auth/login");
  yc.body = std::move(body);
  // layData has no parameter for this option, so the request is put together here and given to
  // goi.
  yc.tuyChon.laDangNhap = true;
  auto job = goi(std::move(yc));
  const Json env = co_await job;
  co_return doiTuong(env);
}

// Not a coroutine itself: it hands on the task of layDoiTuong, which owns its arguments by value.
// Other methods that only return layDoiTuong work the same way.
QCoro::Task<Json> PosApi::me() {
  return layDoiTuong("GET", "/me", {}, std::nullopt);
}

QCoro::Task<Json> PosApi::franchises() {
  auto job = layData("GET", "/franchises", {}, std::nullopt);
  co_return danhSach(co_await job);
}

// khoa has three cases: unset asks maThietBi for the key, a text is sent as given, and a set but
// empty one sends no key and asks nobody.
QCoro::Task<Json> PosApi::setFranchise(qint64 franchiseId, std::optional<QString> khoa) {
  Json body{{"franchise_id", franchiseId}};
  QString k = khoa.value_or(QString());
  if (!khoa) {
    auto key = khoaThietBi();
    k = co_await key;
  }
  if (!k.isEmpty()) body["device_key"] = s(k);
  auto job = layDoiTuong("POST", "/devices/franchise", {}, std::move(body));
  co_return co_await job;
}

namespace {
// Shared by catalog and catalogTho, so that both send the same query. Without since the parameter
// is left out altogether.
YeuCauApi yeuCauThucDon(qint64 locationId, const std::optional<QString>& since, PosApi::TienDo tienDo,
                        std::shared_ptr<HuyYeuCau> huy) {
  YeuCauApi yc;
  yc.path = QStringLiteral("/catalog");
  yc.query = {{"location_id", QString::number(locationId)}, {"type", "all"}};
  if (since) yc.query.append({"since", *since});
  yc.tuyChon.tienDo = std::move(tienDo);
  yc.tuyChon.huy = std::move(huy);
  return yc;
}
}  // namespace

Json PosApi::thucDonTu(Json env) {
  // The same test as in doiTuong, made in place because doiTuong would return a copy of the whole
  // catalog.
  if (!data(env).is_object()) throw saiKieu("an object");
  // Moved, not copied; the room made first (the object's growth would copy what it holds).
  Json out = Json::object();
  // Two keys follow. Adding a third means raising this number too, or the growth would copy the
  // data already placed.
  out.get_ref<Json::object_t&>().reserve(2);
  out["data"] = std::move(env["data"]);
  // Still readable after the move above, which emptied only the data member of env.
  out["server_time"] = meta(env, "server_time");
  return out;
}

QCoro::Task<Json> PosApi::catalog(qint64 locationId, std::optional<QString> since, TienDo tienDo,
                                  std::shared_ptr<HuyYeuCau> huy) {
  auto job = goi(yeuCauThucDon(locationId, since, std::move(tienDo), std::move(huy)));
  Json env = co_await job;
  co_return thucDonTu(std::move(env));
}

// Hands over the reply as it came: it does not pass goi or unwrap, so no envelope is checked and
// no refusal is thrown here. The caller has to do both before using the data.
QCoro::Task<TraLoiApi> PosApi::catalogTho(qint64 locationId, std::optional<QString> since, TienDo tienDo,
                                         std::shared_ptr<HuyYeuCau> huy) {
  YeuCauApi yc = yeuCauThucDon(locationId, since, std::move(tienDo), std::move(huy));
  yc.tuyChon.giuTho = true;
  auto job = client_.gui(std::move(yc));
  TraLoiApi tl = co_await job;
  co_return tl;
}

QCoro::Task<Json> PosApi::tuyChonDanhMuc() {
  return layDoiTuong("GET", "/catalog-options", {}, std::nullopt);
}

// The name, the price and the three flags go out on each call. The other fields are left out when
// unset or blank, so an absent unit is not sent as null or "".
QCoro::Task<Json> PosApi::taoMon(MonMoi mon, std::optional<QString> token) {
  Json b{{"name", s(mon.name)}, {"price", mon.price}};
  if (mon.categoryId) b["category_id"] = *mon.categoryId;
  if (auto v = khongTrong(mon.categoryName)) b["category_name"] = *v;
  if (mon.unitId) b["unit_id"] = *mon.unitId;
  b["is_service"] = mon.isService;
  if (auto v = khongTrong(mon.printerName)) b["printer_name"] = *v;
  b["is_inactive"] = mon.isInactive;
  b["not_for_selling"] = mon.notForSelling;
  // The id is the caller's: none is made up here, so a repeat carries the same id only if the
  // caller passes it again.
  if (!mon.reqId.isEmpty()) b["req_id"] = s(mon.reqId);
  auto job = layData("POST", "/products", {}, std::move(b), std::move(token));
  co_return doiTuong(co_await job);
}

QCoro::Task<Json> PosApi::taoNhomMon(QString name, QString reqId, std::optional<QString> token) {
  Json b{{"name", s(name)}};
  if (!reqId.isEmpty()) b["req_id"] = s(reqId);
  auto job = layData("POST", "/categories", {}, std::move(b), std::move(token));
  co_return doiTuong(co_await job);
}

QCoro::Task<Json> PosApi::taoNhomKhach(QString name, QString reqId, std::optional<QString> token) {
  Json b{{"name", s(name)}};
  if (!reqId.isEmpty()) b["req_id"] = s(reqId);
  auto job = layData("POST", "/customer-groups", {}, std::move(b), std::move(token));
  co_return doiTuong(co_await job);
}

QCoro::Task<Json> PosApi::layTonKho(qint64 since) {
  return layDoiTuong("GET", "/stock", {{"since", QString::number(since)}}, std::nullopt);
}

QCoro::Task<Json> PosApi::taoKhach(KhachMoi k, std::optional<QString> token) {
  Json b{{"name", s(k.name)}};
  // Pairs each JSON key with a member of k. The pointers stay valid because k is a by-value
  // parameter and lives in the coroutine's frame. Blank values are skipped by the loop.
  const std::pair<const char*, const QString*> fields[] = {{"mobile", &k.mobile},     {"email", &k.email},
                                                           {"address", &k.address},   {"province", &k.province},
                                                           {"dob", &k.dob},           {"customer_code", &k.customerCode}};
  for (const auto& [key, value] : fields)
    if (auto v = khongTrong(*value)) b[key] = *v;
  if (k.groupId) b["group_id"] = *k.groupId;
  if (!k.reqId.isEmpty()) b["req_id"] = s(k.reqId);
  auto job = layData("POST", "/customers", {}, std::move(b), std::move(token));
  co_return doiTuong(co_await job);
}

// None means that the debt is not known, not that it is zero. Whatever fails ends there: a
// time-out, a refusal, data that is no object. A foreign answer is still signalled, since goi does
// that before the failure arrives here.
QCoro::Task<std::optional<double>> PosApi::noKhach(QString id) {
  try {
    YeuCauApi yc;
    // Built inside the try, because duongDan throws for an empty id and that too must end as none.
    yc.path = duongDan({"customers", id, "due"});
    yc.tuyChon.sendTimeoutMs = noKhachTimeoutMs;
    yc.tuyChon.receiveTimeoutMs = noKhachTimeoutMs;
    auto job = goi(std::move(yc));
    const Json env = co_await job;
    co_return gioi_han::doc(doiTuong(env), "no", gioi_han::kTien, u"customer debt");
  } catch (...) {
    co_return std::nullopt;
  }
}

QCoro::Task<Json> PosApi::diemKhach(QString id, double orderTotal) {
  // The shortest text that reads back as the same number (12.3, not 12.300000000000001).
  char buf[32];
  // The buffer has room to spare, as the shortest text of a double takes at most 24 characters.
  // to_chars writes no terminating zero, so the length comes from the end pointer: 4 for 12.3.
  const auto end = std::to_chars(buf, buf + sizeof buf, orderTotal).ptr;
  auto job = layData("GET", duongDan({"customers", id, "points"}),
                     {{"order_total", QString::fromLatin1(buf, qsizetype(end - buf))}}, std::nullopt);
  co_return doiTuong(co_await job);
}

QCoro::Task<Json> PosApi::doiDiem(Json body) {
  return layDoiTuong("POST", "/points/redeem", {}, std::move(body));
}

QCoro::Task<> PosApi::hoanDiem(QString reqId) {
  auto job = layData("POST", "/points/reverse", {}, Json{{"req_id", s(reqId)}});
  // The reply holds nothing the caller needs, but the await must stay: through it a refusal or a
  // lost connection reaches the caller.
  co_await job;
}

QCoro::Task<Json> PosApi::traThe(QString code) {
  return layDoiTuong("GET", "/prepaid/card", {{"code", code}}, std::nullopt);
}

QCoro::Task<Json> PosApi::truThe(Json body, std::optional<QString> token) {
  return layDoiTuong("POST", "/prepaid/charge", {}, std::move(body), std::move(token));
}

QCoro::Task<> PosApi::hoanThe(QString reqId, std::optional<QString> token) {
  auto job = layData("POST", "/prepaid/reverse", {}, Json{{"req_id", s(reqId)}}, std::move(token));
  co_await job;
}


QCoro::Task<Json> PosApi::pushInvoices(Json invoices, std::optional<QString> token) {
  // The braces build an object with one key, {"invoices": [...]}, not a nested list.
  auto job = layData("POST", "/invoices", {}, Json{{"invoices", std::move(invoices)}}, std::move(token));
  const Json env = co_await job;
  // Recorded before danhSach, which throws when data is no list; the count in meta is kept even
  // then.
  ghiChuaVaoSo(env);
  co_return danhSach(env);
}

QCoro::Task<Json> PosApi::pushOrderLogs(Json logs, std::optional<QString> token) {
  auto job = layData("POST", "/order-logs", {}, Json{{"logs", std::move(logs)}}, std::move(token));
  co_return danhSach(co_await job);
}

QCoro::Task<Json> PosApi::lastInvoiceNo(qint64 locationId, QString type) {
  return layDoiTuong("GET", "/invoices/last-no", {{"location_id", QString::number(locationId)}, {"type", type}},
                      std::nullopt);
}

// Empty filters are left out of the query, so three empty texts ask without any filter. A reply
// whose data has no "invoices" gives an empty list, not an error.
QCoro::Task<Json> PosApi::timHoaDon(QString from, QString to, QString q) {
  Query query;
  if (!from.isEmpty()) query.append({"from", from});
  if (!to.isEmpty()) query.append({"to", to});
  if (!q.isEmpty()) query.append({"q", q});
  auto job = layData("GET", "/invoices", std::move(query), std::nullopt);
  co_return danhSachTrong(co_await job, "invoices");
}

QCoro::Task<Json> PosApi::chiTietHoaDon(QString id) {
  auto job = layData("GET", duongDan({"invoices", id}), {}, std::nullopt);
  co_return doiTuong(co_await job);
}

// Sent through the client directly, because the status and the envelope have to be looked at
// together before it is clear what was refused. nhan4xx lets a refusal arrive as a reply, where
// the envelope can still be read.
QCoro::Task<Json> PosApi::traHang(Json body, std::optional<QString> token) {
  YeuCauApi yc;
  yc.method = "POST";
  yc.path = QStringLiteral("/returns");
  yc.body = std::move(body);
  yc.tuyChon.nhan4xx = true;
  yc.tuyChon.token = std::move(token);
  auto job = client_.gui(std::move(yc));
  TraLoiApi tl = co_await job;
  // The session refused (no envelope of the back end's, or one naming the session), not the
  // return: a 401 or 403 envelope of the return's own (a wrong approval password) is its no.
  const QString ma = tl.jsonHopLe ? doc_json::vanBan(tl.json, "error").value_or(QString()) : QString();
  static const QStringList kPhien{"UNAUTHENTICATED", "FRANCHISE_FORBIDDEN", "LOCATION_FORBIDDEN"};
  // A 401 with UNAUTHENTICATED or a 403 without an error code is the session's. A 403 with a code
  // outside the list goes on to unwrap and is thrown as a PosApiException.
  if ((tl.status == 401 || tl.status == 403) && (ma.isEmpty() || kPhien.contains(ma))) {
    // Built by hand as an HTTP failure, so that trangThai finds the status and phienBiTuChoi
    // answers yes. A PosApiException from unwrap would carry no status, and the caller would take
    // it for a refusal of the return itself.
    ApiException ex;
    ex.loai = LoaiLoi::None;
    ex.thongDiep = QStringLiteral("The server answered %1").arg(tl.status);
    ex.method = "POST";
    // Copied before the next step moves tl away.
    ex.url = tl.url;
    ex.traLoi = std::move(tl);
    throw ex;
  }
  if (tl.jsonHopLe && thanhCong(tl.json)) co_return doiTuong(tl.json);
  co_return doiTuong(unwrap(tl));
}

QCoro::Task<Json> PosApi::timHoaDonTra(QString q) {
  YeuCauApi yc;
  yc.path = QStringLiteral("/returns/lookup");
  yc.query = {{"q", q}};
  // With this a refused lookup is read by unwrap and keeps the back end's own code and message.
  yc.tuyChon.nhan4xx = true;
  auto job = goi(std::move(yc));
  co_return doiTuong(co_await job);
}

QCoro::Task<Json> PosApi::keoBanDangMo() {
  auto job = layData("GET", "/open-orders", {}, std::nullopt);
  co_return danhSachTrong(co_await job, "orders");
}

QCoro::Task<> PosApi::pushTableStatus(Json tables) {
  auto job = layData("POST", "/table-status", {}, Json{{"tables", std::move(tables)}});
  co_await job;
}

QCoro::Task<Json> PosApi::pullWebOrders(qint64 locationId) {
  auto job = layData("GET", "/web-orders",
                     {{"location_id", QString::number(locationId)}, {"status", "pending"}, {"caps", "bill,open,reprint,prebill"}},
                     std::nullopt);
  const Json env = co_await job;
  // Stored first for the same reason as in pushInvoices: danhSach may throw.
  ghiChuaVaoSo(env);
  Json pending = meta(env, "pending");
  // Lifts the meta fields next to the list. An absent pending becomes 0, so it can be read as a
  // number; the other fields are null when absent.
  co_return Json{{"data", danhSach(env)},
                 {"pending", pending.is_null() ? Json(0) : pending},
                 {"server_time", meta(env, "server_time")},
                 {"sig", meta(env, "sig")},
                 {"sig_m", meta(env, "sig_m")},
                 {"sig_mc", meta(env, "sig_mc")}};
}

// Fields are left out only when unset: an empty text in maDon is sent as "", unlike the blank
// fields of taoKhach.
QCoro::Task<> PosApi::acceptWebOrder(QString id, std::optional<QString> maDon, std::optional<qint64> userId,
                                     std::optional<QString> reqId) {
  Json b = Json::object();
  if (maDon) b["ma_don"] = s(*maDon);
  if (userId) b["user_id"] = *userId;
  if (reqId) b["req_id"] = s(*reqId);
  auto job = layData("POST", duongDan({"web-orders", id, "accept"}), {}, std::move(b));
  co_await job;
}

QCoro::Task<> PosApi::rejectWebOrder(QString id, std::optional<qint64> userId, std::optional<QString> reason,
                                     std::optional<QString> reqId) {
  // A reason is always sent, and the default stands in only when none was given; an empty text
  // from the caller stays empty.
  Json b{{"reason", s(reason.value_or(QStringLiteral("Rejected on POS")))}};
  if (userId) b["user_id"] = *userId;
  if (reqId) b["req_id"] = s(*reqId);
  auto job = layData("POST", duongDan({"web-orders", id, "reject"}), {}, std::move(b));
  co_await job;
}

QCoro::Task<> PosApi::baoBepWebOrder(QString id, QString tt, std::optional<QString> loi, std::optional<QString> token) {
  Json b{{"tt", s(tt)}};
  if (loi) b["loi"] = s(*loi);
  auto job = layData("POST", duongDan({"web-orders", id, "kitchen"}), {}, std::move(b), std::move(token));
  co_await job;
}

QCoro::Task<Json> PosApi::dsCoc() {
  auto job = layData("GET", "/deposits", {}, std::nullopt);
  co_return danhSachTrong(co_await job, "deposits");
}

QCoro::Task<Json> PosApi::nhanCoc(Json body) {
  return layDoiTuong("POST", "/deposits", {}, std::move(body));
}

QCoro::Task<Json> PosApi::dongCoc(QString id, QString action, QString staff, QString reqId) {
  Json b{{"action", s(action)}, {"staff", s(staff)}};
  if (!reqId.isEmpty()) b["req_id"] = s(reqId);
  auto job = layData("POST", duongDan({"deposits", id, "close"}), {}, std::move(b));
  co_return doiTuong(co_await job);
}

QCoro::Task<Json> PosApi::printers() {
  auto job = layData("GET", "/printers", {}, std::nullopt);
  Json env = co_await job;
  // The mapping holds an entry for every product: its parts are moved out of the reply, not copied.
  Json fid = meta(env, "franchise_id");
  // These stand for parts that are absent or null, so a store without printers gets an empty list
  // and an empty mapping.
  Json printers = Json::array(), mapping = Json::object();
  if (const Json& d = data(env); !d.is_null()) {
    if (!d.is_object()) throw saiKieu("an object");
    // data gives a const view, good for the test only; moving the parts out needs the member
    // itself.
    Json& dd = env["data"];
    if (const auto p = dd.find("printers"); p != dd.end() && !p->is_null()) printers = std::move(*p);
    if (const auto m = dd.find("mapping"); m != dd.end() && !m->is_null()) mapping = std::move(*m);
  }
  // Tested after the move, on the final values: the defaults pass, and a part of another kind
  // throws before it can reach the caller.
  if (!printers.is_array()) throw saiKieu("a list");
  if (!mapping.is_object()) throw saiKieu("an object");
  Json out = Json::object();
  out.get_ref<Json::object_t&>().reserve(3);  // its growth would copy the mapping
  out["printers"] = std::move(printers);
  out["mapping"] = std::move(mapping);
  out["franchise_id"] = std::move(fid);
  co_return out;
}

// Null data is accepted as an answer and returned as {}.
QCoro::Task<Json> PosApi::baoCaoThietBi(Json report) {
  auto job = layData("POST", "/equipment/report", {}, std::move(report));
  co_return doiTuongHoacRong(co_await job);
}

QCoro::Task<Json> PosApi::layCauHinhQuan() {
  auto job = layData("GET", "/store-settings", {}, std::nullopt);
  const Json env = co_await job;
  Json d = doiTuong(env);
  const Json caiDat = meta(env, "cai_dat");
  // cai_dat comes in meta, outside the data returned here, so it is copied in under a key of its
  // own. Without such an object in the reply the key is missing, which the reader must allow for.
  if (caiDat.is_object()) d["__cai_dat"] = caiDat;
  co_return d;
}

QCoro::Task<Json> PosApi::luuCauHinhQuan(Json items) {
  return layDoiTuong("POST", "/store-settings", {}, Json{{"items", std::move(items)}});
}

namespace {
// hanMs is set for connecting and for receiving, not for the call as a whole, so 3000 is no limit
// on the total time. Unset, it leaves both options unset.
YeuCauApi layCoHan(QString path, std::optional<int> hanMs) {
  YeuCauApi yc;
  yc.path = std::move(path);
  yc.tuyChon.connectTimeoutMs = hanMs;
  yc.tuyChon.receiveTimeoutMs = hanMs;
  return yc;
}
}  // namespace

QCoro::Task<Json> PosApi::promotions(std::optional<int> hanMs) {
  auto job = goi(layCoHan("/promotions", hanMs));
  co_return doiTuong(co_await job);
}

QCoro::Task<Json> PosApi::currencies(std::optional<int> hanMs) {
  auto job = goi(layCoHan("/currencies", hanMs));
  co_return doiTuong(co_await job);
}

QCoro::Task<Json> PosApi::timedServices(std::optional<int> hanMs) {
  auto job = goi(layCoHan("/timed-services", hanMs));
  co_return doiTuong(co_await job);
}

QCoro::Task<Json> PosApi::hotelInHouse() {
  return layDoiTuong("GET", "/hotel/in-house", {}, std::nullopt);
}

QCoro::Task<Json> PosApi::layPhong(QStringList subPath, Query query) {
  // An empty list would call "/hotel" itself; {"rooms", "12"} gives /hotel/rooms/12. As this is a
  // coroutine, the exception arrives when the task is awaited, not at the call.
  if (subPath.isEmpty()) throw std::invalid_argument("empty hotel sub-path");
  auto job = layData("GET", "/hotel" + duongDan(subPath), std::move(query), std::nullopt);
  co_return doiTuong(co_await job);
}

QCoro::Task<Json> PosApi::guiPhong(QStringList subPath, Json body, std::optional<QString> token) {
  if (subPath.isEmpty()) throw std::invalid_argument("empty hotel sub-path");
  YeuCauApi yc;
  yc.method = "POST";
  yc.path = "/hotel" + duongDan(subPath);
  yc.body = std::move(body);
  yc.tuyChon.token = std::move(token);
  auto job = goi(std::move(yc));
  co_return doiTuong(co_await job);
}

QCoro::Task<Json> PosApi::layThongBao() {
  auto job = layData("GET", "/notices", {}, std::nullopt);
  co_return danhSach(co_await job);
}

QCoro::Task<> PosApi::daDocThongBao(QString id) {
  auto job = layData("POST", duongDan({"notices", id, "read"}), {}, std::nullopt);
  co_await job;
}

QCoro::Task<Json> PosApi::webSso(std::optional<QString> den) {
  // Without den the request has no body at all, not an empty object.
  std::optional<Json> body;
  if (den) body = Json{{"den", s(*den)}};
  auto job = layData("POST", "/web-sso", {}, std::move(body));
  co_return doiTuong(co_await job);
}

// goi must already be gzip data: it is sent unchanged as a file of that type, next to the app's
// version. The result is the ma of the reply, or an empty text when the reply names none.
QCoro::Task<QString> PosApi::guiNhatKy(QByteArray goi) {
  YeuCauApi yc;
  yc.method = "POST";
  yc.path = QStringLiteral("/pos-logs");
  yc.form = QList<TruongForm>{
      {QStringLiteral("phien_ban"), QByteArray(build_settings::kAppVersion), QString(), QByteArray()},
      {QStringLiteral("tep"), goi, QStringLiteral("pos-logs.gz"), QByteArray("application/gzip")}};
  yc.tuyChon.sendTimeoutMs = 60000;
  // The parameter goi hides the method of the same name, hence this->.
  auto job = this->goi(std::move(yc));
  const Json env = co_await job;
  co_return doc_json::vanBan(doiTuongHoacRong(env), "ma").value_or(QString());
}

// path may be relative or a full address, so the origin is checked after resolving: "//other/x"
// leads to another host and gives none, while "/x" stays on goc.
std::optional<QUrl> PosApi::diaChiTinHieu(const QString& path, const QUrl& goc) {
  const QUrl rel = QUrl(path.trimmed(), QUrl::StrictMode);
  if (path.trimmed().isEmpty() || !rel.isValid()) return std::nullopt;
  // Standard reference resolution; the result must stay on the back end's origin.
  QUrl url = goc.resolved(rel);
  if (!cungNguon(url, goc)) return std::nullopt;
  // Replaces a query that path brought along. The time in milliseconds makes the address differ
  // from poll to poll, so a cache on the way does not answer with an old copy.
  url.setQuery(QStringLiteral("t=") + QString::number(QDateTime::currentMSecsSinceEpoch()));
  url.setFragment(QString());
  return url;
}

QNetworkAccessManager& PosApi::chuong() {
  if (!chuong_) {
    chuong_ = new QNetworkAccessManager(this);
    // Redirects are followed only within the origin, which keeps the rule of diaChiTinHieu for the
    // addresses that come after the first.
    chuong_->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
  }
  return *chuong_;
}

// The result has three meanings. None: no usable answer, through a refused address, a time-out, a
// broken connection or a status of 500 and above. An empty text: a status other than 200, such as
// 404, or a 200 without a body. Otherwise it is the body.
QCoro::Task<std::optional<QString>> PosApi::docTinHieu(QString path) {
  const auto url = diaChiTinHieu(path, QUrl(ApiClient::diaChiGoc()));
  if (!url) co_return std::nullopt;
  QNetworkRequest req(*url);
  req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
  req.setRawHeader("Cache-Control", "no-cache");
  req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  QNetworkReply* reply = chuong().get(req);
  // Frees the reply on every way out. deleteLater is needed because the coroutine can resume from
  // within a signal of the reply, where deleting it at once would pull it from under its own code.
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> giu(reply, [](QNetworkReply* r) { r->deleteLater(); });
  // Connect and receive each get their own limit; receiving starts once the request is out.
  QTimer timer;
  timer.setSingleShot(true);
  QPointer<QNetworkReply> r(reply);
  // abort finishes the reply, which resumes the co_await below with OperationCanceledError.
  QObject::connect(&timer, &QTimer::timeout, reply, [r] {
    if (r && !r->isFinished()) r->abort();
  });
  const int receiveMs = chuongReceiveMs;
  // From here the receive limit replaces the connect limit on the same timer. The lambdas may
  // refer to timer because it is also their context object: the connections end when it does.
  QObject::connect(reply, &QNetworkReply::requestSent, &timer, [&timer, receiveMs] { timer.start(receiveMs); });
  // Each piece of data restarts the clock, so the limit is on silence and not on the whole
  // download.
  QObject::connect(reply, &QNetworkReply::downloadProgress, &timer, [&timer, receiveMs] { timer.start(receiveMs); });
  timer.start(chuongConnectMs);
  co_await reply;
  timer.stop();
  // A valid status alone is not enough: the headers may have come before the abort or the close,
  // and a body cut short must not pass for the whole. Other errors are not tested here, because Qt
  // also reports a plain 404 as one and the status decides that below.
  const QVariant st = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!st.isValid() || reply->error() == QNetworkReply::OperationCanceledError ||
      reply->error() == QNetworkReply::RemoteHostClosedError)
    co_return std::nullopt;
  const int status = st.toInt();
  if (status >= 500) co_return std::nullopt;
  if (status != 200) co_return QString();
  co_return QString::fromUtf8(reply->readAll());
}
