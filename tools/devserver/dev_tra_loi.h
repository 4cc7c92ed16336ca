#pragma once
// Reply bodies and time texts shared by the hotel endpoints of the devserver.
#include <string>

#include <QByteArray>
#include <QDateTime>

#include "dev_store.h"  // Json

namespace dev_tra_loi {

// {"success": true, "data": data}.
inline QByteArray bao(const Json& data) {
  return QByteArray::fromStdString(Json{{"success", true}, {"data", data}}.dump());
}

// {"success": false, "error": code, "message": message}.
inline QByteArray tuChoi(const std::string& code, const std::string& message) {
  return QByteArray::fromStdString(Json{{"success", false}, {"error", code}, {"message", message}}.dump());
}

// A 422 body naming a required field.
inline QByteArray khongHopLe(const std::string& field) {
  return QByteArray::fromStdString(Json{{"message", "Invalid."}, {"errors", {{field, {"required"}}}}}.dump());
}

// Server times as "yyyy-MM-dd HH:mm:ss"; an unreadable text gives an invalid time.
inline std::string gio(const QDateTime& t) { return t.toString("yyyy-MM-dd HH:mm:ss").toStdString(); }
inline QDateTime docGio(const Json& v) {
  if (!v.is_string()) return {};
  return QDateTime::fromString(QString::fromStdString(v.get<std::string>()), "yyyy-MM-dd HH:mm:ss");
}

}  // namespace dev_tra_loi
