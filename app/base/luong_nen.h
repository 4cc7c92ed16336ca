#pragma once
// The thread pool of the program's own long work: reading and building catalogs, maps and
// indexes, password hashing, letting go of large values. The toolkit's global pool is left to
// the toolkit: the painter splits a large fill over it and waits for the pieces, so a long job
// queued there holds the frame until it ends.
class QThreadPool;

namespace app {

QThreadPool* luongNen();

// The C library's allocator set for a program whose UI thread hands large values to this pool to
// free (called once, first thing): no fast bins. Freed small parts wait in those bins, and the
// next free that merges into a large block sweeps them all first, on whatever thread made it:
// tens of milliseconds on the UI thread after a catalog's parts were freed.
void datCapPhat();

}  // namespace app
