#pragma once
// Printer sharing: tablets and phones of the store print receipts on this terminal's bill
// printer. The terminal listens on TCP 9100 (the port of raw network printers); a device sends
// its finished ESC/POS job and closes the connection, and the whole job goes to the bill
// printer through the print service. Nothing is sent back.
//
// Only local senders are taken (ky_lan::laDiaChiNoiBo); a job is at most 262,144 bytes; a bill
// printer that is this very relay (this machine by address or by name, the relay's port) is
// refused, so a job never loops. Only a job that ended with a clean close is printed: a
// connection reset before its end, or dropped at a bound, prints nothing, and a dropped job is
// logged. The bill printer configuration is read anew for every job. Stopping cuts the open
// connections and drops what they had sent. All of it runs on the UI event loop.
//
// What one host or all of them can hold is bounded (gioiHan), as in the server core of net/:
// a host holds at most moiMay places, and all of them tong. A newcomer takes a place when one is
// free. Else a newcomer that has sent nothing yet may take the place of the oldest silent
// connection (one that never sent a byte) of a host holding at least two more places than its
// own, so places even out and a flood cannot chase itself round; a newcomer that has sent data
// (a job) may take the oldest silent place of its own host or of any host holding at least as
// many. A connection that has sent data is never cut to make room. Whoever gets no place waits
// unanswered in a waiting room of choToiDa for at most choMs: it is admitted when a place frees
// or once it sends data and a silent place can be taken, else it is reset (logged with its
// sender when it had sent data). While the room is full, or choIn jobs wait for the printer, the
// listener pauses and newcomers wait in the system's queue; it accepts again once a quarter of
// the room is free. So sockets that send nothing cost the relay a bounded number of accepts a
// second, however fast they come back. A connection that sends nothing for nghiMs, or whose job
// is not whole within viecMs, is closed and its job dropped.
//
// A job that ended with a clean close keeps its connection until its outcome: printed, the
// connection is closed (its sender reads a clean end); not printed, it is reset, so a sender that
// waits for the end learns the job was not taken, and the job is logged with its sender. Log
// lines of dropped jobs come at most once per reason and sender every 10 s. When the system
// refuses an accept (no handle left), accepting goes on nghiNhanMs later.
#include <cstdint>
#include <functional>
#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include "base/doc_json.h"
#include "print/nho_may_in.h"

class QSocketNotifier;
class QTcpServer;
class QTimer;

class ChiaMayIn : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kToiDa = 262144;
  static constexpr quint16 kCong = 9100;
  static constexpr const char* kTuBat = "printer_share.auto";

  // What the relay holds at most; tests shorten the times.
  struct GioiHan {
    int moiMay = 4;          // open connections of one host
    int tong = 32;           // open connections in all
    int nghiMs = 5000;       // a connection that sends nothing this long is closed
    int viecMs = 60000;      // a job not complete within this from its connection is dropped
    int choIn = 16;          // jobs waiting for the print service; then no newcomer is taken
    int choToiDa = 128;      // newcomers waiting unanswered for a place
    int choMs = 2000;        // how long one waits; then it is reset
    int timTenMs = 3000;     // resolving the bill printer's host name
    int nghiNhanMs = 250;    // after the system refused an accept (no handle left), accepting again
  };

  struct PhuThuoc {
    nho_may_in::LayCsdl db;
    // Sends a job to the bill printer of the config: none when printed, else the reason.
    std::function<QCoro::Task<std::optional<QString>>(Json config, QByteArray bytes)> sendBill;
    QHostAddress diaChiNghe = QHostAddress(QHostAddress::AnyIPv4);
    quint16 cong = kCong;
    // Which senders are taken; empty: loopback only (the process-wide relay takes the store's
    // local addresses, ky_lan::laDiaChiNoiBo).
    std::function<bool(const QHostAddress&)> laNoiBo;
    // The address shown to staff; empty: diaChiLan().
    std::function<std::optional<QString>()> diaChiLan;
    // The addresses of a host name, blocking (run on a worker); empty: the system's resolver.
    std::function<QList<QHostAddress>(const QString&)> timTen;
  };

  // Over the process-wide database and print service (lan/chia_may_in_chung.cpp).
  static ChiaMayIn& chung();
  explicit ChiaMayIn(PhuThuoc phu, QObject* parent = nullptr);
  ~ChiaMayIn() override;

  // Set while the relay runs.
  QTcpServer* mayChu() const { return mayChu_; }
  bool dangChay() const { return mayChu_ != nullptr; }
  quint16 cong() const { return phu_.cong; }
  // Raised by one on every change of state or status.
  int thayDoi() const { return thayDoi_; }
  // Jobs relayed since the program started.
  int soDaChuyen() const { return soDaChuyen_; }
  // The last error (English; translated where shown), cleared by a good start or relay.
  const std::optional<QString>& loi() const { return loi_; }
  // This machine's LAN address found at the last start.
  const std::optional<QString>& diaChi() const { return diaChi_; }
  int soKetNoi() const { return int(ketNoi_.size()); }
  int soKetNoiCua(const QHostAddress& may) const;
  // Bytes received on the open connections (for checks).
  qint64 soByteDangNhan() const;
  // Jobs dropped since the program started (reset before their end, too large, stalled, or
  // cut to make room), each logged.
  int soViecBo() const { return soViecBo_; }
  // Whether newcomers are taken now (not while the printer's queue is full).
  bool dangNhan() const;
  // Jobs received and not yet through the print service.
  int soViecCho() const { return soViecCho_; }
  // Newcomers waiting for a place.
  int soChoNhan() const { return int(cho_.size()); }
  // Connections accepted since the start, and silent ones closed to make room (for checks).
  int soDaNhan() const { return soDaNhan_; }
  int soCatCamLang() const { return soCatCamLang_; }
  // This machine's LAN address as the relay finds it (diaChiLan() unless replaced).
  std::optional<QString> timDiaChi() const { return phu_.diaChiLan(); }

  // None when the relay runs (started now or already), else the error (kept in loi()).
  QCoro::Task<std::optional<QString>> batDau();
  // Ends every connection (their bytes are dropped) and the listener.
  QCoro::Task<> dungLai();

  // "printer_share.auto" is "1".
  static QCoro::Task<bool> tuBat(std::shared_ptr<AppDb> db);
  static QCoro::Task<> datTuBat(std::shared_ptr<AppDb> db, bool on);
  // The first address of this machine that is neither loopback nor link-local, or none.
  static std::optional<QString> diaChiLan();
  // Starts the process-wide relay when "printer_share.auto" is "1" (the result is not shown).
  static QCoro::Task<> batLaiNeuCan();

  GioiHan gioiHan;

 signals:
  void doi(int thayDoi);
  // A connection's job ended: relayed, failed or dropped (for checks).
  void xongViec();

 private:
  class Nghe;
  struct KetNoi {
    std::intptr_t fd = -1;
    QObject* vo = nullptr;          // owns the read notifier and the two timers
    QSocketNotifier* doc = nullptr;
    QTimer* nghi = nullptr;         // idle time; the job's whole time runs on the other timer
    QByteArray dem;
    QHostAddress may;
    quint64 nhip = 0;               // rises with every byte received, to order them by idleness
  };
  // A newcomer waiting for a place.
  struct Cho {
    std::intptr_t fd = -1;
    QHostAddress may;
    qint64 den = 0;  // when it came (dongHo_)
  };
  // Takes an accepted connection, lets it wait, or refuses it (an outside sender).
  void nhan(std::intptr_t fd);
  // Gives the host's newcomer a place (coDuLieu: it has sent data), freeing a silent one by
  // the rules above when none is free; false when it cannot have one now.
  bool nhuongCho(const QHostAddress& may, bool coDuLieu);
  // Makes the connection of an admitted newcomer.
  void nhanVao(std::intptr_t fd, const QHostAddress& may);
  // The waiting room's turn: who sent data or finds a free place is admitted, who waited
  // choMs is reset.
  void xetCho();
  // Whether the connection has sent nothing and holds nothing unread.
  bool camLang(const KetNoi& k) const;
  // Reads what the connection has; false when it ended meanwhile (its job relayed or dropped).
  bool doc(QObject* vo);
  // The connection is gone: notifier off, socket closed (datLai: with a reset), place freed.
  void dong(QObject* vo, bool datLai);
  // Drops the open connection's job (loi: the reason shown, none: silently) and ends it.
  void cat(QObject* vo, const std::optional<QString>& loi, const QString& nhatKy);
  // Logs a dropped job: one line per reason and sender at most every 10 s, the ones between
  // counted; loai names the reason's kind where its text varies.
  void ghiBo(const QString& lyDo, const QHostAddress& may, qint64 n, const QString& loai = QString());
  // Takes newcomers again when the printer's queue has room, stops when it has none.
  void xetNhan();
  void bao();
  // Relays a job; its connection fd is closed once the outcome is known: a clean close when it
  // printed, a reset when not.
  QCoro::Task<> chuyen(QByteArray bytes, std::intptr_t fd, QHostAddress may);
  // Whether the config's printer is this relay itself: its address, this machine's name, or
  // a name that resolves to one of this machine's addresses.
  QCoro::Task<bool> laChinhMinh(Json config) const;
  bool laDiaChiMinh(const QHostAddress& a) const;

  PhuThuoc phu_;
  QTcpServer* mayChu_ = nullptr;
  QHash<QObject*, KetNoi> ketNoi_;
  QList<Cho> cho_;
  QTimer* quet_ = nullptr;  // the waiting room's turns while it holds someone or the listener waits
  bool tamDung_ = false;    // the listener waits for room
  QHash<QHostAddress, int> theoMay_;
  quint64 nhip_ = 0;
  struct Bo {
    qint64 luc = 0;
    int them = 0;  // drops since the last line
  };
  QHash<QString, Bo> boGhi_;
  QElapsedTimer dongHo_;
  int soViecBo_ = 0;
  int soDaNhan_ = 0;
  int soCatCamLang_ = 0;
  int soViecCho_ = 0;
  int thayDoi_ = 0;
  int soDaChuyen_ = 0;
  std::optional<QString> loi_;
  std::optional<QString> diaChi_;
};
