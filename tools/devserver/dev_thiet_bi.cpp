// The devserver's equipment side:
// - POST "/equipment/report": a terminal's daily equipment report (the machine identity "hw",
//   "local_ips", "clock" and "printers"), kept per store with who sent it and when.
// - The test control "/__dev/equipment" answers the reports received, newest last.
#include <QDateTime>

#include "dev_server.h"

namespace {

// The pair list becomes a JSON object, so the body reads {"success":true,"data":...}, with data
// passed through as an object or an array.
QByteArray tbPhongBi(const Json& data) { return QByteArray::fromStdString(Json{{"success", true}, {"data", data}}.dump()); }

// The inner braces make an object holding a one-element array: field "hw" gives
// "errors":{"hw":["invalid"]}.
QByteArray tbKhongHopLe(const std::string& field) {
  return QByteArray::fromStdString(Json{{"message", "Invalid."}, {"errors", {{field, {"invalid"}}}}}.dump());
}

// Each entry point that touches the table calls this first, so a report, a control read or a reset
// may come first on a new data file. Later calls change nothing.
void moBangThietBi(DevStore& store) {
  store.exec("CREATE TABLE IF NOT EXISTS equipment_reports (id INTEGER PRIMARY KEY AUTOINCREMENT, franchise_id INTEGER,"
             " user_id INTEGER, json TEXT NOT NULL, received_at INTEGER NOT NULL)");
}

}  // namespace

// A null result means the path is not this one. All checks run before the store is touched, so a
// refused report leaves no row. The caller must supply "franchise_id" and "user_id" in who,
// because they are read without a default.
std::optional<DevServer::Reply> DevServer::apiEquipment(const QString& path, const std::string& method, const Json& body,
                                                        const Json& who) {
  if (path != QLatin1String("/equipment/report")) return std::nullopt;
  if (method != "POST") return Reply{405, QByteArray(R"({"success":false,"message":"Use POST."})")};
  if (!body.is_object()) return Reply{422, tbKhongHopLe("printers")};
  if (!body.contains("printers") || !body["printers"].is_array()) return Reply{422, tbKhongHopLe("printers")};
  // "hw" may be absent, but when present it must be an object.
  if (body.contains("hw") && !body["hw"].is_object()) return Reply{422, tbKhongHopLe("hw")};
  // One printer without a text "role" refuses the whole report; an empty list passes and is
  // answered with a count of 0.
  for (const Json& p : body["printers"])
    if (!p.is_object() || !p.contains("role") || !p["role"].is_string()) return Reply{422, tbKhongHopLe("printers")};
  moBangThietBi(store_);
  // The whole body is kept as text, including fields not checked above; the time is in
  // milliseconds since the epoch.
  store_.exec("INSERT INTO equipment_reports (franchise_id, user_id, json, received_at) VALUES (?, ?, ?, ?)",
              {who["franchise_id"], who["user_id"], body.dump(), QDateTime::currentMSecsSinceEpoch()});
  return Reply{200, tbPhongBi({{"received", true}, {"printers", body["printers"].size()}})};
}

std::optional<DevServer::Reply> DevServer::controlEquipment(const QString& path) {
  if (path != QLatin1String("/__dev/equipment")) return std::nullopt;
  moBangThietBi(store_);
  // Starting from an array makes an empty table answer [] and not null.
  Json out = Json::array();
  for (const Json& r : store_.query("SELECT franchise_id, user_id, json, received_at FROM equipment_reports ORDER BY id"))
    out.push_back({{"franchise_id", r["franchise_id"]},
                   {"user_id", r["user_id"]},
                   {"report", Json::parse(r["json"].get<std::string>(), nullptr, false)},
                   {"received_at", r["received_at"]}});
  return Reply{200, tbPhongBi(out)};
}

// Removes the rows but keeps the table, which must exist before the DELETE can run.
void DevServer::resetEquipment() {
  moBangThietBi(store_);
  store_.exec("DELETE FROM equipment_reports");
}
