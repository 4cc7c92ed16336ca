// The booking endpoints of the devserver's demo hotel: the booking list with its filters and
// search, the booking detail with room choices, the booking form, the quote, a new booking (once
// per request id), confirm, room assignment and removal, update, close, deposit, added rooms and
// the group check-in (all rooms or none, once per request id; each stay takes the booking's
// group discount, the deposit line its held deposit), and the board's check-in of one booked
// line (the line takes the stay, the held deposit moves to its bill). The bookings are one JSON document
// in the table hotel_bookings; the demo bookings arrive today, later, are held, past their hold,
// late, in groups of several rooms, some rooms unassigned. Their arrivals join the hotel's.
#include "dev_server.h"

#include <cmath>
#include <map>
#include <set>

#include <QDateTime>
#include <QUrlQuery>

#include "dev_tra_loi.h"

using namespace dev_tra_loi;

namespace {

// A room type of the demo hotel. The name in ten is also the key that ties a type to the hotel's
// rooms, whose "type" field holds the same text.
struct Hang {
  qint64 id;
  const char* ten;
  // The form offers this number as the capacity, and one more person than this as the maximum.
  qint64 sucChua;
  // The price of one night, before the rate plan and the group discount.
  double ngay;
};
// The ids carry meaning beyond the table: the rate plans are numbered id * 10 + 1 and id * 10 + 2,
// so type 2 has the plans 21 and 22. The first entry is also the fallback of hangTheoTen.
const Hang kHang[] = {{1, "Standard", 2, 500000}, {2, "Deluxe", 2, 800000}, {3, "Suite", 4, 1500000}};

// Gives nullptr for an unknown id. Several callers use the result unchecked, so a type id has to
// pass this lookup before it is stored in a booking line.
const Hang* hangTheoId(qint64 id) {
  for (const Hang& h : kHang)
    if (h.id == id) return &h;
  return nullptr;
}
// Unlike hangTheoId this cannot fail: a room whose type name is not in the table counts as the
// first type, Standard.
const Hang& hangTheoTen(const std::string& ten) {
  for (const Hang& h : kHang)
    if (ten == h.ten) return h;
  return kHang[0];
}

// Turns a booking's status key into its label. An unknown key comes back unchanged, so it shows up
// on the page instead of vanishing.
std::string nhanTrangThai(const std::string& st) {
  if (st == "tam_giu") return "Held";
  if (st == "xac_nhan") return "Confirmed";
  if (st == "da_nhan") return "Checked in";
  if (st == "huy") return "Cancelled";
  if (st == "vang_mat") return "No-show";
  return st;
}

std::string nhanNguon(const std::string& k) {
  if (k == "truc_tiep") return "Direct";
  if (k == "dien_thoai") return "Phone";
  if (k == "ota") return "Online travel agent";
  if (k == "cong_ty") return "Company";
  return k;
}

// Every key other than the two named here reads as Daily, where the other label functions hand
// back the key itself.
std::string nhanKieu(const std::string& k) {
  if (k == "gio") return "Hourly";
  if (k == "qua_dem") return "Overnight";
  return "Daily";
}

// A stay checked in from a booking line keeps what was booked: its departure (it may leave by
// that hour on that day) and, in a room of another type, the type booked, so that it is priced
// as the booking said (the cheaper of the two types).
void datTheoDon(Json& stay, const Json& don, const Json& dong, const std::string& loaiPhong) {
  // The hour comes from the booking as it stands at check-in, so an update of the departure made
  // before that is respected.
  stay["booked_out"] = don["departure"];
  const Hang* h = hangTheoId(dong["type_id"].get<qint64>());
  // A Standard line that takes a Deluxe room gets booked_type "Standard"; in a Standard room the
  // field is left out. An unknown type id leaves it out too.
  if (h && loaiPhong != h->ten) stay["booked_type"] = h->ten;
}

// Builds the first document from the current time, so the demo has bookings in each state on the
// day it is created. The order of the bookings matters: apiHotelBookings takes the fourth one as
// the group whose lines it copies to the arrivals.
Json demoDon(const QDateTime& now) {
  const QDateTime homNay(now.date(), QTime(14, 0));
  Json ds = Json::array();
  // Appends one booking to ds. What differs from the defaults is patched through ds.back() right
  // after the call, before the next booking is added.
  auto don = [&](qint64 id, const std::string& st, const std::string& guest, const QDateTime& den, int dem, Json lines,
                 double giam = 0, const std::string& nguon = "truc_tiep") {
    // A held booking gets a hold that ends one day from now; the others have null there, which
    // hetGiu reads as no expiry.
    ds.push_back({{"id", id}, {"code", "BK-00" + std::to_string(id)}, {"status", st}, {"source", nguon},
                  {"channel_code", nguon == "ota" ? "OTA-58213" : ""}, {"kind", "ngay"}, {"guest", guest},
                  {"phone", "0903 555 0" + std::to_string(id)}, {"email", ""}, {"nationality", "VN"}, {"adults", 2},
                  {"children", 0}, {"arrival", gio(den)}, {"departure", gio(den.addDays(dem))},
                  {"group_discount", giam}, {"note", ""}, {"hold_until", st == "tam_giu" ? Json(gio(now.addDays(1))) : Json()},
                  {"closed_reason", ""}, {"req_id", ""}, {"lines", lines}, {"deposits", Json::array()}, {"checkins", Json::array()}});
  };
  // A line starts on its type's standard plan (type 2 gives plan 21) and has no stay. A null room
  // id means that no room is assigned yet.
  auto dong = [](qint64 id, qint64 typeId, Json roomId, const std::string& st = "cho") {
    return Json{{"id", id}, {"type_id", typeId}, {"plan_id", typeId * 10 + 1}, {"room_id", roomId}, {"people", 2},
                {"status", st}, {"stay_id", nullptr}};
  };
  // Both lines are checked in already. The stay ids set below are what the booking detail uses to
  // look up the stay codes.
  don(10, "da_nhan", "Pham Quoc Dung", now.addDays(-1), 3, Json::array({dong(61, 1, 9, "da_nhan"), dong(62, 2, 13, "da_nhan")}));
  ds.back()["lines"][0]["stay_id"] = 504;
  ds.back()["lines"][1]["stay_id"] = 505;
  // Three hours ahead is inside the six-hour check-in window, so this booking can be checked in at
  // once, with a cash deposit to move.
  don(11, "xac_nhan", "Do Thu Ha", now.addSecs(3 * 3600), 2, Json::array({dong(71, 1, 5)}));
  ds.back()["deposits"].push_back({{"method", "cash"}, {"amount", 200000}, {"at", gio(now.addDays(-2))}, {"moved", false},
                                    {"void", false}, {"fee", false}});
  // Also inside the check-in window, but without a room, so the detail has to suggest one.
  don(12, "xac_nhan", "Bui Quang Khai", now.addSecs(5 * 3600), 1, Json::array({dong(72, 2, nullptr)}), 0, "dien_thoai");
  // The group arrives today and can be checked in at any hour of it (check-in opens six hours
  // before the arrival): at 14:00, or within the hour when the day is younger than that.
  const QDateTime denNhom = std::min(homNay, now.addSecs(3600));
  // Three lines of two types, one of them with a room: the list shows 3 rooms and 2 unassigned.
  // The 10 is the group discount in percent.
  don(13, "xac_nhan", "Sunrise Travel group", denNhom, 2, Json::array({dong(81, 1, 10), dong(82, 1, nullptr), dong(83, 2, nullptr)}), 10,
      "cong_ty");
  ds.back()["deposits"].push_back({{"method", "bank_transfer"}, {"amount", 1000000}, {"at", gio(now.addDays(-5))},
                                    {"moved", false}, {"void", false}, {"fee", false}});
  // Two rooms of the same type without assignment, which shows that the suggestions of one booking
  // do not repeat a room.
  don(14, "tam_giu", "Nguyen Hoang Long", homNay.addDays(3), 2, Json::array({dong(91, 2, nullptr), dong(92, 2, nullptr)}), 0, "ota");
  don(15, "tam_giu", "Tran Minh Tuan", homNay.addDays(1), 1, Json::array({dong(93, 3, nullptr)}));
  // Replaces the hold of one day that the helper has just set, so that this booking shows as held
  // past its time.
  ds.back()["hold_until"] = gio(now.addSecs(-3600));
  // A discount with a fraction, to exercise the percentages that are not whole numbers.
  don(16, "xac_nhan", "Lam Bao Ngoc", homNay.addDays(10), 4, Json::array({dong(94, 2, 18), dong(95, 1, nullptr)}), 7.5);
  // Its arrival passed two hours ago while it is still confirmed, so it is listed as late and may
  // be closed as a no-show.
  don(17, "xac_nhan", "Ly Thanh Son", now.addSecs(-2 * 3600), 1, Json::array({dong(96, 2, 7)}));
  // Both counters start above the ids used here (bookings up to 17, lines up to 96), so new ids
  // cannot collide with the demo's.
  return Json{{"bookings", ds}, {"next_booking", 18}, {"next_line", 200}};
}

}  // namespace

// Loads the bookings (b) and the hotel state (s), lets one handler change them in memory and saves
// both together. A handler that refuses returns before the save, so its changes are dropped with
// the local copies. Paths that belong to other endpoints give nullopt, so that the caller can tell
// them from a 404 of this one.
std::optional<DevServer::Reply> DevServer::apiHotelBookings(const QHttpServerRequest& req, const QStringList& seg,
                                                            const std::string& method, const Json& body) {
  store_.exec("CREATE TABLE IF NOT EXISTS hotel_bookings (id INTEGER PRIMARY KEY, json TEXT NOT NULL)");
  // Read once, so that the lateness, hold and check-in tests of a request all compare with the
  // same moment.
  const QDateTime now = gioKs();
  Json b;
  const Json hang = store_.query("SELECT json FROM hotel_bookings WHERE id = 1");
  // Parsed without exceptions: text that is not JSON gives a value that is not an object, and the
  // test below then builds the demo again.
  if (!hang.empty()) b = Json::parse(hang[0]["json"].get<std::string>(), nullptr, false);
  Json s = hotelState();
  if (!b.is_object()) {
    // The loop below relies on position 3 being booking 13, and on its assigned line having room
    // id 10, which it shows as room 202.
    b = demoDon(now);
    // The group arriving today joins the board's arrivals.
    for (const Json& l : b["bookings"][3]["lines"])
      s["arrivals"].push_back({{"line_id", l["id"]}, {"code", "BK-0013"}, {"guest", "Sunrise Travel group"},
                               {"at", b["bookings"][3]["arrival"]}, {"until", b["bookings"][3]["departure"]},
                               {"room", l["room_id"].is_null() ? Json() : Json("202")}, {"room_id", l["room_id"]},
                               {"kind", "ngay"}, {"kind_label", "Daily"}, {"type", hangTheoId(l["type_id"].get<qint64>())->ten},
                               {"booking_id", 13}, {"people", 2}, {"group", {{"booking_id", 13}, {"size", 3}, {"code", "BK-0013"}}}});
  }
  // Writes both documents, as most actions touch a booking and also the stays, arrivals or
  // invoices. Until this runs, nothing a handler did is stored.
  auto luu = [&] {
    store_.exec("INSERT OR REPLACE INTO hotel_bookings (id, json) VALUES (1, ?)", {b.dump()});
    saveHotelState(s);
  };
  // A missing row is stored at once, so the demo's times stay fixed from the first request on. A
  // demo built in place of an unreadable row is stored by the next write.
  if (hang.empty()) luu();
  const bool laDon = !seg.isEmpty() && seg[0] == QLatin1String("bookings");
  // Exactly three segments, booking-rooms/line id/action, which is why the line handler may read
  // seg[1] and seg[2] without a length check.
  const bool laDong = seg.size() == 3 && seg[0] == QLatin1String("booking-rooms");
  if (!laDon && !laDong) return std::nullopt;
  const QUrlQuery q(req.url());
  // Gives nothing for text that is not a whole number, which the callers turn into a 404 just like
  // an unknown id.
  auto soId = [](const QString& t) -> std::optional<qint64> {
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
  };
  // Points into the hotel state itself, not a copy. The pointer holds as long as no room is added
  // to or removed from the array.
  auto phong = [&](qint64 id) -> Json* {
    for (Json& r : s["rooms"])
      if (r["id"] == id) return &r;
    return nullptr;
  };
  // A room is occupied when a current stay is in it. A room merely assigned to a booking line does
  // not count as occupied.
  auto coKhach = [&](qint64 roomId) {
    for (const Json& st : s["stays"])
      if (st["room_id"] == roomId && st["status"] == "dang_o") return true;
    return false;
  };
  // Gives an empty text for a null id as well as for a room that does not exist, so callers can
  // pass a line's room_id as it is.
  auto soCuaPhong = [&](const Json& id) -> std::string {
    if (!id.is_number_integer()) return "";
    const Json* r = phong(id.get<qint64>());
    return r ? (*r)["number"].get<std::string>() : "";
  };
  // Held or confirmed: the states in which a booking may still be changed, closed or have its
  // rooms assigned. A hold that has run out still counts, since expiry is shown but does not
  // change the status.
  auto conHieuLuc = [](const Json& d) { return d["status"] == "tam_giu" || d["status"] == "xac_nhan"; };
  // Needs a readable hold time; a held booking without one never expires.
  auto hetGiu = [&](const Json& d) { return d["status"] == "tam_giu" && docGio(d["hold_until"]).isValid() && docGio(d["hold_until"]) < now; };
  // The price of a line over the whole stay, before the group discount. Nights are the elapsed
  // time rounded to whole days, at least one: 14:00 to 12:00 the next day is 22 hours, 0.92 of a
  // day, so one night. Two nights in a Deluxe room make 1,600,000.
  auto tienDong = [&](const Json& d, const Json& l) {
    const Hang* h = hangTheoId(l["type_id"].get<qint64>());
    const qint64 dem = std::max<qint64>(1, std::llround(docGio(d["arrival"]).secsTo(docGio(d["departure"])) / 86400.0));
    double t = (h ? h->ngay : 0) * double(dem);
    // A plan id ending in 2 is the breakfast plan, which adds a fifth: the 1,600,000 of two Deluxe
    // nights become 1,920,000 with plan 22.
    if (l.value("plan_id", qint64(0)) % 10 == 2) t *= 1.2;
    return t;
  };
  // Points into b, so that changes through it are saved by luu. Adding a booking may move the
  // array and leave such a pointer dangling.
  auto donTheoId = [&](qint64 id) -> Json* {
    for (Json& d : b["bookings"])
      if (d["id"] == id) return &d;
    return nullptr;
  };
  // Line ids are drawn from one counter for all bookings, so the line alone identifies its
  // booking. donCua is set when a line is found and left untouched otherwise.
  auto dongTheoId = [&](qint64 id, Json** donCua) -> Json* {
    for (Json& d : b["bookings"])
      for (Json& l : d["lines"])
        if (l["id"] == id) {
          *donCua = &d;
          return &l;
        }
    return nullptr;
  };
  // The answers of the booking writes by request id (kept with the bookings).
  auto traLoiTruoc = [&](const std::string& ma) -> const Json* {
    // An empty id never matches, so a request without one is applied each time it is sent. The
    // demo document has no "answers" until the first write that carries an id.
    if (ma.empty() || !b.contains("answers") || !b["answers"].is_object() || !b["answers"].contains(ma)) return nullptr;
    return &b["answers"][ma];
  };
  // Puts the answer into the document before saving, so the change and the memory of it are stored
  // in the same write. Refusals do not come through here, so a refused request may be sent again
  // with the same id. Without an id the change is still saved.
  auto nhoTraLoi = [&](const std::string& ma, const Json& tra) {
    if (!ma.empty()) {
      if (!b.contains("answers") || !b["answers"].is_object()) b["answers"] = Json::object();
      b["answers"][ma] = tra;
    }
    luu();
  };
  // Takes the line's row off the board's arrivals and does nothing if there is none. It returns
  // right after the erase, as the indexes behind it have shifted.
  auto boDen = [&](const Json& lineId) {
    for (qsizetype i = 0; i < qsizetype(s["arrivals"].size()); ++i)
      if (s["arrivals"][i]["line_id"] == lineId) {
        s["arrivals"].erase(s["arrivals"].begin() + i);
        return;
      }
  };

  // The list.
  if (seg == QStringList{"bookings"} && method == "GET") {
    // Only "today" and "upcoming" filter; another value or none lists the bookings of every
    // status.
    const QString loc = q.queryItemValue("loc", QUrl::FullyDecoded);
    const QString tim = q.queryItemValue("q", QUrl::FullyDecoded).trimmed();
    Json rows = Json::array();
    for (const Json& d : b["bookings"]) {
      const QDateTime den = docGio(d["arrival"]);
      // Compares dates, not hours, so a booking that is already late today stays in the list.
      if (loc == QLatin1String("today") && (den.date() != now.date() || !conHieuLuc(d))) continue;
      // Today counts as upcoming; a booking still active from an earlier day is left out.
      if (loc == QLatin1String("upcoming") && (!conHieuLuc(d) || den.date() < now.date())) continue;
      // The search runs over code, guest and phone joined by spaces, ignoring case, so part of a
      // phone number is enough.
      const QString hay = QString::fromStdString(d["code"].get<std::string>() + " " + d["guest"].get<std::string>() + " " +
                                                 d["phone"].get<std::string>());
      if (!tim.isEmpty() && !hay.contains(tim, Qt::CaseInsensitive)) continue;
      // Cancelled lines count in neither number. A line that is checked in counts as a room but
      // cannot be unassigned.
      qint64 rooms = 0, unassigned = 0;
      for (const Json& l : d["lines"]) {
        if (l["status"] == "huy") continue;
        ++rooms;
        if (l["status"] == "cho" && l["room_id"].is_null()) ++unassigned;
      }
      double coc = 0;
      for (const Json& c : d["deposits"]) coc += c["amount"].get<double>();
      const double giam = d["group_discount"].get<double>();
      // The late mark uses the exact arrival time and needs an active booking, so a checked-in or
      // cancelled one is never late. A discount of zero is sent as null.
      rows.push_back({{"id", d["id"]}, {"code", d["code"]}, {"status", d["status"]},
                      {"status_label", nhanTrangThai(d["status"].get<std::string>())},
                      {"source_label", nhanNguon(d["source"].get<std::string>())},
                      {"kind_label", nhanKieu(d["kind"].get<std::string>())}, {"guest", d["guest"]}, {"phone", d["phone"]},
                      {"arrival", d["arrival"]}, {"departure", d["departure"]}, {"rooms", rooms}, {"unassigned", unassigned},
                      {"group_discount", giam > 0 ? Json(giam) : Json()}, {"hold_expired", hetGiu(d)},
                      {"late", conHieuLuc(d) && den < now}, {"deposit", coc}});
    }
    return Reply{200, bao({{"bookings", rows}})};
  }

  // The form.
  if (seg == QStringList{"bookings", "form"} && method == "GET") {
    Json types = Json::array(), rooms = Json::array(), plans = Json::array();
    for (const Hang& h : kHang) {
      // Two guests in a Standard room are its capacity, three its maximum.
      types.push_back({{"id", h.id}, {"name", h.ten}, {"capacity", h.sucChua}, {"max", h.sucChua + 1}});
      // These numbers have to agree with docThan, which defaults to the plan ending in 1, and with
      // tienDong, which recognises breakfast by the 2.
      plans.push_back({{"id", h.id * 10 + 1}, {"room_type_id", h.id}, {"name", "Standard rate"}, {"default", true}});
      plans.push_back({{"id", h.id * 10 + 2}, {"room_type_id", h.id}, {"name", "Breakfast included"}, {"default", false}});
    }
    // Locked rooms are left out, while occupied ones stay in. The type is sent as an id, found by
    // the room's type name.
    for (const Json& r : s["rooms"])
      if (!r["locked"].get<bool>())
        rooms.push_back({{"id", r["id"]}, {"number", r["number"]}, {"room_type_id", hangTheoTen(r["type"].get<std::string>()).id}});
    // The suggested dates run from 14:00 today to 12:00 tomorrow, which the quote counts as one
    // night.
    return Reply{200, bao({{"room_types", types}, {"rooms", rooms}, {"plans", plans},
                           {"kinds", Json::array({{{"key", "ngay"}, {"label", "Daily"}}, {{"key", "qua_dem"}, {"label", "Overnight"}}})},
                           {"sources", Json::array({{{"key", "truc_tiep"}, {"label", "Direct"}}, {{"key", "dien_thoai"}, {"label", "Phone"}},
                                                    {{"key", "ota"}, {"label", "Online travel agent"}}, {{"key", "cong_ty"}, {"label", "Company"}}})},
                           {"arrival", gio(QDateTime(now.date(), QTime(14, 0)))},
                           {"departure", gio(QDateTime(now.date().addDays(1), QTime(12, 0)))},
                           {"methods", Json::array({{{"key", "cash"}, {"label", "Cash"}}, {{"key", "card"}, {"label", "Card"}},
                                                    {{"key", "bank_transfer"}, {"label", "Bank transfer"}}})},
                           {"can_manage", true}})};
  }

  // The quote and the new booking share the reading of the body.
  auto docThan = [&](Json& d, std::string& loi) -> bool {
    // Each failed check sets loi and returns false in one statement through the comma operator. d
    // is filled at the very end, so a refused body leaves it as it was.
    if (!body.is_object()) return loi = "Invalid.", false;
    const QDateTime den = docGio(body.value("arrival", Json())), di = docGio(body.value("departure", Json()));
    if (!den.isValid() || !di.isValid()) return loi = "The dates cannot be read.", false;
    // Equal times are refused too, so the night count works on a positive span.
    if (di <= den) return loi = "The departure must be after the arrival.", false;
    const Json rooms = body.value("rooms", Json::array());
    if (!rooms.is_array() || rooms.empty()) return loi = "Add at least one room.", false;
    Json lines = Json::array();
    for (const Json& r : rooms) {
      // A missing or non-integer type becomes 0, which no type has, so the lookup on the next line
      // refuses it together with unknown ids.
      const qint64 t = r.value("room_type_id", Json()).is_number_integer() ? r["room_type_id"].get<qint64>() : 0;
      if (!hangTheoId(t)) return loi = "Choose a room type for every room.", false;
      const Json plan = r.value("rate_plan_id", Json());
      // The id 0 is a placeholder. A new booking replaces it from the line counter; a quote is
      // never stored and needs none. Without a plan the type's standard one is taken.
      lines.push_back({{"id", 0}, {"type_id", t}, {"plan_id", plan.is_number_integer() ? plan : Json(t * 10 + 1)},
                       {"room_id", r.value("room_id", Json())}, {"people", r.value("people", 1)}, {"status", "cho"},
                       {"stay_id", nullptr}});
    }
    // The discount arrives as text. Blank means none and skips the conversion; text that is not a
    // number clears ok and is refused below.
    const QString g = QString::fromStdString(body.value("group_discount", std::string())).trimmed();
    bool ok = true;
    const double giam = g.isEmpty() ? 0 : g.toDouble(&ok);
    if (!ok || giam < 0 || giam > 100) return loi = "The group discount must be a percentage from 0 to 100.", false;
    const std::string kind = body.value("kind", std::string("ngay"));
    // The id and the code are missing here on purpose of both callers: a quote has none, and a new
    // booking adds them after its checks. With "hold" set the booking is held for one day,
    // otherwise it is confirmed from the start.
    d = {{"status", body.value("hold", false) ? "tam_giu" : "xac_nhan"}, {"source", body.value("source", std::string("truc_tiep"))},
         {"channel_code", body.value("channel_code", std::string())}, {"kind", kind}, {"guest", body.value("guest", std::string())},
         {"phone", body.value("phone", std::string())}, {"email", body.value("email", std::string())},
         {"nationality", body.value("nationality", std::string())}, {"adults", body.value("adults", 1)},
         {"children", body.value("children", 0)}, {"arrival", gio(den)}, {"departure", gio(di)}, {"group_discount", giam},
         {"note", body.value("note", std::string())}, {"hold_until", body.value("hold", false) ? Json(gio(now.addDays(1))) : Json()},
         {"closed_reason", ""}, {"req_id", body.value("req_id", std::string())}, {"lines", lines}, {"deposits", Json::array()},
         {"checkins", Json::array()}};
    return true;
  };

  // Prices a booking without storing it.
  if (seg == QStringList{"bookings", "quote"} && method == "POST") {
    Json d;
    std::string loi;
    // A body that cannot be quoted is answered with status 200 and "ok" false, while the same
    // error on a new booking is a 422.
    if (!docThan(d, loi)) return Reply{200, bao({{"ok", false}, {"error", loi}})};
    const QDateTime den = docGio(d["arrival"]), di = docGio(d["departure"]);
    Json lines = Json::array();
    double tong = 0;
    // How many rooms of each type are asked for, to compare with the free ones below.
    std::map<qint64, qint64> can;
    for (const Json& l : d["lines"]) {
      const double t = tienDong(d, l);
      tong += t;
      ++can[l["type_id"].get<qint64>()];
      lines.push_back({{"type", hangTheoId(l["type_id"].get<qint64>())->ten}, {"kind", nhanKieu(d["kind"].get<std::string>())}, {"amount", t}});
    }
    // The product is in hundredths, so rounding it before the division keeps two decimals. The
    // sign is negative because it is added to the total: 10 percent of 1,800,000 gives -180,000
    // and leaves 1,620,000.
    const double giam = -std::round(tong * d["group_discount"].get<double>()) / 100;
    Json con = Json::array();
    for (const auto& [t, n] : can) {
      qint64 trong = 0;
      // A room counts as free when it is unlocked and has no guest at this moment; the number is
      // the same for all nights asked for.
      for (const Json& r : s["rooms"])
        if (hangTheoTen(r["type"].get<std::string>()).id == t && !r["locked"].get<bool>() && !coKhach(r["id"].get<qint64>())) ++trong;
      Json thieu = Json::array();
      // When rooms are short, each night is listed. The day of departure is not a night, so the
      // 5th to the 7th lists the 5th and 6th; the second half of the loop condition keeps the one
      // day of a same-day booking.
      if (trong < n)
        for (QDate day = den.date(); day < di.date() || day == den.date(); day = day.addDays(1))
          thieu.push_back(day.toString("dd/MM").toStdString());
      con.push_back({{"type", hangTheoId(t)->ten}, {"need", n}, {"free_min", trong}, {"short", thieu}});
    }
    return Reply{200, bao({{"ok", true}, {"nights", std::max<qint64>(1, std::llround(den.secsTo(di) / 86400.0))}, {"lines", lines},
                           {"total", tong}, {"discount", giam}, {"after_discount", tong + giam}, {"availability", con},
                           {"errors", Json::array()}})};
  }

  if (seg == QStringList{"bookings"} && method == "POST") {
    const std::string reqId = body.is_object() ? body.value("req_id", std::string()) : std::string();
    // The request id is kept in the booking itself. A repeat gets the id of the booking it made
    // before any check runs, even if the body has changed.
    for (const Json& d : b["bookings"])
      if (!reqId.empty() && d["req_id"] == reqId) return Reply{200, bao({{"booking_id", d["id"]}})};
    Json d;
    std::string loi;
    // The guest's name is asked for here and not in docThan, so a quote works before a name is
    // typed. A body that is not an object passes on to docThan, which refuses it.
    if (body.is_object() && body.value("guest", std::string()).empty()) return Reply{422, khongHopLe("guest")};
    if (!docThan(d, loi)) return Reply{422, tuChoi("INVALID_BOOKING", loi)};
    // Ids are taken after all checks, so a refused booking uses up none.
    const qint64 id = b["next_booking"].get<qint64>();
    b["next_booking"] = id + 1;
    d["id"] = id;
    d["code"] = "BK-00" + std::to_string(id);
    for (Json& l : d["lines"]) {
      l["id"] = b["next_line"];
      b["next_line"] = b["next_line"].get<qint64>() + 1;
    }
    // Zero or less records no deposit, so a booking without one has an empty list rather than an
    // entry of 0.
    const double coc = body.value("deposit", 0.0);
    if (coc > 0)
      d["deposits"].push_back({{"method", body.value("deposit_method", std::string("cash"))}, {"amount", coc}, {"at", gio(now)},
                               {"moved", false}, {"void", false}, {"fee", false}});
    b["bookings"].push_back(d);
    luu();
    return Reply{200, bao({{"booking_id", id}})};
  }

  // One booking and its actions.
  if (laDon && seg.size() >= 2) {
    const std::optional<qint64> id = soId(seg[1]);
    // An id that is not a number and one that no booking has both end as a null pointer, hence the
    // same 404.
    Json* d = id ? donTheoId(*id) : nullptr;
    if (!d) return Reply{404, tuChoi("BOOKING_NOT_FOUND", "No such booking.")};
    if (seg.size() == 2 && method == "GET") {
      Json lines = Json::array();
      double tong = 0;
      // Rooms spoken for within this booking. They are collected from all its waiting lines before
      // any suggestion is made, otherwise an early line could be offered the room already assigned
      // to a later one.
      std::set<qint64> daGan;
      for (const Json& l : (*d)["lines"])
        if (l["status"] == "cho" && l["room_id"].is_number_integer()) daGan.insert(l["room_id"].get<qint64>());
      bool coCho = false;
      for (const Json& l : (*d)["lines"]) {
        const Hang* h = hangTheoId(l["type_id"].get<qint64>());
        const double t = tienDong(*d, l);
        // A cancelled line is still listed, but does not count in the total and shows no estimate.
        if (l["status"] != "huy") tong += t;
        Json choices = Json::array();
        Json goiY;
        if (l["status"] == "cho") {
          coCho = true;
          for (const Json& r : s["rooms"]) {
            const qint64 rid = r["id"].get<qint64>();
            if (r["locked"].get<bool>() || coKhach(rid)) continue;
            // Rooms of another type or not yet clean remain choices and are marked as such; the
            // suggestion below requires both.
            const bool cung = r["type"] == h->ten, sach = r["hk"] == "sach";
            choices.push_back({{"id", rid}, {"number", r["number"]}, {"type", r["type"]}, {"same_type", cung}, {"clean", sach}});
            // Takes the first room that fits, for lines without one. Recording it in daGan makes
            // the next line of the same type get another room.
            if (l["room_id"].is_null() && goiY.is_null() && cung && sach && !daGan.count(rid)) {
              goiY = rid;
              daGan.insert(rid);
            }
          }
        }
        // Stays empty for a line that is not checked in, as its null stay id matches no stay.
        std::string maLuot;
        for (const Json& st : s["stays"])
          if (st["id"] == l["stay_id"]) maLuot = st["code"].get<std::string>();
        lines.push_back({{"id", l["id"]}, {"type_id", l["type_id"]}, {"type", h->ten},
                         {"plan", l["plan_id"].get<qint64>() % 10 == 2 ? "Breakfast included" : "Standard rate"},
                         {"room", soCuaPhong(l["room_id"])}, {"room_id", l["room_id"]}, {"people", l["people"]},
                         {"status", l["status"]}, {"stay_code", maLuot}, {"suggested_room_id", goiY},
                         {"estimate", l["status"] == "huy" ? Json() : Json(t)}, {"choices", choices}});
      }
      Json deps = Json::array();
      // The same rule as cocGiu: a deposit is held until it is moved to a bill, refunded or kept
      // as a fee.
      double giu = 0;
      for (const Json& c : (*d)["deposits"]) {
        deps.push_back({{"method_label", c["method"] == "bank_transfer" ? "Bank transfer" : c["method"] == "card" ? "Card" : "Cash"},
                        {"amount", c["amount"]}, {"at", c["at"]}, {"moved", c["moved"]}, {"void", c["void"]}, {"fee", c["fee"]}});
        if (c.contains("invoice_no")) deps.back()["invoice_no"] = c["invoice_no"];
        if (!c["moved"].get<bool>() && !c["void"].get<bool>() && !c["fee"].get<bool>()) giu += c["amount"].get<double>();
      }
      const double pt = (*d)["group_discount"].get<double>();
      const QDateTime den = docGio((*d)["arrival"]);
      // Check-in needs an active booking with a waiting line and an arrival at most six hours
      // ahead: for 18:00 it opens at 12:00. After the arrival the difference is negative, so it
      // stays open; from then on a no-show is possible too.
      const Json booking{{"id", (*d)["id"]}, {"code", (*d)["code"]}, {"status", (*d)["status"]},
                         {"status_label", nhanTrangThai((*d)["status"].get<std::string>())}, {"source", (*d)["source"]},
                         {"source_label", nhanNguon((*d)["source"].get<std::string>())}, {"channel_code", (*d)["channel_code"]},
                         {"kind", (*d)["kind"]}, {"kind_label", nhanKieu((*d)["kind"].get<std::string>())},
                         {"guest", (*d)["guest"]}, {"phone", (*d)["phone"]}, {"email", (*d)["email"]},
                         {"nationality", (*d)["nationality"]}, {"adults", (*d)["adults"]}, {"children", (*d)["children"]},
                         {"nights", std::max<qint64>(1, std::llround(den.secsTo(docGio((*d)["departure"])) / 86400.0))},
                         {"note", (*d)["note"]}, {"closed_reason", (*d)["closed_reason"]}, {"arrival", (*d)["arrival"]},
                         {"departure", (*d)["departure"]}, {"group_discount", pt > 0 ? Json(pt) : Json()},
                         {"hold_until", (*d)["hold_until"]}, {"active", conHieuLuc(*d)}, {"hold_expired", hetGiu(*d)},
                         {"can_check_in", conHieuLuc(*d) && coCho && now.secsTo(den) <= 6 * 3600},
                         {"can_no_show", conHieuLuc(*d) && den < now}};
      return Reply{200, bao({{"booking", booking}, {"can_manage", true}, {"lines", lines}, {"estimate_total", tong},
                             {"estimate_discount", -std::round(tong * pt) / 100}, {"held_deposit", giu}, {"deposits", deps},
                             {"methods", Json::array({{{"key", "cash"}, {"label", "Cash"}}, {{"key", "card"}, {"label", "Card"}},
                                                      {{"key", "bank_transfer"}, {"label", "Bank transfer"}}})}})};
    }
    // The detail has returned above, so what is left must be a POST to bookings/id/action with an
    // object as its body.
    if (seg.size() != 3 || method != "POST" || !body.is_object()) return Reply{404, tuChoi("NOT_FOUND", "No such booking endpoint.")};
    const QString act = seg[2];
    // Each request id is applied once; a repeat answers as the first did.
    const std::string maGhi = body.value("req_id", std::string());
    // Comes before the state checks, otherwise a repeated confirm would find the booking confirmed
    // and be refused. The ids share one table with the room lines, so an id has to be unique
    // across all these requests.
    if (const Json* cu = traLoiTruoc(maGhi)) return Reply{200, bao(*cu)};
    if (act == QLatin1String("confirm")) {
      // Moves a held booking to confirmed and clears its hold. One past its hold can still be
      // confirmed, as its status has not changed.
      if ((*d)["status"] != "tam_giu") return Reply{409, tuChoi("NOT_HELD", "Only a held booking can be confirmed.")};
      (*d)["status"] = "xac_nhan";
      (*d)["hold_until"] = nullptr;
    } else if (act == QLatin1String("update")) {
      if (!conHieuLuc(*d)) return Reply{409, tuChoi("BOOKING_CLOSED", "This booking is closed.")};
      const QDateTime den = docGio(body.value("arrival", Json())), di = docGio(body.value("departure", Json()));
      // Both dates and the guest must be sent with each update, even when they stay the same; the
      // other fields may be left out.
      if (!den.isValid() || !di.isValid() || di <= den) return Reply{422, khongHopLe("departure")};
      if (body.value("guest", std::string()).empty()) return Reply{422, khongHopLe("guest")};
      double giam = (*d)["group_discount"].get<double>();
      // A missing field keeps the discount, while a blank text sets it to 0.
      if (body.contains("group_discount")) {
        const QString t = QString::fromStdString(body.value("group_discount", std::string())).trimmed();
        // Starting as true for blank text skips the conversion, which would report an empty text
        // as an error.
        bool ok = t.isEmpty();
        const double v = ok ? 0 : t.toDouble(&ok);
        if (!ok || v < 0 || v > 100) return Reply{422, khongHopLe("group_discount")};
        giam = v;
      }
      // Reached after all checks, so an update is applied whole or not at all. Fields that were
      // not sent keep their values.
      for (const char* k : {"guest", "phone", "email", "nationality", "note", "arrival", "departure", "adults", "children"})
        if (body.contains(k)) (*d)[k] = body[k];
      (*d)["group_discount"] = giam;
      // The arrivals hold their own copies of these three fields, so they are brought in line here
      // or the board would show the old ones.
      for (Json& a : s["arrivals"])
        if (a["booking_id"] == (*d)["id"]) {
          a["guest"] = (*d)["guest"];
          a["at"] = (*d)["arrival"];
          a["until"] = (*d)["departure"];
        }
    } else if (act == QLatin1String("close")) {
      const std::string reason = body.value("reason", std::string());
      const std::string st = body.value("status", std::string("huy"));
      if (reason.empty()) return Reply{422, khongHopLe("reason")};
      // A booking is closed as cancelled, the default, or as a no-show; other states are reached
      // through their own actions.
      if (st != "huy" && st != "vang_mat") return Reply{422, khongHopLe("status")};
      if (!conHieuLuc(*d)) return Reply{409, tuChoi("BOOKING_CLOSED", "This booking is already closed.")};
      double giu = 0;
      for (const Json& c : (*d)["deposits"])
        if (!c["moved"].get<bool>() && !c["void"].get<bool>() && !c["fee"].get<bool>()) giu += c["amount"].get<double>();
      const std::string coc = body.value("deposit", std::string());
      // With money held the caller must choose: "giu" keeps it as a fee, "hoan" refunds it.
      // Without held money the field is ignored.
      if (giu > 0 && coc != "giu" && coc != "hoan") return Reply{422, khongHopLe("deposit")};
      // A deposit kept as a fee is invoiced: one invoice of the fee, paid by the deposit.
      std::string soHd;
      Json phi = Json::array();
      for (Json& c : (*d)["deposits"])
        if (!c["moved"].get<bool>() && !c["void"].get<bool>() && !c["fee"].get<bool>()) {
          // A refund voids the entry and adds nothing to phi, so no invoice is made for it.
          if (coc == "hoan") {
            c["void"] = true;
            continue;
          }
          c["fee"] = true;
          const std::string m = c.value("method", std::string("cash"));
          phi.push_back({{"method_label", m == "bank_transfer" ? "Bank transfer" : m == "card" ? "Card" : "Cash"}, {"amount", c["amount"]}});
        }
      // phi is filled only by deposits kept as a fee. It serves as the payments of the invoice,
      // one for each deposit.
      if (!phi.empty()) {
        if (!s.contains("invoices")) s["invoices"] = Json::array();
        // The counter starts at 7001 when the state has none, which gives the invoice number
        // HD-H7001.
        const qint64 tx = s.value("next_transaction", qint64(7001));
        s["next_transaction"] = tx + 1;
        soHd = "HD-H" + std::to_string(tx);
        const std::string code = (*d)["code"].get<std::string>();
        // Total and paid are both the held sum, so nothing is due: a kept deposit of 1,000,000
        // makes an invoice of one line of 1,000,000, paid in full.
        s["invoices"].push_back({{"id", tx}, {"invoice_no", soHd}, {"status", "final"}, {"date", gio(now)}, {"staff", ""},
                                 {"customer", (*d)["guest"]}, {"customer_tax_number", ""}, {"rooms", ""},
                                 {"lines", Json::array({{{"name", "Booking fee " + code + " (deposit kept)"}, {"qty", 1}, {"price", giu},
                                                         {"amount", giu}}})},
                                 {"discount", 0}, {"total", giu}, {"paid", giu}, {"payments", phi}, {"change", 0}, {"due", 0},
                                 {"booking_id", (*d)["id"]}});
        // Gives each kept deposit the number of its invoice, which the booking detail then shows
        // beside it.
        for (Json& c : (*d)["deposits"])
          if (c["fee"].get<bool>() && !c.contains("invoice_no")) c["invoice_no"] = soHd;
        (*d)["fee_invoice"] = {{"transaction_id", tx}, {"invoice_no", soHd}};
      }
      (*d)["status"] = st;
      (*d)["closed_reason"] = reason;
      // Lines already checked in keep their status, as a group may be partly in the house when the
      // rest is closed. Waiting ones are cancelled and leave the arrivals.
      for (Json& l : (*d)["lines"]) {
        if (l["status"] == "cho") l["status"] = "huy";
        boDen(l["id"]);
      }
    } else if (act == QLatin1String("deposit")) {
      const double amount = body.value("amount", 0.0);
      // Zero, a negative amount and a missing one, which reads as 0, are refused.
      if (!(amount > 0)) return Reply{422, khongHopLe("amount")};
      (*d)["deposits"].push_back({{"method", body.value("method", std::string("cash"))}, {"amount", amount}, {"at", gio(now)},
                                  {"moved", false}, {"void", false}, {"fee", false}});
    } else if (act == QLatin1String("rooms")) {
      // A missing or non-integer type becomes 0 and is refused like an unknown one. A booking that
      // is no longer active gets the same answer.
      const qint64 t = body.value("room_type_id", Json()).is_number_integer() ? body["room_type_id"].get<qint64>() : 0;
      if (!hangTheoId(t) || !conHieuLuc(*d)) return Reply{422, khongHopLe("room_type_id")};
      (*d)["lines"].push_back({{"id", b["next_line"]}, {"type_id", t}, {"plan_id", t * 10 + 1}, {"room_id", nullptr},
                               {"people", body.value("people", 1)}, {"status", "cho"}, {"stay_id", nullptr}});
      // Moved on after the new line has taken the current value, so the next line gets a fresh id.
      b["next_line"] = b["next_line"].get<qint64>() + 1;
    } else if (act == QLatin1String("checkin-group")) {
      const std::string reqId = body.value("req_id", std::string());
      // The booking also keeps the ids of its own group check-ins, a second guard beside the
      // stored answers.
      for (const Json& r : (*d)["checkins"])
        if (!reqId.empty() && r == reqId) return Reply{200, bao({{"ok", true}})};
      const Json rooms = body.value("rooms", Json::array());
      if (!rooms.is_array() || rooms.empty()) return Reply{422, khongHopLe("rooms")};
      // The rooms chosen so far in this request. The first loop only checks and the second only
      // writes, which is what makes it all rooms or none; a new check belongs in the first.
      std::set<qint64> dung;
      for (const Json& r : rooms) {
        Json* l = nullptr;
        for (Json& x : (*d)["lines"])
          if (x["id"] == r.value("line_id", Json())) l = &x;
        // A line id that is missing or belongs to another booking finds nothing here and is
        // refused like a line that is no longer waiting.
        if (!l || (*l)["status"] != "cho") return Reply{409, tuChoi("LINE_NOT_WAITING", "A room of this booking is not waiting.")};
        const Json rid = r.value("room_id", Json());
        Json* p = rid.is_number_integer() ? phong(rid.get<qint64>()) : nullptr;
        if (!p) return Reply{422, khongHopLe("rooms.room_id")};
        const std::string so = (*p)["number"].get<std::string>();
        // The stays are created in the second loop, so coKhach cannot see a room picked twice in
        // one request; the set does.
        if (!dung.insert(rid.get<qint64>()).second) return Reply{409, tuChoi("ROOM_TWICE", "Room " + so + " is chosen twice.")};
        if (coKhach(rid.get<qint64>())) return Reply{409, tuChoi("ROOM_OCCUPIED", "Room " + so + " already has a guest.")};
        if ((*p)["locked"].get<bool>()) return Reply{409, tuChoi("ROOM_LOCKED", "Room " + so + " is locked.")};
        if ((*p)["hk"] != "sach") return Reply{409, tuChoi("ROOM_NOT_CLEAN", "Room " + so + " is not clean.")};
      }
      // Read before the loop marks the deposits as moved, after which cocGiu would give 0.
      const double coc = cocGiu(*d);
      for (const Json& r : rooms) {
        Json* l = nullptr;
        for (Json& x : (*d)["lines"])
          if (x["id"] == r["line_id"]) l = &x;
        // Drawn from the hotel's own counter, so the stay ids do not clash with those of other
        // check-ins.
        const qint64 stay = s["next_stay"].get<qint64>();
        s["next_stay"] = stay + 1;
        const std::string guest = r.value("guest", std::string());
        // One line may take the whole held deposit. If the request names none, or one that is not
        // checked in here, the deposit stays held on the booking.
        const bool nhanCoc = body.value("deposit_line_id", Json()) == r["line_id"];
        // A room without a guest name of its own takes the booking's. The group size is the number
        // of rooms in this request.
        s["stays"].push_back({{"id", stay}, {"code", "ST-0" + std::to_string(stay)}, {"room_id", r["room_id"]},
                              {"guest", guest.empty() ? (*d)["guest"] : Json(guest)}, {"kind", (*d)["kind"]},
                              {"plan_id", (*l)["plan_id"]}, {"people", (*l)["people"]}, {"since", gio(now)},
                              {"due_out", (*d)["departure"]}, {"paid", nhanCoc ? coc : 0.0}, {"status", "dang_o"}, {"req_id", reqId},
                              {"group", {{"booking_id", (*d)["id"]}, {"size", rooms.size()}, {"code", (*d)["code"]}}}});
        // The group rate: the booking's discount on the stay's room bill.
        if ((*d).value("group_discount", 0.0) > 0) s["stays"].back()["group_discount"] = (*d)["group_discount"];
        // Needs the type of the room actually taken, which may differ from the one booked.
        if (const Json* p = phong(r["room_id"].get<qint64>())) datTheoDon(s["stays"].back(), *d, *l, (*p)["type"].get<std::string>());
        (*l)["status"] = "da_nhan";
        (*l)["room_id"] = r["room_id"];
        (*l)["stay_id"] = stay;
        boDen((*l)["id"]);
        // Marks the deposits just counted into this stay's paid sum, so that they cannot be
        // credited a second time. Refunded ones and fees are left alone.
        if (nhanCoc)
          for (Json& c : (*d)["deposits"])
            if (!c["void"].get<bool>() && !c.value("fee", false)) c["moved"] = true;
      }
      // The booking counts as checked in when no line waits any more. With two of three rooms
      // taken it stays active, and the third can follow later.
      bool conCho = false;
      for (const Json& l : (*d)["lines"]) conCho = conCho || l["status"] == "cho";
      if (!conCho) (*d)["status"] = "da_nhan";
      (*d)["checkins"].push_back(reqId);
    } else {
      return Reply{404, tuChoi("NOT_FOUND", "No such booking endpoint.")};
    }
    Json tra{{"ok", true}};
    // A close that kept the deposit as a fee names its invoice.
    if (act == QLatin1String("close") && d->contains("fee_invoice"))
      for (const auto& [k, v] : (*d)["fee_invoice"].items()) tra[k] = v;
    // The one place where the actions above are saved; each refusal has returned before it.
    nhoTraLoi(maGhi, tra);
    return Reply{200, bao(tra)};
  }

  // A room line of a booking.
  if (laDong && method == "POST" && body.is_object()) {
    const std::optional<qint64> id = soId(seg[1]);
    Json* d = nullptr;
    // Fills in d as well, so below this check both the line and its booking are set.
    Json* l = id ? dongTheoId(*id, &d) : nullptr;
    if (!l) return Reply{404, tuChoi("LINE_NOT_FOUND", "No such booking room.")};
    const std::string maGhi = body.value("req_id", std::string());
    // Before the status check, because a repeated removal would find the line cancelled and answer
    // with a conflict.
    if (const Json* cu = traLoiTruoc(maGhi)) return Reply{200, bao(*cu)};
    if ((*l)["status"] != "cho" || !conHieuLuc(*d)) return Reply{409, tuChoi("LINE_NOT_WAITING", "This room is not waiting.")};
    if (seg[2] == QLatin1String("assign")) {
      // A null or missing room id takes the assignment away. A given one must be an existing room;
      // whether it is occupied or clean is tested by the group check-in, as the guest may come
      // days later.
      const Json rid = body.value("room_id", Json());
      if (!rid.is_null() && (!rid.is_number_integer() || !phong(rid.get<qint64>()))) return Reply{422, khongHopLe("room_id")};
      (*l)["room_id"] = rid;
      // Keeps the board's row in step, with the room's number beside its id; both become null when
      // the room is taken away.
      for (Json& a : s["arrivals"])
        if (a["line_id"] == (*l)["id"]) {
          a["room_id"] = rid;
          a["room"] = rid.is_null() ? Json() : Json(soCuaPhong(rid));
        }
    } else if (seg[2] == QLatin1String("remove")) {
      if (body.value("reason", std::string()).empty()) return Reply{422, khongHopLe("reason")};
      (*l)["status"] = "huy";
      // A cancelled line is no longer expected, so it leaves the board as well.
      boDen((*l)["id"]);
    } else {
      return Reply{404, tuChoi("NOT_FOUND", "No such booking endpoint.")};
    }
    nhoTraLoi(maGhi, Json{{"ok", true}});
    return Reply{200, bao({{"ok", true}})};
  }
  // The path belongs to these endpoints, so an unknown action or method ends here as a 404 instead
  // of being passed on with nullopt.
  return Reply{404, tuChoi("NOT_FOUND", "No such booking endpoint.")};
}

// The stored bookings for the methods below, or null when there are none or the text cannot be
// read. It does not create the demo bookings; apiHotelBookings does that.
Json DevServer::docDatPhong() {
  // This may run before the first booking request, when the table does not exist yet and the query
  // would fail.
  store_.exec("CREATE TABLE IF NOT EXISTS hotel_bookings (id INTEGER PRIMARY KEY, json TEXT NOT NULL)");
  const Json r = store_.query("SELECT json FROM hotel_bookings WHERE id = 1");
  if (r.empty()) return nullptr;
  Json b = Json::parse(r[0]["json"].get<std::string>(), nullptr, false);
  return b.is_object() ? b : Json();
}

// The money still held for a booking: deposits not moved to a bill, refunded or kept as a fee. A
// booking with one untouched deposit of 200,000 gives 200,000, and 0 once it has moved. Missing
// fields count as false or 0, so an incomplete entry does no harm.
double DevServer::cocGiu(const Json& booking) {
  double giu = 0;
  for (const Json& c : booking.value("deposits", Json::array()))
    if (!c.value("moved", false) && !c.value("void", false) && !c.value("fee", false)) giu += c.value("amount", 0.0);
  return giu;
}

// Finds the booking that owns a line and returns a copy, so changes to it are not stored. Null
// means that there are no bookings or that none has the line.
Json DevServer::datCuaDong(const Json& lineId) {
  const Json b = docDatPhong();
  if (!b.is_object()) return nullptr;
  for (const Json& d : b["bookings"])
    for (const Json& l : d["lines"])
      if (l["id"] == lineId) return d;
  return nullptr;
}

// Checks in one booked line with a stay the caller has prepared, whose id and room_id must be set
// already. The bookings are saved here; the stay is changed through the reference and is the
// caller's to save. If the line is unknown or not waiting, nothing changes and the caller is not
// told.
void DevServer::nhanTuDat(const Json& lineId, Json& stay, const std::string& loaiPhong) {
  Json b = docDatPhong();
  if (!b.is_object()) return;
  for (Json& d : b["bookings"]) {
    Json* l = nullptr;
    for (Json& x : d["lines"])
      if (x["id"] == lineId) l = &x;
    if (!l || (*l)["status"] != "cho") continue;
    // The booking's line takes the stay: its rate plan and the booking's rental kind (the price
    // fixed at booking), its room; the booking's group and group discount go with it.
    (*l)["status"] = "da_nhan";
    (*l)["room_id"] = stay["room_id"];
    (*l)["stay_id"] = stay["id"];
    stay["plan_id"] = (*l)["plan_id"];
    stay["kind"] = d["kind"];
    datTheoDon(stay, d, *l, loaiPhong);
    // Counts the lines not cancelled, checked in or waiting. A booking of one room gives no group
    // mark; one of three rooms gives size 3 to each stay.
    qint64 phong = 0;
    for (const Json& x : d["lines"]) phong += x["status"] != "huy" ? 1 : 0;
    if (phong > 1) stay["group"] = {{"booking_id", d["id"]}, {"size", phong}, {"code", d["code"]}};
    if (d.value("group_discount", 0.0) > 0) stay["group_discount"] = d["group_discount"];
    // Its deposit moves to the room bill.
    const double giu = cocGiu(d);
    // Added to what the stay has paid already. The first line checked in takes the whole held sum;
    // the following ones find 0 and skip this.
    if (giu > 0) {
      stay["paid"] = stay.value("paid", 0.0) + giu;
      for (Json& c : d["deposits"])
        if (!c.value("moved", false) && !c.value("void", false) && !c.value("fee", false)) c["moved"] = true;
    }
    bool conCho = false;
    for (const Json& x : d["lines"]) conCho = conCho || x["status"] == "cho";
    if (!conCho) d["status"] = "da_nhan";
    // Saved once, after line, deposits and status have all changed, so the stored booking never
    // shows a stay whose deposit has not moved.
    store_.exec("INSERT OR REPLACE INTO hotel_bookings (id, json) VALUES (1, ?)", {b.dump()});
    return;
  }
}
