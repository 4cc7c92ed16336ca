/*
 * Composes a kitchen or cancellation ticket from a template, either as rows of styled pieces or as
 * the bytes for the printer. bytesPhieuBep sends a graphic template down the image path; for a
 * text one it calls dungDongBep, and PrintService turns the rows into bytes. dungDongBep works on
 * the print-language template and a cleaned copy of the ticket, which KhungBep reads while it
 * walks the template lines in their stored order. The order of the lines on paper is therefore the
 * template's, not this code's.
 */
#include "kitchen/phieu_bep.h"

#include "base/ky_tu_dieu_khien.h"
#include "i18n/ngon_ngu.h"
#include "print/dong_hoa_don.h"
#include "print/print_service.h"

namespace mau_hoa_don {

namespace {

// Blank parts are left out together with their dash: an area "A" and a blank table give "A", not
// "A - ".
QString noiKhongTrong(const QString& a, const QString& b) {
  QStringList parts;
  for (const QString& s : {a, b})
    if (!s.trimmed().isEmpty()) parts << s;
  return parts.join(QStringLiteral(" - "));
}

// T centred in fill characters to width v (no fill where a count is negative).
QString giuaTrong(const QString& t, int v, QChar fill) {
  // An odd remainder goes to the right: 5 characters in a width of 38 get 16 fill characters
  // before and 17 after.
  const int truoc = std::max(0, int((v - t.size()) / 2));
  const int sau = std::max(0, int(v - truoc - t.size()));
  return QString(truoc, fill) + t + QString(sau, fill);
}

// Builds the rows of one ticket and is used once: rows_ is never cleared, so a second dung() would
// add to the first. phieu_ is a reference, so the ticket must outlive the object.
class KhungBep {
 public:
  // w_ counts normal-size characters after the two-space margin with which the rows begin.
  KhungBep(const MauHoaDon& mau, const PhieuBepIn& phieu)
      : w_(mau.khoGiay == QLatin1String("K58") ? 28 : 38), phieu_(phieu) {}

  QList<QList<DoanBep>> dung(const MauHoaDon& mau) {
    // The guest text is made before the walk because the staff line may take it in. It stays empty
    // when the template hides it or the count is below 1.
    QString g;
    if (const DongMau* k = mau.tim(QStringLiteral("so_khach")); k && k->hien && phieu_.soKhach >= 1)
      g = (k->nhan + QLatin1Char(' ') + QString::number(phieu_.soKhach)).trimmed();
    // Set once the guest text has shared the staff line, so that a so_khach line further down does
    // not print it again.
    bool daInKhach = false;
    const GiaTriHoaDon trong;
    for (const DongMau& d : mau.dong) {
      if (!coIn(d, trong)) continue;
      // Size 2 is double width: wherever it is used, only w_ / 2 characters fit on a row.
      const int c = d.to() ? 2 : 0;
      const QString& khoa = d.khoa;
      if (khoa.startsWith(QLatin1String("chu_"))) {
        for (const QString& s : d.chu.split(QLatin1Char('\n')))
          if (!s.trimmed().isEmpty()) motMinh(s.trimmed(), c, d);
      } else if (khoa.startsWith(QLatin1String("ke_"))) {
        hang({{QStringLiteral("  ")}, {QString(w_, d.chu == QLatin1String("doi") ? QLatin1Char('=') : QLatin1Char('-'))}});
      } else if (khoa.startsWith(QLatin1String("qr_"))) {
        // Text mode prints the label and the content of a QR line as plain words, so alignment,
        // bold and underline are reset on a copy of the line.
        DongMau tron = d;
        tron.can = QStringLiteral("trai");
        tron.dam = tron.gach = false;
        if (!d.nhan.trimmed().isEmpty()) motMinh(d.nhan.trimmed(), 0, tron);
        motMinh(d.chu.trimmed(), 0, tron);
      } else if (khoa == QLatin1String("khu_ban")) {
        motMinh(noiKhongTrong(phieu_.khu, phieu_.ban), c, d);
      } else if (khoa == QLatin1String("so_hd")) {
        motMinh(noiKhongTrong(phieu_.soHd, phieu_.gio), c, d);
      } else if (khoa == QLatin1String("nhan_vien")) {
        const QString s = (d.nhan + QLatin1Char(' ') + phieu_.nhanVien).trimmed();
        const int v = c == 2 ? w_ / 2 : w_;
        // Staff and guests share a row only with at least one space between them. At width 38, 20
        // and 8 characters fit with 10 spaces between; in large type the width is 19, so the staff
        // text stands alone and the guests wait for their own line.
        if (!s.isEmpty() && !g.isEmpty() && v >= s.size() + g.size() + 1) {
          hang({{QStringLiteral("  ")}, {s + QString(v - s.size() - g.size(), QLatin1Char(' ')) + g, c, d.dam, d.gach}});
          daInKhach = true;
        } else if (!s.isEmpty()) {
          motMinh(s, c, d);
        }
      } else if (khoa == QLatin1String("so_khach")) {
        if (!g.isEmpty() && !daInKhach) motMinh(g, c, d);
      } else if (khoa == QLatin1String("process")) {
        // The process line is left out of a cancellation ticket.
        if (phieu_.huy) continue;
        const QString chu = d.chu.trimmed();
        // The spaces keep the dashes off the words; without words the result is an unbroken rule.
        const QString t = chu.isEmpty() ? QString() : QLatin1Char(' ') + chu + QLatin1Char(' ');
        hang({{QStringLiteral("  ")}, {giuaTrong(t, c == 2 ? w_ / 2 : w_, QLatin1Char('-')), c, d.dam, d.gach}});
      } else if (khoa == QLatin1String("mon")) {
        mon(d);
      } else if (khoa == QLatin1String("may_in")) {
        if (!phieu_.mayIn.trimmed().isEmpty()) motMinh(phieu_.mayIn, c, d);
      } else if (khoa == QLatin1String("cuoi")) {
        if (d.chu.trimmed().isEmpty()) continue;
        for (const QString& s : d.chu.split(QLatin1Char('\n')))
          if (!s.trimmed().isEmpty()) motMinh(s.trimmed(), c, d);
      }
    }
    return rows_;
  }

 private:
  void hang(QList<DoanBep> row) { rows_.append(std::move(row)); }

  // Wraps the text and aligns each wrapped piece by itself. The padding is printed in the same
  // size as the text, so both are counted in the same columns: 10 characters centred in 28 get 9
  // spaces before them.
  void motMinh(const QString& t, int s, const DongMau& d) {
    const int width = s == 2 ? w_ / 2 : w_;
    for (const QString& p : bocTu(t, width)) {
      QList<DoanBep> row{{QStringLiteral("  ")}};
      int pad = 0;
      if (d.can == QLatin1String("giua")) pad = int((width - p.size()) / 2);
      else if (d.can == QLatin1String("phai")) pad = int(width - p.size());
      if (pad >= 1) row.append({QString(pad, QLatin1Char(' ')), s});
      row.append({p, s, d.dam, d.gach});
      hang(std::move(row));
    }
  }

  void mon(const DongMau& d) {
    // Items use size 1, not 2, for large type, and the name is wrapped to the full width in either
    // case.
    const int i = d.to() ? 1 : 0;
    if (phieu_.huy) {
      const QString t = QLatin1Char(' ') + NgonNgu::dich(QStringLiteral("CANCELLED ITEMS")) + QLatin1Char(' ');
      hang({{QStringLiteral("  ")}, {giuaTrong(t, w_, QLatin1Char('*')), 0, true, false}});
    }
    for (const MonPhieuBep& m : phieu_.mon) {
      const QString k = (phieu_.huy ? QStringLiteral("-") : QString()) + QString::number(m.sl);
      // The 3 is the width of " x ". A quantity of 12 on 38 columns leaves 33 for the name, and
      // the next rows are indented by 2 + 5 = 7 to start under it: margin 2, quantity 2, separator
      // 3.
      const QStringList pieces = bocTu(m.ten, std::max(0, int(w_ - k.size() - 3)));
      // value(0) gives an empty text when the wrapped name has no pieces, where an index would be
      // out of range.
      hang({{QStringLiteral("  ")}, {k, i, d.dam, d.gach}, {QStringLiteral(" x ")}, {pieces.value(0), i, d.dam, d.gach}});
      for (qsizetype n = 1; n < pieces.size(); ++n)
        hang({{QString(k.size() + 5, QLatin1Char(' '))}, {pieces[n], i, d.dam, d.gach}});
    }
    hang({{QStringLiteral("  ")}, {QString(w_, QLatin1Char('-'))}});
  }

  const int w_;
  const PhieuBepIn& phieu_;
  QList<QList<DoanBep>> rows_;
};

}  // namespace

QList<QList<DoanBep>> dungDongBep(const MauHoaDon& mau, const PhieuBepIn& phieu) {
  const MauHoaDon in = mauTheoNgonNgu(mau);
  // Names and notes come from outside (web orders, tablets, the catalog): no control character
  // reaches the printer.
  PhieuBepIn p = phieu;
  for (QString* t : {&p.ban, &p.gio, &p.khu, &p.mayIn, &p.nhanVien, &p.soHd}) *t = ky_tu_dieu_khien::bo(*t);
  for (MonPhieuBep& m : p.mon) m.ten = ky_tu_dieu_khien::bo(m.ten);
  return KhungBep(in, p).dung(in);
}

// The template and the ticket are taken by value because the coroutine may be suspended after the
// caller's own objects are gone.
QCoro::Task<QByteArray> bytesPhieuBep(MauHoaDon mau, PhieuBepIn phieu, bool beep) {
  if (mau.inAnh()) {
    auto anh = bytesPhieuBepAnh(std::move(mau), std::move(phieu), beep);
    co_return co_await anh;
  }
  co_return PrintService::buildDoan(dungDongBep(mau, phieu), beep, mau.soCot(), mau.dongCuoi);
}

}  // namespace mau_hoa_don
