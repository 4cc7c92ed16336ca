#include "payment/ket_qua_tra.h"

#include "base/gioi_han.h"
#include "payment/doc_so.h"
#include "services/ty_gia.h"

KetQuaTruThe KetQuaTruThe::tuJson(const Json& data, const QString& requestId) {
  KetQuaTruThe k;
  k.maYeuCauThe = requestId;
  if (!data.is_object()) return k;
  auto text = [&data](std::string_view key) {
    const Json& v = doc_json::giaTri(data, key);
    return v.is_null() ? QString() : doc_json::vanBan(v).value_or(QString());
  };
  k.maGiaoDich = doc_so::soNguyen(doc_json::giaTri(data, "txn_id"));
  k.maThe = text("card_code");
  k.chuThe = text("holder");
  // What was charged is the bill's: an amount outside its bound makes the answer unreadable
  // (logged), so the charge counts as not known and is reversed. The balance is only shown.
  k.tienTru = gioi_han::neuCo(data, "amount", gioi_han::kTien, u"prepaid charge").value_or(0.0);
  k.soDu = gioi_han::doc(data, "balance", gioi_han::kTien, u"prepaid charge").value_or(0.0);
  return k;
}

QString KetQuaTruThe::maChe() const {
  if (maThe.size() < 5) return maThe;
  return QStringLiteral("****") + maThe.right(4);
}

Json KetQuaTruThe::dongThanhToan() const {
  Json o = Json::object();
  o["method"] = "prepaid";
  o["currency"] = TyGia::goc.toStdString();  // the card is charged in the base currency
  o["amount"] = tienTru;
  o["prepaid_txn_id"] = maGiaoDich;
  o["card_code"] = maThe.toStdString();
  return o;
}
