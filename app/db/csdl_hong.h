#pragma once
// A store file that is damaged: SQLite's own integrity check of a file (bounded in time, on a
// thread of its own, once per run and file), the damaged file set aside (never deleted), and the
// record of the rebuild that the database then makes in place (AppDb): a new file at the same
// path, filled with every row still readable from the damaged one, then with what the hook
// sauKhiDungLai adds (the bill backup journal's sales). The application's thread hears of each
// rebuild through tin().
#include <atomic>
#include <exception>
#include <functional>
#include <optional>

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>

#include "base/doc_json.h"

namespace SQLite {
class Database;
}

namespace csdl_hong {

// SQLITE_CORRUPT or SQLITE_NOTADB: the file is damaged (not a failure of the disk's room or rights).
bool laHong(const std::exception& e);
bool laHong(const std::exception_ptr& e);

// A write the disk refused: none when e is no such failure; else true when the disk had no room
// (SQLITE_FULL, ENOSPC, EDQUOT, EFBIG), false when the folder or the file cannot be written (a
// read-only folder or file, a folder that cannot be made, an I/O failure).
std::optional<bool> loiDia(const std::exception& e);
std::optional<bool> loiDia(const std::exception_ptr& e);

struct KetQuaKiem {
  enum class Loai { nguyen, hong, chuaRo };
  Loai loai = Loai::chuaRo;  // whole, damaged, or not known (missing, cannot be read, time ran out)
  QString chiTiet;           // SQLite's first findings, or why the check could not tell
  qint64 ms = 0;             // how long it ran
  bool hong() const { return loai == Loai::hong; }
};

// SQLite's integrity check of file on a read-only connection of its own, interrupted after
// gioiHanMs (then chuaRo). A missing file is chuaRo. Never throws; any thread.
KetQuaKiem kiemTraTep(const QString& file, int gioiHanMs);

// The checks of a run: each file is checked once, in the background, one file after another, in
// the order asked. ketQua waits up to choMs for the check of file (starting it when it was not);
// none when it has not ended by then.
void batDauKiem(const QString& file);
std::optional<KetQuaKiem> ketQua(const QString& file, int choMs);
// After a rebuild of file: the new file counts as checked and whole, and the file's count of
// rebuilds moves (another connection over the same path then opens the new file).
void daLamMoi(const QString& file);
quint64 soLanLamMoi(const QString& file);
// A number that moves whenever a check ends (a database looks at its own file's result then).
quint64 theHe();
// The bound of one check, and how long the opening of a file waits for its check (tests shorten
// them). 60 s and 500 ms.
extern std::atomic<int> gioiHanMs;
extern std::atomic<int> choMoMs;
// Forgets every check (tests).
void quenHet();

// Moves file and its "-wal" and "-shm" companions aside, to file + ".hong-" + luc as
// yyyyMMdd-HHmmss (a number added when that name is taken) + the companion's ending; the new
// path, empty when the file could not be moved (then nothing was moved).
QString datSangBen(const QString& file, const QDateTime& luc);

// Every row still readable from the damaged file tepCu copied into the new file moi, table by
// table: read forward in row order up to the first damaged page, then backward from the last row
// down to it. A row the new file already holds stays. The catalog's download marks, the bill
// backup journal's re-queue mark, the shift's kept sums and an earlier rebuild's record are not
// copied (the catalog is downloaded whole again, the journal read whole again, the shift's
// summaries added up again), nor a row whose text holds a zero byte (its end was read as zeros).
// The rows the new file holds, by table (a copy the disk cut short and done again counts whole).
// Throws only what the new file throws.
QMap<QString, qint64> cuuHang(SQLite::Database& moi, const QString& tepCu);

// The record of one rebuild, kept in the new file under the setting kKhoa.
inline constexpr const char* kKhoa = "csdl.dung_lai";
struct DungLai {
  qint64 luc = 0;            // ms since the epoch
  QString tepCu;             // where the damaged file lies (its file name)
  QString lyDo;              // what SQLite said
  QMap<QString, qint64> cuu; // rows kept from the damaged file, by table
  qint64 soDen = -1;         // sales queued again from the bill backup journal; -1: not done
  bool coCa = false;         // the open shift was read from the damaged file
  bool quanLyDaXem = false;  // a manager has read the notice
  Json toJson() const;
  static std::optional<DungLai> tuJson(const std::optional<QString>& text);
};

// Run on the database's worker after a rebuild, with the new file's path, before any other
// statement of that database: what the rest of the terminal adds (the bill backup journal's
// sales); it fills in the record. What it throws is logged.
extern std::function<void(const QString& file, DungLai& dl)> sauKhiDungLai;

// Emits daDungLai on the application's thread after each rebuild, with the store file's path.
class Tin : public QObject {
  Q_OBJECT
 signals:
  void daDungLai(QString file);
};
Tin& tin();
void baoDaDungLai(const QString& file);

}  // namespace csdl_hong
