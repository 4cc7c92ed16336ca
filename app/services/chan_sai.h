#pragma once
// Slows down repeated wrong passwords: after kMienPhi failures in a row each further failure
// makes the next try wait, doubling from kChoDauMs up to kChoToiDaMs. A success resets it.
#include <QtGlobal>

#include "base/dong_ho.h"

class ChanSai {
 public:
  static constexpr int kMienPhi = 5;
  static constexpr qint64 kChoDauMs = 30'000;
  static constexpr qint64 kChoToiDaMs = 15LL * 60 * 1000;

  explicit ChanSai(Clock clock = {});

  // Milliseconds left before the next try is allowed (0: allowed now).
  qint64 conCho() const;
  // Whole seconds left, rounded up (for the message).
  int giayConCho() const;
  void sai();
  void dung();
  int soLanSai() const { return soLanSai_; }
  // The wait that follows the n-th failure in a row.
  static qint64 choSau(int failures);

 private:
  Clock clock_;
  int soLanSai_ = 0;
  qint64 moLuc_ = 0;
};
