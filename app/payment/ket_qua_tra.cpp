#include "payment/ket_qua_tra.h"

QString KetQuaTruThe::maChe() const {
  if (maThe.size() < 5) return maThe;
  return QStringLiteral("****") + maThe.right(4);
}

Json KetQuaTruThe::dongThanhToan() const {
  Json o = Json::object();
  o["method"] = "prepaid";
  o["currency"] = "USD";
  o["amount"] = tienTru;
  o["prepaid_txn_id"] = maGiaoDich;
  o["card_code"] = maThe.toStdString();
  return o;
}
