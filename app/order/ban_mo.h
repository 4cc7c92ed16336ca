#pragma once
// The open tables of the sales screen without the screen: their state (CacBan), opening, the
// order codes, the debounced save to open_orders and the restore at start, the draft pushes to
// the back end with their retry tick, and the table-status snapshot.
//
// The screen owns one BanMo and calls it; it redraws when chuaLenDoi says so. Every operation
// runs on the UI loop; after each wait an operation checks that its BanMo still exists. Nothing
// here shows a message or raises to its caller for background failures: they become the
// not-yet-pushed marks (cac.chuaDay), loiDay() and log lines.
//
// Beyond the plain rules:
// - The debounced save saves every table changed since the last save (and the current one), not
//   only the table current when the timer fires.
// - A save reads the table and hands its write to the database before it first waits; the
//   database runs statements in the order issued, so the newest state of a table always wins on
//   disk.
// - The restore skips a row it cannot read (logged) and goes on; a table whose row was not read
//   is never deleted by a save until it holds an order again.
// - A write that fails (a full disk) is never taken as done: the table is not pushed on, and the
//   push tick writes it again until it is on disk.
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include "base/dong_ho.h"
#include "db/kho_viec.h"
#include "order/ban_json.h"
#include "order/ma_don.h"

class AppDb;
class PosApi;
class QTimer;

// What the open tables need of the signed-in session.
struct PhienBan {
  std::optional<qint64> locationId;
  std::optional<qint64> franchiseId;
  std::optional<qint64> userId;
};

// The store-LAN side of the open tables. This base is a terminal without a store LAN: no table
// sync, drafts pushed by this terminal, no backlog.
class LanBan {
 public:
  virtual ~LanBan() = default;
  // A store-LAN table sync exists.
  virtual bool coDongBo() const { return false; }
  // This terminal pushes drafts to the back end (not a client of a store server).
  virtual bool tuDayMay() const { return true; }
  // Starts the push of the table to the store server, not awaited.
  virtual void day(qint64 so) { (void)so; }
  // Table changes not yet on the store server.
  virtual int soChuaLen() const { return 0; }
  // The table sync's last error.
  virtual QString loiCuoi() const { return {}; }
  // Whether this terminal shares tables on a store LAN (then the back end's open orders are not
  // fetched at start).
  virtual QCoro::Task<bool> coMangQuan() { co_return false; }
};

// A one-shot timer: hen (re)starts it, huy cancels it. The default is a QTimer.
class HenGioBan {
 public:
  virtual ~HenGioBan() = default;
  virtual void hen(int ms, std::function<void()> fn) = 0;
  virtual void huy() = 0;
  // Started and not yet fired.
  virtual bool dangCho() const { return false; }
};

class BanMo : public QObject {
  Q_OBJECT

 public:
  struct PhuThuoc {
    std::function<std::shared_ptr<AppDb>()> db;  // the current database
    std::function<PosApi*()> api;                // null: no back end
    std::function<PhienBan()> phien;
    // The "DH" stem of a time; none: app::maSoHoaDon.
    std::function<QString(const QDateTime&)> gocMa;
    Clock clock;
    std::shared_ptr<LanBan> lan;  // none: no store LAN
    // The outbox upload (SyncService.pushOutbox) and the invoices not yet uploaded
    // (SyncService.soHoaDonChuaLen); none: skipped, 0.
    std::function<QCoro::Task<>()> dayOutbox;
    std::function<QCoro::Task<qint64>()> soHoaDonChuaLen;
    // The kitchen re-check and the kitchen-state reports of the push tick; none: skipped.
    std::function<QCoro::Task<>()> xetBepLoi;
    std::function<QCoro::Task<>()> dayBaoBep;
    // The audit record (action, table, order code, new value); none: not written.
    std::function<void(QString, qint64, QString, QString)> ghiNhatKy;
    // What else the push tick catches up on the disk (sales kept in the backup journal only);
    // none: skipped.
    std::function<QCoro::Task<>()> ghiBu;
    // A new order UUID; none: a random version-4 UUID.
    std::function<QString()> uuidMoi;
  };

  explicit BanMo(PhuThuoc phuThuoc, QObject* parent = nullptr);
  ~BanMo() override;

  CacBan cac;
  MaDon& maDon() { return maDon_; }

  // The current table (the screen's), asked by the debounced save; none: table 0.
  std::function<qint64()> banHienTai;
  // Whether the screen is shown (counting and restoring stop when it is not); none: shown.
  std::function<bool()> conHien;

  // ---- opening
  // Marks the table open: opened time (luc, else now), order uuid and staff id of the session,
  // each only when missing.
  void moBanLuc(qint64 so, std::optional<QDateTime> luc = std::nullopt);
  // Adds the source to the sources of the table's order code; a table without a code is left.
  void ghiNguon(qint64 so, const QString& nguon);
  // Opens the table now: guests (at least 1), customer name (another name drops the customer id
  // and group), a code when it has none, the open marks, out of the booked set; writes the audit
  // record "open_table" and returns its new value ("Table 3 • 2 guests • Walk-in"). The screen
  // makes it the current table, rebuilds (which schedules the save).
  QString moBanMoi(qint64 so, qint64 khach = 1, const QString& khachHang = QStringLiteral("Walk-in"));

  // ---- saving and restoring
  // Schedules the debounced save: the table (none: the current one) joins the changed set and
  // the timer restarts; when it fires every changed table and the current one are saved and the
  // snapshot is pushed.
  void henLuu(std::optional<qint64> so = std::nullopt);
  // The tear-down's save: cancels the pending debounced save and saves every changed table and
  // the current one now, waiting for them. Never raises.
  QCoro::Task<> luuHet();
  // The full save of one table: its table JSON written (then the draft push when this terminal
  // pushes, and the store-LAN push, neither awaited), or its row deleted when it is not open.
  // Never raises.
  QCoro::Task<> luuBan(qint64 so);
  // The disk-only write: the table JSON when the table is open, else nothing. Never raises.
  QCoro::Task<> ghiBanRaDia(qint64 so);
  // After the store file was made anew (a damaged one set aside): every table open here written
  // to it again, what this terminal holds being newer than what was read back. The number of
  // tables. Never raises.
  QCoro::Task<int> ghiLaiHet();
  // What the restore did: orders fetched from the back end into open_orders (the screen shows the
  // number followed by " open tables restored from the server" when above 0) and tables restored
  // (followed by " open tables restored").
  struct KetQuaNap {
    int tuMayChu = 0;
    int soBan = 0;
  };
  // The restore at start: rows of open_orders read into cac (each row's time of last write is
  // the opened time of a document without one); when there are none, the back end's open orders
  // are fetched first. A row of an order voided or merged away here while the restore ran (its
  // close queued by xepDong meanwhile) is not taken back: it is deleted, and its close stays
  // queued. Never raises.
  QCoro::Task<KetQuaNap> napBanDangMo();
  // Fetches the back end's open orders into open_orders (not on a store-LAN terminal); answers
  // the number written. Its lines get ids made from their order and place, the same at every
  // restore of that order on any terminal. Never raises.
  QCoro::Task<int> keoBanTuMayChu();
  // Tables whose row could not be read at the restore.
  const QSet<qint64>& banKhongDoc() const { return khongDoc_; }
  // Tables whose last write (or row deletion) did not reach the disk (a full disk): the push
  // tick writes them again, the pushes that follow a write with them; a move or merge that did
  // not is written again as one.
  const QSet<qint64>& banChuaGhi() const { return chuaGhi_; }
  // Whether any table write or move waits to be written again.
  bool conChuaGhi() const { return !chuaGhi_.isEmpty() || !doiChuaGhi_.isEmpty(); }
  // The writes of banChuaGhi and of the moves not yet on disk, once each; answers whether
  // none is left.
  QCoro::Task<bool> ghiLaiChuaGhi();

  // Recounts what is not yet uploaded; emits chuaLenDoi when the count changed.
  QCoro::Task<> capNhatChuaLen();
  int soChuaLen() const { return soChuaLen_; }

  // ---- pushes to the back end
  // The draft push of one table (at most one per order at a time; one asked for meanwhile, also
  // from the table the order moved to, runs once it ends with the order's table as it is then,
  // the table's not-yet-pushed mark kept until then). The answer goes to the table that holds
  // the order when it arrives.
  // A push of an order still on its way from a table store that has ended (a sign-out, a store
  // switch) holds this one's push of that order until it lands.
  QCoro::Task<> dayBanDangMo(qint64 so);
  // The draft push of the table that holds the order uuid, if one does.
  QCoro::Task<> dayLaiDon(QString uuid);
  // (Re)starts the push tick, the period clamped to 10..120 seconds.
  void henDaySau(int giay);
  int chuKyDay() const { return chuKyGiay_; }
  // One push tick: outbox, kitchen re-check and reports, queued closes, pending drafts (or, on a
  // terminal that does not push, the pending marks dropped), recount. A tick while one runs
  // returns at once.
  QCoro::Task<> nhipDaySau();
  // The snapshot push: sent when it differs from the last one sent or 45 s have passed since;
  // one at a time, requests meanwhile collapse into one more.
  QCoro::Task<> dayAnhBan();
  // The snapshot as it would be sent now.
  Json anhBanHienTai() const;
  // The last failed draft push as the user reads it (the error mapping's message); none after a
  // successful one.
  const std::optional<QString>& loiDay() const { return loiDay_; }
  // The tables whose draft push is running (each as the push took it).
  QSet<qint64> dangDay() const;
  // A debounced save is still to come.
  bool coHenLuu() const { return henGio_ && henGio_->dangCho(); }

  // Marks the table not yet pushed when this terminal pushes its draft and can (lines, a location,
  // a back end): the mark reaches the disk with the table's next write, before the push leaves,
  // and goes with a push that succeeds, so a push lost to a stop is made by the next start.
  void danhDauDay(qint64 so);
  // The disk-only write of a change that cannot wait for the debounced save (a removal of what
  // the kitchen was told), with the table marked not yet pushed in it: a stop before the save's
  // push leaves the push to the next start's push tick. Never raises.
  QCoro::Task<> ghiBanCanDay(qint64 so);
  // A move or merge made here, on disk: the target's row and the source's deletion in one
  // transaction, the target marked not yet pushed in it; then the queued closes and the target's
  // draft are sent (its draft moves or grows the order on the back end). Never raises.
  QCoro::Task<> luuDoiBan(qint64 dich, qint64 nguon);

  // ---- closes of the back end's open orders
  // A voided table, or one merged into another, leaves its order open on the back end unless
  // that order is closed there (a moved one is moved by its destination's draft). xepDong queues
  // the close of the order (its uuid) and has the queue on disk ("ban_mo.cho_dong", a list of
  // db/kho_viec) when it returns; the caller then removes or rewrites the table's row and sends with guiDongCho. A
  // restore drops a queued close whose order a restored table still holds (the change did not
  // reach the disk), takes no queued order back from the back end and sends the rest; the push
  // tick sends what is left. A close is done once the back end took it ("received" or
  // "duplicate"); a refusal for good is dropped and logged. Never raise.
  QCoro::Task<> xepDong(qint64 so, QString uuid, std::optional<QString> code, QString lyDo);
  QCoro::Task<> guiDongCho();
  int soDongCho() const { return int(dong_.ds().size()); }
  // One queued close: its order's uuid and {"soBan", "uuid", "code", "lyDo"}.
  struct DongCho {
    QString req;
    Json o;
  };
  // The queued closes, oldest first.
  QList<Json> dongCho() const;
  // The request that closes an order at time luc (pure): an invoice of the order's uuid with
  // "status" "void" and the reason.
  static Json banDong(const Json& dong, const PhienBan& phien, const QDateTime& luc);
  static inline const QString kKhoaDongCho = QStringLiteral("ban_mo.cho_dong");

  // The draft invoice record of a table at time luc (pure).
  static Json banNhap(const CacBan& cac, qint64 so, const PhienBan& phien, const QDateTime& luc);
  // The period of the push tick for a wanted one: within 10..120 seconds.
  static int kepChuKy(int giay);

  // Knobs (tests shorten them).
  int henMs = 400;                  // the debounce
  qint64 nhipAnhBanMs = 45'000;     // the snapshot heartbeat
  void datHenGio(std::unique_ptr<HenGioBan> henGio);

 signals:
  // The not-yet-uploaded count changed (the screen stores it through its rebuild).
  void chuaLenDoi(int n);

 private:
  // The log tag of the table operations.
  static inline const QString kTag = QStringLiteral("ban_mo");
  qint64 bayGio() const { return dong_ho::bayGio(pt_.clock); }
  PhienBan phien() const { return pt_.phien ? pt_.phien() : PhienBan{}; }
  std::shared_ptr<AppDb> db() const { return pt_.db ? pt_.db() : nullptr; }
  LanBan& lan() const { return *lan_; }
  bool hien() const { return !conHien || conHien(); }
  QString uuidMoi() const;
  void khiHetHen();
  QList<qint64> layDaDoi();

  PhuThuoc pt_;
  std::shared_ptr<LanBan> lan_;
  MaDon maDon_;
  std::unique_ptr<HenGioBan> henGio_;
  QSet<qint64> daDoi_;  // tables changed since the last debounced save
  QSet<qint64> khongDoc_;
  bool dangNap_ = false;
  QSet<QString> dongKhiNap_;  // orders whose close was queued while the restore ran
  QSet<qint64> chuaGhi_;
  QList<std::pair<qint64, qint64>> doiChuaGhi_;  // moves and merges not on disk: (target, source)
  int soChuaLen_ = 0;

  QCoro::Task<> napDongCho();
  QCoro::Task<> ghiDongCho();
  // Drops the queued closes whose order a table here holds; answers whether any went.
  bool boDongDangGiu();

  QTimer* timerDay_ = nullptr;
  int chuKyGiay_ = 0;
  bool dangNhip_ = false;
  QHash<QString, qint64> dangDay_;  // order uuid: the table its running push was taken from
  QSet<QString> dayLai_;            // orders to push again once their running push ends
  KhoViec<DongCho> dong_;
  bool dangGuiDong_ = false;
  bool guiDongLai_ = false;
  std::optional<QString> loiDay_;
  bool dangDayAnhBan_ = false;
  bool dayAnhBanLai_ = false;
  std::optional<QString> anhBanCuoi_;
  qint64 lucAnhBan_ = 0;
};
