#pragma once
// The process's limit of open handles (files, sockets, pipes, event objects). Linux counts them
// all against one soft limit (RLIMIT_NOFILE, often 1,024) that a process may raise up to its
// hard limit; past it every open, accept or connect fails ("Too many open files"). Windows has
// no per-process limit of that size: its forms report none. Standard library only, so the
// Windows form compiles without Qt.
#include <cstdint>
#include <optional>

namespace tep_mo {

// The limit in force now; none when there is no per-process limit to keep under.
std::optional<std::int64_t> gioiHan();

// Raises the soft limit to the hard one where the system allows (called once at start-up) and
// answers the limit then in force, as gioiHan does. A refusal leaves the limit as it was.
std::optional<std::int64_t> nangGioiHan();

}  // namespace tep_mo
