#pragma once
// The queue of kitchen reports of web orders ({"id", "tt", "loi"?}, "tt" one of "ok", "loi",
// "tay"), sent in order to the back end. At most one report per web order is queued: a newer one
// replaces it. A network failure ends the run and keeps the rest; a refusal drops the report.
//
// One run at a time (dangDay). A sent report leaves the queue only as the exact report sent, so
// one that replaced it during the run stays for the next run.
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include "base/doc_json.h"

// Made with std::make_shared: a run keeps the queue alive until it ends.
class BaoBep : public std::enable_shared_from_this<BaoBep> {
 public:
  // Sends one report; a failure throws (read with loi_api::loiDeHieu).
  using Gui = std::function<QCoro::Task<>(qint64 id, QString tt, std::optional<QString> loi)>;
  // Saves the queue (with the failure records); never throws.
  using Luu = std::function<QCoro::Task<>()>;

  BaoBep(Gui gui, Luu luu) : gui_(std::move(gui)), luu_(std::move(luu)) {}

  // Queues one report per distinct id (replacing queued ones), saves, then sends.
  QCoro::Task<> bao(QList<qint64> ids, QString tt, std::optional<QString> loi = std::nullopt);
  // Sends the queue; nothing while a run is in progress or the queue is empty.
  QCoro::Task<> day();

  QList<Json> cho;
  bool dangDay = false;

 private:
  Gui gui_;
  Luu luu_;
};
