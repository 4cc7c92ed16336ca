#pragma once
// The booking records read from the back end's answers: a row of the booking list, the detail of
// one booking with its room lines, room choices and deposits, the data of the booking forms and
// the quote of a new booking. Read with the lenient readers of so_do_phong: a missing or mistyped
// scalar takes its fallback; a list key holding something else (or a detail "booking" that is no
// object) throws LoiDinhDang and no record results.
#include <optional>
#include <utility>

#include <QList>
#include <QString>
#include <QStringList>

#include "hotel/so_do_phong.h"

// One row of the booking list.
struct DonDat {
  qint64 id = 0, soPhong = 0, chuaXep = 0;
  QString ma, trangThai, tenTrangThai, tenNguon, khach, dienThoai;
  std::optional<QString> denLuc, diLuc;
  std::optional<double> giamDoan;
  bool hetGiu = false, tre = false;
  static DonDat tuJson(const Json& o);
};

// A room a booking line may take.
struct PhongChon {
  qint64 id = 0;
  QString so, hang;
  bool cungHang = true, sach = true;
  static PhongChon tuJson(const Json& o);
};

// One room line of a booking.
struct DongDat {
  qint64 id = 0, soNguoi = 1;
  QString hang, goi, phong, trangThai, maLuot;
  std::optional<qint64> phongId, phongGoiY;
  std::optional<double> tamTinh;
  QList<PhongChon> dsChon;
  static DongDat tuJson(const Json& o);
  bool cho() const { return trangThai == QLatin1String("cho"); }
};

// A deposit taken on a booking.
struct CocDat {
  QString cach, luc;
  bool daChuyen = false, huy = false, phi = false;
  double tien = 0;
  QString hoaDon;  // "invoice_no": the invoice of a deposit kept as a fee
};

// One booking in detail.
struct ChiTietDon {
  qint64 nguoiLon = 1, treEm = 0;
  std::optional<qint64> soDem;
  QString ma, trangThai, tenTrangThai, tenNguon, maKenh, tenKieu, khach, dienThoai, email, quocTich, ghiChu, lyDoDong;
  std::optional<QString> denLuc, diLuc;
  std::optional<double> giamDoan;
  bool conHieuLuc = false, hetGiu = false, duocNhan = false, duocVang = false, quanLy = false;
  QList<DongDat> dsDong;
  double tamTinh = 0, tamGiam = 0, cocGiu = 0;
  QList<CocDat> dsCoc;
  QList<PhuongThuc> dsPhuongThuc;
  static ChiTietDon tuJson(const Json& o);
  bool tamGiu() const { return trangThai == QLatin1String("tam_giu"); }
};

struct HangPhongDat {
  qint64 id = 0, sucChua = 0;
  QString ten;
};

// What the booking forms offer.
struct FormDat {
  struct Phong {
    qint64 hangId = 0, id = 0;
    QString so;
  };
  struct Goi {
    qint64 hangId = 0, id = 0;
    bool macDinh = false;
    QString ten;
  };
  QList<HangPhongDat> dsHang;
  QList<Phong> dsPhong;
  QList<Goi> dsGoi;
  QList<std::pair<QString, QString>> dsKieu, dsNguon;
  QString denLuc, diLuc;
  QList<PhuongThuc> dsPhuongThuc;
  bool quanLy = false;
  static FormDat tuJson(const Json& o);
};

// The back end's quote of a new booking.
struct BaoGiaDat {
  struct Dong {
    QString hang, kieu;
    double tien = 0;
  };
  struct Con {
    qint64 can = 0;
    QString hang;
    std::optional<qint64> itNhat;
    QStringList thieu;
  };
  bool hopLe = false;
  QString loi;
  std::optional<qint64> soDem;
  QList<Dong> dsDong;
  double tong = 0, giam = 0, sauGiam = 0;
  QList<Con> dsCon;
  QStringList dsLoi;
  static BaoGiaDat tuJson(const Json& o);
  // The quote of a request that failed: not valid, with its message.
  static BaoGiaDat loiYeuCau(QString loi);
};
