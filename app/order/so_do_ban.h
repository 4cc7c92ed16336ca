#pragma once
// The table layout of the store: the table count and the named areas, read from and written to
// the setting "so_do_ban". Tables are numbered 1..soBan; numbers from 9000 up are counter
// tickets, so a stored count is clamped on read to 8,999.
#include <optional>

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// One area: a name and its table numbers, kept in insertion order.
struct KhuVuc {
  QString ten;
  QList<qint64> ban;  // each number once, in the order first given
  void them(qint64 so) {
    if (!ban.contains(so)) ban.append(so);
  }
  bool operator==(const KhuVuc&) const = default;
};

class SoDoBan {
 public:
  static constexpr qint64 kBanMacDinh = 54;
  static constexpr qint64 kBanToiDa = 8999;  // counter tickets start at 9000

  qint64 soBan = kBanMacDinh;
  QList<KhuVuc> khu;

  // 54 tables in "GROUND-ONE" 1-18, "GROUND-TWO" 19-36, "FLOOR-ONE" 37-49, "TAKEOUT" 50-54.
  static SoDoBan macDinh();
  // Never fails: null, blank, broken or malformed text gives the whole default layout (see the
  // table of the reader in so_do_ban.cpp); a count above kBanToiDa is clamped to it.
  static SoDoBan tuJson(const std::optional<QString>& text);
  // Compact JSON, keys "soBan", "khu" and per area "ten", "ban" (ascending).
  QString sangJson() const;
  // "ALL" and the area names.
  QStringList tenTab() const;
  // The tables 1..soBan of a tab, ascending: every table for tab 0 or below or past the areas.
  QList<qint64> banCuaTab(int tab) const;
  // The tables 1..soBan in no area.
  QList<qint64> banChuaCoKhu() const;
  SoDoBan sao() const { return *this; }
  bool operator==(const SoDoBan&) const = default;
};
