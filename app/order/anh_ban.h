#pragma once
// The table-status snapshot the back end shows: one compact object per active table, built from
// the tables' JSON alone. Pure.
#include <QMap>

#include "base/doc_json.h"

namespace anh_ban {

// From table number -> table JSON (with "resv", the booked-for time in ms, where the caller adds
// it): the tables that have lines, an "openedAt" or a "resv", in ascending number, each
// {"no", "since", "bill", "bc", "guests", "open", "serving", ["resv"], "total", "items"} with
// items {"n", "q", ["note"], "k"}. "total" is price x qty - reduction summed, at 4 decimals.
Json anhBan(const QMap<qint64, Json>& tables);

}  // namespace anh_ban
