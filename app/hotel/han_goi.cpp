#include "hotel/han_goi.h"

#include <exception>
#include <memory>
#include <optional>

#include <QTimer>

#include "api/loi_api.h"
#include "base/chay_nen.h"
#include "base/cho_hen_gio.h"

namespace han_goi {

namespace {

// Shared by the waiter and the runner of the call: the one timer fires at the limit, or at
// once when the call ended first.
struct Cho {
  QTimer timer;
  std::optional<Json> ketQua;
  std::exception_ptr loi;
  bool xong = false;
  bool het = false;
};

QCoro::Task<> chay(QCoro::Task<Json> call, std::shared_ptr<Cho> cho) {
  try {
    cho->ketQua = co_await call;
  } catch (...) {
    cho->loi = std::current_exception();
  }
  cho->xong = true;
  if (!cho->het) cho->timer.start(0);
}

}  // namespace

QCoro::Task<Json> trongHan(QCoro::Task<Json> call, int ms) {
  if (ms <= 0) co_return co_await call;
  auto cho = std::make_shared<Cho>();
  cho->timer.setSingleShot(true);
  cho->timer.start(ms);
  app::chayNen(chay(std::move(call), cho));
  if (!cho->xong) {
    ChoHenGio hetGio(&cho->timer);
    co_await hetGio;
  }
  if (!cho->xong) {
    cho->het = true;
    throw TimeoutException("the server did not answer in time");
  }
  cho->timer.stop();
  if (cho->loi) std::rethrow_exception(cho->loi);
  co_return std::move(*cho->ketQua);
}

}  // namespace han_goi
