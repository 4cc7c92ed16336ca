#pragma once
// The rooms in use of a store, to which a sale can be charged, and whether the store is a hotel
// at all. The sales screen fetches and caches the list (as the text of one local setting); the
// payment dialog reads it: `hotel` gates the room-charge method, `rooms` are offered, `at` tells
// how old the list is, and a chosen room's stayId goes with the sale as "stay_id".
// UI-free: data in, data out.
#include <optional>

#include <QDateTime>
#include <QList>
#include <QString>

#include "base/doc_json.h"

// A room in use to which a sale can be charged.
struct PhongDangO {
  qint64 stayId = 0;
  QString code;   // the stay's code
  QString room;   // the room's number or name
  QString guest;  // may be empty

  // "Room " + room, then " · " + guest when there is one.
  QString nhan() const;
  bool operator==(const PhongDangO&) const = default;
};

// The rooms in use as fetched at one moment.
struct DsPhongDangO {
  bool hotel = false;
  QList<PhongDangO> rooms;  // only rooms with a stay id of 1 or more
  QDateTime at;

  // From the data of GET /hotel/in-house. Throws LoiDinhDang when "rooms" is present and is
  // not a list.
  static DsPhongDangO tuApi(const Json& data, const QDateTime& at);
  // One room of the answer; never fails: "stay_id" as an integer (12 or "12"; 12.0, letters
  // and null give 0).
  static PhongDangO docPhong(const Json& o);
  // The cache text: {"hotel", "rooms": [{"stay_id", "code", "room", "guest"}], "at"}.
  QString maHoa() const;
  // The cache text read back; none for no text or an unreadable one. Never throws.
  static std::optional<DsPhongDangO> giaiMa(const std::optional<QString>& text);
  // The local setting of a store's list: "ks_dang_o_<store id>" (0 without one).
  static QString khoa(std::optional<qint64> storeId);
  // Whole minutes since the list was fetched (for the payment dialog's warning).
  qint64 phutCu(const QDateTime& now) const;
  bool operator==(const DsPhongDangO&) const = default;
};
