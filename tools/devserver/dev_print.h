#pragma once
// The demo chain's printing data: a store logo for every store, so that bills print one.
class DevStore;

namespace dev_print {
// Stores the drawn demo logo as each store's "pos_logo" configuration document.
void gieoLogo(DevStore& store);
}  // namespace dev_print
