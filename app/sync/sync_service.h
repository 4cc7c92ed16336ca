#pragma once
// Moves the outbox to the back end and downloads the store's catalog into the local tables.
#include <functional>
#include <memory>
#include <optional>
#include <tuple>

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include "api/api_client.h"
#include "db/app_db.h"
#include "db/tables.h"
#include "sync/tien_do.h"

class AnhMon;
class AppDb;
class Notifier;
class PosApi;
class Session;

struct KetQuaDay {
  int done = 0;
  int failed = 0;
  bool operator==(const KetQuaDay&) const = default;
};

// One window of an upload pass as its replies left it: the verdicts to store (in order) and
// the warnings to write once they are stored; broken when a send or a reply failed (why).
struct KetQuaLo {
  qsizetype rows = 0;
  QList<AppDb::KetQuaHang> verdicts;
  QStringList refusals;
  bool broken = false;
  QString why;
};

struct KetQuaKeo {
  int bienThe = 0;
  int khach = 0;
  int mon = 0;
  bool operator==(const KetQuaKeo&) const = default;
};

class SyncService : public std::enable_shared_from_this<SyncService> {
 public:
  // Holds the database for as long as it lives; a task it runs keeps it alive (when it is owned
  // by a shared pointer) until the task ends.
  SyncService(PosApi& api, std::shared_ptr<AppDb> db, Session& session, AnhMon* anhMon = nullptr);
  ~SyncService();

  static constexpr int kCuaSo = 200;
  static constexpr int kSoCuaSo = 3;
  static constexpr int kSoLuot = 20;
  static constexpr int kLoGhi = 5000;  // catalog rows per write transaction

  // Uploads every due row; (accepted, not accepted). A second call while one runs gives (0, 0).
  // A pass goes under the token in force when it was called and marks its rows in this
  // service's file (through a connection of its own once this one is closed); it starts no
  // further window once another token is in force (the rest stays due for that store's next
  // session), and never sends a row that another pass over the same file has in hand.
  QCoro::Task<KetQuaDay> pushOutbox();
  // The upload of a press of "Synchronize": a pass of this service running now is waited for
  // first (what it did counts in), then one of its own runs; never (0, 0) for work not known.
  QCoro::Task<KetQuaDay> dayVaCho();
  // Uploads the outbox but waits at most ms; whether the upload ended in time. The upload
  // goes on after a time-out.
  QCoro::Task<bool> dayToiDa(int ms);
  // Sends the first due audit records at once; the number accepted. Never throws.
  QCoro::Task<int> pushOrderLogsNow();
  QCoro::Task<qint64> soHoaDonChuaLen();
  // A sentence for the cashier about a stored refusal.
  static QString cauLyDo(const QString& reason);
  // Whether a stored failure reason is the back end's refusal of the row (not a failure that
  // retrying mends): "invalid", "location_forbidden", "wrong_store", "number_taken" (its invoice
  // number is held by another sale).
  static bool laTuChoi(const QString& reason);

  // Downloads the catalog (in full the first time, then the changes). A second call while one
  // runs gives zeros at once. On failure the progress is emptied and the failure passed on.
  QCoro::Task<KetQuaKeo> pull();
  // The download of a press of "Synchronize": a download running now is waited for first (its
  // counts taken, its failure not the press's), then one of its own runs, since the running one
  // may have asked before a change the press is meant to bring; its failure is passed on.
  QCoro::Task<KetQuaKeo> keoVaCho();
  // Downloads the pictures of all products that have one; never throws.
  QCoro::Task<> taiAnhConThieu();

  // The kitchen-printer refresh that ends every catalog download (PrinterConfig::pullFromServer,
  // set where the service is made: printing sits beside sync, not below it). Its failures are
  // logged and never fail the download; unset, the step is skipped.
  std::function<QCoro::Task<>()> lamMoiMayIn;

  // Run traBoNhoMs after every pull, whatever its outcome: by then the pull's parsed replies,
  // its rows and the printer map are freed (on the pool), and the pages they touched would stay
  // resident. By default it hands the allocator's free pages back (bo_nho::traLai) on the pool;
  // a test replaces it or shortens the wait.
  std::function<void()> traBoNho;
  int traBoNhoMs = 2000;

  bool lanDau() const { return lanDau_; }
  bool dangDay() const { return dangDay_; }
  bool dangKeo() const { return dangKeo_; }

  // Pieces, exposed for the tests.
  static std::optional<Json> item(const SyncQueueData& row);
  // The row of one catalog element; none for an element that is not an object or has no id.
  static std::optional<ProductsCompanion> sanPham(const Json& j);
  static std::optional<VariationsCompanion> bienThe(const Json& j);
  static std::optional<CustomersCompanion> khach(const Json& j);
  QString khoaMoc() const;

 private:
  QCoro::Task<KetQuaDay> day(QString token);
  QCoro::Task<KetQuaLo> guiMotLo(QList<SyncQueueData> rows, QString token);
  QCoro::Task<KetQuaKeo> keoThucDon();
  void henTraBoNho() const;
  void tienDo(TienDoThucDon value);

  PosApi& api_;
  std::shared_ptr<AppDb> db_;
  Session& session_;
  AnhMon* anhMon_;
  bool lanDau_ = false;
  bool dangDay_ = false;
  bool dangKeo_ = false;
  // Raised when a pass (a download) ends, whatever its outcome; its counts, none after a failure.
  std::unique_ptr<Notifier> xongDay_, xongKeo_;
  std::optional<KetQuaDay> dayCuoi_;
  std::optional<KetQuaKeo> keoCuoi_;
};
