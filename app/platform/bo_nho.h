#pragma once
// The memory allocator of the process. Linux (glibc): by default up to eight pools per core,
// each keeping the high-water mark of the threads that once used it, so memory freed by the
// catalog download and load on worker threads stays resident; the pools are capped at two, and
// free pages are handed back after a large load. Windows: one process heap with no such pools;
// the hand-back compacts it. Standard library and the system only.
namespace bo_nho {

// Caps the allocator's pools; called once at start-up, before the worker threads start.
void gioiHanVung();
// Gives the allocator's free pages back to the system (it walks the heap: run it on a worker).
void traLai();

}  // namespace bo_nho
