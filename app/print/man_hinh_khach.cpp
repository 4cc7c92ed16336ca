/*
 * Shows a page on a second monitor by serving it from a small HTTP server on the local machine and
 * starting a browser window that points at it. bat starts the server once and then opens the
 * window; tat closes the window first and the server after it. The page comes from "/", and its
 * data from "/s", where each request takes a fresh snapshot through layAnh. The browser process is
 * kept in trinhDuyet_ so that it can be ended later; a window opened through the default browser
 * has no such handle and is found by its title.
 */
#include "print/man_hinh_khach.h"

#include <cmath>
#include <stdexcept>

#include <QCoro/QCoroProcess>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>

#include "base/chay_nen.h"
#include "base/nhat_ky_app.h"
#include "i18n/ngon_ngu.h"
#include "base/cho_tien_trinh.h"
#include "db/app_db.h"
#include "platform/trinh_duyet.h"

namespace {

// Wraps an answer that is already complete as the task the server's handler has to return.
QCoro::Task<TraLoiHttp> traLoiXong(TraLoiHttp t) { co_return t; }

std::optional<ManHinhKhach::DsManHinh> manHinhHeThong() {
  // The screen calls need a GUI application; without one the result is none, which viTriPhu treats
  // like having no second screen.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return std::nullopt;
  ManHinhKhach::DsManHinh ds;
  // A screen object stands for one monitor while it is connected: its address is its identifier.
  auto may = [](QScreen* s) { return ManHinhKhach::ManHinhMay{QString::number(quintptr(s)), QPointF(s->availableGeometry().topLeft())}; };
  if (QScreen* p = QGuiApplication::primaryScreen()) ds.chinh = may(p);
  for (QScreen* s : QGuiApplication::screens()) ds.tatCa << may(s);
  return ds;
}

// Runs a program to its end (at most ms); false when it could not be started or did not end.
QCoro::Task<bool> chayDenHet(QString program, QStringList args, int ms) {
  QProcess p;
  p.setStandardOutputFile(QProcess::nullDevice());
  p.setStandardErrorFile(QProcess::nullDevice());
  p.start(program, args);
  auto started = cho_tien_trinh::batDau(&p);
  if (!co_await started) co_return false;
  auto done = qCoro(p).waitForFinished(std::chrono::milliseconds(ms));
  const bool ok = co_await done;
  if (!ok) {
    // Killed and waited for, so that the local QProcess is not destroyed while its program still
    // runs.
    p.kill();
    auto gone = qCoro(p).waitForFinished(std::chrono::milliseconds(1000));
    co_await gone;
  }
  co_return ok;
}

QStringList lenhQt(const std::vector<std::string>& v) {
  QStringList out;
  for (const std::string& s : v) out << QString::fromStdString(s);
  return out;
}

}  // namespace

ManHinhKhach& ManHinhKhach::chung() {
  static ManHinhKhach* m = new ManHinhKhach();
  return *m;
}

ManHinhKhach::ManHinhKhach(QObject* parent) : QObject(parent), hoiManHinh(manHinhHeThong), timUngDung(timTrinhDuyet) {}

ManHinhKhach::~ManHinhKhach() {
  // The browser started for the page does not outlive its owner.
  if (trinhDuyet_ && trinhDuyet_->state() != QProcess::NotRunning) {
    // A destructor cannot await, so this blocks, for one second at most.
    trinhDuyet_->kill();
    trinhDuyet_->waitForFinished(1000);
  }
}

quint16 ManHinhKhach::cong() const { return mayChu_ ? mayChu_->cong() : 0; }

std::optional<QString> ManHinhKhach::timTrinhDuyet() {
  const std::string f = trinh_duyet::timUngDung();
  if (f.empty()) return std::nullopt;
  return QString::fromStdString(f);
}

QCoro::Task<bool> ManHinhKhach::daBat(std::shared_ptr<AppDb> db) {
  if (!db) co_return false;
  try {
    auto job = db->getSetting(QStringLiteral("second_screen"));
    co_return (co_await job) == QStringLiteral("1");
  } catch (...) {
    co_return false;
  }
}

std::optional<QPoint> ManHinhKhach::viTriPhu(const std::optional<DsManHinh>& ds) {
  if (!ds) return std::nullopt;
  // Finds the first screen that is neither the primary one nor at the same origin, as a mirrored
  // screen would be. With the primary at (0,0) and another at (1920,0) the result is (1960,40):
  // the 40 pixels put the window's corner inside that screen.
  const std::optional<QPointF> goc = ds->chinh ? ds->chinh->viTri : std::nullopt;
  for (const ManHinhMay& m : ds->tatCa) {
    if (!m.viTri) continue;
    if (ds->chinh && m.id == ds->chinh->id) continue;
    if (goc && goc->x() == m.viTri->x() && goc->y() == m.viTri->y()) continue;
    return QPoint(int(std::round(m.viTri->x())) + 40, int(std::round(m.viTri->y())) + 40);
  }
  return std::nullopt;
}

QStringList ManHinhKhach::thamSo(const QString& diaChi, const QString& hoSo, std::optional<QPoint> viTri) {
  QStringList a{QStringLiteral("--app=") + diaChi};
  // A profile directory of its own keeps a Chromium browser from handing the page to an instance
  // already running under the user's profile and leaving at once, which moCuaSo would report as a
  // failure.
  if (!hoSo.isEmpty()) a << QStringLiteral("--user-data-dir=") + hoSo;
  a << QStringLiteral("--no-first-run") << QStringLiteral("--no-default-browser-check") << QStringLiteral("--disable-session-crashed-bubble")
    << QStringLiteral("--hide-crash-restore-bubble") << QStringLiteral("--disable-features=Translate");
  // The position comes with full screen, so the window fills the monitor it was placed on; without
  // a second screen it stays an ordinary window that does not cover the seller's.
  if (viTri)
    a << QStringLiteral("--window-position=%1,%2").arg(viTri->x()).arg(viTri->y()) << QStringLiteral("--start-fullscreen");
  else
    a << QStringLiteral("--window-size=1000,700");
  return a;
}

TraLoiHttp ManHinhKhach::traLoi(const YeuCauHttp& yc) const {
  TraLoiHttp r;
  r.headers << qMakePair(QByteArray("Cache-Control"), QByteArray("no-store"));
  // Its own address only: a page of another site whose name is rebound to this machine reads
  // nothing of the order on the display.
  if (!duong_http::hostCuaMinh(yc)) {
    r.status = 403;
    return r;
  }
  if (yc.path == "/") {
    r.headers << qMakePair(QByteArray("Content-Type"), QByteArray("text/html; charset=utf-8"));
    r.body = trang();
  } else if (yc.path == "/s") {
    r.headers << qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8"));
    // Set first so that the page gets valid JSON in every case: it stays when layAnh is unset,
    // gives none or something other than an object, or raises.
    r.body = QByteArrayLiteral("{}");
    try {
      if (layAnh) {
        const std::optional<Json> a = layAnh();
        // Invalid UTF-8 in a text is replaced; the default handling would raise and lose the whole
        // snapshot.
        if (a && a->is_object()) r.body = QByteArray::fromStdString(a->dump(-1, ' ', false, Json::error_handler_t::replace));
      }
    } catch (const std::exception& e) {
      NhatKy::e(QStringLiteral("man_khach"), QStringLiteral("snapshot failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
      NhatKy::e(QStringLiteral("man_khach"), QStringLiteral("snapshot failed"));
    }
  } else {
    r.status = 404;
  }
  return r;
}

QCoro::Task<bool> ManHinhKhach::bat() {
  if (!mayChu_) {
    auto* m = new MayChuHttp([this](YeuCauHttp yc) { return traLoiXong(traLoi(yc)); }, GioiHanHttp{}, this);
    m->baoLoi = [](const QString&) {};
    try {
      // Port 0 lets the system choose a free port, so the address below has to be built from
      // cong() after this call.
      m->nghe(QHostAddress::LocalHost, 0);
    } catch (const std::exception& e) {
      // mayChu_ is still null here, so the next bat starts over with a new server.
      delete m;
      throw std::runtime_error(e.what());
    }
    mayChu_ = m;
  }
  // When the server already runs, a further bat keeps it and its port and only reopens the window.
  auto job = moCuaSo(QStringLiteral("http://127.0.0.1:%1/").arg(mayChu_->cong()));
  co_return co_await job;
}

QCoro::Task<> ManHinhKhach::tat() {
  auto job = dongCuaSo();
  co_await job;
  // The member is emptied before the server is stopped, so cong() gives 0 from here on and a later
  // bat creates a new one.
  if (MayChuHttp* m = std::exchange(mayChu_, nullptr)) {
    m->dung();
    m->deleteLater();
  }
}

QCoro::Task<bool> ManHinhKhach::moCuaSo(QString diaChi) {
  {
    // Any earlier window goes first, so trinhDuyet_ is empty before a new process can take its
    // place.
    auto job = dongCuaSo();
    co_await job;
  }
  std::optional<DsManHinh> ds;
  try {
    if (hoiManHinh) ds = hoiManHinh();
  } catch (...) {
    app::ghiLoiBoQua(QStringLiteral("man_khach"), QStringLiteral("list the screens (the window opens on the first)"));
  }
  const std::optional<QPoint> viTri = viTriPhu(ds);
  const std::optional<QString> app = timUngDung ? timUngDung() : std::nullopt;
  if (!app) {
    // The default browser shows the page in an ordinary window; it is closed by its title.
    const trinh_duyet::Lenh l = trinh_duyet::lenhMo(diaChi.toStdString());
    if (!QProcess::startDetached(QString::fromStdString(l.chuongTrinh), lenhQt(l.thamSo)))
      throw std::runtime_error(ngon_ngu::dien(QStringLiteral("could not start {0}"), {QString::fromStdString(l.chuongTrinh)}).toStdString());
    // False means opened, but not placed on a second screen; a window that could not be opened
    // raises instead.
    co_return false;
  }
  auto* p = new QProcess(this);
  p->setProgram(*app);
  p->setArguments(thamSo(diaChi, QString::fromStdString(trinh_duyet::thuMucHoSo()), viTri));
  p->setStandardOutputFile(QProcess::nullDevice());
  p->setStandardErrorFile(QProcess::nullDevice());
  p->start();
  auto started = cho_tien_trinh::batDau(p);
  if (!co_await started) {
    const QString loi = p->errorString();
    delete p;
    throw std::runtime_error(loi.toStdString());
  }
  // A browser that ends at once (it cannot show a window, or handed the page on and left) has
  // not opened the display: that is told, not "turned on".
  auto ended = qCoro(p).waitForFinished(std::chrono::milliseconds(choSongMs));
  if (co_await ended) {
    const QString loi = ngon_ngu::dien(QStringLiteral("the browser closed at once (exit code {0})"), {p->exitCode()});
    p->deleteLater();
    throw std::runtime_error(loi.toStdString());
  }
  // Kept only once it has outlived the wait, so dongCuaSo never meets a process whose start
  // failed.
  trinhDuyet_ = p;
  co_return viTri.has_value();
}

QCoro::Task<> ManHinhKhach::dongCuaSo() {
  // The process this object started, never an id that another process may have taken since.
  if (QPointer<QProcess> p = std::exchange(trinhDuyet_, nullptr)) {
    if (p->state() != QProcess::NotRunning) {
      // A polite request first, with three seconds to close; only a browser still running then is
      // killed.
      p->terminate();
      auto done = qCoro(p.data()).waitForFinished(std::chrono::milliseconds(3000));
      const bool ended = co_await done;
      if (p && !ended) {
        p->kill();
        auto gone = qCoro(p.data()).waitForFinished(std::chrono::milliseconds(1000));
        co_await gone;
      }
    }
    if (p) p->deleteLater();
  }
  // Runs even when no process was held, since this is what closes a window opened through the
  // default browser. Each command gets up to five seconds, and its result is ignored so that the
  // remaining ones still run.
  for (const trinh_duyet::Lenh& l : trinh_duyet::lenhDongTheoTieuDe(kTieuDe)) {
    auto job = chayDenHet(QString::fromStdString(l.chuongTrinh), lenhQt(l.thamSo), 5000);
    co_await job;
  }
}
