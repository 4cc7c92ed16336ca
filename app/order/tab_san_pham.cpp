/*
 * Prepares a catalog's items for display and search. The factory flattens the non-favourite
 * categories into one list sorted by lower-case name; the category lists hold positions in it, and
 * two string lists hold the lower-case and folded names at the same positions. Lookups and
 * searches only read those lists, so their order comes from the build and nothing is sorted again.
 */
#include "order/tab_san_pham.h"

#include <algorithm>
#include <numeric>

#include "order/tim_mon.h"

namespace tab_san_pham {

QString chuHuyHieu(const QString& ten) {
  const QString t = ten.trimmed();
  if (t.isEmpty()) return QStringLiteral("?");
  // A character outside the basic plane takes two UTF-16 units; cutting after the first would
  // leave half a character.
  const qsizetype n = t[0].isHighSurrogate() && t.size() > 1 && t[1].isLowSurrogate() ? 2 : 1;
  return t.left(n).toUpper();
}

QRgb mauHuyHieu(const QString& ten) {
  static constexpr QRgb kMau[8] = {0xFF1E88E5, 0xFF43A047, 0xFFFB8C00, 0xFFE53935,
                                   0xFF8E24AA, 0xFF00897B, 0xFFD81B60, 0xFF5E35B1};
  quint32 h = 0;
  // Masked to 31 bits at each step: "ab" gives 97, then 97 * 31 + 98 = 3105, and 3105 % 8 = 1
  // picks the second colour.
  for (QChar c : ten) h = (h * 31u + c.unicode()) & 0x7FFFFFFFu;
  return kMau[h % 8];
}

void sapKhongHoa(QStringList& ten) {
  QList<std::pair<QString, QString>> ds;
  ds.reserve(ten.size());
  for (const QString& t : ten) ds.append({t.toLower(), t});
  std::stable_sort(ds.begin(), ds.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (qsizetype i = 0; i < ds.size(); ++i) ten[i] = ds[i].second;
}

}  // namespace tab_san_pham

std::shared_ptr<const DanhMucSp> DanhMucSp::tao(const Catalog& catalog) {
  auto d = std::make_shared<DanhMucSp>();
  for (const QString& ten : catalog.catalog.ten())
    if (!catalog.dsNhomYeuThich.contains(ten)) d->nhom_ << ten;
  tab_san_pham::sapKhongHoa(d->nhom_);
  // Every item in the order of the sorted categories, then sorted by lower-case name (stable).
  struct Mon {
    ProdPtr p;
    QString thuong;
    int nhom;
  };
  QList<Mon> ds;
  for (int i = 0; i < d->nhom_.size(); ++i) {
    d->viTri_.insert(d->nhom_[i], i);
    if (const QList<ProdPtr>* l = catalog.catalog.tim(d->nhom_[i]))
      for (const ProdPtr& p : *l) ds.append({p, p->name.toLower(), i});
  }
  // Stable, so items with equal names stay in category order.
  std::stable_sort(ds.begin(), ds.end(), [](const Mon& a, const Mon& b) { return a.thuong < b.thuong; });
  d->theoNhom_.resize(d->nhom_.size());
  d->tatCa_.reserve(ds.size());
  d->thuong_.reserve(ds.size());
  d->goc_.reserve(ds.size());
  for (Mon& m : ds) {
    // Taken before the append below, the size is the position this item is about to get.
    d->theoNhom_[m.nhom].append(int(d->tatCa_.size()));
    // Must run before the pointer is moved out on the next line.
    d->goc_.append(tim_mon::boDau(m.p->name));
    d->tatCa_.append(std::move(m.p));
    d->thuong_.append(std::move(m.thuong));
  }
  return d;
}

QList<ProdPtr> DanhMucSp::monCua(const QString& ten) const {
  const auto it = viTri_.constFind(ten);
  if (it == viTri_.cend()) return {};
  QList<ProdPtr> out;
  out.reserve(theoNhom_[*it].size());
  for (int i : theoNhom_[*it]) out.append(tatCa_[i]);
  return out;
}

qsizetype DanhMucSp::soMonCua(const QString& ten) const {
  const auto it = viTri_.constFind(ten);
  return it == viTri_.cend() ? 0 : theoNhom_[*it].size();
}

QList<ProdPtr> DanhMucSp::tim(const QString& tuKhoa) const {
  if (tuKhoa.isEmpty()) return {};
  // Folding leaves a text without marks unchanged; one typed with marks may match the lower-case
  // names only.
  const bool khongDau = tim_mon::boDau(tuKhoa) == tuKhoa;
  QList<ProdPtr> out;
  for (qsizetype i = 0; i < tatCa_.size(); ++i)
    if (thuong_[i].contains(tuKhoa) || (khongDau && goc_[i].contains(tuKhoa))) out.append(tatCa_[i]);
  return out;
}
