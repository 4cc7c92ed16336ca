/*
 * Gathers keystrokes into a burst and judges at Enter, by length and timing, whether it is a code.
 */
#include "order/bo_quet_ma.h"

void BoQuetMa::kyTu(QChar c, qint64 ms) {
  if (!boDem_.isEmpty() && ms - lucPhimCuoi_ > kKhoangPhim) boDem_.clear();
  boDem_.append(c);
  lucPhimCuoi_ = ms;
}

std::optional<QString> BoQuetMa::enter(qint64 ms) {
  std::optional<QString> ma;
  if (boDem_.size() >= kDoDaiToiThieu && ms - lucPhimCuoi_ <= 2 * kKhoangPhim) ma = boDem_;
  boDem_.clear();
  return ma;
}
