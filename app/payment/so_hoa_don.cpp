/*
 * Hands out invoice numbers, asking the store server first and falling back to a counter in the
 * local database. Before a local number is taken, the counter is raised to the highest one noted
 * in daCap_ or reported by the store-server side, so the next number lands above both. daCap feeds
 * that memory from fresh numbers and from the backup journal, which has to be loaded before the
 * first sale to have an effect. A sale that numbers itself inside its own transaction calls
 * soTuQuan, then demDiaPhuong when that gives none.
 */
#include "payment/so_hoa_don.h"

#include <algorithm>
#include <exception>

#include "api/pos_api.h"
#include "base/doc_json.h"
#include "base/nhat_ky_app.h"
#include "db/app_db.h"
#include "payment/so_den.h"
#include "services/session.h"
#include "services/toan_cuc.h"

namespace so_hoa_don {
QString demSo(qint64 n) { return QStringLiteral("%1").arg(n, 5, 10, QLatin1Char('0')); }
}  // namespace so_hoa_don

SoHoaDon::SoHoaDon(std::shared_ptr<AppDb> db, const Session* session, PosApi* api, CapSoQuan* quan, MaSo maSo)
    : db_(std::move(db)), session_(session), api_(api), apiCon_(api), quan_(quan), maSo_(std::move(maSo)) {
  // Calling an empty std::function throws, so a caller that passes no stem maker gets the default
  // here.
  if (!maSo_) maSo_ = [](const QString& loai, const QDateTime& luc) { return app::maSoHoaDon(loai, luc); };
}

QCoro::Task<QString> SoHoaDon::soHoaDon(QDateTime luc) {
  if (const std::optional<QString> why = lyDoDung()) throw LoiSoHoaDon(why->toStdString());
  if (quan_ && quan_->noiQuan()) {
    auto job = quan_->capSo(luc.toString(QStringLiteral("yyMMdd")));
    const std::optional<QString> tuQuan = co_await job;
    // A blank answer counts as no answer and falls through to the local counter.
    if (tuQuan && !tuQuan->trimmed().isEmpty()) co_return *tuQuan;
  }
  const std::optional<qint64> location = session_ ? session_->locationId() : std::nullopt;
  if (!location) throw LoiSoHoaDon("no location in the session: no invoice number");
  if (!db_) throw LoiSoHoaDon("no database: no invoice number");
  const QString stem = maSo_(QStringLiteral("BL"), luc);
  qint64 n = 0;
  // With 12 noted here and 15 reported by the store-server side, the counter is raised to 15
  // before the next number is drawn.
  const qint64 tren = std::max(daCap_.value(qMakePair(stem, *location), 0), quan_ ? quan_->daCapTrenQuan(stem) : 0);
  try {
    if (tren > 0) {
      auto raise = db_->datMocSoHoaDon(stem, *location, tren);
      co_await raise;
    }
    auto job = db_->nextInvoiceNo(stem, *location);
    n = co_await job;
  } catch (const std::exception& e) {
    // Database failures are rethrown as LoiSoHoaDon, so callers see one error type for a counter
    // that gave no number.
    throw LoiSoHoaDon(std::string("the invoice counter failed: ") + e.what());
  } catch (...) {
    throw LoiSoHoaDon("the invoice counter failed");
  }
  if (n < 1) throw LoiSoHoaDon("the invoice counter gave no number");
  // Noted before returning, so later calls stay above n even if the sale is never recorded.
  daCap(stem, *location, n);
  co_return stem + so_hoa_don::demSo(n);
}

QCoro::Task<std::optional<QString>> SoHoaDon::soTuQuan(QDateTime luc) {
  // A stopped numbering gives none here instead of throwing; demDiaPhuong then throws with the
  // reason.
  if (!quan_ || !quan_->noiQuan() || lyDoDung()) co_return std::nullopt;
  try {
    auto job = quan_->capSo(luc.toString(QStringLiteral("yyMMdd")));
    const std::optional<QString> tuQuan = co_await job;
    if (tuQuan && !tuQuan->trimmed().isEmpty()) co_return *tuQuan;
  } catch (const std::exception& e) {
    NhatKy::w(QStringLiteral("invoice"), QStringLiteral("store server number: ") + QString::fromUtf8(e.what()));
  }
  co_return std::nullopt;
}

// Only reads: nothing is reserved until the caller advances the counter.
SoHoaDon::DemDiaPhuong SoHoaDon::demDiaPhuong(const QDateTime& luc) const {
  const std::optional<qint64> location = session_ ? session_->locationId() : std::nullopt;
  if (!location) throw LoiSoHoaDon("no location in the session: no invoice number");
  if (!db_) throw LoiSoHoaDon("no database: no invoice number");
  if (const std::optional<QString> why = lyDoDung()) throw LoiSoHoaDon(why->toStdString());
  DemDiaPhuong d;
  d.stem = maSo_(QStringLiteral("BL"), luc);
  d.locationId = *location;
  d.daCap = std::max(daCap_.value(qMakePair(d.stem, d.locationId), 0), quan_ ? quan_->daCapTrenQuan(d.stem) : 0);
  return d;
}

void SoHoaDon::daCap(const QString& stem, qint64 locationId, qint64 n) {
  // A new key starts at 0, and max keeps the mark from falling: noting 7 and then 5 leaves 7.
  qint64& m = daCap_[qMakePair(stem, locationId)];
  m = std::max(m, n);
  if (quan_) quan_->daCapTaiMay(stem, n);
}

void SoHoaDon::daCapSo(const QString& so, qint64 locationId) {
  const qsizetype dot = so.lastIndexOf(QLatin1Char('.'));
  if (dot < 0 || dot + 1 >= so.size()) return;
  bool ok = false;
  const qint64 n = so.mid(dot + 1).toLongLong(&ok);
  // The stem keeps its final dot, matching the keys built from maSo_: "BL.250305.12.3.00007" is
  // noted as 7 under "BL.250305.12.3.".
  if (ok && n > 0) daCap(so.left(dot + 1), locationId, n);
}

QCoro::Task<> SoHoaDon::napSoDen(SoDen& soDen) {
  try {
    auto all = soDen.docHet();
    const QList<DongSoDen> lines = co_await all;
    for (const DongSoDen& d : lines) {
      const qint64 loc = doc_json::soNguyen(d.payload, "location_id").value_or(0);
      daCapSo(d.maHoaDon, loc);
      if (const std::optional<QString> code = doc_json::chuoi(d.payload, "order_code")) daCapSo(*code, loc);
    }
  } catch (const std::exception& e) {
    NhatKy::e(QStringLiteral("invoice"), QStringLiteral("numbers of the backup log not read: ") + QString::fromUtf8(e.what()));
  }
}

std::optional<QString> SoHoaDon::lyDoDung() const { return quan_? quan_->dungCapSo() : std::nullopt; }

QCoro::Task<> SoHoaDon::dongBoMocSoHoaDon() {
  const std::optional<qint64> location = session_ ? session_->locationId() : std::nullopt;
  if (!location || !api_ || !db_) co_return;
  for (const char* loai : {"BL", "DH"}) {
    // Checked on each round because api_ is a raw pointer and its object may be destroyed during
    // the previous round's awaits.
    if (!apiCon_) co_return;
    // The try sits inside the loop so that a failure for "BL" still lets "DH" run.
    try {
      auto job = api_->lastInvoiceNo(*location, QString::fromLatin1(loai));
      const Json data = co_await job;
      const std::optional<QString> prefix = doc_json::vanBan(data, "prefix");
      const qint64 last = doc_json::soNguyenCat(data, "last_no").value_or(0);
      if (!prefix || prefix->isEmpty() || last < 1) continue;
      auto raise = db_->datMocSoHoaDon(*prefix, *location, last);
      co_await raise;
    } catch (const std::exception& e) {
      NhatKy::w(QStringLiteral("invoice"), QStringLiteral("counter raise %1: %2").arg(QLatin1String(loai), QString::fromUtf8(e.what())));
    } catch (...) {
      NhatKy::w(QStringLiteral("invoice"), QStringLiteral("counter raise %1: unknown error").arg(QLatin1String(loai)));
    }
  }
}
