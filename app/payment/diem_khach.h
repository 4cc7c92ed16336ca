#pragma once
// Loyalty points without widgets: the request id of a redemption, the redeem body, the reading
// of the back end's enquiry and redemption answers (numbers read leniently, counts cut to whole
// numbers) and the entry of the points dialog; and the steps of a redemption and of its
// give-back that go to disk and to the back end.
//
// A table's redemption is on disk with its state before each request leaves (DiemDoi::cho):
// "doi" while a redemption's answer is not known, "hoan" while a give-back's answer is not
// known. An unsettled redemption is resolved by a reversal with its request id (repeated
// reversals are answered as the first), at the next start and before the table is paid; until
// then the table cannot be paid.
#include <exception>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include "base/doc_json.h"
#include "order/ban_json.h"

class PosApi;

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
// came (text for the audit record). LoiDinhDang when the points or their money is there but
// outside its bound (logged).
struct DaDoi {
  qint64 diem = 0;
  double tien = 0;
  QString balance;
};
DaDoi docDaDoi(const Json& data);

// The dialog's entry: trimmed, a whole number, 0 when it is not one.
qint64 docNhap(const QString& text);
bool nhapHopLe(qint64 n, qint64 maxPoints);

// ---- On disk and at the back end -------------------------------------------------------------
inline const QString kChoDoi = QStringLiteral("doi");
inline const QString kChoHoan = QStringLiteral("hoan");

// The redemption must be resolved before its table can be paid.
bool chuaXong(const std::optional<DiemDoi>& d);
// The failure is the back end's refusal (an answer without success: the request had no
// effect), not an unknown outcome (no answer, a lost or cut one, a time-out, a server error).
bool biTuChoi(std::exception_ptr failure);

// The table's side: its redemption now, and setting it (none: removed) with the table saved to
// disk, waited for; false when it could not be saved.
struct BanDiem {
  std::function<std::optional<DiemDoi>()> doc;
  std::function<QCoro::Task<bool>(std::optional<DiemDoi>)> ghi;
};

struct KetQuaDoi {
  enum Kieu {
    duocDoi,   // the table holds the redemption as answered
    khongDoi,  // nothing stays on the table and the back end holds nothing
    chuaRo,    // the table keeps it unsettled ("doi"): the reversal was not confirmed
    treQua,    // answered when the table no longer waited for it: given back
  } kieu = khongDoi;
  DaDoi daDoi;
  std::exception_ptr loi;  // the redemption's failure
};
// Redeeming the points of body (its "points" and "req_id"). The table holds {points, req, 0,
// "doi"} on disk before the request leaves (not saved: nothing is sent). An answer settles it,
// unless the table no longer holds that request (then it is given back). A refusal leaves
// nothing (a reversal is still sent, not waited for); any other failure is followed by a
// reversal waited for within hanMs: confirmed, nothing stays; else the table keeps it unsettled.
QCoro::Task<KetQuaDoi> doi(QPointer<PosApi> api, BanDiem ban, Json body, int hanMs);

enum class KetQuaHoan {
  daHoan,    // confirmed: the table no longer holds it
  tuChoi,    // refused: the table holds it settled again
  chuaRo,    // unknown: the table keeps it as "hoan"
  khongLuu,  // the table could not be saved: nothing was sent
};
// Giving the table's settled redemption back: it is "hoan" on disk before the request leaves.
QCoro::Task<std::pair<KetQuaHoan, std::exception_ptr>> hoan(QPointer<PosApi> api, BanDiem ban, int hanMs);
// An unsettled redemption resolved by a reversal with its id: true when the back end confirmed
// and the table no longer holds it (saved), or the table holds nothing unsettled.
QCoro::Task<bool> giaiQuyet(QPointer<PosApi> api, BanDiem ban, int hanMs);

}  // namespace diem_khach
