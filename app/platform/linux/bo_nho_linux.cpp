// The glibc allocator: mallopt and malloc_trim.
#include <malloc.h>

#include <mutex>

#include "platform/bo_nho.h"

namespace bo_nho {

void gioiHanVung() {
  mallopt(M_ARENA_MAX, 2);
  // Setting it also ends the threshold's rise after each freed mapped block.
  mallopt(M_MMAP_THRESHOLD, int(kNguongMap));
}

void traLai() {
  // One hand-back at a time: two at once gain nothing, and where nothing used glibc's allocator
  // before (a sanitizer build), the first call sets it up, which glibc does not guard.
  static std::mutex m;
  const std::lock_guard<std::mutex> g(m);
  malloc_trim(0);
}

}  // namespace bo_nho
