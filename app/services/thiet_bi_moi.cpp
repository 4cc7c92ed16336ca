#include "services/thiet_bi_moi.h"

#include <stdexcept>

#include "api/pos_api.h"
#include "base/doc_json.h"
#include "base/ma_thiet_bi.h"
#include "base/nhat_ky_app.h"
#include "base/pref_store.h"
#include "services/session.h"

namespace thiet_bi_moi {

QCoro::Task<qint64> lam(PosApi& api, Session& session, PrefStore& prefs) {
  const std::optional<qint64> quan = session.franchiseId();
  if (!quan) throw std::runtime_error("this terminal is not in a store");
  const QString khoa = ma_thiet_bi::tao();
  auto assign = api.setFranchise(*quan, khoa);
  const Json reply = co_await assign;
  const Json* device = doc_json::truong(reply, "device");
  const std::optional<qint64> so = device ? doc_json::soNguyenCat(*device, "pos_no") : std::nullopt;
  if (!so || *so <= 0) throw std::runtime_error("the head office gave no terminal number");
  // The key first: a number kept without its key would lift the stop while the old key is
  // still the other terminal's.
  auto keep = ma_thiet_bi::luu(prefs, khoa);
  co_await keep;
  auto store = session.setStore(quan, so, session.tenQuan(), session.locationId());
  co_await store;
  NhatKy::w(QStringLiteral("thiet_bi"), QStringLiteral("this computer is a new terminal of store %1: POS %2").arg(*quan).arg(*so));
  co_return *so;
}

}  // namespace thiet_bi_moi
