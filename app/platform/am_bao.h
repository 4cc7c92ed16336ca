#pragma once
// The short alert sound for what needs the staff's attention (a kitchen ticket that did not
// print, a new web order, a product running out). Fire-and-forget: keu() returns at once and
// reports nothing. Calls within 2.5 s of the last sound are dropped, not queued.
#include <functional>

#include "base/dong_ho.h"

class AmBao {
 public:
  AmBao() = delete;

  static constexpr qint64 kGianCachMs = 2500;

  // Plays the chime, or the system alert when the chime cannot be played.
  static void keu();

  // The clock of the gap (none: the system clock).
  static inline Clock dongHo;
  // The chime (none: am_thanh::phatChuong); false when it was not played.
  static inline std::function<bool()> phat;
  // The system alert of the UI toolkit; the app shell sets it. Unset: nothing.
  static inline std::function<void()> heThong;
  // Forgets the last sound, so that the next call sounds.
  static void quen() { lanCuoi_ = 0; }

 private:
  static inline qint64 lanCuoi_ = 0;
};
