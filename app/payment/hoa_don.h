#pragma once
// The invoice record: the JSON object of one finished sale, built once by checkout and written
// unchanged to the bill backup journal and to the outbox (sync type "invoice"). Its keys come in
// a fixed order; reals are JSON numbers written from doubles, whole numbers JSON integers.
// Amounts are in the base currency of the rates (TyGia::goc) unless a payment line says
// otherwise.
#include <optional>

#include <QDateTime>
#include <QList>
#include <QString>

#include "base/doc_json.h"
#include "order/ban_json.h"
#include "order/cart_line.h"
#include "order/tong_don.h"
#include "payment/ket_qua_tra.h"

// What one record is built from: the table's values before checkout, its totals and the
// payments collected.
struct DauVaoHoaDon {
  QString soHoaDon;                     // the invoice number
  QDateTime luc;                        // the invoice time, local
  qint64 locationId = 0;                // the session's location_id
  std::optional<qint64> franchiseId;    // the session's store; none is null
  qint64 soBan = 0;                     // the table number (counter tickets from 9000)
  std::optional<QString> orderCode;     // none or empty is null
  std::optional<QString> customerName;  // the table's customer text; none or empty is null
  std::optional<QString> khachId;       // the table's customer id; none or empty: no "contact_id"
  std::optional<QString> note;          // the order note; none or empty is null
  QList<CartLine> lines;                // timed lines already billed up to the invoice time
  TongDon tong;                         // the totals of the table
  std::optional<DiemDoi> diem;      // loyalty points redeemed
  std::optional<CocBan> coc;        // the table deposit
  double cocDung = 0;                   // the part of the deposit used for this bill
  QList<KetQuaTra> ketQua;              // one per payer, in the order collected
  QList<double> phan;                   // each payer's share, base currency
};

namespace hoa_don {

// The record. Throws std::invalid_argument when there is no payer or the shares do not match
// the payers; std::domain_error from lamTron4 for amounts beyond its range.
Json taoHoaDon(const DauVaoHoaDon& vao);

// The payment lines of one payer with share s (base currency): none for "credit" and
// "deposit"; a prepaid line and the cash rest; a "room_charge" line; else a line of its method.
// A line in a currency other than the base carries the amount converted with TyGia::cua
// (1 when no rate is known) and the "rate" of that exchange, amount over base amount, so that
// amount / rate gives the base amount back to 4 decimals.
Json dongTra(const KetQuaTra& kq, double s);

// One item of the record, as far as its "note". The record's items then carry, after it,
// "line_discount" (the line's own discount and its share of a product promotion) and "line_net"
// (what the guest paid for the line, its share of the order's reductions, surcharge and VAT
// taken; the items' "line_net" add up to "final_total" at the base currency's decimals):
// tong_don::phanTheoDong.
Json dongMon(const CartLine& line, const QDateTime& luc);

// An id as the record carries it: a JSON integer when the text is a canonical whole number
// ("12", "-3"; not "012", "+3" or " 12") that fits 64 bits, else the text.
Json maSo(const QString& text);

}  // namespace hoa_don
