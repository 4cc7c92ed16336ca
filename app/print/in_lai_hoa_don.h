#pragma once
// A past invoice printed again as a paid bill from the back end's copy of it (its detail:
// "invoice", "lines", "payments"), never from an open table. UI-free: the sales screen shows
// the outcome and writes the audit record; the invoice search and the room bill panel's
// "Reprint invoice" both come here, so there is one reprint.
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include "base/doc_json.h"
#include "print/dong_hoa_don.h"
#include "print/mau_hoa_don.h"
#include "services/cai_dat_quan.h"

class AppDb;
class PosApi;
class PrintService;

namespace in_lai_hoa_don {

struct BillInLai {
  QList<MonHoaDon> items;
  QList<double> giam;    // each item's own discount
  QStringList ghiChu;    // each item's note
  GiaTriHoaDon values;
  std::optional<QString> maVach;  // the invoice number when "print_barcode" is on
  QStringList dongThem;           // the extra lines: the promotion, the points, how it was paid
};

// The bill of an invoice detail as the paid bill printed it: one item per line (its text as the
// bill showed it, its quantity rounded to a whole number, its discount and note); the amounts
// of the detail (its surcharge, promotion and points; a surcharge the detail does not name is
// what its total holds beyond its lines, discount and VAT) laid out as in_bill::datTien does,
// with the promotion's and points' lines where the template has none; how it was paid: for a
// sale, thu_tren_bill of its payments (tender and change, the split, the deposit, the credit
// slip, the customer line); for an invoice whose detail says what was handed over for it
// ("tendered" of "invoice": a hotel's check-out, group check-out or kept booking fee),
// "tendered" as the amount paid and "change" as the change (an extra line where the template
// shows no line of its own), each payment by its method, and "on_account", the part put on a
// company's account; then the paid-bill title, thanks and VAT flags of the store. Extra lines'
// amounts in the template's number format (mau.dinhDangSo), as its other amounts print.
BillInLai billInLai(const Json& chiTiet, const CaiDatQuan& caiDat, const MauHoaDon& mau = MauHoaDon::macDinh());

// An invoice reference ({"id", "status"}, a search row or the room bill's {"id", "status":
// "final"}): its id as an integer (an integer or a text holding one), or none.
std::optional<qint64> maHoaDon(const Json& thamChieu);

struct KetQuaInLai {
  enum class Ket {
    daHuy,       // a cancelled invoice: nothing fetched or printed
    khongMayIn,  // no bill printer set
    khongTai,    // the detail could not be loaded or read (thongBao: the user-facing reason)
    loiIn,       // the printer's or template's error (thongBao)
    daIn,        // printed (soHoaDon: its number)
  };
  Ket ket = Ket::khongTai;
  QString thongBao;
  QString soHoaDon;
};

// Prints the invoice of thamChieu again: refused at once when the reference says "cancelled",
// and also when the fetched detail does (a reference from the room bill always says "final");
// chiTiet: the detail already loaded, else it is fetched. One copy, no QR.
QCoro::Task<KetQuaInLai> inLai(Json thamChieu, std::optional<Json> chiTiet, PosApi& api, CaiDatQuan caiDat,
                               MauHoaDon mau, PrintService& service, std::shared_ptr<AppDb> db);

}  // namespace in_lai_hoa_don
