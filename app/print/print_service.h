#pragma once
// Sends finished ESC/POS bytes to receipt and kitchen printers and says, in words a cashier
// understands, whether the ticket came out.
//
// Every network job is framed by the printer's real-time status commands: a query before the
// bytes (nothing is sent to a printer that reports a fault or that stopped answering) and a
// confirmation wait after them. The service learns per printer which commands it answers
// (DLE EOT, GS r, both or neither), keeps what it learned in "printers.cach_hoi" (a silent
// printer only in memory, asked again after 10 minutes or a restart) and picks its questions
// and time-outs from it. A bill printer may also be a Windows printer (a RAW spool job).
//
// A printer still taking a job's bytes has not failed: the job waits as long as bytes go on
// being taken, and the confirmation wait counts from the last one. A job the printer took (or
// part of it) without confirming it is told apart from one it never got (khongRo): it may have
// printed.
//
// Outcomes are values: none means printed, any text is why it was not (or may not have been)
// printed. No operation throws. One instance serves the process (chung()); tests make their own.
#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include "base/doc_json.h"
#include "base/dong_ho.h"
#include "print/dong_in.h"
#include "print/nho_may_in.h"

class TraLoiMayIn;

// One ticket for sendMany.
struct ViecIn {
  QByteArray bytes;
  QString ip;
  QString name;  // the printer's name, for the result
  qint64 port = 9100;
};

struct PrintResult {
  QString name;
  std::optional<QString> error;  // none: printed
  // The printer took the job, or part of it, but did not confirm it: it may have printed.
  bool khongRo = false;
  bool operator==(const PrintResult&) const = default;
};

// The outcome of one network job: none printed, else the reason; khongRo as in PrintResult
// (a reason given before any byte of the job was taken means it was not printed).
struct KetQuaGui {
  std::optional<QString> loi;
  bool khongRo = false;
};

// The outcome of a printer check: the status method found ("eot", "gs", "khong", or "loi" when
// the printer could not be reached) and the fault it reported.
struct KetQuaKiem {
  QString cach;
  std::optional<QString> loi;
};

// Every wait of the print service, in milliseconds; the defaults are the protocol's, tests shorten them.
struct ThoiGianIn {
  int ketNoi = 4000;        // TCP connect
  int hoiDaBiet = 1200;     // per question, 3 attempts, when the method is known
  int hoiChuaBiet = 800;    // per question, 1 attempt, when it is not
  int eot4 = 800;           // DLE EOT 4 after DLE EOT 2 answered
  int gsThem = 900;         // GS r 1 asked to learn whether both are answered
  int xacNhanGoc = 5000;    // confirmation: this plus 1 ms per whole 20 bytes of the job
  int xacNhanToiDa = 20000; // ... at most this; counted from the last byte the printer took
  int nhanMsMoiKb = 4000;   // a job may take at most xacNhanToiDa plus this per KB to be taken
  int eot2SauIn = 1500;     // "eot+gs" without a GS r confirmation: DLE EOT 2, then 4
  int eot4SauIn = 800;
  int hang = 1500;          // GS I 66 (maker)
  int modelFw = 800;        // GS I 67 and GS I 65
  int dong = 3000;          // waiting for the close
  int thamDo = 10;          // between looks at whether the printer took every byte
  qint64 imLang = 600000;   // a silent printer is not asked again within this
};

class PrintService {
 public:
  using ThoiGian = ThoiGianIn;
  // A RAW job on a Windows printer: none when printed, else the reason.
  using InRaw = std::function<QCoro::Task<std::optional<QString>>(QString name, QByteArray bytes)>;

  static constexpr const char* kCachHoi = "printers.cach_hoi";

  // db: the database in force; clock: the local time of the silent marks; moc, danhTinh: the
  // printer memories (new ones over db when absent); inRaw: the Windows printer
  // (MayInWindows::inRaw when absent).
  explicit PrintService(nho_may_in::LayCsdl db, Clock clock = {}, std::shared_ptr<MocMayIn> moc = {},
                        std::shared_ptr<DanhTinhMayIn> danhTinh = {}, InRaw inRaw = {});
  ~PrintService();
  PrintService(const PrintService&) = delete;
  PrintService& operator=(const PrintService&) = delete;

  // The process-wide service over app::db().
  static PrintService& chung();

  // Prints on a network printer.
  QCoro::Task<std::optional<QString>> send(QString ip, qint64 port, QByteArray bytes);
  // The same, telling a job the printer took without confirming it from one it never got.
  QCoro::Task<KetQuaGui> guiViec(QString ip, qint64 port, QByteArray bytes);
  // Starts every job at once; one result per job, in the jobs' order.
  QCoro::Task<QList<PrintResult>> sendMany(QList<ViecIn> jobs);
  // Prints on the bill printer of the config (Windows printer or network printer).
  QCoro::Task<std::optional<QString>> sendBill(Json config, QByteArray bytes);
  // Probes a printer afresh, forgetting what was learned of it in memory.
  QCoro::Task<KetQuaKiem> kiemTra(QString ip, qint64 port);
  // The learned status method ("eot+gs" reported as "eot"), or none.
  std::optional<QString> cachHoi(const QString& ip, qint64 port) const;

  // The fault named by the replies to DLE EOT 2 and DLE EOT 4, or none.
  static std::optional<QString> lyDoTrangThai(std::optional<quint8> s2, std::optional<quint8> s4);
  // The fault named by the reply to GS r 1, or none.
  static std::optional<QString> lyDoGs(std::optional<quint8> g);
  // An outcome of send, sendBill or kiemTra (English) in the language in force, for the cashier.
  // daNoiChuaIn: the message around it already says the ticket did not print, so "not printed — "
  // is left out ("Kitchen printer \"Bar\" did not print — out of paper").
  static QString loiHien(const QString& loi, bool daNoiChuaIn = false);
  // The confirmation wait of a job of n bytes. It starts once the printer took the last byte;
  // while bytes are still being taken, the same wait without a byte taken gives up.
  static int choXacNhanMs(qint64 n, const ThoiGian& hen = ThoiGian{});

  // Fixed documents (complete jobs: reset first, cut last).
  // A kitchen ticket from rows of styled pieces, centred as blocks of width columns.
  static QByteArray buildDoan(const QList<QList<DoanBep>>& rows, bool beep, int width, int feed,
                              const QByteArray& raster = {});
  // A bill from finished lines, with extra lines, payment QR and invoice barcode.
  static QByteArray buildTheoMau(const QList<DongIn>& lines, int feed, const TuyChonTheoMau& tuyChon = {});
  static QByteArray buildDepositSlip(const PhieuCoc& phieu);
  static QByteArray buildShiftReport(const BaoCaoCa& baoCao);

  // Keys of printers found silent on their first contact. The kitchen printing removes the keys
  // of a batch and warns once about those it found here; kiemTra removes the key it probed.
  QSet<QString> khongBaoMoi;
  ThoiGian hen;

  MocMayIn& moc() { return *moc_; }
  DanhTinhMayIn& danhTinh() { return *danhTinh_; }

 private:
  struct HoiTruoc {
    std::optional<QString> loi;
    bool traLoi = false;
  };
  QCoro::Task<> napCach();
  void ghiCach(const QString& key, const QString& method);
  QCoro::Task<HoiTruoc> hoiTruoc(TraLoiMayIn& reader, QString key);
  qint64 bayGio() const { return dong_ho::bayGio(clock_); }

  nho_may_in::LayCsdl db_;
  Clock clock_;
  std::shared_ptr<MocMayIn> moc_;
  std::shared_ptr<DanhTinhMayIn> danhTinh_;
  InRaw inRaw_;
  QHash<QString, QString> cachHoi_;  // printer key -> "eot", "gs", "eot+gs" or "khong"
  QHash<QString, qint64> khongLuc_;  // printer key -> when it was last found silent
  bool daNap_ = false;
};
