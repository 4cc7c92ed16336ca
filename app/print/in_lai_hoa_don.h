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
  GiaTriHoaDon values;
  std::optional<QString> maVach;  // the invoice number when "print_barcode" is on
  QStringList dongThem;           // the extra lines: how it was paid
};

// The bill of an invoice detail: one item per line (its quantity rounded to a whole number),
// the values of a paid bill (product amount = final total + discount - tax; the total quantity
// as the lines send it), then the paid-bill title, thanks and VAT flags of the store.
// An invoice whose detail says what was handed over for it ("tendered" of "invoice": a hotel's
// check-out, group check-out or kept booking fee) prints what was paid and how: "tendered" as
// the amount paid and "change" as the change (an extra line where the template shows no line of
// its own), each payment by its method, and "on_account", the part put on a company's account;
// the extra lines' amounts in the template's number format (mau.dinhDangSo), as its other
// amounts print.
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
// chiTiet: the detail already loaded, else it is fetched. One copy, no extra lines, no QR.
QCoro::Task<KetQuaInLai> inLai(Json thamChieu, std::optional<Json> chiTiet, PosApi& api, CaiDatQuan caiDat,
                               MauHoaDon mau, PrintService& service, std::shared_ptr<AppDb> db);

}  // namespace in_lai_hoa_don
