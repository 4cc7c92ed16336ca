/*
 * Decides which kitchen printer gets each order line. mayThamGia narrows the configured printers,
 * then xep asks chonMay for each line and groups the lines by printer name, keeping those without
 * a match apart in khongMay.
 */
#include "kitchen/dinh_tuyen_bep.h"

#include "i18n/ngon_ngu.h"

namespace dinh_tuyen_bep {

QList<KitchenPrinter> mayThamGia(const QList<KitchenPrinter>& all, bool inTach) {
  QList<KitchenPrinter> on;
  for (const KitchenPrinter& p : all)
    if (p.enabled) on.append(p);
  // The one printer left still has to match in chonMay, so it does not automatically take every
  // line.
  if (!inTach && on.size() >= 2) on = on.mid(0, 1);
  return on;
}

std::optional<QString> chonMay(const QList<KitchenPrinter>& printers, const QMap<QString, QString>& productMap,
                               const QString& productId, const QString& category) {
  // A product mapped to a name not in the list falls through to its category, where the first
  // matching printer wins.
  if (const auto it = productMap.constFind(productId); it != productMap.cend())
    for (const KitchenPrinter& p : printers)
      if (p.name == *it) return p.name;
  for (const KitchenPrinter& p : printers)
    if (p.cats.contains(category)) return p.name;
  return std::nullopt;
}

TuyenBep xep(const QList<KitchenPrinter>& printers, const QMap<QString, QString>& productMap, const QList<DongInBep>& lines) {
  TuyenBep out;
  for (const DongInBep& d : lines) {
    const std::optional<QString> ten = chonMay(printers, productMap, d.line.productId, d.line.category);
    if (!ten) {
      out.khongMay.append(d);
      continue;
    }
    auto it = std::find_if(out.may.begin(), out.may.end(), [&](const MayNhanBep& m) { return m.may.name == *ten; });
    if (it == out.may.end()) {
      MayNhanBep m;
      for (const KitchenPrinter& p : printers)
        if (p.name == *ten) m.may = p;  // the last of that name
      out.may.append(m);
      it = out.may.end() - 1;
    }
    it->dong.append(d);
  }
  return out;
}

// Ids from 9000 up are counters: 9001 gives "Counter 1".
QString nhanBan(qint64 ban) {
  return ban < 9000 ? ngon_ngu::tr("Table {0}", {ban}) : ngon_ngu::tr("Counter {0}", {ban - 9000});
}

}  // namespace dinh_tuyen_bep
