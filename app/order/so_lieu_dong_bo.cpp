/*
 * Turns the counters and texts of a sync into display rows and reads the stored push period. Both
 * period functions parse the stored text with one helper, then differ: one accepts only the listed
 * choices, the other clamps. The status rows and the result rows are each built from their own
 * input struct, and nothing is kept between calls. Optional inputs decide whether a row is left
 * out or shows a placeholder.
 */
#include "order/so_lieu_dong_bo.h"

#include <algorithm>

#include "i18n/ngon_ngu.h"
#include "order/ban_mo.h"

namespace so_lieu_dong_bo {

namespace {
// Blanks around the number are accepted, but the rest must be a whole int: " 60 " gives 60, while
// "60s", "" and a value too large for int give none.
std::optional<int> so(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  bool ok = false;
  const int n = text->trimmed().toInt(&ok);
  if (!ok) return std::nullopt;
  return n;
}
const QString kGio = QStringLiteral("dd/MM/yyyy HH:mm:ss");
const QString kKhong = QStringLiteral("\u2014");
// The tables' display names ("Table 5", "Counter") in the interface language, joined by ", ".
QString tenBanDich(const QStringList& ten) {
  QStringList ra;
  for (const QString& t : ten) ra << NgonNgu::dich(t);
  return ra.join(QStringLiteral(", "));
}
}  // namespace

// A stored "30" is a number but no choice, so the dialog shows 20 while chuKyLuu still yields 30.
int chuKyHopThoai(const std::optional<QString>& stored) {
  const std::optional<int> n = so(stored);
  if (n && std::find(std::begin(kChon), std::end(kChon), *n) != std::end(kChon)) return *n;
  return 20;
}

int chuKyLuu(const std::optional<QString>& stored) {
  const std::optional<int> n = so(stored);
  return BanMo::kepChuKy(n.value_or(20));
}

QList<DongTrangThai> soLieuDongBo(const SoLieuVao& v) {
  QList<DongTrangThai> r;
  r.append({QStringLiteral("POS Ver"), v.phienBan, false});
  r.append({QStringLiteral("Invoices not synchronized"), QString::number(v.choGui), v.choGui > 0});
  r.append({QStringLiteral("Invoices with sync errors"), QString::number(v.loiGui), v.loiGui > 0});
  r.append({QStringLiteral("Tables not synchronized"), QString::number(v.banChuaDay), v.banChuaDay != 0});
  // No value means that no run has finished, which is shown as an ellipsis without a warning; a
  // finished run with nothing left shows "0".
  if (v.anhConLai)
    r.append({QStringLiteral("Product images still missing"),
              v.anhBiDung ? ngon_ngu::dien(QStringLiteral("{0} (server busy, retrying)"), {*v.anhConLai})
                          : QString::number(*v.anhConLai),
              *v.anhConLai > 0});
  else
    r.append({QStringLiteral("Product images still missing"), QStringLiteral("\u2026"), false});
  // Without a LAN sync the row is left out, not shown as 0, so the rows after it have no fixed
  // index.
  if (v.lanChuaLen)
    r.append({QStringLiteral("Not on the store server"), QString::number(*v.lanChuaLen), *v.lanChuaLen > 0});
  r.append({QStringLiteral("Open tables"), QString::number(v.banDangMo), false});
  r.append({QStringLiteral("Invoices in the backup log"), QString::number(v.soDen), false});
  QString mon = kKhong;
  if (v.capNhatMon) {
    // A text that does not parse leaves the dash in place.
    const QDateTime t = QDateTime::fromString(*v.capNhatMon, Qt::ISODateWithMs);
    if (t.isValid()) mon = t.toLocalTime().toString(kGio);
  }
  r.append({QStringLiteral("Product list updated"), mon, false});
  r.append({QStringLiteral("Last invoice upload"),
            v.lanDayCuoi && v.lanDayCuoi->isValid() ? v.lanDayCuoi->toLocalTime().toString(kGio) : kKhong, false});
  return r;
}

KetQuaDongBo ketQua(const DongBoVao& v) {
  const qint64 lan = v.lanChuaLen.value_or(0);
  const bool coBan = !v.banChuaDay.isEmpty();
  // v.failed is not part of this test. With failed = 2 and nothing pending, the title reports
  // errors although xong is true, and no "Reason" row is added.
  const bool xong = !coBan && v.hoaDonChuaLen == 0 && lan == 0;
  // Pending tables take precedence over the LAN backlog. When only invoices remain this stays
  // empty, because their reasons come from lyDoHoaDon below.
  const QString lyDo = coBan ? v.loiDay : lan >= 1 ? v.loiLan : QString();
  KetQuaDongBo k;
  k.tieuDe = v.failed >= 1 ? QStringLiteral("Synchronized with errors")
             : xong        ? QStringLiteral("Synchronized")
                           : QStringLiteral("Not everything is synchronized");
  const auto n = [](qint64 x) { return QString::number(x); };
  k.dong = {{QStringLiteral("Records sent"), n(v.done)},
            {QStringLiteral("Failed"), n(v.failed)},
            {QStringLiteral("Products pulled"), n(v.mon)},
            {QStringLiteral("Prices pulled"), n(v.bienThe)},
            {QStringLiteral("Customers pulled"), n(v.khach)},
            {QStringLiteral("Settings updated"), v.soKhoaDoi == 0 ? QStringLiteral("no") : n(v.soKhoaDoi)},
            {QStringLiteral("Invoices not synchronized"), n(v.hoaDonChuaLen)},
            {QStringLiteral("Tables not synchronized"),
             coBan ? n(v.banChuaDay.size()) + QStringLiteral(" (") + tenBanDich(v.banChuaDay) + ')' : QStringLiteral("0")}};
  // Tests for presence, not size, so a LAN sync with an empty backlog still gets its row with 0.
  if (v.lanChuaLen) k.dong.append({QStringLiteral("Waiting for the store server (LAN)"), n(lan)});
  if (!xong && !lyDo.isEmpty()) k.dong.append({QStringLiteral("Reason"), lyDo});
  if (v.hoaDonChuaLen > 0)
    for (const auto& [count, why] : v.lyDoHoaDon)
      k.dong.append({ngon_ngu::dien(QStringLiteral("Invoices not sent ({0})"), {count}), why});
  return k;
}

KetQuaDongBo ketQuaLoi(const QString& message) {
  return {QStringLiteral("Sync error"), {{QStringLiteral("Reason"), message}}};
}

}  // namespace so_lieu_dong_bo
