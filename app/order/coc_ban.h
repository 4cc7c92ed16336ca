#pragma once
// Table deposits without the screen: the amount entry's reading, the request body of a new
// deposit, the record read from the back end's reply, the reload's attach and detach rule over
// the open tables, the end of a closed deposit, and the guard that keeps a reload from applying
// a list fetched before a take or close ended. Pure, but for LuotCoc's counters.
#include <optional>

#include <QDateTime>
#include <QSet>
#include <QString>

#include "base/doc_json.h"
#include "order/ban_json.h"

namespace coc_ban {

// The amount entry: trimmed, "," read as ".", a number that rounds above 0 at the base
// currency's decimals gives it so rounded as a plain decimal ("12,5" gives "12.5" with two
// decimals, "13" with none); 0, a negative number, one beyond the keypad's twelve digits or
// anything unreadable gives "".
QString docTienNhap(const QString& text);
// A typed amount that is a number beyond the keypad's twelve digits ("1e20", 13 digits): what
// the entry says in words instead of taking it.
bool quaLon(const QString& text);

// Lenient numbers of the back end's deposit records: the value's text read as a number, 0 when
// it is none; the integer form truncates.
double soLong(const Json& v);
qint64 nguyenLong(const Json& v);

// What a new deposit is made of.
struct YeuCauCoc {
  qint64 ban = 0;
  double tien = 0;
  QString cach;
  std::optional<qint64> locationId;
  QString tenKhach;
  std::optional<QString> khachId;
  QDateTime hen;
  std::optional<qint64> soKhach;
  QString nhanVien;   // the staff name, else the login name
  qint64 posNo = 0;   // 0 without a terminal number
  qint64 micro = 0;   // the current time in microseconds since the epoch
};
// The body of POST "/deposits", keys in their order; "contact_id" an integer when the customer
// id reads as one, else the text, absent without a customer id.
Json thanNhanCoc(const YeuCauCoc& y);

// The record of a deposit from the back end's reply or list entry ("id", "amount", "method",
// "voucher_code").
CocBan tuTraLoi(const Json& o);

// The reload over the list of open deposits: a deposit no longer listed is removed (a table that
// is not open also leaves the booked set and loses its booked-for time); a listed deposit whose
// id no table holds goes to its "table_no" (above 0) when that table holds none, and a table
// that is not open becomes its booking (booked-for time, customer name, guests and customer id
// when given; a customer id without a group leaves the group to the caller, which reads it from
// the catalog's customer). A deposit whose id is in daDung (one of this terminal's bills paid with it) counts
// as not listed. True when anything changed.
bool apDanhSach(CacBan& cac, const Json& ds, const QSet<qint64>& daDung = {});

// What the terminal last knew of its bookings, kept on disk so that a start without the back
// end shows them: {"coc": the deposits of the tables, as entries of the back end's list (the
// booking data only for a table that is not open), "dat": the booked tables without a deposit
// ("table_no", "booked_for", "customer_name", "guests", "contact_id")}, tables in order; beside
// "contact_id" the customer's group ("customer_group_id"), which the back end's list lacks.
Json anhDatCoc(const CacBan& cac);
// The kept form back into the tables, without removing anything: a deposit whose id no table
// holds (and not in daDung) goes to its table when that table holds none, as a reload attaches
// it; a booking without a deposit comes back on a table that is not open. True when anything
// changed.
bool ganAnhDatCoc(CacBan& cac, const Json& anh, const QSet<qint64>& daDung = {});

// A deposit refunded or kept: removed from the table; a table that is not open also loses its
// booking (booked set, booked-for time, customer name, guests, customer id and group).
void dongXong(CacBan& cac, qint64 ban);

// The audit text of a deposit: "Table 4 • 12.50 cash • DP-1".
QString moTa(qint64 ban, const CocBan& coc);

// Keeps a reload from applying a list fetched before a take or close ended (the list would bring
// back a refunded deposit or drop a new one). Each take and close runs between batDauDoi and
// xongDoi; a reload takes a mark with batDauNap and asks ketQua with it once its list is in.
class LuotCoc {
 public:
  enum class KetQua {
    apDung,  // apply the list
    chayLai, // apply nothing; reload at once
    cho,     // apply nothing; the end of the running take or close owes a reload
  };
  void batDauDoi() { ++dangDoi_; }
  // True when a reload is owed and no take or close runs any more: the caller starts it.
  bool xongDoi();
  qint64 batDauNap() const { return the_; }
  KetQua ketQua(qint64 mark);
  int dangDoi() const { return dangDoi_; }

 private:
  int dangDoi_ = 0;
  qint64 the_ = 0;  // takes and closes ended
  bool no_ = false;
};

}  // namespace coc_ban
