// A development aid: with the development back end
// (VP_DEV_SERVER) and VP_DEV_TABLES=N, the sales screen opens tables 1..N once the catalog is
// loaded (within a minute) and then changes them through the screen's own rebuild, one unit of a product every
// 700 ms, round the tables, each change logged ("dev change"). tools/ban_mo_kill.sh uses it to
// kill a terminal during changes and to check what comes back.
#include <chrono>

#include <QCoro/QCoroTimer>
#include <QPointer>

#include "base/nhat_ky_app.h"
#include "order/ban_mo.h"
#include "screens/pos_screen/pos_screen_state.h"

std::optional<int> PosScreenState::soBanThuDev() {
  if (qEnvironmentVariable("VP_DEV_SERVER").trimmed().isEmpty()) return std::nullopt;
  bool ok = false;
  const int n = qEnvironmentVariable("VP_DEV_TABLES").toInt(&ok);
  if (!ok || n < 1) return std::nullopt;
  return std::min(n, 50);
}

QCoro::Task<> PosScreenState::banThuDev(int n) {
  using namespace std::chrono_literals;
  QPointer<PosScreenState> self(this);
  // The first start of a terminal has its catalog only after the start-up download.
  QList<ProdPtr> mon;
  for (int i = 0; i < 300 && self && hien_; ++i) {
    if (!dangTaiMon && !(mon = catalogBan.dsMonTatCa()).isEmpty()) break;
    co_await QCoro::sleepFor(200ms);
  }
  if (!self || !hien_) co_return;
  if (mon.isEmpty()) {
    NhatKy::w(QStringLiteral("ban_mo"), QStringLiteral("dev tables: the catalog is empty"));
    co_return;
  }
  for (qint64 ban = 1; ban <= n; ++ban) {
    if (cac().banCoMo(ban)) continue;
    auto open = moBanMoi(ban);
    co_await open;
    if (!self || !hien_) co_return;
  }
  for (qint64 k = 0;; ++k) {
    const qint64 ban = 1 + k % n;
    const ProdPtr p = mon[(k / n) % mon.size()];
    qint64 qty = 0;
    capNhat([&] {
      banHienTai = ban;
      QList<CartLine>& lines = cac().cua(ban).lines;
      for (CartLine& l : lines) {
        if (l.productId == p->productId && l.variationId == p->variationId && l.sentQty == 0) {
          qty = ++l.qty;
          return;
        }
      }
      CartLine line(p->productId, p->variationId, p->name, 1, p->price);
      line.category = p->category;
      lines << line;
      qty = 1;
    });
    NhatKy::i(QStringLiteral("ban_mo"),
              QStringLiteral("dev change %1: table %2, %3 x%4").arg(k).arg(ban).arg(p->name).arg(qty));
    co_await QCoro::sleepFor(700ms);
    if (!self || !hien_) co_return;
  }
}
