#pragma once
// Order codes: "DH", the local date as yyMMdd, the store and terminal numbers, then a counter
// of at least 5 digits (DH.260917.305.3.00001). The part up to the last dot is the stem. One
// counter per terminal (CacBan::soDonMax) for all dates; it only ever rises.
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include "base/dong_ho.h"

struct CacBan;
class AppDb;

namespace ma_don {

inline constexpr const char* kTienTo = "DH";

// The number that ends a code: its longest run of trailing decimal digits; none when it does not
// end in a digit or the digits exceed 64 bits.
std::optional<qint64> soCuaMa(const QString& code);
// The stem followed by n, padded with "0" on the left to at least 5 digits.
QString ghep(const QString& goc, qint64 n);
// Raises the counter to the code's number when that is higher.
void nangSoDon(CacBan& cac, const QString& code);

// A new code and the counter value in it.
struct MaMoi {
  QString code;
  QString goc;
  qint64 so = 0;
};
// The next code of the stem that no table uses; raises the counter to it.
MaMoi taoMa(CacBan& cac, const QString& goc);

}  // namespace ma_don

// The codes of one terminal: the stem from the time (the "DH" stem of maSoHoaDon), the counter
// mark of the stem in the local database for the session's location.
class MaDon {
 public:
  // goc: the stem of a time (the "DH" stem of app::maSoHoaDon); db: the current database (none
  // or null: no marks); viTri: the session's location id.
  MaDon(std::function<QString(const QDateTime&)> goc, std::function<std::shared_ptr<AppDb>()> db,
        std::function<std::optional<qint64>()> viTri, Clock clock = {});

  // The next free code (newCode). With a location id the mark of the stem is raised to it in the
  // background; a failed write is ignored. Never fails.
  QString newCode(CacBan& cac);
  // The table's code, a new one stored for a table without one.
  QString giuMaDon(CacBan& cac, qint64 so);
  // Gives a reserved code back: only when it is the table's code and the table has neither lines
  // nor an opened time. The counter stays.
  static void traMaDon(CacBan& cac, qint64 so, const QString& code);
  // The mark of today's stem for the location (0 without a location id, a database or on any
  // failure); the caller raises the counter to it.
  QCoro::Task<qint64> mocHomNay();

 private:
  std::function<QString(const QDateTime&)> goc_;
  std::function<std::shared_ptr<AppDb>()> db_;
  std::function<std::optional<qint64>()> viTri_;
  Clock clock_;
};
