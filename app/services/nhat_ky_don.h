#pragma once
// The audit record of the sales screen: one JSON object per audited action, in a fixed key
// order, queued in the outbox as sync type "order_log" (uploaded with the invoices later).
#include <memory>
#include <optional>
#include <stdexcept>

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include "base/doc_json.h"

class AppDb;

namespace nhat_ky_don {

inline constexpr const char* kLoai = "order_log";

// The details a caller gives; what is none (or a JSON null) is left out of the record.
struct ChiTiet {
  std::optional<qint64> ban;            // the table; none: the current table
  std::optional<QString> maDon;         // order code, used only with ban
  std::optional<QString> invoiceCode;
  std::optional<QString> item;
  std::optional<QString> oldV;
  std::optional<QString> newV;
  std::optional<double> amount;
  std::optional<Json> meta;
  std::optional<Json> them;             // extra entries, in their order, after "invoice_code"
};

// What the record takes from the screen and the session at the moment of the call.
struct BoiCanh {
  qint64 banHienTai = 1;
  std::optional<QString> maDonHienTai;  // order code of the current table
  std::optional<qint64> userId;
  QString userName;
  QDateTime luc;                        // local time of the call
};

// The record: "action", "order_code", "invoice_code", the extra entries, "table_name",
// "user_id", "user_name", "acted_at", then "item_name", "old_value", "new_value", "amount" and
// "meta". An extra key equal to one of these keeps its place and takes the later value.
Json banGhi(const QString& action, const ChiTiet& chiTiet, const BoiCanh& boiCanh);

// The session has no location: the record has nowhere to go.
class KhongCoNoiGhi : public std::runtime_error {
 public:
  KhongCoNoiGhi() : std::runtime_error("audit record: the session has no location id") {}
};

// Stores the record as one outbox row (a new random UUID). Throws KhongCoNoiGhi without a
// location id or without a database, and passes on the database's failure.
QCoro::Task<> ghi(std::shared_ptr<AppDb> db, std::optional<qint64> locationId, Json record);
// The same for a caller that does not wait: a failure is written to the log at level E with the
// record, so that the record is never lost silently. Never throws.
QCoro::Task<> ghiKhongCho(std::shared_ptr<AppDb> db, std::optional<qint64> locationId, Json record);

}  // namespace nhat_ky_don
