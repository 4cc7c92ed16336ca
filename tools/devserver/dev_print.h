#pragma once
// The demo chain's printing data: a store logo for every store, so that bills print one, and
// the payment-QR settings of the stores that print a payment QR.
#include <nlohmann/json.hpp>

class DevStore;

namespace dev_print {
// Stores the drawn demo logo as each store's "pos_logo" configuration document, and the demo bill
// templates (an 80 mm graphic bill with the logo, in use; a 58 mm text bill; an A4 page) and
// kitchen template as "pos_mau_hoa_don", "pos_mau_hd_ds" and "pos_mau_phieu_bep".
void gieoLogo(DevStore& store);
// The store settings sent to a store (franchise id fid): the chain's, with that store's own
// ("store_settings_by_store" of the seed) over them.
nlohmann::ordered_json caiDatCua(const nlohmann::ordered_json& seed, const nlohmann::ordered_json& fid);
}  // namespace dev_print
