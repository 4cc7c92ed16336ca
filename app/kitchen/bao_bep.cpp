/*
 * Queues kitchen reports and sends them one at a time through gui_. bao replaces queued reports,
 * saves and then calls day, which walks a copy of the queue, because cho can change at each
 * co_await, and saves again what is left.
 */
#include "kitchen/bao_bep.h"

#include "api/loi_api.h"

QCoro::Task<> BaoBep::bao(QList<qint64> ids, QString tt, std::optional<QString> loi) {
  const std::shared_ptr<BaoBep> giu = shared_from_this();
  QList<qint64> seen;
  for (qint64 id : ids) {
    if (seen.contains(id)) continue;
    seen << id;
    // The new report goes to the end, so a replaced one loses its place in the order.
    cho.removeIf([id](const Json& r) { return r.is_object() && r.value("id", Json()) == Json(id); });
    Json r{{"id", id}, {"tt", tt.toStdString()}};
    if (loi && !loi->isEmpty()) r["loi"] = loi->toStdString();
    cho.append(r);
  }
  if (luu_) {
    auto save = luu_();
    co_await save;
  }
  auto send = day();
  co_await send;
}

QCoro::Task<> BaoBep::day() {
  if (dangDay || cho.isEmpty()) co_return;
  const std::shared_ptr<BaoBep> giu = shared_from_this();
  dangDay = true;
  const QList<Json> ban = cho;
  try {
    for (const Json& r : ban) {
      if (!r.is_object() || !r.contains("id") || !r["id"].is_number_integer()) {
        cho.removeOne(r);
        continue;
      }
      const qint64 id = r["id"].get<qint64>();
      const QString tt = r.contains("tt") && r["tt"].is_string() ? QString::fromStdString(r["tt"].get<std::string>()) : QString();
      std::optional<QString> loi;
      if (r.contains("loi") && r["loi"].is_string()) loi = QString::fromStdString(r["loi"].get<std::string>());
      bool stop = false;
      try {
        auto job = gui_(id, tt, loi);
        co_await job;
      } catch (...) {
        const QString ma = loi_api::loiDeHieu(std::current_exception()).ma();
        // These four codes end the run with this report and the later ones still queued; any other
        // failure drops the report like a sent one.
        stop = ma == QLatin1String("OFFLINE") || ma == QLatin1String("TIMEOUT") || ma == QLatin1String("SERVER_ERROR") ||
               ma == QLatin1String("BAD_RESPONSE");
      }
      if (stop) break;
      cho.removeOne(r);  // sent or refused: this exact report only
    }
    if (luu_) {
      auto save = luu_();
      co_await save;
    }
  } catch (...) {
    // Left true, the flag would make every later call of day return at once.
    dangDay = false;
    throw;
  }
  dangDay = false;
}
