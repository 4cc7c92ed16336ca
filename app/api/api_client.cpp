#include "api_client.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>

#include <QDateTime>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>
#include <memory>

#include "api/config.h"
#include "base/luong_nen.h"
#include "base/nhat_ky_app.h"

QString tenLoaiLoi(LoaiLoi kind) {
  switch (kind) {
    case LoaiLoi::None: return QString();
    case LoaiLoi::ConnectTimeout: return QStringLiteral("connectionTimeout");
    case LoaiLoi::SendTimeout: return QStringLiteral("sendTimeout");
    case LoaiLoi::ReceiveTimeout: return QStringLiteral("receiveTimeout");
    case LoaiLoi::BadCertificate: return QStringLiteral("badCertificate");
    case LoaiLoi::BadResponse: return QStringLiteral("badResponse");
    case LoaiLoi::Cancelled: return QStringLiteral("cancel");
    case LoaiLoi::Connection: return QStringLiteral("connectionError");
    case LoaiLoi::Unknown: return QStringLiteral("unknown");
  }
  return QStringLiteral("unknown");
}

QByteArray TraLoiApi::header(const QByteArray& name) const {
  for (const auto& [k, v] : headers)
    if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
  return {};
}

namespace {
// Replies from this size on are decoded off the UI loop.
constexpr qsizetype kDocNenTu = 256 * 1024;

// The failures of the connection itself (no answer could arrive).
bool laLoiKetNoi(QNetworkReply::NetworkError e) {
  switch (e) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
      return true;
    default:
      return false;
  }
}
}  // namespace

void TraLoiApi::datJson(std::optional<Json> decoded) {
  jsonHopLe = decoded.has_value();
  json = jsonHopLe ? std::move(*decoded) : Json(nullptr);
}

void TraLoiApi::docJson() {
  if (!body.trimmed().isEmpty()) datJson(doc_json::phanTich(body));
}

bool ApiException::loiSocket() const { return laLoiKetNoi(loiMang); }

const char* ApiException::what() const noexcept {
  try {
    QString s = QStringLiteral("ApiException(%1)").arg(loai == LoaiLoi::None ? QStringLiteral("status") : tenLoaiLoi(loai));
    if (traLoi) s += QStringLiteral(" status %1").arg(traLoi->status);
    if (!thongDiep.isEmpty()) s += QStringLiteral(": ") + thongDiep;
    s += QStringLiteral(" [%1 %2]").arg(QString::fromLatin1(method), url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo));
    what_ = s.toUtf8();
  } catch (...) {
    return "ApiException";
  }
  return what_.constData();
}

bool cungNguon(const QUrl& a, const QUrl& b) {
  return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
         a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
         a.port(a.scheme() == QLatin1String("https") ? 443 : 80) == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

QByteArray maHoaDay(const QString& value) { return QUrl::toPercentEncoding(value); }

namespace {

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// The pieces of a reply's body on their way from the loop that receives them to the thread that
// decodes them. At most kDem bytes wait: with no room the loop stops taking from the reply (whose
// own buffer is bounded too, so the network waits), and the reader wakes it once half is read.
class DongThan {
 public:
  static constexpr qint64 kDem = qint64(4) << 20;

  // The loop's side.
  void them(QByteArray phan) {
    std::lock_guard<std::mutex> g(m_);
    cho_ += phan.size();
    q_.push_back(std::move(phan));
    cv_.notify_one();
  }
  // Room for more; none: the reader calls khiCoCho once there is again.
  qint64 choTrong() {
    std::lock_guard<std::mutex> g(m_);
    const qint64 room = kDem - cho_;
    if (room <= 0) ngung_ = true;
    return std::max<qint64>(room, 0);
  }
  // The body is whole (xong) or the call failed (dung: the reader stops at once).
  void xong() {
    std::lock_guard<std::mutex> g(m_);
    xong_ = true;
    cv_.notify_one();
  }
  void dung() {
    std::lock_guard<std::mutex> g(m_);
    dung_ = true;
    q_.clear();
    cv_.notify_one();
  }
  // Called on the reading thread, under the lock; set empty before the loop's side goes.
  void khiCoCho(std::function<void()> f) {
    std::lock_guard<std::mutex> g(m_);
    khiCoCho_ = std::move(f);
  }

  // The reader's side: the next piece, waiting for it; false at the end or once stopped.
  bool lay(QByteArray& out) {
    std::unique_lock<std::mutex> g(m_);
    cv_.wait(g, [this] { return dung_ || xong_ || !q_.empty(); });
    if (dung_ || q_.empty()) return false;
    out = std::move(q_.front());
    q_.pop_front();
    cho_ -= out.size();
    if (ngung_ && cho_ <= kDem / 2 && khiCoCho_) {
      ngung_ = false;
      khiCoCho_();
    }
    return true;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<QByteArray> q_;
  qint64 cho_ = 0;  // bytes waiting
  bool xong_ = false, dung_ = false, ngung_ = false;
  std::function<void()> khiCoCho_;
};

// A body decoded while it arrived: the document, or none; whether it held nothing but blanks.
struct DocDan {
  std::optional<Json> json;
  bool chiTrang = true;
};
using KetQuaDoc = std::shared_ptr<DocDan>;

// Watches one reply: connect, send and receive time-outs, the overall receive deadline,
// cancellation, the body size cap and progress. The time-outs abort the reply and record why.
class TheoDoiGoi : public QObject {
 public:
  struct GioiHan {
    qint64 toiDaByte = 0;     // the body of a 2xx reply (0: no cap)
    qint64 toiDaLoiByte = 0;  // the body of any other status (0: no cap)
    int cuaSoMs = 0;          // the least-rate window of a call with progress (0: none)
    qint64 tocDoToiThieu = 0;  // bytes a second
  };

  // docDan: a 2xx reply from kDocNenTu bytes on is decoded as JSON while it arrives, and only
  // its first kDocNenTu bytes are kept as its body.
  TheoDoiGoi(QNetworkReply* reply, int connectMs, int sendMs, int receiveMs, bool hanTong, GioiHan gioiHan,
             const std::shared_ptr<HuyYeuCau>& huy, std::function<void(qint64, qint64)> tienDo, bool docDan)
      : reply_(reply),
        docDan_(docDan),
        sendMs_(sendMs),
        receiveMs_(receiveMs),
        hanTong_(hanTong),
        gh_(gioiHan),
        toiDaByte_(gioiHan.toiDaByte),
        tienDo_(std::move(tienDo)) {
    // The network thread holds at most this much unread: each read of the arriving body on the
    // UI loop copies a bounded piece, not what piled up while the loop was busy.
    reply->setReadBufferSize(kChoDocToiDa);
    // The window slides by a tenth of itself: what arrived in the last whole window is what
    // arrived since the oldest of the last eleven looks.
    nhip_.setInterval(std::max(1, gh_.cuaSoMs / kBuocCuaSo));
    connect(&nhip_, &QTimer::timeout, this, [this] {
      mau_.push_back(daNhan_);
      if (qsizetype(mau_.size()) <= kBuocCuaSo) return;
      mau_.pop_front();
      // A download that falls below the least rate over a window ends like a stalled one.
      // Nothing of this object is touched after catVi: the abort resumes the awaiting call at
      // once, which destroys this monitor.
      if (daNhan_ - mau_.front() < gh_.tocDoToiThieu * gh_.cuaSoMs / 1000) return catVi(LoaiLoi::ReceiveTimeout);
    });
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { catVi(giaiDoan_); });
    hanChot_.setSingleShot(true);
    connect(&hanChot_, &QTimer::timeout, this, [this] { catVi(LoaiLoi::ReceiveTimeout); });
    batDau(LoaiLoi::ConnectTimeout, connectMs);
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
      if (sent <= 0) return;
      if (giaiDoan_ == LoaiLoi::ConnectTimeout || giaiDoan_ == LoaiLoi::SendTimeout) {
        if (total > 0 && sent >= total) return;  // requestSent moves on to receiving
        batDau(LoaiLoi::SendTimeout, sendMs_);
      }
    });
    connect(reply, &QNetworkReply::requestSent, this, [this] { dangNhan(); });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
      dangNhan();
      batDauCuaSo();
      // A refusal's body has a cap of its own, known once the status is.
      const QVariant status = reply_ ? reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute) : QVariant();
      if (status.isValid()) {
        const int code = status.toInt();
        thanhCong_ = code >= 200 && code <= 299;
        toiDaByte_ = thanhCong_ ? gh_.toiDaByte : gh_.toiDaLoiByte;
      }
      bool ok = false;
      const qint64 length = reply_ ? reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok) : 0;
      if (ok && toiDaByte_ > 0 && length > toiDaByte_) quaLon();
      else if (ok && length > body_.capacity() && length <= kGiuTruocToiDa) body_.reserve(length);
    });
    // The body is taken as it arrives: one readAll of a large finished reply copies slowly.
    connect(reply, &QNetworkReply::readyRead, this, [this] { nhan(); });
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 got, qint64 total) {
      dangNhan();
      batDauCuaSo();
      daNhan_ = got;
      if (toiDaByte_ > 0 && got > toiDaByte_) {
        quaLon();
        return;
      }
      if (tienDo_) {
        try {
          tienDo_(got, total);
        } catch (...) {
          // A failing progress display never breaks the transfer.
        }
      }
    });
    if (huy) {
      if (huy->isCancelled()) QTimer::singleShot(0, this, [this] { catVi(LoaiLoi::Cancelled); });
      else connect(huy.get(), &HuyYeuCau::daHuy, this, [this] { catVi(LoaiLoi::Cancelled); });
    }
  }
  ~TheoDoiGoi() override {
    if (dong_) {
      dong_->khiCoCho({});
      dong_->dung();
    }
  }
  LoaiLoi lyDo() const { return lyDo_; }
  bool biQuaLon() const { return quaLon_; }
  // Once the reply has finished: its body is shorter than the Content-Length it announced (the
  // connection ended mid-body), whatever the network layer reported.
  bool biCatNgan() const { return catNgan_; }
  qint64 toiDa() const { return toiDaByte_; }
  // Once the reply has finished: what is left is read, and a body over the cap counts as too
  // large even when it arrived whole before its progress could abort it. The decoding of a body
  // taken while it arrived is told the body is whole, or to stop when the call failed.
  void ketThuc() {
    QByteArray rest;
    if (reply_ && dong_) rest = reply_->readAll();
    else if (reply_) daDoc_ += docVao();
    daDoc_ += rest.size();
    if (toiDaByte_ > 0 && daDoc_ > toiDaByte_) quaLon_ = true;
    catNgan_ = nganHonDoDai();
    if (!dong_) return;
    if (quaLon_ || catNgan_ || lyDo_ != LoaiLoi::None || !reply_ || reply_->error() != QNetworkReply::NoError) {
      dong_->dung();
      return;
    }
    if (!rest.isEmpty()) dong_->them(std::move(rest));
    dong_->xong();
  }
  // The body was decoded while it arrived: the decoded document (none when it is not JSON),
  // once ketThuc has run.
  bool docDan() const { return bool(dong_); }
  QFuture<KetQuaDoc> ketQuaDocDan() const { return ketQua_; }
  // The whole body, once ketThuc has read the rest.
  QByteArray layBody() { return std::move(body_); }

 private:
  // What has arrived, read straight onto the end of the body (one copy, no temporary buffer);
  // the bytes read.
  qint64 docVao() {
    const qint64 n = reply_->bytesAvailable();
    if (n <= 0) return 0;
    const qsizetype at = body_.size();
    body_.resize(at + qsizetype(n));
    const qint64 got = std::max<qint64>(0, reply_->read(body_.data() + at, n));
    body_.resize(at + qsizetype(got));
    return got;
  }
  bool nganHonDoDai() const {
    if (!reply_ || quaLon_) return false;
    // A HEAD's answer announces the length of a body it never has.
    if (reply_->operation() == QNetworkAccessManager::HeadOperation ||
        reply_->request().attribute(QNetworkRequest::CustomVerbAttribute).toByteArray() == "HEAD")
      return false;
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) return false;
    const int code = status.toInt();
    if (code < 200 || code == 204 || code == 304) return false;
    // A chunked body ends with its last chunk, whatever length it announced (it must not).
    if (reply_->rawHeader("Transfer-Encoding").toLower().contains("chunked")) return false;
    // A compressed body is counted after decoding, so its length says nothing of the bytes taken.
    const QByteArray encoding = reply_->rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity") return false;
    bool ok = false;
    const qint64 length = reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
    return ok && length >= 0 && daDoc_ < length;
  }
  void dangNhan() {
    // Sent (or answering): the gap limit restarts with every byte; the overall deadline starts
    // once and runs on whatever arrives.
    batDau(LoaiLoi::ReceiveTimeout, receiveMs_);
    if (hanTong_ && receiveMs_ > 0 && !hanChot_.isActive() && lyDo_ == LoaiLoi::None) hanChot_.start(receiveMs_);
  }
  // The least-rate windows of a download start with its answer (the time the server takes to
  // begin is the gap limit's).
  void batDauCuaSo() {
    if (hanTong_ || gh_.cuaSoMs <= 0 || gh_.tocDoToiThieu <= 0 || nhip_.isActive() || lyDo_ != LoaiLoi::None) return;
    mau_.assign(1, daNhan_);
    nhip_.start();
  }
  void nhan() {
    if (!reply_ || quaLon_) return;
    if (dong_) {
      day();
      return;
    }
    daDoc_ += docVao();
    // The cap is checked here too: progress is signalled only every so often, and a loaded
    // machine takes in many megabytes between two signals.
    if (toiDaByte_ > 0 && daDoc_ > toiDaByte_) return quaLon();
    if (docDan_ && thanhCong_ && body_.size() >= kDocNenTu) batDauDocDan();
  }
  // Hands the body to a pool thread that decodes it from here on; the first part stays.
  void batDauDocDan() {
    dong_ = std::make_shared<DongThan>();
    dong_->khiCoCho([this] { QMetaObject::invokeMethod(this, [this] { day(); }, Qt::QueuedConnection); });
    dong_->them(body_);
    body_ = body_.left(kDocNenTu);
    reply_->setReadBufferSize(DongThan::kDem);
    ketQua_ = QtConcurrent::run(app::luongNen(), [d = dong_] {
      auto out = std::make_shared<DocDan>();
      out->json = doc_json::phanTichDan([d](QByteArray& p) { return d->lay(p); }, &out->chiTrang);
      return out;
    });
    day();
  }
  // Moves what the reply holds to the decoding while it has room.
  void day() {
    while (reply_ && dong_ && !quaLon_ && reply_->bytesAvailable() > 0) {
      const qint64 room = dong_->choTrong();
      if (room <= 0) return;
      QByteArray got = reply_->read(std::min(room, reply_->bytesAvailable()));
      if (got.isEmpty()) return;
      daDoc_ += got.size();
      if (toiDaByte_ > 0 && daDoc_ > toiDaByte_) {
        quaLon();
        return;
      }
      dong_->them(std::move(got));
    }
  }
  void batDau(LoaiLoi phase, int ms) {
    giaiDoan_ = phase;
    if (ms > 0) timer_.start(ms);
    else timer_.stop();
  }
  void quaLon() {
    if (quaLon_) return;
    quaLon_ = true;
    catVi(LoaiLoi::BadResponse);
  }
  void catVi(LoaiLoi why) {
    if (!reply_ || reply_->isFinished() || lyDo_ != LoaiLoi::None) return;
    lyDo_ = why;
    timer_.stop();
    hanChot_.stop();
    nhip_.stop();
    reply_->abort();
  }

  QPointer<QNetworkReply> reply_;
  bool docDan_;
  bool thanhCong_ = false;  // the status is 2xx
  qint64 daDoc_ = 0;        // body bytes taken from the reply
  bool catNgan_ = false;
  std::shared_ptr<DongThan> dong_;
  QFuture<KetQuaDoc> ketQua_;
  QTimer timer_;
  QTimer hanChot_;  // the overall receive deadline
  QTimer nhip_;     // the least-rate window of a download
  int sendMs_;
  int receiveMs_;
  bool hanTong_;
  GioiHan gh_;
  qint64 toiDaByte_;  // the cap in force: the 2xx one until the status says otherwise
  qint64 daNhan_ = 0;
  std::deque<qint64> mau_;  // bytes received at each look of the last window
  static constexpr int kBuocCuaSo = 10;
  bool quaLon_ = false;
  LoaiLoi giaiDoan_ = LoaiLoi::ConnectTimeout;
  LoaiLoi lyDo_ = LoaiLoi::None;
  std::function<void(qint64, qint64)> tienDo_;
  QByteArray body_;
  // A Content-Length up to this is reserved ahead; a larger one grows as the bytes come.
  static constexpr qint64 kGiuTruocToiDa = qint64(64) << 20;
  static constexpr qint64 kChoDocToiDa = qint64(1) << 20;
};

LoaiLoi phanLoai(QNetworkReply::NetworkError e) {
  switch (e) {
    case QNetworkReply::OperationCanceledError: return LoaiLoi::Cancelled;
    case QNetworkReply::TimeoutError: return LoaiLoi::ConnectTimeout;
    case QNetworkReply::SslHandshakeFailedError: return LoaiLoi::BadCertificate;
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
      return LoaiLoi::BadResponse;
    case QNetworkReply::ProxyTimeoutError:
      return LoaiLoi::Connection;
    default:
      return laLoiKetNoi(e) ? LoaiLoi::Connection : LoaiLoi::Unknown;
  }
}

QHttpMultiPart* taoForm(const QList<TruongForm>& fields) {
  auto* mp = new QHttpMultiPart(QHttpMultiPart::FormDataType);
  for (const TruongForm& f : fields) {
    QHttpPart part;
    QByteArray disp = "form-data; name=\"" + f.ten.toUtf8() + "\"";
    if (!f.tenTep.isEmpty()) {
      disp += "; filename=\"" + f.tenTep.toUtf8() + "\"";
      part.setHeader(QNetworkRequest::ContentTypeHeader,
                     f.kieuNoiDung.isEmpty() ? QByteArray("application/octet-stream") : f.kieuNoiDung);
    }
    part.setRawHeader("Content-Disposition", disp);
    part.setBody(f.giaTri);
    mp->append(part);
  }
  return mp;
}

bool laRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

}  // namespace

ApiClient::ApiClient(std::function<void()> khiHetPhien, std::function<std::optional<QString>()> layToken,
                     QObject* parent, QNetworkAccessManager* ketNoi)
    : QObject(parent),
      ketNoi_(ketNoi ? ketNoi : new QNetworkAccessManager(this)),
      khiHetPhien_(std::move(khiHetPhien)),
      layToken_(std::move(layToken)) {
  ketNoi_->setParent(this);
  // Redirects are followed by gui itself, so that the token stays on its origin.
  ketNoi_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

ApiClient::~ApiClient() {
  // Calls still in flight end as cancelled, so what awaits them resumes and unwinds instead of
  // waiting for ever on a reply that goes with the connection. Nothing new is sent meanwhile.
  dangDong_ = true;
  const QList<QNetworkReply*> replies = ketNoi_->findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly);
  for (const QPointer<QNetworkReply> r : replies)
    if (r && !r->isFinished()) r->abort();
}

QString ApiClient::diaChiGoc() { return Config::baseUrl() + QStringLiteral("/api/v1"); }

QString ApiClient::duongDanNhatKy(const QUrl& url) { return url.path(QUrl::FullyEncoded); }

void ApiClient::ghiNhatKy(const QByteArray& method, const QUrl& url, std::optional<int> status, qint64 t0,
                          LoaiLoi kind) {
  const qint64 ms = t0 >= 0 ? nowMs() - t0 : -1;
  NhatKy::http(QString::fromLatin1(method), duongDanNhatKy(url), status, ms, tenLoaiLoi(kind));
}

void ApiClient::chayHetPhien(qint64 batDau) {
  // One run for a burst: the calls already in flight when it ran do not run it again.
  if (batDau < hetPhienLuc_) return;
  hetPhienLuc_ = soThuTu_;
  if (!khiHetPhien_) return;
  auto fn = khiHetPhien_;
  ++dangChay_;
  QTimer::singleShot(0, this, [this, fn] {
    --dangChay_;
    try {
      fn();
    } catch (const std::exception& e) {
      NhatKy::e(QStringLiteral("http"), QStringLiteral("on-401: ") + QString::fromUtf8(e.what()));
    } catch (...) {
      NhatKy::e(QStringLiteral("http"), QStringLiteral("on-401: unknown error"));
    }
  });
}

namespace {

// The address of a request: an absolute one as given, else under the base address; the query's
// values encoded in full.
QUrl diaChiYeuCau(const YeuCauApi& yc, const QUrl& goc) {
  QUrl url;
  if (yc.path.startsWith(QLatin1String("http://")) || yc.path.startsWith(QLatin1String("https://"))) {
    url = QUrl(yc.path, QUrl::StrictMode);
  } else {
    url = QUrl(goc.toString() + (yc.path.startsWith('/') ? yc.path : '/' + yc.path), QUrl::TolerantMode);
  }
  if (!yc.query.isEmpty()) {
    QByteArray q;
    for (const auto& [k, v] : yc.query) {
      if (!q.isEmpty()) q += '&';
      q += maHoaDay(k) + '=' + maHoaDay(v);
    }
    url.setQuery(QString::fromLatin1(q), QUrl::StrictMode);
  }
  return url;
}

// The request's headers; the bearer token goes only to the back end's own origin, also across
// redirects.
QNetworkRequest yeuCauMang(const QUrl& url, const QUrl& goc, const QString& token, const TuyChonGoi& tc) {
  QNetworkRequest req(url);
  req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
  req.setRawHeader("Accept", "application/json");
  req.setRawHeader("X-POS-Client", "windows");
  for (const auto& [k, v] : tc.headers) req.setRawHeader(k, v);
  if (!token.isEmpty() && cungNguon(url, goc)) req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
  return req;
}

// The failure of a call that did not get an answer: its kind, the network's error and text.
ApiException loiKhongTraLoi(LoaiLoi loai, QNetworkReply::NetworkError err, QString thongDiep, const QByteArray& method,
                            const QUrl& url) {
  ApiException ex;
  ex.loai = loai;
  ex.loiMang = err;
  ex.thongDiep = std::move(thongDiep);
  ex.method = method;
  ex.url = url;
  return ex;
}

// Where a redirect answer leads, when it is one to follow (an http or https address).
std::optional<QUrl> dichChuyen(const TraLoiApi& tl, QNetworkReply* reply, const QUrl& url) {
  if (!laRedirect(tl.status) || !reply->hasRawHeader("Location")) return std::nullopt;
  const QUrl next = url.resolved(QUrl::fromEncoded(reply->rawHeader("Location")));
  if (!next.isValid() || (next.scheme() != QLatin1String("http") && next.scheme() != QLatin1String("https")))
    return std::nullopt;
  return next;
}

// The body read as the call asked for: JSON (decoded while it arrived, on the pool when large,
// else at once), text, or the bytes as they are.
QCoro::Task<> docThan(TraLoiApi& tl, TheoDoiGoi& theoDoi, const TuyChonGoi& tc) {
  switch (tc.kieu) {
    case TuyChonGoi::KieuTraVe::Json:
      if (tc.giuTho && tl.status >= 200 && tl.status <= 299) break;
      if (theoDoi.docDan()) {
        // Decoded while it arrived: the whole text was never held, and the part kept goes.
        auto parsing = theoDoi.ketQuaDocDan();
        const KetQuaDoc parsed = co_await parsing;
        tl.datJson(std::move(parsed->json));
        if (tl.jsonHopLe) tl.body.clear();
        else tl.catBot = !parsed->chiTrang;
      } else if (tl.body.size() >= kDocNenTu) {
        // A large reply is decoded on a pool thread, so the loop stays free.
        auto parsing = QtConcurrent::run(app::luongNen(),
            [body = tl.body] { return std::make_shared<std::optional<Json>>(doc_json::phanTich(body)); });
        const std::shared_ptr<std::optional<Json>> parsed = co_await parsing;
        tl.datJson(std::move(*parsed));
      } else {
        tl.docJson();
      }
      break;
    case TuyChonGoi::KieuTraVe::Text:
      tl.text = QString::fromUtf8(tl.body);
      break;
    case TuyChonGoi::KieuTraVe::Bytes:
      break;
  }
}

}  // namespace

namespace {

// The limits of a call's reply: the call's own cap, or the client's for its kind of answer.
TheoDoiGoi::GioiHan gioiHanCua(const TuyChonGoi& tc, const ApiClient& c) {
  TheoDoiGoi::GioiHan g;
  g.toiDaByte = tc.toiDaByte > 0 ? tc.toiDaByte : tc.kieu == TuyChonGoi::KieuTraVe::Json ? c.toiDaJsonByte : 0;
  g.toiDaLoiByte = tc.toiDaByte > 0 && c.toiDaLoiByte > 0 ? std::min(tc.toiDaByte, c.toiDaLoiByte)
                   : tc.toiDaByte > 0                    ? tc.toiDaByte
                                                         : c.toiDaLoiByte;
  g.cuaSoMs = c.cuaSoTocDoMs;
  g.tocDoToiThieu = c.tocDoToiThieu;
  return g;
}

// The request sent as its method and body ask: a form, JSON, an empty body, or none.
QNetworkReply* guiDi(QNetworkAccessManager& ketNoi, const QNetworkRequest& req, const QByteArray& method,
                     const YeuCauApi& yc, bool coBody) {
  if (coBody && yc.form) {
    QHttpMultiPart* mp = taoForm(*yc.form);
    QNetworkReply* reply = ketNoi.sendCustomRequest(req, method, mp);
    mp->setParent(reply);
    return reply;
  }
  if (coBody) {
    QNetworkRequest json = req;
    json.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    return ketNoi.sendCustomRequest(json, method, QByteArray::fromStdString(yc.body->dump()));
  }
  if (method == "POST" || method == "PUT" || method == "PATCH") return ketNoi.sendCustomRequest(req, method, QByteArray());
  return ketNoi.sendCustomRequest(req, method);
}

// The failure of a call that got no answer to hand on, or none when it got one: the network's
// error, the watch's (a time-out, a cap, a cancel), or a body shorter than its announced length.
// Ends the watch.
std::optional<ApiException> loiKhongCoTraLoi(QNetworkReply* reply, TheoDoiGoi& theoDoi, const QByteArray& method,
                                              const QUrl& url) {
  const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const QNetworkReply::NetworkError err = reply->error();
  theoDoi.ketThuc();
  const LoaiLoi catVi = theoDoi.biQuaLon() ? LoaiLoi::BadResponse : theoDoi.lyDo();
  // A body cut short is a lost answer, as when the network layer saw the connection close.
  const bool catNgan = catVi == LoaiLoi::None && theoDoi.biCatNgan();
  const bool coTraLoi = statusAttr.isValid() && catVi == LoaiLoi::None && !catNgan &&
                        err != QNetworkReply::OperationCanceledError && err != QNetworkReply::RemoteHostClosedError;
  if (coTraLoi) return std::nullopt;
  const QNetworkReply::NetworkError loiMang = catNgan && err == QNetworkReply::NoError ? QNetworkReply::RemoteHostClosedError
                                              : catVi == LoaiLoi::Cancelled          ? QNetworkReply::OperationCanceledError
                                                                                     : err;
  ApiException ex = loiKhongTraLoi(catVi != LoaiLoi::None ? catVi : phanLoai(loiMang), loiMang,
                                   catNgan && err == QNetworkReply::NoError
                                       ? QStringLiteral("The answer ended before its announced length")
                                       : reply->errorString(),
                                   method, url);
  ex.quaLon = theoDoi.biQuaLon();
  if (ex.quaLon) ex.thongDiep = QStringLiteral("reply larger than %1 bytes").arg(theoDoi.toiDa());
  return ex;
}

// The answer as it came: its status, address, headers and body.
TraLoiApi traLoiCua(QNetworkReply* reply, TheoDoiGoi& theoDoi, const QUrl& url) {
  TraLoiApi tl;
  tl.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  tl.url = url;
  tl.headers = reply->rawHeaderPairs();
  tl.body = theoDoi.layBody();
  return tl;
}

// A redirect that is followed as a GET without a body: a 303, or a 301 or 302 of a call other
// than GET and HEAD.
bool chuyenThanhGet(int status, const QByteArray& method) {
  return status == 303 || ((status == 301 || status == 302) && method != "GET" && method != "HEAD");
}

// The answer goes to the caller: a success, or any answer below 500 of a call that reads its own
// refusals.
bool traChoNguoiGoi(int status, const TuyChonGoi& tc) { return (status >= 200 && status <= 299) || (tc.nhan4xx && status < 500); }

// A 401 ends the session when the call went under the session's token in force: not a sign-in's,
// not without a token (nobody is signed in), not under a work's own token the session no longer has.
bool hetPhienBoi(int status, const TuyChonGoi& tc, const QString& token, const ApiClient& c) {
  return status == 401 && !tc.laDangNhap && !token.isEmpty() && (!tc.token || c.tokenHienTai() == tc.token);
}

}  // namespace

std::optional<QString> ApiClient::tokenHienTai() const {
  if (!layToken_) return std::nullopt;
  try {
    return layToken_();
  } catch (...) {
    return std::nullopt;
  }
}

QCoro::Task<TraLoiApi> ApiClient::gui(YeuCauApi yc) {
  const qint64 thuTu = soThuTu_++;
  const QUrl goc(diaChiGoc());  // the base address in force when the call starts
  QUrl url = diaChiYeuCau(yc, goc);
  ++dangChay_;
  ++dangChayToi_[url.path()];
  const auto ket = qScopeGuard([c = QPointer<ApiClient>(this), duong = url.path()] {
    if (!c) return;
    --c->dangChay_;
    if (--c->dangChayToi_[duong] == 0) c->dangChayToi_.remove(duong);
  });
  // The work's own token, else the session's.
  const QString token = yc.tuyChon.token ? *yc.tuyChon.token : tokenHienTai().value_or(QString());
  const qint64 t0 = nowMs();
  const TuyChonGoi& tc = yc.tuyChon;
  const int connectMs = tc.connectTimeoutMs.value_or(connectTimeoutMs);
  const int sendMs = tc.sendTimeoutMs.value_or(sendTimeoutMs);
  const int receiveMs = tc.receiveTimeoutMs.value_or(receiveTimeoutMs);
  QByteArray method = yc.method;
  bool coBody = yc.body.has_value() || yc.form.has_value();

  for (int hop = 0;; ++hop) {
    // Nothing is sent once the client closes or the call was cancelled.
    if (dangDong_ || (tc.huy && tc.huy->isCancelled())) {
      ghiNhatKy(method, url, std::nullopt, t0, LoaiLoi::Cancelled);
      throw loiKhongTraLoi(LoaiLoi::Cancelled, QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"),
                           method, url);
    }
    QNetworkReply* reply = guiDi(*ketNoi_, yeuCauMang(url, goc, token, tc), method, yc, coBody);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> giu(reply, [](QNetworkReply* r) { r->deleteLater(); });
    TheoDoiGoi theoDoi(reply, connectMs, sendMs, receiveMs, !tc.tienDo, gioiHanCua(tc, *this), tc.huy, tc.tienDo,
                       tc.kieu == TuyChonGoi::KieuTraVe::Json && !tc.giuTho);

    co_await reply;

    if (std::optional<ApiException> ex = loiKhongCoTraLoi(reply, theoDoi, method, url)) {
      ghiNhatKy(method, url, std::nullopt, t0, ex->loai);
      throw std::move(*ex);
    }
    TraLoiApi tl = traLoiCua(reply, theoDoi, url);

    if (hop < maxRedirects)
      if (const std::optional<QUrl> next = dichChuyen(tl, reply, url)) {
        if (chuyenThanhGet(tl.status, method)) {
          method = "GET";
          coBody = false;
        }
        url = *next;
        continue;
      }

    auto doc = docThan(tl, theoDoi, tc);
    co_await doc;
    ghiNhatKy(method, url, tl.status, t0, LoaiLoi::None);
    if (traChoNguoiGoi(tl.status, tc)) co_return std::move(tl);
    if (hetPhienBoi(tl.status, tc, token, *this)) chayHetPhien(thuTu);
    ApiException ex = loiKhongTraLoi(LoaiLoi::None, reply->error(), QStringLiteral("The server answered %1").arg(tl.status),
                                     method, url);
    ex.traLoi = std::move(tl);
    throw ex;
  }
}
