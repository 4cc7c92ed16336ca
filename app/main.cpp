#include "main.h"

#include <QApplication>
#include <QCoro/QCoroAbstractSocket>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QNetworkAccessManager>
#include <QCoro/QCoroTimer>
#include <QOperatingSystemVersion>
#include <QPointer>
#include <QSysInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <vector>
#include <QtConcurrent/QtConcurrentRun>

#include "api/api_client.h"
#include "api/pos_api.h"
#include "hotel/bang_phong.h"
#include "hotel/folio.h"
#include "build_settings.h"
#include "api/config.h"
#include "i18n/ngon_ngu.h"
#include "base/app_folders.h"
#include "db/app_db.h"
#include "db/csdl_hong.h"
#include "payment/so_den.h"
#include "base/notifier.h"
#include "platform/am_bao.h"
#include "platform/bo_nho.h"
#include "platform/tep_mo.h"
#include "platform/window_manager.h"
#include "sync/sync_service.h"
#include "pos_app.h"
#include "print/mau_hoa_don.h"
#include "print/printer_config.h"
#include "sync/cau_hinh_quan.h"
#include "screens/sign_in/chon_cua_hang.h"
#include "screens/sign_in/man_hinh_dau.h"
#include "print/man_hinh_khach.h"
#include "base/nhat_ky_app.h"
#include "screens/kit/theme.h"
#include "base/pref_store.h"
#include "sync/anh_mon.h"
#include "services/dang_nhap.h"
#include "services/session.h"
#include "services/toan_cuc.h"
#include "base/chay_nen.h"
#include "base/ma_thiet_bi.h"
#include "services/siet_quyen_thu_muc.h"
#include "services/tai_nguyen.h"
#include "services/tu_cap_nhat.h"

namespace app {

namespace {
const VpHostServices* gHost = nullptr;
QPointer<QTcpServer> gGuard;
PosApp* gRoot = nullptr;
}  // namespace

void setHost(const VpHostServices* services) { gHost = services; }


WindowManager& windows() {
  static WindowManager wm;
  static const VpWindowManager* bound = nullptr;
  const VpWindowManager* ops = gHost ? gHost->windows : nullptr;
  if (ops != bound) {
    wm = WindowManager(ops);
    bound = ops;
  }
  return wm;
}

ScreenQuery& screens() {
  static ScreenQuery sq;
  sq = ScreenQuery(gHost ? gHost->screens : nullptr);
  return sq;
}

QTcpServer* guardServer() { return gGuard.data(); }

void closeGuard() {
  if (gGuard) {
    gGuard->close();
    delete gGuard.data();
  }
}

QCoro::Task<GuardResult> giuChoMotBan(quint16 port, std::function<void()> onWake, int timeoutMs) {
  auto* server = new QTcpServer();
  if (server->listen(QHostAddress::LocalHost, port)) {
    QObject::connect(server, &QTcpServer::newConnection, server, [server, onWake] {
      while (QTcpSocket* s = server->nextPendingConnection()) {
        if (onWake) {
          try {
            onWake();
          } catch (...) {
            app::ghiLoiBoQua(QStringLiteral("boot"), QStringLiteral("wake the running window"));
          }
        }
        s->close();
        s->deleteLater();
      }
    });
    closeGuard();
    gGuard = server;
    co_return GuardResult::Guarded;
  }
  delete server;

  // The port is taken: see whether a running copy answers.
  QTcpSocket socket;
  QElapsedTimer clock;
  clock.start();
  socket.connectToHost(QHostAddress::LocalHost, port);
  const bool connected = co_await qCoro(socket).waitForConnected(timeoutMs);
  if (!connected) co_return GuardResult::NoGuard;
  // A running copy closes the connection as soon as it has woken its window.
  const int left = std::max(1, timeoutMs - int(clock.elapsed()));
  if (socket.state() == QAbstractSocket::ConnectedState) co_await qCoro(socket).waitForDisconnected(left);
  const bool closedByPeer = socket.state() == QAbstractSocket::UnconnectedState;
  socket.abort();
  co_return closedByPeer ? GuardResult::OtherCopyRuns : GuardResult::NoGuard;
}

QCoro::Task<> coverFullScreen() {
  try {
    WindowManager& wm = windows();
    if (wm.isMaximized()) wm.unmaximize();
    const auto display = screens().primary();
    if (!display) co_return;
    wm.setResizable(true);
    wm.setBounds(QRect(0, 0, display->bounds.width(), display->bounds.height()));
    wm.setResizable(false);
  } catch (...) {
    app::ghiLoiBoQua(QStringLiteral("boot"), QStringLiteral("cover the screen"));
  }
}

QCoro::Task<> caiDatCuaSo() {
  WindowManager& wm = windows();
  wm.waitUntilReadyToShow(true, [] {
    WindowManager& w = windows();
    w.setTitleBarHidden(true);
    w.setFrameless();
    w.show();
    w.focus();
    coverFullScreen();
  });
  wm.setListener([](VpWindowEvent e) {
    if (e == VP_WINDOW_MAXIMIZED || e == VP_WINDOW_RESTORED) coverFullScreen();
  });
  co_return;
}

QString dongKhoiDong(const QString& server) {
  return QStringLiteral("=== Vantiro POS %1 pid=%2 server=%3 os=%4 ===")
      .arg(QString::fromUtf8(build_settings::kAppVersion))
      .arg(QCoreApplication::applicationPid())
      .arg(server, QSysInfo::prettyProductName() + " " + QSysInfo::kernelVersion());
}

namespace {

// The session's token for the back-end client.
std::optional<QString> tokenPhien() { return app::session() ? app::session()->token() : std::nullopt; }

}  // namespace

void hetPhien() {
  // Only while a user is still signed in: a burst of 401 answers locks once.
  Session* s = app::session();
  if (!s || !s->daDangNhap()) return;
  s->khoaMay(Session::HetPhien::tuChoi);  // the sign-in screen says so
  NhatKy::i(QStringLiteral("auth"), QStringLiteral("token refused: back to the sign-in screen"));
  PosApp::ketThucPhien();
}

namespace {

void wakeWindow() {
  WindowManager& wm = windows();
  wm.restore();
  coverFullScreen();
  wm.show();
  wm.focus();
}

QCoro::Task<> lamMoiMayIn(PosApi& api, std::shared_ptr<AppDb> db) {
  auto job = PrinterConfig::pullFromServer(api, std::move(db));
  co_await job;
}

// The outbox upload and catalog download; a download ends with the kitchen-printer refresh.
std::shared_ptr<SyncService> taoSync(PosApi& api, std::shared_ptr<AppDb> db, Session& session, AnhMon* anh) {
  auto s = std::make_shared<SyncService>(api, db, session, anh);
  s->lamMoiMayIn = [&api, db] { return lamMoiMayIn(api, db); };
  return s;
}

}  // namespace

QCoro::Task<> main() {
  // The UI toolkit is up: the host created the application object. The allocator's pools are
  //    capped before the workers start (platform/bo_nho.h), and the limit of open handles raised
  //    as far as the system allows (the store server's connections are counted within it,
  //    platform/tep_mo.h). The interface font comes from the assets beside the library.
  bo_nho::gioiHanVung();
  tep_mo::nangGioiHan();
  if (tai_nguyen::napFont() == 0) qWarning("font: no BeVietnamPro files in %s", qPrintable(tai_nguyen::thuMuc()));
  //    The alert sound falls back to the toolkit's system alert.
  AmBao::heThong = [] { QApplication::beep(); };
  // Single-instance guard. VP_GUARD_PORT gives a copy with its own data folder its own guard
  //    (several terminals on one machine); the default is unchanged.
  quint16 guardPort = kGuardPort;
  bool portOk = false;
  if (const int port = qEnvironmentVariableIntValue("VP_GUARD_PORT", &portOk); portOk && port > 0 && port < 65536)
    guardPort = quint16(port);
  auto guardJob = giuChoMotBan(guardPort, wakeWindow);
  const GuardResult guard = co_await guardJob;
  if (guard == GuardResult::OtherCopyRuns) {
    QCoreApplication::exit(0);
    co_return;
  }
  // The application log.
  co_await NhatKy::moi();
  // The two error hooks.
  caiMocLoi();
  try {
    // Window set-up.
    co_await caiDatCuaSo();
    // Server address; the run script points a development build at its local back end.
    co_await Config::nap();
    if (const QString dev = qEnvironmentVariable("VP_DEV_SERVER").trimmed(); !dev.isEmpty()) {
      bool daLuu = true;
      try {
        co_await Config::dat(dev, QString());
      } catch (...) {
        daLuu = false;
        app::ghiLoiBoQua(QStringLiteral("config"), QStringLiteral("store the development server address (it holds until the program quits)"));
      }
      if (!daLuu) Config::datTam(dev, QString());
    }
    // Move an old data folder into the data folder (file work, off the UI loop).
    {
      auto moved = QtConcurrent::run(app_db::doiNhaNeuCan);
      co_await moved;
    }
    // Owner-only rights on the data folder; runs on, errors ignored.
    SietQuyenThuMuc::ap(app_folders::support());
    // A store file found damaged is made anew with what it still holds; its bill backup journal
    // then queues again every sale the new outbox lacks (the back end takes each once), with its
    // invoice counter and its paid table, and gives the shift the summaries it lost.
    csdl_hong::sauKhiDungLai = so_den::dungLaiTuSoDen;
    // The default database, opened at its first statement.
    setDb(app_db::open());
    // The session, loaded from the preferences store.
    static Session* shared = new Session(PrefStore::chung());
    datSession(shared);
    co_await shared->load();
    // The store file of the stored store, then the default file: SQLite's integrity check in
    // the background, so that a damaged file is found before the sign-in opens it (the opening
    // waits a moment for it, never longer).
    try {
      if (shared->businessId() && shared->franchiseId())
        csdl_hong::batDauKiem(app_db::tepCsdl(int(*shared->businessId()), int(*shared->franchiseId())));
      csdl_hong::batDauKiem(app_db::tepCsdl(std::nullopt, std::nullopt));
    } catch (...) {
      app::ghiLoiBoQua(QStringLiteral("db"), QStringLiteral("check the store files"));
    }
    // The log's context.
    NhatKy::boiCanh = [] { return boiCanhNhatKy(app::session()); };
    // Boot line, with the address in force before the chain code applies.
    NhatKy::i(QStringLiteral("boot"), dongKhoiDong(Config::baseUrl()));
    // Server address from the session's chain code.
    Config::theoMaChuoi(shared->maChuoi().value_or(QString()));
    // The user-interface language.
    co_await NgonNgu::tai(PrefStore::chung());
    // The back-end client and its endpoints.
    auto* client = new ApiClient(hetPhien, tokenPhien);
    datApi(new PosApi(*client));
    // The device key goes with every sign-in; read now, so the store LAN says it from the start.
    api()->maThietBi = [] { return ma_thiet_bi::lay(PrefStore::chung()); };
    app::chayNen([]() -> QCoro::Task<> { co_await ma_thiet_bi::lay(PrefStore::chung()); }());
    // The product image cache, over the client's connection.
    datAnhMon(new AnhMon(*client));
    // The updater, its feed through the HTTP client; quits through dongApp.
    {
      datCapNhat(new TuCapNhat(client, TuCapNhat::thuMucMacDinh(), [] { dongApp(); }));
    }
    // The outbox upload and catalog download over the globals.
    datSync(taoSync(*api(), db(), *shared, anhMon()));
    // Store configuration sync over the endpoints and the default database.
    setCauHinh(std::make_shared<CauHinhQuan>(*api(), db(), mau_hoa_don::kiemCauHinh));
    // The root element: the sign-in screen, or the signed-in page.
    PosApp::setScreenFactory(manHinhDau);
    gRoot = PosApp::chay(static_cast<QWidget*>(windows().contentView()));
  } catch (...) {
    // A failed step ends start-up here; the root element does not run.
    loiChuaBat(std::current_exception());
  }
}

QCoro::Task<> moCsdlChoQuan(int businessId, int franchiseId) {
  // The hotel caches (last boards, check-in options, bills) belong to the store and the user
  // signed in before.
  nho_ks::xoaHet();
  NhoFolio::xoa();
  FolioPhong::quenMaGhi();
  // The new database first; the old one stays aside until the new users exist.
  std::shared_ptr<AppDb> old = db();
  setDb(app_db::open(businessId, franchiseId));
  // main.sync = a new SyncService over the new database (outbox upload).
  if (api() && session()) datSync(taoSync(*api(), db(), *session(), anhMon()));
  // main.cauHinh = a new CauHinhQuan over the new database (store configuration sync).
  if (PosApi* a = api()) setCauHinh(std::make_shared<CauHinhQuan>(*a, db(), mau_hoa_don::kiemCauHinh));
  // Open the store's picture folder of main.anhMon and wait for it (image cache).
  if (AnhMon* anh = anhMon()) {
    auto opening = anh->mo(businessId, franchiseId);
    co_await opening;
  }
  // Close the old database; an error while closing is ignored.
  if (old) {
    try {
      auto closing = old->close();
      co_await closing;
    } catch (...) {
      // Ignored: the new database is in place and the old one is dropped either way.
    }
  }
}

QCoro::Task<> dongApp() {
  // Several callers may ask to quit (the updater and the screen that started it): once is enough.
  static bool closing = false;
  if (closing) co_return;
  closing = true;
  // Upload the outbox when the sync service was ever set, waiting at most 3 s.
  if (const std::shared_ptr<SyncService> s = sync()) {
    try {
      auto upload = s->dayToiDa(3000);
      co_await upload;
    } catch (...) {
      // Quitting goes on: what was not sent stays in the outbox for the next start.
    }
  }
  // The customer display's window and server.
  try {
    auto off = ManHinhKhach::chung().tat();
    co_await off;
  } catch (...) {
    app::ghiLoiBoQua(QStringLiteral("boot"), QStringLiteral("close the customer display"));
  }
  // Close the database when one was ever set.
  if (const std::shared_ptr<AppDb> d = db()) {
    try {
      auto closing = d->close();
      co_await closing;
    } catch (...) {
      // Quitting goes on: SQLite keeps every committed transaction.
    }
  }
  try {
    windows().destroy();
  } catch (...) {
    // Quitting goes on: the window ends with the process.
  }
  QCoreApplication::exit(0);
  co_return;
}

}  // namespace app

namespace app {

QCoro::Task<std::optional<QString>> pickFranchiseForDevice(QWidget* context) {
  return pickFranchiseForDevice(context, api(), session());
}

QCoro::Task<std::optional<QString>> pickFranchiseForDevice(QWidget* context, PosApi* api, Session* session) {
  if (!api || !session) co_return std::nullopt;
  auto job = dang_nhap::cuaHangChoThietBi(*api, *session, chon_cua_hang::choThietBi(context));
  co_return co_await job;
}

}  // namespace app
