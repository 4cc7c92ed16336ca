#pragma once
// The bill backup journal of a store: one JSON line per finished sale, appended and never
// rewritten, {"ghi_luc", "ma_hoa_don", "uuid", "payload": the invoice record, "ca": the sale's
// summaries for the shift's figures (see so_lieu_ca), when it has them}. It outlives a broken
// database: at start-up every line whose uuid the outbox does not hold is queued again, and
// its summaries go to the shift kept in the store file when the sale was made during it.
//
// The file is opened once and kept open for appending; a line is written with one write call
// under a lock (from any thread), so a terminal killed mid-sale leaves whole lines (a torn last
// line is skipped when read). Reads run on the journal's own worker thread.
//
// The journal holds only whole lines: a line cut short (a kill, a full disk) is closed with a
// line feed before the next line is appended, at the first line after the file is opened and
// after every failed write, and at the start-up re-queue; so the next sale never joins it. A
// sale whose line could not be written is kept (giuLai) and written before the next line.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <optional>

#include <QCoro/QCoroTask>
#include <QFile>
#include <QList>
#include <QString>

#include "base/doc_json.h"
#include "base/dong_ho.h"

class AppDb;
namespace csdl_hong {
struct DungLai;
}
class SerialWorker;

// One line read back.
struct DongSoDen {
  QString ghiLuc;
  QString maHoaDon;
  QString uuid;
  Json payload;
  Json ca;  // the sale's shift summaries (an array), null when the line has none
};

// The shift's summaries of the journal's sales that the store file did not hold, one list per
// sale in the journal's order: those made during the shift the store file keeps (from its
// start on). Filled while the journal is queued again, and kept when that fails, so that the
// shift still counts them while the store file cannot take them.
struct CaTuSoDen {
  QList<QList<Json>> ban;
  // For each, the id of the part the re-queue appended for it to the shift's (0: none, as when
  // the re-queue failed).
  QList<qint64> phan;
};

class SoDen {
 public:
  // The journal file at path (its folder is created at the first write).
  explicit SoDen(QString path, Clock clock = {});
  ~SoDen();
  SoDen(const SoDen&) = delete;
  SoDen& operator=(const SoDen&) = delete;

  // "kelvari_hoa_don_sao_luu.jsonl" without both ids, else
  // "kelvari_hoa_don_sao_luu_<business>_<store>.jsonl".
  static QString tenTep(std::optional<qint64> businessId, std::optional<qint64> franchiseId);

  // The journal beside a store file: "kelvari_<business>_<store>.sqlite" has the journal of those
  // ids, any other name the journal without ids; in the same folder.
  static QString canhTep(const QString& storeFile);

  const QString& duongDan() const { return path_; }

  // Appends the line of one sale; true when it was written whole, false on any failure.
  QCoro::Task<bool> ghi(QString maHoaDon, Json payload, QString uuid);
  // The same, at once on the calling thread (any thread): the payload as JSON text of an
  // object, ghiLuc the time of the line (bayGio), ca the shift's summaries as the JSON text of
  // an array (empty: none).
  bool ghiDong(const QString& ghiLuc, const QString& maHoaDon, const QString& uuid, const std::string& payload,
               const std::string& ca = {});
  // The time a line written now carries.
  QString bayGio() const;
  // The last failed write found no room on the disk.
  bool hetCho() const { return hetCho_; }
  // A sale recorded elsewhere whose line could not be written: kept and written before the next
  // line (or by thuLai), in the order given.
  void giuLai(const QString& maHoaDon, const QString& uuid, const std::string& payload, const std::string& ca = {});
  // Writes the kept lines now (a torn end closed first); true when none is left. With none kept,
  // closes a torn end, and the journal counts as taking lines again when that holds. On the
  // worker.
  QCoro::Task<bool> thuLai();
  int soGiuLai() const;
  // Closes a torn end (a last line without its line feed); false when that write failed. Any
  // thread.
  bool dongDuoiRach();
  // The number of readable lines; 0 when there is no journal.
  QCoro::Task<int> soDong();
  // Every readable line, in order; unreadable lines are skipped.
  QCoro::Task<QList<DongSoDen>> docHet();
  // The re-queue on the store file (so_den::xepLai); throws what SQLite throws. ca (when
  // given) gets the shift's summaries of the sales it found missing, also when it throws.
  QCoro::Task<int> xepLaiVao(QString storeFile, std::shared_ptr<CaTuSoDen> ca = {});
  // The re-queue's mark as the store file keeps it, and the mark past the lines after it whose
  // sales the outbox holds (none: it stays); on the worker (so_den::dichMoc).
  QCoro::Task<std::pair<std::optional<QString>, std::optional<QString>>> mocMoi(QString storeFile);

 private:
  QString path_;
  Clock clock_;
  std::unique_ptr<SerialWorker> worker_;
  // Under ghiKhoa_: writes text whole, its end known, the pending lines first; false on failure.
  bool ghiKhoa(const std::string& line, const QString& maHoaDon);
  bool dongDuoiRachKhoa();

  mutable std::mutex ghiKhoa_;
  std::unique_ptr<QFile> tep_;  // open for appending once a line was written
  bool duoiChuaRo_ = true;      // the file's end is not known to be a line feed
  std::atomic<bool> hetCho_{false};
  QList<std::pair<QString, std::string>> giuLai_;  // lines of recorded sales not yet written
};

namespace so_den {

// The start-up re-queue, in one transaction: every journal line whose uuid the outbox does not
// hold is queued again (its location from the record), a table whose open_orders row still
// carries the order code of a journaled sale is deleted (it was paid), and the invoice counter
// of each journaled number's stem, and of its order code's, is raised to that number (a sale
// journaled just before a kill or a power loss may be missing from the database, its counter
// step with it; a paid order's code is not given to another table). Runs before the open
// tables are restored. The number queued; failures are logged and give 0.
// The store keeps a mark of the last whole line checked (the setting "so_den.xep_lai": its
// offset and the hash of its bytes), moved in the same transaction: the next start reads only
// the lines after it, so the start does not grow with the journal. A journal that no longer
// holds that line there (replaced, cut) is read whole again; a line whose uuid the outbox holds
// is passed over unparsed (its sale was queued with its counter and table close).
// A sale queued again that was made during the shift kept in the store file (so_lieu_ca:
// written at or after its start) has its summaries appended to the shift's, in the same
// transaction; ca (when given) gets them, also when the re-queue fails.
QCoro::Task<int> xepLai(SoDen& soDen, std::shared_ptr<AppDb> db, std::shared_ptr<CaTuSoDen> ca = {});
// The same; none when it failed (logged), so that a caller knows to try again.
QCoro::Task<std::optional<int>> xepLaiNeuDuoc(SoDen& soDen, std::shared_ptr<AppDb> db, std::shared_ptr<CaTuSoDen> ca = {});
// While the day goes on: the mark of the re-queue moved past the lines after it whose sales the
// outbox holds, up to the first it does not hold (a sale whose write is under way, or one the
// store file refused, is the re-queue's), so that the next start reads only the lines after
// it. Nothing else is written, and the mark only while no re-queue moved it meanwhile. Whether
// it moved; a failure is logged and gives false.
QCoro::Task<bool> dichMoc(SoDen& soDen, std::shared_ptr<AppDb> db);
// mocMoi's work at once on the calling thread; throws what SQLite throws.
std::pair<std::optional<QString>, std::optional<QString>> mocMoiTep(const QString& path, const QString& storeFile);
// The re-queue itself, at once on the calling thread: the journal at path into the store file
// (a torn end is left as it is); ca as for xepLai. Throws what SQLite throws.
int xepLaiTep(const QString& path, const QString& storeFile, CaTuSoDen* ca = nullptr);

// After a store file was made anew from a damaged one (its rows copied as far as they could be
// read): the shift it keeps takes, from the journal at path, the summaries of every sale made
// during it whose invoice number none of its summaries carries (a sale whose outbox row was read
// back but whose summaries were lost with a page), and its sums kept on disk are dropped, so that
// the next take-up adds all its summaries up again. The sales added; none without a shift.
// Throws what SQLite throws.
int boSungCa(const QString& path, const QString& storeFile);
// The journal's part of a rebuild of a store file (csdl_hong::sauKhiDungLai): the journal beside
// it (SoDen::canhTep) queued again into it, then the shift's summaries it lacks.
void dungLaiTuSoDen(const QString& storeFile, csdl_hong::DungLai& dl);

// An invoice number split into its stem and counter ("BL.250305.12.3.00007" gives
// "BL.250305.12.3." and 7); none when it does not end in "." and digits.
std::optional<std::pair<QString, qint64>> tachSo(const QString& so);

// The table number of a record's "table_name" ("Table 12" gives 12); none when unreadable.
std::optional<qint64> soBan(const Json& record);

}  // namespace so_den
