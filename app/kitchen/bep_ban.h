#pragma once
// The kitchen of the tables of one sales screen: new order lines printed on the kitchen printers
// exactly once, the failure records per table with their dialog and "told the kitchen", the
// kitchen reports of web orders, and cancellation tickets 1.5 s after the last removal, kept on
// disk ("bep.huy_cho", db/kho_viec) from the removal until they printed (kitchen/huy_bep_ban.cpp).
//
// Prints of one terminal run one after another (a chain of turns): a print starts once the
// previous one has applied its results, so a second press finds the lines already sent. Every
// change after a wait is applied by table number and line uid to the lines as they are then.
// The screen is reached only through ChuBep; the store server only through LuotBep.
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include "base/doc_json.h"
#include "base/dong_ho.h"
#include "db/kho_viec.h"
#include "kitchen/bao_bep.h"
#include "kitchen/luot_bep.h"
#include "kitchen/nut_in.h"
#include "order/cart_line.h"
#include "print/mau_hoa_don.h"
#include "print/nho_may_in.h"

class AppDb;
class HenGio;
class LuotInBep;
class PrintService;
struct DongInBep;
struct PrintResult;
struct TuyenBep;
struct ViecIn;

// What the kitchen needs of the screen that owns the tables.
class ChuBep {
 public:
  virtual ~ChuBep() = default;
  // The screen is shown (between its set-up and its tear-down).
  virtual bool hien() const = 0;
  virtual qint64 banHienTai() const = 0;
  // The table's lines as they are now; the live list to change inside capNhat (null: none).
  virtual QList<CartLine> dong(qint64 ban) const = 0;
  virtual QList<CartLine>* dongSua(qint64 ban) = 0;
  virtual QString maDon(qint64 ban) const = 0;     // order code, "" when none
  virtual qint64 soKhach(qint64 ban) const = 0;    // guests, 0 when none
  virtual QString khu(qint64 ban) const = 0;       // area name, "" for counters and no area
  virtual QString tenBanHien(qint64 ban) const = 0;
  virtual QString nhanVienIn() const = 0;          // the staff name printed by default
  virtual MauHoaDon mauPhieuBep() const = 0;
  virtual bool inTachBep() const = 0;
  virtual int soLienBep() const = 0;
  // The kitchen button's state and the table it refers to.
  virtual PrintBtnState& ttBep() = 0;
  virtual std::optional<qint64>& banTtBep() = 0;
  virtual void phucVu(qint64 ban) = 0;             // marks the table as being served
  // One change of state: runs f, redraws, schedules the save of the current table.
  virtual void capNhat(const std::function<void()>& f) = 0;
  virtual void veLai() = 0;
  virtual void luuBan(qint64 ban) = 0;             // saves a table, not awaited
  virtual void tin(const QString& text) = 0;       // the short message bar
  // The failure dialog: "tay" for "Told the kitchen", none for "Close" or a tap outside.
  virtual QCoro::Task<std::optional<QString>> hopBepHong(QString title, QString body) = 0;
  // A confirmation ("Cancel" / "OK"): true for OK.
  virtual QCoro::Task<bool> xacNhan(QString title, QString text) = 0;
  virtual QCoro::Task<> thongTin(QString title, QString text) = 0;
  // The audit record of the action (its table argument none), not awaited.
  virtual void ghiLog(QString action, std::optional<QString> newValue, Json meta) = 0;
  // The writer of a kitchen print's audit record, naming that table and order code, under the
  // session and store signed in now: it outlives the screen. Its db is the store's connection to
  // write through (none: the one of the call to ghiLogIn).
  using GhiLogIn = std::function<void(QString action, Json meta, std::shared_ptr<AppDb> db)>;
  virtual GhiLogIn ghiLogIn(qint64 ban, QString maDon) = 0;
  // The open tables were restored from the store file (the outcomes of prints that outlived an
  // earlier screen can be applied to them).
  virtual bool banDaNap() const { return true; }
  // The quick upload of audit records, not awaited.
  virtual void dayLogNgay() = 0;
};

// One removed unit batch waiting for its cancellation ticket.
struct MonHuyBep {
  QString category;
  qint64 khach = 0;
  QString productId;
  qint64 sl = 0;
  QString soHd;
  QString ten;
  QString uid;         // the line's
  qint64 sentSau = 0;  // the line's sent quantity once the units were removed
};

// The cancellations of one table printed as one ticket a printer: waiting for the table's delay
// (cho), then on their way, with the printers the ticket is out on.
struct DotHuyBep {
  QString req;  // its id
  bool cho = false;
  qint64 ban = 0;
  QString nhan, khu, nhanVien;  // the table's label and area, the staff name printed
  QList<MonHuyBep> mon;
  QStringList xong;
};

// One kitchen print on its way, on disk ("bep.dang_in", db/kho_viec) in its store's file from
// before its bytes leave until its outcome is applied to the table's lines: at once while its
// screen is shown, else by the next screen of that store once its tables are restored. A print
// an earlier run left without an outcome (killed) is recorded as not confirmed.
struct ViecInBep {
  QString req;
  qint64 ban = 0;
  QStringList uids;           // the lines on the ticket
  bool xong = false;          // the outcome is known
  QMap<QString, qint64> daIn;  // printed: uid -> the upper end of its range
  QStringList uidsLoi;        // failed or without a printer
  QString loi;
  bool khongRo = false;
  bool phucVu = false;         // no printer failed
  std::optional<QString> nhanVien;
  std::optional<qint64> webOrderId;
};

// What a print gave, for a caller that reads it after the screen went (a tablet order).
struct KetQuaInBep {
  bool daBiet = false;
  QStringList uidsLoi;
  QString loi;
};

class BepBan : public QObject {
  Q_OBJECT
 public:
  struct PhuThuoc {
    PrintService* in = nullptr;   // none: PrintService::chung()
    nho_may_in::LayCsdl db;       // the database of the settings and printers
    Clock dongHo;                 // local time of tickets and records
    HenGio* hen = nullptr;        // none: HenGio::chung() (cancellation delays outlive the screen)
    std::function<void()> keu;    // none: AmBao::keu
    BaoBep::Gui guiBao;           // sends one web-order report
  };
  // Waits in milliseconds; tests shorten them.
  struct ThoiGian {
    int huy = 1500;    // cancellation ticket after the last removal of a table
    int hetOk = 2000;  // kitchen button from ok back to idle
  };

  BepBan(ChuBep& chu, PhuThuoc pt, QObject* parent = nullptr);
  ~BepBan() override;

  // The store server's claims; none: printed unguarded.
  void datLuot(std::shared_ptr<LuotBep> luot) { luot_ = std::move(luot); }

  // ---- Printing ---------------------------------------------------------------------------
  // Prints the unsent quantities of a table (none: the current table). chiUid: only those
  // lines, and no "Nothing new" message; nhanVien: the staff label on the ticket; webOrderId:
  // the web order whose kitchen state is reported; daBiet: called once the outcome is recorded
  // (the printed lines marked, the failed ones in their record), before the dialogs that tell
  // the cashier, and at the latest when the print ends. Completes when the print and its
  // dialogs end.
  // kq, when given, is filled before daBiet is called.
  // A print of a table that a print begun under an earlier screen of this store still has in
  // hand waits for it and starts from its outcome.
  QCoro::Task<> printKitchen(std::optional<qint64> ban = std::nullopt, std::optional<QSet<QString>> chiUid = std::nullopt,
                             std::optional<QString> nhanVien = std::nullopt, std::optional<qint64> webOrderId = std::nullopt,
                             std::function<void()> daBiet = {}, std::shared_ptr<KetQuaInBep> kq = {});
  // The outcomes of prints whose screen went before they ended, applied to the restored tables
  // (sent quantities raised, failures recorded), and prints an earlier run left without an
  // outcome recorded as not confirmed; then they leave the store file. Nothing before the
  // tables were restored.
  QCoro::Task<> apBepDaLuu();
  static constexpr const char* kDangIn = "bep.dang_in";
  static Json goiDangIn(const QList<ViecInBep>& ds);
  static QList<ViecInBep> docDangIn(const Json& a);

  // ---- Failed tickets ---------------------------------------------------------------------
  // The table's lines listed in its record that still have an unsent quantity.
  QList<CartLine> monBepLoi(qint64 ban) const;
  // The table's failed lines may be in the kitchen: a printer took their ticket without
  // confirming it (their labels say "not confirmed", not "failed").
  bool bepKhongRo(qint64 ban) const;
  // The line of the table is listed in its record and still unsent.
  bool dongBepLoi(qint64 ban, const QString& uid) const;
  // The kitchen button for a table: printing while its print runs, error while it has failed
  // lines, else the button state when it refers to the table, else idle.
  PrintBtnState trangThaiNut(qint64 ban) const;
  // Records a failure (loi given) or, on success, reports the web order "ok" and re-checks.
  // khongRo: a printer took the ticket without confirming it, so the kitchen may have it.
  QCoro::Task<> ghiBepLoi(qint64 ban, std::optional<QString> loi, QStringList uids, std::optional<QString> nhanVien,
                          std::optional<qint64> webOrderId, bool khongRo = false);
  // Clears the records whose lines were all sent, removed or closed, and reports their web orders.
  QCoro::Task<> xetBepLoi();
  QCoro::Task<> hopBepHong(qint64 ban, QStringList lines);
  QCoro::Task<> daBaoBep(qint64 ban);
  // "bep.loi" (the records by table) and "bep.bao_cho" (the report queue), two lists of
  // db/kho_viec in the store's file; failures ignored (logged). The load replaces what is in
  // memory with what is stored, when something is.
  QCoro::Task<> luuBepLoi();
  QCoro::Task<> napBepLoi();
  // One stored entry of either list: its key (the table, the web order) and its JSON.
  struct MucLuu {
    QString req;
    Json o;
  };

  // ---- Web-order reports -------------------------------------------------------------------
  QCoro::Task<> baoBep(QList<qint64> ids, QString tt, std::optional<QString> loi = std::nullopt);
  QCoro::Task<> dayBaoBep();

  // ---- Cancellation tickets -----------------------------------------------------------------
  static constexpr const char* kHuyCho = "bep.huy_cho";
  // Notes units of a line removed after they went to the kitchen (on disk before it returns);
  // the table's ticket prints after the last removal of a burst.
  void baoHuyBep(qint64 ban, const CartLine& line, qint64 sl);
  // Prints the table's waiting cancellations now.
  QCoro::Task<> inHuyBep(qint64 ban);
  // Prints the cancellations an earlier run kept on disk and did not print (it was closed or
  // killed first), after the tables were restored: an item whose line the restored table still
  // holds as sent is dropped, since that removal never reached the disk; a ticket already out
  // on one printer of its batch is not printed there again. A batch still in hand in this
  // process (its delay or its print outlived the screen that noted it) is left to its own work.
  // Completes when all were sent.
  QCoro::Task<> inHuyBepDaLuu();
  // The setting's form of the cancellations (pure): {"cho": [waiting], "dang_in": [on their way]}.
  static Json goiHuy(const QList<DotHuyBep>& ds);
  static QList<DotHuyBep> docHuy(const Json& o);

  QMap<qint64, Json> bepLoiTheoBan;
  bool dangHopBepHong = false;
  QList<qint64> banBepLoiCho;
  std::shared_ptr<BaoBep> bao;
  ThoiGian thoiGian;

  // The cancellations of this store waiting for their table's delay.
  using HuyTheoBan = QMap<qint64, QList<MonHuyBep>>;
  HuyTheoBan huyBepTheoBan() const;

 private:
  struct MayIn;
  QCoro::Task<> inBepTrongKhoa(qint64 ban, std::shared_ptr<LuotInBep> luot, std::optional<QSet<QString>> chiUid,
                               std::optional<QString> nhanVien, std::optional<qint64> webOrderId,
                               std::function<void()> daBiet, std::shared_ptr<KetQuaInBep> kq);
  // Waits while a print of the table begun by another screen of this store is in hand.
  QCoro::Task<> choViecKhac(qint64 ban);
  // The kitchens alive in the process (the screens that may take up an outcome).
  static QList<BepBan*>& cacBep();
  static QCoro::Task<> ghiDangIn(std::shared_ptr<TepViec<ViecInBep>> tep);
  // The end of a print whose screen went: its outcome written into its store's file, its audit
  // record written there, and the screens of that store told.
  static QCoro::Task<> ketThucSauManHinh(std::shared_ptr<TepViec<ViecInBep>> tep, ViecInBep viec, ChuBep::GhiLogIn ghiLog,
                                         Json nhatKy);
  // The parts of the print that touch the screen, the printers' settings or the store server.
  std::optional<QList<CartLine>> dongChuaGui(qint64 ban, const std::optional<QSet<QString>>& chiUid);
  QCoro::Task<std::optional<MayIn>> napMayIn(qint64 ban, std::shared_ptr<LuotInBep> luot,
                                             const QList<CartLine>& pending, bool ghiLoi,
                                             std::optional<QString> nhanVien, std::optional<qint64> webOrderId);
  QCoro::Task<std::optional<BanDoLuotBep>> xinLuotBep(qint64 ban, const QList<CartLine>& pending);
  QCoro::Task<QList<ViecIn>> lapViecIn(qint64 ban, const TuyenBep& tuyen, bool beep, std::optional<QString> nhanVien);
  QCoro::Task<> baoKhongMayNao(qint64 ban, std::shared_ptr<LuotInBep> luot, QList<DongInBep> parts, bool coCap,
                               std::optional<QString> nhanVien, std::optional<qint64> webOrderId);
  void apKetQuaLenDong(qint64 ban, const TuyenBep& tuyen, const QSet<QString>& mayHong, const QSet<QString>& khongRo,
                       bool coCap);
  QCoro::Task<> hopLoiHoacCho(qint64 ban, const QList<PrintResult>& ketQuaLoi, const TuyenBep& tuyen);
  QCoro::Task<> baoMayImLang(QStringList imLang);
  void hetMauInXong();
  void datBanGhi(const std::function<void()>& f);
  PrintService& in() const;
  HenGio& hen() const;
  qint64 bayGio() const { return dong_ho::bayGio(pt_.dongHo); }

  ChuBep& chu_;
  PhuThuoc pt_;
  std::shared_ptr<LuotBep> luot_;
  std::shared_ptr<LuotInBep> duoiChuoi_;
  QSet<qint64> banDangIn_;
  // The cancellations waiting and on their way; the delays and prints hold the list of their
  // store's file and outlive this object.
  void taoHuy();
  void sauKhiNapHuy(std::function<void(const std::shared_ptr<TepViec<DotHuyBep>>&)> f);
  QCoro::Task<> napHuy();
  std::unique_ptr<KhoViec<MucLuu>> loiKho_, baoKho_;
  std::unique_ptr<KhoViec<ViecInBep>> dangIn_;
  QSet<QString> cuaMinh_;  // the prints of dangIn_ this object runs
  bool daNapLoi_ = false;  // the failure records were read (an outcome may add to them)
  std::unique_ptr<KhoViec<DotHuyBep>> huy_;
  QList<std::function<void(const std::shared_ptr<TepViec<DotHuyBep>>&)>> sauNapHuy_;  // notes made before it was read
  bool dangNapHuy_ = false;
};
