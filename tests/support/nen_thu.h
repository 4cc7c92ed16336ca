#pragma once
// A task a test starts without awaiting it and looks at later (a dialog flow the test taps
// through). Its end and its result live on the heap, shared with the running task: a check that
// fails returns from the test function at once, and the task, resumed when the tear-down closes
// its dialogs, then writes into what it shares, never into the stack of a function that returned.
#include <memory>
#include <optional>
#include <type_traits>

#include <QCoro/QCoroTask>

#include "base/chay_nen.h"

template <class T = void>
class NenThu {
  using KetQua = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;
  struct TrangThai {
    bool xong = false;
    KetQua ketQua{};
  };

 public:
  explicit NenThu(QCoro::Task<T> task) : s_(std::make_shared<TrangThai>()) { app::chayNen(chay(std::move(task), s_)); }

  // The task ended (an error it threw ends it too, logged by app::chayNen, with xong() false).
  bool xong() const { return s_->xong; }
  // Its result once it ended (T not void).
  const KetQua& ketQua() const { return s_->ketQua; }

 private:
  static QCoro::Task<> chay(QCoro::Task<T> task, std::shared_ptr<TrangThai> s) {
    if constexpr (std::is_void_v<T>) {
      co_await task;
    } else {
      s->ketQua = co_await task;
    }
    s->xong = true;
  }

  std::shared_ptr<TrangThai> s_;
};
