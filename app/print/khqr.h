#pragma once
// The KHQR payment payload: the EMV merchant-presented QR text that a Cambodian banking app
// reads to pre-fill the store's account, the amount and the currency. Tag-length-value fields
// closed by a CRC-16/CCITT-FALSE check value.
//
// A payload a banking app would refuse is never made: a blank bank or merchant name, or an
// account id that is not "name@bank" within 32 characters, throws LoiKhqr with a sentence for
// the cashier; the bill then prints without the code.
#include <optional>
#include <stdexcept>

#include <QString>

#include "base/dong_ho.h"

class LoiKhqr : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Khqr {
 public:
  Khqr() = delete;

  static constexpr qint64 kHanMs = 86'400'000;  // the payload expires 24 hours after it is made

  // The payload for an account (bank, merchant name, "name@bank" account id), a currency (KHR
  // or USD in any letter case; any other code is taken as USD, the amount unconverted), the
  // amount, an optional bill number and a free text (purpose). clock: the creation time.
  static QString tao(const QString& bank, const QString& purpose, const std::optional<QString>& billNo,
                     const QString& accountId, const QString& merchantName, const QString& currency, double amount,
                     const Clock& clock = {});
  // "KHR" for the riel in any letter case, else "USD".
  static QString tienTe(const QString& currency);
  // The amount as the payload writes it: whole riel (halves away from zero), else 2 decimals.
  static QString soTienKhqr(const QString& currency, double amount);
  // CRC-16/CCITT-FALSE of the UTF-8 bytes, 4 upper-case hex digits.
  static QString crc16(const QString& text);
  // Tag, the value's length in two digits, the value.
  static QString tlv(const QString& tag, const QString& value);
  // Folded to ASCII letters, printable ASCII only, cut to max characters.
  static QString cat(const QString& text, int max);
};
