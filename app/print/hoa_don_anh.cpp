/*
 * Turns a template, its values and the items into a list of drawable blocks, then into printer
 * output. Both routes decode the logo first and pass it to dungTaiLieuHoaDon, which walks the
 * template lines in order. A roll receipt becomes one raster picture, while a page bill gets its
 * extra lines, QR code and invoice number as further blocks and is split into pages, which
 * inTrangHoaDon draws and sends one at a time. The bill coroutines take their inputs by value, so
 * these stay alive while a step is awaited. A bill over the size or page limit throws LoiQuaDai
 * before it is drawn.
 */
#include "print/hoa_don_anh.h"

#include <algorithm>
#include <cmath>

#include <QSet>

#include "print/anh_logo.h"
#include "print/in_trang_windows.h"
#include "print/printer_config.h"

namespace mau_hoa_don {

namespace {

bool la(const QString& k, std::initializer_list<const char*> keys) {
  for (const char* x : keys)
    if (k == QLatin1String(x)) return true;
  return false;
}

// Adds the pieces of a text split at line feeds, trimmed and not empty, as text blocks.
void cacDoan(QList<KhoiPtr>& b, const QString& text, double co, const DongMau& d) {
  for (const QString& piece : text.split(QLatin1Char('\n'))) {
    const QString t = piece.trimmed();
    if (!t.isEmpty()) b << khoi<KhoiChu>(t, co, d.dam, d.gach, canCua(d.can), 4.0);
  }
}

// Key, default width and alignment of an item column. A template can replace the width through
// rongCot, but not the alignment.
struct CotMac {
  const char* khoa;
  double rong;
  CanLe can;
};
// The extra lines (promotion, points, deposit, print count ...) of a page bill, after the
// template's lines: bold, left, at the base size.
QList<KhoiPtr> khoiDongThem(const QStringList& dongThem, double goc) {
  QList<KhoiPtr> them;
  // Without extra lines the separating gap is left out too.
  if (dongThem.isEmpty()) return them;
  them << khoi<KhoiCach>(8.0);
  for (const QString& line : dongThem) them << khoi<KhoiChu>(line, goc, true, false, CanLe::trai, 4.0);
  return them;
}

// The columns bangMonAnh knows. Their order here has no effect on the bill, as thuTuCot sets it.
constexpr CotMac kCot[] = {{"stt", 0.7, CanLe::giua}, {"ten", 4.4, CanLe::trai}, {"sl", 1.3, CanLe::phai},
                           {"gia", 2.0, CanLe::phai}, {"giam", 1.6, CanLe::phai}, {"tien", 2.3, CanLe::phai}};

}  // namespace

CanLe canCua(const QString& can) {
  if (can == QLatin1String("giua")) return CanLe::giua;
  if (can == QLatin1String("phai")) return CanLe::phai;
  return CanLe::trai;
}

void khoiTuy(QList<KhoiPtr>& b, const DongMau& d, const MauHoaDon& mau, double coGoc) {
  const std::optional<QString> loai = d.loaiTuy();
  if (!loai) return;
  const double co = d.co * coGoc;
  if (*loai == QLatin1String("chu")) {
    cacDoan(b, d.chu, co, d);
  } else if (*loai == QLatin1String("ke")) {
    // For a rule, chu holds the style instead of a text: "dut" or "doi"; with other content both
    // flags are false.
    b << khoi<KhoiKe>(d.chu == QLatin1String("dut"), d.chu == QLatin1String("doi"));
  } else if (*loai == QLatin1String("qr")) {
    // The code is 20 mm wide at co 1; at 8 dots per mm and co 1.5 that makes 240 dots. A blank
    // text adds no block, which lets the caller drop the line's spacing as well.
    if (!d.chu.trimmed().isEmpty())
      b << khoi<KhoiQr>(d.chu.trimmed(), mau.diemMoiMm() * 20 * d.co, coGoc * 0.9, d.nhan, canCua(d.can));
  }
}

void bangMonAnh(QList<KhoiPtr>& b, const MauHoaDon& m, const DongMau& line, const QList<MonHoaDon>& items,
                const std::optional<QStringList>& ghiChu, double co, const std::optional<QList<double>>& giam) {
  QList<CotBang> cot;
  QStringList keys;
  // cot and keys grow together, so the cells built from keys below stand under the right headings.
  // Keys missing from kCot are skipped.
  for (const QString& k : m.thuTuCot) {
    const CotMac* mac = nullptr;
    for (const CotMac& c : kCot)
      if (k == QLatin1String(c.khoa)) mac = &c;
    if (!mac) continue;
    // The name and amount columns have no switch: they appear whenever thuTuCot lists them.
    if ((k == QLatin1String("stt") && !m.hienStt) || (k == QLatin1String("sl") && !m.hienSl) ||
        (k == QLatin1String("gia") && !m.hienGia) || (k == QLatin1String("giam") && !m.hienGiam))
      continue;
    QString ten;
    if (k == QLatin1String("stt")) ten = m.cotStt;
    else if (k == QLatin1String("ten")) ten = line.nhan.isEmpty() ? QStringLiteral("Item") : line.nhan;
    else if (k == QLatin1String("sl")) ten = m.cotSl;
    else if (k == QLatin1String("gia")) ten = m.cotGia;
    else if (k == QLatin1String("giam")) ten = m.cotGiam;
    else ten = m.cotTien;
    cot << CotBang{mac->can, m.rongCot.contains(k) ? m.rongCot.value(k) : mac->rong, ten};
    keys << k;
  }
  QList<QStringList> hang;
  for (qsizetype i = 0; i < items.size(); ++i) {
    const MonHoaDon& it = items[i];
    QStringList r;
    // The amount cell is quantity times unit price: 3 at 20000 gives 60000. A discount shows in
    // its own column and is not taken off here.
    for (const QString& k : keys) {
      if (k == QLatin1String("stt")) r << QString::number(i + 1);
      else if (k == QLatin1String("ten")) r << it.ten;
      else if (k == QLatin1String("sl")) r << QString::number(it.sl);
      else if (k == QLatin1String("gia")) r << dinhDangSo(m.dinhDangSo, it.gia);
      else if (k == QLatin1String("giam")) {
        // The discount list may be absent or shorter than the items. A missing discount counts as
        // 0, and 0 leaves the cell blank.
        const double g = giam && i < giam->size() ? (*giam)[i] : 0;
        r << (g > 0.0001 ? dinhDangSo(m.dinhDangSo, g) : QString());
      } else r << dinhDangSo(m.dinhDangSo, double(it.sl) * it.gia);
    }
    hang << r;
  }
  const bool dungGhiChu = m.ghiChuMon && ghiChu.has_value();
  if (!m.laTrang()) {
    std::optional<QList<std::optional<QString>>> notes;
    if (dungGhiChu) {
      notes.emplace();
      for (const QString& n : *ghiChu) notes->append(n);
    }
    b << khoi<KhoiBang>(cot, hang, co, line.dam, line.gach, true, m.keBang, notes);
    return;
  }
  // A row a block, for the page split; the heading measures the whole table, so that every
  // row keeps its columns.
  auto dauDo = std::make_shared<KhoiBang>(cot, QList<QStringList>{}, co, line.dam, line.gach, true, m.keBang);
  // Gives the heading all rows to measure, though it draws none of them. It has to be set before
  // the block is shared as const with the row blocks.
  dauDo->hangDo = hang;
  const std::shared_ptr<const KhoiBang> dau = dauDo;
  b << dau;
  for (qsizetype i = 0; i < hang.size(); ++i) {
    std::optional<QList<std::optional<QString>>> notes;
    // Each row block takes just its own note; a row past the end of the notes gets none.
    if (dungGhiChu && i < ghiChu->size()) notes = QList<std::optional<QString>>{(*ghiChu)[i]};
    b << khoi<KhoiBang>(cot, QList<QStringList>{hang[i]}, co, line.dam, line.gach, false, m.keBang, notes, dau);
  }
}

TaiLieuIn dungTaiLieuHoaDon(const MauHoaDon& mau, const GiaTriHoaDon& values, const std::optional<QStringList>& ghiChu,
                            const std::optional<QList<double>>& giam, const std::optional<QImage>& logo,
                            const QList<MonHoaDon>& items, const QList<KhoiPtr>& them) {
  const MauHoaDon m = mauTheoNgonNgu(mau);
  // v supplies the printed amounts, while coIn keeps deciding on the unformatted values whether a
  // line prints.
  const GiaTriHoaDon v = dinhDangGiaTriIn(values, m.dinhDangSo);
  const double goc = m.coGoc();
  const DongMau* logoLine = m.tim(QStringLiteral("logo"));
  const bool logoHien = logo && !logo->isNull() && logoLine && logoLine->hien;
  const DongMau* storeLine = m.tim(QStringLiteral("store"));
  const bool storeIn = storeLine && coIn(*storeLine, values);
  const bool logoTren = m.logoViTri == QLatin1String("tren");
  // A logo beside the store name is drawn inside the store block, so the logo line itself then
  // prints nothing unless the store line is not printed.
  const bool logoCanh = logoHien && !logoTren;
  // Position of the first store line, used to leave contact lines placed above it where they are.
  qsizetype storeAt = -1;
  for (qsizetype i = 0; i < m.dong.size(); ++i)
    if (m.dong[i].khoa == QLatin1String("store")) {
      storeAt = i;
      break;
    }

  QList<KhoiPtr> b;
  // Keys of the contact lines drawn with the store header; the loop skips them when it reaches
  // their own place.
  QSet<QString> taken;
  bool tongDaCach = false;
  for (const DongMau& d : m.dong) {
    const QString& k = d.khoa;
    if (taken.contains(k)) continue;
    // start is the block count before the line's top gap and mark the count after it, so the end
    // of the loop can tell whether the line itself added anything.
    const qsizetype start = b.size();
    if (d.tren > 0) b << khoi<KhoiCach>(d.tren);
    const qsizetype mark = b.size();
    const double co = d.co * goc;
    if (k == QLatin1String("logo")) {
      if (logoHien && (!storeIn || logoTren)) b << khoi<KhoiAnh>(*logo, m.logoCo * 180);
    } else if (!coIn(d, values)) {
      // prints nothing
    } else if (d.loaiTuy()) {
      khoiTuy(b, d, m, goc);
    } else if (k == QLatin1String("welcome")) {
      if (!d.chu.trimmed().isEmpty()) b << khoi<KhoiChu>(d.chu, co, d.dam, d.gach, canCua(d.can), 4.0);
    } else if (k == QLatin1String("store")) {
      QList<KhoiPtr> nhom;
      if (!d.chu.trimmed().isEmpty())
        nhom << khoi<KhoiChu>(d.chu, co, d.dam, d.gach, logoCanh ? CanLe::trai : canCua(d.can), 6.0);
      for (const char* key : {"address", "phone", "hotline"}) {
        qsizetype at = -1;
        for (qsizetype i = 0; i < m.dong.size(); ++i)
          if (m.dong[i].khoa == QLatin1String(key)) {
            at = i;
            break;
          }
        // A contact line above the store has already printed in its own place, so it is not pulled
        // into the header.
        if (at < 0 || at < storeAt) continue;
        const DongMau& x = m.dong[at];
        // Marked even when it turns out hidden or blank.
        taken.insert(x.khoa);
        if (coIn(x, values) && !x.chu.trimmed().isEmpty())
          nhom << khoi<KhoiNhanGiaTri>(x.nhan, x.chu, x.co * goc * 0.92, logoCanh ? 0.36 : 0.28, x.dam, x.gach);
      }
      // The logo's share of the header width is kept between 0.12 and 0.5: a logoCo of 1 gives
      // 0.28, while 2 gives 0.56, cut to 0.5.
      if (logoCanh) b << khoi<KhoiDauQuan>(*logo, nhom, std::clamp(m.logoCo * 0.28, 0.12, 0.5), m.logoCo * 180);
      else b << nhom;
      b << khoi<KhoiCach>(8.0);
    } else if (la(k, {"address", "phone", "hotline"})) {
      // Reached by contact lines above the store, or by those of a bill whose store line does not
      // print.
      if (!d.chu.trimmed().isEmpty()) b << khoi<KhoiNhanGiaTri>(d.nhan, d.chu, co * 0.92, 0.28, d.dam, d.gach);
    } else if (k == QLatin1String("title")) {
      b << khoi<KhoiCach>(4.0);
      // A title among the values replaces the template's text.
      const QString t = v.gia(QStringLiteral("_title")).trimmed();
      b << khoi<KhoiChu>(t.isEmpty() ? d.chu : t, co * 1.25, d.dam, d.gach, canCua(d.can), 2.0);
      const QString tin = v.gia(QStringLiteral("_vat_tin")).trimmed();
      if (!tin.isEmpty()) b << khoi<KhoiChu>("VAT TIN: " + tin, goc * 0.92, false, false, canCua(d.can), 4.0);
      b << khoi<KhoiCach>(6.0);
    } else if (k == QLatin1String("items")) {
      b << khoi<KhoiCach>(8.0);
      bangMonAnh(b, m, d, items, ghiChu, co, giam);
      if (m.keBang != QLatin1String("luoi")) b << khoi<KhoiKe>(false, false);
    } else if (k == QLatin1String("note")) {
      if (!d.chu.trimmed().isEmpty()) {
        b << khoi<KhoiCach>(4.0);
        b << khoi<KhoiChu>((d.nhan + " " + d.chu).trimmed(), co, d.dam, d.gach, canCua(d.can), 4.0);
      }
    } else if (k == QLatin1String("thanks")) {
      b << khoi<KhoiCach>(12.0);
      const QString t = v.gia(QStringLiteral("_thanks")).trimmed();
      cacDoan(b, t.isEmpty() ? d.chu : t, co, d);
    } else if (la(k, {"total_qty", "product_amount", "reduction", "promotion", "surcharge", "vat", "points",
                      "grand_total", "converted", "pay_amount", "change"})) {
      QString val = v.gia(k);
      // With "_vat_ep" set to "1" an empty VAT amount prints as zero in the template's format
      // instead of being left out.
      if (k == QLatin1String("vat") && values.gia(QStringLiteral("_vat_ep")) == QLatin1String("1") && val.isEmpty())
        val = dinhDangSo(m.dinhDangSo, 0);
      if (!val.isEmpty()) {
        // The gap above the totals is added once, by the first total that has a value, whichever
        // line that is.
        if (!tongDaCach) {
          b << khoi<KhoiCach>(6.0);
          tongDaCach = true;
        }
        // A value of several lines gives one row per line, with the label on the first row alone.
        const QStringList pieces = val.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < pieces.size(); ++i)
          b << khoi<KhoiTong>(i == 0 ? d.nhan : QString(), pieces[i], co, d.dam, d.gach);
      }
    } else {
      const QString val = v.gia(k);
      if (!val.isEmpty()) {
        const QStringList pieces = val.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < pieces.size(); ++i)
          b << khoi<KhoiNhanGiaTri>(i == 0 ? d.nhan : QString(), pieces[i], co, 0.3, d.dam, d.gach);
      }
    }
    // A line that added nothing also loses its top gap: with 10 blocks before it and 11 after the
    // gap, a count still at 11 goes back to 10. The bottom gap is added just for lines that
    // printed.
    if (b.size() == mark) b.resize(start);
    else if (d.duoi > 0) b << khoi<KhoiCach>(d.duoi);
  }
  b << them;
  TaiLieuIn doc(b);
  const double dpm = m.diemMoiMm();
  doc.le = m.leTraiMm() * dpm;
  doc.lePhai = m.lePhaiMm() * dpm;
  doc.tren = m.leTrenMm() * dpm;
  doc.duoi = m.leDuoiMm() * dpm;
  doc.font = m.font;
  return doc;
}

QCoro::Task<std::optional<QImage>> logoIn(const MauHoaDon& mau) {
  const DongMau* line = mau.tim(QStringLiteral("logo"));
  if (!line || !line->hien || mau.logo.isEmpty()) co_return std::nullopt;
  // Copied into this coroutine before the wait, because mau is a reference; it is not read again
  // afterwards.
  const QString text = mau.logo;
  auto decode = AnhLogo::nap(text);
  const std::optional<QImage> img = co_await decode;
  co_return img;
}

QCoro::Task<QByteArray> rasterHoaDon(MauHoaDon mau, GiaTriHoaDon values, QList<MonHoaDon> items, TuyChonInMau tc) {
  auto load = logoIn(mau);
  const std::optional<QImage> logo = co_await load;
  const TaiLieuIn doc = dungTaiLieuHoaDon(mau, values, tc.ghiChu, tc.giam, logo, items);
  // Measured before it is drawn: a bill past the bound is never rastered.
  const int W = mau.rongDiem();
  // A raster row takes one bit per dot, rounded up to whole bytes: 576 dots make 72 bytes, so a
  // height of 1000.2 counts as 1001 rows and 72072 bytes. The product is taken in double, so a
  // very tall bill cannot overflow an int.
  if (std::ceil(doc.cao(W)) * double((W + 7) / 8) > double(kBytesToiDa)) throw LoiQuaDai();
  auto draw = doc.lenhRaster(W);
  const QByteArray bytes = co_await draw;
  co_return bytes;
}

QCoro::Task<QByteArray> rasterLogo(MauHoaDon mau) {
  auto load = logoIn(mau);
  const std::optional<QImage> logo = co_await load;
  if (!logo) co_return QByteArray();
  const TaiLieuIn doc(QList<KhoiPtr>{khoi<KhoiAnh>(*logo, 200.0)});
  auto draw = doc.lenhRaster(mau.rongDiem());
  const QByteArray bytes = co_await draw;
  co_return bytes;
}

int caoTrang(const MauHoaDon& mau) { return mau.khoGiay == QLatin1String("A5") ? 1240 : 1754; }

std::optional<QString> nhanTrang(int i, int n) {
  if (n < 2) return std::nullopt;
  return QStringLiteral("%1/%2").arg(i).arg(n);
}

QCoro::Task<QList<TaiLieuIn>> trangHoaDon(MauHoaDon mau, GiaTriHoaDon values, QList<MonHoaDon> items, TuyChonInMau tc) {
  auto load = logoIn(mau);
  const std::optional<QImage> logo = co_await load;
  const double goc = mau.coGoc();
  QList<KhoiPtr> them = khoiDongThem(tc.dongThem, goc);
  if (tc.qr && !tc.qr->isEmpty()) {
    them << khoi<KhoiCach>(10.0);
    for (const QString& line : tc.quanhQr) them << khoi<KhoiChu>(line, goc, true, false, CanLe::giua, 4.0);
    them << khoi<KhoiQr>(*tc.qr, mau.diemMoiMm() * 32, 20.0, QString(), CanLe::giua);
  }
  // A page bill shows the invoice number as small text, not as bars.
  if (tc.maVach && !tc.maVach->trimmed().isEmpty())
    them << khoi<KhoiChu>(tc.maVach->trimmed(), goc * 0.85, false, false, CanLe::giua, 4.0);
  const TaiLieuIn doc = dungTaiLieuHoaDon(mau, values, tc.ghiChu, tc.giam, logo, items, them);
  QList<TaiLieuIn> pages = doc.chiaTrang(mau.rongDiem(), caoTrang(mau));
  // The page count is known only after the split, but no page has been drawn by then.
  if (pages.size() > kTrangToiDa) throw LoiQuaDai();
  co_return pages;
}

QCoro::Task<std::optional<QString>> inTrangHoaDon(Json config, MauHoaDon mau, GiaTriHoaDon values,
                                                  QList<MonHoaDon> items, TuyChonInMau tc) {
  // The pages are laid out before the print job is opened, so a bill that is too long throws
  // without leaving a job started.
  auto make = trangHoaDon(mau, values, items, tc);
  const QList<TaiLieuIn> pages = co_await make;
  const int W = mau.rongDiem();
  const int H = caoTrang(mau);
  const QString name = doc_json::vanBan(config, "win_name").value_or(QString()).trimmed();
  auto opening = InTrangWindows::moViec(name, W, H, mau.khoGiay);
  InTrangWindows::Mo job = co_await opening;
  if (!job.viec) co_return job.loi;
  const int n = int(pages.size());
  for (int i = 0; i < n; ++i) {
    // Declared outside the inner block so that the converted bytes outlive the page image, which
    // keeps one drawn image in memory at a time.
    std::optional<QByteArray> bytes;
    {
      const std::optional<QString> label = nhanTrang(i + 1, n);
      auto drawing = pages[i].anh(W, H, label);
      AnhTaiLieu a = co_await drawing;
      bytes = InTrangWindows::bgra(a.anh);
    }  // the page image is released before the page travels
    if (!bytes) co_return QStringLiteral("could not draw the page");
    auto sending = job.viec->trang(std::move(*bytes));
    const std::optional<QString> err = co_await sending;
    // The first page that fails ends the copy with its error, and the pages after it are not
    // drawn.
    if (err) co_return err;
  }
  // Called once all pages are handed over; an error here is still returned as the result of the
  // whole copy.
  auto ending = job.viec->xong();
  const std::optional<QString> err = co_await ending;
  co_return err;
}

}  // namespace mau_hoa_don
