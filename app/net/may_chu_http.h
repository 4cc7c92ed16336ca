#pragma once
// A small HTTP/1.1 server on QTcpServer and the http-parser library, shared by the servers of the
// terminal (store LAN, tablet app, customer display).
//
// It decides what is read before reading it: the head check (kiemDau: peer address, route)
// answers before any body byte is taken, and a body over the limit is refused as soon as that is
// known (its declared length, or the chunk that crosses it) without the rest being read. A
// refused connection is half-closed after the answer and what the peer still sends is discarded
// for a short while, so that the answer reaches it. Requests of one connection are answered one
// after another, in the order sent (keep-alive and pipelining); an answer of the head check to a
// request without a body (2xx, 3xx) takes its turn like any other, a refusal ends the
// connection. A new connection must send its first request within choDauMs, a request must
// arrive whole within choYeuCauMs; kept-alive connections close after ranhMs without a request.
//
// Connections are counted per peer address: one host holds at most ketNoiMoiMayToiDa (one more
// is refused). When the places are full (ketNoiToiDa, or its last danhChoMayMoi for a host that
// holds some already), the newcomer takes the place of an idle connection: a refused one first,
// then the one idle longest (waiting for its first request, or kept alive since its last
// answer). It is refused when every connection is in a request, or when its own host still holds a
// connection it has sent nothing on (so a flood does not churn through the places). So neither
// one host nor a group of hosts that open sockets and send nothing can lock a terminal out.
//
// Every socket is a handle of the process: what the server holds is bounded (soTepToiDa), so that
// a flood leaves the rest of the process the handles it needs. A refused newcomer is not answered
// sooner than an honest request: it is held unanswered for nanLaiMs, without a socket object, then
// answered 503 and closed, at most tuChoiMoToiDa of them at once. Beyond, a refused one is
// answered and closed at once, at most tuChoiNgayMoiGiay a second; past that share nothing more
// is accepted until the next one (newcomers wait in the system's queue), so hosts that open a
// socket again the moment one is closed cost the server a bounded number of accepts a second.
// When the system has no handle left for an accept, the server tries again after nghiNhanMs.
//
// Everything runs on the thread that owns the server; handlers are coroutines on that loop. A
// handler that outlives the server or its connection finishes, and its answer is dropped.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QCoro/QCoroTask>

#include "base/doc_json.h"

class QTcpServer;
class QTimer;
class QTcpSocket;

struct YeuCauHttp {
  QByteArray method;  // upper case, as http-parser names it ("GET")
  QByteArray target;  // path and query exactly as sent
  QByteArray path;    // target up to the first '?'
  QByteArray query;   // after the first '?'
  QList<QPair<QByteArray, QByteArray>> headers;  // names lower-cased, in the order sent
  QByteArray body;
  QHostAddress peer;
  // This machine's side of the connection: the address and port the request reached.
  QHostAddress diaChiMinh;
  quint16 congMinh = 0;

  // The first header of that name (given in lower case), or none.
  std::optional<QByteArray> header(QByteArrayView name) const;
};

struct TraLoiHttp {
  int status = 200;
  QList<QPair<QByteArray, QByteArray>> headers;  // beside Content-Length and Connection
  QByteArray body;

  // A JSON body with "application/json; charset=utf-8" and "Cache-Control: no-store".
  static TraLoiHttp json(int status, const Json& body);
  static TraLoiHttp chu(int status, const QByteArray& text);
};

struct GioiHanHttp {
  qint64 thanToiDa = 262'144;  // body bytes accepted; one more is refused with 413
  qint64 dauToiDa = 16'384;    // bytes of the request line and headers; more: 431
  int soDauToiDa = 100;        // headers; more: 431
  int choDauMs = 3'000;        // from the connection to its first request's first byte; late: closed
  int choYeuCauMs = 10'000;    // from a request's first byte to its last; late: 408
  int ranhMs = 60'000;         // a kept-alive connection waiting for its next request
  int nanLaiMs = 2'000;        // after a refusal, the time the peer has to read it
  int ketNoiToiDa = 512;       // open connections; one more takes an idle one's place, or is refused (503)
  int ketNoiMoiMayToiDa = 64;  // open connections of one peer address; one more: 503
  int danhChoMayMoi = 64;      // of ketNoiToiDa, the places kept free for peers that hold none
  int tuChoiMoToiDa = 64;      // refused newcomers held before their 503
  int tuChoiNgayMoiGiay = 5'000;  // beyond those, refused and closed at once, a second at most
  int nghiNhanMs = 250;        // after an accept the system refused (no handle free), the pause

  // Handles the server holds at most: its places, the refused ones left open, one being accepted.
  int soTepToiDa() const { return ketNoiToiDa + tuChoiMoToiDa + 1; }
  // These limits within a budget of handles: the places and the refused ones left open shrink
  // together (an eighth of the budget for those refused), the shares of one host with them; a
  // budget that holds soTepToiDa() changes nothing.
  GioiHanHttp trongNganSach(qint64 tep) const;
};

namespace duong_http {
// The segments of a path without the empty leading one ("/a/b" -> a, b; "/a/" -> a, "").
QList<QByteArray> doan(QByteArrayView path);
// Whether the segments fit the pattern's: "*" fits any one segment, a last "**" the rest.
bool khop(const QList<QByteArray>& mau, const QList<QByteArray>& doan);
// A request body as a JSON object ({} when empty); raises LoiDinhDang when it is not one.
Json thanJson(QByteArrayView body);

// The origin of this machine's side of the connection: "http://" + its address + ":" + port
// (an IPv6 address in brackets); empty when the connection's own address is unknown.
QByteArray nguonMinh(const YeuCauHttp& yc);
// The Host header names this machine's side of the connection: the very address (a literal,
// not a name) and port the request reached. A page reached under another name (a rebound
// one) or through another port fails.
bool hostCuaMinh(const YeuCauHttp& yc);
// A request that changes something may come from a page of this very origin only: its Origin
// is nguonMinh; without an Origin (a browser that sends none on its own origin), a
// Sec-Fetch-Site other than "same-origin" fails, and so does a body that is not declared as
// application/json (which another origin cannot send without a preflight no route grants).
bool tuTrangMinh(const YeuCauHttp& yc);
}  // namespace duong_http

// Routes by method and path pattern, the first that fits in the order added; XuLy is whatever
// the server hands a route.
template <typename XuLy>
class BangDuong {
 public:
  // method empty: any method.
  void them(QByteArray method, QByteArrayView mau, XuLy xuLy) {
    duong_.append({std::move(method), duong_http::doan(mau), std::move(xuLy)});
  }
  // The handler of the first route that fits, or null.
  const XuLy* tim(QByteArrayView method, QByteArrayView path) const {
    const QList<QByteArray> segs = duong_http::doan(path);
    for (const Duong& d : duong_)
      if ((d.method.isEmpty() || d.method == method) && duong_http::khop(d.mau, segs)) return &d.xuLy;
    return nullptr;
  }

 private:
  struct Duong {
    QByteArray method;
    QList<QByteArray> mau;
    XuLy xuLy;
  };
  QList<Duong> duong_;
};

using BangDuongHttp = BangDuong<std::function<QCoro::Task<TraLoiHttp>(YeuCauHttp)>>;

// The server cannot listen (the port is taken, the address is not this machine's).
class LoiMayChuHttp : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class MayChuHttp : public QObject {
  Q_OBJECT
 public:
  using XuLy = std::function<QCoro::Task<TraLoiHttp>(YeuCauHttp)>;
  // Called with the head (no body yet): an answer refuses the request before its body is read.
  using KiemDau = std::function<std::optional<TraLoiHttp>(const YeuCauHttp&)>;
  // The server's own refusals: 400 (not HTTP), 408, 413, 431, 503, and 500 for a handler that
  // throws (lyDo is the error's text). The request holds what was read of it.
  using TuChoi = std::function<TraLoiHttp(int status, const QString& lyDo, const YeuCauHttp&)>;

  explicit MayChuHttp(XuLy xuLy, GioiHanHttp gioiHan = {}, QObject* parent = nullptr);
  ~MayChuHttp() override;

  KiemDau kiemDau;
  TuChoi tuChoi;
  // Failures of the listening socket (accept errors); the server keeps listening.
  std::function<void(const QString&)> baoLoi;

  // Listens on the address and port (0: any free port); throws LoiMayChuHttp with the system's
  // message. Nothing when already listening.
  void nghe(const QHostAddress& address, quint16 port);
  // Stops listening and drops every connection at once.
  void dung();
  bool dangNghe() const;
  quint16 cong() const;
  int soKetNoi() const;
  int soKetNoiCua(const QHostAddress& peer) const;
  // Refused newcomers held before their answer.
  int soTuChoiMo() const { return tuChoiMo_; }
  // Since the start (for checks): sockets accepted, refused ones answered after their hold, and
  // refused ones answered and closed at once.
  qint64 soDaNhan() const { return soDaNhan_; }
  qint64 soTuChoiDaGiu() const { return soTuChoiDaGiu_; }
  qint64 soTuChoiNgay() const { return soTuChoiNgay_; }
  const GioiHanHttp& gioiHan() const { return gioiHan_; }

 private:
  class KetNoi;
  class Nghe;
  friend class KetNoi;
  // Takes an accepted socket, or refuses it.
  void nhanFd(qintptr fd);
  // Closes the connection idle longest (a refused one first); false when every one is busy.
  bool nhuongCho();
  void boChuaGui(const QHostAddress& peer);
  // Refuses an accepted socket: held, then answered 503 and closed (see above).
  void tuChoiNgay(qintptr fd);
  QByteArray cau503() const;
  static void traMotTuChoi(std::intptr_t fd, const QByteArray& cau);
  // Answers the refused ones whose time has come (tatCa: every one).
  void traTuChoi(bool tatCa);
  // Stops or resumes accepting for the refused ones' sake.
  void dungNhan(bool dung);
  // Refills the share of refusals closed at once; pauses or resumes accepting as it allows.
  void napLai();
  void xetNhan();
  // The host holds a connection it has sent nothing on.
  bool giuCamLang(const QHostAddress& peer) const;

  XuLy xuLy_;
  GioiHanHttp gioiHan_;
  QTcpServer* server_ = nullptr;
  QSet<KetNoi*> ketNoi_;  // open connections (children of this)
  QHash<QHostAddress, int> theoMay_;  // open connections per peer address
  QHash<QHostAddress, int> chuaGui_;  // of those, the ones that sent nothing yet
  quint64 nhip_ = 0;  // rises each time a connection becomes idle, to order them
  int tuChoiMo_ = 0;  // refused newcomers held
  struct TuChoiCho {
    std::intptr_t fd;
    qint64 het;  // when it is answered (dongHo_)
  };
  std::deque<TuChoiCho> tuChoiCho_;
  QElapsedTimer dongHo_;
  QTimer* quetTuChoi_ = nullptr;
  bool dungNhan_ = false;
  int soChoMacDinh_ = 30;
  double phanNgay_ = 0;  // refusals that may be closed at once now
  qint64 soDaNhan_ = 0, soTuChoiDaGiu_ = 0, soTuChoiNgay_ = 0;
  qint64 lucNap_ = 0;
};
