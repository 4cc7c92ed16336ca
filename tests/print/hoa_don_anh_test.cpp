// Bills drawn as documents: the blocks a template makes, a graphic bill at the fake printer
// (its picture read back), and A4/A5 bills through a CUPS queue of the test's own. The drawn
// bills and pages are also saved as PNG files in VP_PNG_DIR when it is set, to be looked at.
#include <cups/raster.h>

#include <cmath>

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "cups_rieng.h"
#include "db/app_db.h"
#include "may_in_gia.h"
#include "platform/may_in_raw.h"
#include "print/anh_logo.h"
#include "print/hoa_don_anh.h"
#include "print/in_anh.h"
#include "print/print_service.h"
#include "test_registry.h"

namespace {

template <typename K>
QList<const K*> cac(const TaiLieuIn& d) {
  QList<const K*> out;
  for (const KhoiPtr& b : d.khoi)
    if (const auto* k = dynamic_cast<const K*>(b.get())) out << k;
  return out;
}

QImage logoMau() {
  QImage img(160, 120, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 160, 0);
  g.setColorAt(0, QColor(20, 90, 160));
  g.setColorAt(1, QColor(200, 220, 240));
  p.setBrush(g);
  p.setPen(Qt::NoPen);
  p.drawEllipse(QRectF(20, 0, 120, 120));
  p.setBrush(Qt::white);
  p.drawPolygon(QPolygonF({QPointF(50, 30), QPointF(80, 95), QPointF(110, 30), QPointF(95, 30), QPointF(80, 65), QPointF(65, 30)}));
  return img;
}

QString b64(const QImage& img) {
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return QString::fromLatin1(bytes.toBase64());
}

void xem(const QImage& img, const QString& name) {
  const QString dir = qEnvironmentVariable("VP_PNG_DIR");
  if (dir.isEmpty()) return;
  QDir().mkpath(dir);
  img.save(QDir(dir).filePath(name));
}

MauHoaDon mauDu() {
  MauHoaDon m = MauHoaDon::macDinh();
  m.logo = b64(logoMau());
  m.tim("logo")->hien = true;
  m.tim("address")->hien = true;
  m.tim("address")->chu = "12 Le Loi, District 1";
  m.tim("phone")->chu = "028 3822 0000";
  m.tim("product_amount")->hien = true;
  m.tim("vat")->hien = true;
  m.tim("pay_amount")->hien = true;
  m.tim("change")->hien = true;
  m.hienStt = true;
  m.hienGiam = true;
  m.ghiChuMon = true;
  DongMau qr = DongMau::moi("qr");
  qr.chu = "https://vantiro.example/r/BL-00001";
  qr.nhan = "Rate us";
  qr.can = "giua";
  m.dong.insert(m.dong.size() - 1, qr);
  return m;
}

QList<MonHoaDon> monDai(int n) {
  QList<MonHoaDon> items;
  for (int i = 0; i < n; ++i) items << MonHoaDon{2.5 + i % 7, 1 + i % 3, QString("Pho bo tai chin so %1 (to lon)").arg(i + 1)};
  return items;
}

struct Pwg {
  unsigned w = 0, h = 0;
  QImage anh;
};
struct Doc {
  const QByteArray* b;
  qsizetype at = 0;
};
ssize_t docTu(void* ctx, unsigned char* buf, size_t n) {
  auto* d = static_cast<Doc*>(ctx);
  const size_t k = std::min(n, size_t(d->b->size() - d->at));
  memcpy(buf, d->b->constData() + d->at, k);
  d->at += qsizetype(k);
  return ssize_t(k);
}
QList<Pwg> trangPwg(const QByteArray& bytes) {
  QList<Pwg> out;
  Doc d{&bytes};
  cups_raster_t* r = cupsRasterOpenIO(docTu, &d, CUPS_RASTER_READ);
  cups_page_header2_t h;
  while (r && cupsRasterReadHeader2(r, &h)) {
    Pwg p{h.cupsWidth, h.cupsHeight, QImage(int(h.cupsWidth), int(h.cupsHeight), QImage::Format_RGB888)};
    bool ok = true;
    for (unsigned y = 0; y < h.cupsHeight && ok; ++y) ok = cupsRasterReadPixels(r, p.anh.scanLine(int(y)), h.cupsBytesPerLine) == h.cupsBytesPerLine;
    if (!ok) break;
    out << p;
  }
  if (r) cupsRasterClose(r);
  return out;
}

}  // namespace

class HoaDonAnhTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  std::shared_ptr<AppDb> db_;

 private slots:
  void initTestCase() { db_ = AppDb::overFile(dir_.path() + "/in.sqlite"); }
  void cleanupTestCase() { awaitTask(db_->close()); }

  void storeHeaderAndLogo() {
    const QImage logo = logoMau();
    MauHoaDon m = mauDu();
    const GiaTriHoaDon v = mau_hoa_don::giaTriXemTruoc({});
    // Beside: one header block holding the store, address and phone, logo share 0.28.
    TaiLieuIn d = mau_hoa_don::dungTaiLieuHoaDon(m, v, std::nullopt, std::nullopt, logo, mau_hoa_don::monMau());
    QCOMPARE(cac<KhoiDauQuan>(d).size(), 1);
    QCOMPARE(cac<KhoiDauQuan>(d)[0]->khoi.size(), 3);
    QCOMPARE(cac<KhoiDauQuan>(d)[0]->tyLe, 0.28);
    QCOMPARE(cac<KhoiNhanGiaTri>(d).size(), 4);  // date, staff, invoice number, table: not the address or phone
    // An address above the store prints first on its own; only the phone goes beside the logo.
    const DongMau addr = *m.tim("address");
    m.dong.removeIf([](const DongMau& x) { return x.khoa == "address"; });
    m.dong.insert(0, addr);
    d = mau_hoa_don::dungTaiLieuHoaDon(m, v, std::nullopt, std::nullopt, logo, mau_hoa_don::monMau());
    QCOMPARE(cac<KhoiDauQuan>(d)[0]->khoi.size(), 2);
    QCOMPARE(dynamic_cast<const KhoiNhanGiaTri*>(d.khoi[0].get())->giaTri, QString("12 Le Loi, District 1"));
    // logoCo 2: share clamped to 0.5, at most 360 dots.
    m.logoCo = 2;
    d = mau_hoa_don::dungTaiLieuHoaDon(m, v, std::nullopt, std::nullopt, logo, {});
    QCOMPARE(cac<KhoiDauQuan>(d)[0]->tyLe, 0.5);
    QCOMPARE(cac<KhoiDauQuan>(d)[0]->rongToiDa, 360.0);
    // A hidden store line: the logo alone at the logo line's place.
    m.logoCo = 1;
    m.tim("store")->hien = false;
    d = mau_hoa_don::dungTaiLieuHoaDon(m, v, std::nullopt, std::nullopt, logo, {});
    QCOMPARE(cac<KhoiDauQuan>(d).size(), 0);
    QCOMPARE(cac<KhoiAnh>(d).size(), 1);
    QCOMPARE(cac<KhoiAnh>(d)[0]->rongToiDa, 180.0);
    // A shown logo line without an image makes nothing and leaves no space.
    m.tim("logo")->tren = 40;
    m.tim("logo")->duoi = 40;
    const TaiLieuIn none = mau_hoa_don::dungTaiLieuHoaDon(m, v, std::nullopt, std::nullopt, std::nullopt, {});
    QCOMPARE(cac<KhoiAnh>(none).size(), 0);
    for (const KhoiCach* c : cac<KhoiCach>(none)) QVERIFY(c->khoang != 40);
  }

  void linesTotalsAndTable() {
    MauHoaDon m = mauDu();
    m.tim("welcome")->hien = true;
    m.tim("welcome")->chu = "  ";
    m.tim("welcome")->tren = 50;
    const GiaTriHoaDon v = mau_hoa_don::giaTriXemTruoc({});
    const TaiLieuIn d = mau_hoa_don::dungTaiLieuHoaDon(m, v, mau_hoa_don::ghiChuMau(), QList<double>{0.5, 0.00005}, std::nullopt,
                                                       mau_hoa_don::monMau());
    for (const KhoiCach* c : cac<KhoiCach>(d)) QVERIFY(c->khoang != 50);  // an empty welcome leaves no space
    // Only the first totals line gets the 6-dot space.
    qsizetype firstTotal = -1;
    for (qsizetype i = 0; i < d.khoi.size(); ++i)
      if (dynamic_cast<const KhoiTong*>(d.khoi[i].get())) {
        firstTotal = i;
        break;
      }
    QVERIFY(firstTotal > 0);
    QCOMPARE(dynamic_cast<const KhoiCach*>(d.khoi[firstTotal - 1].get())->khoang, 6.0);
    int sixes = 0;
    for (qsizetype i = firstTotal; i < d.khoi.size(); ++i)
      if (const auto* c = dynamic_cast<const KhoiCach*>(d.khoi[i].get()); c && c->khoang == 6.0) ++sixes;
    QCOMPARE(sixes, 0);
    // One table on a roll: # Item Qty Price Disc. Amount, the tiny discount blank, notes kept.
    const QList<const KhoiBang*> t = cac<KhoiBang>(d);
    QCOMPARE(t.size(), 1);
    QCOMPARE(t[0]->cot.size(), 6);
    QCOMPARE(t[0]->hang[0], (QStringList{"1", "Com chien", "2", "3.50", "0.50", "7.00"}));
    QCOMPARE(t[0]->hang[1][4], QString());
    QCOMPARE((*t[0]->ghiChu)[0], std::optional<QString>("Khong hanh"));
    QCOMPARE(cac<KhoiKe>(d).size(), 1);  // the rule under the table
    m.keBang = "luoi";
    QCOMPARE(cac<KhoiKe>(mau_hoa_don::dungTaiLieuHoaDon(m, v, {}, {}, {}, mau_hoa_don::monMau())).size(), 0);
    // A5: 40 items are 41 blocks, and every page that begins inside the table repeats its heading.
    m.khoGiay = "A5";
    const TaiLieuIn a5 = mau_hoa_don::dungTaiLieuHoaDon(m, v, {}, {}, {}, monDai(40));
    const QList<const KhoiBang*> rows = cac<KhoiBang>(a5);
    QCOMPARE(rows.size(), 41);
    QVERIFY(rows[0]->hienDau && rows[0]->hang.isEmpty());
    QCOMPARE(rows[5]->dauLai.get(), rows[0]);
    const QList<TaiLieuIn> pages = a5.chiaTrang(874, 1240);
    QVERIFY(pages.size() >= 2);
    for (qsizetype i = 1; i < pages.size(); ++i)
      if (dynamic_cast<const KhoiBang*>(pages[i].khoi[1].get())) QCOMPARE(pages[i].khoi[0].get(), rows[0]);
  }

  // A page bill prints its table a row a block: every row takes the heading's columns, sized
  // over the whole table, so that a row with a longer amount does not shift its own columns.
  void pageBillRowsKeepTheHeadingsColumns() {
    MauHoaDon m = MauHoaDon::macDinh();
    m.khoGiay = "A5";
    m.coChu = "Large";
    m.hienStt = m.hienGiam = true;
    const QList<MonHoaDon> items{{35000, 1, "Tra da"}, {1500000, 12, "Phong hop ca ngay"}, {500000, 2, "Bia"}};
    const TaiLieuIn d = mau_hoa_don::dungTaiLieuHoaDon(m, {}, {}, QList<double>{0, 50000, 0}, {}, items);
    const QList<const KhoiBang*> t = cac<KhoiBang>(d);
    QCOMPARE(t.size(), 4);
    in_anh::fontHienTai() = d.font;
    const double w = m.rongDiem() - d.le - d.lePhai;
    const KhoiBang::CotDo dau = t[0]->rongCot(w);
    // The amount column is wider than its share: the widest amount sized it.
    QVERIFY(dau.c.last() > w * 2.3 / 12.3 + 1);
    for (const KhoiBang* row : t) {
      QCOMPARE(row->rongCot(w).c, dau.c);
      QCOMPARE(row->rongCot(w).co, dau.co);
    }
  }

  // The receipt raster is drawn band by band: the same bytes as the whole image converted at
  // once, with the dithered logo and rows crossing the band edges.
  void bandedRasterMatchesTheWholeImage() {
    for (const int width : {384, 576}) {
      const TaiLieuIn d = mau_hoa_don::dungTaiLieuHoaDon(mauDu(), mau_hoa_don::giaTriXemTruoc({}), std::nullopt,
                                                         std::nullopt, logoMau(), monDai(30));
      const AnhTaiLieu whole = d.veAnh(width);
      QVERIFY(whole.anh.height() > 3 * 128);
      QCOMPARE(d.rasterNgay(width), in_anh::anhSangRasterNgay(whole.anh, whole.vungAnh));
    }
  }

  void graphicBillAtTheFakePrinter() {
    MayInGia printer;
    QVERIFY(printer.batDau());
    PrintService svc([db = db_] { return db; });
    svc.hen.hang = svc.hen.modelFw = 100;
    AnhLogo::xoaNho();
    const MauHoaDon m = mauDu();
    TuyChonInMau tc;
    tc.ghiChu = mau_hoa_don::ghiChuMau();
    tc.giam = mau_hoa_don::giamMau();
    tc.qr = "00020101021229270011vantiro@aba";
    tc.quanhQr = {"SCAN TO PAY - KHQR", "8.80 USD"};
    tc.maVach = "BL.261113.305.1.00001";
    tc.dongThem = {"Promotion: Happy hour -17,000.00"};
    const Json config{{"ip", "127.0.0.1"}, {"port", printer.port()}};
    QCOMPARE(awaitTask(mau_hoa_don::inHoaDonTheoMau(svc, config, m, mau_hoa_don::giaTriXemTruoc({}), false,
                                                    mau_hoa_don::monMau(), tc)),
             std::nullopt);
    QTRY_VERIFY_WITH_TIMEOUT(!printer.duLieu().isEmpty() && printer.dong().contains("[cut]"), 10000);
    const QList<QImage> images = MayInGia::anhRaster(printer.duLieu());
    QCOMPARE(images.size(), 1);
    const QImage bill = images[0];
    QCOMPARE(bill.width(), 576);
    xem(bill, "bill_graphic_576.png");
    // The logo (dithered) in the header's left column, dark dots there.
    int dark = 0;
    for (int y = 8; y < 140; ++y)
      for (int x = 20; x < 170; ++x) dark += qGray(bill.pixel(x, y)) < 128;
    QVERIFY(dark > 500);
    const QStringList lines = printer.dong();
    QVERIFY(lines.contains("[QR] 00020101021229270011vantiro@aba"));
    QVERIFY(lines.contains("[barcode] 261113305100001") || lines.join("\n").contains("[barcode]"));
    QVERIFY(!lines.contains("GRAND TOTAL: 8.80 USD"));  // drawn, not written
    // The picture holds the template's lines only; the extra line follows it as bold printer
    // text, before the QR code and the barcode.
    const TaiLieuIn body = mau_hoa_don::dungTaiLieuHoaDon(m, mau_hoa_don::giaTriXemTruoc({}), tc.ghiChu, tc.giam, logoMau(),
                                                          mau_hoa_don::monMau());
    QVERIFY(std::abs(bill.height() - body.cao(576)) <= 1.0);
    qsizetype lastImage = -1;
    for (qsizetype i = 0; i < lines.size(); ++i)
      if (lines[i].startsWith("[image ")) lastImage = i;
    const qsizetype promo = lines.indexOf("Promotion: Happy hour -17,000.00");
    const qsizetype qr = lines.indexOf("[QR] 00020101021229270011vantiro@aba");
    QVERIFY(lastImage >= 0);
    QVERIFY2(lastImage < promo && promo < lines.indexOf("SCAN TO PAY - KHQR") && promo < qr, qPrintable(lines.join('\n')));
    const QByteArray data = printer.duLieu();
    const qsizetype at = data.indexOf("Promotion: Happy hour");
    QVERIFY(at > 0);
    QVERIFY(data.lastIndexOf(QByteArray("\x1b\x45\x01", 3), at) > data.lastIndexOf(QByteArray("\x1d\x76", 2), at));
  }

  void pageBillsThroughThePagePrinter() {
    CupsRieng cups;
    const QString why = cups.batDau();
    if (!why.isEmpty()) QSKIP(qPrintable(why));
    MayInGia device;
    QVERIFY(device.batDau());
    QCOMPARE(cups.hangRaw("vp_a4", device.port()), QString());
    may_in_raw::setMayChu(cups.hostPort().toStdString());
    PrintService svc([db = db_] { return db; });
    MauHoaDon m = mauDu();
    m.khoGiay = "A4";
    TuyChonInMau tc;
    tc.qr = "00020101021229270011vantiro@aba";
    tc.quanhQr = {"SCAN TO PAY - KHQR"};
    tc.maVach = "BL.261113.305.1.00001";
    const Json config{{"kind", "win"}, {"win_name", " vp_a4 "}};
    // A long A4 bill: three pages labelled 1/3 to 3/3.
    const QList<TaiLieuIn> docs = awaitTask(mau_hoa_don::trangHoaDon(m, mau_hoa_don::giaTriXemTruoc({}), monDai(70), tc));
    QCOMPARE(docs.size(), 3);
    QCOMPARE(mau_hoa_don::nhanTrang(1, 3), QString("1/3"));
    QCOMPARE(mau_hoa_don::nhanTrang(3, 3), QString("3/3"));
    QCOMPARE(mau_hoa_don::nhanTrang(1, 1), std::nullopt);
    QCOMPARE(awaitTask(mau_hoa_don::inHoaDonTheoMau(svc, config, m, mau_hoa_don::giaTriXemTruoc({}), false, monDai(70), tc)),
             std::nullopt);
    QList<Pwg> pages;
    QTRY_VERIFY_WITH_TIMEOUT(!device.ketNoi().isEmpty() && (pages = trangPwg(device.duLieu())).size() == 3, 20000);
    for (qsizetype i = 0; i < pages.size(); ++i) {
      QCOMPARE(pages[i].w, 1240u);
      QCOMPARE(pages[i].h, 1754u);
      xem(pages[i].anh, QStringLiteral("bill_a4_page%1.png").arg(i + 1));
      // The label sits in the bottom margin (12 mm = 71 dots), at the right.
      int ink = 0;
      for (int y = 1754 - 60; y < 1754 - 10; ++y)
        for (int x = 1000; x < 1240 - 60; ++x) ink += qGray(pages[i].anh.pixel(x, y)) < 128;
      QVERIFY(ink > 20);
    }
    // One A5 page: no label (the template without the reduction and surcharge rows, so that the
    // sample fits one page).
    device.xoa();
    m.khoGiay = "A5";
    m.tim("reduction")->hien = false;
    m.tim("surcharge")->hien = false;
    QCOMPARE(awaitTask(mau_hoa_don::inHoaDonTheoMau(svc, config, m, mau_hoa_don::giaTriXemTruoc({}), false,
                                                    mau_hoa_don::monMau(), tc)),
             std::nullopt);
    QTRY_VERIFY_WITH_TIMEOUT(!device.ketNoi().isEmpty() && (pages = trangPwg(device.duLieu())).size() == 1, 20000);
    QCOMPARE(pages[0].w, 874u);
    xem(pages[0].anh, "bill_a5_page1.png");
    int ink = 0;
    for (int y = 1240 - 60; y < 1240 - 10; ++y)
      for (int x = 600; x < 874 - 60; ++x) ink += qGray(pages[0].anh.pixel(x, y)) < 128;
    QCOMPARE(ink, 0);
    // An unknown queue: the spooler's refusal, nothing printed.
    QCOMPARE(awaitTask(mau_hoa_don::inHoaDonTheoMau(svc, Json{{"kind", "win"}, {"win_name", "nope"}}, m,
                                                    mau_hoa_don::giaTriXemTruoc({}), false, {}, tc)),
             QString("cannot open the Windows printer \"nope\""));
    may_in_raw::setMayChu(std::string());
  }
};
VP_TEST(HoaDonAnhTest)

#include "hoa_don_anh_test.moc"
