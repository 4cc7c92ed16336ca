#pragma once
// The terminal's local database: one SQLite file per store (and a default one before sign-in).
// Every operation runs on the database's own worker thread, one after another in the order they
// were issued; callers await the results on the UI loop. The file is opened at the first
// statement; statements issued while it opens wait for it.
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <QCoro/QCoroTask>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QMap>
#include <QString>
#include <QStringList>

#include "base/dong_ho.h"
#include "db/tables.h"

namespace SQLite {
class Database;
}
class SerialWorker;
class AppDb;

// A failure of the database layer that SQLite itself did not raise (closed, folder missing).
class DbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace app_db {
// The data folder (application-support folder), created with its parents when missing; an old
// data folder is moved into it once per run first. Throws LoiGhiDia when it cannot be created.
QString thuMucDuLieu();
// Creates the data folder and moves an old data folder into it (at most once per run).
void doiNhaNeuCan();
// "kelvari_pos.sqlite" without both ids, else "kelvari_<business>_<store>.sqlite".
QString tenTepCsdl(std::optional<int> businessId, std::optional<int> franchiseId);
// That file in the data folder.
QString tepCsdl(std::optional<int> businessId, std::optional<int> franchiseId);
// A lazily opened database over the file of these ids: the first statement adopts a legacy
// file when the target is missing, then opens and prepares it.
std::shared_ptr<AppDb> open(std::optional<int> businessId = std::nullopt,
                            std::optional<int> franchiseId = std::nullopt);

// Pieces of the file handling, exposed for the tests.
// The old data folder: APPDATA/<organisation folder>/kelvari_client.
QString thuMucCu();
// The one move of the old data folder (doiNhaNeuCan runs it once per run).
void doiNhaMotLan();
// Moves the content of source into target: existing destinations are left alone.
bool doiMotThuMuc(const QString& source, const QString& target);
// Whether the file (a default database) belongs to this store by its owner mark.
bool cuaQuanNay(const QString& file, int businessId, int franchiseId);
// Adoption steps for the target of these ids; returns the target path.
QString chonTep(std::optional<int> businessId, std::optional<int> franchiseId);
// Whether the error says the disk has no room (SQLite's SQLITE_FULL, a file write's ENOSPC).
bool laHetCho(const std::exception& e);
}  // namespace app_db

// One common error text of failed invoice rows and how many rows carry it.
struct LyDoLoi {
  QString loi;
  qint64 so = 0;
  bool operator==(const LyDoLoi&) const = default;
};

class AppDb {
 public:
  static constexpr int schemaVersion = 9;

  // target is called on the worker at the first statement and gives the file to open (it may
  // move legacy files into place first); a throw there fails this and every later statement.
  // clock gives the current time in milliseconds since the epoch (the system clock by default).
  explicit AppDb(std::function<QString()> target, Clock clock = {});
  // Over a given file, without adoption.
  static std::shared_ptr<AppDb> overFile(QString path, Clock clock = {});
  ~AppDb();
  AppDb(const AppDb&) = delete;
  AppDb& operator=(const AppDb&) = delete;

  // Creation of a new file, upgrade from a stored version, and the statements run at every
  // opening. A version above schemaVersion is left as it is.
  static void migration(SQLite::Database& db);

  // Closes the file; every later statement fails.
  QCoro::Task<> close();
  // The path of the open file (empty until the first statement opened it).
  QCoro::Task<QString> duongDan();

  // Owner mark.
  static QString dauChuQuan(int businessId, int franchiseId);
  QCoro::Task<> datChuQuan(int businessId, int franchiseId);

  // Outbox.
  QCoro::Task<> enqueue(QString uuid, QString syncType, QString payload, qint64 locationId);
  QCoro::Task<QList<SyncQueueData>> pendingBatch(int limit, int offset = 0);
  QCoro::Task<> ghiKetQua(QString uuid, bool accepted, std::optional<QString> error = std::nullopt,
                          bool permanent = false);
  // One verdict of the back end on an outbox row.
  struct KetQuaHang {
    QString uuid;
    bool accepted = false;
    std::optional<QString> error;
    bool permanent = false;
  };
  // The verdicts of one reply in one transaction, in the order given, each as ghiKetQua
  // writes it; all or none.
  QCoro::Task<> ghiKetQua(QList<KetQuaHang> results);
  // The wait after a refusal, in milliseconds, given the attempts before it.
  static qint64 doTre(qint64 attempts, bool permanent);

  // Settings. A setting's value is its stored text followed by the parts appended to it (see
  // GhiThu::themVao), in the order written; none when it has neither.
  QCoro::Task<std::optional<QString>> getSetting(QString key);
  // Several settings in one job, in the order of the keys.
  QCoro::Task<QList<std::optional<QString>>> getSettings(QStringList keys);
  // The SHA-256 of a setting's value (its UTF-8 bytes), taken on the worker without making a
  // text of it; none when absent.
  QCoro::Task<std::optional<QByteArray>> dauVetSetting(QString key);
  // The whole value replaced, its appended parts with it, in one transaction.
  QCoro::Task<> setSetting(QString key, QString value);
  // The value replaced by moi only while it is still cu (none: absent), in one transaction;
  // whether it was.
  QCoro::Task<bool> doiSetting(QString key, std::optional<QString> cu, QString moi);
  // A setting's value piece by piece on the worker, in order: its stored text (id 0, only when
  // tu is 0) and then the parts appended after the part tu, at most toiDa of them; moiPhan gets
  // each with its id (its bytes valid during the call). Whether parts are left after the last
  // one handed.
  QCoro::Task<bool> docPhanSetting(QString key, qint64 tu, int toiDa, std::function<void(qint64 id, QByteArrayView)> moiPhan);
  // Several settings as getSettings reads them, then in the same job the parts of key after the
  // part that tu gives for those values (none when it gives none), every one to moiPhan as
  // above: what the first read decides starts the second without a trip through the caller.
  // tu and moiPhan run on the worker.
  QCoro::Task<QList<std::optional<QString>>> docSettingsRoiPhan(
      QStringList keys, QString key, std::function<std::optional<qint64>(const QList<std::optional<QString>>&)> tu,
      std::function<void(qint64 id, QByteArrayView)> moiPhan);

  // Open orders.
  QCoro::Task<> luuBan(qint64 tableNo, QString payload);
  QCoro::Task<> xoaBan(qint64 tableNo);
  // The row of tableNo written only where the file holds none; true when written.
  QCoro::Task<bool> themBanNeuChuaCo(qint64 tableNo, QString payload);
  // A move or merge on disk in one transaction: the row of ghi written with payload (as luuBan
  // writes it), then the row of xoa deleted; both or neither.
  QCoro::Task<> ghiVaXoaBan(qint64 ghi, QString payload, qint64 xoa);
  QCoro::Task<QList<OpenOrder>> banDangMo();

  // Invoice counters.
  QCoro::Task<qint64> nextInvoiceNo(QString prefix, qint64 locationId);
  QCoro::Task<> datMocSoHoaDon(QString prefix, qint64 locationId, qint64 floor);
  QCoro::Task<qint64> soHoaDonDaCap(QString prefix, qint64 locationId);

  // One finished sale in one transaction, that is one synced commit: its invoice number, the
  // record queued (sync type "invoice") and the table's open_orders row deleted.
  struct GhiThu {
    QString uuid;
    qint64 locationId = 0;
    std::optional<qint64> tableNo;     // none: no row to delete
    QString so;                        // the number when it is given (store server, a retry)
    // Without a number: the counter of stem goes to max(its value, tren) + 1 and maSo writes
    // the number of that counter. With one: the counter of stem is raised to moc (a number
    // already used by this sale), when both are set.
    QString stem;
    qint64 tren = 0;
    qint64 moc = 0;
    std::function<QString(qint64 dem)> maSo;
    std::function<std::string(const QString& so)> noiDung;  // the payload with its number
    // Called with the number and the payload before the commit (the backup journal); its
    // answer is kept. Both run on the worker.
    std::function<bool(const QString& so, const std::string& noiDung)> truocKhiGhi;
    // Text made from the number and appended to the setting themVaoKhoa in the same
    // transaction (the sale's lines of the shift kept on disk), as a part of its own: the
    // append costs its own text, however long the setting has grown; nothing when either is
    // empty.
    QString themVaoKhoa;
    std::function<std::string(const QString& so)> themVao;
  };
  struct DaGhiThu {
    QString so;
    qint64 dem = 0;        // the counter taken; 0 when the number was given
    std::string noiDung;
    bool truocOk = false;  // truocKhiGhi answered true
    bool daGhi = false;    // committed
    QString loi;           // why not
    bool hetCho = false;   // not committed for want of room on the disk
  };
  // Throws when it fails before truocKhiGhi ran (nothing was used); a later failure rolls the
  // whole transaction back and answers daGhi false with the error.
  QCoro::Task<DaGhiThu> ghiThu(GhiThu g);

  // Catalog rows. Writes insert, or update the present columns on a key clash; they run in
  // transactions of up to kCatalogBatch rows, in the order given.
  static constexpr int kCatalogBatch = 5000;
  QCoro::Task<> ghiSanPham(QList<ProductsCompanion> rows);
  QCoro::Task<> ghiBienThe(QList<VariationsCompanion> rows);
  QCoro::Task<> ghiKhach(QList<CustomersCompanion> rows);
  QCoro::Task<QList<Product>> tatCaSanPham();
  // The picture names of the products that are not deleted, in the table's row order: trimmed,
  // the empty ones left out.
  QCoro::Task<QStringList> anhSanPham();
  QCoro::Task<QList<Variation>> tatCaBienThe();
  // Every variation that is not deleted, joined to its product row, in the table's row order and
  // in one statement. On the worker thread, batDau is first given an estimate of the row count
  // (for reserving), then moiDong each row as it is read (its bytes valid during the call only).
  QCoro::Task<> docMonBan(std::function<void(qsizetype)> batDau,
                          std::function<void(const DongMonBanTho&)> moiDong);
  QCoro::Task<QList<Customer>> tatCaKhach();
  QCoro::Task<bool> coSanPham();
  QCoro::Task<std::optional<Customer>> khachTheoId(QString customerId);

  // Queue statistics.
  QCoro::Task<QMap<QString, qint64>> thongKeHangDoi();
  QCoro::Task<std::optional<QDateTime>> lanDayCuoi();
  QCoro::Task<QList<LyDoLoi>> lyDoHoaDonLoi();
  QCoro::Task<int> thuLaiNgay();
  QCoro::Task<qint64> soChuaGui();
  QCoro::Task<qint64> soHoaDonChuaLen();
  // The order codes of the sales in the outbox, sent or not.
  QCoro::Task<QSet<QString>> maDonDaThu();
  // The table deposits the sales in the outbox paid with, sent or not.
  QCoro::Task<QSet<qint64>> cocDaDung();
  // The prepaid charges ("prepaid_txn_id") the sales in the outbox were paid with, sent or not.
  QCoro::Task<QSet<qint64>> theDaDung();
  QCoro::Task<QList<SyncQueueData>> hoaDonGanDay();

  struct Impl;

 private:
  template <typename R>
  QCoro::Task<R> chay(std::function<R(Impl&)> job);
  template <typename Companion>
  QCoro::Task<> ghiDanhMuc(const char* table, const char* key, QList<Companion> rows);

  std::unique_ptr<Impl> d_;
  // Declared last: destroyed first, so that no job outlives the connection state.
  std::unique_ptr<SerialWorker> worker_;
};
