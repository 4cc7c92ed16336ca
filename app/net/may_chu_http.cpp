#include "net/may_chu_http.h"

#include <http_parser.h>

#include <algorithm>

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/ioctl.h>
#include <sys/socket.h>
#endif

#include "base/chay_nen.h"
#include "platform/ket_noi_tcp.h"

// ---- request, answer, routes ----

std::optional<QByteArray> YeuCauHttp::header(QByteArrayView name) const {
  for (const auto& [k, v] : headers)
    if (k == name) return v;
  return std::nullopt;
}

TraLoiHttp TraLoiHttp::json(int status, const Json& body) {
  TraLoiHttp r;
  r.status = status;
  r.headers = {{"Content-Type", "application/json; charset=utf-8"}, {"Cache-Control", "no-store"}};
  r.body = QByteArray::fromStdString(body.dump(-1, ' ', false, Json::error_handler_t::replace));
  return r;
}

TraLoiHttp TraLoiHttp::chu(int status, const QByteArray& text) {
  TraLoiHttp r;
  r.status = status;
  r.headers = {{"Content-Type", "text/plain; charset=utf-8"}, {"Cache-Control", "no-store"}};
  r.body = text;
  return r;
}

namespace duong_http {

QList<QByteArray> doan(QByteArrayView path) {
  QByteArray p = path.toByteArray();
  if (p.startsWith('/')) p.remove(0, 1);
  return p.split('/');
}

bool khop(const QList<QByteArray>& mau, const QList<QByteArray>& segs) {
  for (qsizetype i = 0; i < mau.size(); ++i) {
    if (mau[i] == "**" && i == mau.size() - 1) return true;
    if (i >= segs.size() || (mau[i] != "*" && mau[i] != segs[i])) return false;
  }
  return mau.size() == segs.size();
}

Json thanJson(QByteArrayView body) {
  if (body.isEmpty()) return Json::object();
  std::optional<Json> j = doc_json::phanTich(body);
  if (!j || !j->is_object()) throw LoiDinhDang("the request body is not a UTF-8 JSON object");
  return std::move(*j);
}

QByteArray nguonMinh(const YeuCauHttp& yc) {
  if (yc.diaChiMinh.isNull() || yc.congMinh == 0) return {};
  bool v4 = false;
  const quint32 ip4 = yc.diaChiMinh.toIPv4Address(&v4);
  const QByteArray host = v4 ? QHostAddress(ip4).toString().toLatin1()
                             : '[' + yc.diaChiMinh.toString().toLatin1() + ']';
  return "http://" + host + ':' + QByteArray::number(yc.congMinh);
}

bool hostCuaMinh(const YeuCauHttp& yc) {
  const std::optional<QByteArray> host = yc.header("host");
  if (!host || yc.diaChiMinh.isNull() || yc.congMinh == 0) return false;
  QByteArray h = host->trimmed();
  QByteArray cong;
  if (h.startsWith('[')) {
    const qsizetype end = h.indexOf(']');
    if (end < 0) return false;
    if (end + 1 < h.size()) {
      if (h[end + 1] != ':') return false;
      cong = h.mid(end + 2);
    }
    h = h.mid(1, end - 1);
  } else if (const qsizetype colon = h.indexOf(':'); colon >= 0) {
    cong = h.mid(colon + 1);
    h = h.left(colon);
  }
  // The port as the browser writes it: absent only for port 80.
  if (cong.isEmpty() ? yc.congMinh != 80 : cong != QByteArray::number(yc.congMinh)) return false;
  QHostAddress a;
  if (h.isEmpty() || !a.setAddress(QString::fromLatin1(h))) return false;
  return a.isEqual(yc.diaChiMinh, QHostAddress::TolerantConversion);
}

bool tuTrangMinh(const YeuCauHttp& yc) {
  if (const std::optional<QByteArray> origin = yc.header("origin")) {
    const QByteArray minh = nguonMinh(yc);
    return !minh.isEmpty() && origin->compare(minh, Qt::CaseInsensitive) == 0;
  }
  if (const std::optional<QByteArray> site = yc.header("sec-fetch-site"); site && *site != "same-origin") return false;
  const QByteArray loai = yc.header("content-type").value_or(QByteArray()).split(';').first().trimmed();
  return loai.compare("application/json", Qt::CaseInsensitive) == 0;
}

}  // namespace duong_http

GioiHanHttp GioiHanHttp::trongNganSach(qint64 tep) const {
  GioiHanHttp g = *this;
  if (tep >= soTepToiDa()) return g;
  const int ngan = int(std::max<qint64>(tep - 1, 2));
  g.tuChoiMoToiDa = std::clamp(ngan / 8, 1, std::max(1, tuChoiMoToiDa));
  g.ketNoiToiDa = std::max(1, ngan - g.tuChoiMoToiDa);
  g.ketNoiMoiMayToiDa = std::clamp(g.ketNoiToiDa / 4, 1, std::max(1, ketNoiMoiMayToiDa));
  g.danhChoMayMoi = std::min(danhChoMayMoi, g.ketNoiToiDa / 8);
  return g;
}

// ---- one connection ----

namespace {

QByteArray cumTrangThai(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Content Too Large";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

QByteArray dauTraLoi(const TraLoiHttp& r, bool dong) {
  QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + cumTrangThai(r.status) + "\r\n";
  for (const auto& [k, v] : r.headers) out += k + ": " + v + "\r\n";
  out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
  out += dong ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
  return out;
}

// The head, then the body as it is (no copy into one buffer first), handed to the system at
// once rather than on the next turn of the loop. The answer to HEAD is the head alone.
void ghiTraLoi(QTcpSocket* sock, const TraLoiHttp& r, bool dong, bool chiDau = false) {
  sock->write(dauTraLoi(r, dong));
  if (!r.body.isEmpty() && !chiDau) sock->write(r.body);
  sock->flush();
}

// Bytes the system holds for the socket that it has not read yet.
bool coDuLieuCho(QTcpSocket* sock) {
  const qintptr fd = sock->socketDescriptor();
  if (fd < 0) return false;
#ifdef Q_OS_WIN
  u_long n = 0;
  return ::ioctlsocket(SOCKET(fd), FIONREAD, &n) == 0 && n > 0;
#else
  int n = 0;
  return ::ioctl(int(fd), FIONREAD, &n) == 0 && n > 0;
#endif
}

TraLoiHttp tuChoiMacDinh(int status, const QString& lyDo, const YeuCauHttp&) {
  return TraLoiHttp::chu(status, lyDo.toUtf8());
}

// A peer's address, an IPv4 one mapped into IPv6 as IPv4, so that both forms count as one host.
QHostAddress mayDauKia(const QHostAddress& a) {
  bool v4 = false;
  const quint32 ip = a.toIPv4Address(&v4);
  return v4 ? QHostAddress(ip) : a;
}

constexpr int kQuetTuChoiMs = 100;  // the turn of the refused ones waiting for their answer

}  // namespace

class MayChuHttp::KetNoi : public QObject {
 public:
  KetNoi(MayChuHttp* server, QTcpSocket* socket, QHostAddress peer)
      : QObject(server), s_(server), sock_(socket), peer_(std::move(peer)) {
    sock_->setParent(this);
    sock_->setReadBufferSize(64 * 1024);
    sock_->setSocketOption(QAbstractSocket::LowDelayOption, 1);  // answers go out whole, at once
    minh_ = sock_->localAddress();
    congMinh_ = sock_->localPort();
    http_parser_init(&p_, HTTP_REQUEST);
    p_.data = this;
    hen_.setSingleShot(true);
    connect(&hen_, &QTimer::timeout, this, [this] { hetGio(); });
    connect(sock_, &QTcpSocket::readyRead, this, [this] { docDuoc(); });
    connect(sock_, &QTcpSocket::disconnected, this, [this] { huy(); });
    connect(sock_, &QTcpSocket::bytesWritten, this, [this] { daGhi(); });
    ranhTu_ = ++s_->nhip_;
    hen_.start(s_->gioiHan_.choDauMs);
    if (sock_->bytesAvailable() > 0) QTimer::singleShot(0, this, [this] { docDuoc(); });
  }

  // Drops the connection at once.
  void dongNgay() {
    if (huy_) return;
    sock_->abort();
    huy();
  }

  // Waiting for its first or next request with nothing of it received, or refused and waiting
  // for its peer to read the answer: its place can go to a newcomer.
  bool ranh() const {
    if (huy_) return false;
    if (tt_ == TrangThai::NanLai) return true;
    return tt_ == TrangThai::Doc && !dangTin_ && cho_.isEmpty() && sock_->bytesAvailable() == 0 &&
           !coDuLieuCho(sock_);
  }
  // Has sent nothing yet, and the system holds nothing of it either.
  bool camLang() const { return !huy_ && !daGui_ && sock_->bytesAvailable() == 0 && !coDuLieuCho(sock_); }
  const QHostAddress& peer() const { return peer_; }

  // Which idle connection goes first: a refused one, then the one idle longest.
  std::pair<int, quint64> thuTuNhuong() const { return {tt_ == TrangThai::NanLai ? 0 : 1, ranhTu_}; }

 private:
  enum class TrangThai { Doc, XuLy, NanLai };

  static KetNoi* cua(http_parser* p) { return static_cast<KetNoi*>(p->data); }

  static const http_parser_settings& caiDat() {
    static const http_parser_settings s = [] {
      http_parser_settings c;
      http_parser_settings_init(&c);
      c.on_message_begin = [](http_parser* p) { return cua(p)->batDauTin(); };
      c.on_url = [](http_parser* p, const char* at, size_t n) { return cua(p)->url(at, n); };
      c.on_header_field = [](http_parser* p, const char* at, size_t n) { return cua(p)->truong(at, n); };
      c.on_header_value = [](http_parser* p, const char* at, size_t n) { return cua(p)->giaTri(at, n); };
      c.on_headers_complete = [](http_parser* p) { return cua(p)->xongDau(); };
      c.on_body = [](http_parser* p, const char* at, size_t n) { return cua(p)->than(at, n); };
      c.on_message_complete = [](http_parser* p) { return cua(p)->xongTin(); };
      return c;
    }();
    return s;
  }

  const GioiHanHttp& gh() const { return s_->gioiHan_; }

  TraLoiHttp tuChoi(int status, const QString& lyDo) {
    try {
      return s_->tuChoi ? s_->tuChoi(status, lyDo, yc_) : tuChoiMacDinh(status, lyDo, yc_);
    } catch (...) {
      return tuChoiMacDinh(status, lyDo, yc_);
    }
  }

  // Stops the parser with an answer that ends the connection.
  int dungVoi(TraLoiHttp answer) {
    tuChoiCho_ = std::move(answer);
    http_parser_pause(&p_, 1);
    return 0;
  }

  int dem(size_t n) {
    dauBytes_ += qint64(n);
    if (dauBytes_ > gh().dauToiDa) return dungVoi(tuChoi(431, QStringLiteral("request head too large")));
    return 0;
  }

  int batDauTin() {
    yc_ = YeuCauHttp();
    yc_.peer = peer_;
    yc_.diaChiMinh = minh_;
    yc_.congMinh = congMinh_;
    dauBytes_ = 0;
    truong_.clear();
    giaTri_.clear();
    dangGiaTri_ = false;
    dangTin_ = true;
    hen_.start(gh().choYeuCauMs);
    return 0;
  }

  int url(const char* at, size_t n) {
    yc_.target.append(at, qsizetype(n));
    return dem(n);
  }

  int dayDau() {
    if (yc_.headers.size() >= gh().soDauToiDa) return dungVoi(tuChoi(431, QStringLiteral("too many headers")));
    yc_.headers.append({truong_.toLower(), giaTri_.trimmed()});
    truong_.clear();
    giaTri_.clear();
    dangGiaTri_ = false;
    return 0;
  }

  int truong(const char* at, size_t n) {
    if (dangGiaTri_) dayDau();
    if (tuChoiCho_) return 0;
    truong_.append(at, qsizetype(n));
    return dem(n);
  }

  int giaTri(const char* at, size_t n) {
    dangGiaTri_ = true;
    giaTri_.append(at, qsizetype(n));
    return dem(n);
  }

  int xongDau() {
    if (dangGiaTri_ || !truong_.isEmpty()) {
      dayDau();
      if (tuChoiCho_) return 0;
    }
    yc_.method = http_method_str(http_method(p_.method));
    const qsizetype q = yc_.target.indexOf('?');
    yc_.path = q < 0 ? yc_.target : yc_.target.left(q);
    yc_.query = q < 0 ? QByteArray() : yc_.target.mid(q + 1);
    if (p_.upgrade) return dungVoi(tuChoi(400, QStringLiteral("protocol upgrade not supported")));
    if (s_->kiemDau) {
      std::optional<TraLoiHttp> answer;
      try {
        answer = s_->kiemDau(yc_);
      } catch (const std::exception& e) {
        answer = tuChoi(500, QString::fromUtf8(e.what()));
      }
      if (answer) {
        // A plain answer to a request without a body takes its turn; any other ends the
        // connection, its body unread.
        const bool coThan = (p_.flags & F_CHUNKED) || ((p_.flags & F_CONTENTLENGTH) && p_.content_length > 0);
        if (answer->status >= 400 || coThan) return dungVoi(std::move(*answer));
        traLoiDau_ = std::move(*answer);
        return 0;
      }
    }
    if ((p_.flags & F_CONTENTLENGTH) && p_.content_length > quint64(gh().thanToiDa))
      return dungVoi(tuChoi(413, QStringLiteral("request too large")));
    const std::optional<QByteArray> expect = yc_.header("expect");
    if (expect && expect->compare("100-continue", Qt::CaseInsensitive) == 0)
      sock_->write("HTTP/1.1 100 Continue\r\n\r\n");
    return 0;
  }

  int than(const char* at, size_t n) {
    if (yc_.body.size() + qint64(n) > gh().thanToiDa) return dungVoi(tuChoi(413, QStringLiteral("request too large")));
    yc_.body.append(at, qsizetype(n));
    return 0;
  }

  int xongTin() {
    xong_ = true;
    dangTin_ = false;
    http_parser_pause(&p_, 1);
    return 0;
  }

  void docDuoc() {
    if (huy_) return;
    if (tt_ == TrangThai::NanLai) {
      boQua_ += sock_->readAll().size();
      if (boQua_ > gh().thanToiDa) dongNgay();
      return;
    }
    if (tt_ == TrangThai::XuLy) return;  // read on once the answer is written
    cho_ += sock_->readAll();
    if (!daGui_ && !cho_.isEmpty()) {
      daGui_ = true;
      s_->boChuaGui(peer_);
    }
    phanTich();
  }

  void phanTich() {
    while (!huy_ && tt_ == TrangThai::Doc && !cho_.isEmpty()) {
      const size_t n = http_parser_execute(&p_, &caiDat(), cho_.constData(), size_t(cho_.size()));
      cho_.remove(0, qsizetype(std::min<size_t>(n, size_t(cho_.size()))));
      const http_errno err = HTTP_PARSER_ERRNO(&p_);
      if (tuChoiCho_) {
        TraLoiHttp answer = std::move(*tuChoiCho_);
        tuChoiCho_.reset();
        guiTuChoi(answer);
        return;
      }
      if (err == HPE_PAUSED && xong_) {
        batDauXuLy();
        return;
      }
      if (err != HPE_OK) {
        guiTuChoi(tuChoi(400, QStringLiteral("bad request: ") + QString::fromLatin1(http_errno_description(err))));
        return;
      }
      if (n == 0) break;
    }
  }

  void batDauXuLy() {
    tt_ = TrangThai::XuLy;
    hen_.stop();
    if (traLoiDau_) {
      const TraLoiHttp answer = std::move(*traLoiDau_);
      traLoiDau_.reset();
      xongXuLy(answer);
      return;
    }
    app::chayNen(chay(QPointer<KetNoi>(this), s_->xuLy_, s_->tuChoi, yc_));
  }

  static QCoro::Task<> chay(QPointer<KetNoi> self, XuLy xuLy, TuChoi tuChoi, YeuCauHttp yc) {
    TraLoiHttp answer;
    try {
      answer = co_await xuLy(yc);
    } catch (const std::exception& e) {
      answer = (tuChoi ? tuChoi : tuChoiMacDinh)(500, QString::fromUtf8(e.what()), yc);
    } catch (...) {
      answer = (tuChoi ? tuChoi : tuChoiMacDinh)(500, QStringLiteral("unknown error"), yc);
    }
    if (self) self->xongXuLy(answer);
  }

  void xongXuLy(const TraLoiHttp& answer) {
    if (huy_) return;
    const bool giu = http_should_keep_alive(&p_) && s_->dangNghe();
    ghiTraLoi(sock_, answer, !giu, yc_.method == "HEAD");
    if (!giu) {
      tt_ = TrangThai::NanLai;
      hen_.start(gh().nanLaiMs);
      sock_->disconnectFromHost();
      return;
    }
    tt_ = TrangThai::Doc;
    xong_ = false;
    yc_ = YeuCauHttp();
    http_parser_pause(&p_, 0);
    ranhTu_ = ++s_->nhip_;
    hen_.start(gh().ranhMs);
    phanTich();
    if (!huy_ && tt_ == TrangThai::Doc && sock_->bytesAvailable() > 0) docDuoc();
  }

  // Answers and ends the connection: half-closed once the answer is out, so the peer reads it,
  // then dropped when the peer closes or after nanLaiMs; what it sends meanwhile is discarded.
  void guiTuChoi(const TraLoiHttp& answer) {
    tt_ = TrangThai::NanLai;
    cho_.clear();
    ghiTraLoi(sock_, answer, true, yc_.method == "HEAD");
    nuaDong_ = true;
    hen_.start(gh().nanLaiMs);
    sock_->flush();
    daGhi();
  }

  void daGhi() {
    if (!nuaDong_ || daNuaDong_ || huy_ || sock_->bytesToWrite() > 0) return;
    daNuaDong_ = true;
    const qintptr fd = sock_->socketDescriptor();
    if (fd < 0) return;
#ifdef Q_OS_WIN
    ::shutdown(SOCKET(fd), SD_SEND);
#else
    ::shutdown(int(fd), SHUT_WR);
#endif
  }

  void hetGio() {
    if (huy_) return;
    if (tt_ == TrangThai::Doc && dangTin_) {
      guiTuChoi(tuChoi(408, QStringLiteral("request not received in time")));
      return;
    }
    if (tt_ == TrangThai::Doc) {
      // A request the loop has not read yet (a late turn of a busy loop) is read, not dropped.
      if (sock_->bytesAvailable() > 0 || coDuLieuCho(sock_)) {
        hen_.start(gh().choYeuCauMs);
        if (sock_->bytesAvailable() > 0) docDuoc();
        return;
      }
      sock_->disconnectFromHost();
      return;
    }
    if (tt_ == TrangThai::NanLai) dongNgay();
  }

  void huy() {
    if (huy_) return;
    huy_ = true;
    hen_.stop();
    if (s_->ketNoi_.remove(this)) {
      const auto it = s_->theoMay_.find(peer_);
      if (it != s_->theoMay_.end() && --*it <= 0) s_->theoMay_.erase(it);
      if (!daGui_) s_->boChuaGui(peer_);
    }
    deleteLater();
  }

  MayChuHttp* s_;
  QTcpSocket* sock_;
  QHostAddress peer_;
  QHostAddress minh_;
  quint16 congMinh_ = 0;
  http_parser p_{};
  QTimer hen_;
  TrangThai tt_ = TrangThai::Doc;
  YeuCauHttp yc_;
  QByteArray cho_;
  QByteArray truong_, giaTri_;
  bool dangGiaTri_ = false;
  qint64 dauBytes_ = 0;
  qint64 boQua_ = 0;
  bool xong_ = false;
  bool dangTin_ = false;
  bool nuaDong_ = false, daNuaDong_ = false;
  bool huy_ = false;
  quint64 ranhTu_ = 0;
  bool daGui_ = false;  // a byte arrived
  std::optional<TraLoiHttp> tuChoiCho_;
  std::optional<TraLoiHttp> traLoiDau_;  // the head check's answer, given in the request's turn
};

// ---- the server ----

// The listener: it hands each accepted socket over as it is, so that a refused one costs no
// socket object.
class MayChuHttp::Nghe : public QTcpServer {
 public:
  explicit Nghe(MayChuHttp* chu) : QTcpServer(chu), chu_(chu) {}

 protected:
  void incomingConnection(qintptr fd) override { chu_->nhanFd(fd); }

 private:
  MayChuHttp* chu_;
};

MayChuHttp::MayChuHttp(XuLy xuLy, GioiHanHttp gioiHan, QObject* parent)
    : QObject(parent), xuLy_(std::move(xuLy)), gioiHan_(gioiHan) {
  dongHo_.start();
  quetTuChoi_ = new QTimer(this);
  quetTuChoi_->setInterval(kQuetTuChoiMs);
  connect(quetTuChoi_, &QTimer::timeout, this, [this] { traTuChoi(false); });
}

MayChuHttp::~MayChuHttp() {
  dung();
}

void MayChuHttp::nghe(const QHostAddress& address, quint16 port) {
  if (server_) return;
  auto* server = new Nghe(this);
  server->setListenBacklogSize(256);
  if (!server->listen(address, port)) {
    const QString error = server->errorString();
    delete server;
    throw LoiMayChuHttp(error.toStdString());
  }
  server_ = server;
  soChoMacDinh_ = server_->maxPendingConnections();
  connect(server_, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
    if (!server_) return;
    if (baoLoi) baoLoi(server_->errorString());
    // The toolkit stops accepting after such an error: accept again once handles may be free.
    QTimer::singleShot(gioiHan_.nghiNhanMs, server_, [s = server_] { s->resumeAccepting(); });
  });
}

void MayChuHttp::nhanFd(qintptr fd) {
  ++soDaNhan_;
  const QHostAddress peer = mayDauKia(QHostAddress(QString::fromStdString(ket_noi_tcp::diaChiDauKia(std::intptr_t(fd)))));
  const int cuaMay = theoMay_.value(peer, 0);
  const qsizetype tong = ketNoi_.size();
  const bool day = tong >= gioiHan_.ketNoiToiDa || (cuaMay > 0 && tong >= gioiHan_.ketNoiToiDa - gioiHan_.danhChoMayMoi);
  // A host still holding a connection it has sent nothing on gets no one else's place.
  if (peer.isNull() || cuaMay >= gioiHan_.ketNoiMoiMayToiDa || (day && (giuCamLang(peer) || !nhuongCho()))) {
    tuChoiNgay(fd);
    return;
  }
  auto* sock = new QTcpSocket(this);
  if (!sock->setSocketDescriptor(fd)) {
    delete sock;
    ket_noi_tcp::dong(std::intptr_t(fd), true);
    return;
  }
  ketNoi_.insert(new KetNoi(this, sock, peer));
  ++theoMay_[peer];
  ++chuaGui_[peer];
}

// Refused: held unanswered for nanLaiMs (an honest request is not answered later than that),
// then answered 503 and closed, so that a host that comes back at once gets nothing sooner.
// Without a socket object: the handle waits in a list that one timer walks. Beyond
// tuChoiMoToiDa held, a refused one is answered and closed at once, at most
// tuChoiNgayMoiGiay a second: past that share the server accepts nothing until the next one
// (newcomers wait in the system's queue), so a flood costs a bounded share of the processor.
void MayChuHttp::tuChoiNgay(qintptr fd) {
  const std::intptr_t f = std::intptr_t(fd);
  if (ket_noi_tcp::khongCho(f) && tuChoiCho_.size() < size_t(gioiHan_.tuChoiMoToiDa)) {
    tuChoiCho_.push_back(TuChoiCho{f, dongHo_.elapsed() + gioiHan_.nanLaiMs});
    tuChoiMo_ = int(tuChoiCho_.size());
  } else {
    napLai();
    phanNgay_ -= 1.0;
    ++soTuChoiNgay_;
    traMotTuChoi(f, cau503());
  }
  xetNhan();
}

void MayChuHttp::napLai() {
  const qint64 now = dongHo_.elapsed();
  const double rate = std::max(1, gioiHan_.tuChoiNgayMoiGiay);
  phanNgay_ = std::min(rate / 10.0, phanNgay_ + double(now - lucNap_) * rate / 1000.0);
  lucNap_ = now;
}

void MayChuHttp::xetNhan() {
  napLai();
  const qsizetype toiDa = gioiHan_.tuChoiMoToiDa;
  const bool conCho = qsizetype(tuChoiCho_.size()) < toiDa;
  if (!conCho && phanNgay_ < 1.0) {
    if (!dungNhan_) dungNhan(true);
  } else if (dungNhan_ && (qsizetype(tuChoiCho_.size()) <= toiDa - std::max<qsizetype>(1, toiDa / 4) ||
                           phanNgay_ >= std::max(1.0, double(gioiHan_.tuChoiNgayMoiGiay) / 20.0))) {
    dungNhan(false);
  }
  if (!tuChoiCho_.empty() || dungNhan_) {
    if (!quetTuChoi_->isActive()) quetTuChoi_->start();
  } else {
    quetTuChoi_->stop();
  }
}

QByteArray MayChuHttp::cau503() const {
  YeuCauHttp none;
  const TraLoiHttp answer = tuChoi ? tuChoi(503, QStringLiteral("too many connections"), none)
                                   : tuChoiMacDinh(503, QStringLiteral("too many connections"), none);
  return dauTraLoi(answer, true) + answer.body;
}

void MayChuHttp::traMotTuChoi(std::intptr_t fd, const QByteArray& cau) {
  ket_noi_tcp::gui(fd, cau.constData(), cau.size());
  // What the peer sent is read first, so that the close is a clean end and the answer arrives.
  char buf[4096];
  for (int i = 0; i < 16; ++i)
    if (ket_noi_tcp::doc(fd, buf, sizeof buf).doc != ket_noi_tcp::Doc::coDuLieu) break;
  ket_noi_tcp::dong(fd, false);
}

void MayChuHttp::traTuChoi(bool tatCa) {
  const qint64 now = dongHo_.elapsed();
  if (!tuChoiCho_.empty() && (tatCa || tuChoiCho_.front().het <= now)) {
    const QByteArray cau = cau503();
    while (!tuChoiCho_.empty() && (tatCa || tuChoiCho_.front().het <= now)) {
      traMotTuChoi(tuChoiCho_.front().fd, cau);
      tuChoiCho_.pop_front();
      ++soTuChoiDaGiu_;
    }
  }
  tuChoiMo_ = int(tuChoiCho_.size());
  xetNhan();
}

void MayChuHttp::dungNhan(bool dung) {
  dungNhan_ = dung;
  if (!server_) return;
  // No pending connection is ever kept: a maximum of none ends the toolkit's accepting at once.
  server_->setMaxPendingConnections(dung ? 0 : soChoMacDinh_);
  if (dung) server_->pauseAccepting();
  else server_->resumeAccepting();
}

void MayChuHttp::boChuaGui(const QHostAddress& peer) {
  const auto it = chuaGui_.find(peer);
  if (it != chuaGui_.end() && --*it <= 0) chuaGui_.erase(it);
}

bool MayChuHttp::giuCamLang(const QHostAddress& peer) const {
  if (!chuaGui_.contains(peer)) return false;
  for (const KetNoi* k : ketNoi_)
    if (k->peer() == peer && k->camLang()) return true;
  return false;
}

bool MayChuHttp::nhuongCho() {
  KetNoi* chon = nullptr;
  std::pair<int, quint64> thuTu;
  for (KetNoi* k : std::as_const(ketNoi_)) {
    if (!k->ranh()) continue;
    const std::pair<int, quint64> t = k->thuTuNhuong();
    if (!chon || t < thuTu) {
      chon = k;
      thuTu = t;
    }
  }
  if (!chon) return false;
  chon->dongNgay();
  return true;
}

void MayChuHttp::dung() {
  if (server_) {
    server_->close();
    server_->deleteLater();
    server_ = nullptr;
  }
  for (const TuChoiCho& t : tuChoiCho_) ket_noi_tcp::dong(t.fd, true);
  tuChoiCho_.clear();
  tuChoiMo_ = 0;
  dungNhan_ = false;
  quetTuChoi_->stop();
  const QSet<KetNoi*> open = ketNoi_;
  for (KetNoi* k : open) k->dongNgay();
}

bool MayChuHttp::dangNghe() const { return server_ != nullptr; }

quint16 MayChuHttp::cong() const { return server_ ? server_->serverPort() : 0; }

int MayChuHttp::soKetNoi() const { return int(ketNoi_.size()); }

int MayChuHttp::soKetNoiCua(const QHostAddress& peer) const { return theoMay_.value(peer, 0); }
