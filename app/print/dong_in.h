#pragma once
// The records that finished print content is handed over in.
#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// One line of a text-mode bill, already padded as it prints.
struct DongIn {
  QString chu;
  bool dam = false;   // bold
  bool gach = false;  // underline
  bool to = false;    // double width and height
  bool cao = false;   // double height only (a large line too wide for double width)
  bool operator==(const DongIn&) const = default;
};

// One styled piece of a kitchen-ticket row.
struct DoanBep {
  QString chu;
  int co = 0;         // 0 normal, 1 tall, 2 large
  bool dam = false;
  bool gach = false;
  bool operator==(const DoanBep&) const = default;
};

// The named inputs of a bill's bytes besides its lines.
struct TuyChonTheoMau {
  bool beep = false;
  int coQr = 6;                  // QR module size
  int cot = 42;                  // characters per line (32 on a 58 mm roll)
  QStringList dongThem;          // extra lines, bold, after the body
  std::optional<QString> maVach; // invoice number printed as a barcode
  std::optional<QString> qr;     // payment QR text
  QStringList quanhQr;           // caption lines above the QR code
  QByteArray raster;             // an ESC/POS raster image printed before the body
};

// The table deposit receipt or refund slip.
struct PhieuCoc {
  std::optional<QString> gioHen;  // appointment time text
  QString soPhieu;
  std::optional<QString> khach;   // customer name
  QString ngay;                   // date text
  std::optional<int> soKhach;     // number of guests
  QString hinhThuc;               // "cash" or a transfer
  double soTien = 0;
  bool hoan = false;              // a refund
  QString nhanVien;
  QString tenQuan;
  QString ban;
  QString tienTe;                 // the store's base currency code; empty: the loaded base currency
};

// The end-of-shift Z report.
struct BaoCaoCa {
  QString ketCa;        // closing time text
  QString moCa;         // opening time text
  int soDon = 0;
  QString nhanVien;
  QString maQuan;
  double doanhThu = 0;
  double tienMat = 0;
  double chuyenKhoan = 0;
  double tinhPhong = 0;     // charged to rooms
  double theTraTruoc = 0;   // charged to prepaid cards
  double ghiNo = 0;         // on credit
  double truCoc = 0;        // deposits deducted from bills
  double phuThu = 0;
  double giamGia = 0;
  double vat = 0;
  double cocTienMat = 0;    // table deposits in cash, received minus refunded
  double cocChuyenKhoan = 0;
  double hoanTienMat = 0;   // refunds of returns in cash (negative)
  double hoanKhac = 0;      // refunds of returns by other methods (negative)
  double phongTienMat = 0;  // the hotel's payments and deposits in cash, net
  double phongKhac = 0;     // the same by other methods
  double tonDauCa = 0;      // opening cash float
  double demThucTe = 0;     // cash counted at close
  // The expected cash and the difference as the screen computed them; none: computed here.
  std::optional<double> duKien;
  std::optional<double> chenhLech;
  QString tienTe;           // the store's base currency code; empty: the loaded base currency
};
