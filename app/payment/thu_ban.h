#pragma once
// Checkout of one table: the invoice rules, the points against the bill, the store server's
// lock, the timers stopped, the deposit, one payment dialog per payer (or equal shares), the lock
// again, the invoice number, the record journaled and queued, the audit record, the table
// cleared (its open_orders row deleted), the debt query and the bill.
//
// UI-free: the sales screen hands over its dialogs and effects (ManHinhThu) and the table as it
// is at the press of Pay (BanThu); what the screen must record comes back in KetQuaThu and
// through the callbacks, in the order of the flow. Until the sale is on disk the checkout can
// end without a trace (timers run again, charges reversed, lock released): a sale that neither
// the store's database nor the journal took (a full disk) is not recorded and the cashier is
// told so; one that either holds is recorded, and the other catches up when it can.
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "base/doc_json.h"
#include "base/dong_ho.h"
#include "order/ban_json.h"
#include "order/tong_don.h"
#include "payment/hop_thanh_toan_state.h"
#include "payment/ket_qua_tra.h"
#include "print/thu_tren_bill.h"
#include "services/cai_dat_quan.h"
#include "services/nhat_ky_don.h"

class AppDb;
class Session;
class SoDen;
class SoHoaDon;

// The paying table at the press of Pay.
struct BanThu {
  qint64 soBan = 0;
  DauVaoTong vao;                    // its lines and the values its totals come from
  std::optional<QString> code;       // order code
  std::optional<QString> customer;   // customer text
  std::optional<QString> khachId;
  std::optional<QString> note;
  std::optional<QString> uuid;       // the order's uuid (the store server's close)
  std::optional<DiemDoi> diem;
  std::optional<CocBan> coc;
  std::optional<double> tongIn;      // total on the last provisional bill
  qint64 lanIn = 0;                  // bill prints
  std::optional<DsPhongDangO> dsPhong;
};

// What the sales screen records of one finished checkout.
struct KetQuaThu {
  bool daGhi = false;                // a sale was recorded
  QString soHoaDon;
  QString uuid;
  Json record;
  QList<KetQuaTra> ketQua;
  QList<double> phan;
  double cocDung = 0;
  double cocThoi = 0;
  double total = 0;
  QList<Json> caEntries;             // for the shift's list, in order
  std::optional<double> cocTrongCa;  // minus the deposit's change handed back (also in its summary)
  QDateTime luc;                     // the invoice time
};

// The paid bill to print, with the table as it was before clearing.
struct BillSauThu {
  BanThu ban;                        // lines billed up to the invoice time, customer text as it was
  QString soHoaDon;
  QDateTime luc;                     // the invoice time: the bill's date, as a reprint gives it
  ThuTrenBill thu;                   // how it was paid
};

// The sales screen's side of checkout. Empty members are skipped as said.
struct ManHinhThu {
  std::function<bool()> conMo;                                        // empty: always shown
  std::function<void(QString)> snack;
  std::function<QCoro::Task<>(QString title, QString text)> info;
  std::function<QCoro::Task<bool>(bool ghiNo)> kiemLuat;              // empty: every rule met
  // The lock: true held, false no lock, none stop. Empty: false.
  std::function<QCoro::Task<std::optional<bool>>()> khoaBan;
  std::function<QCoro::Task<bool>()> giuKhoaLai;                      // empty: true
  std::function<void()> moKhoa;                                       // release the lock
  std::function<void()> batDauPhu;                                    // rooms reload, rates refresh
  // Timed lines whose end time or quantity the checkout changed (stopped at Pay, running again
  // when it ends without a sale): those lines only; the screen applies them with ThuBan::apGio.
  std::function<void(const QList<CartLine>&)> datDong;
  // "Paid by the deposit": true "Pay + Print", false "Pay", none cancelled.
  std::function<QCoro::Task<std::optional<bool>>(double dung, double thoi)> xacNhanCoc;
  std::function<QCoro::Task<std::optional<KetQuaTra>>(VaoHopThanhToan)> hopThanhToan;
  std::function<QCoro::Task<std::optional<KhachNo>>()> chonKhachNo;
  std::function<QCoro::Task<std::optional<bool>>(QString title, QString text)> hoi;  // OK/Cancel
  std::function<void(const QList<KetQuaTra>&)> hoanThe;               // reverse prepaid charges
  std::function<QCoro::Task<std::optional<double>>(QString khachId)> noKhach;  // a debtor's debt
  std::function<void(QString action, nhat_ky_don::ChiTiet chiTiet)> log;
  std::function<void()> dayOutbox;                                    // upload, not awaited
  // A sale kept in the backup journal only: the journal is to be queued again when the database
  // takes writes (so_den::xepLai), not awaited.
  std::function<void()> xepLaiSau;
  // Clears the table in memory and records the shift entries (the store-LAN close included).
  std::function<void(const KetQuaThu&)> dongBan;
  std::function<void(BillSauThu)> inBill;                             // not awaited
};

class ThuBan {
 public:
  // soHoaDon: the invoice numbers; soDen: the bill backup journal (none: no journal, which
  // counts as a failed write); db: the store's database, read at each checkout; session: the
  // signed-in session (its location and store); clock: now.
  ThuBan(SoHoaDon& soHoaDon, SoDen* soDen, std::function<std::shared_ptr<AppDb>()> db, const Session* session,
         Clock clock = {});

  // One checkout (chia: guests paying equal shares, 2..20; ghiNo: open on "On credit"). A second
  // call while one runs is refused with a message and gives a result that recorded nothing.
  // Never throws but for a rebuild that discards an open dialog.
  QCoro::Task<KetQuaThu> pay(BanThu ban, CaiDatQuan caiDat, ManHinhThu mh, int chia = 1, bool ghiNo = false);
  bool dangThu() const { return dangThu_; }

  // Attempts of the queue write before it is reported (a test may lower it).
  int lanThuHangDoi = 3;
  // The setting that keeps the shift's invoice summaries on disk (JSON lines, see so_lieu_ca):
  // each sale appends its own in its transaction. Empty: not kept.
  QString khoaCa;

  // The end times and quantities of the changed timed lines put on the table's lines of the same
  // uid; nothing else of any line changes (kitchen and bill marks stay as they are now).
  static void apGio(QList<CartLine>& lines, const QList<CartLine>& doi);

  // Pieces, exposed for the tests.
  // The description of one payment for the audit record.
  static QString moTaTra(const KetQuaTra& kq);
  // The text of the "payment" audit record.
  static QString moTaThanhToan(const QList<KetQuaTra>& ketQua, const QList<double>& phan, double cocDung,
                               double cocThoi, const std::optional<CocBan>& coc);

 private:
  SoHoaDon& soHoaDon_;
  SoDen* soDen_;
  std::function<std::shared_ptr<AppDb>()> db_;
  const Session* session_;
  Clock clock_;
  bool dangThu_ = false;
};
