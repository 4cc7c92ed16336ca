// The folio endpoints of the devserver's demo hotel: the bill of a stay (room charge, the
// stay's charges, the restaurant sales charged to the room, payments, balance), the check-out of
// one stay or of a group on one invoice (once per request id; refused when the bill changed
// since the balance the clerk saw), and the companies (search, creation once per request id).
// Everything lives in the hotel document of dev_hotel.cpp; the companies are added to it here.
#include "dev_server.h"

#include <cmath>

#include <QDateTime>
#include <QUrlQuery>

#include "dev_tra_loi.h"

using namespace dev_tra_loi;

namespace {

double tron4(double x) { return std::round(x * 10000.0) / 10000.0; }

// The daily, hourly and overnight rates of the demo room types (as the board prices them).
double giaPhong(const std::string& loai, const std::string& kind) {
  const double daily = loai == "Suite" ? 1500000 : loai == "Deluxe" ? 800000 : 500000;
  const double hourly = loai == "Suite" ? 300000 : loai == "Deluxe" ? 180000 : 120000;
  const double overnight = loai == "Suite" ? 1000000 : loai == "Deluxe" ? 550000 : 350000;
  return kind == "gio" ? hourly : kind == "qua_dem" ? overnight : daily;
}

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

bool chua(const Json& v, const QString& q) {
  return v.is_string() && QString::fromStdString(v.get<std::string>()).contains(q, Qt::CaseInsensitive);
}

}  // namespace

std::optional<DevServer::Reply> DevServer::apiHotelFolio(const QHttpServerRequest& req, const QString& path,
                                                         const std::string& method, const Json& body, const Json& who) {
  if (!path.startsWith(QLatin1String("/hotel/"))) return std::nullopt;
  const QStringList seg = path.mid(7).split('/');
  const bool laFolio = (seg.size() == 2 && seg[0] == QLatin1String("stays") && method == "GET") ||
                       (seg.size() == 3 && seg[0] == QLatin1String("stays") && seg[2] == QLatin1String("checkout")) ||
                       seg == QStringList{"checkout-group"} || seg == QStringList{"companies"};
  if (!laFolio) return std::nullopt;
  if (!who["franchise_id"].is_number_integer() || who["franchise_id"].get<qint64>() != 3)
    return Reply{403, tuChoi("NOT_A_HOTEL", "This store is not a hotel.")};

  Json s = hotelState();
  if (!s.contains("companies")) {
    s["companies"] = demoCongTy();
    // A minibar charge and a discount on the first demo stay.
    for (Json& st : s["stays"])
      if (st["id"] == 501 && !st.contains("charges"))
        st["charges"] = Json::array({{{"id", 801}, {"type", "minibar"}, {"type_label", "Minibar"}, {"desc", "Mineral water"},
                                      {"qty", 2}, {"price", 15000}, {"amount", 30000}, {"at", st["since"]}},
                                     {{"id", 802}, {"type", "giam_gia"}, {"type_label", "Discount"}, {"desc", "Loyal guest"},
                                      {"qty", 1}, {"price", -20000}, {"amount", -20000}, {"at", st["since"]}}});
  }
  const QDateTime now = QDateTime::currentDateTime();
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
  auto folio = [&](const Json& st) {
    const Json* r = phong(st);
    const std::string loai = r ? (*r)["type"].get<std::string>() : "Standard";
    const std::string kind = st.value("kind", std::string("ngay"));
    const QDateTime tu = docGio(st["since"]);
    const QDateTime den = st.contains("out") ? docGio(st["out"]) : now;
    const double secs = std::max<qint64>(1, tu.secsTo(den));
    const double don = giaPhong(loai, kind);
    double sl = kind == "gio" ? std::ceil(secs / 3600.0) : kind == "qua_dem" ? 1 : std::max(1.0, std::ceil(secs / 86400.0));
    double gia = don * (st.value("plan_id", qint64(0)) % 10 == 2 ? 1.2 : 1.0);
    const double roomTotal = tron4(sl * gia);
    Json charges = Json::array();
    for (const Json& c : st.value("charges", Json::array())) charges.push_back(c);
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
    const QDateTime han = docGio(st["due_out"]);
    Json stay{{"id", st["id"]}, {"code", st["code"]}, {"status", st["status"]},
              {"status_label", st["status"] == "dang_o" ? "In house" : "Checked out"}, {"kind_label", tenKieu(kind)},
              {"room", r ? (*r)["number"] : Json("")}, {"rooms", r ? (*r)["number"] : Json("")},
              {"note", st.value("note", std::string())}, {"since", st["since"]}, {"due_out", st["due_out"]},
              {"people", st.value("people", 1)}, {"overdue", han.isValid() && han < now && st["status"] == "dang_o"}};
    if (st.contains("group")) stay["booking_id"] = st["group"]["booking_id"];
    if (st.contains("out")) stay["out"] = st["out"];
    if (st.contains("transaction_id")) stay["transaction_id"] = st["transaction_id"];
    return Json{{"stay", stay},
                {"can_manage", manager},
                {"guests", Json::array({{{"name", st["guest"]}}})},
                {"room_lines", Json::array({{{"desc", tenKieu(kind) + " · " + loai}, {"qty", sl}, {"price", gia}, {"amount", roomTotal}}})},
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
  };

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

  // Check-out, one stay or a group.
  if (method != "POST") return Reply{404, tuChoi("NOT_FOUND", "No such hotel endpoint.")};
  if (!body.is_object()) return Reply{422, khongHopLe("req_id")};
  const std::string reqId = body.value("req_id", std::string());
  if (s.contains("checkouts"))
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
  double total = 0, balance = 0;
  QList<Json*> stays;
  for (qint64 id : ids) {
    Json* st = luot(id);
    if (!st) return Reply{404, tuChoi("STAY_NOT_FOUND", "No such stay.")};
    if ((*st)["status"] != "dang_o") return Reply{409, tuChoi("STAY_NOT_IN_HOUSE", "This stay has already checked out.")};
    const Json f = folio(*st);
    total += f["total"].get<double>();
    balance += f["balance"].get<double>();
    stays.append(st);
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
  for (Json* st : stays) {
    (*st)["out"] = gio(now);
    (*st)["status"] = "da_tra";
    (*st)["transaction_id"] = tx;
    for (const Json& p : payments)
      (*st)["payments"].push_back({{"amount", p.value("amount", 0.0)}, {"method", p.value("method", std::string())},
                                   {"method_label", tenCach(p.value("method", std::string()))}, {"note", "Check-out"}, {"at", gio(now)}});
    payments = Json::array();  // one invoice: the payment is booked on the first stay
    if (Json* r = phong(*st)) (*r)["hk"] = "ban";
  }
  Json answer{{"transaction_id", tx}, {"invoice_no", invoiceNo}, {"total", total}, {"change", change}, {"due", due}};
  if (body.contains("contact_id")) answer["contact_id"] = body["contact_id"];
  if (!s.contains("checkouts")) s["checkouts"] = Json::array();
  s["checkouts"].push_back({{"req_id", reqId}, {"answer", answer}});
  saveHotelState(s);
  return Reply{200, bao(answer)};
}
