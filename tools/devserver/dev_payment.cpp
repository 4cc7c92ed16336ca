// The payment's test controls of the devserver: what the back end holds of the invoices.
#include "dev_server.h"
#include "dev_store.h"

// "/__dev/invoices": every received invoice as {"uuid", "invoice_code", "order_code",
// "final_total"}, in the order received.
std::optional<DevServer::Reply> DevServer::controlPayment(const QString& path, const Json&) {
  if (path != QLatin1String("/__dev/invoices")) return std::nullopt;
  const Json rows = store_.query(
      "SELECT uuid, invoice_code, json_extract(payload, '$.order_code') AS order_code, "
      "json_extract(payload, '$.final_total') AS final_total FROM invoices ORDER BY rowid");
  return Reply{200, QByteArray::fromStdString(Json{{"success", true}, {"data", rows}}.dump())};
}
