#pragma once
// Moving an order to a free table and merging one open table into another, on this terminal's
// table states (the path without a store server). Pure: the caller redraws, queues the close of
// the source on the store server and writes the result to disk with AppDb::ghiVaXoaBan (the
// destination's row and the source's deletion in one transaction, so a line is never on disk
// twice nor lost).
#include <optional>

#include <QString>

#include "base/doc_json.h"
#include "base/dong_ho.h"
#include "order/ban_json.h"

namespace doi_ban {

enum class Loi {
  khong,         // done
  cungBan,       // the same table
  nguonTrong,    // the source is not open
  dichCoKhach,   // move: the destination is open
  dichCoCoc,     // move: the destination holds a deposit (its booking would be dropped)
  dichTrong,     // merge: the target is not open
  nguonDiemCoc,  // merge: the source has redeemed points or a deposit
};

struct KetQua {
  Loi loi = Loi::khong;
  Json nguon;                   // the source's table JSON before the change (the close notice)
  std::optional<QString> uuid;  // the source's order uuid
  bool xong() const { return loi == Loi::khong; }
};

// The order of tu moves to den: den is built from tu's table JSON without "daInBill" (the bill
// mark does not follow), leaves the booked set, and tu is forgotten. Refused, changing nothing,
// when den is open or holds a deposit, or tu is not open.
KetQua chuyen(CacBan& cac, qint64 tu, qint64 den, const Clock& clock = {});

// The lines of tu, as they are, go after those of vao; vao takes tu's opened time when it has
// none or tu's is earlier, loses its bill mark and takes the sources of tu's order; everything
// else stays vao's; tu is forgotten. Refused, changing nothing, when either is not open or tu
// has redeemed points or a deposit.
KetQua gop(CacBan& cac, qint64 tu, qint64 vao);

}  // namespace doi_ban
