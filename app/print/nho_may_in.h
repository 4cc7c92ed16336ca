#pragma once
// What a terminal remembers about its printers, keyed by the printer key: since when each one
// has been failing (MocMayIn, "printers.fail_since") and who each network printer is
// (DanhTinhMayIn, "printers.danh_tinh": maker, model, firmware, MAC address).
//
// Both are best effort: each loads its memory once, on first use; an unreadable value starts
// empty; every change is written through as the whole map and a failed write is ignored.
// Times are UTC ISO 8601 texts. Nothing here throws to its caller.
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include "base/doc_json.h"
#include "base/dong_ho.h"

class AppDb;

namespace nho_may_in {
// The database in force (it is replaced when the store changes).
using LayCsdl = std::function<std::shared_ptr<AppDb>()>;
// The UTC ISO 8601 text of a time in milliseconds since 1970.
QString gioUtc(qint64 ms);
// A settings value read as a JSON object, or none (absent, unreadable, not an object).
QCoro::Task<std::optional<Json>> docDoiTuong(std::shared_ptr<AppDb> db, QString key);
// Stores the value as JSON text; a failure is ignored.
QCoro::Task<> ghiLang(std::shared_ptr<AppDb> db, QString key, QString text);
}  // namespace nho_may_in

class MocMayIn : public std::enable_shared_from_this<MocMayIn> {
 public:
  static constexpr const char* kKhoa = "printers.fail_since";

  explicit MocMayIn(nho_may_in::LayCsdl db, Clock clock = {});

  // The key of a network printer: the trimmed address, ":" and the port.
  static QString khoaMang(const QString& ip, qint64 port);
  // The key of a Windows printer: "win:" and the trimmed name.
  static QString khoaWin(const QString& name);

  // Records the outcome of a job or a check: a failure keeps the time of the first failure of
  // its run, a success forgets the printer.
  QCoro::Task<> ghi(QString key, bool ok);
  // The time of the printer's first failure, or none.
  QCoro::Task<std::optional<QString>> lay(QString key);
  // Forgets every printer whose key is not in keys.
  QCoro::Task<> giuLai(QSet<QString> keys);
  // Whether any printer is remembered as failing.
  QCoro::Task<bool> coHong();

 private:
  QCoro::Task<> tai();
  QCoro::Task<> luu();

  nho_may_in::LayCsdl db_;
  Clock clock_;
  std::optional<Json> map_;
};

class DanhTinhMayIn : public std::enable_shared_from_this<DanhTinhMayIn> {
 public:
  static constexpr const char* kKhoa = "printers.danh_tinh";
  static constexpr qint64 kHoiLaiMs = 7LL * 24 * 3600 * 1000;  // identity read again after 7 days
  static constexpr qint64 kMacMs = 3600LL * 1000;               // MAC looked up at most hourly

  explicit DanhTinhMayIn(nho_may_in::LayCsdl db, Clock clock = {});

  // Hooks of the equipment report, unset until it starts: the MAC look-up of an address and
  // the report that goes out at once after a MAC change.
  std::function<QCoro::Task<std::optional<QString>>(QString address)> layMac;
  std::function<void()> guiNgay;

  // Loads the memory (once).
  QCoro::Task<> tai();
  // A copy of the printer's entry; empty when there is none.
  QCoro::Task<Json> lay(QString ip, qint64 port);
  // Without waiting: whether the printer should be asked who it is after a printed job (not
  // before the memory is loaded; a new printer, one whose MAC changed, or a read older than
  // 7 days).
  bool canHoiHang(const QString& key) const;
  // Stores an identity read now.
  QCoro::Task<> ghiHang(QString key, QString hang, QString model, QString fw);
  // After a printed job: the MAC address, at most once an hour; a changed one is reported.
  QCoro::Task<> sauKhiIn(QString ip, qint64 port);
  // Whether a time text is missing, not a date, or more than spanMs old.
  bool qua(const Json* timeText, qint64 spanMs) const;

 private:
  QCoro::Task<> luu();

  nho_may_in::LayCsdl db_;
  Clock clock_;
  std::optional<Json> map_;
};
