// Encodes a 30-line bill with a payment QR code to the receipt printer's ESC/POS bytes, as the
// text-mode bill print does (goal: under 0.2 ms per bill). Usage: print_bench [lines] [rounds]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <limits>

#include "print/dong_hoa_don.h"
#include "print/khqr.h"
#include "print/mau_hoa_don.h"
#include "print/print_service.h"

// Builds one bill in memory, then times its encoding over and over, keeping the best round and the
// sum for the mean. Template, values and items are made once and shared by the rounds; the
// options, the payment QR and the byte buffer are made anew inside the timed part. Nothing is sent
// to a printer, and the exit code is 0 whether or not the goal is met.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int soDong = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  const int soLan = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2000;

  MauHoaDon mau = MauHoaDon::macDinh();
  mau.cheDo = "chu";
  QList<MonHoaDon> items;
  double tong = 0;
  for (int i = 0; i < soDong; ++i) {
    // Prices repeat every 7 lines and quantities every 3, so neighbouring lines differ. At i = 4
    // the price is 6.5 and the quantity 2, which adds 13 to the total.
    items << MonHoaDon{2.5 + i % 7, 1 + i % 3, QString("Phở bò tái chín số %1 (tô lớn)").arg(i + 1)};
    tong += items.last().gia * double(items.last().sl);
  }
  // Quantities run 1, 2, 3, so two per line is their exact sum when the line count is a multiple
  // of 3: 30 lines give 60.
  const GiaTriHoaDon values{{"customer", "Nguyễn Văn A"},
                            {"date", "13/11/2025 12:30"},
                            {"staff", "Cam"},
                            {"invoice_no", "DH.251113.1.1.7"},
                            {"table", "Table 5"},
                            {"total_qty", QString::number(soDong * 2)},
                            {"product_amount", QString::number(tong, 'f', 2)},
                            {"grand_total", QString::number(tong, 'f', 2) + " USD"},
                            {"_title", "INVOICE"},
                            {"_thanks", "Cảm ơn quý khách"}};

  qint64 tot = std::numeric_limits<qint64>::max(), tong_ns = 0;
  qsizetype soByte = 0;
  for (int lan = 0; lan < soLan; ++lan) {
    QElapsedTimer t;
    t.start();
    TuyChonTheoMau tc;
    tc.beep = true;
    tc.dongThem = {"Print #1 · Check code ABC234"};
    // The callback returns a constant instead of the current time, so the rounds get the same
    // input.
    tc.qr = Khqr::tao("ABA", "Table 5", QString("DH.251113.1.1.7"), "vantiro@aba", "Pho 24", "USD", tong,
                      [] { return qint64(1'763'017'500'000); });
    tc.quanhQr = {"SCAN TO PAY - KHQR", QString::number(tong, 'f', 2) + " USD"};
    const QByteArray bytes = PrintService::buildTheoMau(mau_hoa_don::dungDongIn(mau, values, items), mau.dongCuoi, tc);
    const qint64 ns = t.nsecsElapsed();
    tot = std::min(tot, ns);
    tong_ns += ns;
    soByte = bytes.size();
  }
  // Nanoseconds become milliseconds before the division by rounds: 300,000,000 ns over 2000 rounds
  // is a mean of 0.150 ms.
  std::printf("bill of %d lines with a payment QR -> %lld bytes: best %.3f ms, mean %.3f ms over %d  (goal < 0.2 ms)\n",
              soDong, static_cast<long long>(soByte), tot / 1e6, tong_ns / 1e6 / soLan, soLan);
  return 0;
}
