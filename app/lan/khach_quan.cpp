/*
 * Sends signed JSON requests to the store server and turns each outcome into a TraLoiQuan or a
 * MatMayChuQuan. The table methods only build a target and a body; goi does the signing, the
 * sending, the waiting and the checks of the answer. Replies under way are kept in dangGoi_, so
 * that dong can abort them, and dong_ tells a resumed call that the client was closed meanwhile. A
 * closed client stays closed: later calls throw at once.
 */
#include "lan/khach_quan.h"

#include <atomic>

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>
#include <QCoro/QCoroNetworkReply>

MatMayChuQuan::MatMayChuQuan(const QString& lyDo_)
    : std::runtime_error("Cannot reach the store server: " + lyDo_.toStdString()), lyDo(lyDo_) {}

namespace {

// Time stamps of this process strictly rise, so two requests never carry one signature (the
// server refuses a signature it has seen).
qint64 lucMoi(qint64 now) {
  static std::atomic<qint64> last{0};
  qint64 prev = last.load();
  qint64 next = 0;
  do {
    // The stamp follows the clock unless the clock stands still or goes back: with last at 1000, a
    // now of 1000 or 990 both give 1001. When another thread gets in first, the exchange fails,
    // loads the newer last into prev, and the loop computes again.
    next = std::max(now, prev + 1);
  } while (!last.compare_exchange_weak(prev, next));
  return next;
}

// Connection and proxy failures and a broken exchange; the other classes stand for an HTTP status
// (400, for one, is ProtocolInvalidOperationError).
bool loiMang(QNetworkReply::NetworkError e) {
  return (e >= 1 && e < 200) || e == QNetworkReply::ProtocolFailure || e == QNetworkReply::ProtocolUnknownError;
}

}  // namespace

KhachQuan::KhachQuan(QString ip_, quint16 cong_, KyLan ky_, QString may_, QObject* parent)
    : QObject(parent), ip(std::move(ip_)), cong(cong_), ky(std::move(ky_)), may(std::move(may_)),
      nam_(new QNetworkAccessManager(this)) {
  // Requests go straight to the address given, whatever proxy the system has set.
  nam_->setProxy(QNetworkProxy::NoProxy);
  nam_->setCookieJar(nullptr);
}

KhachQuan::~KhachQuan() { dong(); }

QString KhachQuan::taoMaGhi() {
  quint32 words[4];
  QRandomGenerator::system()->fillRange(words, 4);
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), 16).toHex());
}

QString KhachQuan::tenMay(std::optional<qint64> posNo) {
  return QStringLiteral("POS ") + (posNo ? QString::number(*posNo) : QStringLiteral("?"));
}

void KhachQuan::dong() {
  if (dong_) return;
  dong_ = true;
  // Iterate over a copy: abort() finishes a reply, which can resume its goi call, and that call
  // removes the reply from dangGoi_ during the loop. dong_ is already set by then, so the resumed
  // call sees the client as closed.
  const QSet<QNetworkReply*> inFlight = dangGoi_;
  for (QNetworkReply* r : inFlight) r->abort();
  if (nam_) {
    nam_->deleteLater();
    nam_ = nullptr;
  }
}

// The arguments are taken by value because the coroutine still needs them after its first wait,
// when the caller's own may be gone.
QCoro::Task<TraLoiQuan> KhachQuan::goi(QByteArray method, QString target, std::optional<Json> body) {
  if (dong_ || !nam_) throw MatMayChuQuan(QStringLiteral("the store LAN client is closed"));
  const QByteArray data =
      body ? QByteArray::fromStdString(body->dump(-1, ' ', false, Json::error_handler_t::replace)) : QByteArray();
  // An IPv6 address needs brackets to be told from the port: fe80::1 becomes [fe80::1].
  const QString host = ip.contains(QLatin1Char(':')) ? QLatin1Char('[') + ip + QLatin1Char(']') : ip;
  const QUrl url(QStringLiteral("http://") + host + QLatin1Char(':') + QString::number(cong) + target);
  if (!url.isValid()) throw MatMayChuQuan(QStringLiteral("bad address: ") + url.errorString());
  // The target signed is the one that goes on the wire.
  QByteArray sent = url.path(QUrl::FullyEncoded).toUtf8();
  if (url.hasQuery()) sent += '?' + url.query(QUrl::FullyEncoded).toUtf8();
  const qint64 luc = lucMoi(ky.bayGio());
  const QByteArray mayBytes = may.toUtf8();
  const QByteArray chuKy = ky.ky(method, sent, luc, data, mayBytes).toLatin1();

  QNetworkRequest req(url);
  req.setRawHeader("x-vp-may", mayBytes);
  req.setRawHeader("x-vp-luc", QByteArray::number(luc));
  req.setRawHeader("x-vp-ky", chuKy);
  req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json; charset=utf-8"));
  req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
  // A redirect comes back as its plain 3xx status. Following it would send a signature made for
  // another target.
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  // An answer out of a cache would be signed over an older request's signature and fail the check
  // below.
  req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);

  QNetworkReply* const raw = nam_->sendCustomRequest(req, method, data);
  const QPointer<QNetworkReply> reply(raw);
  dangGoi_.insert(raw);
  // The client may be destroyed during the wait. After it, members are reached only through self,
  // and what is needed regardless was copied beforehand.
  const QPointer<KhachQuan> self(this);
  const int cho = choMs;
  const KyLan kyLan = ky;  // this may be gone when the answer comes

  // One limit per stage: sending, the answer head, the body.
  bool hetGio = false;
  // The timer is the context object of the three connections, so they end with it and the captured
  // references to hen and hetGio cannot outlive this frame.
  QTimer hen;
  hen.setSingleShot(true);
  QObject::connect(&hen, &QTimer::timeout, &hen, [&hetGio, reply] {
    hetGio = true;
    if (reply) reply->abort();
  });
  // A fully sent body restarts the clock for the answer head, and the head restarts it for the
  // body. With choMs at 3000 a slow exchange can thus take about 9 seconds in all without timing
  // out.
  QObject::connect(reply.data(), &QNetworkReply::uploadProgress, &hen, [&hen, cho](qint64 done, qint64 total) {
    if (total > 0 && done == total) hen.start(cho);
  });
  QObject::connect(reply.data(), &QNetworkReply::metaDataChanged, &hen, [&hen, cho] { hen.start(cho); });
  hen.start(cho);
  if (!reply->isFinished()) co_await qCoro(reply.data()).waitForFinished();
  hen.stop();

  // raw serves only as a key here; it is not dereferenced, since the reply may already be deleted.
  if (self) self->dangGoi_.remove(raw);
  if (!reply) throw MatMayChuQuan(QStringLiteral("the store LAN client is closed"));
  const bool closed = !self || self->dong_;
  const QNetworkReply::NetworkError error = reply->error();
  const QString errorText = reply->errorString();
  const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const QByteArray answer = reply->isOpen() ? reply->readAll() : QByteArray();
  const auto header = [&](const char* name) -> std::optional<QString> {
    if (!reply->hasRawHeader(name)) return std::nullopt;
    return QString::fromLatin1(reply->rawHeader(name));
  };
  const std::optional<QString> lucTraLoi = header("x-vp-luc");
  const std::optional<QString> kyTraLoi = header("x-vp-ky");
  // Everything needed from the reply has been copied out by now; the code below works on those
  // copies alone.
  reply->deleteLater();

  // The timeout is tested first because it ends in abort() too, and the cancel error that leaves
  // behind would otherwise be reported as a closed client or a network failure.
  if (hetGio) throw MatMayChuQuan(QStringLiteral("no answer within 3 seconds"));
  if (closed && error == QNetworkReply::OperationCanceledError)
    throw MatMayChuQuan(QStringLiteral("the store LAN client is closed"));
  if (loiMang(error) || !statusAttr.isValid()) throw MatMayChuQuan(errorText);

  const int status = statusAttr.toInt();
  // Tested before parsing, so a server error whose body is not JSON still reports its status and
  // text.
  if (status >= 500)
    throw MatMayChuQuan(QStringLiteral("error ") + QString::number(status) + QStringLiteral(": ") +
                        QString::fromUtf8(answer));
  // An empty body counts as an empty object, so an answer with a status alone passes the JSON
  // checks; its signature is still checked over the empty bytes.
  std::optional<Json> j = answer.isEmpty() ? std::optional<Json>(Json::object()) : doc_json::phanTich(QByteArrayView(answer));
  if (!j) throw MatMayChuQuan(QStringLiteral("not a store server answer (not UTF-8 JSON)"));
  if (!j->is_object()) throw MatMayChuQuan(QStringLiteral("not a store server answer (not a JSON object)"));
  if (status == 401)
    throw MatMayChuQuan(QStringLiteral("wrong store LAN key (") + doc_json::vanBan(*j, "lyDo").value_or(QString()) +
                        QStringLiteral(")"));
  // The check covers the status, the stamp and the raw bytes of the answer together with chuKy,
  // which ties the answer to this one request. kiemTraLoi gives back a reason only on failure.
  if (const auto why = kyLan.kiemTraLoi(chuKy, status, lucTraLoi, kyTraLoi, answer))
    throw MatMayChuQuan(QStringLiteral("not a store server answer (answer signature: ") + *why + QStringLiteral(")"));
  co_return TraLoiQuan{status, std::move(*j)};
}

QCoro::Task<TraLoiQuan> KhachQuan::thayDoiTu(qint64 since) {
  return goi("GET", QStringLiteral("/tables?since=") + QString::number(since));
}

QCoro::Task<TraLoiQuan> KhachQuan::ghiBan(qint64 soBan, std::optional<qint64> phienBanGoc, Json trangThai,
                                          std::optional<QString> maGhi) {
  Json body = Json::object();
  // The key is present even without a base version, as JSON null, while maGhi is left out when
  // there is none.
  body["phienBanGoc"] = phienBanGoc ? Json(*phienBanGoc) : Json();
  body["trangThai"] = std::move(trangThai);
  if (maGhi) body["maGhi"] = maGhi->toStdString();
  return goi("PUT", QStringLiteral("/tables/") + QString::number(soBan), std::move(body));
}

QCoro::Task<TraLoiQuan> KhachQuan::khoa(qint64 soBan) {
  return goi("POST", QStringLiteral("/tables/") + QString::number(soBan) + QStringLiteral("/lock"));
}

QCoro::Task<TraLoiQuan> KhachQuan::moKhoa(qint64 soBan) {
  return goi("POST", QStringLiteral("/tables/") + QString::number(soBan) + QStringLiteral("/unlock"));
}
