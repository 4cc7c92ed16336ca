#pragma once
// Tasks run without an awaiter, and the one sink of errors that reach no caller.
#include <exception>
#include <stdexcept>

#include <QCoro/QCoroTask>
#include <QString>

namespace app {

// The awaited dialog or page was discarded by a rebuild of the application: the awaiting code
// ends without acting. chayNen drops it quietly; a catch-all that would go on must rethrow it.
class DaHuy : public std::runtime_error {
 public:
  DaHuy() : std::runtime_error("discarded by a rebuild of the application") {}
};
// Whether an error is DaHuy.
bool laDaHuy(std::exception_ptr error);

// The framework-message hook of start-up: critical and fatal messages go to the log as E lines
// with tag "loi", then on to the handler installed before. An exception that would end the
// process is logged first.
void caiMocLoi();
// Errors that reach no caller: written as "uncaught: " + the error, and handled.
void loiChuaBat(std::exception_ptr error);
// Runs a task without an awaiter; an error it throws goes to loiChuaBat (DaHuy ends it quietly).
void chayNen(QCoro::Task<> task);
// Tasks of chayNen not yet ended (a test waits on it before it checks that a task started by an
// event did nothing).
int soViecNen();
// The number the next task of chayNen starts with; the tasks started from number tu on and not
// yet ended (a test marks a point, acts, and waits for what its act started to end).
quint64 thuTuNen();
int soViecNenTu(quint64 tu);
// For a catch-all that goes on after an error by design: the error being handled as a W line
// "viec: " + the error, with tag; DaHuy writes nothing. Call it inside the handler.
void ghiLoiBoQua(const QString& tag, const QString& viec);

}  // namespace app
