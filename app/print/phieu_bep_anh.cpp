/*
 * Turns one kitchen ticket into printer bytes in two steps: the template's lines become a list of
 * blocks, and the finished document is then drawn as one raster. The template decides the order,
 * size and style of the blocks, while the ticket fills in their texts. The raster goes through
 * PrintService::buildDoan, which puts the beeps before it and the feed and cut after it.
 */
#include "print/phieu_bep_anh.h"

#include <QSet>

#include "i18n/ngon_ngu.h"
#include "print/dong_hoa_don.h"
#include "print/hoa_don_anh.h"
#include "print/print_service.h"

namespace mau_hoa_don {

namespace {

// A blank side leaves no separator behind: "A" and "" give "A", and two blank sides give "".
QString noi(const QString& a, const QString& b) {
  QStringList parts;
  if (!a.trimmed().isEmpty()) parts << a.trimmed();
  if (!b.trimmed().isEmpty()) parts << b.trimmed();
  return parts.join(QStringLiteral(" - "));
}

}  // namespace

TaiLieuIn dungTaiLieuBep(const MauHoaDon& mau, const PhieuBepIn& p) {
  const MauHoaDon m = mauTheoNgonNgu(mau);
  const GiaTriHoaDon khong;
  QString G;
  // G stays empty when the template lacks or hides its guest line, or when fewer than one guest
  // was entered.
  if (const DongMau* k = m.tim(QStringLiteral("so_khach")); k && k->hien && p.soKhach >= 1)
    G = (k->nhan + " " + QString::number(p.soKhach)).trimmed();
  const QString khuBan = noi(p.khu, p.ban);
  const QString hdGio = noi(p.soHd, p.gio);
  const double e = m.coGoc() + 4;

  QList<KhoiPtr> b;
  QSet<QString> skipped;
  for (const DongMau& d : m.dong) {
    if (!coIn(d, khong) || skipped.contains(d.khoa)) continue;
    const QString& k = d.khoa;
    // Runs in a straight line from a at d.co 1 to c at d.co 1.5: f(0.9, 1.4) at 1.25 is 0.9 + 0.25
    // * 0.5 / 0.5 = 1.15.
    const auto f = [&](double a, double c) { return a + (d.co - 1) * (c - a) / 0.5; };
    const auto chu = [&](const QString& text, double co) {
      b << khoi<KhoiChu>(text, co, d.dam, d.gach, canCua(d.can), 4.0);
    };
    const qsizetype start = b.size();
    if (d.tren > 0) b << khoi<KhoiCach>(d.tren);
    const qsizetype mark = b.size();
    if (d.loaiTuy()) {
      khoiTuy(b, d, m, e);
    } else if (k == QLatin1String("khu_ban")) {
      chu(khuBan, e * f(1, 1.6));
    } else if (k == QLatin1String("so_hd")) {
      chu(hdGio, e * f(0.9, 1.4));
    } else if (k == QLatin1String("nhan_vien")) {
      const QString S = (d.nhan + " " + p.nhanVien).trimmed();
      // The guests are printed on this line, so a so_khach line further down is skipped.
      if (!G.isEmpty()) skipped.insert(QStringLiteral("so_khach"));
      const double co = e * f(0.9, 1.4);
      if (!S.isEmpty() && !G.isEmpty()) b << khoi<KhoiHaiBen>(S, G, co, d.dam, d.gach);
      else if (!S.isEmpty()) chu(S, co);
      else if (!G.isEmpty()) chu(G, co);
    } else if (k == QLatin1String("so_khach")) {
      if (!G.isEmpty()) chu(G, e * f(0.9, 1.4));
    } else if (k == QLatin1String("process")) {
      if (!p.huy) {
        b << khoi<KhoiCach>(4.0);
        b << khoi<KhoiPhanCach>(d.chu, e * f(0.95, 1.3), d.dam, d.gach);
        b << khoi<KhoiCach>(4.0);
      }
    } else if (k == QLatin1String("mon")) {
      if (p.huy) {
        b << khoi<KhoiCach>(4.0);
        b << khoi<KhoiPhanCach>(NgonNgu::dich(QStringLiteral("CANCELLED ITEMS")), 1.15 * e, true, false);
        b << khoi<KhoiCach>(4.0);
      }
      // Quantities lose their sign: the heading above and the p.huy flag mark a cancellation.
      for (const MonPhieuBep& it : p.mon)
        b << khoi<KhoiMonBep>(QString::number(std::abs(it.sl)), it.ten, e * f(1, 1.35), d.dam, d.gach, p.huy);
      b << khoi<KhoiKe>(false, false);
    } else if (k == QLatin1String("may_in")) {
      if (!p.mayIn.trimmed().isEmpty()) chu(p.mayIn, 0.9 * e);
    } else if (k == QLatin1String("cuoi")) {
      if (!d.chu.trimmed().isEmpty()) chu(d.chu, 0.9 * e * f(1, 1.6));
    }
    // A line that added no block gives up its upper gap too: b returns to its size before the gap.
    if (b.size() == mark) b.resize(start);
    else if (d.duoi > 0) b << khoi<KhoiCach>(d.duoi);
  }
  TaiLieuIn doc(b);
  const double dpm = m.diemMoiMm();
  doc.le = m.leTraiMm() * dpm;
  doc.lePhai = m.lePhaiMm() * dpm;
  doc.tren = m.leTrenMm() * dpm;
  doc.duoi = m.leDuoiMm() * dpm;
  doc.font = m.font;
  return doc;
}

int rongPhieuBep(const MauHoaDon& mau) { return mau.rongDiem(); }

// mau is read again after the raster wait, so it comes by value and lives in the coroutine.
QCoro::Task<QByteArray> bytesPhieuBepAnh(MauHoaDon mau, PhieuBepIn phieu, bool beep) {
  const TaiLieuIn doc = dungTaiLieuBep(mau, phieu);
  auto draw = doc.lenhRaster(rongPhieuBep(mau));
  const QByteArray raster = co_await draw;
  co_return PrintService::buildDoan({}, beep, mau.khoGiay == QLatin1String("K58") ? 32 : 42, mau.dongCuoi, raster);
}

}  // namespace mau_hoa_don
