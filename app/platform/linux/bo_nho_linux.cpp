// The glibc allocator: mallopt and malloc_trim.
#include <malloc.h>

#include "platform/bo_nho.h"

namespace bo_nho {

void gioiHanVung() {
  mallopt(M_ARENA_MAX, 2);
  // Setting it also ends the threshold's rise after each freed mapped block.
  mallopt(M_MMAP_THRESHOLD, int(kNguongMap));
}

void traLai() { malloc_trim(0); }

}  // namespace bo_nho
