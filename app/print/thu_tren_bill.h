#pragma once
// What a paid bill says was paid, and how: the tender and change of one payer (the values of the
// template's "pay_amount" and "change" lines, the method named under the amount), and the extra
// lines of a deposit, an equal split and a sale on credit; the customer line with the room, the
// card or the debtor it was paid by. One composition for the bill printed at the payment and for
// its reprint from the back end's copy of the sale, so that a reprint says what the first print
// said. Amounts are written in the bill template's number format at their currency's decimals.
#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include "base/doc_json.h"
#include "print/dong_hoa_don.h"

// One payer of the bill.
struct TraTrenBill {
  QString cach;           // "cash", "bank_transfer", "card", "prepaid", "room_charge", "credit", "deposit"
  QString tienTe;         // the currency paid in
  double phan = 0;        // the payer's share, base currency
  double phanTienTe = 0;  // the same share in tienTe, as it was taken (phan when tienTe is the base)
  double tienNhan = 0;    // tendered, in tienTe (0: nothing typed)
  double tienThoi = 0;    // change given, in tienTe
  QString maPhong;        // a room charge: the stay's code
  QString nhanPhong;      // ... and the room's label ("Room 101 · Lan")
  // A prepaid card: its masked code, the holder, what it paid and its balance after (base).
  QString maThe;
  QString chuThe;
  double tienThe = 0;
  double soDuThe = 0;
  bool coThe = false;
  bool operator==(const TraTrenBill&) const = default;
};

// The payment of one bill.
struct ThuTrenBill {
  QList<TraTrenBill> nguoiTra;    // in the order collected
  double cocDung = 0;             // the table deposit used
  double cocThoi = 0;             // the deposit given back
  std::optional<QString> khachNo; // the debtor of a sale on credit
  std::optional<double> noTruoc;  // the debtor's debt before the sale, when known
  double tong = 0;                // the amount due (base currency)
  bool operator==(const ThuTrenBill&) const = default;
};

namespace thu_tren_bill {

// An amount in the number format of a template ("1,234.50", "1.234,50", ... any other name as
// the first) at the decimals of the currency code (the base currency when empty), followed by a
// blank and the code when coMa.
QString tien(const QString& dinhDang, double x, const QString& code = QString(), bool coMa = false);

// The values "pay_amount" and "change" of one payer, not on credit nor by the deposit: what it
// tendered (its share when nothing was typed) with its currency and the method by its shown
// name on a second line ("50000 VND" "(Cash)"), and the change when it tendered something.
// Numbers at their currency's decimals, "." and no grouping, as every bill value. Else none.
GiaTriHoaDon giaTri(const ThuTrenBill& thu);

// The extra lines, in order: the deposit used and given back; with several payers and no
// debtor, the equal split (a line per guest with its share in the base currency and its method,
// its share in the currency paid when another, what it tendered and got back); with a debtor
// the credit slip (what is owed, the debt before and in all when known, the signature line).
QStringList dong(const ThuTrenBill& thu, const QString& dinhDang);

// The customer line of the bill: the room charged, the prepaid card with what it paid and its
// balance, the debtor of a sale on credit, over the table's customer text.
std::optional<QString> khach(std::optional<QString> customer, const ThuTrenBill& thu, const QString& dinhDang);

// The payment of a sale as the back end keeps it: its detail's "invoice" ("final_total",
// "on_credit", "customer") and "payments" (each with "method_code", "currency", "amount" in the
// base currency, "currency_amount", "tendered", "change", "guest", "room_label", "stay_code",
// "card_code", "holder", "balance"). Payments of one "guest" make one payer; a "deposit" line is
// the deposit used (its "change" what was given back of it).
ThuTrenBill tuChiTiet(const Json& chiTiet);

}  // namespace thu_tren_bill
