/*
 * Turns order data into what the panel shows: button states, colours and short texts. One stored
 * print state serves whichever table it was recorded for, so the state functions first compare
 * that table with the one on screen; their result is what stateColor maps to a colour. The text
 * functions build on the line's own figures and isolate outside text.
 */
#include "order/khu_don.h"

#include "base/ky_tu_dieu_khien.h"
#include "base/money.h"
#include "services/ty_gia.h"
#include "i18n/ngon_ngu.h"
#include "order/man_hinh_ban.h"

namespace khu_don {

PrintBtnState kitchTt(PrintBtnState ttBep, std::optional<qint64> banTtBep, qint64 ban, bool monBepLoi) {
  // An empty banTtBep equals no table, so it gives idle too.
  const PrintBtnState st = banTtBep == ban ? ttBep : PrintBtnState::idle;
  // Tested before the failed items, so that a running print of this table is not shown as an
  // error.
  if (st == PrintBtnState::printing) return st;
  if (monBepLoi) return PrintBtnState::error;
  return st;
}

PrintBtnState billTt(PrintBtnState ttBill, std::optional<qint64> banTtBill, qint64 ban) {
  return banTtBill == ban ? ttBill : PrintBtnState::idle;
}

QColor stateColor(PrintBtnState st, const QColor& idle, const QColor& accent) {
  switch (st) {
    case PrintBtnState::printing: return accent;
    case PrintBtnState::ok: return QColor::fromRgba(0xFF2E7D32);
    case PrintBtnState::error: return QColor::fromRgba(0xFFC62828);
    case PrintBtnState::idle: break;
  }
  return idle;
}

// discAmt only selects the form; the figure shown is giamCaDon. With both discounts above 0 the
// percentage wins.
QString chipGiam(double discPct, double discAmt, double giamCaDon) {
  // An amount in the store's currency, with its symbol ("$5.00", "5,000 ₫").
  if (discAmt > 0 && !(discPct > 0)) return TyGia::coKyHieu(giamCaDon);
  return man_hinh_ban::soGon(discPct) + QLatin1Char('%');
}

QString nhanBep(qint64 choBep) {
  if (choBep <= 0) return QStringLiteral("Kitch.");
  return QStringLiteral("Kitch.(") + QString::number(choBep) + QLatin1Char(')');
}

QString goiYDong(const CartLine& l) {
  // The name and the note come from outside: isolated runs, so that they reorder nothing else.
  QStringList s{ky_tu_dieu_khien::coLap(l.name)};
  // A note of nothing but spaces adds no line to the tooltip.
  if (!l.note.trimmed().isEmpty()) s << NgonNgu::dich(QStringLiteral("Note: ")) + ky_tu_dieu_khien::coLap(l.note.trimmed());
  QString q = QString::number(l.qty) + QStringLiteral(" \u00d7 ") + tienHien(l.price);
  if (l.reduction() > 0) {
    q += QStringLiteral("  \u2212") + tienHien(l.reduction());
    if (l.giamPt > 0) q += QStringLiteral(" (") + man_hinh_ban::soGon(l.giamPt) + QStringLiteral("%)");
  }
  s << q;
  return s.join(QLatin1Char('\n'));
}

QString dongGio(const CartLine& l, std::optional<QDateTime> luc) {
  if (!l.coTinhGio()) return QString();
  if (l.gioKetThuc) return ngon_ngu::tr(QStringLiteral("\u23f1 {0} \u00b7 stopped"), {l.moTaGio(luc)});
  return QStringLiteral("\u23f1 ") + l.moTaGio(luc);
}

}  // namespace khu_don
