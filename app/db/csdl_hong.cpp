/*
 * Finds out whether a SQLite file is damaged, moves a damaged one out of the way and copies its
 * readable rows into a new database. A check runs on a background thread and leaves its result in
 * a map keyed by file path, guarded by one mutex; callers start it, wait for it or poll a counter
 * that rises when the map gains a result. Marking a file as rebuilt replaces its result, so a
 * check still running cannot overwrite it. Setting aside and row copying run on the caller's
 * thread, and a queued signal announces the rebuild.
 */
#include "db/csdl_hong.h"

#include <algorithm>
#include <cstring>
#include <condition_variable>
#include <limits>
#include <memory>
#include <vector>
#include <map>
#include <mutex>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

#include "base/ghi_dia.h"
#include "base/nhat_ky_app.h"
#include "base/pref_store.h"
#include "db/app_db.h"

namespace csdl_hong {

// Read when a check starts to run, not when it is queued, so a change also applies to checks still
// waiting their turn.
std::atomic<int> gioiHanMs{60'000};
std::atomic<int> choMoMs{500};
std::function<void(const QString&, DungLai&)> sauKhiDungLai;

namespace {

const QString kTag = QStringLiteral("db");

// The low byte of an extended SQLite code is its primary code: SQLITE_IOERR_READ is 266, and 266 &
// 0xff gives 10, SQLITE_IOERR. Other exceptions give -1, which matches no SQLite code.
int maLoi(const std::exception& e) {
  if (const auto* sq = dynamic_cast<const SQLite::Exception*>(&e)) return sq->getErrorCode() & 0xff;
  return -1;
}

// Rethrows a stored exception so that fn can look at its real type. A null pointer, or something
// thrown that is not a std::exception, gives the empty value of fn's result: false for laHong,
// nullopt for loiDia.
template <typename Fn>
auto voiLoi(const std::exception_ptr& p, Fn fn) -> decltype(fn(std::declval<const std::exception&>())) {
  if (!p) return {};
  try {
    std::rethrow_exception(p);
  } catch (const std::exception& e) {
    return fn(e);
  } catch (...) {
  }
  return {};
}

}  // namespace

bool laHong(const std::exception& e) {
  const int ma = maLoi(e);
  return ma == SQLITE_CORRUPT || ma == SQLITE_NOTADB;
}

bool laHong(const std::exception_ptr& e) {
  return voiLoi(e, [](const std::exception& x) { return laHong(x); });
}

// Has three answers: true when the disk is full, false for another failure to reach or write the
// file, nullopt when the error is not about the disk. Test has_value() before the value, since
// false still means a disk failure.
std::optional<bool> loiDia(const std::exception& e) {
  switch (maLoi(e)) {
    case SQLITE_FULL:
      return true;
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_IOERR:
      return false;
    default:
      break;
  }
  if (const auto* tep = dynamic_cast<const LoiGhiDia*>(&e)) return tep->hetCho();
  if (const auto* pref = dynamic_cast<const PrefError*>(&e); pref && pref->ghi) return ghi_dia::hetCho(pref->soLoi);
  return std::nullopt;
}

std::optional<bool> loiDia(const std::exception_ptr& e) {
  return voiLoi(e, [](const std::exception& x) { return loiDia(x); });
}

// ---- the check -------------------------------------------------------------------------------

namespace {

struct HanKiem {
  QElapsedTimer dongHo;
  qint64 gioiHan = 0;
  bool het = false;
};

// Runs inside sqlite3_step as the progress handler. A nonzero return makes SQLite stop the
// statement with SQLITE_INTERRUPT, and het records that the time limit was the cause.
int quaHan(void* p) {
  auto* h = static_cast<HanKiem*>(p);
  if (h->dongHo.elapsed() <= h->gioiHan) return 0;
  h->het = true;
  return 1;
}

// Reads n bytes, highest first, as SQLite stores its header numbers: bytes 0x10 0x00 give (0x10 <<
// 8) | 0 = 4096. The quint8 cast keeps a byte of 0x80 or more from being sign-extended over the
// bits already read.
quint32 soBE(const QByteArray& b, int at, int n) {
  quint32 v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | quint8(b[at + i]);
  return v;
}

// What SQLite's own check does not see of a file cut short: SQLite writes whole pages and reads
// the missing end of a page as zeros, so a file that ends inside a page lost its end; an empty
// file beside a write-ahead log of frames lost all but the log (which SQLite would drop).
std::optional<QString> catNgan(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  const qint64 size = f.size();
  if (size == 0) {
    // size() is 0 when there is no log. A log of 32 bytes or less is just its header and holds no
    // frames, so nothing was lost with it.
    const qint64 wal = QFileInfo(file + QStringLiteral("-wal")).size();
    if (wal > 32) return QStringLiteral("the file is empty beside a write-ahead log of %1 bytes").arg(wal);
    return std::nullopt;
  }
  const QByteArray h = f.read(100);
  // A short or foreign header is not judged here. nullopt means only that no cut was found, and
  // SQLite's own check then decides.
  if (h.size() < 100 || !h.startsWith(QByteArrayLiteral("SQLite format 3\0"))) return std::nullopt;
  const quint32 raw = soBE(h, 16, 2);
  // The page size field has two bytes and cannot hold 65536, so the file format writes that size
  // as 1.
  const qint64 page = raw == 1 ? 65536 : raw;
  // A power of two shares no bit with the number below it (4096 & 4095 is 0). Refusing other
  // values also keeps a zero page size out of the division below.
  if (page < 512 || page > 65536 || (page & (page - 1))) return std::nullopt;
  // With pages of 4096, a file of 10000 bytes leaves 10000 % 4096 = 1808, so its last page is
  // incomplete.
  if (size % page != 0)
    return QStringLiteral("the file ends inside a page (%1 bytes, pages of %2): cut short").arg(size).arg(page);
  return std::nullopt;
}

}  // namespace

// Answers hong only on evidence of damage. A missing file, a lock, a passed time limit or another
// failure gives chuaRo, so a caller must not read chuaRo as either whole or damaged.
KetQuaKiem kiemTraTep(const QString& file, int gioiHan) {
  KetQuaKiem k;
  HanKiem han;
  han.dongHo.start();
  han.gioiHan = gioiHan;
  const auto xong = [&](KetQuaKiem::Loai loai, QString chiTiet) {
    k.loai = loai;
    k.chiTiet = std::move(chiTiet);
    k.ms = han.dongHo.elapsed();
    return k;
  };
  if (!QFileInfo(file).isFile()) return xong(KetQuaKiem::Loai::chuaRo, QStringLiteral("no such file"));
  if (const std::optional<QString> cut = catNgan(file)) return xong(KetQuaKiem::Loai::hong, *cut);
  sqlite3* db = nullptr;
  const QByteArray path = QFile::encodeName(file);
  int rc = sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still returns a handle, which owns the message and must be closed. The
    // text is therefore copied first; db is null only when SQLite could not allocate the handle.
    const QString msg = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    return xong(rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB ? KetQuaKiem::Loai::hong : KetQuaKiem::Loai::chuaRo, msg);
  }
  sqlite3_busy_timeout(db, 2000);
  // The handler is called about every 1000 virtual machine steps, so a check can overrun its limit
  // slightly. It keeps the address of han, which must live until the connection is closed.
  sqlite3_progress_handler(db, 1000, quaHan, &han);
  sqlite3_stmt* st = nullptr;
  QStringList thay;
  rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check(20)", -1, &st, nullptr);
  // SQLite opens files lazily, so a file that is not a database may fail only here. A failed
  // prepare skips the loop, and its rc is sorted below like a failed step.
  while (rc == SQLITE_OK || rc == SQLITE_ROW) {
    rc = sqlite3_step(st);
    if (rc != SQLITE_ROW) break;
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    thay << QString::fromUtf8(t ? t : "");
  }
  const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
  sqlite3_finalize(st);
  sqlite3_close_v2(db);
  if (rc == SQLITE_DONE) {
    // A sound file yields exactly one row, "ok". Otherwise each row names a problem, up to 20, of
    // which the first three go into the detail.
    if (thay == QStringList{QStringLiteral("ok")}) return xong(KetQuaKiem::Loai::nguyen, QString());
    return xong(KetQuaKiem::Loai::hong, thay.mid(0, 3).join(QStringLiteral("; ")));
  }
  if (han.het || rc == SQLITE_INTERRUPT)
    return xong(KetQuaKiem::Loai::chuaRo, QStringLiteral("not ended within %1 ms").arg(gioiHan));
  const int ma = rc & 0xff;
  return xong(ma == SQLITE_CORRUPT || ma == SQLITE_NOTADB ? KetQuaKiem::Loai::hong : KetQuaKiem::Loai::chuaRo, msg);
}

namespace {

// An entry with xong false stands for a check that is queued or running; kq has meaning only once
// xong is true.
struct Kiem {
  bool xong = false;
  KetQuaKiem kq;
};

// Guards gKiem and gLamMoi, and is the mutex gDoi waits with. gTheHe is atomic so that theHe can
// be polled without taking it.
std::mutex gKhoa;
std::condition_variable gDoi;
std::map<QString, Kiem> gKiem;
std::map<QString, quint64> gLamMoi;
std::atomic<quint64> gTheHe{0};

QThreadPool& luongKiem() {
  // Lives to the end of the process: a check still running at exit ends with it.
  static QThreadPool* p = [] {
    auto* pool = new QThreadPool();
    // One thread makes checks run one after another, so two large files are not read at the same
    // time.
    pool->setMaxThreadCount(1);
    return pool;
  }();
  return *p;
}

// Gives relative and absolute spellings of one path the same map key. Symbolic links are not
// resolved, so two links to one file count as two files.
QString khoaTep(const QString& file) { return QDir::cleanPath(QFileInfo(file).absoluteFilePath()); }

void ghiKetQua(const QString& file, const KetQuaKiem& k) {
  switch (k.loai) {
    case KetQuaKiem::Loai::nguyen:
      NhatKy::i(kTag, QStringLiteral("%1 checked: whole (%2 ms)").arg(QFileInfo(file).fileName()).arg(k.ms));
      break;
    case KetQuaKiem::Loai::hong:
      NhatKy::e(kTag, QStringLiteral("%1 checked: damaged (%2 ms): %3").arg(QFileInfo(file).fileName()).arg(k.ms).arg(k.chiTiet));
      break;
    case KetQuaKiem::Loai::chuaRo:
      // A file that does not exist is an ordinary case and leaves no warning in the log.
      if (QFileInfo::exists(file))
        NhatKy::w(kTag, QStringLiteral("%1 not checked (%2 ms): %3").arg(QFileInfo(file).fileName()).arg(k.ms).arg(k.chiTiet));
      break;
  }
}

}  // namespace

// Starts at most one check per file until quenHet clears the map. The entry goes in under the lock
// before the work is queued, so a second caller finds it and returns.
void batDauKiem(const QString& file) {
  const QString key = khoaTep(file);
  {
    std::lock_guard<std::mutex> lock(gKhoa);
    if (gKiem.count(key)) return;
    gKiem[key] = Kiem{};
  }
  luongKiem().start([key] {
    // The check may take up to the time limit, so it runs without the lock; only storing the
    // result takes it.
    const KetQuaKiem k = kiemTraTep(key, gioiHanMs.load());
    ghiKetQua(key, k);
    {
      std::lock_guard<std::mutex> lock(gKhoa);
      auto it = gKiem.find(key);
      if (it == gKiem.end() || it->second.xong) return;  // forgotten, or a rebuild came first
      it->second = Kiem{true, k};
      ++gTheHe;
    }
    gDoi.notify_all();
  });
}

// Starts the check if there is none, then waits up to choMs; zero or less only looks. nullopt
// means there is no result yet, which is different from a finished check that ended as chuaRo.
std::optional<KetQuaKiem> ketQua(const QString& file, int choMs) {
  batDauKiem(file);
  const QString key = khoaTep(file);
  std::unique_lock<std::mutex> lock(gKhoa);
  const auto xong = [&] {
    auto it = gKiem.find(key);
    return it == gKiem.end() || it->second.xong;
  };
  if (choMs > 0) gDoi.wait_for(lock, std::chrono::milliseconds(choMs), xong);
  auto it = gKiem.find(key);
  if (it == gKiem.end() || !it->second.xong) return std::nullopt;
  return it->second.kq;
}

// Records the file as whole without reading it, replacing a finished or pending entry. A check
// still running then finds xong set and drops its result, which describes the old file.
void daLamMoi(const QString& file) {
  {
    std::lock_guard<std::mutex> lock(gKhoa);
    gKiem[khoaTep(file)] = Kiem{true, KetQuaKiem{KetQuaKiem::Loai::nguyen, QStringLiteral("made new"), 0}};
    ++gLamMoi[khoaTep(file)];
    ++gTheHe;
  }
  gDoi.notify_all();
}

quint64 theHe() { return gTheHe.load(); }

quint64 soLanLamMoi(const QString& file) {
  std::lock_guard<std::mutex> lock(gKhoa);
  const auto it = gLamMoi.find(khoaTep(file));
  return it == gLamMoi.end() ? 0 : it->second;
}

void quenHet() {
  // Must come before the lock: a running check needs gKhoa to store its result, so waiting while
  // holding it would deadlock. The rebuild counts in gLamMoi are kept.
  luongKiem().waitForDone();
  std::lock_guard<std::mutex> lock(gKhoa);
  gKiem.clear();
  ++gTheHe;
}

// ---- setting aside ------------------------------------------------------------------------

QString datSangBen(const QString& file, const QDateTime& luc) {
  static const char* const kDuoi[] = {"-wal", "-shm"};
  const QString goc = file + QStringLiteral(".hong-") + luc.toString(QStringLiteral("yyyyMMdd-HHmmss"));
  QString moi = goc;
  // A name is taken if the file or either companion exists under it, since SQLite would pair a
  // leftover log with the moved file. Later tries add -2, then -3.
  for (int n = 2; QFileInfo::exists(moi) || QFileInfo::exists(moi + "-wal") || QFileInfo::exists(moi + "-shm"); ++n)
    moi = goc + "-" + QString::number(n);
  if (!QFile::rename(file, moi)) return QString();
  QStringList daDoi;
  for (const char* duoi : kDuoi) {
    const QString src = file + duoi;
    if (!QFileInfo::exists(src)) continue;
    if (!QFile::rename(src, moi + duoi)) {
      // A file is never separated from its write-ahead log: what moved goes back.
      for (const QString& d : daDoi) QFile::rename(moi + d, file + d);
      QFile::rename(moi, file);
      return QString();
    }
    daDoi << QString::fromLatin1(duoi);
  }
  return moi;
}

// ---- what is still readable ------------------------------------------------------------------

namespace {

// The columns of a table, in order; empty when it cannot be read.
std::vector<std::string> cotCua(SQLite::Database& db, const char* bang) {
  std::vector<std::string> out;
  try {
    SQLite::Statement q(db, "SELECT name FROM pragma_table_info(?)");
    q.bind(1, bang);
    while (q.executeStep()) out.push_back(q.getColumn(0).getString());
  } catch (const std::exception&) {
    out.clear();
  }
  return out;
}

// Keeps the storage class each value has in the old row, which in SQLite may differ from the
// column's declared type. Text and blobs go by byte length, not by a terminator.
void ganCot(SQLite::Statement& them, int i, const SQLite::Column& c) {
  switch (c.getType()) {
    case SQLITE_INTEGER:
      them.bind(i, static_cast<int64_t>(c.getInt64()));
      break;
    case SQLITE_FLOAT:
      them.bind(i, c.getDouble());
      break;
    case SQLITE_TEXT:
      them.bind(i, std::string(c.getText(), size_t(c.getBytes())));
      break;
    case SQLITE_BLOB:
      them.bind(i, c.getBlob(), c.getBytes());
      break;
    default:
      them.bind(i);
      break;
  }
}

qint64 demHang(SQLite::Database& db, const char* bang) {
  return db.execAndGet(std::string("SELECT count(*) FROM ") + bang).getInt64();
}

}  // namespace

// Needs moi to have its tables already, since the columns to copy come from it. Returns row counts
// per table; a table with no shared columns is absent, and the map is empty if the old file cannot
// be opened.
QMap<QString, qint64> cuuHang(SQLite::Database& moi, const QString& tepCu) {
  // loc must be empty or start with WHERE, because the second read appends AND or WHERE
  // accordingly. It must not hold a parameter, as that read binds its first one to the rowid.
  struct Bang {
    const char* ten;
    const char* loc;  // which rows are left behind
  };
  static const Bang kBang[] = {
      {"invoice_codes", ""},
      {"app_settings", " WHERE key NOT LIKE 'sync.lastSync.catalog.%' AND key NOT IN ('so_den.xep_lai', 'csdl.dung_lai', 'ca.tong')"},
      {"setting_parts", ""},
      {"open_orders", ""},
      {"sync_queue", ""},
      {"products", ""},
      {"variations", ""},
      {"customers", ""},
  };
  QMap<QString, qint64> out;
  std::unique_ptr<SQLite::Database> cu;
  try {
    cu = std::make_unique<SQLite::Database>(QFile::encodeName(tepCu).toStdString(), SQLite::OPEN_READONLY);
    // The schema is read without checking where its tables start: a file cut short still shows
    // the tables whose pages are left.
    cu->exec("PRAGMA writable_schema = ON");
  } catch (const std::exception& e) {
    NhatKy::e(kTag, QStringLiteral("nothing read from the damaged file %1: %2").arg(tepCu, QString::fromUtf8(e.what())));
    return out;
  }
  for (const Bang& b : kBang) {
    const std::vector<std::string> cuCot = cotCua(*cu, b.ten);
    std::vector<std::string> cols;
    // Only columns present in both files are copied, in the new file's order. With a, b, c in the
    // new and a, c, d in the old, ds becomes "a, c" and dau "?, ?"; b gets its default.
    for (const std::string& c : cotCua(moi, b.ten))
      if (std::find(cuCot.begin(), cuCot.end(), c) != cuCot.end()) cols.push_back(c);
    if (cols.empty()) continue;
    std::string ds, dau;
    for (const std::string& c : cols) {
      ds += (ds.empty() ? "" : ", ") + c;
      dau += dau.empty() ? "?" : ", ?";
    }
    // One transaction per table: if writing to the new file throws, this table is rolled back
    // while those before it stay committed. OR IGNORE lets a repeated run skip rows whose unique
    // key is already there.
    SQLite::Transaction tx(moi);
    SQLite::Statement them(moi, std::string("INSERT OR IGNORE INTO ") + b.ten + " (" + ds + ") VALUES (" + dau + ")");
    qint64 n = 0, hongHang = 0;
    const auto chep = [&](SQLite::Statement& q) {
      // A text holding a zero byte is a row whose end was read as zeros (a page cut short): its
      // values cannot be trusted, so it is left behind (the journal or the back end has it).
      for (int i = 0; i < int(cols.size()); ++i) {
        // The select puts rowid at column 0, so the table's column i is at i + 1. Parameters count
        // from 1, so the same number serves for the bind.
        const SQLite::Column c = q.getColumn(i + 1);
        if (c.getType() == SQLITE_TEXT && std::memchr(c.getText(), 0, size_t(c.getBytes()))) {
          ++hongHang;
          them.clearBindings();
          return;
        }
        ganCot(them, i + 1, c);
      }
      n += them.exec();
      them.reset();
      them.clearBindings();
    };
    // A failure of the damaged file ends a read (loi); one of the new file passes on.
    std::optional<qint64> cuoi;  // the last row read forward
    QString loi;
    const auto doc = [&](const std::string& sql, bool xuoi) {
      std::unique_ptr<SQLite::Statement> q;
      try {
        q = std::make_unique<SQLite::Statement>(*cu, sql);
        // If the forward read got no row at all, the lowest possible value makes the second read
        // start from the whole table.
        if (!xuoi) q->bind(1, static_cast<int64_t>(cuoi.value_or(std::numeric_limits<int64_t>::min())));
      } catch (const std::exception& e) {
        loi = QString::fromUtf8(e.what());
        return;
      }
      for (;;) {
        try {
          if (!q->executeStep()) return;
          // Noted before the row is copied, so a row that chep leaves behind still moves the mark
          // and is not read again.
          if (xuoi) cuoi = q->getColumn(0).getInt64();
        } catch (const std::exception& e) {
          loi = QString::fromUtf8(e.what());
          return;
        }
        // Stays outside the try blocks, so that an error in writing the new file is not mistaken
        // for damage in the old one.
        chep(*q);
      }
    };
    const std::string chon = std::string("SELECT rowid, ") + ds + " FROM " + b.ten + b.loc;
    // The rowid order is what makes cuoi a true boundary: each row up to it has been visited.
    doc(chon + " ORDER BY rowid", true);
    if (!loi.isEmpty()) {
      // Past the damage: the rows after it, from the last one down.
      const QString truoc = loi;
      // If rows 41 to 50 of 100 are unreadable, the forward read ends with cuoi at 40, and this
      // one takes 100 down to 51 before it fails in turn. The two ranges cannot overlap.
      doc(chon + (*b.loc ? " AND" : " WHERE") + " rowid > ? ORDER BY rowid DESC", false);
      NhatKy::w(kTag, QStringLiteral("%1 of the damaged file read in part (%2 rows): %3")
                          .arg(QString::fromLatin1(b.ten))
                          .arg(n)
                          .arg(truoc));
    }
    if (hongHang > 0)
      NhatKy::w(kTag, QStringLiteral("%1 of the damaged file: %2 rows with their end lost left behind")
                          .arg(QString::fromLatin1(b.ten))
                          .arg(hongHang));
    tx.commit();
    // What the new file holds of the table (a copy cut short by the disk and done again included).
    out.insert(QString::fromLatin1(b.ten), demHang(moi, b.ten));
  }
  return out;
}

// ---- the record -----------------------------------------------------------------------------

Json DungLai::toJson() const {
  Json cuuJ = Json::object();
  for (auto it = cuu.begin(); it != cuu.end(); ++it) cuuJ[it.key().toStdString()] = it.value();
  return Json{{"luc", luc},           {"tep_cu", tepCu.toStdString()}, {"ly_do", lyDo.toStdString()},
              {"cuu", std::move(cuuJ)}, {"so_den", soDen},               {"co_ca", coCa},
              {"quan_ly_da_xem", quanLyDaXem}};
}

// Gives nullopt only when the text is missing, empty or not a JSON object. A missing or unusable
// field takes a default instead (soDen becomes -1), and entries of cuu that are not whole numbers
// are skipped.
std::optional<DungLai> DungLai::tuJson(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) return std::nullopt;
  const std::optional<Json> j = doc_json::phanTich(text->toUtf8());
  if (!j || !j->is_object()) return std::nullopt;
  DungLai d;
  d.luc = doc_json::soNguyen(*j, "luc").value_or(0);
  d.tepCu = doc_json::chuoi(*j, "tep_cu").value_or(QString());
  d.lyDo = doc_json::chuoi(*j, "ly_do").value_or(QString());
  if (const Json& c = doc_json::giaTri(*j, "cuu"); c.is_object())
    for (auto it = c.begin(); it != c.end(); ++it)
      if (const std::optional<qint64> n = doc_json::soNguyen(it.value()))
        d.cuu.insert(QString::fromStdString(it.key()), *n);
  d.soDen = doc_json::soNguyen(*j, "so_den").value_or(-1);
  d.coCa = doc_json::bat(*j, "co_ca").value_or(false);
  d.quanLyDaXem = doc_json::bat(*j, "quan_ly_da_xem").value_or(false);
  return d;
}

// ---- the word to the application ----------------------------------------------------------

Tin& tin() {
  static Tin* t = [] {
    auto* made = new Tin();
    if (QCoreApplication* app = QCoreApplication::instance(); app && made->thread() != app->thread())
      made->moveToThread(app->thread());
    return made;
  }();
  return *t;
}

void baoDaDungLai(const QString& file) {
  Tin* t = &tin();
  // Can be called from another thread: the signal is emitted later, by the event loop of the
  // thread t belongs to. The lambda holds its own copy of file, since the caller's may be gone by
  // then.
  QMetaObject::invokeMethod(t, [t, file] { emit t->daDungLai(file); }, Qt::QueuedConnection);
}

}  // namespace csdl_hong
