#pragma once
// The pure steps of a table's checkout: the equal shares, the deposit applied to the bill, and
// the extra values and lines of the paid bill.
#include <optional>
#include <utility>

#include <QList>
#include <QString>
#include <QStringList>

#include "payment/ket_qua_tra.h"
#include "print/thu_tren_bill.h"

namespace thanh_toan {

// count amounts (a count below 1 counts as 1) that add up to amount: whole units of the base
// currency (soLeGoc decimals) shared out, the first ones a unit more, any rounding rest put on
// the last. 100.00 among 3: 33.34, 33.33, 33.33; 115,000 đồng among 3: 38,334, 38,333, 38,333.
QList<double> chiaDeuTien(int count, double amount);

// The table deposit against the bill.
struct PhanCoc {
  double dung = 0;   // the deposit used: the smaller of deposit and bill
  double thoi = 0;   // the deposit given back
  double conLai = 0; // the bill left to pay
  bool coCoc = false; // the table holds a deposit (above 0)
  // The deposit pays the whole bill (what is left is at most 0.00005); never without one, also
  // on a bill of 0.
  bool duTra() const { return coCoc && conLai <= 0.00005; }
};
// tienCoc: the deposit amount, none without a deposit.
PhanCoc apCoc(double total, std::optional<double> tienCoc);

// How the bill was paid, as the paid bill says it (print/thu_tren_bill): the deposit used and
// given back, each payer with its share (phan, base currency; the share in the currency paid at
// that currency's decimals), tender, change, room or card, the debtor of a sale on credit and
// its debt before the sale when known.
ThuTrenBill thuTrenBill(double cocDung, double cocThoi, const QList<KetQuaTra>& ketQua, const QList<double>& phan,
                        double total, std::optional<double> noTruoc);

}  // namespace thanh_toan
