#pragma once
// The dialogs of splitting a bill: the choice between the equal split and the split by items,
// the guest count of the equal split, the item dialog, and the table picker the moved items go
// to. Each is awaited and answers none when closed without a choice.
#include <optional>

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include "order/cart_line.h"

class QWidget;

namespace hop_tach_hd {

// "Split bill": "deu" (equal splitting) or "mon" (split by items).
QCoro::Task<std::optional<QString>> chonCach(qint64 ban, double total, QWidget* context);

// "Equal splitting — Table N": the guest count (2..20), starting at batDau.
QCoro::Task<std::optional<int>> soKhach(qint64 ban, double total, int batDau, QWidget* context);

// "Split by items — Table N": the chosen quantities (line uid to quantity).
QCoro::Task<std::optional<QHash<QString, qint64>>> chonMon(qint64 ban, QList<CartLine> lines, QWidget* context);

// One table of the picker: its number and, when open, its number of lines.
struct OBanChon {
  qint64 so = 0;
  bool mo = false;
  qint64 soDong = 0;
};
// The table picker: every table of the layout; the current one, and open ones when chiBanTrong
// (free ones when chiBanDangMo), cannot be chosen. The chosen number, or none ("Cancel").
QCoro::Task<std::optional<qint64>> chonBan(QString title, qint64 hienTai, QList<OBanChon> ban, bool chiBanTrong,
                                           bool chiBanDangMo, QWidget* context);

}  // namespace hop_tach_hd
