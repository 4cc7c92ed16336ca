#include "print/chia_may_in.h"

#include <QHostInfo>
#include <QNetworkInterface>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QScopeGuard>
#include <QTimer>

#include "base/chay_nen.h"
#include "base/chay_toi_da.h"
#include "db/app_db.h"
#include "print/printer_config.h"
#include "services/toan_cuc.h"

namespace {

const QString kQuaLon = QStringLiteral("A print job was too large and was dropped.");
const QString kChuaCoMay = QStringLiteral("Set the receipt printer first, under Printer setup.");
const QString kNgung = QStringLiteral("A print job stopped arriving and was dropped.");
const QString kQuaNhieu = QStringLiteral("Too many print jobs at once; a job was dropped.");
const QString kVongLap =
    QStringLiteral("The receipt printer is this machine's own printer-sharing port; choose the real printer under Printer setup.");

// The sender's address, an IPv4 one mapped into IPv6 as IPv4, so that both forms count as one host.
QHostAddress mayGui(const QHostAddress& a) {
  bool v4 = false;
  const quint32 ip = a.toIPv4Address(&v4);
  return v4 ? QHostAddress(ip) : a;
}

}  // namespace

ChiaMayIn::ChiaMayIn(PhuThuoc phu, QObject* parent) : QObject(parent), phu_(std::move(phu)) {
  if (!phu_.laNoiBo) phu_.laNoiBo = [](const QHostAddress& a) { return a.isLoopback(); };
  if (!phu_.diaChiLan) phu_.diaChiLan = [] { return ChiaMayIn::diaChiLan(); };
  if (!phu_.timTen) phu_.timTen = [](const QString& ten) { return QHostInfo::fromName(ten).addresses(); };
}

ChiaMayIn::~ChiaMayIn() {
  for (auto it = ketNoi_.begin(); it != ketNoi_.end(); ++it) {
    it.key()->disconnect(this);
    it.key()->abort();
  }
}

void ChiaMayIn::bao() { emit doi(++thayDoi_); }

bool ChiaMayIn::laDiaChiMinh(const QHostAddress& a) const {
  if (a.isLoopback() || a == QHostAddress(QHostAddress::AnyIPv4) || a == QHostAddress(QHostAddress::Any)) return true;
  if (phu_.diaChiNghe != QHostAddress(QHostAddress::AnyIPv4) && phu_.diaChiNghe != QHostAddress(QHostAddress::Any))
    return a.isEqual(phu_.diaChiNghe, QHostAddress::TolerantConversion);
  for (const QHostAddress& mine : QNetworkInterface::allAddresses())
    if (a.isEqual(mine, QHostAddress::TolerantConversion)) return true;
  return false;
}

QCoro::Task<bool> ChiaMayIn::laChinhMinh(Json config) const {
  if (PrinterConfig::laWin(config)) co_return false;
  if (PrinterConfig::portBill(config) != phu_.cong) co_return false;
  const QString ip = PrinterConfig::ipBill(config);
  QHostAddress a;
  if (a.setAddress(ip)) co_return laDiaChiMinh(a);
  if (ip.isEmpty()) co_return false;
  // A host name: this machine's own (with or without its domain), or one that resolves to it.
  const auto ten = [](const QString& n) { return n.section(QLatin1Char('.'), 0, 0).toLower(); };
  if (ip.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || ten(ip) == ten(QHostInfo::localHostName()))
    co_return true;
  auto resolve = app::chayToiDa<QList<QHostAddress>>([ip, tim = phu_.timTen] { return tim(ip); }, gioiHan.timTenMs);
  const std::optional<QList<QHostAddress>> found = co_await resolve;
  if (!found) co_return false;
  for (const QHostAddress& x : *found)
    if (laDiaChiMinh(x)) co_return true;
  co_return false;
}

QCoro::Task<std::optional<QString>> ChiaMayIn::batDau() {
  if (mayChu_) co_return std::nullopt;
  QPointer<ChiaMayIn> self(this);
  auto load = PrinterConfig::loadBill(phu_.db ? phu_.db() : nullptr);
  const Json config = co_await load;
  if (!self) co_return std::nullopt;
  if (mayChu_) co_return std::nullopt;  // started meanwhile
  if (!PrinterConfig::billDaDat(config)) {
    loi_ = kChuaCoMay;
    bao();
    co_return std::optional<QString>(loi_);
  }
  {
    auto self2 = laChinhMinh(config);
    const bool minh = co_await self2;
    if (!self) co_return std::nullopt;
    if (mayChu_) co_return std::nullopt;
    if (minh) {
      loi_ = kVongLap;
      bao();
      co_return std::optional<QString>(loi_);
    }
  }
  auto* server = new QTcpServer(this);
  if (!server->listen(phu_.diaChiNghe, phu_.cong)) {
    loi_ = QStringLiteral("Port %1 is already in use (%2)").arg(phu_.cong).arg(server->errorString());
    delete server;
    bao();
    co_return std::optional<QString>(loi_);
  }
  mayChu_ = server;
  diaChi_ = phu_.diaChiLan();
  loi_.reset();
  connect(server, &QTcpServer::newConnection, this, [this, server] {
    while (QTcpSocket* s = server->nextPendingConnection()) nhan(s);
  });
  connect(server, &QTcpServer::acceptError, this, [this, server](QAbstractSocket::SocketError) {
    loi_ = server->errorString();
    bao();
  });
  bao();
  co_return std::nullopt;
}

void ChiaMayIn::nhan(QTcpSocket* s) {
  const QHostAddress may = mayGui(s->peerAddress());
  if (!phu_.laNoiBo(s->peerAddress()) || ketNoi_.size() >= gioiHan.tong || theoMay_.value(may, 0) >= gioiHan.moiMay) {
    s->abort();
    s->deleteLater();
    return;
  }
  KetNoi k;
  k.may = may;
  k.nghi = new QTimer(s);
  k.nghi->setSingleShot(true);
  k.nghi->start(gioiHan.nghiMs);
  auto* han = new QTimer(s);
  han->setSingleShot(true);
  han->start(gioiHan.viecMs);
  ketNoi_.insert(s, k);
  ++theoMay_[may];
  const auto het = [this, s] {
    const auto it = ketNoi_.constFind(s);
    if (it == ketNoi_.cend()) return;
    cat(s, it->dem.isEmpty() ? std::nullopt : std::optional<QString>(kNgung));
  };
  connect(k.nghi, &QTimer::timeout, this, het);
  connect(han, &QTimer::timeout, this, het);
  const auto them = [this, s] {
    auto it = ketNoi_.find(s);
    if (it == ketNoi_.end()) return;
    const QByteArray chunk = s->readAll();
    if (chunk.isEmpty()) return;
    it->nghi->start(gioiHan.nghiMs);
    if (it->dem.size() + chunk.size() <= kToiDa) {
      it->dem += chunk;
      return;
    }
    cat(s, kQuaLon);
  };
  connect(s, &QTcpSocket::readyRead, this, them);
  connect(s, &QTcpSocket::errorOccurred, this, [this, s](QAbstractSocket::SocketError e) {
    if (e == QAbstractSocket::RemoteHostClosedError) return;  // the job's end: see disconnected
    if (!bo(s)) return;
    s->disconnect(this);
    s->deleteLater();
    emit xongViec();
  });
  connect(s, &QTcpSocket::disconnected, this, [this, s, them] {
    if (s->bytesAvailable() > 0) them();
    auto it = ketNoi_.find(s);
    if (it == ketNoi_.end()) return;
    const KetNoi k = *it;
    bo(s);
    s->disconnect(this);
    s->deleteLater();
    if (k.dem.isEmpty()) {
      emit xongViec();
      return;
    }
    if (soViecCho_ >= gioiHan.choIn) {
      loi_ = kQuaNhieu;
      bao();
      emit xongViec();
      return;
    }
    app::chayNen(chuyen(k.dem));
  });
  if (s->bytesAvailable() > 0) them();
}

bool ChiaMayIn::bo(QTcpSocket* s) {
  const auto it = ketNoi_.find(s);
  if (it == ketNoi_.end()) return false;
  const auto m = theoMay_.find(it->may);
  if (m != theoMay_.end() && --*m <= 0) theoMay_.erase(m);
  ketNoi_.erase(it);
  return true;
}

void ChiaMayIn::cat(QTcpSocket* s, const std::optional<QString>& loi) {
  if (!bo(s)) return;
  if (loi) {
    loi_ = *loi;
    bao();
  }
  s->disconnect(this);
  s->abort();
  s->deleteLater();
  emit xongViec();
}

QCoro::Task<> ChiaMayIn::chuyen(QByteArray bytes) {
  QPointer<ChiaMayIn> self(this);
  ++soViecCho_;
  // Counted until its outcome is out, also when it ends early.
  auto xong = qScopeGuard([self] {
    if (self) --self->soViecCho_;
  });
  auto load = PrinterConfig::loadBill(phu_.db ? phu_.db() : nullptr);
  const Json config = co_await load;
  if (!self) co_return;
  bool minh = false;
  if (PrinterConfig::billDaDat(config)) {
    auto check = laChinhMinh(config);
    minh = co_await check;
    if (!self) co_return;
  }
  std::optional<QString> err;
  if (!PrinterConfig::billDaDat(config)) {
    err = kChuaCoMay;
  } else if (minh) {
    err = kVongLap;
  } else {
    try {
      auto send = phu_.sendBill(config, bytes);
      err = co_await send;
    } catch (const std::exception& e) {
      err = QString::fromUtf8(e.what());
    } catch (...) {
      err = QStringLiteral("unknown error");
    }
  }
  if (!self) co_return;
  if (err) {
    loi_ = QStringLiteral("Relay to the printer failed: ") + *err;
  } else {
    ++soDaChuyen_;
    loi_.reset();
  }
  xong.dismiss();
  --soViecCho_;
  bao();
  emit xongViec();
}

QCoro::Task<> ChiaMayIn::dungLai() {
  const auto open = ketNoi_.keys();
  ketNoi_.clear();
  theoMay_.clear();
  for (QTcpSocket* s : open) {
    s->disconnect(this);
    s->abort();
    s->deleteLater();
  }
  if (mayChu_) {
    mayChu_->close();
    mayChu_->deleteLater();
    mayChu_ = nullptr;
  }
  bao();
  co_return;
}

QCoro::Task<bool> ChiaMayIn::tuBat(std::shared_ptr<AppDb> db) {
  if (!db) co_return false;
  try {
    auto read = db->getSetting(QString::fromLatin1(kTuBat));
    const std::optional<QString> v = co_await read;
    co_return v && v->trimmed() == QLatin1String("1");
  } catch (...) {
    co_return false;
  }
}

QCoro::Task<> ChiaMayIn::datTuBat(std::shared_ptr<AppDb> db, bool on) {
  if (!db) throw std::runtime_error("no store is open");
  auto write = db->setSetting(QString::fromLatin1(kTuBat), on ? QStringLiteral("1") : QStringLiteral("0"));
  co_await write;
}

std::optional<QString> ChiaMayIn::diaChiLan() {
  for (const QNetworkInterface& ni : QNetworkInterface::allInterfaces()) {
    if (ni.flags().testFlag(QNetworkInterface::IsLoopBack)) continue;
    for (const QNetworkAddressEntry& e : ni.addressEntries()) {
      const QHostAddress a = e.ip();
      if (a.isLoopback() || a.isLinkLocal() || a.protocol() != QAbstractSocket::IPv4Protocol) continue;
      return a.toString();
    }
  }
  return std::nullopt;
}

QCoro::Task<> ChiaMayIn::batLaiNeuCan() {
  auto on = tuBat(app::db());
  if (!co_await on) co_return;
  auto start = chung().batDau();
  co_await start;
}
