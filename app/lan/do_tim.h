#pragma once
// The store server's discovery beacon: a small signed UDP datagram every 2 s, and the listener
// that believes a beacon only when it is of this store, signed with the store LAN key within
// the 5-minute window, and sent from a local address.
//
// Beyond the plain beacon, the signed text names the sender's own address ("ip"), and a beacon
// whose datagram comes from any other address is refused: a beacon caught and re-sent from
// another machine cannot point the store's terminals at that machine. A machine with several
// private addresses (a second adapter) sends one beacon for each, so the one naming the address
// that the broadcast leaves from is believed whichever interface carries it.
//
// Ports, targets and the own address are options, so tests send only to 127.0.0.1 on ports of
// their own. Everything runs on the UI loop; dung() may be called at any time, more than once.
//
// The listener reads at most tinMoiCua datagrams in each cuaMs: what a flood sends beyond that
// waits in the system's queue, which drops what does not fit, so a flood of the port costs the
// UI loop a bounded number of reads (the store's beacons and presences are far fewer).
#include <functional>
#include <optional>

#include <QByteArray>
#include <QByteArrayView>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUdpSocket>
#include <QCoro/QCoroTask>

#include "lan/ky_lan.h"


// One accepted beacon.
struct TinMayChuQuan {
  QString ip;  // the datagram's sender
  qint64 cong = 0;
  qint64 may = 0;
  qint64 dk = 0;
  qint64 luc = 0;
};

struct TuyChonDoTim {
  // Where beacons go: 255.255.255.255:9056.
  QList<QPair<QHostAddress, quint16>> dich = {{QHostAddress(QHostAddress::Broadcast), 9056}};
  // The listening socket: UDP 9056 of the IPv4 any-address.
  QHostAddress diaChiNghe = QHostAddress(QHostAddress::AnyIPv4);
  quint16 congNghe = 9056;
  // The store server's TCP port announced.
  quint16 congMayChu = 11386;
  // This terminal's own addresses, one beacon each; none: every private IPv4 address of the
  // machine's interfaces that are up (then nothing is sent while it has none).
  std::optional<QStringList> diaChiRieng;
  // The sending socket's address.
  QHostAddress diaChiPhat = QHostAddress(QHostAddress::AnyIPv4);
  int chuKyMs = 2000;
  // Which senders are local; empty: ky_lan::laDiaChiNoiBo.
  std::function<bool(const QHostAddress&)> laNoiBo;
  // Datagrams read in one window of cuaMs; the rest waits until the window ends.
  int tinMoiCua = 64;
  int cuaMs = 250;
  // A monotonic clock in ms for the windows; empty: the process's own.
  std::function<qint64()> dongHo;
};

class DoTim : public QObject {
 public:
  using TuyChon = TuyChonDoTim;

  DoTim(qint64 quan, KyLan ky, TuyChon tuyChon = {}, QObject* parent = nullptr);
  ~DoTim() override;

  const qint64 quan;
  const KyLan ky;

  // Starts broadcasting (server role); a second call while broadcasting does nothing. A bind
  // failure throws std::runtime_error with the socket's text.
  QCoro::Task<> batDauPhat(qint64 dk, qint64 may);
  // Starts listening; the callback receives each accepted beacon. A second call while
  // listening does nothing. A bind failure throws std::runtime_error.
  QCoro::Task<> batDauNghe(std::function<void(const TinMayChuQuan&)> callback);
  // Datagrams of the listening socket that are not beacons, with their sender (the store LAN's
  // other kinds on this port); none: dropped.
  std::function<void(QByteArrayView, const QHostAddress&)> khac;
  // One beacon built now naming the first own address; empty when this terminal has none.
  QByteArray goiTin(qint64 may, qint64 dk) const;
  // One beacon built now naming that address.
  QByteArray goiTin(qint64 may, qint64 dk, const QString& ip) const;
  // The beacon of those bytes from that sender, or none (dropped without a message).
  std::optional<TinMayChuQuan> docTin(QByteArrayView bytes, const QHostAddress& from) const;
  void dung();

  bool dangPhat() const { return phat_ != nullptr; }
  bool dangNghe() const { return nghe_ != nullptr; }
  // The bound listening port (0 when not listening); for tests that listen on port 0.
  quint16 congDangNghe() const;
  // Times the listener left datagrams waiting because its window's reads were spent.
  int soLanHoan() const { return soLanHoan_; }

  // The beacon tag that starts every signed text.
  static constexpr const char* kNhan = "vp-tin|";

 private:
  void phatMot();
  void docHet();
  bool conLuotDoc();
  void hoanDoc(const QHostAddress& cuoi);
  qint64 bayGioDon() const;
  QStringList diaChiMinh() const;
  static QString vanBanKy(qint64 quan, qint64 may, qint64 cong, qint64 dk, qint64 luc, const QString& ip);

  TuyChon tuyChon_;
  QPointer<QUdpSocket> phat_;
  QPointer<QTimer> hen_;
  QPointer<QUdpSocket> nghe_;
  std::function<void(const TinMayChuQuan&)> callback_;
  qint64 dk_ = 0;
  qint64 may_ = 0;
  qint64 cuaTu_ = 0;      // start of the current window of reads
  int daDoc_ = 0;         // datagrams read in it
  bool henDoc_ = false;   // a read is due at the window's end
  int soLanHoan_ = 0;
  qint64 baoHoanLuc_ = -1;  // when the last "left waiting" line was logged
};

namespace do_tim {
// The first private IPv4 address of the machine's interfaces that are up, or none.
std::optional<QString> diaChiMay();
// Every private IPv4 address of the machine's interfaces that are up, in their order.
QStringList cacDiaChiMay();
}  // namespace do_tim
