#pragma once
// Loyalty points without widgets: the request id of a redemption, the redeem body, the reading
// of the back end's enquiry and redemption answers (numbers read leniently, counts cut to whole
// numbers) and the entry of the points dialog.
#include <optional>

#include <QString>

#include "base/doc_json.h"

namespace diem_khach {

// "pt-", the time in microseconds since the epoch, "-" and the terminal number (0 when none).
QString maYeuCau(qint64 micro, std::optional<qint64> posNo);

// The redeem body, keys in this order: "contact_id" (a number when the id is a whole number in
// text, else the text), "points", "order_total", "req_id", "table_name" ("Table " and the table).
Json thanDoi(const QString& khachId, qint64 diem, double tongTruocDiem, const QString& req, qint64 ban);

// The enquiry's answer. The name: "customer", else the table's customer name, else "".
struct DiemKhach {
  double balance = 0;
  qint64 maxPoints = 0;
  double valuePerPoint = 0;
  QString ten;
  QString reason;
  // Points can be used on this bill.
  bool dungDuoc() const { return maxPoints > 0 && valuePerPoint > 0; }
};
DiemKhach docDiemKhach(const Json& data, const QString& tenKhachBan);

// The redemption's answer: the points redeemed, their money value, and the new balance as it
// came (text for the audit record).
struct DaDoi {
  qint64 diem = 0;
  double tien = 0;
  QString balance;
};
DaDoi docDaDoi(const Json& data);

// The dialog's entry: trimmed, a whole number, 0 when it is not one.
qint64 docNhap(const QString& text);
bool nhapHopLe(qint64 n, qint64 maxPoints);

}  // namespace diem_khach
