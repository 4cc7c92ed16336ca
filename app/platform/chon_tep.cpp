#include "platform/chon_tep.h"

namespace chon_tep {

Fn& hop() {
  static Fn fn;
  return fn;
}

QCoro::Task<std::optional<QString>> chon(QString title, QString filter) {
  const Fn fn = hop();  // a copy: the installed dialog may change while it is open
  if (!fn) co_return std::nullopt;
  auto job = fn(std::move(title), std::move(filter));
  std::optional<QString> path = co_await job;
  if (path && path->trimmed().isEmpty()) path.reset();
  co_return path;
}

}  // namespace chon_tep
