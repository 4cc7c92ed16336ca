#pragma once
// The sales screen's rules without widgets: table numbers of counter tickets, the push period,
// which tab a user may see, the widths the classic layout computes, the number helpers of its
// messages, the time-billing tick and the store settings applied from disk.
#include <optional>

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "base/doc_json.h"
#include "order/cart_line.h"

class CaiDatQuan;

namespace man_hinh_ban {

// Counter tickets are 9000 plus the terminal number (0 when the session has none).
inline constexpr qint64 kBanQuay = 9000;
inline qint64 banQuay(std::optional<qint64> posNo) { return kBanQuay + posNo.value_or(0); }

// The push period: 20 s at start; the setting "sync_interval" read as a whole number (missing or
// not a number: 20), and any period clamped to 10..120 s.
inline constexpr int kChuKyDauGiay = 20;
int chuKyDay(const std::optional<QString>& setting);
int kepChuKy(int giay);

// The tabs, by number.
enum Tab : int { kSanPham = 0, kNhaHang = 1, kKhachHang = 2, kDonCho = 3, kTimHoaDon = 4, kKhachSan = 5 };
// The user may see the tab (a manager every one; others tab 3 by "seller_view_order", tab 4 by
// "seller_view_report", every other tab always).
bool xemDuocTab(int tab, bool laQuanLy, const CaiDatQuan& caiDat);
// The tab is offered: tab 5 only in a hotel store, the others by xemDuocTab.
bool hienTab(int tab, bool laKhachSan, bool laQuanLy, const CaiDatQuan& caiDat);
// The chips of the top bar, in the order 0, 1, 5, 2, 3, 4, those offered only.
QList<int> dsChip(bool laKhachSan, bool laQuanLy, const CaiDatQuan& caiDat);
// Whether the hotel pane replaces the order panel (tab 5 of a hotel store).
inline bool laKhuPhong(int tab, bool laKhachSan) { return tab == kKhachSan && laKhachSan; }
// Width of the right panel: 400, or on the hotel pane a third of the window clamped to 430..900.
double rongPhai(int tab, bool laKhachSan, double rongCuaSo);

// The width a strip of chips needs: 8.6 px per character plus 48 px per label.
double uocRongTab(const QStringList& nhan);
// The strip gets chevrons when that estimate exceeds the available width.
inline bool canNutCuon(const QStringList& nhan, double rong) { return uocRongTab(nhan) > rong; }
// Corner radius of a secondary button: for 2 < r < 100, r up to 6 doubled, above 6 plus 6,
// capped at 24; any other r unchanged.
double boNutPhu(double r);

// x with exactly 2 decimals ("12.50").
QString m(double x);
// x with 2 decimals, trailing zeros and a trailing point removed ("12.5", "12", "0").
QString soGon(double x);
// A lenient number: a number as it is, a text read as a real number, anything else 0.
double soHd(const Json& v);

// One time-billing tick: every line with a start time and a rule takes the units of the minutes
// used up to luc as its quantity. The number of lines whose quantity changed.
int nhipTinhGio(QMap<qint64, QList<CartLine>>& linesTheoBan, const QDateTime& luc);
// The same for the lines of one table.
int nhipTinhGio(QList<CartLine>& lines, const QDateTime& luc);

// The current table once the store settings are applied: a store that sells at the counter
// moves an empty dine-in table (below 9000) to this terminal's counter ticket.
qint64 banSauCaiDat(qint64 banHienTai, bool banCoDong, const CaiDatQuan& caiDat, std::optional<qint64> posNo);

// The back end's report of invoices not entered in the books ("n", "ma", "ly_do").
struct ChuaVaoSo {
  qint64 n = 0;
  QString goiY;  // the codes joined by ", " and the reason, each on its own line when not empty
  bool hien() const { return n >= 1; }
};
ChuaVaoSo docChuaVaoSo(const Json& baoCao);

// A table's customer name as shown: the system's own names "Walk-in" and "Customers" (a customer
// without a name) in the interface language, any other name as it is.
QString tenKhachHien(const QString& ten);
// The store label: chain code, " · " and the store name (else "Store " and the store id, or
// "?"); the store name alone without a chain code.
QString maQuan(const std::optional<QString>& maChuoi, const std::optional<QString>& tenQuan,
               std::optional<qint64> franchiseId);

}  // namespace man_hinh_ban
