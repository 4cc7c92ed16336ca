#include "order/so_do_ban.h"

#include <algorithm>
#include <cmath>

#include "base/doc_json.h"

// The reader: "soBan" absent or null gives 54, a fraction is cut toward zero, a non-number or
// a count below 1 fails; "khu" absent or null gives no areas, not an array (or an element that
// is no object) fails; an area's "ten" absent or null gives "KHU", another kind its text form;
// "ban" absent or null is empty, not an array or an element that is no number fails, fractions
// are cut, repeats count once. Any failure gives the default layout, never a part of one.

SoDoBan SoDoBan::macDinh() {
  SoDoBan s;
  s.soBan = kBanMacDinh;
  auto khu = [&](const char* ten, qint64 tu, qint64 den) {
    KhuVuc k{QString::fromLatin1(ten), {}};
    for (qint64 i = tu; i <= den; ++i) k.them(i);
    s.khu.append(k);
  };
  khu("GROUND-ONE", 1, 18);
  khu("GROUND-TWO", 19, 36);
  khu("FLOOR-ONE", 37, 49);
  khu("TAKEOUT", 50, 54);
  return s;
}

namespace {

std::optional<qint64> cat(const Json& v) {
  if (!v.is_number()) return std::nullopt;
  const double x = v.get<double>();
  if (!std::isfinite(x)) return std::nullopt;
  if (v.is_number_integer()) return v.get<qint64>();
  if (x >= 9.2e18 || x <= -9.2e18) return std::nullopt;
  return qint64(std::trunc(x));
}

}  // namespace

SoDoBan SoDoBan::tuJson(const std::optional<QString>& text) {
  if (!text || text->trimmed().isEmpty()) return macDinh();
  const std::optional<Json> doc = doc_json::phanTich(std::string_view(text->toStdString()));
  if (!doc || !doc->is_object()) return macDinh();
  qint64 soBan = kBanMacDinh;
  if (const Json* v = doc_json::truong(*doc, "soBan"); v && !v->is_null()) {
    const std::optional<qint64> n = cat(*v);
    if (!n) return macDinh();
    soBan = *n;
  }
  QList<KhuVuc> khu;
  if (const Json* k = doc_json::truong(*doc, "khu"); k && !k->is_null()) {
    if (!k->is_array()) return macDinh();
    for (const Json& a : *k) {
      if (!a.is_object()) return macDinh();
      KhuVuc kv;
      const Json& ten = doc_json::giaTri(a, "ten");
      kv.ten = ten.is_null() ? QStringLiteral("KHU") : doc_json::vanBan(ten).value_or(QStringLiteral("KHU"));
      if (const Json* b = doc_json::truong(a, "ban"); b && !b->is_null()) {
        if (!b->is_array()) return macDinh();
        for (const Json& so : *b) {
          const std::optional<qint64> n = cat(so);
          if (!n) return macDinh();
          kv.them(*n);
        }
      }
      khu.append(std::move(kv));
    }
  }
  if (soBan < 1) return macDinh();
  SoDoBan s;
  s.soBan = std::min(soBan, kBanToiDa);
  s.khu = std::move(khu);
  return s;
}

QString SoDoBan::sangJson() const {
  Json areas = Json::array();
  for (const KhuVuc& k : khu) {
    QList<qint64> b = k.ban;
    std::sort(b.begin(), b.end());
    Json ban = Json::array();
    for (qint64 so : b) ban.push_back(so);
    areas.push_back(Json{{"ten", k.ten.toStdString()}, {"ban", ban}});
  }
  return QString::fromStdString(Json{{"soBan", soBan}, {"khu", areas}}.dump());
}

QStringList SoDoBan::tenTab() const {
  QStringList t{QStringLiteral("ALL")};
  for (const KhuVuc& k : khu) t.append(k.ten);
  return t;
}

QList<qint64> SoDoBan::banCuaTab(int tab) const {
  QList<qint64> out;
  if (tab <= 0 || tab > khu.size()) {
    out.reserve(soBan);
    for (qint64 i = 1; i <= soBan; ++i) out.append(i);
    return out;
  }
  for (qint64 so : khu[tab - 1].ban)
    if (so >= 1 && so <= soBan) out.append(so);
  std::sort(out.begin(), out.end());
  return out;
}

QList<qint64> SoDoBan::banChuaCoKhu() const {
  QSet<qint64> co;
  for (const KhuVuc& k : khu)
    for (qint64 so : k.ban) co.insert(so);
  QList<qint64> out;
  for (qint64 i = 1; i <= soBan; ++i)
    if (!co.contains(i)) out.append(i);
  return out;
}
