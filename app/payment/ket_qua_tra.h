#pragma once
// The result of the payment dialog for one payer and the values it carries: the room charged,
// the prepaid-card charge and the debtor of a sale on credit.
#include <memory>
#include <optional>

#include <QDateTime>
#include <QList>
#include <QString>

#include "base/doc_json.h"
#include "hotel/phong_khach_san.h"  // PhongDangO, DsPhongDangO: the rooms a sale can be charged to

// A prepaid-card charge as the back end confirmed it; amounts in US dollars.
struct KetQuaTruThe {
  qint64 maGiaoDich = 0;  // the back end's transaction id
  QString maThe{};        // the card code
  QString chuThe{};       // the card holder
  QString maYeuCauThe{};  // the request id, also the key of a reversal
  double tienTru = 0;     // amount charged
  double soDu = 0;        // balance after the charge
  // Held by every copy: keeps the charge's job of the store's file in hand until the last copy
  // goes (payment/viec_the); not part of the value.
  struct Giu {
    std::shared_ptr<const void> p;
    bool operator==(const Giu&) const { return true; }
  };
  Giu giu{};

  // The charge reply's data and the request id of the charge; missing numbers read as 0, missing
  // texts as empty; an amount there but outside its bound (no number, beyond the keypad's twelve
  // digits) throws LoiDinhDang (logged): the charge's outcome is not known. Such a balance
  // reads 0.
  static KetQuaTruThe tuJson(const Json& data, const QString& requestId);
  // The card code for display: "****" and its last 4 characters when it has 5 or more.
  QString maChe() const;
  // The invoice payment line {"method": "prepaid", "currency": "USD", "amount", "prepaid_txn_id",
  // "card_code"}.
  Json dongThanhToan() const;
  bool operator==(const KetQuaTruThe&) const = default;
};

// The customer a sale on credit is written to: its customer id and its name (the id when it
// has no name).
struct KhachNo {
  QString id;
  QString ten;
  bool operator==(const KhachNo&) const = default;
};

// One payer's payment.
// (Every member has an initializer, so designated initializers may leave any out.)
struct KetQuaTra {
  QString cach{};     // "cash", "bank_transfer", "room_charge", "prepaid", "credit"; "deposit"
  QString tienTe{};   // currency code of the amounts below
  double tienNhan = 0;  // amount received
  double tienThoi = 0;  // change given
  bool inHoaDon = false;
  std::optional<PhongDangO> phong{};
  std::optional<KetQuaTruThe> truThe{};
  std::optional<KhachNo> khachNo{};
  bool operator==(const KetQuaTra&) const = default;
};
