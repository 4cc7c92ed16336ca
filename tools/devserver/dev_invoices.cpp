// The invoices and returns of the devserver: the invoice search (GET "/invoices" with "from",
// "to" and "q" over number, customer and table, marks ignored in a text typed without them,
// newest first, at most 300), the detail of one
// invoice (GET "/invoices/{id}": "invoice" with its surcharge, promotion, points and credit,
// "lines" with what the bill printed of each, "payments" with how each was paid, for the
// uploaded sales, the demo invoices and the hotel's invoices alike; a hotel's also says what was
// handed over for it, "tendered", the "change" given and the part "on_account"), the return
// look-up by number or scanned
// barcode (GET "/returns/lookup") and the recording of a return (POST "/returns": the approval
// password against the store's digest, the refund of what the guest paid for the goods (each
// line's net, its share of the order's reductions, surcharge and VAT, at the currency's decimals;
// the refunds of a bill add up to it and never pass it), the quantities still returnable lowered, goods taken back to stock, once per "req_id"; refusals are envelopes below
// 500).
//
// Ids: an uploaded sale is 1,000,000 + its row, a demo invoice 900,000 + store * 100 + n, a
// hotel check-out its transaction id.
#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include <QCryptographicHash>
#include <QDateTime>
#include <QRegularExpression>
#include <QUrlQuery>

#include "dev_print.h"
#include "dev_server.h"
#include "dev_tra_loi.h"

using namespace dev_tra_loi;

namespace {

constexpr qint64 kGocBan = 1000000;
constexpr qint64 kGocMau = 900000;
constexpr qint64 kKhachSan = 3;

double tron(double x, int soLe) {
  const double k = std::pow(10.0, soLe);
  return std::round(x * k) / k;
}

double so(const Json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    bool ok = false;
    const double d = QString::fromStdString(v.get<std::string>()).trimmed().toDouble(&ok);
    return ok ? d : 0;
  }
  return 0;
}

// Lower case with the marks dropped and đ as d ("Trần Thị Hoà" gives "tran thi hoa").
QString boDau(const QString& s) {
  const QString d = s.toLower().normalized(QString::NormalizationForm_D);
  QString out;
  out.reserve(d.size());
  for (QChar c : d) {
    if (c.category() == QChar::Mark_NonSpacing) continue;
    if (c == QChar(0x0111)) c = QLatin1Char('d');
    out.append(c);
  }
  return out;
}

// The search text in a field, as the terminal's product search finds a name: the field in lower
// case holds the text, or, for a text typed without marks, the field without its marks does
// ("hoa" finds "Hoà"; "hoá" does not).
bool chuaChu(const QString& field, const QString& text) {
  const QString q = text.toLower();
  if (field.toLower().contains(q)) return true;
  return boDau(q) == q && boDau(field).contains(q);
}

std::string chu(const Json& o, const char* key) {
  if (!o.is_object() || !o.contains(key) || !o[key].is_string()) return {};
  return o[key].get<std::string>();
}

std::string tenCach(const std::string& key) {
  static const std::pair<const char*, const char*> m[] = {
      {"cash", "Cash"}, {"bank_transfer", "Bank transfer"}, {"card", "Card"}, {"prepaid", "Prepaid card"},
      {"room_charge", "Room charge"}, {"deposit", "Deposit"}, {"credit", "On credit"}, {"debt", "Customer debt"}};
  for (const auto& [k, v] : m)
    if (key == k) return v;
  return key;
}

QString chuSo(const QString& s) {
  QString out;
  for (QChar c : s)
    if (c.isDigit()) out += c;
  while (out.startsWith(QLatin1Char('0'))) out.remove(0, 1);
  return out;
}

// The decimals of the store's currency (the seed's base), 2 when the seed names none.
int soLeGoc(const Json& seed) {
  const Json& c = seed.value("currencies", Json::object());
  const std::string base = c.value("base", std::string());
  for (const Json& x : c.value("currencies", Json::array()))
    if (x.is_object() && x.value("code", std::string()) == base && x.contains("decimals") && x["decimals"].is_number_integer())
      return std::clamp(x["decimals"].get<int>(), 0, 4);
  return 2;
}

// A total shared over weights in whole units of the currency, as the terminal shares a bill
// over its lines: each its share rounded down, the units left over to the largest remainders
// (the earlier on a tie); every weight alike when they add up to nothing.
std::vector<double> chiaTheo(std::vector<double> w, double tong, int soLe) {
  std::vector<double> out(w.size(), 0.0);
  if (w.empty()) return out;
  double tw = 0;
  for (double& x : w) tw += (x = std::max(0.0, x));
  if (!(tw > 0)) {
    std::fill(w.begin(), w.end(), 1.0);
    tw = double(w.size());
  }
  const double f = std::pow(10.0, soLe);
  const long long units = std::llround(std::max(0.0, tong) * f);
  std::vector<long long> phan(w.size());
  std::vector<double> du(w.size());
  long long daChia = 0;
  for (size_t i = 0; i < w.size(); ++i) {
    const double x = double(units) * (w[i] / tw);
    phan[i] = static_cast<long long>(std::floor(x));
    du[i] = x - std::floor(x);
    daChia += phan[i];
  }
  std::vector<size_t> thuTu(w.size());
  for (size_t i = 0; i < thuTu.size(); ++i) thuTu[i] = i;
  std::stable_sort(thuTu.begin(), thuTu.end(), [&](size_t a, size_t b) { return du[a] > du[b]; });
  const size_t n = thuTu.size();
  long long con = units - daChia;
  for (size_t k = 0; con > 0; ++k, --con) ++phan[thuTu[k % n]];
  for (size_t k = 0; con < 0; ++k)
    if (const size_t i = thuTu[n - 1 - k % n]; phan[i] > 0) {
      --phan[i];
      ++con;
    }
  for (size_t i = 0; i < w.size(); ++i) out[i] = double(phan[i]) / f;
  return out;
}

// What each line of an invoice took ("net" of its lines): the terminal's "line_net" of the
// record when every item carries one and they add up to the bill; else (demo invoices, hotel
// check-outs, records without them) the bill shared over the lines by their amounts.
void datThucTra(Json& lines, const Json* items, double tong, int soLe) {
  std::vector<double> net;
  if (items && items->is_array() && items->size() == lines.size() && !lines.empty()) {
    double t = 0;
    for (const Json& it : *items) {
      const Json& v = it.is_object() ? it.value("line_net", Json()) : Json();
      if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < 0) {
        net.clear();
        break;
      }
      net.push_back(v.get<double>());
      t += v.get<double>();
    }
    if (!net.empty() && std::abs(t - tron(tong, soLe)) > 0.5 * std::pow(10.0, -soLe)) net.clear();
  }
  if (net.empty()) {
    std::vector<double> w;
    for (const Json& l : lines) w.push_back(so(l["qty"]) * so(l["price"]));
    net = chiaTheo(std::move(w), tong, soLe);
  }
  for (size_t i = 0; i < lines.size(); ++i) lines[i]["net"] = net[i];
}

// The refund of n more units of a line of sl units whose guest paid net for it, daTra of them
// returned before: the line's net to what will have come back, less that to what came back
// before, each rounded at the currency's decimals, so the refunds of a line add up to its net.
double hoanDong(double net, double sl, double daTra, double n, int soLe) {
  if (!(sl > 0)) return 0;
  const double sau = std::min(sl, daTra + n);
  return tron(tron(net * sau / sl, soLe) - tron(net * daTra / sl, soLe), soLe);
}

// The demo invoices of one store over two years, counted from t0: paid, cancelled, fully
// returned ("da_tra" holds what came back), refundable by transfer only, a quantity of 1.5.
Json demoHoaDon(qint64 fid, const QDateTime& t0) {
  struct Dong {
    const char* ten;
    double sl, gia;
  };
  struct Mau {
    int ngay;  // days before t0
    int phut;  // minutes before t0 (today's invoices stay within today)
    const char* ban;
    const char* khach;
    const char* status;
    std::vector<Dong> dong;
    double giam, thue;
    bool chuyenKhoan, traHet;
  };
  const std::vector<Mau> ds = {
      {0, 25, "Table 3", "Trần Thị Hoà", "paid", {{"Coffee 1", 2, 25000}, {"Tea 2", 1, 30000}}, 0, 0, false, false},
      {0, 70, "Table 5", "", "cancelled", {{"Juice 3", 2, 35000}}, 0, 0, false, false},
      {0, 130, "Table 8", "Công ty Mekong", "paid", {{"Noodles 1", 2, 60000}, {"Beer 3", 4, 25000}}, 20000, 16000, true, false},
      {1, 0, "Table 2", "Phạm Minh", "paid", {{"Pork ribs (kg)", 1.5, 180000}, {"Rice 2", 1, 30000}}, 0, 0, false, false},
      {3, 0, "Table 1", "Lê & Co. +84", "paid", {{"Coffee 2", 1, 25000}, {"Desserts 1", 2, 40000}}, 0, 0, false, true},
      {40, 0, "Counter 1", "", "paid", {{"Breakfast 2", 3, 45000}}, 0, 0, false, false},
      {200, 0, "Table 6", "Nguyễn Văn An", "paid", {{"Rice 1", 2, 55000}, {"Beer 1", 6, 25000}}, 10000, 0, false, false},
      {400, 0, "Table 4", "Võ Giang", "paid", {{"Noodles 4", 2, 65000}}, 0, 0, false, false},
      {700, 0, "Table 7", "Hoàng Khoa", "paid", {{"Tea 1", 3, 30000}}, 0, 0, false, false},
  };
  Json out = Json::array();
  int n = 0;
  for (const Mau& m : ds) {
    ++n;
    QDateTime luc = t0.addDays(-m.ngay).addSecs(-60 * m.phut);
    // Just after midnight today's are spread over the part of the day gone, in their order and
    // never after t0.
    if (m.ngay == 0 && luc.date() != t0.date()) {
      const QDateTime dau(t0.date(), QTime(0, 0));
      luc = dau.addMSecs(qint64(double(dau.msecsTo(t0)) * (1.0 - m.phut / 1440.0)));
    }
    double hang = 0;
    Json lines = Json::array();
    Json daTra = Json::object();
    int i = 0;
    for (const Dong& d : m.dong) {
      ++i;
      hang += d.sl * d.gia;
      lines.push_back({{"line_id", i}, {"name", d.ten}, {"qty", d.sl}, {"price", d.gia}});
      if (m.traHet) daTra[std::to_string(i)] = d.sl;
    }
    const double tong = hang - m.giam + m.thue;
    char soHd[32];
    std::snprintf(soHd, sizeof soHd, "HD%s-%02d", luc.toString("yyMMdd").toStdString().c_str(), n);
    Json inv{{"id", kGocMau + fid * 100 + n},
             {"invoice_no", soHd},
             {"status", m.status},
             {"transaction_date", gio(luc)},
             {"customer", m.khach},
             {"staff", "Cam Cashier"},
             {"table_name", m.ban},
             {"final_total", tong},
             {"discount_amount", m.giam},
             {"tax_amount", m.thue},
             {"lines", lines},
             {"payments", Json::array({{{"method", m.chuyenKhoan ? "Bank transfer" : "Cash"}, {"amount", tong}}})}};
    if (m.chuyenKhoan) inv["phuong_thuc"] = Json::array({"bank_transfer", "voucher"});
    if (m.traHet) inv["da_tra"] = daTra;
    out.push_back(std::move(inv));
  }
  return out;
}

}  // namespace

void DevServer::moTraHang() {
  if (traSan_) return;
  traSan_ = true;
  store_.exec("CREATE TABLE IF NOT EXISTS returns (req_id TEXT PRIMARY KEY, invoice_id INTEGER, franchise_id INTEGER,"
              " qty TEXT, answer TEXT, at INTEGER)");
  store_.exec("CREATE TABLE IF NOT EXISTS invoice_staff (uuid TEXT PRIMARY KEY, name TEXT)");
}

void DevServer::resetReturns() {
  moTraHang();
  store_.exec("DELETE FROM returns");
}

void DevServer::ghiNguoiBan(const std::string& uuid, const Json& who) {
  moTraHang();
  store_.exec("INSERT OR IGNORE INTO invoice_staff (uuid, name) VALUES (?, ?)", {uuid, who.value("name", Json(""))});
}

Json DevServer::hoaDonCua(const Json& who) {
  moTraHang();
  const qint64 fid = who["franchise_id"].is_number_integer() ? who["franchise_id"].get<qint64>() : 0;
  Json out = Json::array();
  const int soLe = soLeGoc(store_.seed());
  // The uploaded sales of the store's location.
  const Json loc = store_.query("SELECT location_id FROM stores WHERE franchise_id = ?", {fid});
  const Json location = loc.empty() ? store_.seed()["chain"]["location_id"] : loc[0]["location_id"];
  std::unordered_map<std::string, std::pair<std::string, Json>> tenMon;  // product id -> name, first variation
  auto mon = [&](const Json& productId) -> const std::pair<std::string, Json>& {
    const std::string k = productId.dump();
    auto it = tenMon.find(k);
    if (it != tenMon.end()) return it->second;
    std::pair<std::string, Json> v{"Item", Json()};
    const Json p = store_.query("SELECT json FROM products WHERE id = ?", {productId});
    if (!p.empty()) {
      const Json pj = Json::parse(p[0]["json"].get<std::string>(), nullptr, false);
      if (pj.is_object() && pj.contains("name") && pj["name"].is_string()) v.first = pj["name"].get<std::string>();
    }
    return tenMon.emplace(k, std::move(v)).first->second;
  };
  for (const Json& row : store_.query(
           "SELECT i.rowid AS n, i.payload, s.name AS staff FROM invoices i LEFT JOIN invoice_staff s ON s.uuid = i.uuid"
           " WHERE i.location_id = ?",
           {location})) {
    const Json p = Json::parse(row["payload"].get<std::string>(), nullptr, false);
    if (!p.is_object()) continue;
    Json lines = Json::array();
    double hang = 0;
    int i = 0;
    for (const Json& it : p.value("items", Json::array())) {
      if (!it.is_object()) continue;
      ++i;
      const double sl = so(it.value("quantity", Json(0))), gia = so(it.value("unit_price", Json(0)));
      hang += sl * gia;
      Json l{{"line_id", i}, {"name", mon(it.value("product_id", Json())).first}, {"qty", it.value("quantity", Json(0))},
             {"price", it.value("unit_price", Json(0))}};
      if (it.contains("variation_id")) l["variation_id"] = it["variation_id"];
      // What the bill printed of the line, as the terminal sent it.
      if (it.contains("label") && it["label"].is_string()) l["label"] = it["label"];
      if (it.contains("line_note") && it["line_note"].is_string()) l["note"] = it["line_note"];
      if (it.contains("discount") && it["discount"].is_number()) l["discount"] = it["discount"];
      lines.push_back(std::move(l));
    }
    Json pays = Json::array();
    for (const Json& pay : p.value("payments", Json::array())) {
      if (!pay.is_object()) continue;
      const bool coRate = pay.contains("rate") && pay["rate"].is_number() && pay["rate"].get<double>() > 0;
      const double rate = coRate ? pay["rate"].get<double>() : 1.0;
      // The amount in the store's currency; a payment in another currency also as it was paid.
      Json p{{"method", tenCach(chu(pay, "method"))}, {"amount", tron(so(pay.value("amount", Json(0))) / rate, 4)}};
      p["method_code"] = chu(pay, "method");
      if (coRate && !chu(pay, "currency").empty()) {
        p["currency"] = chu(pay, "currency");
        p["currency_amount"] = so(pay.value("amount", Json(0)));
      }
      // How the bill said it was paid: the guest of a split, the tender and change, the room and
      // the card.
      for (const char* k : {"guest", "tendered", "change", "balance"})
        if (pay.contains(k) && pay[k].is_number()) p[k] = pay[k];
      for (const char* k : {"room_label", "stay_code", "card_code", "holder"})
        if (pay.contains(k) && pay[k].is_string()) p[k] = pay[k];
      pays.push_back(std::move(p));
    }
    const double tong = so(p.value("final_total", Json(0))), thue = so(p.value("tax_amount", Json(0)));
    {
      Json items = Json::array();
      for (const Json& it : p.value("items", Json::array()))
        if (it.is_object()) items.push_back(it);
      datThucTra(lines, &items, tong, soLe);
    }
    const std::string st = chu(p, "status");
    Json ban{{"id", kGocBan + row["n"].get<qint64>()},
                   {"invoice_no", p.contains("invoice_code") ? p["invoice_code"] : p.value("invoice_no", Json(""))},
                   {"status", st == "cancelled" || st == "void" ? "cancelled" : "paid"},
                   {"transaction_date", chu(p, "transaction_date")},
                   {"customer", chu(p, "customer_name")},
                   {"staff", row["staff"].is_string() ? row["staff"] : Json("")},
                   {"table_name", chu(p, "table_name")},
                   {"final_total", tong},
                   {"discount_amount", std::max(0.0, tron(hang + so(p.value("surcharge", Json(0))) + thue - tong, 4))},
                   {"tax_amount", thue},
                   {"surcharge", so(p.value("surcharge", Json(0)))},
                   {"lines", lines},
                   {"payments", pays}};
    // The parts of the discount the bill names, and a sale on credit.
    for (const char* k : {"promotion", "points"})
      if (p.contains(k) && p[k].is_object()) ban[k] = p[k];
    if (p.value("on_credit", Json(false)) == Json(true)) ban["on_credit"] = true;
    out.push_back(std::move(ban));
  }
  for (Json& d : demoHoaDon(fid, batDau_)) {
    datThucTra(d["lines"], nullptr, so(d["final_total"]), soLe);
    out.push_back(std::move(d));
  }
  // The hotel's check-outs.
  if (fid == kKhachSan) {
    const Json st = hotelState();
    for (const Json& inv : st.value("invoices", Json::array())) {
      Json lines = Json::array();
      int i = 0;
      for (const Json& l : inv.value("lines", Json::array()))
        lines.push_back({{"line_id", ++i}, {"name", l.value("name", Json(""))}, {"qty", l.value("qty", Json(1))},
                         {"price", l.value("price", Json(0))}});
      Json pays = Json::array();
      for (const Json& pay : inv.value("payments", Json::array()))
        pays.push_back({{"method", pay.value("method_label", Json(""))}, {"amount", pay.value("amount", Json(0))}});
      datThucTra(lines, nullptr, so(inv.value("total", Json(0))), soLe);
      const std::string rooms = chu(inv, "rooms");
      // What was handed over for it (what its payments took, the deposit included, and the
      // change given back), the change and the part put on the company's account: the invoice
      // prints them.
      double dua = so(inv.value("change", Json(0)));
      for (const Json& pay : pays) dua += so(pay.value("amount", Json(0)));
      out.push_back({{"id", inv["id"]},
                     {"invoice_no", inv.value("invoice_no", Json(""))},
                     {"status", chu(inv, "status") == "cancelled" ? "cancelled" : "paid"},
                     {"tendered", tron(dua, 4)},
                     {"change", so(inv.value("change", Json(0)))},
                     {"on_account", so(inv.value("due", Json(0)))},
                     {"transaction_date", chu(inv, "date")},
                     {"customer", chu(inv, "customer")},
                     {"customer_tax_number", chu(inv, "customer_tax_number")},
                     {"staff", chu(inv, "staff")},
                     {"table_name", rooms.empty() ? std::string() : "Room " + rooms},
                     {"final_total", so(inv.value("total", Json(0)))},
                     {"discount_amount", std::abs(so(inv.value("discount", Json(0))))},
                     {"tax_amount", so(inv.value("vat", Json(0)))},
                     {"lines", lines},
                     {"payments", pays}});
    }
  }
  return out;
}

std::optional<DevServer::Reply> DevServer::apiInvoices(const QHttpServerRequest& req, const QString& path,
                                                       const std::string& method, const Json& body, const Json& who) {
  const QUrlQuery q(req.url());
  auto arg = [&](const char* k) { return q.queryItemValue(QString::fromLatin1(k), QUrl::FullyDecoded); };
  auto tim = [&](qint64 id) -> std::optional<Json> {
    for (Json& inv : hoaDonCua(who))
      if (inv["id"].is_number_integer() && inv["id"].get<qint64>() == id) return std::move(inv);
    return std::nullopt;
  };
  const qint64 fid = who["franchise_id"].is_number_integer() ? who["franchise_id"].get<qint64>() : 0;
  // What is still returnable of each line: bought, less the demo's own returns and the returns
  // recorded here.
  auto con = [&](const Json& inv) {
    std::map<std::string, double> c;
    for (const Json& l : inv["lines"]) c[l["line_id"].dump()] = so(l["qty"]);
    const Json daTra = inv.value("da_tra", Json::object());
    for (const auto& [k, v] : daTra.items()) c[k] -= so(v);
    for (const Json& r : store_.query("SELECT qty FROM returns WHERE invoice_id = ? AND franchise_id = ?", {inv["id"], fid})) {
      const Json qty = Json::parse(r["qty"].get<std::string>(), nullptr, false);
      if (qty.is_object())
        for (const auto& [k, v] : qty.items()) c[k] -= so(v);
    }
    for (auto& [k, v] : c) v = std::max(0.0, tron(v, 4));
    return c;
  };

  if (path == QLatin1String("/invoices") && method == "GET") {
    const QString tu = arg("from"), den = arg("to"), text = arg("q").trimmed();
    Json ds = Json::array();
    for (const Json& inv : hoaDonCua(who)) {
      const QString ngay = QString::fromStdString(inv["transaction_date"].get<std::string>()).left(10);
      if ((!tu.isEmpty() && ngay < tu) || (!den.isEmpty() && ngay > den)) continue;
      if (!text.isEmpty()) {
        bool khop = false;
        for (const char* k : {"invoice_no", "customer", "table_name"})
          khop = khop || chuaChu(QString::fromStdString(chu(inv, k)), text);
        if (!khop) continue;
      }
      double paid = 0;
      for (const Json& p : inv["payments"]) paid += so(p["amount"]);
      ds.push_back({{"id", inv["id"]},
                    {"invoice_no", inv["invoice_no"]},
                    {"date", inv["transaction_date"]},
                    {"customer", inv["customer"]},
                    {"table_name", inv["table_name"]},
                    {"total", inv["final_total"]},
                    {"discount", inv["discount_amount"]},
                    {"paid", tron(paid, 4)},
                    {"status", inv["status"]}});
    }
    std::stable_sort(ds.begin(), ds.end(), [](const Json& a, const Json& b) {
      if (a["date"] != b["date"]) return a["date"].get<std::string>() > b["date"].get<std::string>();
      return a["id"].get<qint64>() > b["id"].get<qint64>();
    });
    if (ds.size() > 300) ds.erase(ds.begin() + 300, ds.end());
    return Reply{200, bao({{"invoices", ds}})};
  }

  if (path.startsWith(QLatin1String("/invoices/")) && method == "GET" && path != QLatin1String("/invoices/last-no")) {
    bool ok = false;
    const qint64 id = path.mid(10).toLongLong(&ok);
    const std::optional<Json> inv = ok ? tim(id) : std::nullopt;
    if (!inv) return Reply{404, tuChoi("INVOICE_NOT_FOUND", "No such invoice.")};
    Json head = Json::object();
    for (const char* k : {"id", "invoice_no", "status", "transaction_date", "customer", "staff", "table_name", "final_total",
                          "discount_amount", "tax_amount"})
      head[k] = (*inv)[k];
    for (const char* k : {"customer_tax_number", "tendered", "change", "on_account", "surcharge", "promotion", "points", "on_credit"})
      if (inv->contains(k)) head[k] = (*inv)[k];
    Json lines = Json::array();
    for (const Json& l : (*inv)["lines"]) {
      Json o{{"name", l["name"]}, {"qty", l["qty"]}, {"price", l["price"]}};
      for (const char* k : {"label", "note", "discount"})
        if (l.contains(k)) o[k] = l[k];
      lines.push_back(std::move(o));
    }
    return Reply{200, bao({{"invoice", head}, {"lines", lines}, {"payments", (*inv)["payments"]}})};
  }

  if (path == QLatin1String("/returns/lookup") && method == "GET") {
    const QString text = arg("q").trimmed();
    if (text.isEmpty()) return Reply{422, tuChoi("QUERY_REQUIRED", "Type the invoice number.")};
    const QString soQ = chuSo(text);
    std::optional<Json> found;
    for (Json& inv : hoaDonCua(who)) {
      const QString no = QString::fromStdString(chu(inv, "invoice_no"));
      if (no.compare(text, Qt::CaseInsensitive) == 0 || (soQ.size() >= 6 && chuSo(no) == soQ)) {
        found = std::move(inv);
        break;
      }
    }
    if (!found) return Reply{404, tuChoi("INVOICE_NOT_FOUND", "No invoice has this number.")};
    const Json& inv = *found;
    const auto c = con(inv);
    Json dong = Json::array();
    bool conGi = false;
    for (const Json& l : inv["lines"]) {
      const double n = c.at(l["line_id"].dump());
      conGi = conGi || n > 0;
      // What the guest paid for the line ("thuc_tra", for all of its "sl"), so that the
      // terminal shows the refund of what it chooses as this back end records it.
      dong.push_back({{"line_id", l["line_id"]}, {"ten", l["name"]}, {"gia", l["price"]}, {"con", n}, {"sl", l["qty"]},
                      {"thuc_tra", l["net"]}});
    }
    Json data{{"id", inv["id"]}, {"so", inv["invoice_no"]}, {"ngay", inv["transaction_date"]}};
    if (!chu(inv, "customer").empty()) data["khach"] = inv["customer"];
    if (inv["status"] == "cancelled") data["chan"] = "This invoice was cancelled — there is nothing to return.";
    else if (!conGi) data["chan"] = "Everything on this invoice was returned already.";
    if (inv.contains("phuong_thuc")) data["phuong_thuc"] = inv["phuong_thuc"];
    data["dong"] = dong;
    return Reply{200, bao(data)};
  }

  if (path == QLatin1String("/returns") && method == "POST") {
    moTraHang();
    if (!body.is_object()) return Reply{422, khongHopLe("invoice_id")};
    const std::string reqId = chu(body, "req_id");
    if (reqId.empty()) return Reply{422, khongHopLe("req_id")};
    // A request id already recorded answers its first record.
    const Json cu = store_.query("SELECT answer FROM returns WHERE req_id = ?", {reqId});
    if (!cu.empty()) return Reply{200, bao(Json::parse(cu[0]["answer"].get<std::string>()))};
    const Json& idJ = body.value("invoice_id", Json());
    const std::optional<Json> found = idJ.is_number_integer() ? tim(idJ.get<qint64>()) : std::nullopt;
    if (!found) return Reply{404, tuChoi("INVOICE_NOT_FOUND", "No such invoice.")};
    const Json& inv = *found;
    if (inv["status"] == "cancelled") return Reply{409, tuChoi("INVOICE_CANCELLED", "This invoice was cancelled — there is nothing to return.")};
    // The approval password against the store's digest.
    const Json caiDat = caiDat_ ? *caiDat_ : dev_print::caiDatCua(store_.seed(), who["franchise_id"]);
    const std::string digest = caiDat.is_object() && caiDat.contains("change_password_sha") && caiDat["change_password_sha"].is_string()
                                   ? caiDat["change_password_sha"].get<std::string>() : std::string();
    if (digest.empty()) return Reply{409, tuChoi("APPROVAL_NOT_SET", "No approval password is set for this store.")};
    const QByteArray typed = QString::fromStdString(chu(body, "mat_khau")).toUtf8();
    if (QCryptographicHash::hash(typed, QCryptographicHash::Sha256).toHex().toStdString() != digest)
      return Reply{403, tuChoi("WRONG_PASSWORD", "Wrong approval password.")};
    const QString lyDo = QString::fromStdString(chu(body, "ly_do")).trimmed();
    if (lyDo.size() < 3) return Reply{422, tuChoi("REASON_REQUIRED", "Enter the reason for the return.")};
    const std::string cach = chu(body, "hoan_tien");
    Json choPhep = inv.value("phuong_thuc", Json::array({"cash", "bank_transfer", "card", "debt"}));
    bool duoc = false;
    for (const Json& x : choPhep) duoc = duoc || (x.is_string() && x.get<std::string>() == cach);
    if (!duoc) return Reply{422, tuChoi("METHOD_NOT_ALLOWED", "This invoice cannot be refunded that way.")};
    const std::string hangVe = chu(body, "hang_ve");
    if (hangVe != "kho" && hangVe != "huy") return Reply{422, khongHopLe("hang_ve")};
    const Json& qty = body.value("qty", Json());
    if (!qty.is_object() || qty.empty()) return Reply{422, tuChoi("QTY_REQUIRED", "Choose at least one item to return.")};
    const auto c = con(inv);
    const int soLe = soLeGoc(store_.seed());
    double tra = 0;
    Json dong = Json::array(), luu = Json::object();
    for (const auto& [k, v] : qty.items()) {
      const Json* line = nullptr;
      for (const Json& l : inv["lines"])
        if (l["line_id"].dump() == k) line = &l;
      if (!line) return Reply{422, tuChoi("LINE_NOT_FOUND", "The invoice has no line " + k + ".")};
      const double n = so(v);
      const double conLai = c.at(k);
      if (!(n > 0) || n > conLai + 0.00001) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%g", conLai);
        return Reply{422, tuChoi("QTY_TOO_HIGH", "Only " + std::string(buf) + " of " + (*line)["name"].get<std::string>() +
                                                     " can still be returned.")};
      }
      // What the guest paid for these units of the line: its own discount and promotion, its
      // share of the order's reductions, surcharge and VAT, as the bill applied them.
      const double sl = so((*line)["qty"]);
      const double hoan = hoanDong(so((*line)["net"]), sl, std::max(0.0, sl - conLai), n, soLe);
      tra += hoan;
      luu[k] = n;
      dong.push_back({{"ten", (*line)["name"]}, {"sl", v}, {"gia", tron(hoan / n, 4)}, {"tien", hoan}});
    }
    // Never more than the bill took, with the refunds recorded before.
    double daHoan = 0;
    for (const Json& r : store_.query("SELECT answer FROM returns WHERE invoice_id = ? AND franchise_id = ?", {inv["id"], fid})) {
      const Json a = Json::parse(r["answer"].get<std::string>(), nullptr, false);
      if (a.is_object()) daHoan += so(a.value("tien", Json(0)));
    }
    const double tien = std::max(0.0, std::min(tron(tra, soLe), tron(so(inv["final_total"]) - daHoan, soLe)));
    const QDateTime now = QDateTime::currentDateTime();
    const Json dem = store_.query("SELECT COUNT(*) AS n FROM returns WHERE at >= ?",
                                  {QDateTime(now.date(), QTime(0, 0)).toMSecsSinceEpoch()});
    char soTra[32];
    std::snprintf(soTra, sizeof soTra, "TH%s-%03lld", now.toString("yyMMdd").toStdString().c_str(),
                  static_cast<long long>(dem[0]["n"].get<qint64>() + 1));
    const Json answer{{"so", soTra},
                      {"goc", inv["invoice_no"]},
                      {"ngay", now.toString("yyyy-MM-dd HH:mm").toStdString()},
                      {"tien", tien},
                      {"hoan_tien", cach},
                      {"hang_ve", hangVe},
                      {"ly_do", lyDo.toStdString()},
                      {"dong", dong}};
    store_.exec("INSERT INTO returns (req_id, invoice_id, franchise_id, qty, answer, at) VALUES (?, ?, ?, ?, ?, ?)",
                {reqId, inv["id"], fid, luu.dump(), answer.dump(), now.toMSecsSinceEpoch()});
    // Goods back to stock show in the store's stock figures.
    if (hangVe == "kho" && fid > 0) {
      moKho();
      const Json cur = store_.query("SELECT moc FROM stock_cursor WHERE franchise_id = ?", {fid});
      const qint64 moc = (cur.empty() ? 0 : cur[0]["moc"].get<qint64>()) + 1;
      bool doi = false;
      for (const Json& l : inv["lines"]) {
        const std::string k = l["line_id"].dump();
        if (!luu.contains(k)) continue;
        Json vid = l.value("variation_id", Json());
        if (vid.is_null()) {
          const Json p = store_.query("SELECT v.id FROM products p JOIN variations v ON v.product_id = p.id"
                                      " WHERE json_extract(p.json, '$.name') = ? ORDER BY v.id LIMIT 1", {l["name"]});
          if (!p.empty()) vid = p[0]["id"];
        }
        if (vid.is_null()) continue;
        store_.exec("UPDATE stock SET on_hand = on_hand + ?, moc = ? WHERE franchise_id = ? AND variation_id = ?",
                    {luu[k], moc, fid, vid});
        doi = doi || store_.changes() > 0;
      }
      if (doi) {
        store_.exec("INSERT OR REPLACE INTO stock_cursor VALUES (?, ?)", {fid, moc});
        store_.exec("INSERT OR REPLACE INTO signals (name, text) VALUES (?, ?)",
                    {"stock-" + std::to_string(fid) + ".txt", std::to_string(moc)});
      }
    }
    return Reply{200, bao(answer)};
  }
  return std::nullopt;
}
