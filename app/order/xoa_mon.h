#pragma once
// The split of a removed quantity of an order line into what had reached a kitchen ticket and
// what had reached a printed bill, for the cancellation ticket and the audit record. Pure.
#include <QString>

struct PhanXoa {
  qint64 slTruoc = 0;   // quantity before, at least 0
  qint64 slConLai = 0;  // quantity after, within 0 .. slTruoc
  qint64 slBot = 0;     // removed: slTruoc - slConLai
  qint64 slBep = 0;     // of the removed units, those on kitchen tickets
  qint64 slBill = 0;    // of the removed units, those on a printed bill
  QString trangThaiIn = QStringLiteral("chua_in");  // "chua_in", "bep", "bill" or "bep_bill"
  bool operator==(const PhanXoa&) const = default;
};

namespace xoa_mon {

// The units kept are taken to be the ones already sent or billed, so only the units above the
// new quantity count as removed from the kitchen or the bill. A timed line or a negative sent
// quantity counts nothing for the kitchen; a negative bill quantity nothing for the bill.
PhanXoa phanLoaiXoa(qint64 billQty, bool tinhGio, qint64 slSau, qint64 slTruoc, qint64 sentQty);

// The rank of a print state: "chua_in" 0, "bep" 1, "bill" 2, "bep_bill" 3 (unknown: 0).
int hang(const QString& trangThaiIn);

}  // namespace xoa_mon
