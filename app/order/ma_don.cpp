/*
 * Builds order codes from a time stem and a rising counter, and ties them to the tables in a
 * CacBan. newCode is the centre: it takes the stem from the clock, lets taoMa raise soDonMax to a
 * free number, then starts a background write of that number as the stem's mark. giuMaDon and
 * traMaDon reserve a code for a table and give it back. mocHomNay reads the mark, which the caller
 * has to apply to the counter itself.
 */
#include "order/ma_don.h"

#include <QPointer>

#include "base/chay_nen.h"
#include "base/nhat_ky_app.h"
#include "db/app_db.h"
#include "order/ban_json.h"

namespace ma_don {

std::optional<qint64> soCuaMa(const QString& code) {
  // The scan runs backwards and stops at the first character outside 0 to 9, so
  // "DH.260917.305.3.00001" stops after the last dot and gives 1.
  qsizetype i = code.size();
  while (i > 0 && code[i - 1] >= QLatin1Char('0') && code[i - 1] <= QLatin1Char('9')) --i;
  if (i == code.size()) return std::nullopt;
  bool ok = false;
  const qint64 n = code.mid(i).toLongLong(&ok);
  if (!ok) return std::nullopt;
  return n;
}

// Five is a minimum width: 42 becomes "00042", while 123456 keeps all six digits.
QString ghep(const QString& goc, qint64 n) { return goc + QStringLiteral("%1").arg(n, 5, 10, QLatin1Char('0')); }

void nangSoDon(CacBan& cac, const QString& code) {
  const std::optional<qint64> n = soCuaMa(code);
  if (n && *n > cac.soDonMax) cac.soDonMax = *n;
}

MaMoi taoMa(CacBan& cac, const QString& goc) {
  for (;;) {
    // Raised before the test, so a number found in use is skipped for good: with soDonMax 7 and
    // code 00008 on a table, the result is 9 and the counter stays at 9.
    const qint64 n = ++cac.soDonMax;
    const QString code = ghep(goc, n);
    bool dung = false;
    for (const DonBan& d : cac.ban)
      if (d.code == code) {
        dung = true;
        break;
      }
    if (!dung) return {code, goc, n};
  }
}

}  // namespace ma_don

MaDon::MaDon(std::function<QString(const QDateTime&)> goc, std::function<std::shared_ptr<AppDb>()> db,
             std::function<std::optional<qint64>()> viTri, Clock clock)
    : goc_(std::move(goc)), db_(std::move(db)), viTri_(std::move(viTri)), clock_(std::move(clock)) {}

namespace {
// The parameters are taken by value because the coroutine can outlive the newCode call that starts
// it; its frame then holds the database and the stem.
QCoro::Task<> ghiMoc(std::shared_ptr<AppDb> db, QString goc, qint64 viTri, qint64 so) {
  try {
    co_await db->datMocSoHoaDon(goc, viTri, so);
  } catch (const std::exception& e) {
    NhatKy::w(QStringLiteral("ma_don"), QStringLiteral("order counter mark not written: ") + QString::fromUtf8(e.what()));
  }
}
}  // namespace

QString MaDon::newCode(CacBan& cac) {
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(dong_ho::bayGio(clock_));
  const ma_don::MaMoi m = ma_don::taoMa(cac, goc_(now));
  // An empty std::function throws when called, so both callbacks are tested first.
  const std::optional<qint64> viTri = viTri_ ? viTri_() : std::nullopt;
  std::shared_ptr<AppDb> db = db_ ? db_() : nullptr;
  if (viTri && db) app::chayNen(ghiMoc(std::move(db), m.goc, *viTri, m.so));
  return m.code;
}

QString MaDon::giuMaDon(CacBan& cac, qint64 so) {
  // A table that has a code keeps it, so a repeated call uses up no number.
  if (const DonBan* d = cac.tim(so); d && d->code) return *d->code;
  const QString code = newCode(cac);
  cac.cua(so).code = code;
  return code;
}

void MaDon::traMaDon(CacBan& cac, qint64 so, const QString& code) {
  DonBan* d = cac.tim(so);
  // The comparison with the given code protects a table that has since received another one.
  if (!d || d->code != code || !d->lines.isEmpty() || d->openedAt) return;
  d->code.reset();
  // Without its code the entry may equal a default DonBan, and it is then dropped; d must not be
  // used after the removal.
  if (*d == DonBan{}) cac.ban.remove(so);
}

QCoro::Task<qint64> MaDon::mocHomNay() {
  const std::optional<qint64> viTri = viTri_ ? viTri_() : std::nullopt;
  std::shared_ptr<AppDb> db = db_ ? db_() : nullptr;
  if (!viTri || !db) co_return 0;
  const QString goc = goc_(QDateTime::fromMSecsSinceEpoch(dong_ho::bayGio(clock_)));
  try {
    co_return co_await db->soHoaDonDaCap(goc, *viTri);
  } catch (const std::exception& e) {
    NhatKy::w(QStringLiteral("ma_don"), QStringLiteral("order counter mark not read: ") + QString::fromUtf8(e.what()));
  }
  co_return 0;
}
