/*
 * Turns table states, order amounts and connection facts into the texts, colours and positions of
 * the flat layout. The functions keep no state: the caller passes the current selection, filter or
 * width and gets back the next value or the rows to draw. The column count feeds both the cell
 * width and the scroll offset, and the group-bar functions share one condition for the extra first
 * entry, so each of these sets has to change together.
 */
#include "order/than_chi.h"

#include <algorithm>
#include <cmath>

#include "base/money.h"
#include "i18n/ngon_ngu.h"
#include "order/man_hinh_ban.h"

namespace than_chi {

QRgb mau(TtBan t, QRgb vienTile) {
  switch (t) {
    case TtBan::loiBep: return 0xFFFF6B6B;
    case TtBan::daIn: return 0xFF22C55E;
    case TtBan::phucVu: return 0xFF38BDF8;
    case TtBan::goiMon: return 0xFFA78BFA;
    case TtBan::datTruoc:
    case TtBan::trong: break;
  }
  return vienTile;
}

// std::clamp needs an upper bound not below the lower one, so an empty layout is answered first.
// With 3 areas, 5 becomes 2 and -1 becomes 0.
int khuChon(int khuDangChon, int soKhu) { return soKhu <= 0 ? 0 : std::clamp(khuDangChon, 0, soKhu - 1); }

QList<qint64> banHien(const QList<qint64>& banCuaKhu, const std::function<TtBan(qint64)>& trangThai,
                      std::optional<TtBan> loc) {
  // Without a filter the status callback is not called at all.
  if (!loc) return banCuaKhu;
  QList<qint64> ra;
  for (qint64 b : banCuaKhu)
    if (trangThai(b) == *loc) ra << b;
  return ra;
}

std::array<int, 6> demTrangThai(const QList<qint64>& banCuaKhu, const std::function<TtBan(qint64)>& trangThai) {
  std::array<int, 6> dem{};
  // The status value is the array index, so the values of TtBan must stay within 0..5.
  for (qint64 b : banCuaKhu) ++dem[size_t(trangThai(b))];
  return dem;
}

QList<TtBan> theHien(const std::array<int, 6>& dem, std::optional<TtBan> loc) {
  QList<TtBan> ra{TtBan::goiMon, TtBan::phucVu, TtBan::daIn};
  // Kept at a count of zero while it is the filter, so the chip that clears the filter does not
  // vanish.
  if (dem[size_t(TtBan::loiBep)] >= 1 || loc == TtBan::loiBep) ra << TtBan::loiBep;
  ra << TtBan::datTruoc << TtBan::trong;
  return ra;
}

std::optional<TtBan> bamThe(std::optional<TtBan> loc, TtBan the) {
  if (loc == the) return std::nullopt;
  return the;
}

QString chuKhongBan(std::optional<TtBan> loc) {
  return loc ? QStringLiteral("No tables in this status") : QStringLiteral("No tables");
}

int soCot(double rong) {
  // Each column counts with one gap, rounded up: a width of 500 leaves 476 inside the insets, 476
  // / 144 is about 3.3, so 4 columns. The minimum of 1 keeps the divisions by this count valid on
  // a tiny or negative width.
  return std::max(1, int(std::ceil((rong - (kTrai + kPhai)) / double(kOToiDa + kKhoang))));
}

double rongO(double rong) {
  const int cot = soCot(rong);
  // There is one gap fewer than columns: at a width of 500, (476 - 24) / 4 = 113.
  return std::max(1.0, (rong - (kTrai + kPhai) - double(kKhoang) * (cot - 1)) / cot);
}

// Integer division gives the row: with 4 columns, index 9 is in row 2, so the offset is 2 * 96 =
// 192. A negative index, a table not in the list, goes to the top.
int cuonToi(int i, double rong) { return i < 0 ? 0 : (i / soCot(rong)) * (kCaoO + kKhoang); }

NoiDungO noiDungO(const DuLieuO& d, const QDateTime& bayGio) {
  NoiDungO o;
  o.tt = d.tt;
  // Only a kitchen failure lets the colour status differ from the shown one; for other statuses
  // the caller's ttMau is ignored.
  o.ttMau = d.tt == TtBan::loiBep ? d.ttMau : d.tt;
  o.active = hoatDong(d.tt);
  switch (d.tt) {
    case TtBan::loiBep:
      o.dongTrangThai = NgonNgu::dich(d.bepKhongRo ? "Kitchen print not confirmed" : "Kitchen print failed");
      break;
    case TtBan::daIn:
    case TtBan::phucVu:
    case TtBan::goiMon:
      // Without an opened time the status line stays empty.
      if (d.moLuc) o.dongTrangThai = NgonNgu::dich(ban_do::daMo(*d.moLuc, bayGio));
      break;
    case TtBan::datTruoc:
      o.dongTrangThai = d.henLuc ? ngon_ngu::tr("Booked{0}", {QStringLiteral(" \u00b7 ") + d.henLuc->toLocalTime().toString(QStringLiteral("HH:mm"))})
                                 : NgonNgu::dich("Booked");
      // The literal name "Walk-in" counts as no customer, so it gets no line.
      if (!d.khach.isEmpty() && d.khach != QLatin1String("Walk-in")) o.khach = d.khach;
      break;
    case TtBan::trong: o.dongTrangThai = NgonNgu::dich("Free table"); break;
  }
  if (d.coKhach) {
    o.soKhach = d.soKhach;
    o.tien = tienHien(d.tien);
  }
  o.quaNgay = o.active && d.moLuc && ban_do::quaNgay(*d.moLuc, bayGio);
  return o;
}

bool sangThucDon(bool hien, bool phang, qint64 ban, qint64 banHienTai, bool coGioMo) {
  return hien && phang && ban == banHienTai && coGioMo;
}

bool veSoDo(bool phang, qint64 ban, qint64 banHienTai, int tabHienTai) {
  return phang && ban == banHienTai && tabHienTai == kTabThucDon && ban < ban_do::kBanQuay;
}

bool timSangThucDon(bool phang, int tabHienTai, bool quay, const QString& tuKhoa) {
  return phang && tabHienTai == kTabSoDo && !quay && !tuKhoa.isEmpty();
}

QStringList nhanNhom(const QStringList& dsNhom, bool phang) {
  if (!phang || dsNhom.isEmpty()) return dsNhom;
  return QStringList{QStringLiteral("ALL")} + dsNhom;
}

int nhomDanh(int nhomDangChon, bool xemTatCa, bool phang, qsizetype soNhom) {
  if (!phang || soNhom == 0) return nhomDangChon;
  // "ALL" takes position 0 and shifts the groups by one: group 2 is marked at position 3, and
  // bamNhom turns a tap on 3 back into 2.
  return xemTatCa ? 0 : nhomDangChon + 1;
}

BamNhom bamNhom(int p, int nhomDangChon, bool phang, qsizetype soNhom) {
  if (!phang || soNhom == 0) return {false, p};
  // The group index goes back unchanged, so the earlier choice survives while "ALL" is shown.
  if (p == 0) return {true, nhomDangChon};
  return {false, p - 1};
}

Den den(bool coMang, int soChuaLen, std::optional<int> ngayCon, bool traLoiLa) {
  Den d;
  d.goiY = NgonNgu::dich("Synchronize data");
  if (coMang) {
    d.cham = soChuaLen <= 0 ? Den::xanh : Den::vang;
    d.chu = soChuaLen <= 0 ? NgonNgu::dich("Synchronized") : ngon_ngu::tr("{0} not synced", {soChuaLen});
    return d;
  }
  d.cham = Den::doDen;
  d.loi = true;
  d.chu = NgonNgu::dich("No connection");
  if (traLoiLa) d.goiY += QLatin1Char('\n') + NgonNgu::dich("Something other than the server answers (a Wi-Fi sign-in page or a proxy).");
  // The days left join the visible text only at three or fewer; the tooltip below names them
  // whenever they are known.
  if (ngayCon && *ngayCon <= 3) d.chu += QLatin1Char('\n') + ngon_ngu::soNhieu(double(*ngayCon), "1 day left", "{0} days left");
  if (ngayCon)
    d.goiY += QLatin1Char('\n') + ngon_ngu::soNhieu(double(*ngayCon), "Without the internet this device can still sign in for 1 more day.", "Without the internet this device can still sign in for {0} more days.");
  return d;
}

QString gioPhut(const QDateTime& t) { return t.toLocalTime().toString(QStringLiteral("HH:mm")); }

double tienNutTra(double total, std::optional<double> coc) {
  if (!coc) return total;
  // Capping the deposit at the total keeps the amount from going negative: a total of 30 with a
  // deposit of 50 gives 0, with a deposit of 20 it gives 10.
  return lamTron4(total - lamTron4(std::min(*coc, total)));
}

QList<DongChan> dongChan(const VaoChan& v) {
  QList<DongChan> ra;
  ra << DongChan{DongChan::khong, QStringLiteral("Product amount"), tienHien(v.subtotal),
                 ngon_ngu::soNhieu(v.qty, "1 item", "{0} items")};
  // Both kinds of discount share one row, which stays in the list at zero as well.
  const double giam = lamTron4(v.giamCaDon + v.giamDong);
  ra << DongChan{DongChan::giam, QStringLiteral("Discount"),
                 giam > 0 ? QStringLiteral("\u2212") + tienHien(giam) : tienHien(0),
                 v.discPct > 0 ? man_hinh_ban::soGon(v.discPct) + QLatin1Char('%') : QString()};
  // An applying promotion takes precedence over the "off" row, so at most one of the two appears.
  if (v.km)
    ra << DongChan{DongChan::km, QStringLiteral("Promotion"), QStringLiteral("\u2212") + tienHien(v.giamKm), *v.km};
  else if (v.kmOff)
    ra << DongChan{DongChan::km, QStringLiteral("Promotion off"), QString(), QString()};
  if (v.diem)
    ra << DongChan{DongChan::diem, v.tenDiem, QStringLiteral("\u2212") + tienHien(v.tienDiem), man_hinh_ban::soGon(*v.diem)};
  if (v.coc) ra << DongChan{DongChan::khong, QStringLiteral("Deposit received"), tienHien(*v.coc), QString()};
  if (v.surcharge > 0) ra << DongChan{DongChan::phuThu, QStringLiteral("Surcharge"), QStringLiteral("+") + tienHien(v.surcharge), QString()};
  if (v.vatPct > 0)
    ra << DongChan{DongChan::vat, QStringLiteral("VAT"), QStringLiteral("+") + tienHien(v.vatVal), dangTien(v.vatPct, 0) + QLatin1Char('%')};
  if (!v.note.isEmpty()) ra << DongChan{DongChan::note, QStringLiteral("Note"), v.note, QString()};
  return ra;
}

QList<DongChan> nutCong(const VaoChan& v) {
  QList<DongChan> ra;
  // These tests are the opposite of those in dongChan, so surcharge, VAT and note each appear
  // either as a row or as a button, not both. Change them in both places.
  if (!(v.surcharge > 0)) ra << DongChan{DongChan::phuThu, QStringLiteral("+ Surcharge"), {}, {}};
  if (!(v.vatPct > 0)) ra << DongChan{DongChan::vat, QStringLiteral("+ VAT"), {}, {}};
  if (v.note.isEmpty()) ra << DongChan{DongChan::note, QStringLiteral("+ Note"), {}, {}};
  // Points already redeemed keep their row in dongChan even when diemBat is off; only the button
  // depends on it.
  if (v.diemBat && !v.diem) ra << DongChan{DongChan::diem, QStringLiteral("+ Points"), {}, {}};
  return ra;
}

}  // namespace than_chi
