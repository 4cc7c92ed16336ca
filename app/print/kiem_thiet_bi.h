#pragma once
// The daily equipment report: once a day a terminal tells the back end what it has (the machine
// and every configured printer with its identity, MAC address, reachability and failure time);
// between reports it checks the printers every hour while any of them is remembered as failing.
// It also does the MAC look-up of the whole program (the identity memory's hook).
//
// "equipment.reported_on" holds the local date of the last report the back end accepted; it is
// written only then, so a failed report is tried again at the next hourly tick. Nothing here
// throws to its caller.
#include <cstdint>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "base/doc_json.h"
#include "base/dong_ho.h"
#include "print/may_in_windows.h"
#include "print/nho_may_in.h"

class PrintService;
class QTimer;

class KiemThietBi : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kKhoa = "equipment.reported_on";

  struct PhuThuoc {
    nho_may_in::LayCsdl db;
    std::function<QCoro::Task<>(Json report)> gui;                          // POST /equipment/report; raises when refused
    std::function<PrintService&()> inAn;                                   // its printer memories
    std::function<QCoro::Task<Json>()> mayTinh;                            // the machine identity
    std::function<QStringList()> ipMay;                                    // this machine's addresses
    std::function<QCoro::Task<std::optional<QList<MayInWin>>>()> docWin;   // the Windows printers
    Clock clock;                                                           // now, for the day and "clock"
  };

  // Over the process-wide services.
  static KiemThietBi& chung();
  explicit KiemThietBi(PhuThuoc phu, QObject* parent = nullptr);

  int henDauMs = 120000;   // the first check after the start
  int chuKyMs = 3600000;   // then every hour
  int choMacMs = 6000;     // the MAC look-up's limit
  int ketNoiMs = 3000;     // a reachability connection's limit
  // The MAC look-up of an address value on a worker (tra_mac::layMac unless replaced).
  std::function<std::optional<QString>(std::uint32_t ip, std::uint16_t port, int timeoutMs)> traMac;

  // Sets the identity memory's hooks and (re)starts both timers.
  void batDau();
  // Stops both timers; the hooks stay.
  void dung();
  bool dangChay() const;
  // A due check is under way (it ends with daXet).
  bool dangXet() const { return dangXet_; }

  // Builds and sends the report now: true when the back end took it.
  QCoro::Task<bool> guiNgay();
  // The MAC address of a host (a name is resolved first), or none.
  QCoro::Task<std::optional<QString>> layMac(QString address, qint64 port = 9100);
  // yyyy-MM-dd.
  static QString ngay(const QDate& d);
  // The 32-bit value of a dotted IPv4 address (first part in the low byte); none for anything
  // else, and for addresses starting with 0 or 127.
  static std::optional<std::uint32_t> soIp(const QString& text);

  // The timers' step: reports when the day has not been reported, else rechecks the printers
  // while any is failing.
  QCoro::Task<> denHan();
  QCoro::Task<Json> dungBaoCao();
  // Every configured printer checked side by side; the bill printer first.
  QCoro::Task<QList<Json>> dsMayIn();
  QCoro::Task<Json> doMayIn(QString role, QString name, QString ip, qint64 port, bool enabled);
  QCoro::Task<Json> doMayInWin(QString name);

 signals:
  // A due check finished (for checks).
  void daXet();

 private:
  QCoro::Task<> ghiMoc(Json& entry, QString key);
  QCoro::Task<bool> moCong(QString host, qint64 port, QString* loi = nullptr);
  QCoro::Task<> chayDenHan();

  PhuThuoc phu_;
  QTimer* dau_;
  QTimer* gio_;
  bool dangGui_ = false;
  bool dangXet_ = false;
};
