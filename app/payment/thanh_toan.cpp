/*
 * Does the arithmetic of a checkout: the deposit is set against the bill first, what is left is
 * shared among the payers, and after payment the results are gathered for the printed bill. Shares
 * and payers are matched by position, so both lists must keep the same order.
 */
#include "payment/thanh_toan.h"

#include <algorithm>
#include <cmath>

#include "base/money.h"
#include "i18n/ngon_ngu.h"
#include "print/so_tien_in.h"
#include "services/ty_gia.h"

namespace thanh_toan {

// Counts in whole units so that no cent is lost: 100.00 among 3 is 10000 units, base 3333 and r 1,
// so the first share gets the extra unit.
QList<double> chiaDeuTien(int count, double amount) {
  const int n = std::max(count, 1);
  // In the smallest unit of the base currency (a cent, a đồng).
  const double mu = std::pow(10.0, soLeGoc());
  const qint64 units = qint64(std::round(amount * mu));
  const qint64 base = units / n;
  const qint64 r = units - base * n;
  QList<double> out;
  out.reserve(n);
  for (int i = 0; i < n; ++i) out << double(i < r ? base + 1 : base) / mu;
  double sum = 0;
  for (const double x : out) sum += x;
  // What is finer than a unit goes to the last share: 10.004 between 2 at two decimals gives 5.00
  // and 5.004.
  const double diff = lamTron4(amount - sum);
  if (diff != 0) out.last() = lamTron4(out.last() + diff);
  return out;
}

// A deposit of 50 on a bill of 30 gives dung 30, thoi 20 and conLai 0.
PhanCoc apCoc(double total, std::optional<double> tienCoc) {
  PhanCoc p;
  if (tienCoc && *tienCoc > 0) {
    p.coCoc = true;
    p.dung = lamTron4(std::min(*tienCoc, total));
    p.thoi = lamTron4(*tienCoc - p.dung);
  }
  p.conLai = lamTron4(total - p.dung);
  return p;
}

ThuTrenBill thuTrenBill(double cocDung, double cocThoi, const QList<KetQuaTra>& ketQua, const QList<double>& phan,
                        double total, std::optional<double> noTruoc) {
  ThuTrenBill thu;
  thu.cocDung = cocDung;
  thu.cocThoi = cocThoi;
  thu.tong = total;
  // Only the first payer's debtor is read; noTruoc is dropped when there is none.
  if (!ketQua.isEmpty() && ketQua.first().khachNo) {
    thu.khachNo = ketQua.first().khachNo->ten;
    thu.noTruoc = noTruoc;
  }
  for (qsizetype j = 0; j < ketQua.size(); ++j) {
    const KetQuaTra& k = ketQua[j];
    TraTrenBill t;
    t.cach = k.cach;
    t.tienTe = k.tienTe.isEmpty() ? TyGia::goc : k.tienTe;
    t.phan = j < phan.size() ? phan[j] : 0;
    t.phanTienTe = t.tienTe == TyGia::goc ? t.phan : TyGia::tron(t.tienTe, TyGia::tuGoc(t.tienTe, t.phan).value_or(t.phan));
    t.tienNhan = k.tienNhan;
    t.tienThoi = k.tienThoi;
    if (k.phong) {
      t.maPhong = k.phong->code;
      t.nhanPhong = k.phong->nhan();
    }
    if (k.truThe) {
      t.coThe = true;
      t.maThe = k.truThe->maChe();
      t.chuThe = k.truThe->chuThe;
      t.tienThe = k.truThe->tienTru;
      t.soDuThe = k.truThe->soDu;
    }
    thu.nguoiTra << t;
  }
  return thu;
}

}  // namespace thanh_toan
