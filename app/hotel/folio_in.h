#pragma once
// The provisional bill of a stay on the bill printer: the items, values and extra lines of the
// store's bill template made from the folio alone (no table), and its print.
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QStringList>

#include "base/dong_ho.h"
#include "hotel/so_do_phong.h"
#include "print/dong_hoa_don.h"
#include "print/mau_hoa_don.h"
#include "services/cai_dat_quan.h"

class AppDb;
class PrintService;

namespace folio_in {

struct BillPhong {
  QList<MonHoaDon> items;
  GiaTriHoaDon values;
  QStringList dongThem;
};

// The bill of the folio as of now (clock), printed by nhanVien with the bill template mau: the
// amount paid is the value of its "pay_amount" line where it shows one, else an extra line. The
// amounts of its extra lines in the template's number format (mau.dinhDangSo, "1,234.50"), as
// its other amounts print; none: two decimals, not grouped.
BillPhong billPhong(const Folio& f, const CaiDatQuan& caiDat, const QString& nhanVien, const Clock& clock = {},
                    const MauHoaDon& mau = MauHoaDon::macDinh());

// Prints it: none when printed, else the error text (no bill printer set, the printer's error).
QCoro::Task<std::optional<QString>> inTamTinhPhong(Folio f, CaiDatQuan caiDat, QString nhanVien, MauHoaDon mau,
                                                   PrintService& service, std::shared_ptr<AppDb> db);

}  // namespace folio_in
