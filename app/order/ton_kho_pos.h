#pragma once
// The stock cache of a terminal: the back end's figures per tracked variation, its cursor and
// signal file name, and the start time of the last applied pull; the count of what the back
// end's figures cannot hold yet (invoices still in the outbox); and the out-of-stock rule.
#include <optional>

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include "base/doc_json.h"
#include "db/tables.h"
#include "order/cart_line.h"

// The stock figures of one variation.
struct DongTon {
  double ton = 0;  // on hand
  double min = 0;
  double max = 0;  // carried and saved; no rule reads it
  bool operator==(const DongTon&) const = default;
};
size_t qHash(const DongTon& d, size_t seed = 0);

class TonKhoPos {
 public:
  QMap<QString, DongTon> ds;  // tracked variations; one without an entry is not tracked
  qint64 moc = 0;             // the back end's cursor, sent as "since"
  std::optional<QString> sig; // the signal file that announces stock changes
  qint64 keo = 0;             // local ms at which the last applied pull started

  // The stored text; missing, blank or any fault gives the empty cache as a whole.
  static TonKhoPos tuJson(const std::optional<QString>& text);
  QString sangJson() const;
  // Applies a pull's reply ("du", "ds", "moc", "sig") started at batDauMs; whether a figure
  // changed.
  bool ap(const Json& reply, qint64 batDauMs);
  // On hand - pending - on tables; none when the variation is not tracked.
  std::optional<double> conLai(const QString& variationId, const QMap<QString, double>& chuaLen,
                               double trenBan) const;
  // The quantities of final invoices not yet in the back end's figures: rows still waiting, or
  // uploaded after the start of the last applied pull (keo). Rows that do not decode are left
  // out.
  static QMap<QString, double> demChuaLen(const QList<SyncQueueData>& rows, qint64 keo);

  bool operator==(const TonKhoPos&) const = default;
};

namespace ton_kho_pos {

inline constexpr const char* kKhoa = "pos.ton_kho";

// The quantity of a variation on the given open tables' lines (timed lines left out).
double trenBan(const QMap<qint64, QList<CartLine>>& linesTheoBan, const QString& variationId);
// The same on one table's lines.
double trenBan(const QList<CartLine>& lines, const QString& variationId);
// A stock figure for the user: no decimals when whole, else exactly two.
QString soTon(double x);
// The out-of-stock rule before selling soLuong more units: none when the sale passes (stock
// not tracked, selling below stock allowed, variation untracked, or remaining - soLuong not
// below -0.00001); else the remaining stock to name in the message (never below 0).
std::optional<double> tuChoi(const TonKhoPos& ton, bool theoDoi, bool choBanAm, const QString& variationId,
                             const QMap<QString, double>& chuaLen, double trenBan, double soLuong);
// The refusal's message as the dictionary holds it, filled with the name and what is left.
QString loiHetHang(const QString& name, double conLai);
inline constexpr const char* kMauHetHang =
    "\"{0}\": only {1} left.\n\nThe store does not allow selling beyond the stock (management web \u25b8 Store settings "
    "\u25b8 Allow negative stock sales). Receive the goods on the web first, or ask the manager.";

}  // namespace ton_kho_pos
