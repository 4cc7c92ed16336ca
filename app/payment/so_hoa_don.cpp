#include "payment/so_hoa_don.h"

#include <algorithm>
#include <exception>

#include "api/pos_api.h"
#include "base/doc_json.h"
#include "base/nhat_ky_app.h"
#include "db/app_db.h"
#include "services/session.h"
#include "services/toan_cuc.h"

namespace so_hoa_don {
QString demSo(qint64 n) { return QStringLiteral("%1").arg(n, 5, 10, QLatin1Char('0')); }
}  // namespace so_hoa_don

SoHoaDon::SoHoaDon(std::shared_ptr<AppDb> db, const Session* session, PosApi* api, CapSoQuan* quan, MaSo maSo)
    : db_(std::move(db)), session_(session), api_(api), apiCon_(api), quan_(quan), maSo_(std::move(maSo)) {
  if (!maSo_) maSo_ = [](const QString& loai, const QDateTime& luc) { return app::maSoHoaDon(loai, luc); };
}

QCoro::Task<QString> SoHoaDon::soHoaDon(QDateTime luc) {
  if (quan_ && quan_->noiQuan()) {
    auto job = quan_->capSo(luc.toString(QStringLiteral("yyMMdd")));
    const std::optional<QString> tuQuan = co_await job;
    if (tuQuan && !tuQuan->trimmed().isEmpty()) co_return *tuQuan;
  }
  const std::optional<qint64> location = session_ ? session_->locationId() : std::nullopt;
  if (!location) throw LoiSoHoaDon("no location in the session: no invoice number");
  if (!db_) throw LoiSoHoaDon("no database: no invoice number");
  const QString stem = maSo_(QStringLiteral("BL"), luc);
  qint64 n = 0;
  try {
    auto job = db_->nextInvoiceNo(stem, *location);
    n = co_await job;
  } catch (const std::exception& e) {
    throw LoiSoHoaDon(std::string("the invoice counter failed: ") + e.what());
  } catch (...) {
    throw LoiSoHoaDon("the invoice counter failed");
  }
  if (n < 1) throw LoiSoHoaDon("the invoice counter gave no number");
  co_return stem + so_hoa_don::demSo(n);
}

QCoro::Task<std::optional<QString>> SoHoaDon::soTuQuan(QDateTime luc) {
  if (!quan_ || !quan_->noiQuan()) co_return std::nullopt;
  try {
    auto job = quan_->capSo(luc.toString(QStringLiteral("yyMMdd")));
    const std::optional<QString> tuQuan = co_await job;
    if (tuQuan && !tuQuan->trimmed().isEmpty()) co_return *tuQuan;
  } catch (const std::exception& e) {
    NhatKy::w(QStringLiteral("invoice"), QStringLiteral("store server number: ") + QString::fromUtf8(e.what()));
  }
  co_return std::nullopt;
}

SoHoaDon::DemDiaPhuong SoHoaDon::demDiaPhuong(const QDateTime& luc) const {
  const std::optional<qint64> location = session_ ? session_->locationId() : std::nullopt;
  if (!location) throw LoiSoHoaDon("no location in the session: no invoice number");
  if (!db_) throw LoiSoHoaDon("no database: no invoice number");
  DemDiaPhuong d;
  d.stem = maSo_(QStringLiteral("BL"), luc);
  d.locationId = *location;
  d.daCap = daCap_.value(qMakePair(d.stem, d.locationId), 0);
  return d;
}

void SoHoaDon::daCap(const QString& stem, qint64 locationId, qint64 n) {
  qint64& m = daCap_[qMakePair(stem, locationId)];
  m = std::max(m, n);
}

QCoro::Task<> SoHoaDon::dongBoMocSoHoaDon() {
  const std::optional<qint64> location = session_ ? session_->locationId() : std::nullopt;
  if (!location || !api_ || !db_) co_return;
  for (const char* loai : {"BL", "DH"}) {
    if (!apiCon_) co_return;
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
