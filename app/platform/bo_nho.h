#pragma once
// The memory allocator of the process. Linux (glibc): by default up to eight pools per core,
// each keeping the high-water mark of the threads that once used it, so memory freed by the
// catalog download and load on worker threads stays resident; the pools are capped at two, and
// free pages are handed back after a large load. glibc also raises its threshold for mapping a
// block on its own each time such a block is freed (up to 32 MB), after which the large
// temporaries of every pull (parsed replies, texts of megabytes) are cut out of the heap and
// fragment it: the threshold is fixed. Windows: one process heap with no such pools; the
// hand-back compacts it. Standard library and the system only.
#include <cstddef>

namespace bo_nho {

// Blocks of this size and larger get a mapping of their own, given back when freed (glibc).
inline constexpr std::size_t kNguongMap = 256 * 1024;

// Caps the allocator's pools and fixes the mapping threshold; called once at start-up, before
// the worker threads start.
void gioiHanVung();
// Gives the allocator's free pages back to the system (it walks the heap: run it on a worker).
void traLai();

}  // namespace bo_nho
