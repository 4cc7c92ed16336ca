/*
 * Reads the list of rooms in use from the server's answer, writes it as cache text and reads that
 * text back. Both ways in end in tuApi, so a cached list passes the same checks as a fetched one.
 * The fetch time travels with the list, and its age is worked out from it.
 */
#include "hotel/phong_khach_san.h"

QString PhongDangO::nhan() const {
  QString s = QStringLiteral("Room ") + room;
  if (!guest.isEmpty()) s += QStringLiteral(" · ") + guest;
  return s;
}

PhongDangO DsPhongDangO::docPhong(const Json& o) {
  PhongDangO p;
  bool ok = false;
  const qint64 id = doc_json::vanBan(o, "stay_id").value_or(QString()).toLongLong(&ok);
  // 0 marks an id that could not be read; tuApi then leaves the room out.
  p.stayId = ok ? id : 0;
  p.code = doc_json::vanBan(o, "code").value_or(QString());
  p.room = doc_json::vanBan(o, "room").value_or(QString());
  p.guest = doc_json::vanBan(o, "guest").value_or(QString());
  return p;
}

DsPhongDangO DsPhongDangO::tuApi(const Json& data, const QDateTime& at) {
  DsPhongDangO d;
  d.hotel = doc_json::bat(data, "hotel").value_or(false);
  const Json& rooms = doc_json::giaTri(data, "rooms");
  if (!rooms.is_null() && !rooms.is_array()) throw LoiDinhDang("expected a list at rooms");
  if (rooms.is_array())
    for (const Json& r : rooms) {
      if (!r.is_object()) continue;
      PhongDangO p = docPhong(r);
      if (p.stayId >= 1) d.rooms.append(std::move(p));
    }
  d.at = at;
  return d;
}

QString DsPhongDangO::maHoa() const {
  Json list = Json::array();
  for (const PhongDangO& p : rooms)
    list.push_back({{"stay_id", p.stayId}, {"code", p.code.toStdString()}, {"room", p.room.toStdString()},
                    {"guest", p.guest.toStdString()}});
  const QDateTime local = at.toLocalTime();
  // Written without a zone, so giaiMa reads it back as local time.
  const QString t = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
  const Json o{{"hotel", hotel}, {"rooms", list}, {"at", t.toStdString()}};
  return QString::fromStdString(o.dump());
}

std::optional<DsPhongDangO> DsPhongDangO::giaiMa(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) return std::nullopt;
  try {
    const std::optional<Json> o = doc_json::phanTich(text->toUtf8());
    if (!o || !o->is_object()) return std::nullopt;
    const QString s = doc_json::vanBan(*o, "at").value_or(QStringLiteral("null"));
    QDateTime at = QDateTime::fromString(s, Qt::ISODateWithMs);
    // An unreadable time becomes the epoch, which makes the list look very old. An invalid one
    // would make phutCu return 0, as if just fetched.
    if (!at.isValid()) at = QDateTime::fromMSecsSinceEpoch(0).toLocalTime();
    return tuApi(*o, at);
  } catch (...) {
    return std::nullopt;
  }
}

QString DsPhongDangO::khoa(std::optional<qint64> storeId) {
  return QStringLiteral("ks_dang_o_") + QString::number(storeId.value_or(0));
}

// Whole minutes, the rest cut off: 150 seconds give 2.
qint64 DsPhongDangO::phutCu(const QDateTime& now) const { return at.isValid() ? at.secsTo(now) / 60 : 0; }
