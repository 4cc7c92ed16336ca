/*
 * Turns the quick-add form's values into a checked request and, from the reply, into local catalog
 * rows. loi comes first, since than does not report a bad price. After the reply dongGhi builds
 * the rows, reusing than so that name and price match what was sent. ghiXuongMay tells the caller
 * whether the item belongs in the local tables at all.
 */
#include "order/mon_moi.h"

#include <QRegularExpression>

#include "base/gioi_han.h"
#include "base/money.h"

namespace mon_moi {

namespace {
// Digits with at most one point, nothing else.
bool laSo(const QString& t) {
  // The two alternatives demand a digit on one side of the point, so "." alone fails; signs and
  // commas fail as well.
  static const QRegularExpression so(QStringLiteral("^(\\d+\\.?\\d*|\\.\\d+)$"));
  return so.match(t).hasMatch();
}
}  // namespace

std::optional<double> docGia(const QString& text) {
  const QString t = text.trimmed();
  if (!laSo(t)) return std::nullopt;
  return gioi_han::xetChu(t, gioi_han::kGia).so;
}

std::optional<QString> loi(const GiaTri& v) {
  if (v.ten.trimmed().isEmpty()) return QStringLiteral("Enter a name first.");
  // Text that has the form of a number but that docGia still refuses is over the limit; the next
  // check is left with text that is no number.
  if (laSo(v.gia.trimmed()) && !docGia(v.gia)) return QStringLiteral("A price is at most 999,999,999,999.");
  if (!docGia(v.gia)) return QStringLiteral("Enter a price — a number, for example 2.50.");
  return std::nullopt;
}

MonMoi than(const GiaTri& v) {
  MonMoi m;
  m.name = v.ten.trimmed();
  // An unreadable price would become 0 here, so loi must have passed before.
  m.price = lamTronTien(docGia(v.gia).value_or(0));
  // Only the field of the active mode is filled; a value left over from the other mode is not
  // sent.
  if (v.nhapNhomMoi) m.categoryName = v.nhomMoi.trimmed();
  else m.categoryId = v.nhom;
  if (!v.dichVu) {
    m.unitId = v.donVi;
    if (v.mayIn) m.printerName = v.mayIn->trimmed();
  }
  m.isService = v.dichVu;
  m.isInactive = v.dung;
  m.notForSelling = v.khongBan;
  return m;
}

bool ghiXuongMay(const GiaTri& v) { return !v.dung && !v.khongBan; }

QString tenNhomGhi(const GiaTri& v, const QList<LuaChon>& nhom) {
  QString ten;
  if (v.nhapNhomMoi) {
    ten = v.nhomMoi.trimmed();
  } else if (v.nhom) {
    // A picked id that is no longer in the list leaves the name empty and ends as "Other".
    for (const LuaChon& c : nhom)
      if (c.id == v.nhom) {
        ten = c.ten;
        break;
      }
  }
  return ten.isEmpty() ? QStringLiteral("Other") : ten;
}

std::optional<Dong> dongGhi(const Json& traLoi, const GiaTri& v, const QList<LuaChon>& nhom) {
  const std::optional<QString> sp = doc_json::vanBan(traLoi, "product_id");
  const std::optional<QString> bt = doc_json::vanBan(traLoi, "variation_id");
  // Both ids are required because the variation row refers to its product by *sp.
  if (!sp || !bt || sp->isEmpty() || bt->isEmpty()) return std::nullopt;
  const MonMoi m = than(v);
  return Dong{ProductsCompanion::insert(*sp, OptText(m.name), OptText(tenNhomGhi(v, nhom))),
              VariationsCompanion::insert(*bt, *sp, OptText(QStringLiteral("DUMMY")), m.price)};
}

std::optional<qint64> nhomBanDau(const QList<LuaChon>& nhom, const std::optional<QString>& preset) {
  if (!preset) return std::nullopt;
  // The first match wins when several names differ only in case.
  for (const LuaChon& c : nhom)
    if (c.ten.compare(*preset, Qt::CaseInsensitive) == 0) return c.id;
  return std::nullopt;
}

}  // namespace mon_moi
