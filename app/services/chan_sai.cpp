/*
 * Turns the number of wrong tries in a row into a moment on the clock before which the next try
 * has to wait.
 */
#include "services/chan_sai.h"

#include <QDateTime>

ChanSai::ChanSai(Clock clock) : clock_(std::move(clock)) {}


qint64 ChanSai::choSau(int failures) {
  if (failures < kMienPhi) return 0;
  qint64 ms = kChoDauMs;
  // Failure 5 gives 30 s and failure 6 gives 60 s; failure 10 reaches 960 s and is cut to 900 s.
  for (int i = kMienPhi; i < failures && ms < kChoToiDaMs; ++i) ms *= 2;
  return std::min(ms, kChoToiDaMs);
}

qint64 ChanSai::conCho() const {
  const qint64 left = moLuc_ - dong_ho::bayGio(clock_);
  // A clock set back must not stretch the wait beyond its longest form.
  return std::clamp<qint64>(left, 0, kChoToiDaMs);
}

int ChanSai::giayConCho() const { return int((conCho() + 999) / 1000); }

void ChanSai::sai() {
  ++soLanSai_;
  moLuc_ = dong_ho::bayGio(clock_) + choSau(soLanSai_);
}

void ChanSai::dung() {
  soLanSai_ = 0;
  moLuc_ = 0;
}
