#pragma once
// The remote requests and orders of one sales screen (web, QR codes, staff phones): the poll of
// the back end's list and its dispatch, the order-signal check with the reachability re-check,
// the take of a request with its retries, the handlers of table requests, bill and staff calls,
// provisional bills and kitchen reprints, the orders of items of staff phones, and the accept and
// reject of QR orders. The rules are order/don_web's; the screen is reached only through
// ChuDonTuXa, the back end and the database through PhuThuoc.
//
// Each request this terminal takes has one record (Nhan) from the moment a poll or the cashier
// starts its take until it is settled and no poll started before it can list it again.
//
// Exactly once:
// - A take of an order of items is kept on disk ("don_web.dang_nhan", a list of db/kho_viec)
//   with its request id and
//   its lines' ids before it leaves, until its lines are on the table: a take whose answer was
//   lost goes again under the same id (which the back end answers with its first result), at the
//   next poll or the next start, and its lines are never added twice. A take refused with a
//   known answer (taken elsewhere, gone) is dropped; one whose outcome is not known stays.
// - One id is taken at a time: a request listed by a later poll while its take runs is left.
// - The resume of kept takes (tiepDonDangNhan) leaves alone a QR order whose acceptance of this
//   run is under way: that acceptance finishes its own take.
// - A request for a table outside the floor plan, or an order refused by dongTuMon, is refused
//   whole: a staff one is rejected on the back end with the reason and shown, a QR one says why
//   at the accept and keeps waiting. Staff requests that come before the floor plan was read
//   wait for it (daNapSoDo polls again).
// - Only the newest poll started applies its reply; a QR order taken or rejected here stays off
//   the waiting list until a poll started after it answers.
// - A provisional bill or kitchen reprint asked from a staff phone and taken here is answered
//   once, printed or not: its answer is owed in the store's file ("don_web.tra_loi", a list of
//   db/kho_viec) from the take until it is handed on. While the screen is shown the kitchen
//   reports carry it; after the screen went (a sign-out, another user, a store switch, a
//   refused session) it goes under the session that took the request, and one that could not
//   go waits in that store's file; the store's next screen sends what is owed there (after a
//   kill: not confirmed).
// Every continuation after a wait checks that this object still exists; nothing here throws
// but acceptWebOrder (a record that does not read, or the take's last failure).
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QColor>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include "base/doc_json.h"
#include "base/dong_ho.h"
#include "db/kho_viec.h"
#include "order/cart_line.h"
#include "order/don_web.h"
#include "services/nhat_ky_don.h"

class LoiApi;

class AppDb;
class BanMo;
struct CacBan;
class PosApi;

// What the remote orders need of the screen that owns the tables.
class ChuDonTuXa {
 public:
  virtual ~ChuDonTuXa() = default;
  // The screen is shown (between its set-up and its tear-down).
  virtual bool hien() const = 0;
  // The open tables have been restored (kept takes are resumed only then).
  virtual bool banDaNap() const = 0;
  // The open tables: their orders, the order codes, the sources and the open marks.
  virtual BanMo& banMo() = 0;
  // The tables of the floor plan in force.
  virtual qint64 soBan() const = 0;
  // The session's location and user; none without a session.
  virtual std::optional<qint64> locationId() const = 0;
  virtual std::optional<qint64> userId() const = 0;
  // The take's first retry wait in milliseconds (then twice, four times that), read per take.
  virtual int buocThuLai() const = 0;
  // The back end's reachability as the screen shows it.
  virtual bool coMang() const = 0;
  virtual void datCoMang(bool co) = 0;
  // While not reached: whether something other than the back end answered (else there was no
  // answer at all); the screen's band and lamp say which.
  virtual bool traLoiLa() const { return false; }
  virtual void datTraLoiLa(bool) {}
  // One change of state: runs f, redraws, schedules the save of the current table.
  virtual void capNhat(const std::function<void()>& f) = 0;
  virtual void veLai() = 0;
  virtual QCoro::Task<> luuBan(qint64 ban) = 0;
  // The push of the snapshot of open tables, not awaited.
  virtual void dayAnhBan() = 0;
  // The audit record of the action, not awaited (ghiLog) or awaited (ghiLogCho).
  virtual void ghiLog(QString action, nhat_ky_don::ChiTiet ct) = 0;
  virtual QCoro::Task<> ghiLogCho(QString action, nhat_ky_don::ChiTiet ct) = 0;
  // The quick upload of audit records, not awaited.
  virtual void dayLogNgay() = 0;
  virtual void tin(const QString& text) = 0;  // the short message bar
  virtual void keu() = 0;                     // the alert sound
  // The bill and staff call bar, with the alert sound; nothing without a bar.
  virtual void goiBan(const QString& text, const QColor& mau) = 0;
  // The provisional bill of a table asked from outside (nguoiBam: who asked); xong is told none
  // when it printed, else the error text (not told when nothing was tried).
  virtual QCoro::Task<> inTamTinh(qint64 ban, QString nguoiBam, std::function<void(std::optional<QString>)> xong) = 0;
  // The kitchen print of those lines of a table, reported as the web order's kitchen state.
  virtual QCoro::Task<> inBep(qint64 ban, QSet<QString> uids, QString nhanVien, qint64 webOrderId) = 0;
  // The table's lines whose kitchen ticket failed.
  virtual QList<CartLine> monBepLoi(qint64 ban) const = 0;
  // Reports the kitchen state of web orders to the back end.
  virtual QCoro::Task<> baoBep(QList<qint64> ids, QString tt, std::optional<QString> loi = std::nullopt) = 0;
  // The table may be shown to this user; going to it on the tables' tab.
  virtual bool duocXemBan(qint64 ban) const = 0;
  virtual void denBan(qint64 ban) = 0;
  // The permission to accept or reject QR orders (viec: what is asked), asked as the store says.
  virtual QCoro::Task<bool> choPhepXacNhan(QString viec) = 0;
  // A QR order for a table with lines: "merge", "other" (new guests), or none (hold).
  virtual QCoro::Task<std::optional<QString>> hoiXungDot(qint64 ban) = 0;
  // A free table picked by the cashier; none when cancelled.
  virtual QCoro::Task<std::optional<qint64>> chonBanTrong() = 0;
  // The confirmation of a QR order's rejection (its table as delivered, its total): true for OK.
  virtual QCoro::Task<bool> xacNhanTuChoi(QString ban, double tong) = 0;
};

class DonTuXa : public QObject {
  Q_OBJECT
 public:
  struct PhuThuoc {
    std::function<PosApi*()> api;                // null: no back end
    std::function<std::shared_ptr<AppDb>()> db;  // null: no database
    Clock dongHo;                                // the terminal's clock (server-clock offset, re-check)
  };
  static constexpr const char* kDangNhan = "don_web.dang_nhan";
  static constexpr const char* kTraLoi = "don_web.tra_loi";
  // The answer owed to a staff phone for a request taken here (its kitchen report).
  struct TraLoiCho {
    QString req;  // the web order's id as text
    qint64 id = 0;
    QString tt;
    std::optional<QString> loi;
  };
  // The answers given when the terminal did not print (its session ended, the print was not
  // made) and when a stopped run cannot know.
  static constexpr const char* kKhongIn = "not printed on the terminal (its session ended or the print was cancelled); ask again";
  static constexpr const char* kKhongRo = "not confirmed: the terminal stopped before it finished; check the printer, ask again if nothing came out";

  DonTuXa(ChuDonTuXa& chu, PhuThuoc pt, QObject* parent = nullptr);
  ~DonTuXa() override;

  // ---- the poll and the signals -------------------------------------------------------------
  // One poll of the back end's list: reachability, server clock and signal paths kept, requests
  // dispatched, the QR list replaced, kept takes resumed; an alert for a new QR order.
  QCoro::Task<> pollWebOrders();
  // The order-signal check: a changed signal polls; the reachability re-check.
  QCoro::Task<> ngheChuong();
  void xacNhanMang(bool reached);
  // The floor plan in force has been read: staff requests that waited for it are polled again.
  void daNapSoDo();
  bool soDoDaNap() const { return soDoDaNap_; }

  // ---- QR orders (the pending-orders tab) ---------------------------------------------------
  // Accepts a waiting QR order (permission, bounds, the table-conflict dialog, the take);
  // raises when the record does not read or the take's failure escapes.
  QCoro::Task<> acceptWebOrder(Json rec);
  // Rejects a waiting QR order after the permission and the confirmation.
  QCoro::Task<> rejectWebOrder(Json rec);

  // ---- kept takes ------------------------------------------------------------------------------
  // Every kept take not running taken again under its id, then merged (after the restore of the
  // open tables, and at each poll).
  QCoro::Task<> tiepDonDangNhan();
  // The takes kept on disk, and whether one of the request is.
  const QList<don_web::DonDangNhan>& donDangNhan() const { return giu_.ds(); }
  bool daGiu(qint64 id) const;

  // ---- the takes under way ----------------------------------------------------------------------
  // The request's take runs or has finished here: a later listing of it is left alone.
  bool dangNhan(qint64 id) const { return nhan_.value(id).chay; }
  // A QR order's acceptance by the cashier runs (its row shows it); any.
  bool dangChapNhan(qint64 id) const { return nhan_.value(id).chapNhan; }
  bool coDangChapNhan() const;
  // The tasks this unit runs without an awaiter (a poll's handlers, resumed takes, polls again)
  // that have not ended yet: none once all the work started so far is over.
  int soViecNen() const { return viecNen_; }

  // What the poll last read, for the screen.
  QList<Json> donWeb;                     // the QR orders waiting, in reply order
  std::optional<QDateTime> gioMayChu;     // the back end's clock at the poll, and ours then
  std::optional<QDateTime> gioMayLucKeo;
  std::optional<QString> sig, sigM, sigMc;  // the signal paths: orders; prices; store settings

 private:
  // The take with its retries under one request id (reqId, else a new one); raises the last
  // failure.
  QCoro::Task<> nhanYeuCau(qint64 id, std::optional<QString> code, std::optional<QString> reqId = std::nullopt);
  // The take of a handler: false when it failed (the code given back when traMa, the id released).
  QCoro::Task<bool> layYeuCau(qint64 id, qint64 ban, std::optional<QString> code, bool traMa);
  std::optional<std::pair<qint64, qint64>> moiYeuCau(const Json& rec);
  QCoro::Task<std::optional<std::pair<qint64, qint64>>> layYeuCauBan(const Json& rec);
  QCoro::Task<> moBanTuWeb(Json rec);
  QCoro::Task<> baoBan(Json rec);
  QCoro::Task<> inTamTinhTuWeb(Json rec);
  QCoro::Task<> inLaiBepTuWeb(Json rec);
  // The answer the request's phone is owed, written before anything else is done with it (none:
  // it could not be kept). An answer handed to the screen's kitchen reports leaves the file.
  static QCoro::Task<std::shared_ptr<TepViec<TraLoiCho>>> noTraLoi(std::shared_ptr<AppDb> db, TraLoiCho tl);
  static QCoro::Task<> daTraLoi(std::shared_ptr<TepViec<TraLoiCho>> tep, QString req);
  // After the screen went: the answer sent under the session that took the request; kept in its
  // store's file when it could not be.
  static QCoro::Task<> traLoiSauManHinh(std::shared_ptr<TepViec<TraLoiCho>> tep, QPointer<PosApi> api,
                                        std::optional<QString> token, TraLoiCho tl);
  // The answers owed in the store's file that no work of this process holds, handed to the
  // kitchen reports.
  QCoro::Task<> traLoiConNo();
  QCoro::Task<> nhanDonNhanVien(Json rec);
  // A staff request this terminal refuses (lyDo in English, hien for the screen): shown, and
  // rejected on the back end with the reason.
  QCoro::Task<> tuChoiDonNhanVien(Json rec, qint64 id, qint64 ban, QString lyDo, QString hien);
  QCoro::Task<> nhanDonQr(Json rec, qint64 id);
  // The kept takes: read once; a take started (false: not kept, so not taken); one finished or
  // refused; one run to its end (the take again under its id, then the merge), in its steps.
  QCoro::Task<bool> napDonDangNhan();
  QCoro::Task<bool> batDauDonTuXa(don_web::DonDangNhan d);
  QCoro::Task<> boDonDangNhan(qint64 id);
  QCoro::Task<> xongDonTuXa(qint64 id);
  QCoro::Task<bool> xong1BatDau(qint64 id, const don_web::DonDangNhan& d);
  void xong1Het(qint64 id, bool qr);
  QCoro::Task<> xong2KhongNhan(const don_web::DonDangNhan& d, const LoiApi& loi);
  QSet<QString> xong3LenBan(const don_web::DonDangNhan& d);
  void xong5NhatKy(const don_web::DonDangNhan& d, qint64 soDong);
  QCoro::Task<> xong6InBepVaBao(const don_web::DonDangNhan& d, QSet<QString> uids, qint64 soDong);
  // The kept takes read, and a take of id already on its way (its answer lost, or the program
  // stopped) run on to its end. True when it was, or this unit went meanwhile: nothing more to do.
  QCoro::Task<bool> tiepDonDangNhan(qint64 id);
  // A task run without an awaiter, counted in soViecNen until it ends.
  void chayNen(QCoro::Task<> task);
  QCoro::Task<> demViecNen(QCoro::Task<> task);
  CacBan& cac();
  QDateTime bayGio() const;
  PosApi* api() const;

  // One request's take on this terminal.
  struct Nhan {
    bool chay = false;      // its take runs or finished: a later listing of it is left alone
    bool chapNhan = false;  // a QR order whose acceptance by the cashier runs
    bool xong = false;      // its kept take is being run to its end
    // A QR order taken or rejected here: the polls started by then. A poll started before may
    // still list the order and must not bring it back as waiting.
    std::optional<quint64> layLuc;
    bool rong() const { return !chay && !chapNhan && !xong && !layLuc; }
  };
  // The record of id changed by f; dropped once nothing is left in it.
  void sua(qint64 id, const std::function<void(Nhan&)>& f);

  ChuDonTuXa& chu_;
  PhuThuoc pt_;
  quint64 lanPoll_ = 0;  // polls started; only the newest applies its reply
  QHash<qint64, Nhan> nhan_;
  KhoViec<don_web::DonDangNhan> giu_;  // the takes kept on disk
  std::optional<QString> sigDaNghe;
  bool dangNgheChuong = false;
  std::optional<QDateTime> lucXacNhanMang;
  bool soDoDaNap_ = false;
  bool choSoDo_ = false;
  int viecNen_ = 0;
};
