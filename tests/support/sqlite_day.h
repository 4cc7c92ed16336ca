#pragma once
// A full disk under SQLite, for tests: a file layer laid over the default one that, while
// DiaDaySqlite::day is set, fails every write of a database, its log or its journal with
// SQLITE_FULL, as SQLite reports a disk without room. It becomes the default file layer the
// first time it is used, so it serves every connection opened after that (and does nothing
// while day is not set). A database opened while datConCho names it (with its log and journal)
// still finds room: another file that holds the room its writes need.
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include <sqlite3.h>

namespace sqlite_day {

inline std::atomic<bool>& day() {
  static std::atomic<bool> flag{false};
  return flag;
}

// The database file that still finds room (its path; empty: none), named before it opens.
inline std::mutex& khoaCho() {
  static std::mutex m;
  return m;
}
inline std::string& tepCho() {
  static std::string path;
  return path;
}
inline void datConCho(const std::string& path) {
  const std::lock_guard<std::mutex> lock(khoaCho());
  tepCho() = path;
}
inline bool conCho(const char* name) {
  const std::lock_guard<std::mutex> lock(khoaCho());
  return name && !tepCho().empty() && std::string(name).rfind(tepCho(), 0) == 0;
}

struct Tep {
  sqlite3_file base;
  sqlite3_file* that;  // the real file, right after this struct
  bool coCho;          // a file of the database that still finds room
};

inline sqlite3_file* that(sqlite3_file* f) { return reinterpret_cast<Tep*>(f)->that; }

inline int dong(sqlite3_file* f) {
  const int rc = that(f)->pMethods ? that(f)->pMethods->xClose(that(f)) : SQLITE_OK;
  return rc;
}
inline int doc(sqlite3_file* f, void* p, int n, sqlite3_int64 o) { return that(f)->pMethods->xRead(that(f), p, n, o); }
inline int ghi(sqlite3_file* f, const void* p, int n, sqlite3_int64 o) {
  if (day() && !reinterpret_cast<Tep*>(f)->coCho) return SQLITE_FULL;
  return that(f)->pMethods->xWrite(that(f), p, n, o);
}
inline int cat(sqlite3_file* f, sqlite3_int64 n) { return that(f)->pMethods->xTruncate(that(f), n); }
inline int dongBo(sqlite3_file* f, int flags) { return that(f)->pMethods->xSync(that(f), flags); }
inline int coTep(sqlite3_file* f, sqlite3_int64* n) { return that(f)->pMethods->xFileSize(that(f), n); }
inline int khoa(sqlite3_file* f, int l) { return that(f)->pMethods->xLock(that(f), l); }
inline int moKhoa(sqlite3_file* f, int l) { return that(f)->pMethods->xUnlock(that(f), l); }
inline int kiemKhoa(sqlite3_file* f, int* r) { return that(f)->pMethods->xCheckReservedLock(that(f), r); }
inline int dieuKhien(sqlite3_file* f, int op, void* a) { return that(f)->pMethods->xFileControl(that(f), op, a); }
inline int khoiGhi(sqlite3_file* f) { return that(f)->pMethods->xSectorSize(that(f)); }
inline int dacTinh(sqlite3_file* f) { return that(f)->pMethods->xDeviceCharacteristics(that(f)); }
inline int shmMap(sqlite3_file* f, int i, int sz, int ext, void volatile** pp) {
  return that(f)->pMethods->xShmMap(that(f), i, sz, ext, pp);
}
inline int shmLock(sqlite3_file* f, int o, int n, int flags) { return that(f)->pMethods->xShmLock(that(f), o, n, flags); }
inline void shmBarrier(sqlite3_file* f) { that(f)->pMethods->xShmBarrier(that(f)); }
inline int shmUnmap(sqlite3_file* f, int del) { return that(f)->pMethods->xShmUnmap(that(f), del); }
inline int fetch(sqlite3_file* f, sqlite3_int64 o, int n, void** pp) { return that(f)->pMethods->xFetch(that(f), o, n, pp); }
inline int unfetch(sqlite3_file* f, sqlite3_int64 o, void* p) { return that(f)->pMethods->xUnfetch(that(f), o, p); }

inline const sqlite3_io_methods* cachTep() {
  static const sqlite3_io_methods m = {3,       dong,     doc,      ghi,       cat,        dongBo,     coTep,
                                       khoa,    moKhoa,   kiemKhoa, dieuKhien, khoiGhi,    dacTinh,    shmMap,
                                       shmLock, shmBarrier, shmUnmap, fetch,   unfetch};
  return &m;
}

inline sqlite3_vfs*& goc() {
  static sqlite3_vfs* v = nullptr;
  return v;
}

inline int mo(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out) {
  Tep* t = reinterpret_cast<Tep*>(f);
  t->that = reinterpret_cast<sqlite3_file*>(t + 1);
  t->coCho = conCho(name);
  std::memset(t->that, 0, size_t(goc()->szOsFile));
  const int rc = goc()->xOpen(goc(), name, t->that, flags, out);
  t->base.pMethods = rc == SQLITE_OK && t->that->pMethods ? cachTep() : nullptr;
  return rc;
}

// Installs the layer as the default (once); later calls do nothing.
inline void caiDat() {
  static const bool done = [] {
    goc() = sqlite3_vfs_find(nullptr);
    static sqlite3_vfs v = *goc();
    v.zName = "vp_day";
    v.szOsFile = int(sizeof(Tep)) + goc()->szOsFile;
    v.xOpen = mo;
    v.pNext = nullptr;
    return sqlite3_vfs_register(&v, 1) == SQLITE_OK;
  }();
  (void)done;
}

}  // namespace sqlite_day

// The disk under SQLite full while this lives (the layer installed first).
class DiaDaySqlite {
 public:
  DiaDaySqlite() {
    sqlite_day::caiDat();
    sqlite_day::day() = true;
  }
  ~DiaDaySqlite() {
    sqlite_day::day() = false;
    sqlite_day::datConCho({});
  }
  DiaDaySqlite(const DiaDaySqlite&) = delete;
  DiaDaySqlite& operator=(const DiaDaySqlite&) = delete;
};
