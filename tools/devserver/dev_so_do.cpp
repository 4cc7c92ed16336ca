/*
 * Walks the seed's stores and, for those with no saved table layout, writes a numbered set of
 * tables split into areas as JSON text into store_settings.
 */
#include "dev_so_do.h"

#include <QDateTime>
#include <nlohmann/json.hpp>

#include "dev_store.h"

namespace dev_so_do {

namespace {

// Both ends count: khu("POOLSIDE", 13, 16) lists tables 13, 14, 15 and 16.
nlohmann::json khu(const char* ten, int tu, int den) {
  nlohmann::json ban = nlohmann::json::array();
  for (int i = tu; i <= den; ++i) ban.push_back(i);
  return {{"ten", ten}, {"ban", ban}};
}

}  // namespace

void gieoSoDo(DevStore& store) {
  const qint64 moc = QDateTime::currentMSecsSinceEpoch();
  for (const auto& s : store.seed()["stores"]) {
    const long long fid = s["franchise_id"].get<long long>();
    // A layout a terminal saved is kept.
    if (!store.query("SELECT 1 FROM store_settings WHERE franchise_id = ? AND key = 'pos_so_do_ban'", {fid}).empty()) continue;
    nlohmann::json sd;
    // In both layouts the area ranges join without gap or overlap and end at soBan, so each table
    // belongs to one area.
    if (fid == 3)
      sd = {{"soBan", 16}, {"khu", {khu("RESTAURANT", 1, 12), khu("POOLSIDE", 13, 16)}}};
    else
      sd = {{"soBan", 40}, {"khu", {khu("TERRACE", 1, 10), khu("HALL", 11, 30), khu("BAR", 31, 36), khu("TAKEAWAY", 37, 40)}}};
    store.exec("INSERT OR REPLACE INTO store_settings (franchise_id, key, moc, gia_tri) VALUES (?, ?, ?, ?)",
               {fid, "pos_so_do_ban", moc, sd.dump()});
  }
}

}  // namespace dev_so_do
