#pragma once
// The store server endpoint: HTTP/1.1 on TCP 11386 of every IPv4 interface, the only way other
// terminals reach the store's table store. Routes, bodies and result codes are the store LAN
// protocol; see the route table in may_chu_quan.cpp.
//
// Order of handling: the peer address (403 unless local) and the health probe are decided on
// the request head; a body over 262,144 bytes is refused (413) before it is read; then pairing
// (unsigned), the tablet routes (unsigned, handed over), the signature, the replay check, and the
// routes. Beyond the plain protocol:
// - the signature covers the machine-name header, and a signature is accepted once: the
//   signatures seen in the last 600 s (twice the clock window) are refused as replays; the
//   table store keeps them, those of requests that change something in its file, so that a
//   restart of the server forgets none;
// - every answer outside the tablet routes is signed over the request's signature
//   ("x-vp-luc", "x-vp-ky"; KyLan::kyTraLoi), which KhachQuan checks;
// - writes, closes, moves, merges and invoice numbers take a write id "maGhi" in their body:
//   a retry with the same id gets the first result (KhoBan);
// - pairing hands the key over wrapped with a key derived from the code (ghep_khoa), and wrong
//   codes have a store-wide budget (kGhepSaiCaQuan in 300 s, every address) besides the
//   per-address one, so that trying codes from many addresses does not pay;
// - invoice-number requests must name the type "BL" or "DH" and a six-digit yyMMdd date (400).
#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QCoro/QCoroTask>

#include "base/doc_json.h"
#include "base/dong_ho.h"
#include "lan/kho_ban.h"
#include "lan/ky_lan.h"
#include "net/may_chu_http.h"

// Handles kept for the rest of the terminal whatever the store server holds: the back end's
// connections, a kitchen print's connection to each printer at once, the database files, the
// log and the toolkit's own. The printer-sharing relay's share (its connections, the jobs
// waiting for the printer and the newcomers waiting for a place) comes on top.
inline constexpr qint64 kTepDuTru = 192;
// The handles the store server may hold under the process's limit (none: no limit): at most half
// of it, and never into the reserve.
qint64 tepMayChuQuan(std::optional<qint64> gioiHan);

// The store server's connection limits: beside the per-host caps of GioiHanHttp, a kept-alive
// connection idle for 5 s is closed (terminals pull every second, so only a socket that sends
// nothing waits that long); all of it within tepMayChuQuan of the process's limit in force.
GioiHanHttp gioiHanMayChuQuan();

// Where and how the server listens; tests inject the port, the address rule and the clock.
struct TuyChonMayChuQuan {
  QHostAddress diaChi = QHostAddress(QHostAddress::AnyIPv4);
  quint16 cong = 11386;
  // Which peers may talk to the server; empty: ky_lan::laDiaChiNoiBo.
  std::function<bool(const QHostAddress&)> laNoiBo;
  Clock clock;
  GioiHanHttp gioiHan = gioiHanMayChuQuan();
};

class MayChuQuan : public QObject {
 public:
  using TuyChon = TuyChonMayChuQuan;
  // Answers a tablet route, or none when the request is not its own.
  using XuLyTablet = std::function<QCoro::Task<std::optional<TraLoiHttp>>(YeuCauHttp)>;

  // Throws as KyLan does for an unusable key.
  MayChuQuan(std::shared_ptr<KhoBan> kho, QString khoa, std::function<std::optional<QString>()> maGhep,
             qint64 quan, TuyChon tuyChon = {}, QObject* parent = nullptr);
  ~MayChuQuan() override;

  XuLyTablet xuLyTablet;
  // The last failure of the server or of a request, for the LAN status.
  std::optional<QString> loiCuoi;

  // Listens; a bind failure throws LoiMayChuHttp. A second call while serving does nothing.
  QCoro::Task<> batDau();
  // Stops at once, dropping open connections.
  QCoro::Task<> dung();
  bool dangPhucVu() const;
  quint16 congDangNghe() const;
  // Open connections (0 when not serving).
  int soKetNoi() const;
  // Machines whose last signed request is at most 30,000 ms old.
  int soMayDangNoi() const;

  // {line uid: [numbers]} with each number truncated; absent or null: empty. Throws LoiDinhDang
  // for any other shape.
  static KhoangBep khoangIn(const Json* value);
  // The same shape written back.
  static Json khoangJson(const KhoangBep& k);

  static constexpr qint64 kThayLaiMs = KhoBan::kThayLaiMs;
  static constexpr int kGhepSaiCaQuan = 20;

  // A route's answer: the status and the body, or the body's text when it is put together as text.
  struct KetQua {
    KetQua(int s, Json b, QByteArray text = {}) : status(s), body(std::move(b)), vanBan(std::move(text)) {}
    int status;
    Json body;
    QByteArray vanBan;
  };

 private:
  struct NguCanh {
    const YeuCauHttp& yc;
    QList<QByteArray> doan;
    Json than;
    QString may;
    qint64 soBan = 0;
    qint64 quan = 0;
  };
  using XuLyDuong = std::function<QCoro::Task<KetQua>(std::shared_ptr<KhoBan>, const NguCanh&)>;

  qint64 bayGio() const { return dong_ho::bayGio(tuyChon_.clock); }
  std::optional<TraLoiHttp> kiemDau(const YeuCauHttp& yc);
  QCoro::Task<TraLoiHttp> xuLy(YeuCauHttp yc);
  QCoro::Task<TraLoiHttp> ghep(YeuCauHttp yc);
  TraLoiHttp traJson(const YeuCauHttp& yc, int status, const Json& body) const;
  TraLoiHttp tuChoi(const YeuCauHttp& yc, int status, const char* ma, const QString& lyDo) const;
  void taoBangDuong();

  std::shared_ptr<KhoBan> kho_;
  QString khoa_;
  std::shared_ptr<const KyLan> ky_;
  std::function<std::optional<QString>()> maGhep_;
  qint64 quan_;
  TuyChon tuyChon_;
  QPointer<MayChuHttp> http_;
  BangDuong<XuLyDuong> duong_;
  QHash<QString, qint64> lanCuoi_;
  QHash<QString, QList<qint64>> ghepSai_;
  // Wrong codes of every address: the store-wide budget.
  QList<qint64> ghepSaiCaQuan_;
};
