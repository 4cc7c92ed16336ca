#pragma once
// Start-up, the app shell (window, single-instance guard, store switch, quit) and the UI side of
// the globals; the core's services are in services/toan_cuc.h.
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

#include "platform/host_abi.h"

class PosApi;
class QTcpServer;
class QWidget;
class ScreenQuery;
class Session;
class WindowManager;

namespace app {

inline constexpr quint16 kGuardPort = 45379;

// The host's services, set by the entry routine.
void setHost(const VpHostServices* services);
WindowManager& windows();
ScreenQuery& screens();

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
// session; the store's name, or none (no stores, "Later", the screen gone, any failure). The
// steps are dang_nhap::cuaHangChoThietBi's, the dialog chon_cua_hang's.
QCoro::Task<std::optional<QString>> pickFranchiseForDevice(QWidget* context, PosApi* api, Session* session);
QCoro::Task<std::optional<QString>> pickFranchiseForDevice(QWidget* context);

// The client's on-401 function: the back end refused the token. While a user is signed in, the
// session is locked with that reason (the sign-in screen says so) and the application is rebuilt
// at once, so the session's dialogs and pages close with it; a burst of 401 answers locks once.
void hetPhien();

// Orderly quit: every step's error is ignored; ends the process with code 0.
QCoro::Task<> dongApp();

}  // namespace app
