/*
 * Builds the audit record of a sales action and queues it in the database's outbox. banGhi only
 * assembles the JSON from its arguments; ghi stores it and lets failures through, while
 * ghiKhongCho wraps ghi and turns a failure into a log entry. The storing coroutines take their
 * arguments by value, so these stay alive while the task is suspended.
 */
#include "services/nhat_ky_don.h"

#include <QUuid>

#include "base/nhat_ky_app.h"
#include "db/app_db.h"

namespace nhat_ky_don {

namespace {
using doc_json::s;
}  // namespace

Json banGhi(const QString& action, const ChiTiet& c, const BoiCanh& b) {
  Json r = Json::object();
  r["action"] = s(action);
  // The current table's order code when no table is named; else only what the caller passes.
  const std::optional<QString> ma = c.ban ? c.maDon : b.maDonHienTai;
  // Unlike the optional entries, this key is present even without a code. Naming table 7 without
  // maDon gives null and "Table 7", although the current table may have an order.
  r["order_code"] = ma ? Json(s(*ma)) : Json(nullptr);
  if (c.invoiceCode) r["invoice_code"] = s(*c.invoiceCode);
  if (c.them && c.them->is_object()) {
    // The extras go in before the keys below, so an extra "user_id" is overwritten, while an extra
    // "action" replaces the one set above.
    for (auto it = c.them->begin(); it != c.them->end(); ++it) r[it.key()] = it.value();
  }
  r["table_name"] = "Table " + std::to_string(c.ban.value_or(b.banHienTai));
  r["user_id"] = b.userId.value_or(0);
  r["user_name"] = s(b.userName);
  r["acted_at"] = s(b.luc.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
  if (c.item) r["item_name"] = s(*c.item);
  if (c.oldV) r["old_value"] = s(*c.oldV);
  if (c.newV) r["new_value"] = s(*c.newV);
  if (c.amount) r["amount"] = *c.amount;
  if (c.meta && !c.meta->is_null()) r["meta"] = *c.meta;
  return r;
}

QCoro::Task<> ghi(std::shared_ptr<AppDb> db, std::optional<qint64> locationId, Json record) {
  // Checked before anything is queued, as the row needs a location.
  if (!locationId || !db) throw KhongCoNoiGhi();
  const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
  auto job = db->enqueue(uuid, QString::fromLatin1(kLoai), QString::fromStdString(record.dump()), *locationId);
  co_await job;
}

QCoro::Task<> ghiKhongCho(std::shared_ptr<AppDb> db, std::optional<qint64> locationId, Json record) {
  QString why;
  try {
    // The record is copied, not moved, because the log entry below still needs it after a failure.
    auto job = ghi(std::move(db), locationId, record);
    co_await job;
    co_return;
  } catch (const std::exception& e) {
    why = QString::fromUtf8(e.what());
  } catch (...) {
    why = QStringLiteral("unknown error");
  }
  NhatKy::e(QStringLiteral("order_log"),
            QStringLiteral("not stored (") + why + QStringLiteral("): ") + QString::fromStdString(record.dump()));
}

}  // namespace nhat_ky_don
