#pragma once
// The rules of the table map and the counter-ticket strip without widgets: display names, the
// "open for" texts, the state of a tile, its tooltip, the quick-table double tap, and the chips
// of the strip.
#include <optional>

#include <QDateTime>
#include <QList>
#include <QString>

#include "order/cart_line.h"

namespace ban_do {

inline constexpr qint64 kBanQuay = 9000;
// The quick-table mode's second tap comes within this many milliseconds.
inline constexpr qint64 kBamDoiMs = 350;

// "Counter" for this terminal's ticket, "Table N" below 9000, else "Counter N-9000".
QString tenBanHien(qint64 ban, qint64 banQuay);
// The translated name for tickets: "Table {0}" below 9000, else "Counter {0}" with N-9000.
QString tenBanDich(qint64 ban);
// "just now" below 1; "N min"; "H h" or "H h M min" below a day; "D d" or "D d H h".
QString khoangPhut(qint64 phut);
// "just opened" within the first whole minute (also for a time ahead), else khoangPhut.
QString daMo(const QDateTime& luc, const QDateTime& bayGio);
// On another calendar day than bayGio (local time).
bool quaNgay(const QDateTime& luc, const QDateTime& bayGio);

// The six states of a tile, in the order of precedence of an open table.
enum class TtBan { loiBep, daIn, phucVu, goiMon, datTruoc, trong };
struct DuLieuBan {
  bool mo = false;        // an opened time or at least one line
  bool bepLoi = false;    // failed kitchen items with an unsent quantity
  bool daInBill = false;
  bool phucVu = false;
  bool datTruoc = false;
};
TtBan trangThai(const DuLieuBan& d);
// "Kitchen print failed", "Bill printed", "Serving", "Ordering", "Booked", "Free table".
const char* tenTrangThai(TtBan t);

// The tooltip of a tile, lines joined by line breaks (the tile translates it whole).
struct ThongTin {
  qint64 ban = 0;
  QString ma;                       // order code
  std::optional<QDateTime> moLuc;
  std::optional<qint64> nhanVien;   // staff id
  bool cuaToi = false;
  std::optional<qint64> khach;      // guests
  QList<CartLine> lines;
  bool datTruoc = false;
  std::optional<QDateTime> henLuc;
  QString note;
};
QString thongTinBan(const ThongTin& t, const QDateTime& bayGio);

// Whether a tap on an open table is the second of a quick-table pair.
bool laBamDoi(bool banNhanh, qint64 banBamCuoi, qint64 lucBamBan, qint64 ban, qint64 bayGioMs);

// The strip's chips: this terminal's ticket first, then every other table with an opened time,
// ascending.
QList<qint64> chipQuay(const QList<qint64>& banCoGioMo, qint64 banQuay);

}  // namespace ban_do
