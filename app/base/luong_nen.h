#pragma once
// The thread pool of the program's own long work: reading and building catalogs, maps and
// indexes, password hashing, letting go of large values. The toolkit's global pool is left to
// the toolkit: the painter splits a large fill over it and waits for the pieces, so a long job
// queued there holds the frame until it ends.
class QThreadPool;

namespace app {

QThreadPool* luongNen();

}  // namespace app
