// Draws a 30-line graphic bill (logo beside the store name, items table, totals, QR code) at
// 576 dots and turns it into ESC/POS raster bytes, as a graphic receipt prints (goal: under
// 20 ms per bill). Usage: print_document_bench [lines] [rounds]
#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "print/hoa_don_anh.h"
#include "print/in_anh.h"

// Times a graphic bill from template to raster bytes, with a plain coloured image as the logo so
// that no picture file is needed. Template, values, items and logo are prepared once; each round
// lays out a new document from them and rasterises it. The best and mean times are printed, and
// the exit code is 0 even when the goal is missed.
int main(int argc, char** argv) {
  // Must come before the QGuiApplication, which picks its platform plugin while being constructed.
  // A platform already set in the environment is kept.
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  QGuiApplication app(argc, argv);
  const int soDong = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  const int soLan = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;

  QImage logo(160, 120, QImage::Format_ARGB32);
  logo.fill(QColor(20, 90, 160));
  MauHoaDon mau = MauHoaDon::macDinh();
  mau.tim("logo")->hien = true;
  DongMau qr = DongMau::moi("qr");
  qr.chu = "00020101021229270011vantiro@aba5204599953038405802KH";
  // Inserting at size - 1 puts the QR row just before the last one: with 12 rows it takes index 11
  // and the old last row moves to 12. The template must therefore have at least one row.
  mau.dong.insert(mau.dong.size() - 1, qr);
  QList<MonHoaDon> items;
  double tong = 0;
  for (int i = 0; i < soDong; ++i) {
    items << MonHoaDon{2.5 + i % 7, 1 + i % 3, QString("Phở bò tái chín số %1 (tô lớn)").arg(i + 1)};
    tong += items.last().gia * double(items.last().sl);
  }
  const GiaTriHoaDon values{{"date", "13/11/2025 12:30"},       {"staff", "Cam"},
                            {"invoice_no", "DH.251113.1.1.7"},  {"table", "Table 5"},
                            {"product_amount", QString::number(tong, 'f', 2)},
                            {"grand_total", QString::number(tong, 'f', 2) + " USD"}};

  // Starts at the largest value so that the first round always replaces it.
  qint64 tot = std::numeric_limits<qint64>::max(), tongNs = 0;
  qsizetype soByte = 0;
  int cao = 0;
  for (int lan = 0; lan < soLan; ++lan) {
    QElapsedTimer t;
    t.start();
    const TaiLieuIn doc = mau_hoa_don::dungTaiLieuHoaDon(mau, values, std::nullopt, std::nullopt, logo, items);
    const QByteArray bytes = doc.rasterNgay(576);
    const qint64 ns = t.nsecsElapsed();
    tot = std::min(tot, ns);
    tongNs += ns;
    soByte = bytes.size();
    // Asked for after the time is taken, so it does not count in the round. A part of a dot is
    // rounded up: 1200.3 becomes 1201.
    cao = int(std::ceil(doc.cao(576)));
  }
  std::printf("graphic bill, %d lines, 576 x %d dots, %lld raster bytes\n", soDong, cao, static_cast<long long>(soByte));
  std::printf("best %.2f ms, mean %.2f ms over %d rounds (goal: under 20 ms)\n", double(tot) / 1e6,
              double(tongNs) / 1e6 / soLan, soLan);
  return 0;
}
