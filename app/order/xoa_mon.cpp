/*
 * Both printed counts are measured against the same kept quantity, so one removed unit can count
 * for the kitchen and the bill alike.
 */
#include "order/xoa_mon.h"

#include <algorithm>

namespace xoa_mon {

PhanXoa phanLoaiXoa(qint64 billQty, bool tinhGio, qint64 slSau, qint64 slTruoc, qint64 sentQty) {
  PhanXoa p;
  p.slTruoc = std::max<qint64>(slTruoc, 0);
  // slTruoc is already at least 0 here, as std::clamp needs bounds in order.
  p.slConLai = std::clamp<qint64>(slSau, 0, p.slTruoc);
  const qint64 bep = tinhGio || sentQty < 0 ? 0 : std::min(sentQty, p.slTruoc);
  const qint64 bill = billQty < 0 ? 0 : std::min(billQty, p.slTruoc);
  // Before 5, after 2, sent 5, billed 4: slBep is 3, slBill 2, slBot 3.
  p.slBep = std::max<qint64>(bep - p.slConLai, 0);
  p.slBill = std::max<qint64>(bill - p.slConLai, 0);
  if (p.slBep >= 1 && p.slBill >= 1) p.trangThaiIn = QStringLiteral("bep_bill");
  else if (p.slBill >= 1) p.trangThaiIn = QStringLiteral("bill");
  else if (p.slBep >= 1) p.trangThaiIn = QStringLiteral("bep");
  p.slBot = p.slTruoc - p.slConLai;
  return p;
}

int hang(const QString& trangThaiIn) {
  if (trangThaiIn == QLatin1String("bep")) return 1;
  if (trangThaiIn == QLatin1String("bill")) return 2;
  if (trangThaiIn == QLatin1String("bep_bill")) return 3;
  return 0;
}

}  // namespace xoa_mon
