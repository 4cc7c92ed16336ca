// The print document: every block's measured height against what it draws, page splitting, the
// QR block, and the raster conversion (row bytes, bands, thresholds, dithering).
#include <climits>

#include <QCryptographicHash>
#include <QFontMetricsF>
#include <QPainter>
#include <QTest>

#include "await_task.h"
#include "print/in_anh.h"
#include "print/tai_lieu_in.h"
#include "test_registry.h"

namespace {

QImage anhMau(int w, int h, QColor c) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(c);
  return img;
}

// The lowest row holding a dark pixel, or -1.
int hangDenCuoi(const QImage& img) {
  for (int y = img.height() - 1; y >= 0; --y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x)
      if (qGray(line[x]) < 160) return y;
  }
  return -1;
}

int soDen(const QImage& img, QRect r) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (qGray(img.pixel(x, y)) < 128) ++n;
  return n;
}

// A block of fixed height for the page split.
struct Cao final : KhoiIn {
  double h;
  explicit Cao(double h) : h(h) {}
  double cao(double) const override { return h; }
  void ve(QPainter&, QList<QRectF>&, double, double, double) const override {}
};

// Bits of the bitmap of a raster: rows of n bytes after the band headers.
struct Raster {
  int n = 0;
  QList<int> bands;
  QByteArray bits;
};
Raster doc(const QByteArray& b) {
  Raster r;
  if (!b.startsWith(QByteArray("\x1b\x61\x01", 3)) || !b.endsWith(QByteArray("\x1b\x61\x00", 3))) return r;
  qsizetype i = 3;
  while (i + 8 <= b.size() - 3 && b.mid(i, 4) == QByteArray("\x1d\x76\x30\x00", 4)) {
    r.n = quint8(b[i + 4]) + 256 * quint8(b[i + 5]);
    const int rows = quint8(b[i + 6]) + 256 * quint8(b[i + 7]);
    r.bands << rows;
    r.bits += b.mid(i + 8, qsizetype(r.n) * rows);
    i += 8 + qsizetype(r.n) * rows;
  }
  return r;
}
bool bit(const Raster& r, int x, int y) { return quint8(r.bits[qsizetype(y) * r.n + x / 8]) & (0x80 >> (x % 8)); }

}  // namespace

class TaiLieuInTest : public QObject {
  Q_OBJECT

 private slots:
  void measuredHeightHoldsWhatIsDrawn_data() {
    QTest::addColumn<KhoiPtr>("block");
    const QImage logo = anhMau(60, 200, Qt::black);
    const QList<CotBang> cot{{CanLe::trai, 4, "Item"}, {CanLe::phai, 1, "Qty"}, {CanLe::phai, 2, "Amount"}};
    const QList<QStringList> rows{{"Com chien duong chau dac biet that dai de xuong dong", "2", "7.00"}, {"Tra da", "1"}};
    QTest::newRow("text") << khoi<KhoiChu>("Vantiro POS chi nhanh trung tam thanh pho", 33.0, true, true, CanLe::giua, 6.0);
    QTest::newRow("label-value") << khoi<KhoiNhanGiaTri>("Address:", "12 Duong Le Loi, Quan 1, TP HCM", 22.0, 0.28);
    QTest::newRow("total") << khoi<KhoiTong>("GRAND TOTAL:", "8.80 USD", 33.0, true);
    QTest::newRow("total-label-wraps") << khoi<KhoiTong>("Amount due after every discount:", "1,153,000.00 VND", 33.0, true);
    QTest::newRow("total-label-above") << khoi<KhoiTong>("GRAND TOTAL:", "12,345,153,000.00 VND", 33.0, true);
    QTest::newRow("table-plain") << khoi<KhoiBang>(cot, rows, 22.0, false, false, true, "khong",
                                                   QList<std::optional<QString>>{QString("Khong hanh"), std::nullopt});
    QTest::newRow("table-grid") << khoi<KhoiBang>(cot, rows, 22.0, false, false, true, "luoi");
    QTest::newRow("table-rules") << khoi<KhoiBang>(cot, rows, 22.0, true, false, false, "ngang");
    QTest::newRow("qr") << khoi<KhoiQr>("00020101021229270011vantiro@aba", 160.0, 20.0, "SCAN TO PAY", CanLe::phai);
    QTest::newRow("picture") << khoi<KhoiAnh>(anhMau(100, 40, Qt::black), 500.0);
    QTest::newRow("store-header") << khoi<KhoiDauQuan>(logo, QList<KhoiPtr>{khoi<KhoiChu>("Vantiro", 33.0)}, 0.28, 180.0);
    QTest::newRow("kitchen-item") << khoi<KhoiMonBep>("12", "Pho bo tai chin nam gau gan sach", 35.0, true, false, true);
    QTest::newRow("caption-rule") << khoi<KhoiPhanCach>("PROCESS", 25.0, true);
    QTest::newRow("double-rule") << khoi<KhoiKe>(true, true);
    QTest::newRow("dashed-rule") << khoi<KhoiKe>(true, false);
    QTest::newRow("two-sides") << khoi<KhoiHaiBen>("Admin", "Guests: 4", 23.0);
    QTest::newRow("space") << khoi<KhoiCach>(30.0);
  }
  void measuredHeightHoldsWhatIsDrawn() {
    QFETCH(KhoiPtr, block);
    TaiLieuIn d({block});
    d.tren = 0;
    d.duoi = 40;  // room below the block: nothing may fall into it
    const double h = block->cao(576 - 32);
    QCOMPARE(d.cao(576), h + 40);
    const AnhTaiLieu a = d.veAnh(576);
    const int last = hangDenCuoi(a.anh);
    QVERIFY2(last < int(std::ceil(h)), qPrintable(QStringLiteral("drawn down to %1, measured %2").arg(last).arg(h)));
    if (!dynamic_cast<const KhoiCach*>(block.get())) QVERIFY(last >= 0);
  }

  // At the default column shares of a bill, a long amount keeps to one line: the price and
  // amount columns widen to their widest word and the name column gives the room (on 58 mm the
  // table's text may be smaller: the row is then one line at that size).
  void amountsNeverBreak() {
    const QList<CotBang> cot{{CanLe::trai, 4.4, "Item"}, {CanLe::phai, 1.3, "Qty"}, {CanLe::phai, 2.0, "Price"},
                             {CanLe::phai, 2.3, "Amount"}};
    const auto bang = [&](const QStringList& row, double co = 22.0) {
      return KhoiBang(cot, {row}, co, false, false, true, "khong");
    };
    for (const double w : {576.0 - 48, 384.0 - 32}) {
      const QStringList lon{"Pho", "12", "35,000.00", "70,000.00"};
      const double co = bang(lon).rongCot(w).co;
      QVERIFY(co >= 0.7 * 22);
      const double ngan = bang({"Pho", "2", "3.50", "7.00"}, co).cao(w);
      QCOMPARE(bang(lon).cao(w), ngan);
      // The name still wraps at word boundaries in what is left.
      QVERIFY(bang({"Pho bo tai chin nam gau gan sach dac biet", "1", "35,000.00", "70,000.00"}).cao(w) > ngan);
    }
    QCOMPARE(bang({"Pho", "1", "1,250,000.00", "1,250,000.00"}).cao(576 - 48), bang({"Pho", "2", "3.50", "7.00"}).cao(576 - 48));
    QCOMPARE(bang({"Pho", "1", "1,250,000.00", "1,250,000.00"}).rongCot(576 - 48).co, 22.0);
  }

  // In the printed dots, neighbouring cells of a row keep at least 8 dots of blank between
  // them (a millimetre) and no number breaks, at 58 mm and 80 mm with large amounts: the name gives way first,
  // then the table's text shrinks; at 80 mm a bill of four columns keeps its size.
  void neighbouringCellsKeepAGap_data() {
    QTest::addColumn<int>("W");
    QTest::addColumn<QString>("ke");
    QTest::addColumn<QStringList>("row");
    const QStringList phong{"Daily · Standard", "1", "500,000.00", "500,000.00"};
    const QStringList sau{"3", "Ca phe sua da dac biet", "12", "1,500,000.00", "50,000.00", "18,000,000.00"};
    QTest::newRow("58mm room bill") << 384 << "khong" << phong;
    QTest::newRow("58mm room bill, row rules") << 384 << "ngang" << phong;
    QTest::newRow("58mm no name") << 384 << "khong" << QStringList{"", "1", "35,000.00", "35,000.00"};
    QTest::newRow("58mm 500,000 x 2") << 384 << "khong" << QStringList{"Bia Saigon", "2", "500,000.00", "1,000,000.00"};
    QTest::newRow("58mm six columns") << 384 << "khong" << sau;
    QTest::newRow("80mm room bill") << 576 << "khong" << phong;
    QTest::newRow("80mm no name") << 576 << "ngang" << QStringList{"", "1", "35,000.00", "35,000.00"};
    QTest::newRow("80mm 500,000 x 2") << 576 << "khong" << QStringList{"Bia Saigon", "2", "500,000.00", "1,000,000.00"};
    QTest::newRow("80mm six columns") << 576 << "khong" << sau;
  }
  void neighbouringCellsKeepAGap() {
    QFETCH(int, W);
    QFETCH(QString, ke);
    QFETCH(QStringList, row);
    QList<CotBang> cot{{CanLe::trai, 4.4, "Item"}, {CanLe::phai, 1.3, "Qty"}, {CanLe::phai, 2.0, "Price"},
                       {CanLe::phai, 2.3, "Amount"}};
    if (row.size() == 6) {
      cot.prepend({CanLe::giua, 0.7, "#"});
      cot.insert(4, {CanLe::phai, 1.6, "Disc."});
    }
    const auto bang = std::make_shared<const KhoiBang>(cot, QList<QStringList>{row}, 22.0, false, false, true, ke);
    TaiLieuIn d({bang});
    d.tren = d.duoi = 0;
    const Raster r = doc(d.rasterNgay(W));
    QVERIFY(r.n > 0);
    const int H = int(r.bits.size() / r.n);
    in_anh::fontHienTai() = d.font;
    const KhoiBang::CotDo cd = bang->rongCot(W - d.le - d.lePhai);
    QVERIFY(cd.co >= 12);
    if (W == 576 && row.size() == 4) QCOMPARE(cd.co, 22.0);
    // The row begins under the heading's rule (the first row of dots inked across).
    int y0 = -1;
    for (int y = 0; y < H && y0 < 0; ++y) {
      int n = 0;
      for (int x = int(d.le); x < W - int(d.lePhai); ++x) n += bit(r, x, y);
      if (n >= W - d.le - d.lePhai - 2) y0 = y;
    }
    QVERIFY(y0 > 0);
    while (y0 < H && [&] {
      for (int x = int(d.le); x < W - int(d.lePhai); ++x)
        if (bit(r, x, y0)) return true;
      return false;
    }())
      ++y0;
    // Each cell's inked extent within its column.
    struct Muc {
      int trai = INT_MAX, phai = -1, tren = INT_MAX, duoi = -1;
    };
    QList<Muc> o;
    double x0 = d.le;
    for (const double c : cd.c) {
      Muc m;
      for (int y = y0; y < H; ++y)
        for (int x = int(std::ceil(x0)); x < int(std::ceil(x0 + c)) && x < W; ++x)
          if (bit(r, x, y)) m = {std::min(m.trai, x), std::max(m.phai, x), std::min(m.tren, y), std::max(m.duoi, y)};
      o << m;
      x0 += c;
    }
    for (qsizetype i = 0; i < o.size(); ++i) {
      if (row[i].isEmpty()) continue;
      QVERIFY2(o[i].phai >= 0, qPrintable(row[i] + " not drawn"));
      if (i + 1 < o.size() && !row[i + 1].isEmpty()) {
        const int khe = o[i + 1].trai - o[i].phai - 1;
        QVERIFY2(khe >= 8, qPrintable(QStringLiteral("%1 | %2: %3 dots apart").arg(row[i], row[i + 1]).arg(khe)));
      }
    }
    for (qsizetype i = 0; i < o.size(); ++i)
      if (cot[i].can != CanLe::trai && !row[i].isEmpty())
        QVERIFY2(o[i].duoi - o[i].tren + 1 < 1.22 * cd.co, qPrintable(row[i] + " broken over two lines"));
  }

  // A totals row never breaks its amount: the label shrinks, wraps or stands above it.
  void totalKeepsItsAmountWhole_data() {
    QTest::addColumn<double>("w");
    QTest::addColumn<QString>("nhan");
    QTest::addColumn<QString>("gia");
    QTest::addColumn<double>("co");
    QTest::addColumn<int>("lines");
    QTest::newRow("80mm grand total") << 544.0 << "GRAND TOTAL:" << "153,000.00 VND" << 33.0 << 1;
    QTest::newRow("80mm short") << 544.0 << "Converted amount:" << "24,677 KHR" << 22.0 << 1;
    QTest::newRow("58mm label above") << 352.0 << "GRAND TOTAL:" << "153,000.00 VND" << 33.0 << 2;
    // An eight-digit amount of the đồng on an 80 mm roll: the label still on the amount's line.
    QTest::newRow("80mm eight digits") << 544.0 << "GRAND TOTAL:" << "12,345,678 VND" << 33.0 << 1;
    QTest::newRow("80mm eight digits, two decimals") << 544.0 << "GRAND TOTAL:" << "12,345,678.00 USD" << 33.0 << 1;
  }
  void totalKeepsItsAmountWhole() {
    QFETCH(double, w);
    QFETCH(QString, nhan);
    QFETCH(QString, gia);
    QFETCH(double, co);
    QFETCH(int, lines);
    const KhoiTong t(nhan, gia, co, true);
    const double lh = 1.22 * co;
    QCOMPARE(t.cao(w), lines * lh + 3);
    // The amount's line holds it whole, ending at the right margin.
    TaiLieuIn d({std::make_shared<KhoiTong>(t)});
    d.le = d.lePhai = d.tren = d.duoi = 0;
    const QImage img = d.veAnh(int(w)).anh;
    const QRect band(0, int((lines - 1) * lh), int(w), int(lh));
    int left = int(w), right = -1;
    for (int x = 0; x < int(w); ++x)
      if (soDen(img, QRect(x, band.top(), 1, band.height())) > 0) {
        left = std::min(left, x);
        right = x;
      }
    QImage dots(1, 1, QImage::Format_RGB32);  // one point a dot, as the document measures
    dots.setDotsPerMeterX(2835);
    dots.setDotsPerMeterY(2835);
    const double natural = QFontMetricsF(in_anh::kieuIn(co, true).font(), &dots).horizontalAdvance(gia);
    QVERIFY2(right - left + 1 >= 0.9 * natural, qPrintable(QStringLiteral("%1 of %2").arg(right - left + 1).arg(natural)));
    QVERIFY(right >= w - 4);
  }

  void pageSplitting() {
    const auto page = [](std::initializer_list<double> hs, double P) {
      QList<KhoiPtr> b;
      for (double h : hs) b << (h < 0 ? khoi<KhoiCach>(-h) : KhoiPtr(std::make_shared<Cao>(h)));
      TaiLieuIn d(b);
      d.tren = 10;
      d.duoi = 10;
      return d.chiaTrang(500, P);
    };
    // Empty document: one empty page, tren + duoi high.
    TaiLieuIn empty;
    QCOMPARE(empty.cao(576), 20.0);
    QCOMPARE(empty.chiaTrang(576, 100).size(), 1);
    QVERIFY(empty.chiaTrang(576, 100)[0].khoi.isEmpty());
    // Usable height 80: a space that would overflow is dropped, one that fits stays.
    const QList<TaiLieuIn> p1 = page({50, -20, -30, 40}, 100);
    QCOMPARE(p1.size(), 2);
    QCOMPARE(p1[0].khoi.size(), 2);  // 50 + 20 fit
    QCOMPARE(p1[1].khoi.size(), 1);  // the 30 space broke the page and is gone
    QCOMPARE(p1[1].tren, 10.0);
    // A block taller than a page stands alone on the first page.
    const QList<TaiLieuIn> p2 = page({300, 10}, 100);
    QCOMPARE(p2.size(), 2);
    QCOMPARE(p2[0].khoi.size(), 1);
    // A table row that breaks repeats its heading, and the heading counts toward the page.
    const QList<CotBang> cot{{CanLe::trai, 1, "Item"}};
    auto head = std::make_shared<const KhoiBang>(cot, QList<QStringList>{}, 22.0, false, false, true, "khong");
    QList<KhoiPtr> rows{head};
    for (int i = 0; i < 40; ++i)
      rows << khoi<KhoiBang>(cot, QList<QStringList>{{QString::number(i)}}, 22.0, false, false, false, "khong", std::nullopt, head);
    TaiLieuIn t(rows);
    const double hh = head->cao(500 - 32), rh = rows[1]->cao(500 - 32);
    const QList<TaiLieuIn> pages = t.chiaTrang(500, 400);
    QVERIFY(pages.size() >= 3);
    const int perFirst = int((400 - 20 - hh) / rh);
    QCOMPARE(pages[0].khoi.size(), 1 + perFirst);
    for (qsizetype i = 1; i < pages.size(); ++i) {
      QCOMPARE(pages[i].khoi.first(), KhoiPtr(head));
      if (i + 1 < pages.size()) QCOMPARE(pages[i].khoi.size(), 1 + perFirst);
    }
  }

  void qrModulesAndFallbacks() {
    const auto m = maTranQr("HELLO");
    QVERIFY(m);
    QCOMPARE(m->size(), 21);  // version 1
    QVERIFY(!maTranQr(QString(3000, 'x')));
    QVERIFY(!maTranQr("   "));
    // Side 100 in a 200 column, centred: m = floor(100 / 23) = 4, offset (100 - 84) / 2 = 8.
    TaiLieuIn d({khoi<KhoiQr>("HELLO", 100.0, 20.0)});
    d.le = d.lePhai = 0;
    d.tren = 0;
    const QImage img = d.veAnh(200).anh;
    const int e = 50 + 8;
    QCOMPARE(soDen(img, QRect(e, 8, 28, 28)), 28 * 28 - 20 * 20 + 12 * 12);  // finder: 7x7 modules, ring and core
    QCOMPARE(soDen(img, QRect(50, 0, 100, 8)), 0);                            // quiet zone above
    QCOMPARE(soDen(img, QRect(e - 8, 8, 8, 84)), 0);                          // and to the left
    QCOMPARE(qGray(img.pixel(e + 20 * 4 + 1, 8 + 1)), 0);                     // the right finder's corner
    // Too long: the text in place of the code; the side never exceeds the width.
    TaiLieuIn lg({khoi<KhoiQr>(QString(3000, 'x'), 500.0, 20.0)});
    lg.le = lg.lePhai = 0;
    QCOMPARE(lg.cao(200), 8 + 12 + 200.0 + 12);
    const QImage tl = lg.veAnh(200).anh;
    QVERIFY(soDen(tl, QRect(0, 8 + 60, 200, 60)) > 0);
    QCOMPARE(soDen(tl, QRect(0, 8, 200, 40)), 0);
    // A blank text: "(QR)", a short word where "(QR too long)" is a long one.
    TaiLieuIn blank({khoi<KhoiQr>("  ", 500.0, 20.0)});
    blank.le = blank.lePhai = 0;
    const QImage bl = blank.veAnh(200).anh;
    const auto inkWidth = [](const QImage& img) {
      int l = img.width(), r = -1;
      for (int x = 0; x < img.width(); ++x)
        if (soDen(img, QRect(x, 0, 1, img.height())) > 0) l = std::min(l, x), r = x;
      return r - l + 1;
    };
    QVERIFY(inkWidth(bl) > 20);
    QVERIFY2(inkWidth(tl) > 2 * inkWidth(bl), qPrintable(QStringLiteral("%1 / %2").arg(inkWidth(tl)).arg(inkWidth(bl))));
    // Side below the module count plus 2: module size 0, no code; the caption still follows.
    TaiLieuIn tiny({khoi<KhoiQr>("HELLO", 22.0, 20.0, "PAY")});
    tiny.le = tiny.lePhai = 0;
    tiny.tren = 0;
    const QImage ti = tiny.veAnh(200).anh;
    QCOMPARE(soDen(ti, QRect(0, 0, 200, 22)), 0);
    QVERIFY(soDen(ti, QRect(0, 28, 200, 24)) > 0);
  }

  void rasterRowsAndBands() {
    // 577 wide: 73 bytes a row, the 7 bits past the image stay clear.
    const Raster r = doc(in_anh::anhSangRasterNgay(anhMau(577, 3, Qt::black), {}));
    QCOMPARE(r.n, 73);
    QCOMPARE(r.bands, QList<int>{3});
    QCOMPARE(quint8(r.bits[72]), quint8(0x80));
    QCOMPARE(quint8(r.bits[0]), quint8(0xff));
    // 300 rows: bands of 128, 128 and 44, each with its header.
    const QByteArray b = in_anh::anhSangRasterNgay(anhMau(16, 300, Qt::white), {});
    QCOMPARE(doc(b).bands, (QList<int>{128, 128, 44}));
    QCOMPARE(b.count(QByteArray("\x1d\x76\x30\x00\x02\x00", 6)), 3);
    QCOMPARE(b.size(), 3 + 3 * 8 + 300 * 2 + 3);
    QVERIFY(in_anh::anhSangRasterNgay(QImage(), {}).isEmpty());
  }

  void rasterThresholdsAndDithering() {
    // Luminance 140: black outside the picture areas (below 150), white inside (not below 128).
    const QImage g140 = anhMau(8, 1, QColor(140, 140, 140));
    QCOMPARE(quint8(doc(in_anh::anhSangRasterNgay(g140, {})).bits[0]), quint8(0xff));
    QVERIFY(!bit(doc(in_anh::anhSangRasterNgay(g140, {QRectF(0, 0, 8, 1)})), 0, 0));
    // A uniform 50 % grey photograph: about half its dots black, spread evenly; the table's dark
    // grey rule (85) outside the picture prints solid.
    QImage img = anhMau(200, 120, QColor(128, 128, 128));
    QPainter(&img).fillRect(QRect(0, 100, 200, 20), QColor(85, 85, 85));
    const Raster r = doc(in_anh::anhSangRasterNgay(img, {QRectF(0, 0, 200, 100)}));
    int black = 0, leftHalf = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 200; ++x)
        if (bit(r, x, y)) {
          ++black;
          if (x < 100) ++leftHalf;
        }
    QVERIFY2(black > 9000 && black < 11000, qPrintable(QString::number(black)));
    QVERIFY(std::abs(leftHalf * 2 - black) < 600);
    for (int x = 0; x < 200; ++x) QVERIFY(bit(r, x, 110));
    // Transparent pixels count as white.
    QImage clear(8, 1, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    QCOMPARE(quint8(doc(in_anh::anhSangRasterNgay(clear, {})).bits[0]), quint8(0));
  }

  void pageLabelOnlyWithPageHeight() {
    TaiLieuIn d({khoi<KhoiChu>("x", 22.0)});
    const QImage none = d.veAnh(400, 300).anh;
    const QImage labelled = d.veAnh(400, 300, QString("2/3")).anh;
    const QImage noHeight = d.veAnh(400, std::nullopt, QString("2/3")).anh;
    QCOMPARE(soDen(none, QRect(0, 288, 400, 12)), 0);
    QVERIFY(soDen(labelled, QRect(300, 284, 84, 16)) > 0);  // bottom margin, right-aligned
    QCOMPARE(soDen(labelled, QRect(0, 284, 250, 16)), 0);
    QCOMPARE(noHeight.height(), int(std::ceil(d.cao(400))));
    QCOMPARE(soDen(noHeight, QRect(100, 0, 300, noHeight.height())), 0);
  }

  // Shapes only (no text, so no font): the raster bytes are fixed, and a change in rules, QR
  // placement or bands shows as another checksum.
  void goldenShapesRaster() {
    TaiLieuIn d({khoi<KhoiKe>(true, false), khoi<KhoiKe>(false, true), khoi<KhoiQr>("https://vantiro.example/p/42", 240.0, 20.0),
                 khoi<KhoiKe>()});
    const QByteArray bytes = awaitTask(d.lenhRaster(384));
    QCOMPARE(doc(bytes).n, 48);
    if (const QString dir = qEnvironmentVariable("VP_PNG_DIR"); !dir.isEmpty()) d.veAnh(384).anh.save(dir + "/shapes_384.png");
    QCOMPARE(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(16), QByteArray("e689aae79cf90e63"));
  }
};
VP_TEST(TaiLieuInTest)

#include "tai_lieu_in_test.moc"
