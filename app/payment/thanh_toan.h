#pragma once
// The pure steps of a table's checkout: the equal shares, the deposit applied to the bill, and
// the extra values and lines of the paid bill.
#include <optional>
#include <utility>

#include <QList>
#include <QString>
#include <QStringList>

#include "payment/ket_qua_tra.h"

namespace thanh_toan {

// count amounts (a count below 1 counts as 1) that add up to amount: whole cents shared out,
// the first ones a cent more, any rounding rest put on the last. 100 among 3: 33.34, 33.33, 33.33.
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

// The values added to the paid bill: with one payer, no debtor and an amount received above 0,
// "pay_amount" and "change" (2 decimals, a blank and the payer's currency); else none.
QList<std::pair<QString, QString>> giaTriThem(const QList<KetQuaTra>& ketQua);

// The lines added to the paid bill, in order: the deposit paid and returned; without a debtor
// and with several payers the equal split, one line per guest with its share in the base
// currency coBan, its method by the name it is shown by and the share in the currency paid
// when another one, then the guest's tender and change in that currency; with a debtor the
// credit slip, its amounts in coBan, and the previous and total debt when known.
QStringList dongThem(double cocDung, double cocThoi, const QList<KetQuaTra>& ketQua, const QList<double>& phan,
                     double total, std::optional<double> noTruoc, const QString& coBan);

}  // namespace thanh_toan
