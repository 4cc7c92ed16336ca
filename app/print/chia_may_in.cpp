#include "print/chia_may_in.h"

#include <QHostInfo>
#include <QNetworkInterface>
#include <QPointer>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTimer>

#include "base/chay_nen.h"
#include "base/chay_toi_da.h"
#include "base/nhat_ky_app.h"
#include "db/app_db.h"
#include "platform/ket_noi_tcp.h"
#include "print/printer_config.h"
#include "services/toan_cuc.h"

namespace {

const QString kQuaLon = QStringLiteral("A print job was too large and was dropped.");
const QString kChuaCoMay = QStringLiteral("Set the receipt printer first, under Printer setup.");
const QString kNgung = QStringLiteral("A print job stopped arriving and was dropped.");
const QString kVongLap =
    QStringLiteral("The receipt printer is this machine's own printer-sharing port; choose the real printer under Printer setup.");

// The sender's address, an IPv4 one mapped into IPv6 as IPv4, so that both forms count as one host.
QHostAddress mayGui(const QHostAddress& a) {
  bool v4 = false;
  const quint32 ip = a.toIPv4Address(&v4);
  return v4 ? QHostAddress(ip) : a;
}

constexpr qint64 kGhiBoMs = 10000;  // at most one log line per reason and sender this often
constexpr int kQuetMs = 100;        // the waiting room's turn

}  // namespace

// The listener: it hands each accepted socket to the relay as it is, unread, so that the relay
// reads it itself and tells a clean close from a reset.
class ChiaMayIn::Nghe : public QTcpServer {
 public:
  Nghe(ChiaMayIn* chu) : QTcpServer(chu), chu_(chu) {}

 protected:
  void incomingConnection(qintptr fd) override { chu_->nhan(std::intptr_t(fd)); }

 private:
  ChiaMayIn* chu_;
};

ChiaMayIn::ChiaMayIn(PhuThuoc phu, QObject* parent) : QObject(parent), phu_(std::move(phu)) {
  dongHo_.start();
  quet_ = new QTimer(this);
  quet_->setInterval(kQuetMs);
  connect(quet_, &QTimer::timeout, this, [this] { xetCho(); });
  if (!phu_.laNoiBo) phu_.laNoiBo = [](const QHostAddress& a) { return a.isLoopback(); };
  if (!phu_.diaChiLan) phu_.diaChiLan = [] { return ChiaMayIn::diaChiLan(); };
  if (!phu_.timTen) phu_.timTen = [](const QString& ten) { return QHostInfo::fromName(ten).addresses(); };
}

ChiaMayIn::~ChiaMayIn() {
  for (const KetNoi& k : std::as_const(ketNoi_)) {
    k.doc->setEnabled(false);
    ket_noi_tcp::dong(k.fd, true);
  }
  for (const Cho& c : std::as_const(cho_)) ket_noi_tcp::dong(c.fd, true);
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
  auto* server = new Nghe(this);
  if (!server->listen(phu_.diaChiNghe, phu_.cong)) {
    loi_ = QStringLiteral("Port %1 is already in use (%2)").arg(phu_.cong).arg(server->errorString());
    delete server;
    bao();
    co_return std::optional<QString>(loi_);
  }
  mayChu_ = server;
  diaChi_ = phu_.diaChiLan();
  loi_.reset();
  xetNhan();
  connect(server, &QTcpServer::acceptError, this, [this, server](QAbstractSocket::SocketError) {
    loi_ = server->errorString();
    bao();
    // Qt stops accepting after a refused accept; the relay is not left deaf for good.
    QTimer::singleShot(gioiHan.nghiNhanMs, this, [this] { xetNhan(); });
  });
  bao();
  co_return std::nullopt;
}

int ChiaMayIn::soKetNoiCua(const QHostAddress& may) const { return theoMay_.value(mayGui(may), 0); }

qint64 ChiaMayIn::soByteDangNhan() const {
  qint64 n = 0;
  for (const KetNoi& k : ketNoi_) n += k.dem.size();
  return n;
}

bool ChiaMayIn::dangNhan() const {
  return mayChu_ && mayChu_->isListening() && soViecCho_ < gioiHan.choIn && cho_.size() < gioiHan.choToiDa;
}

void ChiaMayIn::xetNhan() {
  if (!mayChu_) return;
  // A paused listener leaves newcomers in the system's queue, unanswered. The toolkit accepts
  // what its queue holds before it pauses (those past a full room are reset, so that the queue
  // moves and a sender whose connection was dropped there tries again soon), so after a full
  // waiting room it waits for a quarter of the room before it accepts again.
  const bool day = soViecCho_ >= gioiHan.choIn || cho_.size() >= gioiHan.choToiDa;
  const bool coCho = cho_.size() <= gioiHan.choToiDa - std::max(1, gioiHan.choToiDa / 4);
  if (day) {
    tamDung_ = true;
    mayChu_->pauseAccepting();
  } else if (!tamDung_ || (soViecCho_ < gioiHan.choIn && coCho)) {
    tamDung_ = false;
    mayChu_->resumeAccepting();
  }
  if (!cho_.isEmpty() || tamDung_) {
    if (!quet_->isActive()) quet_->start();
  } else {
    quet_->stop();
  }
}

void ChiaMayIn::nhan(std::intptr_t fd) {
  const QHostAddress may = mayGui(QHostAddress(QString::fromStdString(ket_noi_tcp::diaChiDauKia(fd))));
  if (may.isNull() || !phu_.laNoiBo(may) || !ket_noi_tcp::khongCho(fd)) {
    ket_noi_tcp::dong(fd, true);
    return;
  }
  ++soDaNhan_;
  const bool coDuLieu = ket_noi_tcp::choDoc(fd).value_or(0) > 0;
  // Those already waiting go first: a newcomer takes a free place only when none waits.
  if ((cho_.isEmpty() || coDuLieu) && nhuongCho(may, coDuLieu)) {
    nhanVao(fd, may);
    return;
  }
  if (cho_.size() >= gioiHan.choToiDa) {
    // Accepted by the toolkit past a full room: no place and no room to wait.
    if (coDuLieu) ghiBo(QStringLiteral("no place to receive it"), may, ket_noi_tcp::choDoc(fd).value_or(0));
    ket_noi_tcp::dong(fd, true);
    xetNhan();
    return;
  }
  cho_.append(Cho{fd, may, dongHo_.elapsed()});
  xetNhan();
}

void ChiaMayIn::nhanVao(std::intptr_t fd, const QHostAddress& may) {
  KetNoi k;
  k.fd = fd;
  k.may = may;
  k.nhip = ++nhip_;
  k.vo = new QObject(this);
  QObject* vo = k.vo;
  k.doc = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, vo);
  k.nghi = new QTimer(vo);
  k.nghi->setSingleShot(true);
  k.nghi->start(gioiHan.nghiMs);
  auto* han = new QTimer(vo);
  han->setSingleShot(true);
  han->start(gioiHan.viecMs);
  ketNoi_.insert(vo, k);
  ++theoMay_[may];
  const auto het = [this, vo] {
    const auto it = ketNoi_.constFind(vo);
    if (it == ketNoi_.cend()) return;
    if (it->dem.isEmpty()) cat(vo, std::nullopt, QString());
    else cat(vo, kNgung, QStringLiteral("stopped arriving"));
  };
  connect(k.nghi, &QTimer::timeout, this, het);
  connect(han, &QTimer::timeout, this, het);
  connect(k.doc, &QSocketNotifier::activated, this, [this, vo] { doc(vo); });
  doc(vo);
}

bool ChiaMayIn::camLang(const KetNoi& k) const {
  return k.dem.isEmpty() && ket_noi_tcp::choDoc(k.fd).value_or(1) == 0;
}

bool ChiaMayIn::nhuongCho(const QHostAddress& may, bool coDuLieu) {
  for (;;) {
    const int cuaMay = theoMay_.value(may, 0);
    if (cuaMay < gioiHan.moiMay && ketNoi_.size() < gioiHan.tong) return true;
    // Which silent place it may take: a job, its own host's or of a host holding as many;
    // nothing sent yet, a host's holding two more than its own (never its own).
    bool coRieng = false;
    for (const KetNoi& k : std::as_const(ketNoi_))
      if (k.may == may && camLang(k)) coRieng = true;
    if (!coDuLieu && (cuaMay >= gioiHan.moiMay || coRieng)) return false;
    QObject* chon = nullptr;
    quint64 nhip = 0;
    for (auto it = ketNoi_.cbegin(); it != ketNoi_.cend(); ++it) {
      const int cua = theoMay_.value(it->may, 0);
      const bool duoc = coDuLieu ? (it->may == may || (cuaMay < gioiHan.moiMay && cua >= cuaMay)) : cua >= cuaMay + 2;
      if (duoc && it->dem.isEmpty() && (!chon || it->nhip < nhip)) {
        chon = it.key();
        nhip = it->nhip;
      }
    }
    if (!chon) return false;
    // What it still has to read goes first: one that has sent something meanwhile keeps its
    // place (or its job is relayed).
    if (!doc(chon)) continue;
    const auto it = ketNoi_.constFind(chon);
    if (it == ketNoi_.cend() || !camLang(*it)) continue;
    ++soCatCamLang_;
    cat(chon, std::nullopt, QString());
  }
}

void ChiaMayIn::xetCho() {
  const qint64 now = dongHo_.elapsed();
  for (qsizetype i = 0; i < cho_.size();) {
    const Cho c = cho_[i];
    const qint64 n = ket_noi_tcp::choDoc(c.fd).value_or(0);
    const bool het = now - c.den >= gioiHan.choMs;
    if (nhuongCho(c.may, n > 0)) {
      cho_.removeAt(i);
      nhanVao(c.fd, c.may);
      continue;
    }
    if (het) {
      cho_.removeAt(i);
      if (n > 0) ghiBo(QStringLiteral("no place to receive it"), c.may, n);
      ket_noi_tcp::dong(c.fd, true);
      continue;
    }
    ++i;
  }
  xetNhan();
}

bool ChiaMayIn::doc(QObject* vo) {
  char buf[65536];
  for (;;) {
    const auto it = ketNoi_.find(vo);
    if (it == ketNoi_.end()) return false;
    const ket_noi_tcp::KetQuaDoc r = ket_noi_tcp::doc(it->fd, buf, sizeof buf);
    switch (r.doc) {
      case ket_noi_tcp::Doc::chuaCo: return true;
      case ket_noi_tcp::Doc::coDuLieu:
        if (it->dem.size() + r.n > kToiDa) {
          cat(vo, kQuaLon, QStringLiteral("over %1 bytes").arg(kToiDa));
          return false;
        }
        it->dem.append(buf, qsizetype(r.n));
        it->nhip = ++nhip_;
        it->nghi->start(gioiHan.nghiMs);
        continue;
      case ket_noi_tcp::Doc::het: {
        const QByteArray job = it->dem;
        const QHostAddress may = it->may;
        if (job.isEmpty()) {
          dong(vo, false);
          emit xongViec();
        } else {
          // Its place is free; the connection waits for the job's outcome.
          const std::intptr_t fd = it->fd;
          it->fd = -1;
          dong(vo, false);
          app::chayNen(chuyen(job, fd, may));
        }
        return false;
      }
      case ket_noi_tcp::Doc::datLai:
      case ket_noi_tcp::Doc::loi:
        if (it->dem.isEmpty()) {
          dong(vo, false);
          emit xongViec();
        } else {
          cat(vo, std::nullopt, r.doc == ket_noi_tcp::Doc::datLai ? QStringLiteral("reset before its end")
                                                                  : QStringLiteral("broken before its end"));
        }
        return false;
    }
  }
}

void ChiaMayIn::dong(QObject* vo, bool datLai) {
  const auto it = ketNoi_.find(vo);
  if (it == ketNoi_.end()) return;
  it->doc->setEnabled(false);
  if (it->fd >= 0) ket_noi_tcp::dong(it->fd, datLai);
  const auto m = theoMay_.find(it->may);
  if (m != theoMay_.end() && --*m <= 0) theoMay_.erase(m);
  ketNoi_.erase(it);
  vo->deleteLater();
}

void ChiaMayIn::cat(QObject* vo, const std::optional<QString>& loi, const QString& nhatKy) {
  const auto it = ketNoi_.constFind(vo);
  if (it == ketNoi_.cend()) return;
  const QHostAddress may = it->may;
  const qint64 n = it->dem.size();
  dong(vo, true);
  if (n > 0 && !nhatKy.isEmpty()) ghiBo(nhatKy, may, n);
  if (loi) {
    loi_ = *loi;
    bao();
  }
  emit xongViec();
}

void ChiaMayIn::ghiBo(const QString& lyDo, const QHostAddress& may, qint64 n, const QString& loai) {
  ++soViecBo_;
  const qint64 now = dongHo_.elapsed();
  // The senders of the last 10 s are kept; beyond a few thousand, the oldest go.
  if (boGhi_.size() > 4096)
    boGhi_.removeIf([now](const auto& it) { return now - it.value().luc >= kGhiBoMs; });
  Bo& b = boGhi_[(loai.isEmpty() ? lyDo : loai) + '|' + may.toString()];
  if (b.luc > 0 && now - b.luc < kGhiBoMs) {
    ++b.them;
    return;
  }
  QString line = QStringLiteral("relay: a job from %1 (%2 B) was dropped: %3").arg(may.toString()).arg(n).arg(lyDo);
  if (b.them > 0) line += QStringLiteral(" (and %1 more since the last line)").arg(b.them);
  NhatKy::w(QStringLiteral("in"), line);
  b = Bo{std::max<qint64>(now, 1), 0};
}

QCoro::Task<> ChiaMayIn::chuyen(QByteArray bytes, std::intptr_t fd, QHostAddress may) {
  QPointer<ChiaMayIn> self(this);
  ++soViecCho_;
  xetNhan();
  // Counted until its outcome is out, also when it ends early; its connection is never left open.
  auto xong = qScopeGuard([self, fd] {
    ket_noi_tcp::dong(fd, true);
    if (!self) return;
    --self->soViecCho_;
    self->xetNhan();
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
  xong.dismiss();
  // Its sender reads the outcome: a clean end when printed, a reset when not.
  ket_noi_tcp::dong(fd, err.has_value());
  if (err) {
    loi_ = QStringLiteral("Relay to the printer failed: ") + *err;
    ghiBo(QStringLiteral("not printed (%1)").arg(*err), may, bytes.size(), QStringLiteral("not printed"));
  } else {
    ++soDaChuyen_;
    loi_.reset();
  }
  --soViecCho_;
  xetNhan();
  bao();
  emit xongViec();
}

QCoro::Task<> ChiaMayIn::dungLai() {
  for (QObject* vo : ketNoi_.keys()) dong(vo, true);
  for (const Cho& c : std::as_const(cho_)) ket_noi_tcp::dong(c.fd, true);
  cho_.clear();
  quet_->stop();
  tamDung_ = false;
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
