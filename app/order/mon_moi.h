#pragma once
// The quick-add product form without widgets: the values it holds, the checks before a save, the
// request body, and whether and how the item goes into the local catalog tables at once.
#include <optional>

#include <QList>
#include <QString>

#include "api/pos_api.h"
#include "base/doc_json.h"
#include "db/tables.h"
#include "order/tuy_chon.h"

namespace mon_moi {

// What the form holds when it saves.
struct GiaTri {
  bool dichVu = false;           // a service: no unit, no kitchen printer
  QString ten, gia, nhomMoi;     // the texts as typed
  bool nhapNhomMoi = false;      // new-category mode (else pick mode)
  std::optional<qint64> nhom;    // the picked category
  std::optional<qint64> donVi;   // the picked unit
  std::optional<QString> mayIn;  // the picked kitchen printer
  bool dung = false;             // "Stopped"
  bool khongBan = false;         // "Not for selling"
};

// The price text read as a number: digits with at most one point and at least one digit ("2."
// is 2, ".5" is 0.5); none otherwise ("", ".", "1.2.3").
std::optional<double> docGia(const QString& text);
// The first failed check's message, or none: the name first, then the price.
std::optional<QString> loi(const GiaTri& v);
// The request (POST /products): the trimmed name, the price rounded to 4 decimals, the category by
// mode, the unit and the printer for a product only.
MonMoi than(const GiaTri& v);
// An item stopped or not for selling stays out of the local tables (the sales screen would
// offer it).
bool ghiXuongMay(const GiaTri& v);
// The category written locally: the new name trimmed, or the picked option's name; "Other" when
// there is none.
QString tenNhomGhi(const GiaTri& v, const QList<LuaChon>& nhom);
// The local rows from the reply ("product_id", "variation_id" as text); none when the reply
// lacks either.
struct Dong {
  ProductsCompanion sanPham;
  VariationsCompanion bienThe;
};
std::optional<Dong> dongGhi(const Json& traLoi, const GiaTri& v, const QList<LuaChon>& nhom);
// The category chosen at the start: the first whose name equals the preset ignoring case.
std::optional<qint64> nhomBanDau(const QList<LuaChon>& nhom, const std::optional<QString>& preset);

}  // namespace mon_moi
