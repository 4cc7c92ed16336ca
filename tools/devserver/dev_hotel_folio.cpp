// The folio endpoints of the devserver's demo hotel: the bill of a stay (room charge, the
// stay's charges, the restaurant sales charged to the room, payments, balance), the check-out of
// one stay or of a group on one invoice (once per request id; refused when the bill changed
// since the balance the clerk saw), the companies (search, creation once per request id), and the
// folio writes: payment, charge (service, surcharge, discount), room move, charge void and
// transfer, note and early check-in surcharge, each applied once per request id.
// Everything lives in the hotel document of dev_hotel.cpp; the companies are added to it here.
#include "dev_server.h"

#include <cmath>
#include <optional>

#include <QDateTime>
#include <QRegularExpression>
#include <QUrlQuery>

#include "dev_gia_phong.h"
#include "dev_tra_loi.h"

using namespace dev_tra_loi;

namespace {

double tron4(double x) { return std::round(x * 10000.0) / 10000.0; }

std::string tenKieu(const std::string& kind) {
  return kind == "gio" ? "Hourly" : kind == "qua_dem" ? "Overnight" : "Daily";
}

const Json& cacCach() {
  static const Json m = Json::array({{{"key", "cash"}, {"label", "Cash"}},
                                     {{"key", "card"}, {"label", "Card"}},
                                     {{"key", "bank_transfer"}, {"label", "Bank transfer"}}});
  return m;
}

std::string tenCach(const std::string& key) {
  for (const Json& m : cacCach())
    if (m["key"] == key) return m["label"].get<std::string>();
  return key;
}

Json demoCongTy() {
  return Json::array({{{"id", 41}, {"name", "Saigon Travel Co."}, {"tax_number", "0301234567"},
                       {"address", "12 Le Loi, District 1"}, {"email", "ap@saigontravel.vn"}, {"mobile", "028 3822 1111"}},
                      {{"id", 42}, {"name", "Mekong Logistics"}, {"tax_number", "0319876543"}, {"address", ""},
                       {"email", ""}, {"mobile", "0909 111 222"}},
                      {{"id", 43}, {"name", "Tran Family"}, {"tax_number", ""}, {"address", ""}, {"email", ""},
                       {"mobile", ""}}});
}

// The vacant clean rooms of a store that are not locked, in board form.
Json phongTrong(const Json& s) {
  Json out = Json::array();
  for (const Json& r : s["rooms"]) {
    bool dung = false;
    for (const Json& st : s["stays"]) dung = dung || (st["room_id"] == r["id"] && st["status"] == "dang_o");
    if (dung || r.value("locked", false) || r["hk"] != "sach") continue;
    out.push_back({{"id", r["id"]}, {"number", r["number"]}, {"floor", r["floor"]}, {"type", r["type"]}, {"hk", r["hk"]},
                   {"locked", false}, {"stay", nullptr}});
  }
  return out;
}

bool chua(const Json& v, const QString& q) {
  return v.is_string() && QString::fromStdString(v.get<std::string>()).contains(q, Qt::CaseInsensitive);
}

}  // namespace

// The bill of a stay, counted now (or at check-out for a stay that has left).
Json DevServer::folioLuot(const Json& s, const Json& st, bool manager, const QDateTime& now, bool coPhongTrong) {
  auto phong = [&](const Json& x) -> const Json* {
    for (const Json& r : s["rooms"])
      if (r["id"] == x["room_id"]) return &r;
    return nullptr;
  };
  const Json* r = phong(st);
  auto loaiCua = [&](const Json& roomId) -> std::string {
    for (const Json& x : s["rooms"])
      if (x["id"] == roomId) return x["type"].get<std::string>();
    return "Standard";
  };
  const std::string kind = st.value("kind", std::string("ngay"));
  const QDateTime tu = docGio(st["since"]);
  const QDateTime den = st.contains("out") ? docGio(st["out"]) : now;
  // The rooms of the stay: the room of arrival (a booked line in a room of another type at the
  // type it is priced at), then each room moved to.
  const Json moves = st.value("moves", Json::array());
  const std::string loaiDen = loaiCua(moves.empty() ? st["room_id"] : moves[0]["from"]);
  const std::string daDat = st.value("booked_type", std::string());
  std::vector<dev_gia_phong::Doan> doan{{dev_gia_phong::loaiTinh(daDat, loaiDen), tu}};
  for (const Json& m : moves) doan.push_back({loaiCua(m["to"]), docGio(m["at"])});
  const long long plan = st.value("plan_id", qint64(0));
  std::optional<QDateTime> datDen;
  if (st.contains("booked_out")) datDen = docGio(st["booked_out"]);
  const dev_gia_phong::GiaPhong gp = dev_gia_phong::giaPhong(kind, doan, den, plan, docGio(st["due_out"]), datDen);
  Json roomLines = Json::array();
  double roomTotal = 0;
  for (const dev_gia_phong::Dong& d : gp.dong) {
    const double a = tron4(d.sl * d.gia);
    roomLines.push_back({{"desc", (d.nhan.empty() ? tenKieu(d.kieu) : d.nhan) + " · " + d.loai}, {"qty", d.sl}, {"price", d.gia}, {"amount", a}});
    roomTotal = tron4(roomTotal + a);
  }
  const double nights = roomTotal;  // the room charge the group rate applies to
  // The early check-in surcharge of a daily stay that spends a night: an amount, or a percentage
  // of the daily rate of the room of arrival (a later move does not change it).
  const double don = dev_gia_phong::gia(doan.front().loai, "ngay");
  const bool coDem = kind == "ngay" && !gp.theoGio;
  Json early{{"applies", coDem}, {"daily_rate", don},
             {"policy", {{"kind", "pt"}, {"value", dev_gia_phong::kPtSom}, {"amount", tron4(don * dev_gia_phong::kPtSom / 100)}}}};
  if (coDem && st.contains("early") && st["early"].is_object()) {
    const Json& e = st["early"];
    early["set"] = e;
    const double v = e.value("value", 0.0);
    const double a = tron4(e.value("kind", std::string()) == "pt" ? don * v / 100.0 : v);
    if (a > 0) {
      roomLines.push_back({{"desc", "Early check-in surcharge"}, {"qty", 1}, {"price", a}, {"amount", a}});
      roomTotal = tron4(roomTotal + a);
    }
  }
  Json charges = Json::array();
  for (const Json& c : st.value("charges", Json::array())) charges.push_back(c);
  // The group rate of a stay checked in from a booking: its discount on the room charge.
  if (const double pt = st.value("group_discount", 0.0); pt > 0) {
    const double giam = std::round(nights * pt) / 100;
    std::string so = QString::number(pt, 'f', 4).remove(QRegularExpression("\\.?0+$")).toStdString();
    charges.push_back({{"id", 950000 + st["id"].get<qint64>()}, {"type", "giam_gia_phong"}, {"type_label", "Group discount"},
                       {"desc", "Group discount " + so + "%"}, {"qty", 1}, {"price", -giam}, {"amount", -giam}, {"at", st["since"]}});
  }
  // The restaurant sales charged to the room.
  for (const Json& row : store_.query("SELECT invoice_code, payload FROM invoices ORDER BY received_at")) {
    const Json p = Json::parse(row["payload"].get<std::string>(), nullptr, false);
    if (!p.is_object() || !p.contains("payments") || !p["payments"].is_array()) continue;
    for (const Json& pay : p["payments"])
      if (pay.is_object() && pay.value("method", std::string()) == "room_charge" && pay.contains("stay_id") &&
          pay["stay_id"] == st["id"]) {
        // The charge in the hotel's (base) currency: a payment in another currency carries its
        // rate (units of it per unit of the base). A bill paid by this one payment charges its
        // total, which the rounded amount and rate would give back only nearly.
        double a = pay.value("amount", 0.0);
        const double rate = pay.contains("rate") && pay["rate"].is_number() ? pay["rate"].get<double>() : 1.0;
        if (p["payments"].size() == 1 && p.contains("final_total") && p["final_total"].is_number())
          a = p["final_total"].get<double>();
        else if (rate > 0 && rate != 1.0)
          a = tron4(a / rate);
        const std::string code = row["invoice_code"].is_string() ? row["invoice_code"].get<std::string>() : "";
        charges.push_back({{"id", 900000 + qint64(charges.size())}, {"type", "nha_hang"}, {"type_label", "Restaurant"},
                           {"desc", "Restaurant bill " + code}, {"qty", 1}, {"price", a}, {"amount", a}, {"at", gio(now)}});
      }
  }
  // A percentage discount follows its base as the bill changes (nights added, a move): the room
  // charge after the room discounts before it, or the bill before it.
  {
    auto laGiam = [](const std::string& t) { return t == "giam_gia" || t == "giam_gia_phong"; };
    double dichVu = 0, giamPhong = 0, giamKhac = 0;
    for (const Json& c : charges)
      if (!laGiam(c.value("type", std::string()))) dichVu += c.value("amount", 0.0);
    for (Json& c : charges) {
      const std::string type = c.value("type", std::string());
      if (!laGiam(type)) continue;
      const bool phongGiam = type == "giam_gia_phong";
      if (c.contains("pct") && c["pct"].is_number()) {
        const double base = std::max(0.0, phongGiam ? roomTotal + giamPhong : roomTotal + dichVu + giamPhong + giamKhac);
        const double a = std::round(base * c["pct"].get<double>()) / 100;
        c["price"] = -a;
        c["amount"] = -a;
      }
      (phongGiam ? giamPhong : giamKhac) += c.value("amount", 0.0);
    }
  }
  double chargesTotal = 0;
  for (const Json& c : charges) chargesTotal += c.value("amount", 0.0);
  const double total = tron4(roomTotal + chargesTotal);
  Json payments = Json::array();
  double paid = 0;
  if (st.value("paid", 0.0) > 0) {
    payments.push_back({{"amount", st["paid"]}, {"method", "cash"}, {"method_label", "Deposit"}, {"note", ""}, {"at", st["since"]}});
    paid += st["paid"].get<double>();
  }
  for (const Json& pay : st.value("payments", Json::array())) {
    payments.push_back(pay);
    paid += pay.value("amount", 0.0);
  }
  paid = tron4(paid);
  // Priced to the planned check-out (or now, once it is past): the bill as it stands
  // ("due_total") and, for each room it can move to, the bill if it moved there now.
  Json trong = phongTrong(s);
  Json tongKhiTra;
  if (coPhongTrong && st["status"] == "dang_o") {
    const QDateTime han = docGio(st["due_out"]);
    Json denHan = st;
    if (han.isValid() && han > now) denHan["out"] = st["due_out"];
    tongKhiTra = folioLuot(s, denHan, manager, now, false)["total"];
    for (Json& p : trong) {
      Json doi = denHan;
      if (!doi.contains("moves")) doi["moves"] = Json::array();
      doi["moves"].push_back({{"at", gio(now)}, {"from", st["room_id"]}, {"to", p["id"]}});
      doi["room_id"] = p["id"];
      p["move_total"] = folioLuot(s, doi, manager, now, false)["total"];
    }
  }
  const QDateTime han = docGio(st["due_out"]);
  Json stay{{"id", st["id"]}, {"code", st["code"]}, {"status", st["status"]},
            {"status_label", st["status"] == "dang_o" ? "In house" : "Checked out"}, {"kind_label", tenKieu(kind)},
            {"room", r ? (*r)["number"] : Json("")}, {"rooms", st.value("rooms", r ? (*r)["number"] : Json(""))},
            {"note", st.value("note", std::string())}, {"since", st["since"]}, {"due_out", st["due_out"]},
            {"people", st.value("people", 1)}, {"overdue", han.isValid() && han < now && st["status"] == "dang_o"}};
  if (st.contains("group")) stay["booking_id"] = st["group"]["booking_id"];
  if (st.contains("out")) stay["out"] = st["out"];
  if (st.contains("transaction_id")) stay["transaction_id"] = st["transaction_id"];
  Json f{{"stay", stay},
         {"can_manage", manager},
         {"guests", st.contains("guests") ? st["guests"] : Json::array({{{"name", st["guest"]}}})},
         {"room_lines", roomLines},
         {"early", early},
         {"free_rooms", trong},
         {"room_total", roomTotal},
         {"charges", charges},
         {"charges_total", chargesTotal},
         {"payments", payments},
         {"total", total},
         {"paid", paid},
         {"balance", tron4(total - paid)},
         {"methods", cacCach()},
         {"as_of", gio(now)},
         {"vat", {{"on", false}, {"rate", 0}, {"amount", 0}}}};
  if (!tongKhiTra.is_null()) f["due_total"] = tongKhiTra;
  // How the stay is priced when it is not as its kind and room say.
  if (gp.theoGio) {
    f["switched_to"] = "Hourly";
    f["switch_reason"] = "No night in this stay: it is priced by the hour, at most one day's rate.";
  } else if (!daDat.empty() && daDat != loaiDen) {
    f["switched_to"] = doan.front().loai;
    f["switch_reason"] = doan.front().loai == daDat ? "Booked as this room type: the room given is billed at the booked rate."
                                                    : "The room given is of a cheaper type than the one booked: it is billed at its own rate.";
  }
  return f;
}

std::optional<DevServer::Reply> DevServer::apiHotelFolio(const QHttpServerRequest& req, const QString& path,
                                                         const std::string& method, const Json& body, const Json& who) {
  if (!path.startsWith(QLatin1String("/hotel/"))) return std::nullopt;
  const QStringList seg = path.mid(7).split('/');
  const bool laFolio = (seg.size() == 2 && seg[0] == QLatin1String("stays") && method == "GET") ||
                       (seg.size() == 3 && seg[0] == QLatin1String("stays") && seg[2] == QLatin1String("checkout")) ||
                       seg == QStringList{"checkout-group"} || seg == QStringList{"companies"} ||
                       (method == "POST" && seg.size() == 3 && seg[0] == QLatin1String("stays") &&
                        QStringList{"payment", "charge", "move", "note", "early"}.contains(seg[2])) ||
                       (method == "POST" && seg.size() == 3 && seg[0] == QLatin1String("charges") &&
                        (seg[2] == QLatin1String("void") || seg[2] == QLatin1String("transfer")));
  if (!laFolio) return std::nullopt;
  if (!who["franchise_id"].is_number_integer() || who["franchise_id"].get<qint64>() != 3)
    return Reply{403, tuChoi("NOT_A_HOTEL", "This store is not a hotel.")};

  Json s = hotelState();
  if (!s.contains("companies")) s["companies"] = demoCongTy();
  // Every key that the writes below add to the document is made here, before any pointer into it
  // is taken: a key added to the ordered document copies its members to new places.
  for (const char* k : {"writes", "invoices", "checkouts"})
    if (!s.contains(k)) s[k] = Json::array();
  if (!s.contains("next_charge")) s["next_charge"] = 810;
  if (!s.contains("next_transaction")) s["next_transaction"] = 7001;
  const QDateTime now = gioKs();
  const Json roles = Json::parse(who.value("roles", std::string("[]")), nullptr, false);
  bool manager = false;
  if (roles.is_array())
    for (const Json& x : roles) manager = manager || x == "quan_ly";

  auto luot = [&](qint64 id) -> Json* {
    for (Json& st : s["stays"])
      if (st["id"] == id) return &st;
    return nullptr;
  };
  auto phong = [&](const Json& st) -> Json* {
    for (Json& r : s["rooms"])
      if (r["id"] == st["room_id"]) return &r;
    return nullptr;
  };
  auto soId = [](const QString& t) -> std::optional<qint64> {
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
  };


  // The bill of a stay, counted now (or at check-out for a stay that has left).
  auto folio = [&](const Json& st) { return folioLuot(s, st, manager, now); };

  if (seg.size() == 2 && seg[0] == QLatin1String("stays") && method == "GET") {
    const std::optional<qint64> id = soId(seg[1]);
    Json* st = id ? luot(*id) : nullptr;
    if (!st) return Reply{404, tuChoi("STAY_NOT_FOUND", "No such stay.")};
    return Reply{200, bao(folio(*st))};
  }

  if (seg == QStringList{"companies"} && method == "GET") {
    const QString q = QUrlQuery(req.url()).queryItemValue("q", QUrl::FullyDecoded).trimmed();
    Json list = Json::array();
    for (const Json& c : s["companies"])
      if (q.isEmpty() || chua(c["name"], q) || chua(c["tax_number"], q) || chua(c["mobile"], q)) list.push_back(c);
    return Reply{200, bao({{"companies", list}})};
  }
  if (seg == QStringList{"companies"} && method == "POST") {
    if (!body.is_object() || body.value("name", std::string()).empty()) return Reply{422, khongHopLe("name")};
    const std::string reqId = body.value("req_id", std::string());
    for (const Json& c : s["companies"])
      if (!reqId.empty() && c.value("req_id", std::string()) == reqId) return Reply{200, bao({{"company", c}})};
    qint64 id = 40;
    for (const Json& c : s["companies"]) id = std::max(id, c["id"].get<qint64>());
    Json c{{"id", id + 1}, {"name", body["name"]}, {"tax_number", body.value("tax_number", std::string())},
           {"address", body.value("address", std::string())}, {"email", body.value("email", std::string())},
           {"mobile", body.value("mobile", std::string())}, {"req_id", reqId}};
    s["companies"].push_back(c);
    saveHotelState(s);
    return Reply{200, bao({{"company", c}})};
  }

  // The folio writes. Each request id is applied once; a repeat answers as the first did.
  if (method == "POST" && seg.size() == 3 && seg[2] != QLatin1String("checkout")) {
    if (!body.is_object() || !body.contains("req_id") || !body["req_id"].is_string()) return Reply{422, khongHopLe("req_id")};
    const std::string reqId = body["req_id"].get<std::string>();
    for (const Json& w : s["writes"])
      if (w == reqId) return Reply{200, bao({{"ok", true}})};
    auto chu = [&](const char* k) { return body.contains(k) && body[k].is_string() ? body[k].get<std::string>() : std::string(); };
    auto so = [&](const char* k) { return body.contains(k) && body[k].is_number() ? body[k].get<double>() : NAN; };
    const std::optional<qint64> id = soId(seg[1]);
    Json* st = nullptr;
    qint64 chargeAt = -1;
    bool nhomGiam = false;
    if (seg[0] == QLatin1String("stays")) {
      st = id ? luot(*id) : nullptr;
      if (!st) return Reply{404, tuChoi("STAY_NOT_FOUND", "No such stay.")};
    } else {
      for (Json& x : s["stays"]) {
        const Json& cs = x.value("charges", Json::array());
        for (size_t i = 0; i < cs.size() && id; ++i)
          if (cs[i]["id"] == *id) {
            st = &x;
            chargeAt = qint64(i);
          }
      }
      // The group discount line of a stay checked in from a group booking is the stay's own.
      for (Json& x : s["stays"])
        if (!st && id && x["id"].is_number_integer() && x["id"].get<qint64>() + 950000 == *id && x.value("group_discount", 0.0) > 0) {
          st = &x;
          nhomGiam = true;
        }
      if (!st) return Reply{404, tuChoi("CHARGE_NOT_FOUND", "No such charge line.")};
    }
    if ((*st)["status"] != "dang_o") return Reply{409, tuChoi("STAY_NOT_IN_HOUSE", "This stay has already checked out.")};
    const QString op = seg[2];
    if (op == QLatin1String("payment")) {
      const double a = so("amount");
      if (!(a > 0)) return Reply{422, khongHopLe("amount")};
      const std::string m = chu("method");
      if (m.empty()) return Reply{422, khongHopLe("method")};
      (*st)["payments"].push_back({{"amount", a}, {"method", m}, {"method_label", tenCach(m)}, {"note", chu("note")}, {"at", gio(now)}});
    } else if (op == QLatin1String("charge")) {
      const std::string type = chu("type");
      const double price = so("price");
      const double qty = body.contains("qty") && body["qty"].is_number() ? body["qty"].get<double>() : 1;
      if (type.empty()) return Reply{422, khongHopLe("type")};
      if (chu("desc").empty()) return Reply{422, khongHopLe("desc")};
      if (!(price >= 0) || !(qty > 0)) return Reply{422, khongHopLe("price")};
      const bool giam = type == "giam_gia" || type == "giam_gia_phong";
      if (giam && !manager) return Reply{403, tuChoi("FORBIDDEN", "Only a manager can give a discount.")};
      qint64 next = s.value("next_charge", qint64(810));
      s["next_charge"] = next + 1;
      const std::string label = type == "dich_vu" ? "Service" : type == "phu_thu" ? "Surcharge"
                                : type == "giam_gia_phong" ? "Room discount" : giam ? "Discount" : type;
      const double amount = tron4((giam ? -1 : 1) * qty * price);
      Json c{{"id", next}, {"type", type}, {"type_label", label}, {"desc", chu("desc")}, {"qty", qty},
             {"price", giam ? -price : price}, {"amount", amount}, {"at", gio(now)}};
      // A percentage discount (its reason ends in "(N%)" and its amount is N % of its base now)
      // keeps its percentage, so that it follows the bill.
      if (giam) {
        static const QRegularExpression pt(QStringLiteral("\\((\\d+(?:\\.\\d+)?)%\\)$"));
        const QRegularExpressionMatch m = pt.match(QString::fromStdString(chu("desc")));
        if (m.hasMatch()) {
          const Json f = folioLuot(s, *st, manager, now, false);
          double base = f["total"].get<double>();
          if (type == "giam_gia_phong") {
            base = f["room_total"].get<double>();
            for (const Json& x : f["charges"])
              if (x.value("type", std::string()) == "giam_gia_phong") base += x.value("amount", 0.0);
          }
          const double v = m.captured(1).toDouble();
          if (std::abs(std::round(std::max(0.0, base) * v) / 100 - price) <= 0.01) c["pct"] = v;
        }
      }
      if (body.contains("product_id")) c["product_id"] = body["product_id"];
      if (body.contains("variation_id")) c["variation_id"] = body["variation_id"];
      (*st)["charges"].push_back(c);
      s["writes"].push_back(reqId);
      saveHotelState(s);
      return Reply{200, bao({{"charge", c}})};
    } else if (op == QLatin1String("move")) {
      const qint64 to = body.contains("room_id") && body["room_id"].is_number_integer() ? body["room_id"].get<qint64>() : -1;
      bool frei = false;
      for (const Json& r : phongTrong(s)) frei = frei || r["id"] == to;
      if (!frei) return Reply{409, tuChoi("ROOM_NOT_READY", "That room is not vacant and clean.")};
      Json* cu = phong(*st);
      std::string rooms = st->value("rooms", cu ? (*cu)["number"].get<std::string>() : std::string());
      for (Json& r : s["rooms"])
        if (r["id"] == to) rooms += " → " + r["number"].get<std::string>();
      if (cu) (*cu)["hk"] = "ban";
      // From now on the stay is priced at the new room; the nights before stay at the old one.
      if (!st->contains("moves")) (*st)["moves"] = Json::array();
      (*st)["moves"].push_back({{"at", gio(now)}, {"from", (*st)["room_id"]}, {"to", to}});
      (*st)["room_id"] = to;
      (*st)["rooms"] = rooms;
    } else if (op == QLatin1String("note")) {
      if (!body.contains("note") || !body["note"].is_string()) return Reply{422, khongHopLe("note")};
      if (body["note"].get<std::string>().size() > 2000) return Reply{422, khongHopLe("note")};
      (*st)["note"] = body["note"];
    } else if (op == QLatin1String("early")) {
      const std::string kind = chu("kind");
      const double v = so("value");
      if ((kind != "tien" && kind != "pt") || !(v >= 0) || (kind == "pt" && v > 100)) return Reply{422, khongHopLe("value")};
      (*st)["early"] = {{"kind", kind}, {"value", v}};
    } else if (op == QLatin1String("void") || op == QLatin1String("transfer")) {
      if (chu("reason").empty()) return Reply{422, khongHopLe("reason")};
      if (nhomGiam) {
        // Voided, the group rate no longer applies to the stay; it stays off its bill.
        if (op == QLatin1String("transfer"))
          return Reply{409, tuChoi("GROUP_DISCOUNT_STAYS", "A group discount stays on its own room's bill.")};
        (*st)["group_discount_void"] = {{"pct", (*st)["group_discount"]}, {"reason", chu("reason")}, {"at", gio(now)}};
        st->erase("group_discount");
        s["writes"].push_back(reqId);
        saveHotelState(s);
        return Reply{200, bao({{"ok", true}})};
      }
      Json c = (*st)["charges"][size_t(chargeAt)];
      if (op == QLatin1String("transfer")) {
        const qint64 to = body.contains("to_stay_id") && body["to_stay_id"].is_number_integer() ? body["to_stay_id"].get<qint64>() : -1;
        Json* dich = luot(to);
        if (!dich || dich == st || (*dich)["status"] != "dang_o")
          return Reply{409, tuChoi("STAY_NOT_IN_HOUSE", "That room has no guest now.")};
        c["desc"] = c["desc"].get<std::string>() + " (from room " + (phong(*st) ? (*phong(*st))["number"].get<std::string>() : "") + ")";
        (*dich)["charges"].push_back(c);
      }
      (*st)["charges"].erase(size_t(chargeAt));
    } else {
      return Reply{404, tuChoi("NOT_FOUND", "No such hotel endpoint.")};
    }
    s["writes"].push_back(reqId);
    saveHotelState(s);
    return Reply{200, bao({{"ok", true}})};
  }

  // Check-out, one stay or a group.
  if (method != "POST") return Reply{404, tuChoi("NOT_FOUND", "No such hotel endpoint.")};
  if (!body.is_object()) return Reply{422, khongHopLe("req_id")};
  const std::string reqId = body.value("req_id", std::string());
  for (const Json& c : s["checkouts"])
    if (!reqId.empty() && c["req_id"] == reqId) return Reply{200, bao(c["answer"])};
  QList<qint64> ids;
  if (seg[0] == QLatin1String("stays")) {
    if (const std::optional<qint64> id = soId(seg[1])) ids.append(*id);
  } else if (body.contains("stay_ids") && body["stay_ids"].is_array()) {
    for (const Json& v : body["stay_ids"])
      if (v.is_number_integer()) ids.append(v.get<qint64>());
  }
  if (ids.isEmpty() || (seg[0] != QLatin1String("stays") && ids.size() < 2)) return Reply{422, khongHopLe("stay_ids")};
  double total = 0, balance = 0, discount = 0;
  QList<Json*> stays;
  Json lines = Json::array();
  std::string rooms, customer;
  for (qint64 id : ids) {
    Json* st = luot(id);
    if (!st) return Reply{404, tuChoi("STAY_NOT_FOUND", "No such stay.")};
    if ((*st)["status"] != "dang_o") return Reply{409, tuChoi("STAY_NOT_IN_HOUSE", "This stay has already checked out.")};
    const Json f = folioLuot(s, *st, manager, now, false);
    total += f["total"].get<double>();
    balance += f["balance"].get<double>();
    stays.append(st);
    const std::string so = f["stay"]["room"].is_string() ? f["stay"]["room"].get<std::string>() : "";
    rooms += (rooms.empty() ? "" : ", ") + so;
    if (customer.empty()) customer = (*st).value("guest", std::string());
    for (const Json& l : f["room_lines"])
      lines.push_back({{"name", "Room " + so + " · " + l["desc"].get<std::string>()}, {"qty", l["qty"]}, {"price", l["price"]},
                       {"amount", l["amount"]}});
    for (const Json& c : f["charges"]) {
      const std::string type = c.value("type", std::string());
      if (type == "giam_gia" || type == "giam_gia_phong") discount += c.value("amount", 0.0);
      else lines.push_back({{"name", c["desc"]}, {"qty", c["qty"]}, {"price", c["price"]}, {"amount", c["amount"]}});
    }
  }
  total = tron4(total);
  balance = tron4(balance);
  const double seen = body.contains("balance_seen") && body["balance_seen"].is_number() ? body["balance_seen"].get<double>() : NAN;
  if (!(std::abs(seen - balance) <= 0.00005))
    return Reply{409, tuChoi("BILL_CHANGED", "The bill has changed since it was counted — check it again.")};
  double paid = 0, cash = 0;
  Json payments = body.value("payments", Json::array());
  if (!payments.is_array()) return Reply{422, khongHopLe("payments")};
  for (const Json& p : payments) {
    const double a = p.value("amount", 0.0);
    paid += a;
    if (p.value("method", std::string()) == "cash") cash += a;
  }
  const bool onAccount = body.value("on_account", false);
  if (onAccount && !(body.contains("contact_id") && body["contact_id"].is_number_integer()))
    return Reply{422, khongHopLe("contact_id")};
  if (onAccount && !manager) return Reply{403, tuChoi("FORBIDDEN", "Only a manager can charge a company account.")};
  const double due = onAccount ? std::max(0.0, tron4(balance - paid)) : 0;
  if (!onAccount && balance >= 0.005 && tron4(balance - paid) >= 0.005)
    return Reply{409, tuChoi("BALANCE_DUE", "The balance is not paid in full.")};
  const double change = balance < 0 ? -balance : std::min(cash, std::max(0.0, tron4(paid - balance)));
  const qint64 tx = s.value("next_transaction", qint64(7001));
  s["next_transaction"] = tx + 1;
  const std::string invoiceNo = "HD-H" + std::to_string(tx);
  // The stays' bills keep what was taken: the cash handed over less the change, and for a bill
  // paid beyond its total the money given back, so that a checked-out stay owes nothing.
  double conThoi = balance < 0 ? 0 : change;
  for (Json* st : stays) {
    (*st)["out"] = gio(now);
    (*st)["status"] = "da_tra";
    (*st)["transaction_id"] = tx;
    for (const Json& p : payments) {
      double a = p.value("amount", 0.0);
      if (p.value("method", std::string()) == "cash" && conThoi > 0) {
        const double bot = std::min(a, conThoi);
        a = tron4(a - bot);
        conThoi = tron4(conThoi - bot);
      }
      (*st)["payments"].push_back({{"amount", a}, {"method", p.value("method", std::string())},
                                   {"method_label", tenCach(p.value("method", std::string()))}, {"note", "Check-out"}, {"at", gio(now)}});
    }
    if (balance < 0 && st == stays.first())
      (*st)["payments"].push_back({{"amount", -change}, {"method", "cash"}, {"method_label", "Given back"}, {"note", "Check-out"}, {"at", gio(now)}});
    payments = Json::array();  // one invoice: the payment is booked on the first stay
    if (Json* r = phong(*st)) (*r)["hk"] = "ban";
  }
  Json answer{{"transaction_id", tx}, {"invoice_no", invoiceNo}, {"total", total}, {"change", change}, {"due", due}};
  if (body.contains("contact_id")) answer["contact_id"] = body["contact_id"];
  Json paidLines = Json::array();
  for (Json* st : stays) {
    if (st->value("paid", 0.0) > 0) paidLines.push_back({{"method_label", "Deposit"}, {"amount", (*st)["paid"]}});
    for (const Json& p : (*st)["payments"]) paidLines.push_back({{"method_label", p["method_label"]}, {"amount", p["amount"]}});
  }
  // A company's check-out is invoiced to the company, with its tax code.
  std::string taxNumber;
  if (body.contains("contact_id"))
    for (const Json& c : s["companies"])
      if (c["id"] == body["contact_id"]) {
        customer = c.value("name", customer);
        taxNumber = c.value("tax_number", std::string());
      }
  s["invoices"].push_back({{"id", tx}, {"invoice_no", invoiceNo}, {"status", "final"}, {"date", gio(now)},
                           {"staff", who.value("name", Json(""))},
                           {"customer", customer}, {"customer_tax_number", taxNumber}, {"rooms", rooms}, {"lines", lines},
                           {"discount", tron4(discount)}, {"total", total}, {"paid", tron4(total - balance + paid)},
                           {"payments", paidLines}, {"change", change}, {"due", due}});
  s["checkouts"].push_back({{"req_id", reqId}, {"answer", answer}});
  saveHotelState(s);
  return Reply{200, bao(answer)};
}
