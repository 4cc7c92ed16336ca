#pragma once
// The open orders of every table of the sales screen (CacBan) and their one JSON form, the table
// JSON: the payload of a table's row in open_orders, what the store LAN carries and the input of
// the table-status snapshot.
//
// The reader is all-or-nothing: a document is read into a new table value and replaces the
// table only when the whole document was read; a failed read leaves the table as it was.
#include <optional>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include "base/doc_json.h"
#include "base/dong_ho.h"
#include "order/cart_line.h"

// Loyalty points redeemed on an order.
struct DiemDoi {
  qint64 diem = 0;
  QString req;
  double tien = 0;
  // A request on its way whose answer is not known (payment/diem_khach): "doi" the redemption,
  // "hoan" its give-back; empty: settled.
  QString cho = {};
  bool operator==(const DiemDoi&) const = default;
};

// A deposit applied to an order.
struct CocBan {
  QString cach;
  qint64 id = 0;
  QString ma;
  double tien = 0;
  bool operator==(const CocBan&) const = default;
};

// The open order of one table: every per-table value the table JSON carries but the
// not-yet-pushed mark and the order sources, which CacBan holds.
struct DonBan {
  QList<CartLine> lines;
  std::optional<QString> code;
  std::optional<QString> uuid;
  std::optional<QDateTime> openedAt;  // an entry means the table is open
  std::optional<qint64> nv;           // user id of who opened it
  std::optional<double> disc;         // order discount percent
  std::optional<double> discAmt;      // order discount amount
  std::optional<double> surcharge;
  std::optional<double> vat;
  std::optional<QString> note;
  std::optional<QString> customer;
  std::optional<qint64> guests;
  std::optional<QString> khachId;
  std::optional<qint64> khachNhom;
  bool kmOff = false;  // automatic promotion switched off
  std::optional<DiemDoi> diem;
  std::optional<CocBan> coc;
  bool serving = false;
  bool daInBill = false;
  std::optional<qint64> lanIn;   // bill prints
  std::optional<double> tongIn;  // bill total at the last print

  // A paid table: every value gone, the table free.
  void datLai() { *this = DonBan{}; }
  bool operator==(const DonBan&) const = default;
};

// Every table's open order on this terminal, keyed by table number (counter tickets from 9000).
struct CacBan {
  QMap<qint64, DonBan> ban;
  // Tables whose last draft push failed, in the order they were added.
  QList<qint64> chuaDay;
  // The sources ("staff", "qr") of each order, keyed by order code: they outlive the table.
  QHash<QString, QSet<QString>> nguonTheoMa;
  // Booked tables and their booked-for times (not part of the table JSON).
  QSet<qint64> datTruoc;
  QHash<qint64, QDateTime> henLuc;
  // The highest order number made or seen here (one counter for all dates).
  qint64 soDonMax = 0;

  const DonBan* tim(qint64 so) const;
  DonBan* tim(qint64 so);
  // The table's order, created empty when missing.
  DonBan& cua(qint64 so) { return ban[so]; }
  // Open: an opened time or at least one line.
  bool banCoMo(qint64 so) const;
  // Forgets the table on this terminal (order and not-yet-pushed mark); the booked state and the
  // order sources stay; nothing is written.
  void xoaBanKhoiMay(qint64 so);
  bool laChuaDay(qint64 so) const { return chuaDay.contains(so); }
  void themChuaDay(qint64 so);
  void boChuaDay(qint64 so) { chuaDay.removeAll(so); }
};

namespace ban_json {

// The table JSON of a table, keys in the document's order; a table without any value gives
// nulls, "chuaDay" false and an empty "lines". Never throws.
Json goiBanJson(const CacBan& cac, qint64 so);
// The same as compact text.
QString goiBan(const CacBan& cac, qint64 so);

// Replaces the table's order by the document's. suaLuc (ms since the epoch) is the opened time
// when the document has none, else the clock's time. A "chuaDay" true adds the mark, nothing
// removes it; "nguon" adds to the sources of the document's code; the digits that end "code"
// raise the order counter. Throws LoiDinhDang for a value of the wrong type under a key that must
// have its type, and then changes nothing. The table's lines before the read are matched by uid:
// a line of the same product and variation is updated in place (its name and category stay);
// each old line is matched at most once, and a later line of the document that repeats a uid
// already read gets a new uid.
void dungBan(CacBan& cac, qint64 so, const Json& doc, std::optional<qint64> suaLuc = std::nullopt,
             const Clock& clock = {});
// One line of a document against the table's former lines by uid; luc is the time a timed line
// is billed to (none: now). Throws LoiDinhDang as CartLine::tuJson does.
CartLine dongTuJson(const Json& o, const QHash<QString, CartLine>& index,
                    std::optional<QDateTime> luc = std::nullopt);

}  // namespace ban_json
