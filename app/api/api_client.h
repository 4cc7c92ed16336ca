#pragma once
// The one HTTP client of the back end: base address, fixed headers, bearer token, time-outs,
// cancellation, receive progress, multipart uploads, call log and the on-401 hook.
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QUrl>

#include "base/doc_json.h"

class QNetworkAccessManager;

// Why a call got no reply.
enum class LoaiLoi {
  None,            // there is a reply (its status was rejected)
  ConnectTimeout,
  SendTimeout,
  ReceiveTimeout,
  BadCertificate,
  BadResponse,
  Cancelled,
  Connection,
  Unknown,
};
QString tenLoaiLoi(LoaiLoi kind);

// Cancels the calls it is handed to. Lives on the UI thread.
class HuyYeuCau : public QObject {
  Q_OBJECT
 public:
  void huy() {
    if (daHuy_) return;
    daHuy_ = true;
    emit daHuy();
  }
  bool isCancelled() const { return daHuy_; }
 signals:
  void daHuy();

 private:
  bool daHuy_ = false;
};

// Options of one call.
struct TuyChonGoi {
  std::optional<int> connectTimeoutMs;  // none: the client's
  std::optional<int> sendTimeoutMs;     // none: the client's (no send time-out)
  std::optional<int> receiveTimeoutMs;  // none: the client's
  bool nhan4xx = false;                 // every status below 500 is a reply
  bool laDangNhap = false;              // the sign-in request: a 401 does not end the session
  // The bearer token of the session the work began with (none: the session's of now): a repeat
  // after a sign-out or store switch goes under its own session. A 401 under a token that is no
  // longer the session's ends nothing.
  std::optional<QString> token;
  enum class KieuTraVe { Json, Text, Bytes } kieu = KieuTraVe::Json;
  // Receive progress. A call with progress (a file download) is limited by the gap between
  // received bytes and by the client's least rate (tocDoToiThieu over every cuaSoTocDoMs, so a
  // trickle ends too); any other call must also be received whole within the receive time-out,
  // counted from the moment the request was sent.
  std::function<void(qint64 received, qint64 total)> tienDo;
  std::shared_ptr<HuyYeuCau> huy;
  QList<std::pair<QByteArray, QByteArray>> headers;  // extra headers
  bool giuTho = false;  // a 2xx JSON reply keeps its body undecoded (the caller reads it)
  // A larger reply body is dropped as it arrives and the call fails as BadResponse (0: the
  // client's caps: toiDaJsonByte for a JSON reply, toiDaLoiByte for the body of a refusal).
  qint64 toiDaByte = 0;
};

// One field of a multipart form.
struct TruongForm {
  QString ten;
  QByteArray giaTri;
  QString tenTep;        // empty: a plain field
  QByteArray kieuNoiDung;  // content type of a file field
};

struct YeuCauApi {
  QByteArray method = "GET";
  QString path;  // relative to the base address ("/me"), or an absolute http(s) address
  QList<std::pair<QString, QString>> query;
  std::optional<Json> body;             // JSON body
  std::optional<QList<TruongForm>> form;  // multipart form body
  TuyChonGoi tuyChon;
};

struct TraLoiApi {
  int status = 0;
  // The body; of a 2xx JSON reply of 256 KB and more, decoded while it arrived, none once it
  // decoded (json holds it) and its first 256 KB when it did not.
  QByteArray body;
  bool catBot = false;  // body is the start of a longer one that held more than blanks
  Json json;             // decoded body (Json kind); null when the body is not JSON
  bool jsonHopLe = false;
  QString text;          // Text kind
  QUrl url;              // the address that answered
  QList<QNetworkReply::RawHeaderPair> headers;
  QByteArray header(const QByteArray& name) const;
  // Decodes body into json and jsonHopLe; a body of blanks only stays undecoded.
  void docJson();
  // Takes the decoding of body made elsewhere (none: the body is not JSON).
  void datJson(std::optional<Json> decoded);
};

// A failure of the HTTP layer: a rejected status (with its reply) or no reply at all.
class ApiException : public std::exception {
 public:
  LoaiLoi loai = LoaiLoi::Unknown;
  std::optional<TraLoiApi> traLoi;  // set when the back end answered
  QNetworkReply::NetworkError loiMang = QNetworkReply::NoError;
  QString thongDiep;  // the transport's error text
  bool quaLon = false;  // the reply body passed TuyChonGoi::toiDaByte and was dropped
  QByteArray method;
  QUrl url;

  bool coTraLoi() const { return traLoi.has_value(); }
  std::optional<int> status() const { return traLoi ? std::optional<int>(traLoi->status) : std::nullopt; }
  // The socket failed (refused, reset, host not found, network down).
  bool loiSocket() const;
  bool khongThayMay() const { return loiMang == QNetworkReply::HostNotFoundError; }
  const char* what() const noexcept override;

 private:
  mutable QByteArray what_;
};

class ApiClient : public QObject {
  Q_OBJECT
 public:
  // ketNoi: the HTTP connection object to use, taken over as a child (none: one of its own).
  ApiClient(std::function<void()> khiHetPhien, std::function<std::optional<QString>()> layToken,
            QObject* parent = nullptr, QNetworkAccessManager* ketNoi = nullptr);
  ~ApiClient() override;

  // The HTTP connection object, shared with the image cache and the updater. Their calls that
  // need the request, reply and failure steps go through gui, which takes absolute addresses too.
  QNetworkAccessManager& ketNoi() { return *ketNoi_; }

  // The base address in force: the server address followed by "/api/v1".
  static QString diaChiGoc();

  // The session's token now (none when signed out).
  std::optional<QString> tokenHienTai() const;

  // Sends the request through the request, reply and failure steps. Throws ApiException.
  QCoro::Task<TraLoiApi> gui(YeuCauApi yeuCau);

  // Default time-outs (milliseconds); 0 means none.
  int connectTimeoutMs = 15000;
  int sendTimeoutMs = 0;
  int receiveTimeoutMs = 30000;
  int maxRedirects = 5;
  // A download with progress fails as ReceiveTimeout when, in any span of cuaSoTocDoMs after its
  // answer began (looked at every tenth of it), fewer bytes arrive than tocDoToiThieu bytes a
  // second make (0: no floor). The floor is far below any working network.
  int cuaSoTocDoMs = 30000;
  qint64 tocDoToiThieu = 1024;
  // Reply body caps, checked while the body streams in: a JSON reply (room for the largest
  // catalog) and the body of any status outside 2xx.
  qint64 toiDaJsonByte = qint64(256) << 20;
  qint64 toiDaLoiByte = qint64(1) << 20;

  // The path written to the log: the address's path, without query.
  static QString duongDanNhatKy(const QUrl& url);

  // Calls not yet ended plus on-401 runs not yet made; with a path, the calls to that path
  // alone. 0 once everything sent so far has its outcome (what a test waits on before it checks
  // that something did not happen).
  int dangChay(const QString& duong = QString()) const { return duong.isEmpty() ? dangChay_ : dangChayToi_.value(duong); }

 private:
  void ghiNhatKy(const QByteArray& method, const QUrl& url, std::optional<int> status, qint64 t0,
                 LoaiLoi kind);
  void chayHetPhien(qint64 batDau);

  QNetworkAccessManager* ketNoi_;
  std::function<void()> khiHetPhien_;
  std::function<std::optional<QString>()> layToken_;
  qint64 hetPhienLuc_ = -1;  // start sequence of the first request after the last on-401 run
  qint64 soThuTu_ = 0;
  bool dangDong_ = false;  // being destroyed: calls end as cancelled
  int dangChay_ = 0;
  QHash<QString, int> dangChayToi_;  // by the path of the first address
};

// True when both addresses have the same scheme, host and port.
bool cungNguon(const QUrl& a, const QUrl& b);
// Fully percent-encodes a query value or a path segment (everything but unreserved characters).
QByteArray maHoaDay(const QString& value);
