#include "platform/am_bao.h"

#include "platform/am_thanh.h"

void AmBao::keu() {
  const qint64 now = dong_ho::bayGio(dongHo);
  if (lanCuoi_ != 0 && now - lanCuoi_ < kGianCachMs) return;
  lanCuoi_ = now;
  bool played = false;
  try {
    played = phat ? phat() : am_thanh::phatChuong();
  } catch (...) {
    played = false;
  }
  if (played) return;
  try {
    if (heThong) heThong();
  } catch (...) {
    // No sound at all: the alert is shown on screen regardless.
  }
}
