// The fake printer's picture of a whole job: raster image, text lines (bold as commanded) and
// the stored QR code, from the top in the order received over a loopback connection.
#include <qrencode.h>

#include <QTcpSocket>
#include <QTest>

#include "may_in_gia.h"
#include "print/esc_pos.h"
#include "test_registry.h"

namespace {

int den(const QImage& img, const QRect& r) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += qGray(img.pixel(x, y)) < 128;
  return n;
}

// The first row at which the matrix of code, at module size s with its left edge at x0, is
// drawn module for module; -1 when it is nowhere.
int timQr(const QImage& img, const QRcode* code, int s, int x0) {
  const int side = code->width * s;
  for (int y0 = 0; y0 + side <= img.height(); ++y0) {
    bool all = true;
    for (int my = 0; my < code->width && all; ++my)
      for (int mx = 0; mx < code->width && all; ++mx) {
        const bool dark = code->data[my * code->width + mx] & 1;
        all = (qGray(img.pixel(x0 + mx * s + s / 2, y0 + my * s + s / 2)) < 128) == dark;
      }
    if (all) return y0;
  }
  return -1;
}

}  // namespace

class MayInGiaAnhTest : public QObject {
  Q_OBJECT
 private slots:
  void wholeJobInOrder() {
    MayInGia printer;
    QVERIFY(printer.batDau());
    // A 384-dot band of 20 black rows, a plain and a bold line, the QR code at module size 5
    // (error level M), a cut.
    QByteArray band("\x1d\x76\x30\x00\x30\x00\x14\x00", 8);
    band.append(48 * 20, char(0xFF));
    const QByteArray data = "00020101021229270011vantiro@aba5303840540512.50";
    EscPos p;
    p.raw(band).line("TOTAL 12.50").bold(true).line("TOTAL 12.50").bold(false);
    p.feed(1).align(1).qr(QString::fromLatin1(data), 5).align(0).cut();
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, printer.port());
    QVERIFY(s.waitForConnected(5000));
    s.write(p.take());
    QVERIFY(s.waitForBytesWritten(5000));
    s.disconnectFromHost();
    QTRY_VERIFY_WITH_TIMEOUT(printer.ketNoi().size() == 1 && printer.duLieu().size() > 48 * 20 + data.size(), 5000);

    const QImage img = MayInGia::anhBanIn(printer.duLieu());
    QCOMPARE(img.width(), 384);  // the paper of the raster
    QCOMPARE(den(img, QRect(0, 0, 384, 20)), 384 * 20);
    // Two text rows of 24 dots under the picture; the bold one carries more ink.
    const int plain = den(img, QRect(0, 20, 384, 24));
    const int bold = den(img, QRect(0, 44, 384, 24));
    QVERIFY2(plain > 100 && bold > plain * 1.15, qPrintable(QStringLiteral("%1 / %2").arg(plain).arg(bold)));

    QRcode* code = QRcode_encodeData(int(data.size()), reinterpret_cast<const unsigned char*>(data.constData()), 0, QR_ECLEVEL_M);
    QVERIFY(code);
    const int side = code->width * 5;
    const int y0 = timQr(img, code, 5, (384 - side) / 2);
    QRcode_free(code);
    QVERIFY(y0 >= 68);  // under the text
    QVERIFY(img.height() >= y0 + side);
    QCOMPARE(den(img, QRect(0, y0 + side, 384, img.height() - y0 - side)) > 0, true);  // the cut line
  }

  // A job without a raster is drawn on the paper width given; text only is never empty.
  void textOnlyJob() {
    EscPos p;
    p.align(1).line("HELLO").cut();
    const QImage img = MayInGia::anhBanIn(p.bytes(), 512);
    QCOMPARE(img.width(), 512);
    QVERIFY(img.height() >= 24);
    // Centred: no ink on the left quarter, some in the middle.
    QCOMPARE(den(img, QRect(0, 0, 128, 24)), 0);
    QVERIFY(den(img, QRect(200, 0, 112, 24)) > 50);
    // A line longer than the paper (60 cells of 12 dots on 576) goes on in a second row, as a
    // printer wraps it: 48 cells, then 12.
    EscPos q;
    q.line(QString(60, QLatin1Char('W'))).cut();
    const QImage wrapped = MayInGia::anhBanIn(q.bytes(), 576);
    QVERIFY(den(wrapped, QRect(564, 0, 12, 24)) > 0);
    QVERIFY(den(wrapped, QRect(0, 24, 144, 24)) > 100);
    QCOMPARE(den(wrapped, QRect(150, 24, 426, 24)), 0);
  }
};

VP_TEST(MayInGiaAnhTest)
#include "may_in_gia_anh_test.moc"
