/*
 * Reads a prepaid card from the back end's reply, works out what it can pay, and supports the
 * charge with request ids and a test for clear refusals. Reading is tolerant: a bad field becomes
 * its empty value and does not fail the whole look-up.
 */
#include "payment/the_tra_truoc.h"

#include <algorithm>
#include <chrono>

#include <QRandomGenerator>

#include "base/gioi_han.h"
#include "base/money.h"
#include "payment/doc_so.h"

namespace {

QString vanBanTruong(const Json& o, std::string_view key) {
  if (!o.is_object()) return {};
  const Json* v = doc_json::truong(o, key);
  if (!v || v->is_null()) return {};
  return doc_json::vanBan(*v).value_or(QString());
}

// The text "true" or the number 1 reads false, so a malformed reply cannot make a card usable.
bool dungJson(const Json& o, std::string_view key) {
  if (!o.is_object()) return false;
  const Json* v = doc_json::truong(o, key);
  return v && v->is_boolean() && v->get<bool>();
}

}  // namespace

TheTra TheTra::tuJson(const Json& data) {
  TheTra t;
  t.maThe = vanBanTruong(data, "code");
  t.chuThe = vanBanTruong(data, "holder");
  t.soDienThoai = vanBanTruong(data, "phone");
  t.lyDo = vanBanTruong(data, "reason");
  // A balance that is no amount (no number, beyond the keypad's twelve digits) reads 0: the
  // card pays nothing (logged).
  t.soDu = data.is_object() ? gioi_han::doc(data, "balance", gioi_han::kTien, u"prepaid card").value_or(0.0) : 0.0;
  t.coPin = dungJson(data, "has_pin");
  t.dungDuoc = dungJson(data, "usable");
  return t;
}

namespace the_tra_truoc {

// A share of 30 against a balance of 20.5 gives 20.5; a negative balance gives 0.
double phanTheTra(double due, double balance) {
  const double x = std::min(due, balance);
  return x < 0 ? 0.0 : lamTron4(x);
}

// Matched exactly; an unknown or empty code answers false, leaving the outcome open. Add a code
// only if it proves that nothing was charged.
bool laTuChoiRo(const QString& code) {
  static const QStringList ro = {"PIN_WRONG",      "CARD_LOCKED", "INSUFFICIENT",    "CARD_UNUSABLE",
                                 "CARD_NOT_FOUND", "BAD_AMOUNT",  "REQ_ID_REQUIRED", "PREPAID_OFF",
                                 "NO_STORE",       "REQ_ID_REUSED", "ALREADY_REVERSED", "CODE_REQUIRED"};
  return ro.contains(code);
}

// Each call makes a new id, so a retry has to send the first one again.
QString taoMaYeuCau() {
  const qint64 us =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return QStringLiteral("pp-%1-%2").arg(us).arg(QRandomGenerator::global()->bounded(1u << 30));
}

}  // namespace the_tra_truoc
