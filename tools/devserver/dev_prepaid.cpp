// The devserver's prepaid cards: GET "/prepaid/card", POST "/prepaid/charge" and POST
// "/prepaid/reverse" over the demo cards of the seed ("prepaid_cards"). A charge is applied at
// most once per request id; a reversal that arrives before its charge makes that charge
// refused. The demo card whose "lose_first_answer" is set applies each new charge but answers it
// with a 503, as a lost answer would look to the terminal; the retry gets the same charge.
#include <QUrlQuery>

#include "dev_server.h"
#include "dev_store.h"
#include "dev_tra_loi.h"

namespace {

using dev_tra_loi::bao;
using dev_tra_loi::tuChoi;

// Reads an amount sent as a JSON number or as text, so "12.5" and 12.5 both give 12.5. Whatever
// cannot be read gives -1, which the charge refuses later with its test for a positive amount, so
// callers need no separate error path.
double soTien(const Json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    bool ok = false;
    const double d = QString::fromStdString(v.get<std::string>()).toDouble(&ok);
    return ok ? d : -1;
  }
  return -1;
}

// A body that is no object, a missing key and a value of another type all give an empty text, so
// callers test one condition. The contains test must come before o[key], because reading a missing
// key of a const Json is undefined.
std::string chuoiCua(const Json& o, const char* key) {
  if (!o.is_object() || !o.contains(key) || !o[key].is_string()) return {};
  return o[key].get<std::string>();
}

}  // namespace

// Creates the three tables on first use and fills in the seed's cards. The flag makes later calls
// return at once, so each entry point can call this first at little cost.
void DevServer::moThe() {
  if (theSan_) return;
  theSan_ = true;
  store_.exec("CREATE TABLE IF NOT EXISTS prepaid_cards (code TEXT PRIMARY KEY, holder TEXT, phone TEXT, balance REAL,"
              " pin TEXT, usable INTEGER, reason TEXT, locked INTEGER, wrong_pins INTEGER, lose_first INTEGER)");
  store_.exec("CREATE TABLE IF NOT EXISTS prepaid_txns (txn_id INTEGER PRIMARY KEY AUTOINCREMENT, req_id TEXT UNIQUE, code TEXT,"
              " amount REAL, balance REAL, invoice_code TEXT, reversed INTEGER DEFAULT 0, answered INTEGER DEFAULT 0)");
  // Reversed request ids are kept apart from the charges, because a reversal may name a request id
  // that has no charge row yet.
  store_.exec("CREATE TABLE IF NOT EXISTS prepaid_reversed (req_id TEXT PRIMARY KEY)");
  // Cards already in the store are left as they are, so balances, PIN counts and locks are not
  // overwritten by the seed.
  if (!store_.query("SELECT 1 FROM prepaid_cards LIMIT 1").empty()) return;
  const Json& seed = store_.seed();
  if (!seed.contains("prepaid_cards")) return;
  for (const Json& c : seed["prepaid_cards"]) {
    // The insert names no columns, so the values must follow the order of the CREATE TABLE above;
    // the literal 0 in ninth place is wrong_pins.
    store_.exec("INSERT INTO prepaid_cards VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, ?)",
                {c.value("code", std::string()), c.value("holder", std::string()), c.value("phone", std::string()),
                 c.value("balance", 0.0), c.value("pin", std::string()), c.value("usable", true) ? 1 : 0,
                 c.value("reason", std::string()), c.value("locked", false) ? 1 : 0, c.value("lose_first_answer", false) ? 1 : 0});
  }
}

// The first moThe makes sure the tables exist before they are emptied. The flag must then be
// cleared, or the second moThe would return at once and leave no cards. Because txn_id is
// AUTOINCREMENT, SQLite does not hand out the ids of deleted charges again.
void DevServer::resetPrepaid() {
  moThe();
  store_.exec("DELETE FROM prepaid_cards");
  store_.exec("DELETE FROM prepaid_txns");
  store_.exec("DELETE FROM prepaid_reversed");
  theSan_ = false;
  moThe();
}

// Gets the path with "/api/v1" already taken off. nullopt means that the path belongs to another
// handler; a path under "/prepaid/" always gets a reply here, if only the 404 at the end.
std::optional<DevServer::Reply> DevServer::apiPrepaid(const QHttpServerRequest& req, const QString& path,
                                                      const std::string& method, const Json& body, const Json& who) {
  if (!path.startsWith(QLatin1String("/prepaid/"))) return std::nullopt;
  moThe();
  // An unknown code gives a null Json, which callers must test before reading any column.
  auto the = [this](const std::string& code) {
    const Json r = store_.query("SELECT * FROM prepaid_cards WHERE code = ?", {code});
    return r.empty() ? Json() : r[0];
  };
  // The card as the terminal sees it: the PIN itself is left out and only has_pin tells that one
  // is needed. A lock makes the card unusable whatever its usable column says, and its message
  // replaces the stored reason.
  auto moTa = [](const Json& c) {
    const bool locked = c["locked"].get<qint64>() != 0;
    const bool usable = c["usable"].get<qint64>() != 0 && !locked;
    std::string reason = c["reason"].get<std::string>();
    if (locked) reason = "The card is locked after wrong PINs; the manager can unlock it on the web.";
    return Json{{"code", c["code"]},          {"holder", c["holder"]},
                {"phone", c["phone"]},        {"balance", c["balance"]},
                {"has_pin", !c["pin"].get<std::string>().empty()},
                {"usable", usable},           {"reason", usable ? std::string() : reason}};
  };

  if (path == QLatin1String("/prepaid/card") && method == "GET") {
    // Trimmed and upper-cased before the lookup, so " vip01 " finds a card stored as "VIP01".
    const std::string code = QUrlQuery(req.url()).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded).trimmed().toUpper().toStdString();
    if (code.empty()) return Reply{422, tuChoi("CODE_REQUIRED", "Scan or type the card code.")};
    const Json c = the(code);
    if (c.is_null()) return Reply{404, tuChoi("CARD_NOT_FOUND", "No card has this code.")};
    return Reply{200, bao(moTa(c))};
  }

  if (path == QLatin1String("/prepaid/charge") && method == "POST") {
    if (who["franchise_id"].is_null()) return Reply{422, tuChoi("NO_STORE", "Choose a store.")};
    const std::string code = chuoiCua(body, "code");
    const std::string reqId = chuoiCua(body, "req_id");
    if (code.empty()) return Reply{422, tuChoi("CODE_REQUIRED", "Scan or type the card code.")};
    if (reqId.empty()) return Reply{422, tuChoi("REQ_ID_REQUIRED", "The charge has no request id.")};
    const double amount = body.is_object() && body.contains("amount") ? soTien(body["amount"]) : -1;
    // Looked up before the charge and the card, so a charge that arrives after its own reversal is
    // refused without touching the balance or the PIN count.
    if (!store_.query("SELECT 1 FROM prepaid_reversed WHERE req_id = ?", {reqId}).empty())
      return Reply{409, tuChoi("ALREADY_REVERSED", "This payment was cancelled; start it again.")};
    // A known request id is a retry. It is answered from the stored row, ahead of the lock, PIN
    // and balance checks, since the money has already been taken.
    const Json done = store_.query("SELECT * FROM prepaid_txns WHERE req_id = ?", {reqId});
    if (!done.empty()) {
      const Json& t = done[0];
      if (t["reversed"].get<qint64>() != 0) return Reply{409, tuChoi("ALREADY_REVERSED", "This payment was cancelled; start it again.")};
      // A retry must repeat the same card and amount; the small tolerance absorbs floating-point
      // noise. A retry with an unreadable amount compares as -1 and is refused too.
      if (t["code"].get<std::string>() != code || std::abs(t["amount"].get<double>() - amount) > 1e-9)
        return Reply{409, tuChoi("REQ_ID_REUSED", "This request id was used for another charge.")};
      store_.exec("UPDATE prepaid_txns SET answered = 1 WHERE req_id = ?", {reqId});
      const Json c = the(code);
      // The balance comes from the charge row, not from the card. If 30 was taken from 100 and
      // another charge then took 20, a retry of the first still answers 70 while the card holds
      // 50.
      return Reply{200, bao({{"txn_id", t["txn_id"]}, {"card_code", code}, {"holder", c["holder"]},
                             {"amount", t["amount"]}, {"balance", t["balance"]}})};
    }
    const Json c = the(code);
    if (c.is_null()) return Reply{404, tuChoi("CARD_NOT_FOUND", "No card has this code.")};
    if (c["locked"].get<qint64>() != 0) return Reply{423, tuChoi("CARD_LOCKED", "The card is locked after wrong PINs.")};
    if (c["usable"].get<qint64>() == 0) return Reply{422, tuChoi("CARD_UNUSABLE", c["reason"].get<std::string>())};
    const std::string pin = c["pin"].get<std::string>();
    if (!pin.empty() && chuoiCua(body, "pin") != pin) {
      // Counts tries since the last charge that went through. With two wrong tries stored, the
      // next one makes 3, sets locked and answers 423; from then on the lock check above refuses
      // even the right PIN.
      const qint64 sai = c["wrong_pins"].get<qint64>() + 1;
      store_.exec("UPDATE prepaid_cards SET wrong_pins = ?, locked = ? WHERE code = ?", {sai, sai >= 3 ? 1 : 0, code});
      if (sai >= 3) return Reply{423, tuChoi("CARD_LOCKED", "Three wrong PINs: the card is locked.")};
      return Reply{403, tuChoi("PIN_WRONG", "Wrong PIN. Ask the customer to type it again.")};
    }
    // Written as a negation so that NaN, which compares false with everything, is refused together
    // with zero and negative amounts.
    if (!(amount > 0)) return Reply{422, tuChoi("BAD_AMOUNT", "The amount to charge is not valid.")};
    const double balance = c["balance"].get<double>();
    if (amount > balance + 1e-9) return Reply{422, tuChoi("INSUFFICIENT", "The card balance is too low for this amount.")};
    // Rounded to four decimals so that binary fractions do not pile up: 0.3 - 0.1 is stored as
    // 0.2, not 0.19999999999999998. An amount above the balance by less than the tolerance leaves
    // zero.
    const double after = std::round((balance - amount) * 10000) / 10000;
    store_.exec("UPDATE prepaid_cards SET balance = ?, wrong_pins = 0 WHERE code = ?", {after, code});
    store_.exec("INSERT INTO prepaid_txns (req_id, code, amount, balance, invoice_code) VALUES (?, ?, ?, ?, ?)",
                {reqId, code, amount, after, chuoiCua(body, "invoice_code")});
    // Must come after both writes: the charge stands, with answered still 0. The retry finds its
    // row by request id, sets answered to 1 and replies 200.
    if (c["lose_first"].get<qint64>() != 0) return Reply{503, tuChoi("UNAVAILABLE", "The card service did not answer in time.")};
    store_.exec("UPDATE prepaid_txns SET answered = 1 WHERE req_id = ?", {reqId});
    const Json t = store_.query("SELECT txn_id FROM prepaid_txns WHERE req_id = ?", {reqId});
    return Reply{200, bao({{"txn_id", t[0]["txn_id"]}, {"card_code", code}, {"holder", c["holder"]},
                           {"amount", amount}, {"balance", after}})};
  }

  if (path == QLatin1String("/prepaid/reverse") && method == "POST") {
    const std::string reqId = chuoiCua(body, "req_id");
    if (reqId.empty()) return Reply{422, tuChoi("REQ_ID_REQUIRED", "The reversal has no request id.")};
    // The amount goes back once at most: a repeat finds reversed already set and skips the refund.
    // Both cases answer 200, and the "reversed" field tells whether this call moved money.
    const Json t = store_.query("SELECT * FROM prepaid_txns WHERE req_id = ?", {reqId});
    bool reversed = false;
    if (!t.empty() && t[0]["reversed"].get<qint64>() == 0) {
      store_.exec("UPDATE prepaid_cards SET balance = round(balance + ?, 4) WHERE code = ?", {t[0]["amount"], t[0]["code"]});
      store_.exec("UPDATE prepaid_txns SET reversed = 1 WHERE req_id = ?", {reqId});
      reversed = true;
    }
    // Recorded even when no charge was found; this row is what makes a late charge with the same
    // id fail.
    store_.exec("INSERT OR IGNORE INTO prepaid_reversed (req_id) VALUES (?)", {reqId});
    return Reply{200, bao({{"req_id", reqId}, {"reversed", reversed}})};
  }
  return Reply{404, tuChoi("NOT_FOUND", "No such endpoint.")};
}

// "/__dev/prepaid": every card with its balance and every charge, for the tests and the demo.
std::optional<DevServer::Reply> DevServer::controlPrepaid(const QString& path) {
  if (path != QLatin1String("/__dev/prepaid")) return std::nullopt;
  // The tables may not exist yet when this is the first prepaid request, so they are opened before
  // the queries.
  moThe();
  return Reply{200, bao({{"cards", store_.query("SELECT code, balance, locked, wrong_pins FROM prepaid_cards ORDER BY code")},
                         {"charges", store_.query("SELECT txn_id, req_id, code, amount, balance, invoice_code, reversed, answered"
                                                  " FROM prepaid_txns ORDER BY txn_id")}})};
}
