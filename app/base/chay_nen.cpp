// The two error hooks of start-up: framework messages and errors that reach no caller.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <mutex>
#include <set>

#include <QCoro/QCoroTask>
#include <QScopeGuard>
#include <QString>
#include <QtGlobal>

#include "base/chay_nen.h"
#include "base/nhat_ky_app.h"

namespace {

QtMessageHandler gPrevious = nullptr;
std::terminate_handler gPreviousTerminate = nullptr;
std::atomic<bool> gInstalled{false};
thread_local bool tInside = false;

void onMessage(QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
  if ((type == QtCriticalMsg || type == QtFatalMsg) && !tInside) {
    tInside = true;  // a message raised while logging goes only to the previous handler
    QString where;
    if (ctx.file) where = QStringLiteral("at %1:%2").arg(QString::fromUtf8(ctx.file)).arg(ctx.line);
    if (ctx.function) where += (where.isEmpty() ? QString() : QStringLiteral(" ")) + QString::fromUtf8(ctx.function);
    NhatKy::e(QStringLiteral("loi"), msg, where);
    tInside = false;
  }
  if (gPrevious) {
    gPrevious(type, ctx, msg);
  } else {
    const QByteArray line = qFormatLogMessage(type, ctx, msg).toLocal8Bit();
    std::fprintf(stderr, "%s\n", line.constData());
  }
}

QString errorText(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
  return QStringLiteral("unknown error");
}

// The tasks of chayNen not yet ended, by their start's number.
std::mutex gNenMutex;
std::set<quint64> gDangChay;
quint64 gThuTuNen = 0;

QCoro::Task<> runDetached(QCoro::Task<> task) {
  quint64 so;
  {
    const std::lock_guard<std::mutex> lock(gNenMutex);
    so = gThuTuNen++;
    gDangChay.insert(so);
  }
  const auto xong = qScopeGuard([so] {
    const std::lock_guard<std::mutex> lock(gNenMutex);
    gDangChay.erase(so);
  });
  try {
    co_await task;
  } catch (const app::DaHuy&) {
    // A rebuild discarded what the task waited for: it ends without acting.
  } catch (...) {
    app::loiChuaBat(std::current_exception());
  }
}

}  // namespace

namespace app {

void caiMocLoi() {
  if (gInstalled.exchange(true)) return;
  gPrevious = qInstallMessageHandler(onMessage);
  // An exception that escapes an event handler ends the process: it is logged first.
  gPreviousTerminate = std::set_terminate([] {
    if (auto error = std::current_exception()) loiChuaBat(error);
    if (gPreviousTerminate) gPreviousTerminate();
    std::abort();
  });
}

void loiChuaBat(std::exception_ptr error) {
  // C++ exceptions carry no stack; the message says what failed.
  NhatKy::e(QStringLiteral("loi"), QStringLiteral("uncaught: ") + errorText(error));
}

void chayNen(QCoro::Task<> task) { runDetached(std::move(task)); }

int soViecNen() {
  const std::lock_guard<std::mutex> lock(gNenMutex);
  return int(gDangChay.size());
}

quint64 thuTuNen() {
  const std::lock_guard<std::mutex> lock(gNenMutex);
  return gThuTuNen;
}

int soViecNenTu(quint64 tu) {
  const std::lock_guard<std::mutex> lock(gNenMutex);
  return int(std::distance(gDangChay.lower_bound(tu), gDangChay.end()));
}

void ghiLoiBoQua(const QString& tag, const QString& viec) {
  const std::exception_ptr error = std::current_exception();
  if (!error || laDaHuy(error)) return;
  NhatKy::w(tag, viec + QStringLiteral(": ") + errorText(error));
}

bool laDaHuy(std::exception_ptr error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const DaHuy&) {
    return true;
  } catch (...) {
    // Any other error is not DaHuy.
  }
  return false;
}

}  // namespace app
