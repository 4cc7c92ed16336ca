#pragma once
// The bill of one table on the bill printer, as the sales screen prints it: a provisional bill
// while the table is open, or the paid bill right after a payment. UI-free: the table, the store
// settings and the screen's dialogs come in; what the screen must record comes out.
//
// Entry point for the sales screen: in_bill::printBill (its _printBill). The screen takes the
// table (BanHoaDon, its live lines), hands over its dialogs (ManHinhBill) and applies the
// result: the bill button, the provisional marks, the save of another table, the audit record
// ("print_provisional") and the caller's xong.
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include "base/doc_json.h"
#include "base/dong_ho.h"
#include "order/tong_don.h"
#include "print/dong_hoa_don.h"
#include "print/mau_hoa_don.h"
#include "print/thu_tren_bill.h"
#include "services/cai_dat_quan.h"

class AppDb;
class PrintService;

// One table as the bill sees it.
struct BanHoaDon {
  qint64 soBan = 0;
  QString tenBan;                  // display name ("Table 5", "Counter")
  DauVaoTong vao;                  // the live lines and the values the totals come from
  std::optional<QString> maDon;    // order code
  QString khach;                   // customer name
  std::optional<QDateTime> moLuc;  // opening time
  qint64 diem = 0;                 // redeemed points (0: none)
  bool daInBill = false;           // a provisional bill was printed
  qint64 lanIn = 0;                // provisional prints so far
};

// The store and session the bill is printed in.
struct BoiCanhBill {
  CaiDatQuan caiDat;
  QString nhanVien;    // the signed-in staff name
  MauHoaDon mau;       // the bill template in use
  Clock clock;         // now (the bill date, timed lines, the QR time stamps)
};

// The caller's request (all optional).
struct YeuCauBill {
  std::optional<qint64> banIn;      // a remote request for this table: no local checks
  QStringList dongThem;             // extra lines after the table's own
  GiaTriHoaDon giaTriThem;          // values over the table's
  std::optional<QString> maHd;      // invoice number of a paid bill (also its barcode)
  std::optional<QString> nguoiBam;  // who asked from a phone or the web
  bool sauThanhToan = false;        // the paid bill after a payment
  // A paid bill: how it was paid (its tender and change, its extra lines, its customer line).
  std::optional<ThuTrenBill> thu;
};

// What the sales screen does for a bill print.
struct ManHinhBill {
  std::function<void(QString)> thongBao;  // message bar
  // _choPhep: true when allowed or the user is a manager (else it shows "Not allowed").
  std::function<QCoro::Task<bool>(bool allowed, QString action)> choPhep;
  // _hoiMatKhauDuyet: the manager approval password against its SHA-256 hex.
  std::function<QCoro::Task<bool>(QString sha, QString action)> hoiMatKhauDuyet;
  // _dialog: true for OK, false for Cancel, none when closed otherwise.
  std::function<QCoro::Task<std::optional<bool>>(QString title, QString content)> hoiXacNhan;
  // The bill button shows printing for the table.
  std::function<void(qint64 ban)> dangIn;
  // The sales screen is still shown.
  std::function<bool()> conMo;
};

struct KetQuaBill {
  enum class Ket {
    khongMon,     // no lines: "No items"
    dung,         // refused or declined: nothing to record, xong not told
    khongMayIn,   // no bill printer set
    daIn,         // printed
    loi,          // printer or template error
    dongManHinh,  // the screen closed during the print: only its outcome is told
  };
  Ket ket = Ket::dung;
  std::optional<QString> loi;    // for xong: "table has no items", "no receipt printer set", the print error
  bool baoXong = false;          // xong is told loi
  qint64 ban = 0;
  bool tamTinh = false;          // a provisional bill (marks apply only to a printed one)
  qint64 lanIn = 0;              // print count (0 for a paid bill)
  QString maKiem;                // check code ("" for a paid bill)
  double tong = 0;               // the snapshot total
  std::optional<QString> maDon;
  QMap<QString, qint64> billQty; // line uid -> quantity printed (printed provisional bills)
  Json meta;                     // the audit record's meta (null when nothing is recorded)
  QString newV;                  // the audit record's new value
};

// The amounts of a bill, base currency: what a table's totals or a past invoice give.
struct TienBill {
  double hang = 0;             // product amount
  double giamTay = 0;          // order and line discounts
  std::optional<QString> km;   // the promotion's name
  double giamKm = 0;           // the promotion's amount
  double phuThu = 0;           // surcharge (none printed when 0)
  double vat = 0;
  qint64 diem = 0;             // points redeemed (0: none)
  double tienDiem = 0;
  double tong = 0;             // amount due
};

namespace in_bill {

// The amounts of a bill as values (at the base currency's decimals, "." and no grouping; the
// grand total with the base currency; the converted amounts with their codes), the parts of the
// total rounded so that they add up to it. Where the template shows its "promotion" and
// "points" lines, the promotion ("30000" and on a second line "(VIP: 15% off the bill)", out of
// the reduction then) and the points ("2.50", "(250 Points)") are values of those lines.
void datTien(GiaTriHoaDon& v, const TienBill& t, const CaiDatQuan& caiDat, const MauHoaDon& mau);
// The promotion and the redeemed points where the template shows no line of theirs, their
// amounts in the template's number format (as the bill's other amounts).
QStringList dongTien(const TienBill& t, const CaiDatQuan& caiDat, const MauHoaDon& mau);
// The amounts of a table's totals.
TienBill tienCua(const BanHoaDon& ban, const TongDon& tong);
// An amount in the other currencies the store shows, one line each ("6997 KHR"), as values:
// the number at that currency's decimals, "." and no grouping.
QString quyDoi(const CaiDatQuan& caiDat, double x);

// The bill values of the table: its texts and its amounts (datTien).
GiaTriHoaDon giaTriHoaDon(const BanHoaDon& ban, const TongDon& tong, const BoiCanhBill& bc,
                          const std::optional<QString>& maHd);
// Title, thank-you and VAT overrides of a paid or provisional bill.
GiaTriHoaDon ghiDeIn(const CaiDatQuan& caiDat, bool paid);
// The table's extra lines: dongTien of its totals.
QStringList dongThemBan(const BanHoaDon& ban, const TongDon& tong, const CaiDatQuan& caiDat, const MauHoaDon& mau);
// The bill template in force as stored text: with store settings, a roll template takes the
// store's paper (CaiDatQuan::khoGiay: "K58" when "sell_paper" starts with "58", else "K80"),
// also the built-in template when none is stored; a page template (A4, A5) keeps its paper.
// Without store settings the stored text is kept as it is.
std::optional<QString> mauTheoQuan(const std::optional<QString>& mau, const CaiDatQuan& caiDat);
// 6 characters of "ABCDEFGHJKLMNPQRSTUVWXYZ23456789", drawn with the secure generator.
QString taoMaKiem();

struct QrThanhToan {
  QString ma;      // payload
  QString soTien;  // amount text and currency code
};
// The payment QR of the table; throws LoiKhqr when it cannot be made.
QrThanhToan maQrThanhToan(const BanHoaDon& ban, const TongDon& tong, const CaiDatQuan& caiDat, const Clock& clock);

// Prints the bill of ban (the table asked for) and answers what to record. Updates the timed
// lines of ban.vao.lines to now first (also when the print is then refused).
QCoro::Task<KetQuaBill> printBill(BanHoaDon& ban, YeuCauBill yeuCau, BoiCanhBill bc, ManHinhBill mh,
                                  PrintService& service, std::shared_ptr<AppDb> db);

}  // namespace in_bill
