#pragma once
// This terminal's device key: 16 random bytes as hex, made once and kept in the preferences store
// ("device_key"), so that the back end gives each terminal a number of its own by it. It lives in
// the data folder, so a copied folder (a cloned disk) carries it; the store LAN then finds the two
// terminals that share it.
#include <QCoro/QCoroTask>
#include <QString>

class PrefStore;

namespace ma_thiet_bi {

inline constexpr const char* kKhoa = "device_key";

// The key, made and stored when there is none. A store that cannot be read gives a key for this
// run only (logged), never an empty one. A key the store refused is told (ghi_dia::kMaThietBi)
// and stored again, the same key, by every later call and the disk's catch-up while the program
// runs: a refusal never gives this terminal another identity within a run.
QCoro::Task<QString> lay(PrefStore& prefs);
// A new key, not stored yet.
QString tao();
// That key stored in place of the old one: for the back end this computer is a new terminal from
// now on. Throws what the store throws (nothing is changed then).
QCoro::Task<> luu(PrefStore& prefs, QString key);
// The key this run last read, made or stored (empty before the first).
QString daBiet();

}  // namespace ma_thiet_bi
