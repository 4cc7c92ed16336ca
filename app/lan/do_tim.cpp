/*
 * Sends and receives the signed UDP datagrams by which a store server makes itself known. Sending
 * runs from a repeating timer that builds and signs one JSON beacon for each own address, then
 * writes it to every configured target. Receiving drains the socket on its readiness signal,
 * passes accepted beacons to the callback and hands whatever fails the checks to khac. Signer and
 * checker share one text builder, so both must format each field identically. Reads are counted
 * against a time window, and a single-shot timer resumes reading once a spent window ends.
 */
#include "lan/do_tim.h"

#include <algorithm>
#include <stdexcept>

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QTimer>
#include <QUdpSocket>

#include "base/doc_json.h"
#include "base/nhat_ky_app.h"

namespace {

// The address as IPv4 text when it is an IPv4 address in either form.
QString chuanHoa(const QHostAddress& a) {
  bool ok = false;
  const quint32 v4 = a.toIPv4Address(&ok);
  return ok ? QHostAddress(v4).toString() : a.toString();
}

}  // namespace

namespace {

QList<QList<QHostAddress>> diaChiTheoGiaoDien() {
  QList<QList<QHostAddress>> all;
  for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
    if (!(nic.flags() & QNetworkInterface::IsUp)) continue;
    QList<QHostAddress> list;
    for (const QNetworkAddressEntry& e : nic.addressEntries()) list.append(e.ip());
    all.append(list);
  }
  return all;
}

}  // namespace

std::optional<QString> do_tim::diaChiMay() { return ky_lan::diaChiRiengDauTien(diaChiTheoGiaoDien()); }

QStringList do_tim::cacDiaChiMay() { return ky_lan::cacDiaChiRieng(diaChiTheoGiaoDien()); }

DoTim::DoTim(qint64 quan_, KyLan ky_, TuyChon tuyChon, QObject* parent)
    : QObject(parent), quan(quan_), ky(std::move(ky_)), tuyChon_(std::move(tuyChon)) {}

DoTim::~DoTim() { dung(); }

QString DoTim::vanBanKy(qint64 quan, qint64 may, qint64 cong, qint64 dk, qint64 luc, const QString& ip) {
  return QLatin1String(kNhan) + QString::number(quan) + '|' + QString::number(may) + '|' + QString::number(cong) +
         '|' + QString::number(dk) + '|' + QString::number(luc) + '|' + ip;
}

QStringList DoTim::diaChiMinh() const {
  // A list set in the options wins even when it is empty, in which case nothing is sent.
  if (tuyChon_.diaChiRieng) return *tuyChon_.diaChiRieng;
  return do_tim::cacDiaChiMay();
}

QByteArray DoTim::goiTin(qint64 may, qint64 dk) const {
  const QStringList own = diaChiMinh();
  return own.isEmpty() ? QByteArray() : goiTin(may, dk, own.first());
}

QByteArray DoTim::goiTin(qint64 may, qint64 dk, const QString& ip) const {
  // The time is read once, because the same value goes into the signed text, the JSON field and
  // the signing call.
  const qint64 luc = ky.bayGio();
  const qint64 cong = tuyChon_.congMayChu;
  const QString text = vanBanKy(quan, may, cong, dk, luc, ip);
  Json o = Json::object();
  o["vp"] = 1;
  o["quan"] = quan;
  o["may"] = may;
  o["cong"] = cong;
  o["dk"] = dk;
  o["luc"] = luc;
  o["ip"] = ip.toStdString();
  o["ky"] = ky.ky("UDP", text.toUtf8(), luc, {}).toStdString();
  return QByteArray::fromStdString(o.dump());
}

std::optional<TinMayChuQuan> DoTim::docTin(QByteArrayView bytes, const QHostAddress& from) const {
  const std::optional<Json> j = doc_json::phanTich(bytes);
  if (!j || !j->is_object()) return std::nullopt;
  const std::optional<qint64> vp = doc_json::soNguyen(*j, "vp");
  if (!vp || *vp != 1) return std::nullopt;
  // Another store's beacon is dropped before its signature is looked at.
  const std::optional<qint64> q = doc_json::soNguyenCat(*j, "quan");
  if (!q || *q != quan) return std::nullopt;
  const std::optional<qint64> may = doc_json::soNguyenCat(*j, "may");
  const std::optional<qint64> cong = doc_json::soNguyenCat(*j, "cong");
  const std::optional<qint64> luc = doc_json::soNguyenCat(*j, "luc");
  if (!may || !cong || !luc) return std::nullopt;
  const Json* dkv = doc_json::truong(*j, "dk");
  qint64 dk = 0;
  // A missing or null dk counts as 0 and is signed as 0; a dk that is present but not readable as
  // a number rejects the beacon.
  if (dkv && !dkv->is_null()) {
    const std::optional<qint64> d = doc_json::soNguyenCat(*dkv);
    if (!d) return std::nullopt;
    dk = *d;
  }
  // Numbers no server sends: a port outside 1-65535, a machine number below 0, a start before
  // the epoch or after the beacon itself was made.
  if (*cong < 1 || *cong > 65535 || *may < 0 || dk < 0 || dk > *luc) return std::nullopt;
  const std::optional<QString> ip = doc_json::chuoi(*j, "ip");
  if (!ip) return std::nullopt;
  // The signed text is rebuilt from the parsed fields, so JSON spacing and key order do not affect
  // the check. A value returned by kiem means refusal.
  const QString text = vanBanKy(quan, *may, *cong, dk, *luc, *ip);
  if (ky.kiem("UDP", text.toUtf8(), QString::number(*luc), doc_json::chuoi(*j, "ky"), {})) return std::nullopt;
  const auto& laNoiBo = tuyChon_.laNoiBo ? tuyChon_.laNoiBo : ky_lan::laDiaChiNoiBo;
  if (from.isNull() || !laNoiBo(from)) return std::nullopt;
  // The signed address must be the one the datagram came from.
  const QString sender = chuanHoa(from);
  if (sender != *ip) return std::nullopt;
  return TinMayChuQuan{sender, *cong, *may, dk, *luc};
}

QCoro::Task<> DoTim::batDauPhat(qint64 dk, qint64 may) {
  if (phat_) co_return;
  auto* sock = new QUdpSocket(this);
  // Port 0 lets the system choose the sending port. Members are set only after a successful bind,
  // so a failure leaves the object not broadcasting and a later call can try again.
  if (!sock->bind(tuyChon_.diaChiPhat, 0)) {
    const QString why = sock->errorString();
    delete sock;
    throw std::runtime_error("cannot send store server beacons: " + why.toStdString());
  }
  sock->setSocketOption(QAbstractSocket::MulticastLoopbackOption, 1);
  phat_ = sock;
  dk_ = dk;
  may_ = may;
  auto* timer = new QTimer(this);
  timer->setInterval(tuyChon_.chuKyMs);
  connect(timer, &QTimer::timeout, this, &DoTim::phatMot);
  hen_ = timer;
  // The first beacon goes out at once instead of one interval later.
  phatMot();
  timer->start();
  co_return;
}

void DoTim::phatMot() {
  if (!phat_) return;
  // One beacon per own address: the receiver believes the one naming the address the datagram
  // left from. A failed send is left to the next tick.
  for (const QString& ip : diaChiMinh()) {
    const QByteArray tin = goiTin(may_, dk_, ip);
    for (const auto& [addr, port] : tuyChon_.dich) phat_->writeDatagram(tin, addr, port);
  }
}

QCoro::Task<> DoTim::batDauNghe(std::function<void(const TinMayChuQuan&)> callback) {
  if (nghe_) co_return;
  auto* sock = new QUdpSocket(this);
  // The sharing flags let other sockets on this machine bind the same port, where the platform
  // allows it.
  if (!sock->bind(tuyChon_.diaChiNghe, tuyChon_.congNghe, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
    const QString why = sock->errorString();
    delete sock;
    throw std::runtime_error("cannot listen for store server beacons: " + why.toStdString());
  }
  callback_ = std::move(callback);
  nghe_ = sock;
  cuaTu_ = bayGioDon();
  daDoc_ = 0;
  connect(sock, &QUdpSocket::readyRead, this, &DoTim::docHet);
  co_return;
}

qint64 DoTim::bayGioDon() const {
  if (tuyChon_.dongHo) return tuyChon_.dongHo();
  // One clock serves every DoTim in the process that has no dongHo of its own; it starts at the
  // first call.
  static QElapsedTimer dongHo;
  if (!dongHo.isValid()) dongHo.start();
  return dongHo.elapsed();
}

bool DoTim::conLuotDoc() {
  // The window is looked at only when its reads are spent. With 64 reads and 250 ms, a 65th
  // datagram at 100 ms is refused, while one at 300 ms opens a new window.
  if (daDoc_ < tuyChon_.tinMoiCua) return true;
  const qint64 now = bayGioDon();
  if (now - cuaTu_ < tuyChon_.cuaMs) return false;
  cuaTu_ = now;
  daDoc_ = 0;
  return true;
}

// The window's reads are spent with datagrams still waiting: they stay in the system's queue
// (the toolkit stops telling of more until one is read) and are read when the window ends.
void DoTim::hoanDoc(const QHostAddress& cuoi) {
  if (henDoc_) return;  // told again while waiting: the toolkit then stops telling
  henDoc_ = true;
  ++soLanHoan_;
  const qint64 now = bayGioDon();
  // Logs at most once per 10 seconds, however often reading is put off; -1 means nothing has been
  // logged yet.
  if (baoHoanLuc_ < 0 || now - baoHoanLuc_ >= 10'000) {
    baoHoanLuc_ = now;
    NhatKy::w(QStringLiteral("lan"), QStringLiteral("beacon port: more than %1 datagrams in %2 ms, the rest left waiting%3")
                                         .arg(tuyChon_.tinMoiCua)
                                         .arg(tuyChon_.cuaMs)
                                         .arg(cuoi.isNull() ? QString() : QStringLiteral(" (last from %1)").arg(chuanHoa(cuoi))));
  }
  // Spent at 100 ms of a 250 ms window, this waits 150 ms. The minimum of 1 covers a window that
  // ran out since conLuotDoc looked at the clock.
  const qint64 left = std::max<qint64>(1, tuyChon_.cuaMs - (now - cuaTu_));
  // Passing this as context cancels the call if the object is destroyed. After dung() it still
  // fires, but docHet finds no socket and reads nothing.
  QTimer::singleShot(int(left), this, [this] {
    henDoc_ = false;
    cuaTu_ = bayGioDon();
    daDoc_ = 0;
    docHet();
  });
}

void DoTim::docHet() {
  // A callback may delete this object or call dung(), so both the object and the socket are
  // checked again before each read.
  const QPointer<DoTim> self(this);
  QHostAddress cuoi;
  while (self && nghe_ && nghe_->hasPendingDatagrams()) {
    if (!conLuotDoc()) {
      hoanDoc(cuoi);
      return;
    }
    // Counted before the validity check, so failed reads use up the window too.
    ++daDoc_;
    const QNetworkDatagram d = nghe_->receiveDatagram(65536);
    if (!d.isValid()) continue;
    cuoi = d.senderAddress();
    const std::optional<TinMayChuQuan> tin = docTin(QByteArrayView(d.data()), d.senderAddress());
    if (tin && callback_) {
      // Calling the member directly would let dung() destroy the function while it is still
      // running.
      const auto cb = callback_;  // the callback may stop this DoTim
      cb(*tin);
    } else if (!tin && khac) {
      const auto cb = khac;
      cb(QByteArrayView(d.data()), d.senderAddress());
    }
  }
}

quint16 DoTim::congDangNghe() const { return nghe_ ? nghe_->localPort() : 0; }

void DoTim::dung() {
  if (hen_) {
    hen_->stop();
    // Deletion is deferred because dung() can be called from a callback inside the socket's or
    // timer's own signal. Clearing the pointers at once is what ends docHet's loop and allows a
    // new start.
    hen_->deleteLater();
  }
  hen_ = nullptr;
  if (phat_) {
    phat_->close();
    phat_->deleteLater();
  }
  phat_ = nullptr;
  if (nghe_) {
    nghe_->close();
    nghe_->deleteLater();
  }
  nghe_ = nullptr;
  callback_ = nullptr;
  // khac is cleared as well, so it must be set again before listening is restarted.
  khac = nullptr;
}
