// The hotel endpoints of the devserver: the demo hotel of store 3 ("Q003 Harbour Hotel") with its
// floors, room types, rate plans, rooms in every state, stays, arrivals; the room board, the
// check-in options, the quote, the check-in (once per request id; a booked line's check-in
// updates its booking), the housekeeping change and
// the rooms in use. The hotel is kept as one JSON document in the table hotel_state; a reset of
// the test controls brings the demo hotel back.
#include "dev_server.h"

#include <cmath>
#include <optional>

#include <QDateTime>
#include <QUrlQuery>

#include "dev_gia_phong.h"
#include "dev_tra_loi.h"

using namespace dev_tra_loi;

namespace {

// Serves the demo hotel from one JSON document: hotelState loads it, or builds and stores the demo
// when there is none, and saveHotelState writes the whole of it back. apiHotel answers in-house
// for any store, refuses other stores the rest, offers the request to apiHotelBookings, and only
// then loads the state for the board, check-in, quote and housekeeping branches. Those work on a
// copy, so a change lasts only if the branch saves it. Quotes are priced by dev_gia_phong and the
// board's balances come from folioLuot; rooms, stays and arrivals are tied together by room_id.
constexpr qint64 kKhachSan = 3;  // the store that is a hotel


// Returns a reference into a static table. The contains test comes first because operator[] on a
// const nlohmann object must not be given an absent key; an unknown name falls back to Standard.
const Json& loaiPhong(const std::string& ten) {
  // The rates are dev_gia_phong's.
  static const Json kLoai = {{"Standard", {{"id", 1}}}, {"Deluxe", {{"id", 2}}}, {"Suite", {{"id", 3}}}};
  return kLoai.contains(ten) ? kLoai[ten] : kLoai["Standard"];
}

// The name of a room type by its id (1 Standard, 2 Deluxe, 3 Suite).
std::string tenHang(qint64 id) { return id == 3 ? "Suite" : id == 2 ? "Deluxe" : "Standard"; }

const Json& cacKieu() {
  static const Json k = Json::array({{{"key", "ngay"}, {"label", "Daily"}},
                                     {{"key", "qua_dem"}, {"label", "Overnight"}},
                                     {{"key", "gio"}, {"label", "Hourly"}}});
  return k;
}

std::string tenKieu(const std::string& key) {
  for (const Json& k : cacKieu())
    if (k["key"] == key) return k["label"].get<std::string>();
  return key;
}

// Plan ids are the type's id times ten plus 1 or 2, so Deluxe has 21 and 22. The last digit
// matters: heSo multiplies the price by 1.2 for an id ending in 2.
Json cacGoi(const std::string& loai) {
  const qint64 base = loaiPhong(loai)["id"].get<qint64>() * 10;
  return Json::array({{{"id", base + 1}, {"name", "Standard rate"}, {"default", true}, {"kinds", {"ngay", "qua_dem", "gio"}}},
                      {{"id", base + 2}, {"name", "Breakfast included"}, {"default", false}, {"kinds", {"ngay"}}}});
}

std::string nhanBuong(const std::string& hk) {
  if (hk == "sach") return "Clean";
  if (hk == "ban") return "Dirty";
  if (hk == "dang_don") return "Cleaning";
  if (hk == "cho_kiem_tra") return "To inspect";
  return hk;
}

// Builds the whole demo around now, so stays, due times and arrivals are current when it is made.
// Rooms get ids in the order they are added, so a room's index is its id minus one: 101 has id 1,
// 201 has id 9, 301 has id 17. The stays and housekeeping states below rely on that order.
Json demoKhachSan(const QDateTime& now) {
  Json rooms = Json::array();
  qint64 id = 1;
  auto them = [&](const std::string& so, const std::string& tang, const std::string& loai, const std::string& hk = "sach",
                  bool khoa = false, const std::string& lyDo = "") {
    rooms.push_back({{"id", id++}, {"number", so}, {"floor", tang}, {"type", loai}, {"hk", hk}, {"locked", khoa},
                     {"lock_reason", lyDo.empty() ? Json() : Json(lyDo)}});
  };
  for (int i = 1; i <= 8; ++i) them("10" + std::to_string(i), "1", i <= 5 ? "Standard" : "Deluxe");
  for (int i = 1; i <= 8; ++i) them("20" + std::to_string(i), "2", i <= 4 ? "Standard" : "Deluxe");
  for (int i = 1; i <= 4; ++i) them("30" + std::to_string(i), "3", i <= 2 ? "Deluxe" : "Suite");
  // Housekeeping and locks.
  rooms[3]["hk"] = "ban";           // 104
  rooms[10]["hk"] = "dang_don";     // 203
  rooms[11]["hk"] = "cho_kiem_tra";  // 204
  rooms[15]["locked"] = true;       // 208
  rooms[15]["lock_reason"] = "Renovation";
  Json stays = Json::array();
  // Check-in times sit ten minutes before the whole hour, so an hourly stay's count of hours
  // does not change in the first seconds after the demo is made.
  auto o = [&](qint64 roomId, const std::string& code, const std::string& guest, const std::string& kind, qint64 gioTruoc,
               qint64 hanSau, double paid, qint64 plan) {
    // Ids count from 501, matching the codes passed in. The hourly stay given as 2 hours old is
    // stored as 2 hours 10 minutes, which makes three begun hours.
    stays.push_back({{"id", 500 + qint64(stays.size()) + 1}, {"code", code}, {"room_id", roomId}, {"guest", guest},
                     {"kind", kind}, {"plan_id", plan}, {"people", 2},
                     {"since", gio(now.addSecs(-3600 * gioTruoc - 600))}, {"due_out", gio(now.addSecs(3600 * hanSau))},
                     {"paid", paid}, {"status", "dang_o"}, {"req_id", ""}});
  };
  o(1, "ST-0501", "Nguyen Van An", "ngay", 26, 20, 0, 11);
  o(2, "ST-0502", "Tran Thi Binh", "ngay", 50, -3, 500000, 11);   // past due-out
  o(6, "ST-0503", "Le Minh Chau", "gio", 2, 1, 0, 21);
  o(9, "ST-0504", "Pham Quoc Dung", "ngay", 5, 40, 300000, 11);
  o(13, "ST-0505", "Hoang Gia Huy", "qua_dem", 3, 9, 0, 21);
  o(17, "ST-0506", "Vo Thanh Lam", "ngay", 30, 66, 1000000, 22);
  // A minibar charge and a discount on the first stay (the board's balance counts them too).
  stays[0]["charges"] = Json::array({{{"id", 801}, {"type", "minibar"}, {"type_label", "Minibar"}, {"desc", "Mineral water"},
                                      {"qty", 2}, {"price", 15000}, {"amount", 30000}, {"at", stays[0]["since"]}},
                                     {{"id", 802}, {"type", "giam_gia"}, {"type_label", "Discount"}, {"desc", "Loyal guest"},
                                      {"qty", 1}, {"price", -20000}, {"amount", -20000}, {"at", stays[0]["since"]}}});
  stays[3]["group"] = {{"booking_id", 10}, {"size", 2}, {"code", "BK-0010"}};
  stays[4]["group"] = {{"booking_id", 10}, {"size", 2}, {"code", "BK-0010"}};
  // A dirty room that is still occupied, and an arrival on a vacant clean room.
  rooms[8]["hk"] = "ban";  // 201 with its stay
  // One arrival has a room and one has none, so the board shows both an arriving guest on 105 and
  // one unassigned arrival.
  Json arrivals = Json::array(
      {{{"line_id", 71}, {"code", "BK-0011"}, {"guest", "Do Thu Ha"}, {"at", gio(now.addSecs(3 * 3600))},
        {"until", gio(now.addDays(2))}, {"room", "105"}, {"room_id", 5}, {"kind", "ngay"}, {"kind_label", "Daily"},
        {"type", "Standard"}, {"booking_id", 11}, {"people", 2}},
       {{"line_id", 72}, {"code", "BK-0012"}, {"guest", "Bui Quang Khai"}, {"at", gio(now.addSecs(5 * 3600))},
        {"until", gio(now.addDays(1))}, {"room", nullptr}, {"room_id", nullptr}, {"kind", "ngay"},
        {"kind_label", "Daily"}, {"type", "Deluxe"}, {"booking_id", 12}, {"people", 1}}});
  return {{"rooms", rooms}, {"stays", stays}, {"arrivals", arrivals}, {"next_stay", 600}, {"registration_due", 2}};
}

}  // namespace

// Returns a copy of the stored document. Text that does not parse to an object is treated like an
// absent row: parsing runs without exceptions, and the demo is built and written in its place.
Json DevServer::hotelState() {
  store_.exec("CREATE TABLE IF NOT EXISTS hotel_state (id INTEGER PRIMARY KEY, json TEXT NOT NULL)");
  const Json r = store_.query("SELECT json FROM hotel_state WHERE id = 1");
  if (!r.empty()) {
    Json v = Json::parse(r[0]["json"].get<std::string>(), nullptr, false);
    if (v.is_object()) return v;
  }
  Json demo = demoKhachSan(gioKs());
  // Saved at once, so the demo's times are fixed when it is made; without this each request would
  // get a new demo around its own now.
  saveHotelState(demo);
  return demo;
}

void DevServer::saveHotelState(const Json& s) {
  store_.exec("CREATE TABLE IF NOT EXISTS hotel_state (id INTEGER PRIMARY KEY, json TEXT NOT NULL)");
  store_.exec("INSERT OR REPLACE INTO hotel_state (id, json) VALUES (1, ?)", {s.dump()});
}

// Only clears the data; the next hotelState call builds the demo afresh. The table is created
// first so that the delete also works before any hotel request has been made.
void DevServer::resetHotel() {
  store_.exec("CREATE TABLE IF NOT EXISTS hotel_state (id INTEGER PRIMARY KEY, json TEXT NOT NULL)");
  store_.exec("DELETE FROM hotel_state");
  store_.exec("DROP TABLE IF EXISTS hotel_bookings");
}

std::optional<DevServer::Reply> DevServer::apiHotel(const QHttpServerRequest& req, const QString& path,
                                                    const std::string& method, const Json& body, const Json& who) {
  if (!path.startsWith(QLatin1String("/hotel/"))) return std::nullopt;
  const bool laKs = who["franchise_id"].is_number_integer() && who["franchise_id"].get<qint64>() == kKhachSan;
  // Seven characters are the length of "/hotel/", so "/hotel/rooms/4/checkin" becomes rooms, 4,
  // checkin.
  const QStringList seg = path.mid(7).split('/');
  const QUrlQuery q(req.url());
  auto arg = [&](const char* k) { return q.queryItemValue(QString::fromLatin1(k), QUrl::FullyDecoded); };

  if (seg == QStringList{"in-house"} && method == "GET") {
    // A store that is no hotel gets an empty list with hotel false rather than an error, which is
    // why this branch stands before the 403.
    if (!laKs) return Reply{200, bao({{"hotel", false}, {"rooms", Json::array()}})};
    const Json s = hotelState();
    Json list = Json::array();
    for (const Json& st : s["stays"]) {
      if (st["status"] != "dang_o") continue;
      std::string so;
      for (const Json& r : s["rooms"])
        if (r["id"] == st["room_id"]) so = r["number"].get<std::string>();
      list.push_back({{"stay_id", st["id"]}, {"code", st["code"]}, {"room", so}, {"guest", st["guest"]}});
    }
    return Reply{200, bao({{"hotel", true}, {"rooms", list}})};
  }
  if (!laKs) return Reply{403, tuChoi("NOT_A_HOTEL", "This store is not a hotel.")};
  if (std::optional<Reply> r = apiHotelBookings(req, seg, method, body)) return *r;

  // A working copy: nothing changed in s is kept until saveHotelState, so a refusal on the way
  // leaves the stored hotel as it was.
  Json s = hotelState();
  const QDateTime now = gioKs();
  // Gives a pointer into s, so that a branch can edit the room in place; it would go stale if
  // rooms were added or removed, which no branch here does.
  auto phong = [&](qint64 id) -> Json* {
    for (Json& r : s["rooms"])
      if (r["id"] == id) return &r;
    return nullptr;
  };
  auto luotTrenPhong = [&](qint64 roomId) -> Json* {
    for (Json& st : s["stays"])
      if (st["room_id"] == roomId && st["status"] == "dang_o") return &st;
    return nullptr;
  };
  auto soPhong = [&](const QString& t) -> std::optional<qint64> {
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
  };

  // Builds each room with its current stay and arriving guest and counts as it goes. A freshly
  // made demo gives 6 occupied, 10 vacant clean, 4 not clean and 1 overdue.
  if (seg == QStringList{"board"} && method == "GET") {
    Json rooms = Json::array();
    qint64 occupied = 0, vacantClean = 0, notClean = 0, overdue = 0;
    for (const Json& r : s["rooms"]) {
      Json o{{"id", r["id"]}, {"number", r["number"]}, {"floor", r["floor"]}, {"type", r["type"]},
             {"hk", r["hk"]}, {"hk_label", nhanBuong(r["hk"].get<std::string>())}, {"locked", r["locked"]},
             {"lock_reason", r["lock_reason"]}, {"stay", nullptr}, {"arriving", nullptr}};
      if (const Json* st = luotTrenPhong(r["id"].get<qint64>())) {
        const QDateTime han = docGio((*st)["due_out"]);
        // The balance of its bill: room charge, charges and discounts, payments.
        const Json bill = folioLuot(s, *st, false, now, false);
        const double total = bill.value("total", 0.0);
        const double paid = bill.value("paid", 0.0);
        const bool late = han.isValid() && han < now;
        Json stay{{"id", (*st)["id"]}, {"code", (*st)["code"]}, {"kind", (*st)["kind"]},
                  {"kind_label", tenKieu((*st)["kind"].get<std::string>())}, {"guest", (*st)["guest"]},
                  {"since", (*st)["since"]}, {"due_out", (*st)["due_out"]}, {"overdue", late},
                  {"total", total}, {"paid", paid}, {"balance", bill.value("balance", total - paid)}, {"people", (*st)["people"]}};
        if (bill.contains("switched_to")) stay["switched_to"] = bill["switched_to"];
        if (st->contains("group")) {
          stay["group"] = (*st)["group"];
          stay["booking_id"] = (*st)["group"]["booking_id"];
        }
        o["stay"] = stay;
        ++occupied;
        if (late) ++overdue;
      } else if (!r["locked"].get<bool>()) {
        // Vacant clean means no stay, not locked and clean. notClean below counts every room that
        // is not clean, occupied or locked ones included, so the counts overlap and do not add up
        // to the total.
        if (r["hk"] == "sach") ++vacantClean;
      }
      if (r["hk"] != "sach") ++notClean;
      // An arrival without a room has a null room_id, which equals no room's id. With several
      // arrivals for one room, the last in the list is shown.
      for (const Json& a : s["arrivals"])
        if (a["room_id"] == r["id"]) o["arriving"] = a;
      rooms.push_back(o);
    }
    qint64 unassigned = 0;
    for (const Json& a : s["arrivals"])
      if (a["room_id"].is_null()) ++unassigned;
    // roles is stored as JSON text. If it does not parse to an array, the user counts as no
    // manager.
    const Json roles = Json::parse(who["roles"].get<std::string>(), nullptr, false);
    bool manager = false;
    if (roles.is_array())
      for (const Json& x : roles) manager = manager || x == "quan_ly";
    return Reply{200, bao({{"can_manage", manager},
                           {"now", gio(now)},
                           {"counts", {{"total", s["rooms"].size()}, {"occupied", occupied}, {"vacant_clean", vacantClean},
                                       {"not_clean", notClean}, {"overdue", overdue},
                                       {"arrivals_today", s["arrivals"].size()}, {"arrivals_unassigned", unassigned},
                                       {"registration_due", s["registration_due"]}, {"registration_overdue", 1}}},
                           {"rooms", rooms},
                           {"arrivals", s["arrivals"]}})};
  }

  if (seg.size() == 3 && seg[0] == QLatin1String("rooms") && seg[2] == QLatin1String("checkin") && method == "GET") {
    const std::optional<qint64> id = soPhong(seg[1]);
    Json* r = id ? phong(*id) : nullptr;
    if (!r) return Reply{404, tuChoi("ROOM_NOT_FOUND", "No such room.")};
    Json data{{"room", {{"id", (*r)["id"]}, {"number", (*r)["number"]}, {"type", (*r)["type"]}}},
              {"plans", cacGoi((*r)["type"].get<std::string>())},
              {"kinds", cacKieu()},
              {"methods", Json::array({{{"key", "cash"}, {"label", "Cash"}},
                                       {{"key", "card"}, {"label", "Card"}},
                                       {{"key", "bank_transfer"}, {"label", "Bank transfer"}}})}};
    // The booking part is added only when line_id is a number and the line is still among the
    // arrivals; a check-in takes its line out of that list. If datCuaDong gives no object, phone
    // and note go out empty, nationality as VN and the deposit as 0.
    if (const std::optional<qint64> line = soPhong(arg("line_id"))) {
      // The booking as it stands: its guest, its deposit still held.
      const Json d = datCuaDong(*line);
      for (const Json& a : s["arrivals"])
        if (a["line_id"] == *line)
          data["booking"] = {{"code", a["code"]}, {"guest", a["guest"]},
                             {"phone", d.is_object() ? d.value("phone", std::string()) : std::string()},
                             {"nationality", d.is_object() ? d.value("nationality", std::string("VN")) : std::string("VN")},
                             {"people", a["people"]}, {"kind", a["kind"]}, {"arrive", a["at"]}, {"depart", a["until"]},
                             {"deposit", d.is_object() ? cocGiu(d) : 0.0}, {"note", d.is_object() ? d.value("note", std::string()) : std::string()}};
    }
    return Reply{200, bao(data)};
  }

  if (seg == QStringList{"quote"} && method == "GET") {
    const std::optional<qint64> id = soPhong(arg("room_id"));
    Json* r = id ? phong(*id) : nullptr;
    if (!r) return Reply{422, QByteArray::fromStdString(Json{{"message", "Invalid."}, {"errors", {{"room_id", {"required"}}}}}.dump())};
    const std::string kind = arg("kind").toStdString();
    const qint64 plan = soPhong(arg("rate_plan_id")).value_or(0);
    QDateTime out = QDateTime::fromString(arg("out"), "yyyy-MM-dd HH:mm");
    if (!out.isValid()) {
      // Without a usable out, an hourly stay gets one hour and a daily one lasts until noon
      // tomorrow. An overnight one ends at noon today when it starts before 06:00 and at noon
      // tomorrow otherwise: 02:00 gives ten hours, 22:00 fourteen.
      if (kind == "gio") out = now.addSecs(3600);
      else if (kind == "qua_dem") out = QDateTime(now.date().addDays(now.time().hour() >= 6 ? 1 : 0), QTime(12, 0));
      else out = QDateTime(now.date().addDays(1), QTime(12, 0));
    }
    // The stay priced as its bill will be: a booked line by its booking (the type it is priced
    // at in this room, its booked departure), a day use by the hour.
    const std::string loaiPhong = (*r)["type"].get<std::string>();
    std::string daDat;
    std::optional<QDateTime> datDen;
    if (const std::optional<qint64> line = soPhong(arg("line_id"))) {
      const Json d = datCuaDong(*line);
      if (d.is_object()) {
        datDen = docGio(d["departure"]);
        for (const Json& l : d["lines"])
          if (l["id"] == *line) daDat = tenHang(l["type_id"].get<qint64>());
      }
    }
    // Tests the query text again, since out is valid in either case by now. The booked departure
    // replaces only a default, not a time the caller gave.
    if (!QDateTime::fromString(arg("out"), "yyyy-MM-dd HH:mm").isValid() && datDen && datDen->isValid()) out = *datDen;
    // The cheaper type by daily rate: a booked Standard in a Deluxe room stays Standard at
    // 500,000, a booked Suite in a Deluxe room is priced as Deluxe at 800,000. Without a booked
    // line it is the room's own type.
    const std::string loai = dev_gia_phong::loaiTinh(daDat, loaiPhong);
    // out serves as the end and as the planned departure, so a daily stay ending today counts as
    // day use. At the standard rate of a Standard room four hours cost 480,000 and stay hourly;
    // six hours would be 720,000, so one day at 500,000 is charged instead.
    const dev_gia_phong::GiaPhong gp = dev_gia_phong::giaPhong(kind, {{loai, now}}, out, plan, out, datDen);
    const double daily = dev_gia_phong::gia(loai, "ngay");
    // An arrival before the check-in hour is early: the surcharge, not a night more (a day use
    // has no night to be early for).
    const bool early = kind == "ngay" && !gp.theoGio && dev_gia_phong::denSom(now);
    double surcharge = 0;
    if (early) {
      const double v = arg("early_value").toDouble();
      // "pt" takes a percentage of the daily rate without the plan's factor: 30 for Deluxe is
      // 240,000. Any other kind is taken as an amount; unreadable text counts as 0.
      surcharge = arg("early_kind") == QLatin1String("pt") ? daily * v / 100 : v;
    }
    Json lines = Json::array();
    for (const dev_gia_phong::Dong& d : gp.dong)
      lines.push_back({{"desc", (d.nhan.empty() ? tenKieu(d.kieu) : d.nhan) + " · " + d.loai}, {"amount", d.sl * d.gia}});
    if (surcharge > 0) lines.push_back({{"desc", "Early check-in"}, {"amount", surcharge}});
    const int people = arg("people").toInt();
    // Two guests are included; four add 200,000, once for the stay and not per night.
    if (people > 2) lines.push_back({{"desc", "Extra guests"}, {"amount", (people - 2) * 100000.0}});
    double total = 0;
    for (const Json& l : lines) total += l["amount"].get<double>();
    // Hides the QUrlQuery of the same name; arg has captured the outer one and still reads it. The
    // policy amount is given even when no early surcharge applies.
    Json q{{"total", total}, {"lines", lines}, {"switched", false}, {"out", gio(out)},
           {"early", {{"applies", early}, {"policy", {{"kind", "pt"}, {"value", dev_gia_phong::kPtSom}, {"amount", daily * dev_gia_phong::kPtSom / 100}}}}}};
    // Said where the price is not as the kind and the room would say.
    if (gp.theoGio) {
      q["switched"] = true;
      q["kind_label"] = "Hourly";
      q["reason"] = "No night in this stay: it is priced by the hour, at most one day's rate.";
    } else if (!daDat.empty() && daDat != loaiPhong) {
      q["switched"] = true;
      q["kind_label"] = loai;
      q["reason"] = loai == daDat ? "Booked as this room type: the room given is billed at the booked rate."
                                  : "The room given is of a cheaper type than the one booked: it is billed at its own rate.";
    }
    return Reply{200, bao(q)};
  }

  if (seg == QStringList{"checkin"} && method == "POST") {
    if (!body.is_object()) return Reply{422, QByteArray::fromStdString(Json{{"message", "Invalid."}, {"errors", {{"room_id", {"required"}}}}}.dump())};
    const std::string reqId = body.value("req_id", std::string());
    // Runs before the room checks: the first try has already put a guest in the room, so a repeat
    // would otherwise be refused as occupied. An empty req_id is skipped because the demo stays
    // carry one.
    for (const Json& st : s["stays"])
      if (!reqId.empty() && st["req_id"] == reqId) return Reply{200, bao({{"stay_id", st["id"]}})};
    Json* r = body.contains("room_id") && body["room_id"].is_number_integer() ? phong(body["room_id"].get<qint64>()) : nullptr;
    if (!r) return Reply{422, QByteArray::fromStdString(Json{{"message", "Invalid."}, {"errors", {{"room_id", {"required"}}}}}.dump())};
    const Json guests = body.value("guests", Json::array());
    if (!guests.is_array() || guests.empty() || guests[0].value("name", std::string()).empty())
      return Reply{422, QByteArray::fromStdString(Json{{"message", "Invalid."}, {"errors", {{"guests.0.name", {"required"}}}}}.dump())};
    // The refusals are tried in this order: occupied, locked, not clean. Only the last can be
    // passed, with force_dirty.
    if (luotTrenPhong((*r)["id"].get<qint64>())) return Reply{409, tuChoi("ROOM_OCCUPIED", "This room already has a guest.")};
    if ((*r)["locked"].get<bool>()) return Reply{409, tuChoi("ROOM_LOCKED", "This room is locked.")};
    if ((*r)["hk"] != "sach" && !body.value("force_dirty", false))
      return Reply{409, tuChoi("ROOM_NOT_CLEAN", "This room is not clean.")};
    // Taken after all refusals, so a refused check-in uses up no number. The first one on the demo
    // gets 600 and the code ST-0600.
    const qint64 id = s["next_stay"].get<qint64>();
    s["next_stay"] = id + 1;
    QDateTime out = QDateTime::fromString(QString::fromStdString(body.value("out", std::string())), "yyyy-MM-dd HH:mm");
    if (!out.isValid()) out = QDateTime(now.date().addDays(1), QTime(12, 0));
    // The main guest as the bill shows it: name, phone, nationality and document number.
    const Json& g0 = guests[0];
    Json khach{{"name", g0["name"]}};
    // Maps the request's field names to those kept on the stay: doc_no is stored as doc. Empty or
    // non-text values are left out.
    for (const auto& [from, to] : {std::pair{"phone", "phone"}, {"nationality", "nationality"}, {"doc_no", "doc"}})
      if (g0.contains(from) && g0[from].is_string() && !g0[from].get<std::string>().empty()) khach[to] = g0[from];
    // Growing stays can move its elements, so no pointer to a stay may be kept across this line; r
    // points into rooms and remains good.
    s["stays"].push_back({{"id", id}, {"code", "ST-0" + std::to_string(id)}, {"room_id", (*r)["id"]},
                          {"guest", guests[0]["name"]}, {"guests", Json::array({khach})},
                          {"note", body.contains("note") && body["note"].is_string() ? body["note"] : Json("")}, {"kind", body.value("kind", std::string("ngay"))},
                          {"plan_id", body.value("rate_plan_id", qint64(0))}, {"people", body.value("people", 1)},
                          {"since", gio(now)}, {"due_out", gio(out)}, {"paid", body.value("deposit", 0.0)},
                          {"status", "dang_o"}, {"req_id", reqId}});
    // The early check-in surcharge sent with the check-in stays on the stay's bill.
    const std::string earlyKind = body.value("early_kind", std::string("tien"));
    const double earlyValue = body.contains("early_value") && body["early_value"].is_number() ? body["early_value"].get<double>() : 0;
    if (earlyValue > 0 && (earlyKind == "tien" || earlyKind == "pt"))
      s["stays"].back()["early"] = {{"kind", earlyKind}, {"value", earlyValue}};
    // Passes the element in the list, not the local data, and runs before the save, so anything
    // written to the stay there is stored with it.
    if (body.contains("line_id")) nhanTuDat(body["line_id"], s["stays"].back(), (*r)["type"].get<std::string>());
    if (body.contains("line_id"))
      for (qsizetype i = 0; i < qsizetype(s["arrivals"].size()); ++i)
        if (s["arrivals"][i]["line_id"] == body["line_id"]) {
          s["arrivals"].erase(s["arrivals"].begin() + i);
          break;
        }
    saveHotelState(s);
    return Reply{200, bao({{"stay_id", id}})};
  }

  // Any of the four states may be set from any other, and neither a guest nor a lock prevents it:
  // a room can be occupied and dirty, like 201 in the demo.
  if (seg.size() == 3 && seg[0] == QLatin1String("rooms") && seg[2] == QLatin1String("status") && method == "POST") {
    const std::optional<qint64> id = soPhong(seg[1]);
    Json* r = id ? phong(*id) : nullptr;
    if (!r) return Reply{404, tuChoi("ROOM_NOT_FOUND", "No such room.")};
    const std::string st = body.is_object() ? body.value("status", std::string()) : std::string();
    if (st != "sach" && st != "ban" && st != "dang_don" && st != "cho_kiem_tra")
      return Reply{422, QByteArray::fromStdString(Json{{"message", "Invalid."}, {"errors", {{"status", {"invalid"}}}}}.dump())};
    (*r)["hk"] = st;
    saveHotelState(s);
    return Reply{200, bao({{"room_id", (*r)["id"]}, {"hk", st}})};
  }

  // A request from the hotel store that matched nothing ends here with 404, not nullopt, so the
  // caller gets a final answer for any path under "/hotel/".
  return Reply{404, tuChoi("NOT_FOUND", "No such hotel endpoint.")};
}
