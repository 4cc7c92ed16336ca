/*
 * Probes the configured bill and kitchen printers and reports them, with the machine's identity,
 * to the back end about once a day. Two timers lead to denHan: if today is already stored it only
 * probes again while a printer is marked as failing, else guiNgay builds and sends a report and
 * the day is stored after success. Each probe with a clear outcome records it in the printer
 * marks, which supply the time a failure began. dangGui_ turns away a second report while one is
 * under way, and dangXet_ a second timed check.
 */
#include "print/kiem_thiet_bi.h"

#include <chrono>
#include <vector>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QtDebug>

#include "api/loi_api.h"
#include "api/pos_api.h"
#include "base/chay_nen.h"
#include "base/chay_toi_da.h"
#include "base/cho_hen_gio.h"
#include "db/app_db.h"
#include "platform/tra_mac.h"
#include "print/print_service.h"
#include "print/printer_config.h"
#include "services/toan_cuc.h"
#include "services/van_tay_may.h"

namespace {

std::string ktbS(const QString& t) { return t.toStdString(); }

}  // namespace

KiemThietBi& KiemThietBi::chung() {
  // The instance is never deleted, so no destructor of a timer-owning object runs during program
  // exit. The first call must come from a thread with an event loop, since its timers belong to
  // that thread.
  static KiemThietBi* k = [] {
    PhuThuoc p;
    p.db = [] { return app::db(); };
    p.gui = [](Json report) -> QCoro::Task<> {
      // Looked up for each report, so a later sign-in is noticed. The exception makes guiNgay
      // return false, the day is not stored and a later timer tick tries again.
      PosApi* api = app::api();
      if (!api) throw std::runtime_error("not signed in");
      auto send = api->baoCaoThietBi(std::move(report));
      co_await send;
    };
    p.inAn = []() -> PrintService& { return PrintService::chung(); };
    p.mayTinh = [] { return VanTayMay::chung().lay(); };
    p.ipMay = [] { return VanTayMay::ipMay(); };
    p.docWin = [] { return MayInWindows::danhSach(); };
    return new KiemThietBi(std::move(p));
  }();
  return *k;
}

KiemThietBi::KiemThietBi(PhuThuoc phu, QObject* parent)
    : QObject(parent), phu_(std::move(phu)), dau_(new QTimer(this)), gio_(new QTimer(this)) {
  traMac = [](std::uint32_t ip, std::uint16_t port, int ms) -> std::optional<QString> {
    const std::optional<std::string> m = tra_mac::layMac(ip, port, ms);
    if (!m) return std::nullopt;
    return QString::fromStdString(*m);
  };
  // dau_ gives one early check after the start; gio_ repeats at the regular interval.
  dau_->setSingleShot(true);
  connect(dau_, &QTimer::timeout, this, [this] { app::chayNen(chayDenHan()); });
  connect(gio_, &QTimer::timeout, this, [this] { app::chayNen(chayDenHan()); });
}

void KiemThietBi::batDau() {
  dung();
  DanhTinhMayIn& dt = phu_.inAn().danhTinh();
  // The hooks below are stored in the printer service and may be called after this object is gone;
  // the QPointer is then null.
  QPointer<KiemThietBi> self(this);
  dt.layMac = [self](QString address) -> QCoro::Task<std::optional<QString>> {
    if (!self) co_return std::nullopt;
    auto job = self->layMac(address);
    co_return co_await job;
  };
  dt.guiNgay = [self] {
    if (!self) return;
    // The pointer is passed as a parameter, not captured: a coroutine copies its parameters into
    // its frame, while the captures would die with this temporary lambda at the first suspension.
    app::chayNen([](QPointer<KiemThietBi> k) -> QCoro::Task<> {
      if (!k) co_return;
      auto job = k->guiNgay();
      co_await job;
    }(self));
  };
  dau_->start(henDauMs);
  gio_->start(chuKyMs);
}

void KiemThietBi::dung() {
  dau_->stop();
  gio_->stop();
}

bool KiemThietBi::dangChay() const { return dau_->isActive() || gio_->isActive(); }

QString KiemThietBi::ngay(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

std::optional<std::uint32_t> KiemThietBi::soIp(const QString& text) {
  const QStringList parts = text.split(QLatin1Char('.'));
  if (parts.size() != 4) return std::nullopt;
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    const QString& p = parts[i];
    if (p.isEmpty() || p.size() > 3) return std::nullopt;
    for (QChar c : p)
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    const int n = p.toInt();
    if (n > 255) return std::nullopt;
    if (i == 0 && (n == 0 || n == 127)) return std::nullopt;
    v |= std::uint32_t(n) << (8 * i);
  }
  return v;
}

// Finds the MAC address behind a numeric address or host name. A blank address, an unresolved
// name, a time-out and a failed lookup all give none, so callers cannot tell them apart and must
// treat none as "not known".
QCoro::Task<std::optional<QString>> KiemThietBi::layMac(QString address, qint64 port) {
  address = address.trimmed();
  if (address.isEmpty()) co_return std::nullopt;
  QString dotted = address;
  QHostAddress numeric;
  // A numeric address skips the resolver. An IPv6 one passes here too, but soIp then refuses it.
  if (!numeric.setAddress(address)) {
    // A host name: resolved on a worker (the system's resolver blocks).
    auto resolve = app::chayToiDa<QString>(
        [address] {
          const QHostInfo info = QHostInfo::fromName(address);
          for (const QHostAddress& a : info.addresses())
            if (a.protocol() == QAbstractSocket::IPv4Protocol) return a.toString();
          return QString();
        },
        choMacMs);
    const std::optional<QString> found = co_await resolve;
    if (!found || found->isEmpty()) co_return std::nullopt;
    dotted = *found;
  }
  const std::optional<std::uint32_t> v = soIp(dotted);
  if (!v) co_return std::nullopt;
  auto fn = traMac;
  if (!fn) co_return std::nullopt;
  // The lookup's own limit is never longer than the wait placed around it.
  const int ms = std::min(ketNoiMs, choMacMs);
  // A port outside the valid range, such as 0 or 70000, falls back to 9100.
  const std::uint16_t p = port >= 1 && port <= 65535 ? std::uint16_t(port) : std::uint16_t(9100);
  try {
    auto job = app::chayToiDa<std::optional<QString>>([fn, ip = *v, p, ms] { return fn(ip, p, ms); }, choMacMs);
    // Two layers: the outer is none when the bounded wait gave no result, the inner when the
    // lookup ended without finding a MAC.
    const std::optional<std::optional<QString>> r = co_await job;
    if (!r) co_return std::nullopt;
    co_return *r;
  } catch (...) {
    co_return std::nullopt;
  }
}

// Tests whether a TCP connection opens within ketNoiMs and sends no data. On failure, loi receives
// the reason if the caller passed one.
QCoro::Task<bool> KiemThietBi::moCong(QString host, qint64 port, QString* loi) {
  QTcpSocket s;
  QTimer t;
  t.setSingleShot(true);
  // One timer serves all three endings: a connection or an error restarts it at 0, replacing the
  // running limit. The coroutine thus resumes from the timer and not from inside the socket's own
  // signal, where destroying the socket would be dangerous.
  QObject::connect(&s, &QAbstractSocket::connected, &t, [&t] { t.start(0); });
  QObject::connect(&s, &QAbstractSocket::errorOccurred, &t, [&t] { t.start(0); });
  t.start(ketNoiMs);
  s.connectToHost(host, quint16(port));
  // connectToHost can fail at once; the state is then already final and there is nothing to wait
  // for.
  if (s.state() != QAbstractSocket::ConnectedState && s.state() != QAbstractSocket::UnconnectedState) {
    ChoHenGio fired(&t);
    co_await fired;
  }
  const bool ok = s.state() == QAbstractSocket::ConnectedState;
  // UnknownSocketError is the value a socket has before any error is set, so here it means that
  // the limit ran out.
  if (!ok && loi) *loi = s.error() == QAbstractSocket::UnknownSocketError ? QStringLiteral("connection timed out") : s.errorString();
  s.abort();
  co_return ok;
}

// Records the probe's outcome under key and adds "fail_since" for a failure. entry is a reference
// used across waits, so the caller must keep it alive until the task ends.
QCoro::Task<> KiemThietBi::ghiMoc(Json& entry, QString key) {
  const Json* r = doc_json::truong(entry, "reachable");
  // Without a yes-or-no result the outcome is unknown, and the stored mark stays as it was.
  if (!r || !r->is_boolean()) co_return;
  const bool ok = r->get<bool>();
  MocMayIn& moc = phu_.inAn().moc();
  // Written before it is read, so a first failure already has a mark whose time can be reported.
  auto write = moc.ghi(key, ok);
  co_await write;
  if (!ok) {
    auto read = moc.lay(key);
    if (const std::optional<QString> since = co_await read) entry["fail_since"] = ktbS(*since);
  }
}

// Probes one network printer and returns its report entry. A MAC lookup is tried first, and a port
// is opened only if that finds nothing.
QCoro::Task<Json> KiemThietBi::doMayIn(QString role, QString name, QString ip, qint64 port, bool enabled) {
  ip = ip.trimmed();
  Json e = Json::object();
  e["role"] = ktbS(role);
  e["name"] = ktbS(name);
  e["kind"] = "net";
  e["ip"] = ktbS(ip);
  e["port"] = port;
  e["enabled"] = enabled;
  // A disabled printer or one without an address is listed but not probed; with no "reachable"
  // field it also leaves no mark.
  if (!enabled || ip.isEmpty()) co_return e;
  QElapsedTimer clock;
  clock.start();
  auto mac = layMac(ip, port);
  const std::optional<QString> found = co_await mac;
  auto id = phu_.inAn().danhTinh().lay(ip, port);
  const Json danh = co_await id;
  for (const auto& [from, to] : {std::pair{"hang", "brand"}, std::pair{"model", "model"}, std::pair{"fw", "firmware"}})
    if (auto v = doc_json::vanBan(danh, from); v && !v->isEmpty()) e[to] = ktbS(*v);
  // A MAC read just now counts as an answer from the printer, so no connection is opened to it.
  if (found) {
    e["reachable"] = true;
    e["mac"] = ktbS(*found);
    e["ms"] = clock.elapsed();
  } else {
    // A remembered MAC is reported with the time it was seen, which tells it from one read in this
    // probe.
    if (auto m = doc_json::vanBan(danh, "mac"); m && !m->isEmpty()) {
      e["mac"] = ktbS(*m);
      if (auto seen = doc_json::vanBan(danh, "luc_mac")) e["mac_seen"] = ktbS(*seen);
    }
    QString loi;
    auto open = moCong(ip, port, &loi);
    const bool ok = co_await open;
    e["reachable"] = ok;
    if (!ok) e["error"] = ktbS(loi);
    // The time runs from the start of the probe, so it includes the MAC lookup and the identity
    // read, not just the connection.
    e["ms"] = clock.elapsed();
  }
  auto rec = ghiMoc(e, MocMayIn::khoaMang(ip, port));
  co_await rec;
  co_return e;
}

QCoro::Task<Json> KiemThietBi::doMayInWin(QString name) {
  Json e = Json::object();
  e["role"] = "bill";
  e["name"] = "BILL";
  e["kind"] = "win";
  e["printer"] = ktbS(name);
  e["enabled"] = true;
  if (name.trimmed().isEmpty()) co_return e;
  std::optional<QList<MayInWin>> ds;
  try {
    auto list = phu_.docWin();
    ds = co_await list;
  } catch (...) {
    ds.reset();
  }
  // An unreadable list says nothing about this printer, so "reachable" is left out and the mark is
  // not touched. A readable list without the name does count as unreachable.
  if (!ds) {
    e["error"] = "cannot read Windows printers";
    co_return e;
  }
  const MayInWin* p = nullptr;
  for (const MayInWin& x : *ds)
    if (x.name == name) p = &x;
  if (!p) {
    e["reachable"] = false;
    e["error"] = "Windows printer not found";
  } else {
    const MayInWin found = *p;
    e["win_port"] = ktbS(found.port);
    e["driver"] = ktbS(found.driver);
    // The most direct evidence is used first: USB presence, then the network host by MAC or port
    // 9100, and the Windows offline flag only when neither is known.
    if (found.usb) {
      e["reachable"] = found.usb->present;
      if (found.usb->present)
        e["usb"] = ktbS(found.usb->desc);
      else
        e["error"] = "USB printer not plugged in";
    } else if (found.host && !found.host->isEmpty()) {
      auto mac = layMac(*found.host, 9100);
      const std::optional<QString> m = co_await mac;
      if (m) {
        e["reachable"] = true;
        e["mac"] = ktbS(*m);
      } else {
        auto open = moCong(*found.host, 9100);
        e["reachable"] = co_await open;
      }
    } else {
      e["reachable"] = !found.offline;
    }
  }
  auto rec = ghiMoc(e, MocMayIn::khoaWin(name));
  co_await rec;
  co_return e;
}

// Probes the bill printer and the kitchen printers and returns their entries in that order, bill
// first. The marks are updated on the way, so denHan can call it without sending the result.
QCoro::Task<QList<Json>> KiemThietBi::dsMayIn() {
  std::shared_ptr<AppDb> db = phu_.db ? phu_.db() : nullptr;
  auto b = PrinterConfig::loadBill(db);
  const Json bill = co_await b;
  auto k = PrinterConfig::loadKitchen(db);
  const QList<KitchenPrinter> bep = co_await k;
  std::vector<QCoro::Task<Json>> jobs;
  QSet<QString> keys;
  if (PrinterConfig::laWin(bill)) {
    jobs.push_back(doMayInWin(PrinterConfig::tenWin(bill)));
    keys.insert(MocMayIn::khoaWin(PrinterConfig::tenWin(bill)));
  } else {
    jobs.push_back(doMayIn(QStringLiteral("bill"), QStringLiteral("BILL"), PrinterConfig::ipBill(bill), PrinterConfig::portBill(bill), true));
    keys.insert(MocMayIn::khoaMang(PrinterConfig::ipBill(bill), PrinterConfig::portBill(bill)));
  }
  for (const KitchenPrinter& p : bep) {
    jobs.push_back(doMayIn(QStringLiteral("kitchen"), p.name, p.ip, p.port, p.enabled));
    // Disabled printers are included, so their keys are among those passed to giuLai.
    keys.insert(MocMayIn::khoaMang(p.ip, p.port));
  }
  // The tasks started when made: they run side by side, and are collected in order.
  QList<Json> out;
  for (auto& j : jobs) out << co_await j;
  // Comes after all probes are collected, so none of this run's marks is written behind it.
  auto keep = phu_.inAn().moc().giuLai(keys);
  co_await keep;
  co_return out;
}

QCoro::Task<Json> KiemThietBi::dungBaoCao() {
  auto id = phu_.mayTinh();
  const Json hw = co_await id;
  Json report = Json::object();
  report["hw"] = hw;
  // The addresses in the machine's identity are preferred; ipMay is asked only when that list is
  // missing or empty. The field is an array even if no address is found.
  const Json* ips = doc_json::truong(hw, "local_ips");
  if (ips && ips->is_array() && !ips->empty()) {
    report["local_ips"] = *ips;
  } else {
    Json a = Json::array();
    for (const QString& ip : phu_.ipMay ? phu_.ipMay() : QStringList()) a.push_back(ktbS(ip));
    report["local_ips"] = a;
  }
  report["clock"] = ktbS(nho_may_in::gioUtc(dong_ho::bayGio(phu_.clock)));
  auto list = dsMayIn();
  const QList<Json> printers = co_await list;
  Json a = Json::array();
  for (const Json& p : printers) a.push_back(p);
  report["printers"] = a;
  co_return report;
}

// Builds and sends a report now. False means either that another report is under way or that this
// one failed; errors are logged here and not passed on.
QCoro::Task<bool> KiemThietBi::guiNgay() {
  if (dangGui_) co_return false;
  QPointer<KiemThietBi> self(this);
  dangGui_ = true;
  bool ok = false;
  try {
    auto build = dungBaoCao();
    Json report = co_await build;
    auto send = phu_.gui(std::move(report));
    co_await send;
    ok = true;
  } catch (...) {
    qDebug().noquote() << "equipment report failed: " + loi_api::loiDeHieu(std::current_exception()).toString();
  }
  // The object may have been deleted during the waits, so its flag is cleared only if it still
  // exists.
  if (self) dangGui_ = false;
  co_return ok;
}

QCoro::Task<> KiemThietBi::denHan() {
  if (dangGui_ || dangXet_) co_return;
  QPointer<KiemThietBi> self(this);
  dangXet_ = true;
  try {
    // The day is taken in local time, so a new report falls due after local midnight.
    const QString today = ngay(QDateTime::fromMSecsSinceEpoch(dong_ho::bayGio(phu_.clock)).date());
    std::shared_ptr<AppDb> db = phu_.db ? phu_.db() : nullptr;
    std::optional<QString> last;
    if (db) {
      try {
        auto read = db->getSetting(QString::fromLatin1(kKhoa));
        last = co_await read;
      } catch (...) {
        // An unreadable setting counts as no stored day, so a report is sent rather than skipped.
        last.reset();
      }
    }
    if (!self) co_return;
    if (last && last->trimmed() == today) {
      // Today's report is already sent; probing again lets a repaired printer clear its failure
      // mark.
      auto failing = phu_.inAn().moc().coHong();
      if (co_await failing) {
        auto check = dsMayIn();
        co_await check;
      }
    } else {
      auto send = guiNgay();
      // The day is stored only after a successful send. If the send fails, the old day stays and a
      // later tick tries again.
      if (co_await send && db) {
        try {
          auto write = db->setSetting(QString::fromLatin1(kKhoa), today);
          co_await write;
        } catch (...) {
          app::ghiLoiBoQua(QStringLiteral("in"), QStringLiteral("store the day of the device report (it is sent again at the next start)"));
        }
      }
    }
  } catch (...) {
    app::ghiLoiBoQua(QStringLiteral("in"), QStringLiteral("device check"));
  }
  if (!self) co_return;
  // Reached after a caught error too, so one failed check does not block later ones. The flag is
  // cleared before the signal, so a slot may start another check.
  dangXet_ = false;
  emit daXet();
}

QCoro::Task<> KiemThietBi::chayDenHan() {
  auto job = denHan();
  co_await job;
}
