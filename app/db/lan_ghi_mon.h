#pragma once
// A count of requested writes of the catalog tables (products, variations) in this process, so
// that a catalog read made early can tell whether it may still be out of date.
#include <atomic>

#include <QtGlobal>

namespace lan_ghi_mon {

inline std::atomic<quint64> dem{0};
// Counted when the write is asked for, before it is queued.
inline void tang() { dem.fetch_add(1, std::memory_order_relaxed); }
inline quint64 hienTai() { return dem.load(std::memory_order_relaxed); }

}  // namespace lan_ghi_mon
