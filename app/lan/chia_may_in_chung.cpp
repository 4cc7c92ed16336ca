// The process-wide printer-sharing relay: it takes the store's local senders by the store LAN's
// one rule for local addresses.
#include "lan/ky_lan.h"
#include "print/chia_may_in.h"
#include "print/print_service.h"
#include "services/toan_cuc.h"

ChiaMayIn& ChiaMayIn::chung() {
  static ChiaMayIn* c = [] {
    PhuThuoc p;
    p.db = [] { return app::db(); };
    p.sendBill = [](Json config, QByteArray bytes) { return PrintService::chung().sendBill(std::move(config), std::move(bytes)); };
    p.laNoiBo = [](const QHostAddress& a) { return ky_lan::laDiaChiNoiBo(a); };
    return new ChiaMayIn(std::move(p));
  }();
  return *c;
}
