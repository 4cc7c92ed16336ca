#pragma once
// The kitchen failure record of a table, {"loi", "luc", "uids", "wo", "nv"}: which order lines
// did not reach the kitchen, the latest error, since when, the web orders involved and the staff
// label of the print that failed; "khong_ro": true once a printer of it took a ticket without
// confirming it (the kitchen may have it). Pure functions over the record and the table's lines.
#include <optional>

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "base/doc_json.h"
#include "order/cart_line.h"

namespace bep_loi {

// The unsent quantity of a line, never below 0.
qint64 chuaGui(const CartLine& line);
// The record after a failure: "loi" replaced, "luc" kept (else now), uids and web orders added
// without repeats (earlier first), "nv" the given label else the old one (absent when neither),
// "khong_ro" kept once set (absent until then).
Json ghep(const std::optional<Json>& cu, const QString& loi, const QStringList& uids, const std::optional<QString>& nv,
          std::optional<qint64> wo, const QDateTime& now, bool khongRo = false);
// Whether the kitchen may have some of the record's items.
bool khongRo(const Json& record);
// The record's uids as text and its web orders as integers (odd elements skipped).
QStringList uids(const Json& record);
QList<qint64> wo(const Json& record);
// The table's lines listed in the record that still have an unsent quantity, in line order.
QList<CartLine> monLoi(const QList<CartLine>& lines, const Json& record);
// Every listed uid is still a line of the table.
bool conDuDong(const QList<CartLine>& lines, const Json& record);
// "  · " + display + " ×" + quantity.
QString dongMon(const QString& display, qint64 sl);
// Local time as ISO 8601 without zone, with milliseconds.
QString luc(const QDateTime& t);

}  // namespace bep_loi
