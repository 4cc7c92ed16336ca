#pragma once
// The table deposits' takes and closes, kept on disk until they are settled.
//
// A take or a close is written to the local setting "coc.viec" with its request id before it is
// sent, and the id is kept across every attempt (the HTTP layer's own resend included), so the
// back end answers a repeat with its first result. When the answer is lost, cut or late, the
// same request is sent once more before the caller is told anything: the outcome is then done,
// refused (the back end answered no) or still open. An open one stays on disk; giaiQuyet sends it
// again (the screen runs it before every reload of the deposits and so at every start). A
// deposit taken or refunded keeps its entry until its slip has printed, or the printer's error
// was handed back, so a slip cut off by a kill is printed at the next start (choIn, inPhieu).
//
// Everything runs on the UI loop. No operation raises; a failure to write the setting is logged
// (the request is then not sent).
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include "base/doc_json.h"
#include "db/kho_viec.h"
#include "order/ban_json.h"
#include "order/coc_ban.h"
#include "print/dong_in.h"

class AppDb;
class PosApi;
class PrintService;

class ViecCoc : public QObject {
  Q_OBJECT

 public:
  // The key of the local setting that holds the jobs.
  static inline const QString kKhoa = QStringLiteral("coc.viec");

  // One take or close.
  struct Viec {
    QString req;               // the request id
    bool dong = false;         // a close; else a take
    bool hoan = false;         // a close that refunds (else keeps the deposit)
    bool xong = false;         // done on the back end; its slip is still to print
    qint64 ban = 0;
    Json than;                 // the request body ("action", "staff", "req_id" for a close)
    CocBan coc;                // a close: the deposit; a take once done: the record answered
    QString tenKhach;
    std::optional<QDateTime> hen;
    std::optional<qint64> soKhach;
    QString tenQuan;           // the slip's store name and staff name
    QString nhanVienIn;
    qint64 luc = 0;            // when it was asked for (ms since the epoch)
    QString maHoan;            // a refund once done: its code
  };
  enum class Ket {
    xong,    // done: the record (take) or the refund code (close) are in viec
    tuChoi,  // refused by the back end: nothing was done
    chuaRo,  // still open: kept, settled later
  };
  struct KetQua {
    Ket ket = Ket::chuaRo;
    Viec viec;
    std::exception_ptr loi;  // tuChoi and chuaRo: the last failure
  };

  struct PhuThuoc {
    std::function<std::shared_ptr<AppDb>()> db;
    std::function<PosApi*()> api;
    // The printer of the slips; none: PrintService::chung().
    PrintService* may = nullptr;
  };
  explicit ViecCoc(PhuThuoc pt, QObject* parent = nullptr);

  // The limit of each attempt.
  int hanMs = 12'000;

  // Takes a deposit with the body of coc_ban::thanNhanCoc. A take for the same table, amount and
  // method whose outcome is still open is sent again under its own id instead of a new one.
  QCoro::Task<KetQua> nhan(coc_ban::YeuCauCoc y, QString tenQuan, QString nhanVienIn);
  // Refunds (hoan) or keeps a deposit; a close of the same deposit whose outcome is open is sent
  // again under its id. micro and posNo make the id ("dc-", micro, "-", posNo).
  QCoro::Task<KetQua> dong(qint64 ban, CocBan coc, bool hoan, QString nhanVien, QString tenKhach, QString tenQuan,
                           QString nhanVienIn, qint64 micro, qint64 posNo);
  // Sends every job whose outcome is open (and that is not being sent now) once more: the
  // results of those now done or refused, in the jobs' order; the open ones stay.
  QCoro::Task<QList<KetQua>> giaiQuyet();
  // Prints the slip of a job that is done and drops the job: the printer's error text, none when
  // it printed or no bill printer is set. A job that is not done, or whose slip is being printed
  // (by this object or another over the same store file: it is in hand), is left alone (none);
  // so is a job whose ViecCoc goes before its slip is sent (none). A slip sent ends its job in its
  // own store's file, also when the ViecCoc went while it printed.
  QCoro::Task<std::optional<QString>> inPhieu(QString req);
  // Every job that is done and waits for its slip (not being printed in this process), in order.
  QCoro::Task<QList<Viec>> choIn();
  // Every job on disk, in order.
  QCoro::Task<QList<Viec>> tatCa();

  // The setting's form (pure).
  static Json goi(const QList<Viec>& ds);
  static QList<Viec> doc(const Json& ds);
  // The slip of a job (pure): store, time, staff, table, customer, booked-for time, guests,
  // method, amount, code and refund mark.
  static PhieuCoc phieu(const Viec& v);

 private:
  // A new job: on disk first, then sent; tuChoi (why) when it cannot be written.
  QCoro::Task<KetQua> ghiRoiGui(Viec v, const char* why);
  QCoro::Task<KetQua> gui(QString req);

  PhuThuoc pt_;
  KhoViec<Viec> kho_;
  QSet<QString> dangGui_;
};
