#pragma once
// Start-up, the app shell's globals and the operations that replace them.
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

#include "platform/host_abi.h"

class AnhMon;
class AppDb;
class CauHinhQuan;
class Notifier;
class QDateTime;
class QNetworkAccessManager;
class PosApi;
class QObject;
class Session;
class SyncService;
class QTcpServer;
class QWidget;
class ChanSai;
class ScreenQuery;
class TuCapNhat;
class WindowManager;

namespace app {

inline constexpr quint16 kGuardPort = 45379;

// The host's services, set by the entry routine.
void setHost(const VpHostServices* services);
WindowManager& windows();
ScreenQuery& screens();

// The back-end endpoints over the one HTTP client; set by start-up.
PosApi* api();
// The store's local database; replaced at a store switch, so read it each time.
AppDb* db();
// Installs the database global. The previous object is kept alive (closed by whoever replaced
// it), so a task still holding it fails cleanly instead of touching freed memory.
void setDb(std::unique_ptr<AppDb> next);

// Raised to rebuild the whole application from nothing.
Notifier& rootRebuild();

// The product image cache; set by start-up (null before).
AnhMon* anhMon();
// The outbox upload and catalog download of the current store; replaced at a store switch.
SyncService* sync();

// The signed-in session; set by start-up (null before).
Session* session();
void datSession(Session* session);

// Stem of invoice numbers and order codes: PREFIX.yyMMdd.store.terminal. (0 for a missing id).
QString maSoHoaDon(const QString& prefix, const QDateTime& time);

// The two error hooks of start-up: framework errors (critical and fatal messages) go to the
// log as E lines with tag "loi", then on to the handler installed before.
void caiMocLoi();
// Errors that reach no caller: written as "uncaught: " + the error, and handled.
void loiChuaBat(std::exception_ptr error);
// Runs a task without an awaiter; an error it throws goes to loiChuaBat.
void chayNen(QCoro::Task<> task);
// The log's context: "q=<store> m=<terminal> nv=<login or staff name>", "-" for what is missing.
QString boiCanhNhatKy(const Session* session);
// The updater, set by start-up (null before).
TuCapNhat* capNhat();
// The store configuration sync over api() and db(); replaced at a store switch (null before
// start-up created it).
CauHinhQuan* cauHinh();

enum class GuardResult { Guarded, OtherCopyRuns, NoGuard };

// Single-instance guard on 127.0.0.1:port. While guarded, every connection runs onWake
// and is then closed unread. A copy that answers closes the connection at once; a port
// held by a program that never answers (no close within the time-out) counts as no guard.
QCoro::Task<GuardResult> giuChoMotBan(quint16 port, std::function<void()> onWake, int timeoutMs = 2000);
// The guard's listener, when this copy holds the port.
QTcpServer* guardServer();
void closeGuard();

// Moves and sizes the window over the whole primary display; errors end it quietly.
QCoro::Task<> coverFullScreen();
// Window set-up of start-up: frameless, shown, focused, covering; re-covers on maximise/restore.
QCoro::Task<> caiDatCuaSo();

// The boot line's text.
QString dongKhoiDong(const QString& server);

// The start-up steps in order; the root element runs at the end.
QCoro::Task<> main();

// Store switch: the store's database (new object first, the old one closed afterwards) and the
// services over it.
QCoro::Task<> moCsdlChoQuan(int businessId, int franchiseId);

// Asks which store this terminal is in, assigns it at the back end and stores it in the
// session; the store's name, or none (no stores, "Later", any failure).
QCoro::Task<std::optional<QString>> pickFranchiseForDevice(QWidget* context, PosApi* api, Session* session);
QCoro::Task<std::optional<QString>> pickFranchiseForDevice(QWidget* context);

// Wrong-password slow-down shared by the offline sign-in and the lock screen of this process.
ChanSai& chanSai();

// Orderly quit: every step's error is ignored; ends the process with code 0.
QCoro::Task<> dongApp();

}  // namespace app
