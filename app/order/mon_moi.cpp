#include "order/mon_moi.h"

#include <QRegularExpression>

#include "base/money.h"

namespace mon_moi {

std::optional<double> docGia(const QString& text) {
  static const QRegularExpression so(QStringLiteral("^(\\d+\\.?\\d*|\\.\\d+)$"));
  const QString t = text.trimmed();
  if (!so.match(t).hasMatch()) return std::nullopt;
  bool ok = false;
  const double x = QString(t.endsWith(QLatin1Char('.')) ? t.chopped(1) : t).toDouble(&ok);
  return ok ? std::optional<double>(x) : std::nullopt;
}

std::optional<QString> loi(const GiaTri& v) {
  if (v.ten.trimmed().isEmpty()) return QStringLiteral("Enter a name first.");
  if (!docGia(v.gia)) return QStringLiteral("Enter a price — a number, for example 2.50.");
  return std::nullopt;
}

MonMoi than(const GiaTri& v) {
  MonMoi m;
  m.name = v.ten.trimmed();
  m.price = lamTron4(docGia(v.gia).value_or(0));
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
  if (!sp || !bt || sp->isEmpty() || bt->isEmpty()) return std::nullopt;
  const MonMoi m = than(v);
  return Dong{ProductsCompanion::insert(*sp, OptText(m.name), OptText(tenNhomGhi(v, nhom))),
              VariationsCompanion::insert(*bt, *sp, OptText(QStringLiteral("DUMMY")), m.price)};
}

std::optional<qint64> nhomBanDau(const QList<LuaChon>& nhom, const std::optional<QString>& preset) {
  if (!preset) return std::nullopt;
  for (const LuaChon& c : nhom)
    if (c.ten.compare(*preset, Qt::CaseInsensitive) == 0) return c.id;
  return std::nullopt;
}

}  // namespace mon_moi
